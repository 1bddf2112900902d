// The field of the library: grid stacks read as the program reads them, the
// field's queries over spans on the worker threads.
#include <vprf/field.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "common/parallel_for.hpp"
#include "field/density_cube.hpp"
#include "field/height_integral.hpp"
#include "field/slant_tec.hpp"
#include "field/stack_field.hpp"

namespace vprf {

namespace {

// Points per task of the element-wise queries: enough work to outweigh
// handing it out.
constexpr std::size_t kPointsPerTask = 4096;

// A request of zero workers means "as many as availableWorkers() reports"; any other count is
// passed through unchanged, so 1 runs the work on a single worker.
std::size_t workersFor(std::size_t workers) { return workers == 0 ? availableWorkers() : workers; }

// Every size is compared with the first, so one mismatch among the four rejects the call before
// any output is written.
void requireSameSize(std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
  if (a != b || a != c || a != d) throw std::invalid_argument("the spans differ in size");
}

void requireFinite(double value, const char* name) {
  if (!std::isfinite(value)) throw std::invalid_argument(std::string(name) + " is not finite");
}

// The test is written as a negated conjunction so that a NaN bottom or top fails every comparison
// and is rejected too; bottom may equal top.
void requireHeights(double bottom, double top) {
  if (!(bottom >= kFieldBottomHeight && bottom <= top && top <= kFieldTopHeight)) {
    throw std::invalid_argument("heights must satisfy 85 <= bottom <= top <= 20000 km");
  }
}

// Every ray is checked before slantTecs runs, so one bad ray throws and no result is computed for
// any of them. Unlike requireHeights, top must lie strictly above kFieldBottomHeight.
void checkRays(std::span<const Ray> rays, std::span<SlantTec> results, double top) {
  if (rays.size() != results.size()) throw std::invalid_argument("rays and results differ in size");
  if (!(top > kFieldBottomHeight && top <= kFieldTopHeight)) throw std::invalid_argument("top must lie in (85, 20000] km");
  for (const Ray& ray : rays) {
    for (const double v : {ray.latitude, ray.longitude, ray.height, ray.time}) requireFinite(v, "a ray value");
    // A ray either points at a satellite position or carries an azimuth and elevation; only the
    // pair it uses is checked.
    if (ray.toSatellite) {
      for (const double v : ray.satellite) requireFinite(v, "a satellite coordinate");
      // The satellite's distance from the origin of its three coordinates is compared with
      // kFarthestSatellite scaled by 1e3.
      if (std::hypot(ray.satellite[0], ray.satellite[1], ray.satellite[2]) > kFarthestSatellite * 1e3) {
        throw std::invalid_argument("a satellite lies beyond 100000 km of the Earth's centre");
      }
    } else {
      requireFinite(ray.azimuth, "an azimuth");
      requireFinite(ray.elevation, "an elevation");
      if (std::abs(ray.elevation) > 90.0) throw std::invalid_argument("an elevation lies outside -90..90");
    }
    if (std::abs(ray.latitude) > 90.0) throw std::invalid_argument("a receiver latitude lies outside -90..90");
    if (ray.height < kLowestReceiver || ray.height > kHighestReceiver) {
      throw std::invalid_argument("a receiver height lies outside -10..100000 km");
    }
  }
}

// Densities of points at their instants, in blocks side by side.
template <class InstantOf>
void densities(const FieldTimeline& timeline, std::span<const double> latitude, std::span<const double> longitude,
               std::span<const double> height, std::span<double> out, std::size_t workers,
               const InstantOf& instantOf) {
  // Ceiling division: 10000 points make (10000 + 4095) / 4096 = 3 blocks, and the last covers
  // 8192..9999 because end is clamped to out.size(). Zero points give zero blocks and no work.
  const std::size_t blocks = (out.size() + kPointsPerTask - 1) / kPointsPerTask;
  parallelFor(blocks, workersFor(workers), [&](std::size_t block, std::size_t) {
    const std::size_t end = std::min(out.size(), (block + 1) * kPointsPerTask);
    for (std::size_t k = block * kPointsPerTask; k < end; ++k) {
      // Each point starts from a fresh copy of the single instant, so instantOf can overwrite it
      // for that point alone and the workers never share an instant.
      FieldInstant instant = timeline.only();
      // A point whose instant cannot be found gets kNoValue rather than a density.
      out[k] = instantOf(k, instant) ? instant.density(latitude[k], longitude[k], height[k]) : kNoValue;
    }
  });
}

void requireCubeSize(std::span<const double> heights, std::span<const double> latitudes,
                     std::span<const double> longitudes, std::span<double> cube) {
  // The cube holds one value per height, latitude and longitude triple, so 3 heights, 2 latitudes
  // and 4 longitudes need a span of exactly 24.
  if (cube.size() != heights.size() * latitudes.size() * longitudes.size()) {
    throw std::invalid_argument("the cube's size is not heights x latitudes x longitudes");
  }
}

Tec tecOf(const TecSplit& split) {
  // A NaN total marks an integral that left the box, and then both parts of the result become
  // kNoValue.
  if (std::isnan(split.total)) return {kNoValue, kNoValue, TecReason::leavesBox};
  return {split.total, split.above1000km, TecReason::complete};
}

}  // namespace

// The grid file must hold exactly kStackLayerCount layers; the field's epoch comes from the file's
// name, not from its contents.
Field Field::read(const std::filesystem::path& stack, double bottomsideRatio) {
  const Grid grid = readGridFile(stack);
  if (grid.layers.size() != kStackLayerCount) {
    throw std::invalid_argument("'" + stack.string() + "' is a single grid, not a stack of six");
  }
  return Field(grid, bottomsideRatio, stackEpochFromName(stack.string()));
}

// The field is a timeline of one stack held by a shared pointer, so copies of a Field share one
// timeline.
Field::Field(const Grid& stack, double bottomsideRatio, double epoch)
    : timeline_(std::make_shared<FieldTimeline>(std::vector<StackField>{StackField(stack, bottomsideRatio, epoch)})) {}

// These accessors read the timeline's first stack, which for a Field is its only one.
double Field::epoch() const { return timeline_->stacks().front().epoch(); }
double Field::bottomsideRatio() const { return timeline_->stacks().front().bottomsideRatio(); }
const Grid& Field::stack() const { return timeline_->stacks().front().stack(); }

// On failure shape is left as the caller passed it; only a successful lookup overwrites it.
bool Field::shapeAt(double latitude, double longitude, ProfileShape& shape) const {
  ProfileParameters p;
  if (!timeline_->only().parametersAt(latitude, longitude, p)) return false;
  shape = p;
  return true;
}

double Field::density(double latitude, double longitude, double height) const {
  return timeline_->only().density(latitude, longitude, height);
}

void Field::density(std::span<const double> latitude, std::span<const double> longitude,
                    std::span<const double> height, std::span<double> out, std::size_t workers) const {
  requireSameSize(latitude.size(), longitude.size(), height.size(), out.size());
  // The query always succeeds, so every point is evaluated at the single instant.
  densities(*timeline_, latitude, longitude, height, out, workers, [](std::size_t, FieldInstant&) { return true; });
}

Tec Field::verticalTec(double latitude, double longitude, double bottom, double top) const {
  requireHeights(bottom, top);
  return tecOf(vprf::verticalTec(timeline_->only(), latitude, longitude, bottom, top));
}

void Field::slantTec(std::span<const Ray> rays, std::span<SlantTec> results, double top,
                     std::size_t workers) const {
  checkRays(rays, results, top);
  // The whole timeline is handed on, and each ray's own time selects its instant.
  slantTecs(*timeline_, rays, results, top, workersFor(workers));
}

void Field::cube(std::span<const double> heights, std::span<const double> latitudes,
                 std::span<const double> longitudes, std::span<double> out, std::size_t workers) const {
  requireCubeSize(heights, latitudes, longitudes, out);
  densityCube(timeline_->only(), heights, latitudes, longitudes, out, workersFor(workers));
}

// The first stack of each field's timeline is collected in the given order. A series of one stack
// needs a finite epoch; with several stacks the epochs are not checked here.
FieldSeries::FieldSeries(const std::vector<Field>& fields) {
  std::vector<StackField> stacks;
  for (const Field& field : fields) stacks.push_back(field.timeline_->stacks().front());
  if (stacks.size() == 1 && !std::isfinite(stacks.front().epoch())) {
    throw std::invalid_argument("the stack of a series needs a known epoch");
  }
  timeline_ = std::make_shared<FieldTimeline>(std::move(stacks));
}

std::vector<double> FieldSeries::epochs() const {
  std::vector<double> out;
  for (const StackField& stack : timeline_->stacks()) out.push_back(stack.epoch());
  return out;
}

double FieldSeries::density(double latitude, double longitude, double height, double time) const {
  FieldInstant instant = timeline_->only();
  // at() fills the instant for the given time and returns false when none applies, which yields
  // kNoValue.
  return timeline_->at(time, instant) ? instant.density(latitude, longitude, height) : kNoValue;
}

void FieldSeries::density(std::span<const double> latitude, std::span<const double> longitude,
                          std::span<const double> height, std::span<const double> time, std::span<double> out,
                          std::size_t workers) const {
  requireSameSize(latitude.size(), longitude.size(), height.size(), out.size());
  // Passing out three times checks the time span against out alone.
  requireSameSize(time.size(), out.size(), out.size(), out.size());
  densities(*timeline_, latitude, longitude, height, out, workers,
            [&](std::size_t k, FieldInstant& instant) { return timeline_->at(time[k], instant); });
}

Tec FieldSeries::verticalTec(double latitude, double longitude, double time, double bottom, double top) const {
  requireHeights(bottom, top);
  FieldInstant instant = timeline_->only();
  // A time outside the series is reported as outsideTimeSpan, distinct from leavesBox, which tecOf
  // reports for an integral that left the box.
  if (!timeline_->at(time, instant)) return {kNoValue, kNoValue, TecReason::outsideTimeSpan};
  return tecOf(vprf::verticalTec(instant, latitude, longitude, bottom, top));
}

void FieldSeries::cube(double time, std::span<const double> heights, std::span<const double> latitudes,
                       std::span<const double> longitudes, std::span<double> out, std::size_t workers) const {
  requireCubeSize(heights, latitudes, longitudes, out);
  FieldInstant instant = timeline_->only();
  if (!timeline_->at(time, instant)) {
    // The size is checked first, so an instant that is not found fills exactly the cube the caller
    // sized with kNoValue.
    std::fill(out.begin(), out.end(), kNoValue);
    return;
  }
  densityCube(instant, heights, latitudes, longitudes, out, workersFor(workers));
}

void FieldSeries::slantTec(std::span<const Ray> rays, std::span<SlantTec> results, double top,
                           std::size_t workers) const {
  checkRays(rays, results, top);
  // The rays are checked as for a single field; the timeline then holds every stack of the series.
  slantTecs(*timeline_, rays, results, top, workersFor(workers));
}

}  // namespace vprf
