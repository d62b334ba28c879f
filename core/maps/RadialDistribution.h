// The density of the current map as a function of the distance from a
// point and its symmetry images.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace vek {

// Every grid point of Mappa.MapCurrent within radius Å (5 Å when radius is
// below 1e-5) of a symmetry image of (x, y, z), as (distance, density),
// farthest first, written with (2f15.3) to the unit and returned. An axis
// whose flag is 0 is not searched (index 0 only). The search box along
// each axis spans the radius times the reciprocal length of the axis, so
// it holds the sphere in oblique cells too.
std::vector<std::pair<float, float>> Radial_Distr(float x, float y, float z, int32_t unit, float radius,
                                                  const std::array<int32_t, 3>& axisFlags);

} // namespace vek
