#pragma once
// The density of the field on a regular cube of heights, latitudes and
// longitudes: each column's profile is drawn once and evaluated at every
// height.
#include <cstddef>
#include <span>

#include "field/stack_field.hpp"

namespace vprf {

// Densities (electrons per cm^3, NaN outside the box or the heights) into
// cube[(h * latitudes + j) * longitudes + i] for heights[h], latitudes[j],
// longitudes[i]; the columns on up to `workers` threads.
void densityCube(const FieldInstant& field, std::span<const double> heights, std::span<const double> latitudes,
                 std::span<const double> longitudes, std::span<double> cube, std::size_t workers);

}  // namespace vprf
