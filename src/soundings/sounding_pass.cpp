#include "soundings/sounding_pass.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "app/common/calendar.hpp"
#include "app/common/unit_numbers.hpp"
#include "soundings/sounding_model.hpp"
#include "textio/format.hpp"
#include "textio/list_input.hpp"
#include "textio/text_unit.hpp"

namespace vprf {

namespace {

constexpr double kLn10 = 2.302585092994046;
constexpr std::string_view kListingFormat = "(13(1P E12.4))";

// Largest record and output line over both layouts.
constexpr std::size_t kMaxTargets = 7 + 16;
constexpr std::size_t kMaxItems = 7 + 19 + 6;

// The values of the output line: up to the relative difference.
std::int32_t writtenValueCount(const SoundingLayout& layout) { return layout.relativeDifference; }

bool hasValidDate(const SoundingStamp& s, const SoundingLayout& layout) {
  return layout.secondCounts ? isValidStamp(s(2), s(3), s(4), s(5), s(6), s(7))
                             : isValidStamp(s(2), s(3), s(4), s(5));
}

void writeListing(TextUnit& out, const Format& format, const SoundingProfile& profile) {
  for (std::int32_t i = 1; i <= profile.count; ++i) {
    writeFormatted(out, format, {profile.heights(static_cast<std::size_t>(i)),
                                 profile.densities(static_cast<std::size_t>(i))});
  }
  writeFormatted(out, format, {-profile.heights(1), profile.densities(1)});
}

}  // namespace

const SoundingLayout& soundingLayout(double soundingLayoutSwitch) {
  return std::trunc(soundingLayoutSwitch) < 0.0 ? kSoundingLayoutA : kSoundingLayoutB;
}

bool soundingUsesMaps(double mapSwitch) { return std::trunc(mapSwitch) >= 0.0; }

std::int32_t runSoundingPass(UnitTable& units, const TextSlots& slots, const RunConfig& config,
                             std::int32_t hundredsDigit, const BatchTable& table,
                             const MapGeometry& geometry, const MapLayers& layers,
                             const ModelTables& tables, FitScratch& scratch,
                             PointStamp& pointStamp) {
  std::int32_t soundingsProcessed = 0;
  TextUnit& console = units.console();
  const bool fromMaps = soundingUsesMaps(config.mapSwitch);
  if (!fromMaps && table.count < 1) {
    writeFormatted(console, "(A)", {std::string_view(" No station table for the soundings")});
    return soundingsProcessed;
  }

  const std::string_view name = slots.trimmed(soundingFileName);
  if (!fileExists(name)) {
    const std::string line = std::string(name) + " NOT EXISTS ";
    writeFormatted(console, "(1x,A)", {std::string_view(line)});
    return soundingsProcessed;
  }
  units.open(kSoundingUnit, name);
  TextUnit& in = units[kSoundingUnit];
  TextUnit& out = units[kJobOutputUnit];

  const SoundingLayout& layout = soundingLayout(config.soundingLayoutSwitch);
  SoundingStamp stamp;
  SoundingValues values;
  std::array<ListTarget, kMaxTargets> targets{};
  std::size_t targetCount = 0;
  for (std::int32_t i = 1; i <= layout.integerCount; ++i) {
    targets[targetCount++] = &stamp(static_cast<std::size_t>(i));
  }
  for (std::int32_t v = 1; v <= layout.realCount; ++v) {
    targets[targetCount++] = &values(static_cast<std::size_t>(v));
  }
  const std::span<const ListTarget> record(targets.data(), targetCount);

  const PointFitter fitter{tables, config, scratch, console};
  PointValues point;
  SoundingParameters parameters;
  SoundingProfile profile;
  std::optional<Format> lineFormat;
  std::optional<Format> listingFormat;
  const auto value = [&values](std::int32_t k) -> double& {
    return values(static_cast<std::size_t>(k));
  };

  while (true) {
    const ReadOutcome outcome = readList(in, record, true, true);
    if (outcome.status == ReadStatus::EndOfFile) break;
    if (outcome.status == ReadStatus::Error || !hasValidDate(stamp, layout)) continue;

    for (std::size_t k = 1; k <= 5; ++k) pointStamp(k) = stamp(k);
    pointStamp(6) = layout.secondCounts ? stamp(6) : 0;
    pointStamp(7) = layout.secondCounts ? stamp(7) : 0;

    CalendarDate date{pointStamp(1), pointStamp(2), pointStamp(3)};
    ClockTime time{pointStamp(4), pointStamp(5), pointStamp(6), pointStamp(7)};
    double seconds = 0.0;
    convertCalendar(date, time, seconds);
    const double utHour = time.secondsOfDay / 3600.0;

    const double latitude = value(layout.latitude);
    const double longitude = value(layout.longitude);
    point(1) = -100.0;
    point(2) = latitude;
    point(3) = longitude;

    double m = 0.0;
    if (fromMaps) {
      m = soundingFromMap(longitude, latitude, value(layout.height), geometry, layers, point,
                          pointStamp, fitter, parameters);
      soundingProfileFromMap(longitude, latitude, geometry, layers, point, pointStamp, fitter,
                             parameters, profile);
    } else {
      m = soundingFromStations(longitude, latitude, value(layout.height), utHour, table, point,
                               pointStamp, fitter, parameters);
      soundingProfileFromStations(longitude, latitude, utHour, table, point, pointStamp, fitter,
                                  parameters, profile);
    }

    const double o = value(layout.observed);
    value(layout.model) = m;
    value(layout.logRatio) = (std::log(o) - std::log(m)) / kLn10;
    value(layout.relativeDifference) = 50.0 * (o - m) / (m + o);

    std::array<FormatItem, kMaxItems> items{};
    std::size_t itemCount = 0;
    for (std::int32_t i = 1; i <= layout.integerCount; ++i) {
      items[itemCount++] = stamp(static_cast<std::size_t>(i));
    }
    for (std::int32_t v = 1; v <= writtenValueCount(layout); ++v) items[itemCount++] = value(v);
    for (std::size_t k = 1; k <= 6; ++k) items[itemCount++] = parameters(k);
    if (!lineFormat) lineFormat = Format::parse(slots[layout.formatSlot]);
    writeFormatted(out, *lineFormat, std::span<const FormatItem>(items.data(), itemCount));

    if (hundredsDigit >= 1) {
      if (!listingFormat) listingFormat = Format::parse(kListingFormat);
      writeListing(out, *listingFormat, profile);
    }
    ++soundingsProcessed;
  }
  return soundingsProcessed;
}

}  // namespace vprf
