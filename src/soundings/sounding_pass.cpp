#include "soundings/sounding_pass.hpp"

#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "common/calendar.hpp"
#include "common/parallel_for.hpp"
#include "common/unit_numbers.hpp"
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

bool hasValidDate(const DateStamp& s, const SoundingLayout& layout) {
  return layout.secondCounts ? isValidStamp(s.month, s.day, s.hour, s.minute, s.second, s.millisecond)
                             : isValidStamp(s.month, s.day, s.hour, s.minute);
}

// What a sounding record observed, from the layout's value numbers.
struct SoundingObservation {
  double latitude = 0.0, longitude = 0.0;  // degrees north, east
  double height = 0.0;                     // km
  double observed = 0.0;                   // electrons per cm^3
};
SoundingObservation observationOf(const SoundingValues& values, const SoundingLayout& layout) {
  const auto at = [&values](std::int32_t k) { return values(static_cast<std::size_t>(k)); };
  return {at(layout.latitude), at(layout.longitude), at(layout.height), at(layout.observed)};
}

// The model against the observation, stored at the layout's value numbers.
struct SoundingComparison {
  double model = 0.0;               // electrons per cm^3
  double logRatio = 0.0;            // log10(observed / model)
  double relativeDifference = 0.0;  // 50 (observed - model) / (model + observed)
};
void storeComparison(const SoundingComparison& comparison, const SoundingLayout& layout,
                     SoundingValues& values) {
  const auto at = [&values](std::int32_t k) -> double& { return values(static_cast<std::size_t>(k)); };
  at(layout.model) = comparison.model;
  at(layout.logRatio) = comparison.logRatio;
  at(layout.relativeDifference) = comparison.relativeDifference;
}

// Soundings fitted ahead per worker before a block is written.
constexpr std::size_t kSoundingsPerWorker = 16;

// A sounding read, then modelled, waiting for its turn to be written.
struct PendingSounding {
  DateStamp stamp;        // as read
  SoundingValues values;  // as read, then with the computed values
  DateStamp pointStamp;   // the date and time its fits use
  SoundingParameters parameters;
  SoundingProfile profile;
  bool converged = false;          // whether its fit converged
  std::string console;             // the out-of-range lines of its fits
  std::exception_ptr failure;      // a fatal fault, raised when its turn comes
};

// The model at one sounding: its date and time as the point's, the profile
// parameters from the maps or the nearest station, refitted, the density at
// the observation height and over the height grid, and the comparison.
void modelSounding(PendingSounding& sounding, const SoundingLayout& layout, bool fromMaps,
                   const BatchTable& table, const MapGeometry& geometry, const MapLayers& layers,
                   const PointFitter& fitter) {
  DateStamp& pointStamp = sounding.pointStamp;
  pointStamp = sounding.stamp;
  if (!layout.secondCounts) {
    pointStamp.second = 0;
    pointStamp.millisecond = 0;
  }

  CalendarDate date{pointStamp.year, pointStamp.month, pointStamp.day};
  ClockTime time{pointStamp.hour, pointStamp.minute, pointStamp.second, pointStamp.millisecond};
  double seconds = 0.0;
  convertCalendar(date, time, seconds);
  const double utHour = time.secondsOfDay / 3600.0;

  const SoundingObservation observation = observationOf(sounding.values, layout);
  const double latitude = observation.latitude;
  const double longitude = observation.longitude;
  // One point for both fits: the profile's fit starts from the magnetic
  // latitude and longitude the first fit left in it.
  ProfilePoint point;
  point.magneticLatitude = kFromLatitudeMap;
  point.latitude = latitude;
  point.longitude = longitude;

  double m = 0.0;
  if (fromMaps) {
    m = soundingFromMap(longitude, latitude, observation.height, geometry, layers, point,
                        pointStamp, fitter, sounding.parameters, sounding.converged);
    soundingProfileFromMap(longitude, latitude, geometry, layers, point, pointStamp, fitter,
                           sounding.parameters, sounding.profile);
  } else {
    m = soundingFromStations(longitude, latitude, observation.height, utHour, table, point,
                             pointStamp, fitter, sounding.parameters, sounding.converged);
    soundingProfileFromStations(longitude, latitude, utHour, table, point, pointStamp, fitter,
                                sounding.parameters, sounding.profile);
  }

  const double o = observation.observed;
  storeComparison({m, (std::log(o) - std::log(m)) / kLn10, 50.0 * (o - m) / (m + o)}, layout,
                  sounding.values);
}

void writeListing(TextUnit& out, const Format& format, const SoundingProfile& profile) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(profile.count); ++i) {
    writeFormatted(out, format, {profile.heights[i], profile.densities[i]});
  }
  writeFormatted(out, format, {-profile.heights[0], profile.densities[0]});
}

}  // namespace

const SoundingLayout& soundingLayout(double soundingLayoutSwitch) {
  return std::trunc(soundingLayoutSwitch) < 0.0 ? kSoundingLayoutA : kSoundingLayoutB;
}

bool soundingUsesMaps(double mapSwitch) { return std::trunc(mapSwitch) >= 0.0; }

