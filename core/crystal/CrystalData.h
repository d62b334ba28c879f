// The crystal of the current run: the unit cell with every derived
// quantity the structure-factor, Fourier, normalisation, refinement and
// geometry code reads, and the cell content by species with the scattering
// constants of the current radiation. Plain shared data; the cell part is
// written by SetCell / SetCellMetrics (CellSetup.h), the species part by
// the cell-content copy and LoadCrystalPhase.
//
// Units: lengths Å, reciprocal lengths Å^-1, direct angles degrees,
// reciprocal angles radians; all values single precision. 3x3 matrices are
// Mat3f (column-major, m(i, j) 1-based). Per-species arrays are 1-based
// through Array1-style accessors (slot k = 1..18).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/util/CoreBlocks.h"
#include "core/util/Matrix3.h"

namespace vek {

inline constexpr int kMaxSpecies = 18;

// Fixed-size array addressed from 1, for the blocks of the core whose
// items are numbered (species, operators, words).
template <class T, int N> struct Fixed1 {
    std::array<T, N> v{};
    constexpr T& operator()(int i) { return v[static_cast<std::size_t>(i - 1)]; }
    constexpr const T& operator()(int i) const { return v[static_cast<std::size_t>(i - 1)]; }
    static constexpr int size() { return N; }
    void fill(const T& x) { v.fill(x); }
    bool operator==(const Fixed1&) const = default;
};

struct CrystalDataBlock {
    // ---- cell part (SetCell, SetCellMetrics) ----
    // s² = sin²θ/λ² = A h² + B k² + C l² + D hk + E hl + F kl (Å^-2):
    // A = a*²/4, B = b*²/4, C = c*²/4, D = a*b* cos γ*/2, E = a*c* cos β*/2, F = b*c* cos α*/2
    Fixed1<float, 6> s2Coefficients;
    Fixed1<float, 6> cell;            // a, b, c (Å), alpha, beta, gamma (degrees)
    Mat3f metricG;                    // direct metric tensor G (Å²)
    Mat3f metricGstar;                // reciprocal metric tensor G* (Å^-2)
    Fixed1<float, 6> cellEsd;         // standard uncertainties of the six parameters (0 unknown)
    float volumeEsd = 0;              // Å³
    Fixed1<float, 6> s2CoefficientsRowOrder; // order h², hk, hl, k², kl, l²
    Fixed1<float, 6> betaEqFactors;   // 4/3 (G11, G12, G13, G22, G23, G33): Beq from the β tensor
    float invEightPiSquared = 0;      // 1/(8π²): U = B / 8π²
    Fixed1<float, 6> uToBetaFactors;  // 2π²a*², 2π²b*², 2π²c*², 4π²b*c*, 4π²a*c*, 4π²a*b*
    Fixed1<float, 6> betaToUFactors;  // reciprocals of uToBetaFactors, same order
    Mat3f orthMatrix;                 // X along a*, Z along c; columns: Cartesian a, b, c (Å)
    Mat3f recipBasis;                 // columns: Cartesian a*, b*, c* in the same frame (Å^-1)
    float volume = 0;                 // Å³
    Fixed1<float, 6> recipCell;       // a*, b*, c* (Å^-1), alpha*, beta*, gamma* (radians)
    Fixed1<float, 3> cosRecipAngles;  // cos alpha*, cos beta*, cos gamma*
    Fixed1<float, 3> cosRecipClamped; // the cosines clamped to [-1, 1]
    Fixed1<float, 3> recipAnglesFromCos; // arc cosines of the clamped cosines (radians)
    Mat3f fracMatrixAX;               // fractionalisation, X along a, Z along c* (structure-model frame)
    Mat3f orthMatrixAX;               // its inverse
    std::array<float, 16> orthMatrix4{}; // 4x4 column-major, X along a, Z along c*, (4,4) = 1
    std::array<float, 16> fracMatrix4{}; // its inverse
    Fixed1<float, 6> directQuadCoef;  // a², 2ab cos γ, 2ac cos β, b², 2bc cos α, c² (weights x², xy, xz, y², yz, z²)
    Fixed1<float, 6> recipQuadCoef;   // 1/d² coefficients of h², hk, hl, k², kl, l² (Å^-2)
    int32_t cellSetFlag = 0;          // 1 once a cell has been set

    // ---- species part (at most 18 species) ----
    int32_t nSpecies = 0;
    Fixed1<int32_t, kMaxSpecies> speciesZ;          // atomic number
    Fixed1<int32_t, kMaxSpecies> speciesInCell;     // atoms in the unit cell
    Fixed1<std::string, kMaxSpecies> speciesSymbol; // 4 characters, blank-padded
    Fixed1<int32_t, kMaxSpecies> speciesSymbolWord; // the same 4 characters in one word
    Fixed1<std::string, kMaxSpecies> speciesName;   // 12 characters
    Fixed1<float, kMaxSpecies> speciesCovRadius;    // Å
    Fixed1<float, kMaxSpecies> speciesContactRadius; // Å
    Fixed1<std::array<float, 4>, kMaxSpecies> speciesA; // a1..a4 of the current radiation (0 for neutrons)
    Fixed1<std::array<float, 4>, kMaxSpecies> speciesB; // b1..b4 (Å²)
    Fixed1<float, kMaxSpecies> speciesC;            // c; the scattering length for neutrons (fm)
    Fixed1<float, kMaxSpecies> speciesValue;        // atomic number or neutron scattering length
    int32_t nonHydrogenTotal = 0;                   // atoms in cell with Z > 1
    int32_t radiationKind = 0;                      // 0 X-ray, 1 neutron, 2 electron
    // Copies of the current crystal-phase record's further fields.
    Fixed1<int32_t, kMaxSpecies> speciesXrayFallback; // 1: X-ray constants stand in for electron ones
    Fixed1<float, kMaxSpecies> speciesMass;         // atomic mass (u)
    Fixed1<float, kMaxSpecies> speciesFp;           // f' of data set 1 (electrons)
    Fixed1<float, kMaxSpecies> speciesFpp;          // f'' of data set 1 (electrons)
    Fixed1<float, kMaxSpecies> speciesDispersionThird; // third dispersion value of data set 1
    // Bond-distance limits (Å): bondLimits[((j-1)*18 + (i-1))*2 + 0/1] = min/max for pair (i, j).
    std::array<float, 2 * kMaxSpecies * kMaxSpecies> bondLimits{};
    float wavelength = 0; // Å

    float BondMin(int i, int j) const { return bondLimits[static_cast<std::size_t>(((j - 1) * kMaxSpecies + (i - 1)) * 2)]; }
    float BondMax(int i, int j) const { return bondLimits[static_cast<std::size_t>(((j - 1) * kMaxSpecies + (i - 1)) * 2 + 1)]; }

    void Reset();
};
extern CrystalDataBlock CrystalData;


} // namespace vek
