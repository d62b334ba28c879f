// The electron density of a list of atoms on the current map grid: each
// atom a sum of Gaussians from its species' scattering-factor coefficients,
// over every symmetry image, within a cut-off radius.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vek {

// Clears map (MapGrid, x fastest) and adds the density of atoms 1..count:
// rows x, y, z (fractions), a weight and the site factor w5; b the
// isotropic B, code the species code (species x 10000). Each B is raised
// by bIncrement; radiusFactor scales the cut-off radius
// sqrt(25 + B) / (2 pi) (its absolute value). The densities carry no
// (4 pi)^1.5 factor: an atom holds f(0) / (4 pi)^1.5 electrons times its
// site factor and the lattice centring count. Atoms with B + bIncrement
// <= 0 add nothing.
void MapFromAtoms(float bIncrement, float radiusFactor, int32_t count, const std::vector<std::array<float, 5>>& rows,
                  const std::vector<float>& b, const std::vector<int32_t>& code, float* map);

// MapFromAtoms of atoms 1..n of Atomi (rows, B and species codes; the
// Wilson B when the atom set has no B column) with no B increment and the
// radius factor 2.5, the form the model-map routines use.
void MapFromModelAtoms(int32_t n, float* map);

} // namespace vek
