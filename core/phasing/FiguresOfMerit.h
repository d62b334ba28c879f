// Map-correlation figures of merit of a phase set: the kernel that builds
// the E-map of the current phases, keeps its highest points, inverts the
// modified map and correlates what comes back with the observed |E|; the
// RAT figure from the weights of the modified map; FFom0, the FFom pair
// and the strong-to-weak ratio built on them.
//
// The kernel works on a per-trial set of columns (FomKernelColumns): the
// caller's weights and calculated amplitudes are never touched, so the old
// save-and-restore of the program-wide columns is a scoped copy here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/util/Array.h"

#include "core/phasing/TangentAlphas.h"

namespace vek {

// The figure-of-merit state that the phase-refinement procedures read.
// Zero at start-up; every kernel run overwrites the fields it computes.
struct FomStateBlock {
    float PercMap = 0;       // fraction of grid points kept by the modification
    int32_t MapModType = 0;  // 1: keep the positive points above the level
    std::array<float, 10> CCTable{};  // entries 1..10 at [0..9]
    float CCall_cur = 0;
    float CClarge_cur = 0;
    float numRAT = 0, denomRAT = 0, RAT = 0;
    float RatCCall = 0;
    float NewRat = 0;
    float FFom0 = 0, diffCC = 0, FFomReady = 0;
    float TrialFom = 0;
    std::array<float, 5> FOMOLD{};    // entries 1..5 at [0..4]
    // FomTable(column, row): column 1 initial value, 2 current value; rows
    // 1 numRAT, 2 denomRAT, 3 RAT, 4 CCall, 5 combined, 6 CClarge, 7 CCweak,
    // 8 3 CCweak, 9 numFFom, 10 denomFFom, 11 diffCC, 12 FFom0, 13 FFom,
    // 14 FFomRif, 15 stopFFom.
    Array2<float> FomTable = Array2<float>(2, 15);
    float FFomGoal = 0, FFomRif = 0, FFomStopRif = 0;
    float RatNumInitial = 0;
    float NewRatRef = 0;
    // 1 once NewRatio (0) has set NewRatRef.
    int32_t NewRatRefSet = 0;

