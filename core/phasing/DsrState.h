// The state of the direct-space refinement (DSR) of one phasing trial: the
// stop and control flags of a DSR run, the counters of the stages, cycles
// and EDM iterations of one iteration, the save area of the best phases,
// weights and moduli, the calculated moduli and the scratch columns of the
// weighting steps, with the run settings they read.
//
// Everything lives in one DsrContext per trial, so trials can run side by
// side; the routines that work on the reflection store (Riflessi) and the
// current map take the context by reference.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/Array.h"

namespace vek {

// Stop and control flags of a DSR run; all but LastDsrFom are reset by the
// driver at every call.
struct DsrState {
    float LastDsrFom = 0;  // FFom at the end of the latest iteration
    int32_t kffom = 1;
    int32_t kproc = 0;
    int32_t kloop = 0;
    int32_t kWstop2 = 0;   // promising trial
    int32_t kWstop = 0;    // solved trial
    int32_t PostDsrDone = 0;
    void Reset() { *this = DsrState{}; }
};

// Counters of one DSR iteration.
struct DsrCycleControl {
    int32_t nStages = 3;
    int32_t CyclesPerStage = 0;
    int32_t nCyclesTotal = 6;
    int32_t nIterations = 7;
    int32_t StageIndex = 0;
    int32_t CycleIndex = 0;
    int32_t IterationIndex = 0;
    int32_t SupercycleNumber = 0;
    int32_t cicloEDM = 0;
    int32_t MidIteration = 0;
    int32_t ClipSwitch = 0;
    float FirstSigma = 0;
    int32_t ModelStepDone = 0;
    int32_t AltStages = 0, AltCyclesTotal = 0;
    int32_t AltStagesP1 = 0, AltCyclesTotalP1 = 0;
    int32_t AltCountsOn = 0;
    int32_t BannerSwitch = 0;
    int32_t ExtensionStep = 0;
    void Reset() { *this = DsrCycleControl{}; }
};

// The save area of the best state of a trial (moduli, weights and phases
// of every reflection of the store). Fit() sizes it to the store before
// each use, so a store that grew between trials is never written past.
struct DsrSaveArea {
    std::vector<float> Moduli, Weights, Phases;
    void Fit(std::size_t n);
    void Clear();
    // Copies of reflections 1..n of the store (n clamped to the store).
    void Save(int32_t n);
    void Restore(int32_t n);
};

// The settings and counts a DSR run reads (filled by the caller from the
// phasing strategy and the data before Improve_DSR).
struct DsrSettings {
    int32_t nIterazioni = 1;        // DSR iterations of a trial (0 or less: none)
    int32_t SizeClass = 2;          // 1..3 small and medium, 4 and above macromolecular
    int32_t MadFlag = 0;
    int32_t ResolutionBiasMode = 0;
    int32_t P1Flag = 0;
    int32_t VldMethod = 0;
    int32_t PattersonMethod = 0;
    int32_t ModelPhaseSwitch = 0;
    int32_t GEdmMode = 0;
    int32_t NegativeDensity = 0;    // the run's negative-density switch (map type 3)
    int32_t TestMode = 0;           // 1: trace lines (unit 6)
    int32_t ReferenceCompare = 0;   // phases compared with the reference phases
    int32_t TraceDsr = 0;
    int32_t LowResolution = 0;      // d-min not better than the limit (1.25 Å)
    int32_t ExtraIterationLimit = 0;
    int32_t DsrPlanMode = 0;
    int32_t nrefl = 0;              // observed reflections
    int32_t nstr = 0;               // strong reflections of the phasing
    int32_t nActive = 0;            // reflections 1..nActive take part in the syntheses
    int32_t nStartSet = 0;          // reflections of the first stage
    int32_t nToPhase = 0;           // reflections phased at the start of each cycle
    int32_t numbgen = 0;
    int32_t ExpectedAtoms = 0;      // NATM
    int32_t CurrentTrial = 0;
    float soglia = 0.8f;            // iteration threshold of the figure of merit
    float sogliaDefault = 0.8f;
    float Threshold = 1.0f;         // figure-of-merit threshold
    float ThresholdDefault = 1.0f;
    float MapPowerInitial = 1.0f;
    float ResolutionLimit = 0;      // d-min (Å)
    float EffectiveResolution = 0;  // the effective resolution of the data (Å)
    float ResM = -99999.0f;         // the data-section keyword ResM, -99999 when not given
    float ModelB = 3.0f;            // overall thermal factor of the peak model
    int32_t PlainMatchSwitch = 0;
    // The map power rule.
    int32_t HeavyAtomCount = 0;     // heavy scatterers per asymmetric unit
    int32_t RecomputeTrial = 0;     // > 0 while a stored trial is recomputed
    int32_t TrialSwitch = 0;        // the ab-initio trial switch: 1 keeps the origin-shift
                                    // correlation and the phantom-derivative weight copy off
    int32_t HeaviestZ = 6;          // atomic number of the last (heaviest) species
    int32_t SecondHeaviestZ = 6;    // and of the species before it
    float ProteinFraction = 0;      // one minus the solvent fraction
    float AtomsPerAsu = 0;          // expected atoms per asymmetric unit
    // The weight rescaling and the EDM step.
    int32_t nExtrap = 0;            // extrapolated reflections after the observed ones
    int32_t NoTestTrace = 0;
    int32_t NoExtrapolation = 0;    // the phasing directive that skips the amplitude extrapolation
    int32_t BiasPassCount = 0;      // pass of the resolution-bias correction (1, 2)
    int32_t SpaceGroupNumber = 0;
    int32_t NoMapPower = 0;         // the phasing directive that turns the powering off
    int32_t HeavySpecies = 0;       // heaviest species of atomic number 20 or more
    int32_t PostDsrMode = 0;
    int32_t LatticeCode = 1;
    float Completeness = 1.0f;
    float SigmaA = 0.5f;            // current sigmaA of the sigmaA engine
    int32_t SubstructureRefinementLimit = 1; // substructure refinements of a MAD iteration
    int32_t ModelState = 0;         // phases from a placed search model
    int32_t EnvelopeSwitch = 0;     // the solvent envelope of the macromolecular iterations
    float CellVolumeRatio = 0;      // cell volume over 14 Å³ per atom of the cell content
    // The one-cycle iterations (PostDSR).
    int32_t AcentricP1 = 0;         // one operator, not centrosymmetric
    int32_t PerCyclePhaseError = 0; // phase-error report after every cycle
    int32_t ImportState = 0;        // phases imported: the code-888 comparisons take flag 11
    int32_t PhaseErrorSuppress = 0; // 1: no closing phase-error comparison
    // The EDM step with map powering.
    int32_t NeutronData = 0;
    int32_t Triclinic = 0;
    int32_t HeavySpeciesCount = 0;  // heavy species the phasing set-up weighs (0..2)
    float EquivalentAtoms = 0;      // equivalent atom count of the cell content
    // The P 1 pass (DSR_NEW).
    int32_t DsrStrategy = 0;        // 0: envelope radius recomputed every cycle
    int32_t RelaxSwitch = 0;        // RELAX of the phasing set-up
    int32_t PhantomDerivative = 0;  // no EDM banner
    int32_t FomReportMode = 0;      // 2: the six-value FinalFoms line
    int32_t ExtrapolationStartRun = 99; // DSR run index from which Expand2006 runs
    int32_t nTrialStart = 0;        // the trial's starting count (size class 7)
    float PreviousFinalFom = 0;     // final figure of the previous call
    // The Expand cycle of the generated reflections.
    float HistoLevel = 1.0f;        // 1.1 or more: histogram matching of the generated amplitudes
    // The equal-weight switches of the E² weighting of large structures:
    // the trial-model switch and the end-of-DSR switch of the trial.
    int32_t TrialModelSwitch = 0;
    int32_t EndDsrSwitch = 0;
    // The phase extension: its two counters (the weighting of the measured
    // and generated reflections while the first is below the second) and
    // the extended-set switch (1 while the generated reflections take part).
    int32_t PhaseExtensionStep = 0, PhaseExtensionSteps = 0;
    int32_t ExtendedSetSwitch = 0;
};

// Outcome of a figure-of-merit evaluation: 0 computed; -1 the reference
// correlation is zero or undefined (FFom set to 0); -2 the kernel could not
// run.
enum class DsrFomStatus : int32_t { Computed = 0, NoReference = -1, NoKernel = -2 };

// Services a DSR run calls outside the reflection store. An unset entry is
// skipped (no stop request, no event pump, no phase comparison).
struct DsrServices {
    std::function<int32_t()> UserStopCode;
    std::function<void()> PumpEvents;
    // The figure-of-merit kernel on the current phases and weights: the
    // kernel correlation, false when it cannot run.
    std::function<bool(float& correlation)> KernelCorrelation;
    // The reference correlation of the figure-of-merit set-up.
    std::function<float()> ReferenceCorrelation;
    // Mean phase error against the reference phases of reflections 1..n
    // (label is the calling-point code): false when not compared.
    std::function<bool(int32_t label, int32_t n, float& mpe, float& wmpe, int32_t& count)> PhaseError;
    // Correlation of the current map with the reference map (test mode);
    // unset: -99.9, not computed.
    std::function<float()> ReferenceMapCorrelation;
    // The macromolecular iterations: the map figures of merit (FFom and
    // its pair) of the current phases, false when they cannot be computed;
    // the Patterson-VLD pass and the heavy-atom step that generate phases;
    // the EDM step. Unset: the figures from the kernel, the EDM step of
    // DsrEdmStep.h, the generation steps not available (err -1).
    std::function<bool(float& fom)> MapFigures;
    std::function<void(bool& firstCall, int32_t& err)> PattersonVld;
    std::function<void(int32_t count, int32_t& status, int32_t& err)> HeavyAtomStep;
    std::function<void(bool low, int32_t nKeep, float m, float& cc, int32_t& status, int32_t& err)> EdmStep;
    // The phase comparison of reflections first+1..last under a flag (the
    // code-888 block); unset: not compared.
    std::function<void(int32_t label, int32_t first, int32_t last, int32_t flag)> PhaseErrorOver;
    // In place of the EDM step with map powering of the post-refinement
    // (target count, extrapolation factor f, cc, stop, status).
    std::function<void(int32_t target, float factor, float& cc, int32_t& stop, int32_t& status)> MapPoweringStep;
    // The map correlation of reflections 1..n with the reference map
    // (test runs); unset: cc unchanged.
    std::function<void(int32_t n, float& cc)> MapCorrelation;
    // Builds the solvent envelope of radius r for reflections 1..n; the
    // radius of the data (EnvelopeRadius). Unset: no envelope.
    std::function<void(int32_t n, float radius)> BuildEnvelope;
    std::function<float()> DataEnvelopeRadius;
    std::function<void()> ShowProgressTitle;
    // The solvent mask applied to the current map (EDM steps under the
    // envelope); unset: not available.
    std::function<void()> ApplyEnvelope;
    // The iteration with generated reflections: the EDM step of the map
    // correction (target, factor f, stop) and the amplitude extrapolation
    // of the generated reflections (f); unset: not available. The model
    // step in place of HAFR (stop) when set.
    std::function<void(int32_t target, float factor, int32_t& stop)> ExtraEdmStep;
    std::function<void(float factor)> ExtrapolateGenerated;
    std::function<void(int32_t& stop)> SmallModelStep;
    // In place of the Expand cycle of DSR_NEW and IMPROVE_DSR (factor f,
    // status); unset: the cycle on the store (DsrExpand.h).
    std::function<void(float factor, int32_t& status)> ExpandGenerated;
};

struct DsrContext {
    DsrSettings Settings;
    DsrState State;
    DsrCycleControl Cycle;
    DsrSaveArea App;  // Riflessi_App
    DsrServices Services;
    // Figures of the run.
    float FFom = 0;
    float FirstMapFom = 0;
    float MapPower = 1.0f;
    float MeanWeight = 0;
    float LatestFinalFom = 0;
    float cc = 0;
    DsrFomStatus FomStatus = DsrFomStatus::Computed;
    int32_t DsrIteration = 0;
    int32_t ExtraIterationCount = 0;
    int32_t ImproveDsrCount = 0;
    int32_t ModelStepCount = 0;
    int32_t ExpectedDsrCycles = 0;
    int32_t PhaseGenerationMark = 0; // 1 after the Patterson-VLD pass, 2 after the heavy-atom step
    int32_t IterationError = 0;     // -1: the iteration could not be completed in this build
    int32_t MatchEcalcRequest = 0;  // one-shot: match Ecalc to Eobs in the next rescaling
    float FirstSigmaValue = 0;  // sigma of the first map, kept by the map power rule
    float EnvelopeRadius = 0;
    float EnvelopePresent = 0;
    // Map modification of the EDM steps.
    float PercMap = 0.025f;
    float PercMap_Neg = 0;
    int32_t MapType = 1;
    int32_t TailPhase = 0;
    int32_t PoweringSwitch = 0;
    // The post-refinement's loop counts and marks.
    int32_t EdmStepIndex = 0, EdmSteps = 0, MiddleStep = 0, CycleCount = 0;
    // Iterations and cycles of a one-cycle-skeleton call (DSR_NEW, PostDSR).
    int32_t LoopIterations = 1, LoopTotalCycles = 3;
    float FinalFom = 0;  // FFom / FFomRif of the last DSR_NEW
    int32_t HafrActive = 0;  // 1 while the model step of an iteration is due
    float FomDoneMarker = 0;  // 1.0 once a post-refinement has ended
    // Per-reflection columns of the trial (1-based, store size): the
    // calculated moduli and the scratch of the weighting steps.
    Array1<float> Ecalc, EWork, ArgWork, WeightAlt, MapCoef;
    std::vector<float> Sorted;
    // Phases and weights of the strong reflections when the DSR started,
    // put back by the model step when a peak search leaves no atom.
    std::vector<int32_t> StartPhases;
    std::vector<float> StartWeights;
    // The Expand cycle's columns of the backed-up weights and phases
    // (degrees; the copy of the save area App), the EDM-mode value it reads
    // (above 10: the generated reflections restart from that copy every
    // cycle), cleared by IMPROVE_DSR, and the scale of its last cycle.
    Array1<float> ExpandStartWeights, ExpandStartPhases;
    int32_t ExpandEdmMode = 0;
    float ExpandScale = 0;
    // The iteration with generated reflections: 1 once its expansion step
    // has given the generated reflections new amplitudes (cleared by
    // DSR_SM_EXTRA on entry); the two further settings of its weighting
    // (the second above 1.5 asks for equal weights at the middle cycle).
    int32_t ExpansionDone = 0;
    float WeightSettingFirst = 0, WeightSettingSecond = 1.0f;
    // Sizes the per-reflection columns to the store.
    void FitColumns();
    bool StopRequested(int32_t& status) const;
    // Runs in place of the iteration routine when set (scripted
    // iterations); it sets FFom, the flags, status and err.
    std::function<void(DsrContext&, int32_t& status, float& cc, int32_t& err)> IterationOverride;
    void Pump() const {
        if (Services.PumpEvents) Services.PumpEvents();
    }
};

// The one selection rule of the DSR weighting: among w(1..n) keep the
// weights at or above the K-th largest (ties all survive) and set the others
// to 0. K >= n keeps every weight, K <= 0 keeps none. scratch is working
// storage. Returns the threshold used.
float KeepLargestWeights(float* w, int32_t n, int32_t K, std::vector<float>& scratch);
// The K-th largest of w(1..n) by the same rule: 0 when K >= n (all kept),
// +infinity when K <= 0 (none kept).
float LargestWeightThreshold(const float* w, int32_t n, int32_t K, std::vector<float>& scratch);

// Reflections the store holds in all the columns the DSR works on.
int32_t DsrStoreCount();
// Weights of reflections first..end of the store set to 0.
void ClearWeightsFrom(int32_t first);

// Mean of w(1..n); 0 when n <= 0.
float MeanOf(const float* w, int32_t n);

// The comparison of the current phases of reflections 1..n with the
// reference phases (label: the calling point); with a head, the listing
// line head + "mpe  (wmpe)  over count reflections". mpe receives the mean
// error when given. False when no comparison ran.
bool DsrPhaseErrorLine(DsrContext& ctx, int32_t label, int32_t n, const std::string& head, float* mpe = nullptr);

// Starts the CPU timer and stops it (popping the stack) on every way out.
struct DsrCpuTimerScope {
    std::string StopLabel;
    int Mode;
    DsrCpuTimerScope(std::string_view start, std::string stop, int mode);
    ~DsrCpuTimerScope();
    DsrCpuTimerScope(const DsrCpuTimerScope&) = delete;
    DsrCpuTimerScope& operator=(const DsrCpuTimerScope&) = delete;
};

// The unbuilt branches of the DSR report this and change nothing.
void DsrNotAvailable(std::string_view what);

} // namespace vek
