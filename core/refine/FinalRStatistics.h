// The final R statistic of a model: R against the observed amplitude over
// its standard deviation and in resolution shells.
#pragma once

#include <cstdint>
#include <vector>

namespace vek {

struct RStatReflection {
    float fo = 0, sigma = 0, fc = 0, s2 = 0; // s2 = (sin theta / lambda)^2
};

// The two tables on the listing for the given reflections: the scale
// k = sum Fc / sum Fo (1 when sum Fo is 0); R% in the five classes Fo >
// 1..5 sigma(Fo) and over all, with the counts and their share of
// storedCount; then R% and cumulative R% per resolution shell (10 A and
// lower first, then the fixed shells down to the one holding dMin; empty
// shells are not printed, a shell's R% is capped at 100). A class or shell
// without amplitude prints R% 0.
void FinalRStatisticTables(const std::vector<RStatReflection>& refl, int32_t storedCount, float dMin);

// Structure factors of the current model for every stored reflection
// (the working arrays reloaded, the atoms' species codes and the selection
// list put back afterwards), then, with mode 1: the mean phase error
// against known phases (LsqCoreHooks, when no candidate space groups are
// in play), the tables unless the model is a substructure or a
// macromolecule, and the comparison with a reference structure. Every
// mode keeps copies of the phases, calculated amplitudes and weights in
// the stored list. Residual statistics of electron data are not available
// in this build (a listing line says so).
void RStatistics(int32_t mode, int32_t store);

// The tables over the working reflection arrays (ReflectionCounts.nrefl
// reflections, d_min ResolutionLimit), whose Fc the copy column receives;
// nothing for macromolecular structures (SizeClass above 3).
void FinalRStatisticTables();

} // namespace vek
