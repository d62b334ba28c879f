// Figures of merit of a finished substructure trial: the trial's map is
// modified and inverted into calculated moduli, and the agreement of their
// Sim weights with the observed E measures the trial. The last figure,
// fFOM, ranks the trials together with R (R%/fFOM).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vek {

// The six figures of the current trial: 1 the correlation of E^2 with m^2
// over every reflection of the list, 2 the same over its first third, 3 and
// 4 the same over the phased reflections, 5 the mean square of the scaled
// calculated E of the reflections not phased, 6 fFOM = figure 3 / figure 5
// (0 when every reflection was phased).
struct MadTrialFomsBlock {
    std::array<float, 6> Foms{};
    void Reset() { *this = MadTrialFomsBlock{}; }
};
extern MadTrialFomsBlock MadTrialFoms;

// result = mean of values[k]^2 for k = first + 1 .. values.size() (1-based
// positions); 0 when first reaches the end.
void MeanSquareBeyond(int32_t first, const std::vector<float>& values, float& result);

// Correlations of a^2 with b^2 over positions 1..count (all) and over the
// positions up to size / 3 among them (third), size being the length of
// the list; mode 1 takes count = phased, other modes every position. A
// variance of 1e-5 or less gives 0.
void SquaredAmplitudeCorrelations(int32_t mode, const std::vector<float>& a, const std::vector<float>& b,
                                  int32_t phased, float& all, float& third);

// The figures of the trial whose first `phased` reflections carry phases
// (current phases, working weights, coefficient amplitudes of the
// store's map-coefficient column, prepared by the caller) among the
// `count` reflections of the list: map type 1 at the grid fraction 0.035,
// the map modified and inverted. The Sim weights m and the scaled
// calculated E of every reflection go to weights and scaledE. Returns 0,
// or -1 (figures cleared) when the map cannot be modified or the moduli
// sum to zero.
int32_t ComputeMadTrialFoms(int32_t count, int32_t phased, std::vector<float>* weights = nullptr,
                            std::vector<float>* scaledE = nullptr);

// The figures of the least-squares trial: ComputeMadTrialFoms over the
// list's reflections with the trial's reflections phased; fFOM becomes
// entry 0 of the R and figure histories of the cycle, and with a trace
// level above 0 the line " Trial " ... "  FOMs MAD" is listed. Returns its
// status.
int32_t SubstructureFigures();

} // namespace vek
