/*
 * Computes slant TEC along straight paths. slantPieces clips a RayPath to the field's heights and
 * turns the breaks of one reference profile into distances from the receiver. slantTec integrates
 * the density over those pieces with Gauss-Legendre parts, fetching densities in batches through
 * pathDensities and keeping separate totals for pieces above and below kPlasmasphereBase.
 * slantTecs runs slantTec for many rays in parallel, each against the field interpolated at its
 * own time, after rayPath builds the ray's path toward its satellite or along its direction.
 */
#include "field/slant_tec.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/parallel_for.hpp"
#include "field/height_integral.hpp"
#include "field/path_densities.hpp"

namespace vprf {

namespace {

// Both TEC values are NaN, so a rejected path carries only its reason.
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
  // Reached only for a value outside the listed enumerators.
  return "unknown";
}

TecReason slantPieces(const FieldInstant& field, const RayPath& path, double top, SlantPieces& pieces) {
  pieces.breaks.clear();
  const GeodeticPoint& receiver = path.receiver();
  if (receiver.height > top) return TecReason::receiverAboveTop;
  if (path.elevation() < 0.0) return TecReason::belowHorizon;

  // The ends: where the path reaches the bottom (or the receiver), and the
  // satellite or the top; the distances to the bottom, the top and 1000 km
  // refined together where they are needed.
  const double startHeight = std::max(receiver.height, kFieldBottomHeight);
  // Infinite for a path given by direction, so such a path's end is always refined at the top.
  double end = path.length();
  const double satelliteHeight = std::isinf(end) ? top : path.heightAt(end);
  const double endHeight = satelliteHeight < top ? satelliteHeight : top;
  pieces.splitAtBase = startHeight < kPlasmasphereBase && endHeight > kPlasmasphereBase;
  pieces.startsAbove = startHeight >= kPlasmasphereBase;
  double targets[RayPath::kMostHeights], distances[RayPath::kMostHeights];
  std::size_t count = 0;
  // Queues a height for the single distancesToHeights call and returns its slot, or kMostHeights
  // for a height that is not needed; at most three are queued, within the limit of four.
  const auto refined = [&](bool needed, double height) {
    if (!needed) return RayPath::kMostHeights;
    targets[count] = height;
    return count++;
  };
  const std::size_t startAt = refined(receiver.height < kFieldBottomHeight, kFieldBottomHeight);
  const std::size_t endAt = refined(!(satelliteHeight < top), top);
  const std::size_t baseAt = refined(pieces.splitAtBase, kPlasmasphereBase);
  path.distancesToHeights(targets, distances, count);
  const double start = startAt == RayPath::kMostHeights ? 0.0 : distances[startAt];
  if (endAt != RayPath::kMostHeights) end = distances[endAt];
  const double base = baseAt == RayPath::kMostHeights ? kNoValue : distances[baseAt];
  pieces.base = base;
  // This also catches a NaN end; pieces.breaks stays empty, which slantTec reads as zero TEC.
  if (!(end > start)) return TecReason::complete;

  // The profile that places the breaks: at the pierce point when the path
  // passes it, else where the path starts.
  const double referenceHeight = std::max(startHeight, std::min(kPiercePointHeight, endHeight));
  const GeodeticPoint reference = path.at(path.sphericalDistanceToHeight(referenceHeight));
  ProfileParameters p;
  if (!field.parametersAt(reference.latitude, reference.longitude, p)) return TecReason::leavesBox;
  std::vector<double> heights;
  profileBreaks(p, field.bottomsideRatio(), startHeight, endHeight, heights);

  // Breaks as distances: the ends and 1000 km exactly, the others from the
  // spherical Earth, kept only where they stay in order.
  std::vector<double>& breaks = pieces.breaks;
  breaks.reserve(heights.size());
  breaks.push_back(start);
  // The first and last heights are skipped, because the exact start and end replace them.
  for (std::size_t k = 1; k + 1 < heights.size(); ++k) {
    double s = 0.0;
    if (heights[k] == kPlasmasphereBase) {
      s = base;
    } else {
      s = path.sphericalDistanceToHeight(heights[k]);
      const bool beforeBase = heights[k] < kPlasmasphereBase;
      // A spherical break that falls on the wrong side of the refined base is dropped, since
      // above() classes each piece by whether its start reaches base.
      if (pieces.splitAtBase && (beforeBase ? !(s < base) : !(s > base))) continue;
    }
    // Keeps the breaks strictly increasing and inside the ends, so every piece has positive
    // length.
    if (s > breaks.back() && s < end) breaks.push_back(s);
  }
  breaks.push_back(end);
  return TecReason::complete;
}

Tec slantTec(const FieldInstant& field, const RayPath& path, double top, std::size_t split) {
  SlantPieces pieces;
  const TecReason reason = slantPieces(field, path, top, pieces);
  if (reason != TecReason::complete) return noValue(reason);
  if (pieces.breaks.empty()) return {0.0, 0.0, TecReason::complete};
  const std::vector<double>& breaks = pieces.breaks;

  // The pieces' parts in order, their nodes' densities a batch of parts at
  // a time; each piece summed as gaussIntegral sums it.
  constexpr std::size_t kBatchParts = 32;
  GaussPart parts[kBatchParts];
  double distance[kBatchParts * kGaussNodes], value[kBatchParts * kGaussNodes];
  // Part i is sub-part i % split of piece i / split: with breaks {a, b, c} and split 2, parts 0
  // and 1 make piece 0 and parts 2 and 3 make piece 1.
  const std::size_t partCount = (breaks.size() - 1) * split;
  // piece is carried from one batch to the next, because a piece's parts may straddle two batches.
  double below = 0.0, above = 0.0, piece = 0.0;
  for (std::size_t first = 0; first < partCount; first += kBatchParts) {
    const std::size_t count = std::min(kBatchParts, partCount - first);
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t k = (first + j) / split;
      parts[j] = gaussPart(breaks[k], breaks[k + 1], split, (first + j) % split);
      for (std::size_t node = 0; node < kGaussNodes; ++node) distance[j * kGaussNodes + node] = parts[j].node(node);
    }
    // A single node outside the box voids the whole path.
    if (!pathDensities(field, path, distance, count * kGaussNodes, value)) return noValue(TecReason::leavesBox);
    for (std::size_t j = 0; j < count; ++j) {
      piece += parts[j].integral(value + j * kGaussNodes);
      // A piece is added to the above or below total only after its last sub-part.
      if ((first + j) % split + 1 < split) continue;
      (pieces.above((first + j) / split) ? above : below) += piece;
      piece = 0.0;
    }
  }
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
    // FieldInstant has no default constructor; only() gives a value for at() to overwrite.
    FieldInstant instant = field.only();
    // Each task writes only results[index], so the workers share no output.
    result.tec = field.at(ray.time, instant) ? slantTec(instant, path, top) : noValue(TecReason::outsideTimeSpan);
  });
}

}  // namespace vprf
