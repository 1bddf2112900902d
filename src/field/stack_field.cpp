#include "field/stack_field.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <filesystem>
#include <string>

#include "realdata/utc_time.hpp"

namespace vprf {

namespace {

bool ascending(const std::vector<double>& axis) {
  if (axis.size() < 2) return false;
  for (std::size_t k = 0; k < axis.size(); ++k) {
    if (!std::isfinite(axis[k]) || (k > 0 && !(axis[k] > axis[k - 1]))) return false;
  }
  return true;
}

// Cells per degree of an evenly spaced axis, for the first guess of locate.
double cellsPerDegree(const std::vector<double>& axis) {
  return static_cast<double>(axis.size() - 1) / (axis.back() - axis.front());
}

// The cell [k, k + 1] of an ascending axis that holds v and the fraction of
// the way across it (0 at node k, 1 at node k + 1); false outside the axis.
bool locate(const std::vector<double>& axis, double cellsPerDegree, double v, std::size_t& k, double& fraction) {
  if (!(v >= axis.front() && v <= axis.back())) return false;
  // The nodes are (nearly) evenly spaced: start from the even guess and
  // step to the cell with axis[k] <= v < axis[k + 1] (the last cell at the
  // last node). The guess only shortens the walk; the cell is the same.
  const std::size_t last = axis.size() - 2;
  k = std::min(last, static_cast<std::size_t>((v - axis.front()) * cellsPerDegree));
  while (k > 0 && v < axis[k]) --k;
  while (k < last && v >= axis[k + 1]) ++k;
  fraction = (v - axis[k]) / (axis[k + 1] - axis[k]);
  return true;
}

}  // namespace

void requireStackAxes(const Grid& stack) {
  if (!ascending(stack.lon) || !ascending(stack.lat)) {
    throw std::invalid_argument("a stack's axes must be finite and ascending, with 2 nodes or more");
  }
  if (stack.lat.front() < -90.0 || stack.lat.back() > 90.0 || stack.lon.front() < -360.0 ||
      stack.lon.back() > 360.0 || stack.lon.back() - stack.lon.front() > 360.0) {
    throw std::invalid_argument(
        "a stack's latitudes must lie within -90..90 degrees and its longitudes span at most 360 degrees "
        "within -360..360");
  }
}

StackField::StackField(const Grid& stack, double bottomsideRatio, double epoch)
    : stack_(stack), bottomsideRatio_(bottomsideRatio), epoch_(epoch) {
  if (stack_.layers.size() != kStackLayerCount) {
    throw std::invalid_argument("a field is drawn from a stack of six grids, not " +
                                std::to_string(stack_.layers.size()));
  }
  requireStackAxes(stack_);
  for (const std::vector<double>& layer : stack_.layers) {
    if (layer.size() != stack_.lon.size() * stack_.lat.size()) {
      throw std::invalid_argument("a layer of the stack does not hold nx ny values");
    }
  }
  if (!(std::isfinite(bottomsideRatio) && bottomsideRatio > 0.0)) {
    throw std::invalid_argument("the bottomside ratio must be finite and positive");
  }
  lonCellsPerDegree_ = cellsPerDegree(stack_.lon);
  latCellsPerDegree_ = cellsPerDegree(stack_.lat);
}

double stackEpochFromName(const std::string& path) {
  const std::filesystem::path file(path);
  const std::string stem = file.stem().string();
  if (stem.size() != 13 || stem[0] != 'G' || file.extension() != ".dat") return kNoValue;
  for (std::size_t k = 1; k < stem.size(); ++k) {
    if (stem[k] < '0' || stem[k] > '9') return kNoValue;
  }
  const auto digits = [&](std::size_t from, std::size_t count) { return std::stoi(stem.substr(from, count)); };
  const CivilTime t{digits(1, 4), digits(5, 2), digits(7, 2), digits(9, 2), digits(11, 2), 0.0};
  return isValidCivilTime(t) && t.hour < 24 ? secondsSince2000(t) : kNoValue;
}

namespace {

// The five layers of a stack at a place, inlined into both of its callers
// (the density of scattered points and the cubes call parametersAt once per
// place).
[[gnu::always_inline]] inline bool interpolate(const Grid& stack, double lonCellsPerDegree, double latCellsPerDegree,
                                               double latitude, double longitude, ProfileShape& values) {
  const std::vector<double>& x = stack.lon;
  // A longitude a full turn from the box names the same meridian.
  if (longitude < x.front() && longitude + 360.0 <= x.back()) longitude += 360.0;
  if (longitude > x.back() && longitude - 360.0 >= x.front()) longitude -= 360.0;
  std::size_t i = 0, j = 0;
  double t = 0.0, u = 0.0;
  if (!locate(x, lonCellsPerDegree, longitude, i, t) || !locate(stack.lat, latCellsPerDegree, latitude, j, u)) {
    return false;
  }
  const std::size_t nx = x.size();
  const std::size_t n00 = i + nx * j, n10 = n00 + 1, n01 = n00 + nx, n11 = n01 + 1;
  // v = (1-t)(1-u) v00 + t(1-u) v10 + (1-t)u v01 + tu v11, in this order; at
  // a node the other weights are exactly 0 and v is the node's value.
  const double w00 = (1.0 - t) * (1.0 - u), w10 = t * (1.0 - u), w01 = (1.0 - t) * u, w11 = t * u;
  auto layer = [&](std::size_t k) {
    const std::vector<double>& v = stack.layers[k];
    return w00 * v[n00] + w10 * v[n10] + w01 * v[n01] + w11 * v[n11];
  };
  values = {layer(0), layer(1), layer(2), layer(3), layer(4)};
  return true;
}

bool parametersOf(bool inside, const ProfileShape& v, ProfileParameters& parameters) {
  if (inside) parameters = makeProfileParameters(v);
  return inside;
}

}  // namespace

bool StackField::layersAt(double latitude, double longitude, ProfileShape& values) const {
  return interpolate(stack_, lonCellsPerDegree_, latCellsPerDegree_, latitude, longitude, values);
}

bool StackField::parametersAt(double latitude, double longitude, ProfileParameters& parameters) const {
  ProfileShape values;
  const bool inside = interpolate(stack_, lonCellsPerDegree_, latCellsPerDegree_, latitude, longitude, values);
  return parametersOf(inside, values, parameters);
}

bool FieldInstant::layersAt(double latitude, double longitude, ProfileShape& values) const {
  if (!earlier_->layersAt(latitude, longitude, values)) return false;
  if (later_ == nullptr) return true;
  ProfileShape second;
  if (!later_->layersAt(latitude, longitude, second)) return false;
  // Each parameter (1 - w) p0 + w p1; at w = 0 the earlier stack's exactly.
  const double w = laterWeight_, v = 1.0 - w;
  values = {v * values.foF2 + w * second.foF2, v * values.hmF2 + w * second.hmF2, v * values.hs + w * second.hs,
            v * values.tH + w * second.tH, v * values.hp + w * second.hp};
  return true;
}

bool FieldInstant::parametersAt(double latitude, double longitude, ProfileParameters& parameters) const {
  if (later_ == nullptr) return earlier_->parametersAt(latitude, longitude, parameters);
  ProfileShape values;
  return parametersOf(layersAt(latitude, longitude, values), values, parameters);
}

double fieldDensity(const ProfileParameters& parameters, double bottomsideRatio, double height) {
  if (!(height >= kFieldBottomHeight && height <= kFieldTopHeight)) return kNoValue;
  return flooredDensity(height, parameters, bottomsideRatio);
}

double FieldInstant::density(double latitude, double longitude, double height) const {
  ProfileParameters parameters;
  if (!parametersAt(latitude, longitude, parameters)) return kNoValue;
  return fieldDensity(parameters, bottomsideRatio(), height);
}

FieldTimeline::FieldTimeline(std::vector<StackField> stacks) : stacks_(std::move(stacks)) {
  if (stacks_.empty()) throw std::invalid_argument("a field needs at least one stack");
  for (std::size_t k = 1; k < stacks_.size(); ++k) {
    if (!(stacks_[k].epoch() > stacks_[k - 1].epoch())) {
      throw std::invalid_argument("the stacks of a series need known epochs in increasing order");
    }
    if (stacks_[k].bottomsideRatio() != stacks_[0].bottomsideRatio()) {
      throw std::invalid_argument("the stacks of a series share one bottomside ratio");
    }
  }
}

bool FieldTimeline::at(double time, FieldInstant& instant) const {
  if (timeless()) {
    instant = only();
    return true;
  }
  if (!(time >= stacks_.front().epoch() && time <= stacks_.back().epoch())) return false;
  const auto later = std::upper_bound(stacks_.begin(), stacks_.end(), time,
                                      [](double t, const StackField& s) { return t < s.epoch(); });
  const std::size_t k = std::min(static_cast<std::size_t>(later - stacks_.begin()), stacks_.size() - 1) - 1;
  const double weight = (time - stacks_[k].epoch()) / (stacks_[k + 1].epoch() - stacks_[k].epoch());
  instant = FieldInstant(stacks_[k], &stacks_[k + 1], weight);
  return true;
}

}  // namespace vprf
