#pragma once
// The density of the field at many nodes of one line of sight at once, the
// inner work of the slant TEC.
//
// Each stage gives, node for node, the bits of the one-node computation it
// replaces, so a slant TEC does not depend on how its nodes were grouped.
// Where the four-lane exponential is active (vectorExpActive: the
// processor has AVX2 and FMA and its start-up check passed), four nodes go
// through each stage together: the ECEF points and the certified steps of
// the geodetic conversion, and the profiles' exponentials, in the lanes of
// a vector, the angles (atan2) where the four-lane atan2 is active too
// (vectorAtan2Active), and the cell lookups with their bilinear
// interpolation; the uncertified conversions one node at a time.
// Otherwise every stage goes one node at a time.
// Nothing here allocates.
#include <cstddef>

#include "field/ray_path.hpp"
#include "field/stack_field.hpp"

namespace vprf {

// points[k] = path.at(distance[k]) for k < n, bit for bit.
void pathPoints(const RayPath& path, const double* distance, std::size_t n, GeodeticPoint* points);

// layers[k] = the field's layers at points[k] (FieldInstant::layersAt) for
// k < n, bit for bit; false, the layers then unset, when a point lies
// outside the box.
bool fieldLayers(const FieldInstant& field, const GeodeticPoint* points, std::size_t n, ProfileShape* layers);

// density[k] = fieldDensity(makeProfileParameters(layers[k]...),
// bottomsideRatio, heights[k]) for k < n, bit for bit.
void layerDensities(const ProfileShape* layers, const double* heights, std::size_t n, double bottomsideRatio,
                    double* density);

// density[k] = the field's density at the point distance[k] km along the
// path (FieldInstant::density of path.at(distance[k])) for k < n, bit for
// bit; false, the densities then unset, when a node lies outside the box.
bool pathDensities(const FieldInstant& field, const RayPath& path, const double* distance, std::size_t n,
                   double* density);

}  // namespace vprf
