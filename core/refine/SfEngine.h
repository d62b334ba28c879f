// The structure-factor engine of the least-squares refinement: structure
// factors of a model with their derivatives, the normal equations of one
// pass over the reflections, and their solution by Cholesky inversion.
//
// The engine works on plain copies of the model, the symmetry and the
// reflections, so it holds no program-wide state; the cycle driver
// (LsqRun.h) makes the copies and writes the results back.
//
// The pass runs in parallel over fixed chunks of reflections. Each chunk
// sums its own normal equations and agreement sums in double precision,
// and the chunks are added in chunk order afterwards, so the result does
// not depend on the number of threads.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace vek {

// Scattering of one species: four Gaussians plus c (X-rays), the
// Mott-Bethe form of them (electrons) or a constant length (neutrons),
// with the dispersion terms f' and f''.
struct SfSpecies {
    std::array<float, 4> a{}, b{};
    float c = 0;
    int z = 0;
    int radiation = 0; // 0 X-rays, 1 neutrons (c is the length), 2 electrons
    float fp = 0, fpp = 0;
    double FormFactor(double s2) const;
};

// One atom: fractional position, occupancy, displacement (kind 1 the six
// beta terms b11 b12 b13 b22 b23 b33 of exp(-(b11 h^2 + b12 hk + ...)),
// kind 2 the isotropic B; any other kind scatters nothing) and species
// (index into SfCrystal::species, from 0). A site shared by further
// species holds up to four components, each a species (from 0) with its
// amount; every component scatters with the atom's position and
// displacement.
struct SfAtom {
    static constexpr int MaxParts = 4;
    std::array<double, 3> x{};
    double occupancy = 1;
    int thermal = 2;
    double b = 0;
    std::array<double, 6> beta{};
    int species = 0;
    int parts = 0;
    std::array<int, MaxParts> partSpecies{};
    std::array<double, MaxParts> partAmount{};
};

// x' = R x + t.
struct SfOperator {
    std::array<std::array<int, 3>, 3> r{};
    std::array<double, 3> t{};
};

// The symmetry the sum runs over. With centric set, operators holds one
// of each pair related by the centre at the origin, and every term counts
// twice as 2 cos(phi).
struct SfCrystal {
    std::vector<SfOperator> operators;
    bool centric = false;
    std::vector<SfSpecies> species;
};

struct SfReflection {
    int h = 0, k = 0, l = 0;
    float s2 = 0;    // (sin theta / lambda)^2
    float fo = 0, sigma = 0;
    int flag = 0;    // 0 observed, positive below the cut-off
};

// Parameter columns of an atom: SfOcc1..SfOcc4 are the amounts of the
// components of a shared site.
enum SfColumn { SfX = 0, SfY, SfZ, SfB, SfB11, SfB12, SfB13, SfB22, SfB23, SfB33, SfOcc, SfOcc1, SfOcc2, SfOcc3, SfOcc4, SfColumns };

// Where each refined quantity goes in the normal equations: the index of
// its parameter (-1 not refined) and the factor of its derivative (a tied
// or riding quantity adds factor x its derivative to its master's place,
// and receives factor x the master's shift). block numbers the blocks of a
// block-diagonal matrix (one value for the full matrix).
struct SfParamMap {
    int count = 0;
    int scale = -1;
    int overallB = -1;   // place of the overall B increment (-1 not refined)
    int extinction = -1; // place of the extinction parameter x
    int polarity = -1;   // place of the absolute-structure (Flack) parameter
    int twinFraction = -1; // place of the fraction of the second twin component
    std::vector<std::array<int, SfColumns>> index;
    std::vector<std::array<float, SfColumns>> factor;
    std::vector<int> block; // per parameter
    bool SingleBlock() const;
};

// Structure factor of the model at one reflection; with map and dF, also
// dF/dp of every parameter (dF sized map.count; the scale is left 0).
std::complex<double> StructureFactor(const SfCrystal& crystal, const std::vector<SfAtom>& atoms, int h, int k, int l,
                                     double s2, const SfParamMap* map = nullptr,
                                     std::vector<std::complex<double>>* dF = nullptr);

// Square root of a reflection's least-squares weight; nBad counts the
// non-positive variances.
using SfWeightFunction = float (*)(float f, float g, float sigma, float s, int& nBad);

