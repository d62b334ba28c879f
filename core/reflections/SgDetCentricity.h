// Centric or acentric: the intensity statistics of the general reflections
// that the batch choice reads when the best extinction group admits space
// groups of both kinds in its Laue class.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace vek {

struct SpaceGroupChoiceTable;

// Lattices the statistics are kept for: P, A, B, C, I, F, R obverse,
// R reverse (hexagonal axes).
inline constexpr int kCentricityLattices = 8;
// Fewer general reflections than this decide nothing.
inline constexpr int kCentricityMinReflections = 50;

struct CentricityStats {
    int count = 0;          // general reflections the lattice allows
    float meanAbsE2m1 = 0;  // <|E^2 - 1|>, with <E^2> = 1 over them
    std::array<float, 5> nz{}; // cumulative N(z) at z = 0.1 .. 0.5
    // Mean place of N(z) at z = 0.1 .. 0.5 between the acentric curve (0)
    // and the centric one (1).
    float centricShare = 0;
    // Its standard uncertainty from the counts alone (binomial, at the
    // midway between the curves).
    float shareSigma = 0;
};

struct CentricityResultsBlock {
    bool measured = false;
    std::array<CentricityStats, kCentricityLattices> lattice{};
    void Reset() { *this = CentricityResultsBlock{}; }
};
extern CentricityResultsBlock CentricityResults;

// Index of the lattice of an extinction symbol ("P 21/c", "R (obv) _ c"),
// -1 for an unknown lattice letter.
int CentricityLatticeIndex(std::string_view extinctionSymbol);
// Whether the lattice (index as above) allows reflection h k l.
bool LatticeAllows(int lattice, int h, int k, int l);
// A reflection on no symmetry element of any crystal system: no index
// zero, no two of |h|, |k|, |l| equal and |h + k| equal to neither |h| nor
// |k| (the special rows and zones of the tetragonal, hexagonal and cubic
// groups, where the absences and the centric zones lie).
bool IsGeneralReflection(int h, int k, int l);
// Whether a space-group symbol of the extinction-group file names a
// centrosymmetric group: a -1, -3 or a "/" in it, or an orthorhombic
// symbol of three glide or mirror letters (P n m a).
bool SymbolIsCentrosymmetric(std::string_view symbol);
// Fills CentricityResults from the normalised amplitudes that the
// determination left in SgDetInput: per lattice, its general reflections.
void MeasureCentricity();
// The statistics of normalised intensities z, each first divided by the
// mean z of its resolution shell (shells of equal count by s2, one shell
// per 300 values, at most 20; one shell when s2 is empty), so that a
// Wilson plot that is not a straight line does not widen the distribution.
CentricityStats CentricityOf(std::vector<float> z, const std::vector<float>& s2 = {});

// The batch choice among table lines first..last (the space groups of the
// decided Laue class of the best extinction group): the first line, or,
// when the statistics of the group's lattice lie on the other side of the
// midway between the acentric and centric curves by more than twice their
// uncertainty, the first line of the other kind. The statistics and the
// decision are written to the listing.
int ChooseByCentricity(const SpaceGroupChoiceTable& table, int first, int last, std::string_view extinctionSymbol);

} // namespace vek
