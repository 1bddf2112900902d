#pragma once
// The electron density as a field in latitude, longitude, height and time,
// drawn from six-grid stacks (foF2, hmF2, Hs, tH, Hp, TEC) of one or more
// epochs.
//
// Between the nodes of a stack the five profile parameters are interpolated
// bilinearly, and the density follows from them through the profile model;
// the densities themselves are never interpolated. A profile is a nonlinear
// function of its parameters: the mean of two Chapman layers peaking at
// different heights has two humps and neither node's shape, whereas the
// profile of the mean parameters is again a two-layer profile whose peak
// lies between the nodes' peaks, and whose content stays close to the
// interpolated TEC. NT is derived from the interpolated parameters as the
// fit derives it, so at a node the field's profile is the node's profile bit
// for bit. Between epochs the parameters are interpolated linearly in time.
//
// Nothing is extrapolated: outside a stack's box, below 85 km, above
// 20000 km or outside the epochs' span the field has no value (NaN).
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include <vprf/grid_data.hpp>
#include <vprf/tec.hpp>

#include "model/profile_model.hpp"

namespace vprf {

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Throws std::invalid_argument unless the stack's axes are finite and
// ascending with 2 nodes or more, latitudes within -90..90 and longitudes
// spanning at most 360 degrees within -360..360.
void requireStackAxes(const Grid& stack);

// One stack: the node axes (degrees, ascending), the five parameter layers
// and the bottomside ratio the profiles are drawn with.
class StackField {
 public:
  // Throws std::invalid_argument for a grid that is not a stack of six
  // layers over ascending axes (latitudes within -90..90, longitudes
  // spanning at most 360 degrees within -360..360), or a ratio that is not
  // finite and positive.
  StackField(const Grid& stack, double bottomsideRatio, double epoch);

  // The parameters at a place (degrees; longitudes also 360 degrees east or
  // west of the box), NT derived from them; false outside the box.
  bool parametersAt(double latitude, double longitude, ProfileParameters& parameters) const;
  // The same before NT: the shape, the five layers' interpolated values.
  bool layersAt(double latitude, double longitude, ProfileShape& values) const;

  double bottomsideRatio() const { return bottomsideRatio_; }
  double epoch() const { return epoch_; }  // seconds since 2000 UTC; NaN when not known
  const Grid& stack() const { return stack_; }

 private:
  Grid stack_;
  double bottomsideRatio_;
  double epoch_;
  double lonCellsPerDegree_ = 0.0, latCellsPerDegree_ = 0.0;  // first guesses of a cell
};

// The epoch (seconds since 2000 UTC) of a stack file named
// G<yyyyMMddhhmm>.dat, as the map modes name their outputs; NaN for any
// other name.
double stackEpochFromName(const std::string& path);

// The field at one instant: one stack, or two consecutive stacks weighted
// in time.
class FieldInstant {
 public:
  FieldInstant(const StackField& earlier, const StackField* later, double laterWeight)
      : earlier_(&earlier), later_(later), laterWeight_(laterWeight) {}

  bool parametersAt(double latitude, double longitude, ProfileParameters& parameters) const;
  bool layersAt(double latitude, double longitude, ProfileShape& values) const;
  double bottomsideRatio() const { return earlier_->bottomsideRatio(); }
  const StackField& earlier() const { return *earlier_; }
  const StackField* later() const { return later_; }
  double laterWeight() const { return laterWeight_; }

  // Density in electrons per cm^3 at a place and a height (km above the
  // ellipsoid); NaN outside the box or 85..20000 km.
  double density(double latitude, double longitude, double height) const;

 private:
  const StackField* earlier_;
  const StackField* later_;  // null: the earlier stack alone
  double laterWeight_;
};

// The density of a profile at a height, NaN outside 85..20000 km: the
// printed profile's value (floored at 1e-71) inside.
double fieldDensity(const ProfileParameters& parameters, double bottomsideRatio, double height);

// Stacks of increasing epochs sharing one bottomside ratio. With one stack
// the field holds at every time; with several, between the first and the
// last epoch.
class FieldTimeline {
 public:
  // Throws std::invalid_argument for no stacks, for several stacks without
  // increasing known epochs, or for differing bottomside ratios.
  explicit FieldTimeline(std::vector<StackField> stacks);

  // The field at a time (seconds since 2000 UTC); false outside the span.
  bool at(double time, FieldInstant& instant) const;
  // The field of a single stack (time does not matter).
  FieldInstant only() const { return FieldInstant(stacks_.front(), nullptr, 0.0); }

  const std::vector<StackField>& stacks() const { return stacks_; }
  bool timeless() const { return stacks_.size() == 1; }

 private:
  std::vector<StackField> stacks_;
};

}  // namespace vprf
