#include <vprf/ionex.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "realdata/record_text.hpp"
#include "realdata/utc_time.hpp"

namespace vprf {

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Places this close to the edge of a regional grid (in node steps) count as on it.
constexpr double kEdge = 1e-9;

std::string gridText(const IonexGrid& g) {
  char text[160];
  std::snprintf(text, sizeof text, "latitudes %g to %g by %g, longitudes %g to %g by %g", g.lat1,
                g.lat2, g.dlat, g.lon1, g.lon2, g.dlon);
  return text;
}

// The node index and fractional distance of a coordinate on an axis of
// `count` nodes; false when it lies outside.
bool locate(double position, int count, bool wraps, int& index, double& fraction) {
  const double last = count - 1;
  if (wraps) {
    position = std::fmod(position, last);
    if (position < 0.0) position += last;
  } else if (position < -kEdge || position > last + kEdge) {
    return false;
  }
  position = std::clamp(position, 0.0, last);
  index = std::min(static_cast<int>(std::floor(position)), count - 2);
  fraction = position - index;
  return true;
}

// w * value, where a node of weight 0 adds nothing (not even its NaN).
double term(double weight, double value, bool& missing) {
  if (weight == 0.0) return 0.0;
  if (std::isnan(value)) missing = true;
  return weight * value;
}

// Two map values weighted in time.
TecValue blend(double w1, const TecValue& a, double w2, const TecValue& b) {
  for (const TecValue* v : {&a, &b}) {
    if (v->status == TecStatus::outsideLatitudes || v->status == TecStatus::outsideLongitudes) return *v;
  }
  for (const TecValue* v : {&a, &b}) {
    if (v->status != TecStatus::ok) return *v;
  }
  return {w1 * a.tec + w2 * b.tec, TecStatus::ok};
}

}  // namespace

TecMaps mergeIonex(std::vector<IonexFile> files) {
  // Files that pass the checks below all start at different epochs, so this
  // order is the same whatever the order given.
  std::sort(files.begin(), files.end(), [](const IonexFile& a, const IonexFile& b) {
    return a.maps.front().epoch < b.maps.front().epoch;
  });
  TecMaps merged;
  if (files.empty()) return merged;
  merged.grid = files.front().grid;
  for (std::size_t f = 0; f < files.size(); ++f) {
    IonexFile& file = files[f];
    if (!(file.grid == merged.grid)) {
      throw lineError(file.name, 0, "its maps' grid (" + gridText(file.grid) + ") differs from " +
                                        files.front().name + "'s (" + gridText(merged.grid) + ")");
    }
    std::size_t from = 0;  // the first of the file's maps to add
    if (f > 0) {
      const IonexFile& before = files[f - 1];
      const double start = file.maps.front().epoch, end = before.maps.back().epoch;
      if (start < end || start == before.maps.front().epoch) {
        // Sorted by their names, so that the message too is the same in any order.
        const auto [a, b] = std::minmax(before.name, file.name);
        throw lineError(a, 0, "its maps and those of " + b + " share the span " + isoMinute(start) + " to " +
                                  isoMinute(std::min(end, file.maps.back().epoch)) +
                                  "; files are merged only where one follows the other "
                                  "(two products, or one day given twice?)");
      }
      if (start == end) {
        merged.maps.back() = std::move(file.maps.front());  // the later file's map of the shared epoch
        from = 1;
      } else if (start - end > std::max(before.step, file.step)) {
        merged.gaps.push_back({end, start});
      }
    }
    for (std::size_t k = from; k < file.maps.size(); ++k) {
      if (k > 0 && file.maps[k].epoch - file.maps[k - 1].epoch > file.step) {
        merged.gaps.push_back({file.maps[k - 1].epoch, file.maps[k].epoch});
      }
      merged.maps.push_back(std::move(file.maps[k]));
    }
  }
  return merged;
}

TecValue mapTec(const IonexGrid& grid, const IonexMap& map, double latitude, double longitude) {
  int i = 0, j = 0;
  double p = 0.0, q = 0.0;
  if (!locate((latitude - grid.lat1) / grid.dlat, grid.latCount, false, j, q)) {
    return {0.0, TecStatus::outsideLatitudes};
  }
  if (!locate((longitude - grid.lon1) / grid.dlon, grid.lonCount, grid.wrapsAround(), i, p)) {
    return {0.0, TecStatus::outsideLongitudes};
  }
  const auto node = [&](int column, int row) {
    return map.tec[static_cast<std::size_t>(row) * grid.lonCount + column];
  };
  bool missing = false;
  const double e = term((1.0 - p) * (1.0 - q), node(i, j), missing) +
                   term(p * (1.0 - q), node(i + 1, j), missing) +
                   term(q * (1.0 - p), node(i, j + 1), missing) +
                   term(p * q, node(i + 1, j + 1), missing);
  if (missing) return {0.0, TecStatus::missing};
  return {e, TecStatus::ok};
}

TecValue interpolateTec(const TecMaps& maps, double latitude, double longitude, double time,
                        TimeInterpolation method) {
  if (maps.maps.empty() || !(time >= maps.first() && time <= maps.last())) {
    return {0.0, TecStatus::outsideTime};
  }
  // The last map at or before the instant.
  const auto after = std::upper_bound(maps.maps.begin(), maps.maps.end(), time,
                                      [](double t, const IonexMap& m) { return t < m.epoch; });
  const IonexMap& m1 = *(after - 1);
  if (time == m1.epoch) return mapTec(maps.grid, m1, latitude, longitude);
  const IonexMap& m2 = *after;
  for (const TecGap& gap : maps.gaps) {
    if (gap.from == m1.epoch) return {0.0, TecStatus::inGap};
  }
  const double span = m2.epoch - m1.epoch;
  switch (method) {
    case TimeInterpolation::nearest:
      return mapTec(maps.grid, time - m1.epoch <= m2.epoch - time ? m1 : m2, latitude, longitude);
    case TimeInterpolation::linear:
      return blend((m2.epoch - time) / span, mapTec(maps.grid, m1, latitude, longitude),
                   (time - m1.epoch) / span, mapTec(maps.grid, m2, latitude, longitude));
    case TimeInterpolation::rotated:
      return blend((m2.epoch - time) / span,
                   mapTec(maps.grid, m1, latitude, longitude + 360.0 * (time - m1.epoch) / kSecondsPerDay),
                   (time - m1.epoch) / span,
                   mapTec(maps.grid, m2, latitude, longitude + 360.0 * (time - m2.epoch) / kSecondsPerDay));
  }
  return {0.0, TecStatus::outsideTime};
}

bool parseTimeInterpolation(const std::string& name, TimeInterpolation& method) {
  if (name == "rotated") method = TimeInterpolation::rotated;
  else if (name == "linear") method = TimeInterpolation::linear;
  else if (name == "nearest") method = TimeInterpolation::nearest;
  else return false;
  return true;
}

}  // namespace vprf
