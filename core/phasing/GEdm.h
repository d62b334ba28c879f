// G-EDM: one density-modification step of the current phases followed by
// a re-estimation of the weights of the strongest reflections from zero-
// phase syntheses in the centrosymmetric triclinic setting (coefficients
// X D1(X), D1 = I1/I0). Three forms: the step between DSR iterations
// (G_EDM), its cycle variant with batches and six inner cycles (G_EDM_CS)
// and the stand-alone procedure of two macrocycles with three inner cycles
// (GEdmProcedure). Beside them the small map operations of the family.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/util/Array.h"

namespace vek {

struct DsrContext;

// mode 1: the symmetry becomes the centrosymmetric triclinic group (one
// identity operator without translation, the inversion on; the lattice
// centring is kept); mode 2: the structure's space group is interpreted
// again from its symbol.
void SetCentrosymmetricP1(int32_t mode);

// The triclinic centrosymmetric setting for the life of the object: the
// symmetry of the structure and the restriction codes of reflections
// 1..n are put back when it ends, whatever way the caller leaves.
class CentrosymmetricP1Scope {
public:
    explicit CentrosymmetricP1Scope(int32_t n);
    ~CentrosymmetricP1Scope();
    CentrosymmetricP1Scope(const CentrosymmetricP1Scope&) = delete;
    CentrosymmetricP1Scope& operator=(const CentrosymmetricP1Scope&) = delete;

private:
    struct Saved;
    Saved* saved_;
};

// What the stand-alone G-EDM procedure needs of the run: the correlation
// of the map of reflections 1..n with the reference map (test mode);
// unset: -99.9. The steps inside a trial (G_EDM, G_EDM_CS) take the
// trial's own map correlation (DsrServices.MapCorrelation).
struct GEdmServicesBlock {
    std::function<float(int32_t n)> ReferenceMapCorrelation;
    // The procedure banner of the run (unset: a plain listing line).
    std::function<void(std::string_view title)> WriteRoutineBanner;
    void Reset() { *this = GEdmServicesBlock{}; }
};
extern GEdmServicesBlock GEdmServices;

// Statistics of the last G-EDM run (for the caller and the tests).
struct GEdmStateBlock {
    int32_t strongMarked = 0;   // reflections of the last strong set
    int32_t cyclesRun = 0;      // macrocycles or cycles completed
    float lastCc = 0;
    void Reset() { *this = GEdmStateBlock{}; }
};
extern GEdmStateBlock GEdmState;

// The three forms return 0; 1 when stopAfter (stopSwitch) is 1: the caller
// ends the run; -1 when the counts cannot be used (listing line "G-EDM: ...",
// nothing changed): fewer than 30 reflections, a strong set below 10 after
// the default rule or above half (G_EDM) or all (the others) of the set, a
// keep rank outside 1..n.

// ctx: the trial of the direct-space refinement (its calculated moduli and
// map coefficients, reflections 1..Settings.nActive). keepRank: the rank
// of the weight below which the incoming weights become 0; nStrong < 0:
// the reflections before the first |E| below 1.2; scale: the factor of the
// Bessel argument.
int32_t G_EDM(DsrContext& ctx, int32_t& done, int32_t keepRank, int32_t& nStrong, int32_t stopAfter, float scale);

// nCycles cycles; nStrong < 0: a quarter of the set; useStored != 0 works
// on every reflection of the store (the generated ones included).
int32_t G_EDM_CS(DsrContext& ctx, int32_t nCycles, int32_t& done, int32_t& nStrong, int32_t stopAfter, int32_t useStored);

// The stand-alone procedure on reflections 1..n of the current phase set
// (n = PhaseCount, the store's calculated amplitudes as A); resultCode is
// set to 2.
int32_t GEdmProcedure(int32_t& resultCode, int32_t keepCount, int32_t& strongCount, int32_t stopSwitch, float besselScale,
                      int32_t n);

// Difference EDM: the heavy atoms of the cell content found as peaks of
// the Fourier map of the leading reflections, their structure factors as
// new phases and weights, then the EDM cycles with real-space free R,
// perturbation and sigmaA weighting; the EDM map in place at entry is put
// back. DifferenceEdm follows the counters of the direct-space refinement
// (ctx.DsrIteration as the run counter, Cycle.StageIndex and CycleIndex as
// the macrocycle and cycle); DifferenceEdm_Cycle keeps its own call count.
// The output level (DensityInputs.OutputLevel) and the test-mode switch
// (ReflectionCounts.PhasesPresent) it changes are put back on every exit.
struct DifferenceEdmStateBlock {
    int32_t edmKind = 0;               // 20 after the atom set-up; |edmKind| is the mode of EdmCycles
    std::array<float, 10> expectedAtoms{}; // the expected-atom table by slot (1..10 at [0..9])
    float meanWeightBefore = 0, meanWeightAfter = 0;
    int32_t ranEdm = 0;                // 1 when the EDM cycles ran
    void Reset() { *this = DifferenceEdmStateBlock{}; }
};
extern DifferenceEdmStateBlock DifferenceEdmState;

void DifferenceEdm(DsrContext& ctx, int32_t nLead, int32_t& peakStatus, int32_t slot, int32_t& sfStatus);
void DifferenceEdm_Cycle(DsrContext& ctx, int32_t nLead, int32_t& callCount, int32_t slot, int32_t& sfStatus,
                         int32_t& peakStatus);

// The current map moved by +shift (fractions), in whole grid steps with
// wrap-around.
void TranslateMap(const std::array<float, 3>& shift);
// Positive values v become v^p, the others 0.
void PowerPositiveMap(float p);

// The current map cleared within 1.5 Å of every image of the origin
// (status 0).
void AzzeraPicco(int32_t& status);
// The current map cleared within 2.0 Å of every image of its first peak in
// a general position: the highest peaks (at most 100) of the whole cell
// searched without symmetry, the first with no coordinate at 0, 1/2 or 1
// (in hundredths) taken, else the highest; its number and position listed.
// The peaks are left in the atom table. status -2 when the map has no
// peak (the map unchanged), else 0.
void ZeroGeneralPeak(int32_t& status);
// The reset of a G-EDM flag: flag becomes 0.
void ClearFlag(int32_t& flag);
// The reset of a G-EDM result: the first five arguments are not read,
// result becomes 0.
void ClearResultFlag(int32_t, int32_t, int32_t, int32_t, float, int32_t& result);
// Values below mean + 1.5 r.m.s. of the positive points cleared, then the
// map inverted into phases and amplitudes of reflections 1..n.
void TruncateMapAndInvert(Array1<int32_t>& phases, Array1<float>& amplitudes, int32_t n);

} // namespace vek