std::int32_t runSoundingPass(UnitTable& units, const TextSlots& slots, const RunConfig& config,
                             std::int32_t hundredsDigit, const BatchTable& table,
                             const MapGeometry& geometry, const MapLayers& layers,
                             const ModelTables& tables, std::span<FitWorkspace> scratches,
                             DateStamp& lastStamp, FitTally& fits) {
  std::int32_t soundingsProcessed = 0;
  TextUnit& console = units.console();
  const bool fromMaps = soundingUsesMaps(config.mapSwitch);
  if (!fromMaps && table.count < 1) {
    writeFormatted(console, "(A)", {std::string_view(" No station table for the soundings")});
    return soundingsProcessed;
  }

  const std::string_view name = slots.trimmed(soundingFileName);
  if (!units.exists(name)) {
    const std::string line = std::string(name) + " NOT EXISTS ";
    writeFormatted(console, "(1x,A)", {std::string_view(line)});
    return soundingsProcessed;
  }
  units.open(kSoundingUnit, name);
  TextUnit& in = units[kSoundingUnit];
  TextUnit& out = units[kJobOutputUnit];

  const SoundingLayout& layout = soundingLayout(config.soundingLayoutSwitch);
  DateStamp stamp;
  SoundingValues values;
  std::array<ListTarget, kMaxTargets> targets{};
  std::size_t targetCount = 0;
  for (std::int32_t i = 0; i < layout.integerCount; ++i) {
    targets[targetCount++] = &(stamp.*kDateStampFields[static_cast<std::size_t>(i)]);
  }
  for (std::int32_t v = 1; v <= layout.realCount; ++v) {
    targets[targetCount++] = &values(static_cast<std::size_t>(v));
  }
  const std::span<const ListTarget> record(targets.data(), targetCount);

  // Each worker's fits write their out-of-range lines into a buffer of its
  // own; the lines reach the console with their sounding's line.
  const std::size_t workers = scratches.size();
  std::vector<std::ostringstream> consoleText(workers);
  std::vector<std::unique_ptr<TextUnit>> workerConsole;
  for (std::ostringstream& text : consoleText)
    workerConsole.push_back(std::make_unique<TextUnit>(kConsoleUnit, &text));

  std::vector<PendingSounding> block(kSoundingsPerWorker * workers);
  std::size_t pending = 0;
  std::optional<Format> lineFormat;
  std::optional<Format> listingFormat;

  auto writeBlock = [&]() {
    parallelFor(pending, workers, [&](std::size_t index, std::size_t worker) {
      PendingSounding& sounding = block[index];
      try {
        const PointFitter fitter{tables, config, scratches[worker], *workerConsole[worker]};
        modelSounding(sounding, layout, fromMaps, table, geometry, layers, fitter);
      } catch (...) {
        sounding.failure = std::current_exception();
      }
      workerConsole[worker]->flush();
      sounding.console = consoleText[worker].str();
      consoleText[worker].str("");
    });
    for (std::size_t index = 0; index < pending; ++index) {
      PendingSounding& sounding = block[index];
      std::string_view lines = sounding.console;
      for (std::size_t end = lines.find('\n'); end != std::string_view::npos; end = lines.find('\n')) {
        console.writeRecord(lines.substr(0, end));
        lines.remove_prefix(end + 1);
      }
      if (sounding.failure) std::rethrow_exception(sounding.failure);
      lastStamp = sounding.pointStamp;

      std::array<FormatItem, kMaxItems> items{};
      std::size_t itemCount = 0;
      for (std::int32_t i = 0; i < layout.integerCount; ++i) {
        items[itemCount++] = sounding.stamp.*kDateStampFields[static_cast<std::size_t>(i)];
      }
      for (std::int32_t v = 1; v <= writtenValueCount(layout); ++v) {
        items[itemCount++] = sounding.values(static_cast<std::size_t>(v));
      }
      const SoundingParameters& p = sounding.parameters;
      for (double parameter : {p.foF2, p.hmF2, p.hs, p.tH, p.hp, p.tec}) items[itemCount++] = parameter;
      if (!lineFormat) lineFormat = Format::parse(slots[layout.formatSlot]);
      writeFormatted(out, *lineFormat, std::span<const FormatItem>(items.data(), itemCount));

      if (hundredsDigit >= 1) {
        if (!listingFormat) listingFormat = Format::parse(kListingFormat);
        writeListing(out, *listingFormat, sounding.profile);
      }
      ++soundingsProcessed;
      const DateStamp& date = sounding.pointStamp;
      fits.add(sounding.converged, !tables.indexTable.holds(date.year, date.month, date.day));
    }
    pending = 0;
  };

  // The records are read one after another into the same fields, so that a
  // record's null values keep what the record before it read; the model
  // values are computed for blocks of records side by side.
  while (true) {
    const ReadOutcome outcome = readList(in, record, true, true);
    if (outcome.status == ReadStatus::EndOfFile) break;
    if (outcome.status == ReadStatus::Error || !hasValidDate(stamp, layout)) continue;
    PendingSounding& sounding = block[pending++];
    sounding.stamp = stamp;
    sounding.values = values;
    sounding.failure = nullptr;
    if (pending == block.size()) writeBlock();
  }
  writeBlock();
  return soundingsProcessed;
}

}  // namespace vprf