    float& CC(int i) { return CCTable[static_cast<std::size_t>(i - 1)]; }
    float& Old(int i) { return FOMOLD[static_cast<std::size_t>(i - 1)]; }
    float& Current(int row) { return FomTable(2, static_cast<std::size_t>(row)); }
    void Reset() { *this = FomStateBlock{}; }
};
extern FomStateBlock FomState;

// Counts and switches the figures read that belong to blocks of the solve
// options, the DSR cycles and the reference-phase statistics, held here
// until their owners carry them; the procedures that set them must write
// these fields.
struct FomInputsBlock {
    int32_t WorkingReflectionCount = 0; // strong (large) reflections at the head of the store
    int32_t VldStrategy = 0;
    int32_t MdmProcedure = 0;
    int32_t LargeStructureFlag = 0;
    int32_t VerboseListing = 0;
    int32_t ReferencePhasesFlag = 0;
    // Nonzero: no map comparison with the reference map in test mode.
    int32_t NoMapCompare = 0;
    int32_t ImportKind = 0;
    int32_t NonAtomicResolution = 0;
    int32_t CurrentTrial = 0;
    int32_t DsrIterationCount = 0;
    int32_t DsrSubIteration = 0;
    int32_t DsrCycle = 0;
    int32_t PostDsrStage = 0;
    int32_t P1Working = 0;
    float FFomScale = 1.0f;
    float stopFFom = 0;
    float MeanPhaseError = 0;
    float WeightedMeanPhaseError = 0;
    // Restarted by the kernel; the weighting routines clear it.
    int32_t WeightRestart = 0;
    // FFom control of the DSR cycles: the stop level and the "ffom"
    // directive (FfomGiven -99 when not given).
    float FFomLimit = 0;
    float FfomGiven = -99.0f;
    float FfomValue = 0;
    int32_t DsrFomState = 0;
    int32_t VldCycleFlag = 0;
    int32_t SizeClass = 0;
    // State of the trial generator (RANDU).
    int32_t RandomSeed = 67543;
    void Reset() { *this = FomInputsBlock{}; }
};
extern FomInputsBlock FomInputs;

// The undefined value of a figure (a correlation without variance, a ratio
// without reference); readers take it as no figure.
inline constexpr float NoFigure = -99.9f;

// The columns one kernel run reads and writes, reflections 1..nrefl in
// order of decreasing |E|. Inputs: NormAmplitude, PhaseDeg, PhaseWeight,
// SinThetaLambdaSq. Outputs: MapCoefficient, ModMapAmplitude, CalcPhaseDeg
// (the modified map's amplitudes and phases) and NewWeight (the weights
// derived from the modified map).
struct FomKernelColumns {
    int32_t nrefl = 0;
    float ResolutionLimit = 0;  // smallest d (Å)
    int32_t SizeClass = 0;
    Array1<float> NormAmplitude, PhaseWeight, SinThetaLambdaSq;
    Array1<int32_t> PhaseDeg;
    // Phase-restriction codes (1 unrestricted); may be empty.
    Array1<int32_t> PhaseCode;
    Array1<float> MapCoefficient, ModMapAmplitude, NewWeight;
    Array1<int32_t> CalcPhaseDeg;
    // Sizes the output columns to nrefl.
    void SizeOutputs();
    // Takes the inputs of reflections 1..n from the reflection store (|E|,
    // weights, sin²θ/λ², current phases and restriction codes) with the
    // run's resolution limit and size class.
    void FillInputsFromStore(int32_t n);
};

// The map and weighting services of the kernel. ModifiedMap builds the
// E-map from MapCoefficient and PhaseDeg of reflections 1..strong,
// modifies it (type 1: keeps the positive points above the level exceeded
// by the fraction percMap of the grid; type 2: keeps the positive points),
// inverts it and writes ModMapAmplitude and CalcPhaseDeg of 1..nrefl; NewWeights derives NewWeight(1..nrefl) from NormAmplitude and
// ModMapAmplitude by the rule the kernel names (see FFomKernel). Each
// returns false when it cannot run. Unset entries use the defaults below.
enum class FomWeightRule { FromECalc, Rescaled, RescaledExt };
struct FomKernelServicesBlock {
    std::function<bool(FomKernelColumns&, int32_t strong, int32_t modType, float percMap)> ModifiedMap;
    std::function<bool(FomKernelColumns&, FomWeightRule)> NewWeights;
    // Test mode: the correlation with the reference map of the map of
    // reflections 1..n with the given phases and weights (weights[i - 1]),
    // -99.9 when the comparison is skipped. Unset: the comparison is not
    // available and the caller's cc is left alone.
    std::function<float(const Array1<int32_t>& phases, const std::vector<float>& weights, int32_t n)>
        ReferenceMapCorrelation;
    // Test mode: the current map against the reference map over the
    // permitted origin shifts (cc, mode: 1 the ".pat" map, other the
    // ".mpt" one); unset: not compared.
    std::function<void(float& cc, int32_t mode)> MapOriginShiftCorrelation;
    void Reset() { *this = FomKernelServicesBlock{}; }
};
extern FomKernelServicesBlock FomKernelServices;

// Default map service: FillFftBox on the current map of Mappa from the
// reflections of Riflessi, the type-1 modification and the inversion.
bool ModifiedEMapOnMappa(FomKernelColumns& c, int32_t strong, int32_t modType, float percMap);
// Default weights: w = I1/I0(2 Eo Ec) with the calculated E matched to the
// observed E² distribution (FromECalc) or rescaled to unit mean square.
bool WeightsFromModifiedMap(FomKernelColumns& c, FomWeightRule rule);

// Running sums of pairs (x, y) and their Pearson correlation: cov / (sx sy)
// when both variances exceed 1e-5 and the product exceeds 1e-5, else the
// fallback (also without pairs).
struct PairStatistics {
    float sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    int32_t n = 0;
    void Add(float x, float y) {
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
        ++n;
    }
    float Correlation(float fallback) const;
};

// Pearson correlation of x and y over the members flagged in use; 0 for an
// empty class or variances of 1e-5 or less.
float AmplitudeCorrelation(const float* x, const float* y, const bool* use, int32_t n);

// numRAT: correlation of |E|² and w² over the strong reflections with
// 0.1 <= |E| <= 100, (sin θ/λ)² within the resolution limit and w >= 1e-5;
// NoFigure when undefined.
float RatNumerator(const FomKernelColumns& c, int32_t strong);
// Mean of the modified-map amplitudes squared over the weak reflections
// with |E| > 0.1 (0 when none).
float WeakClassMeanSquare(const FomKernelColumns& c, int32_t strong);

// One kernel run on the columns; mode 1 full run, 0 without the four
// correlation coefficients. Returns false (FomState untouched) when a
// service cannot run.
bool FFomKernel(FomKernelColumns& c, int32_t mode);

// FFom0 and the trial figure FFom0 / FFomScale from a kernel run.
bool ComputeFFom(FomKernelColumns& c, int32_t stage);
// The FFom0 part of ComputeFFom on the state the kernel left.
void FFomFromKernelState(int32_t stage);
// FFom1, FFom2 and NewRat from the state of the preceding ComputeFFom;
// TrialFom := FFom2.
void ComputeFFomPair(FomKernelColumns& c, int32_t stage);
// Mode 0 sets the reference NewRatRef and returns 0; other modes return
// the strong-to-weak ratio of the modified map, NoFigure when undefined.
float NewRatio(FomKernelColumns& c, int32_t mode);

// The amplitudes of the molecular-replacement candidates: per reflection
// of the rotation table the model's and the observed |E|, per translation
// reflection the same; filled by the replacement stages.
struct MrFomDataBlock {
    std::vector<float> RotationCalcE, RotationObsE;
    std::vector<float> TranslationCalcE, TranslationObsE;
    void Reset() { *this = MrFomDataBlock{}; }
};
extern MrFomDataBlock MrFomData;

// Means of the model's E² over the observed strongest fraction and weakest
// fraction of the reflections (mode 1 the rotation table, else the
// translation arrays); 0 for an empty class.
void StrongWeakMeans(int32_t mode, float fraction, float& strongMean, float& weakMean);

// Figure of merit of a replacement candidate: RAT of the model's strong
// against weak amplitudes times the cost; result = numRAT, denomRAT, RAT,
// cost, Fom; TrialFom := Fom.
void ComputeMrFom(int32_t index, int32_t mode, float cost, std::array<float, 5>& result);

// The seed of every random reference.
inline constexpr int32_t ReferenceSeed = 67543;

// Random phases (whole degrees 1..360, restricted phases moved to the
// nearer allowed value) and weight 1 for every reflection, drawn from
// FomInputs.RandomSeed.
void RandomTrialPhases(FomKernelColumns& c);

// References of the map figures from random phases drawn from the fixed
// seed (the generator state is given back): FOMOLD, the initial column of
// FomTable, NewRatRef and the FFom levels of the size class. Phases and
// weights of the columns are left cleared. False when the kernel cannot
// run.
bool RandomFomReference(FomKernelColumns& c);
// The same for the molecular-replacement improvement, with fixed levels.
bool RandomFomReferenceMr(FomKernelColumns& c);

// The reference of the MDM strategy from the starting set of trial 1 (nStart
// random phases along the phasing order) refined by the MDM tangent cycles
// over the nstr strong reflections with weights from alpha (tangentStart 1),
// or, without that or when the weights sum below 0.01, the starting set
// with random weights: FOMOLD, the initial column of FomTable and the FFom
// levels (2.0, 1.0, 99.9). Phases and weights are left cleared and the
// generator state given back. False when the kernel cannot run.
bool InitialFomReference(FomKernelColumns& c, const RelationListView& lists, int32_t nstr, int32_t nStart,
                         int32_t tangentStart, int32_t scheme);

} // namespace vek
