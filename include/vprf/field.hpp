#pragma once
// The electron density of grid stacks as a field in three dimensions (and
// time): density anywhere inside the maps' box from 85 to 20000 km, vertical
// TEC, and slant TEC along lines of sight above the WGS84 ellipsoid.
//
//   vprf::Field f = vprf::Field::read("grd/G201703161200.dat");
//   f.density(50.0, 14.6, 300.0);              // electrons per cm^3
//   f.verticalTec(50.0, 14.6).total;           // TEC units
//   f.slantTec(rays, results);                 // per ray, side by side
//
// Between the nodes the five profile parameters (foF2, hmF2, Hs, tH, Hp) are
// interpolated bilinearly and the density is the profile of those
// parameters (NT derived as the fit derives it): at a node it is the node's
// printed profile bit for bit. Between the epochs of a FieldSeries the
// parameters are interpolated linearly in time. Outside the box, below
// 85 km, above 20000 km or outside the epochs the field has no value (NaN,
// with a reason for TEC), never an extrapolation. Heights are km above the
// WGS84 ellipsoid; times seconds since 2000-01-01 00:00 UTC.
//
// Rays are straight lines (bending by the ionosphere, below 0.1 % of the TEC
// above 1 GHz, is neglected), their points converted between geodetic and
// Earth-centred coordinates on WGS84 by GeographicLib's Geocentric class
// (the reverse by H. Vermeille, J. Geodesy 76, 451-454, 2002, as refined
// there); TEC is the density integrated along the ray, 1 TECU = 1e16
// electrons per m^2. Satellite positions come from SP3 orbit files (S. Hilla,
// The Extended Standard Product 3 Orbit Format, SP3-c/SP3-d), interpolated
// with 10-point Lagrange polynomials.
#include <cstddef>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include <vprf/fit.hpp>
#include <vprf/grid.hpp>
#include <vprf/profile.hpp>
#include <vprf/tec.hpp>

namespace vprf {

// Densities are electrons per cm^3; times this factor, per m^3.
inline constexpr double kPerCubicMetrePerCubicCentimetre = 1e6;

class FieldTimeline;

// The field of one stack.
class Field {
 public:
  // Reads a six-grid stack; the epoch comes from a file name
  // G<yyyyMMddhhmm>.dat (NaN otherwise). Throws as readGridFile, and
  // std::invalid_argument for a single grid or a bad bottomside ratio.
  static Field read(const std::filesystem::path& stack, double bottomsideRatio = kDefaultBottomsideRatio);
  // From a stack in memory; epoch in seconds since 2000 UTC (NaN: unknown).
  explicit Field(const Grid& stack, double bottomsideRatio = kDefaultBottomsideRatio,
                 double epoch = std::numeric_limits<double>::quiet_NaN());

  double epoch() const;
  double bottomsideRatio() const;
  const Grid& stack() const;

  // The profile parameters at a place; false outside the box.
  bool shapeAt(double latitude, double longitude, ProfileShape& shape) const;
  // Electrons per cm^3; NaN outside the box or 85..20000 km.
  double density(double latitude, double longitude, double height) const;
  // Element by element over equal-length spans, on up to `workers` threads
  // (0: every CPU the process may use); the results do not depend on it.
  void density(std::span<const double> latitude, std::span<const double> longitude,
               std::span<const double> height, std::span<double> densities, std::size_t workers = 0) const;
  // Vertical TEC from bottom to top (km, 85 <= bottom <= top <= 20000).
  Tec verticalTec(double latitude, double longitude, double bottom = kFieldBottomHeight,
                  double top = kFieldTopHeight) const;
  // Slant TEC of every ray up to `top` km (the rays' times are not used).
  void slantTec(std::span<const Ray> rays, std::span<SlantTec> results, double top = kFieldTopHeight,
                std::size_t workers = 0) const;
  // Densities on a cube: cube[(h * latitudes + j) * longitudes + i] at
  // heights[h], latitudes[j], longitudes[i] (size the product).
  void cube(std::span<const double> heights, std::span<const double> latitudes,
            std::span<const double> longitudes, std::span<double> cube, std::size_t workers = 0) const;

 private:
  friend class FieldSeries;
  std::shared_ptr<const FieldTimeline> timeline_;
};

// Stacks of increasing epochs; the parameters linear in time between them.
class FieldSeries {
 public:
  // Throws std::invalid_argument for no fields, unknown or non-increasing
  // epochs, or differing bottomside ratios.
  explicit FieldSeries(const std::vector<Field>& fields);

  std::vector<double> epochs() const;
  double density(double latitude, double longitude, double height, double time) const;
  void density(std::span<const double> latitude, std::span<const double> longitude,
               std::span<const double> height, std::span<const double> time, std::span<double> densities,
               std::size_t workers = 0) const;
  Tec verticalTec(double latitude, double longitude, double time, double bottom = kFieldBottomHeight,
                  double top = kFieldTopHeight) const;
  // Each ray at its own time.
  void slantTec(std::span<const Ray> rays, std::span<SlantTec> results, double top = kFieldTopHeight,
                std::size_t workers = 0) const;
  // As Field::cube at a time; all NaN outside the epochs.
  void cube(double time, std::span<const double> heights, std::span<const double> latitudes,
            std::span<const double> longitudes, std::span<double> cube, std::size_t workers = 0) const;

 private:
  std::shared_ptr<const FieldTimeline> timeline_;
};

}  // namespace vprf