struct SfPassSettings {
    int refineOn = 1;          // 1 Fo, 2 Fo^2
    double scale = 1;          // k
    bool normalEquations = true;
    bool computeWeights = false; // weights from weightFunction, else read from weights
    SfWeightFunction weightFunction = nullptr;
    int threads = 0;           // 0: the hardware's count
    // Overall parameters: B increment of every atom, and the extinction x
    // with Fc' = Fc (1 + 2 x Q Fc^2)^(-1/4), Q = q0 / sin(2 theta), times
    // (cos^4 2theta + cM) / (cos^2 2theta + cM) unless electronRadiation.
    double overallB = 0;
    double extinction = 0;
    double extinctionQ0 = 0;   // 0.0794 lambda^3 / V^2 (electrons: lambda^2 / V^2)
    double wavelength = 0.71073;
    double monochromatorC = 1; // cos^2 of the monochromator angle 2theta_M
    bool electronRadiation = false;
    // A second component (the inverted structure of a polarity refinement,
    // or a twin): its indices are twinMatrix x (h k l), and the model's
    // intensity mixes the two, |F|^2 = (1 - m)|F1|^2 + m|F2|^2, with m the
    // mixing fraction limited to 0..1.
    bool secondComponent = false;
    double mixing = 0;
    std::array<std::array<int, 3>, 3> twinMatrix{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
};

struct SfPassResult {
    std::vector<double> matrix; // packed upper triangle, row by row
    std::vector<double> rhs;
    std::vector<double> fc;     // |Fc| with the overall B and extinction, without the scale
    std::vector<int> phase;     // degrees 0..359
    double m = 0, sumFo = 0, sumAbs = 0, sumWYo2 = 0;
    int badWeights = 0;
};

// One pass over the reflections. weights holds the square roots of the
// weights (written when settings.computeWeights).
void StructureFactorPass(const SfCrystal& crystal, const std::vector<SfAtom>& atoms,
                         const std::vector<SfReflection>& refl, const SfParamMap& map, const SfPassSettings& settings,
                         std::vector<float>& weights, SfPassResult& out);

// Moves the atoms by damp x factor x the solution of each refined
// quantity (the scale is the caller's).
void ApplyShifts(std::vector<SfAtom>& atoms, const SfParamMap& map, const std::vector<double>& solution, double damp);

// The shifts of a refinement cycle with the model checks: coordinates and
// displacement terms damped by damp, occupancies not (a tenth of the
// shift when a site holds more than one further component); the
// occupancies of a shared site stay within 0 and the site's total L: when
// a new value would leave that range every occupancy shift of the site is
// cut by the same factor, and a value of 0.01 or less becomes 0 (the
// component, 0 for the occupancy itself, in zeroed; -1 none); b11, b22, b33 halved
// (at most six times) while they would fall below 0; a B that would fall
// to 0.001 or below takes half its shift. An atom whose coordinates move
// more than 1 A (orth the fractional -> Cartesian matrix) gets them back
// (mark 1); a B of 0 or less (mark 2) or an ellipsoid that is not positive
// definite (mark 3) gets its displacement terms back. marks holds one
// mark per atom (0 none).
void ApplyShiftsWithChecks(std::vector<SfAtom>& atoms, const SfParamMap& map, const std::vector<double>& solution,
                           double damp, const std::array<std::array<double, 3>, 3>& orth, std::vector<int>& marks,
                           std::vector<int>* zeroed = nullptr);

// Place of element (i, j), i <= j, 1-based, of a packed n x n upper triangle.
inline std::size_t PackedIndex(int i, int j, int n) {
    return static_cast<std::size_t>((i - 1) * n - (i - 1) * (i - 2) / 2 + (j - i + 1));
}

// Solves the packed normal equations (upper triangle, row by row, n
// unknowns) by Cholesky factorisation after scaling to a unit diagonal,
// and replaces the matrix by its inverse. rhs becomes the solution.
// status 0; -1 when the matrix is not positive definite (singular is the
// first failing row, 1-based).
void CholeskyInvert(std::vector<double>& packed, std::vector<double>& rhs, int n, int& status, int& singular);

} // namespace vek
