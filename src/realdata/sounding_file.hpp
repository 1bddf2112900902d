#pragma once
// The sounding files of a prepared directory: the observations sorted by
// time, cut to the map box, chosen for each epoch within a window and
// written in the record layout the configuration selects.
#include <span>
#include <string>
#include <vector>

#include <vprf/observations.hpp>
#include <vprf/prep.hpp>

#include "soundings/sounding_pass.hpp"

namespace vprf {

class SoundingSelection {
 public:
  // Takes the points of all files (their `profile` numbered over all files,
  // from 1), keeps those inside the box, a longitude moved by 360 degrees
  // where that brings it in, and sorts them by time (stable).
  SoundingSelection(std::vector<ObservedPoint> points, const PrepBox& box);

  // The points with epoch - window <= time < epoch + window (seconds), in
  // time order; they count as used.
  std::span<const ObservedPoint> near(double epoch, double window);

  long outsideBox() const { return outsideBox_; }
  // Points in the box that no call of near() returned.
  long unused() const;

 private:
  std::vector<ObservedPoint> points_;
  std::vector<bool> used_;
  long outsideBox_ = 0;
};

// The records of a sounding file, one per point in `layout`: the date and
// time (layout A with millisecond), the position, height and density at the
// layout's value numbers, the point's profile number at the first value the
// layout does not use, every other value 0.
std::string soundingFileText(std::span<const ObservedPoint> points, const SoundingLayout& layout);

}  // namespace vprf
