#include "field/slant_tec.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/parallel_for.hpp"
#include "field/height_integral.hpp"

namespace vprf {

namespace {

Tec noValue(TecReason reason) { return {kNoValue, kNoValue, reason}; }

}  // namespace

const char* describe(TecReason reason) {
  switch (reason) {
    case TecReason::complete: return "complete";
    case TecReason::belowHorizon: return "below the horizon";
    case TecReason::leavesBox: return "leaves the box";
    case TecReason::receiverAboveTop: return "receiver above the top";
    case TecReason::outsideTimeSpan: return "outside the time span";
  }
  return "unknown";
}

Tec slantTec(const FieldInstant& field, const RayPath& path, double top, std::size_t split) {
  const GeodeticPoint& receiver = path.receiver();
  if (receiver.height > top) return noValue(TecReason::receiverAboveTop);
  if (path.elevation() < 0.0) return noValue(TecReason::belowHorizon);

  // The ends: where the path reaches the bottom (or the receiver), and the
  // satellite or the top.
  const double startHeight = std::max(receiver.height, kFieldBottomHeight);
  const double start = receiver.height >= kFieldBottomHeight ? 0.0 : path.distanceToHeight(kFieldBottomHeight);
  double end = path.length();
  double endHeight = std::isinf(end) ? top : path.heightAt(end);
  if (!(endHeight < top)) {
    end = path.distanceToHeight(top);
    endHeight = top;
  }
  if (!(end > start)) return {0.0, 0.0, TecReason::complete};

  // The profile that places the breaks: at the pierce point when the path
  // passes it, else where the path starts.
  const double referenceHeight = std::max(startHeight, std::min(kPiercePointHeight, endHeight));
  const GeodeticPoint reference = path.at(path.sphericalDistanceToHeight(referenceHeight));
  ProfileParameters p;
  if (!field.parametersAt(reference.latitude, reference.longitude, p)) return noValue(TecReason::leavesBox);
  const double ratio = field.bottomsideRatio();
  std::vector<double> heights;
  profileBreaks(p, ratio, startHeight, endHeight, heights);

  // Breaks as distances: the ends and 1000 km exactly, the others from the
  // spherical Earth, kept only where they stay in order.
  std::vector<double> breaks;
  breaks.reserve(heights.size());
  const bool splitAtBase = startHeight < kPlasmasphereBase && endHeight > kPlasmasphereBase;
  const double base = splitAtBase ? path.distanceToHeight(kPlasmasphereBase) : kNoValue;
  breaks.push_back(start);
  for (std::size_t k = 1; k + 1 < heights.size(); ++k) {
    double s = 0.0;
    if (heights[k] == kPlasmasphereBase) {
      s = base;
    } else {
      s = path.sphericalDistanceToHeight(heights[k]);
      const bool beforeBase = heights[k] < kPlasmasphereBase;
      if (splitAtBase && (beforeBase ? !(s < base) : !(s > base))) continue;
    }
    if (s > breaks.back() && s < end) breaks.push_back(s);
  }
  breaks.push_back(end);

  bool outside = false;
  const auto density = [&](double s) {
    const GeodeticPoint q = path.at(s);
    ProfileParameters local;
    if (!field.parametersAt(q.latitude, q.longitude, local)) {
      outside = true;
      return 0.0;
    }
    return fieldDensity(local, ratio, q.height);
  };
  double below = 0.0, above = 0.0;
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k) {
    const double piece = gaussIntegral(breaks[k], breaks[k + 1], split, density);
    (splitAtBase && breaks[k] >= base ? above : below) += piece;
    if (outside) return noValue(TecReason::leavesBox);
  }
  if (startHeight >= kPlasmasphereBase) std::swap(below, above);
  return {(below + above) * kContentToTec, above * kContentToTec, TecReason::complete};
}

RayPath rayPath(const Ray& ray) {
  const GeodeticPoint receiver{ray.latitude, ray.longitude, ray.height};
  return ray.toSatellite ? RayPath::toSatellite(receiver, ray.satellite.data())
                         : RayPath::fromDirection(receiver, ray.azimuth, ray.elevation);
}

void slantTecs(const FieldTimeline& field, std::span<const Ray> rays, std::span<SlantTec> results, double top,
               std::size_t workers) {
  parallelFor(rays.size(), workers, [&](std::size_t index, std::size_t) {
    const Ray& ray = rays[index];
    const RayPath path = rayPath(ray);
    SlantTec& result = results[index];
    result.azimuth = path.azimuth();
    result.elevation = path.elevation();
    FieldInstant instant = field.only();
    result.tec = field.at(ray.time, instant) ? slantTec(instant, path, top) : noValue(TecReason::outsideTimeSpan);
  });
}

}  // namespace vprf
