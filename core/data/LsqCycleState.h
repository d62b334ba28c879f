// State of the least-squares core shared by the trial least squares, the
// direct-space and substructure procedures, the status line and the
// progress charts: the figures of the current refinement step and cycle,
// the model figures of the last structure factors, the stop poll.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vek {

inline constexpr int kLsqHistoryLength = 101;

struct LsqCycleStateBlock {
    // ---- least-squares core ----
    float RFactor = 0;   // residual R of the current model (fraction)
    float PreviousR = 0; // R of the previous step (fraction)
    int32_t StepCount =
        0; // refinement step of the current cycle (1 at its start; 1000/2000/3000 stage markers)
    int32_t MaxSteps = 100; // limit of automatic steps
    int32_t MinimumAtomCount =
        0; // set by the peak search; the drop allowance of a B cycle is N minus it
    int32_t LastTrial = 0;
    int32_t ProcedureStop = 0; // set: later trials of the procedure run no passes
    float OverallScale =
        1; // 1/k of the last structure factors (Fo is put on the Fc scale as Fo / it)
    float ModelMeanB = 0; // mean B of the model weighted by atomic number
    int32_t FixedScaleSwitch = 0;
    int32_t RWorsened =
        0; // the statistics cycle after an early stop had a higher R than the first cycle
    float CoincidenceTolerance = 0.6f; // Å
    std::array<float, kLsqHistoryLength>
        RHistory{}; // R% per step (0: fFOM of a substructure trial)
    std::array<float, kLsqHistoryLength> FigureHistory{}; // figure per step (0: the current one)
    int32_t HistoryCount = 0;
    // Subset table of R (substructure phasing): count, reflection limits, R%.
    int32_t SubsetCount = 0;
    std::array<int32_t, 5> SubsetLimit{};
    std::array<float, 5> SubsetR{};
    // Settings of the least-squares core held here until the data section
    // and the phasing set-up write them.
    int32_t ZoneAxis = 0; // 1, 2, 3: every reflection has h, k or l = 0
    int32_t SubstructurePhasing = 0;
    int32_t PrintLevel = 0;
    int32_t TraceLevel = 0;
    int32_t ShortListing = 0;
    int32_t AmplitudeCorrectionSwitch =
        0; // "fdom": the empirical correction of the observed amplitudes
    int32_t AlternativeAmplitudes =
        0;                   // electron data: compare Fo with their alternatives after each pass
    int32_t SignedPeaks = 0; // 1: difference map peaks keep the sign of their height
    int32_t TrialReflections = 0; // reflections of the current trial (NW)
    int32_t ReferenceKnown = 0;   // 1: reference phases or a published model are known (test mode)
    int32_t PhaseErrorMode = 0;
    int32_t SigmaSelectedCount =
        0; // VLD runs: index of the last listed reflection when not all are listed
    int32_t StepReferenceCheck =
        0; // 1: compare the model with the reference structure after every step
    int32_t ReducedSubstructureSet =
        0; // 1: substructure steps use a third of the trial's reflections
    int32_t SubstructureReflections = 0; // kept by the step for the substructure figures
    // Best R%/fFOM of the substructure trials of the run and its trial
    // (-9999.9: none yet), and the R% of the best substructure model.
    float BestSubstructureRatio = -9999.9f;
    int32_t BestSubstructureTrial = 0;
    float BestSubstructureR = 0;
    int32_t TrialNumber = 0;             // trial of the phasing procedure being refined
    int32_t BestTrialRecovered = 0;      // 1: the model was taken back from the kept trials
    int32_t CandidateSpaceGroups = 0;    // candidate space groups of the run
    float RCopy = 0;                     // copy of R for the other procedures
    int32_t LsqStepMode =
        -1; // -1 automatic (up to MaxSteps), 0 peaks only, 1 no step, n > 1 exactly n steps
    int32_t LsqSkip = 0;      // 1: the least-squares stage is skipped
    float ExpectedR = 25.0f;  // R% at or below which the procedure stops
    int32_t LastOption = 0;   // 2: weights beyond the first half of the trial's reflections cleared
    int32_t StepRule = 0;     // 1: a fixed step count accepts the last step; 2: on pass 2 only
    int32_t RequestedSet = 0; // kept phase set asked for (from 1000 counted from the end)
    int32_t KeptSetCount = 0;
    float KeptModelR = 0;       // R of the model kept for the trial
    float BestFigure = 9999.0f; // best figure of the run (R%)
    float BestTrial = 0;
    int32_t PassCount = 0;    // passes made for the current trial
    int32_t RelaxEnabled = 0; // 1: the translation search runs before pass 2
    int32_t StartAtSecondPass = 0;
    // Completion of a trial (CompleteLsqTrial): how the trial is run (0 in
    // a run, 1 a list of trials recomputed from the window, 2 one trial),
    // the phasing loop's step and its two marks (the loop's last step, the
    // trial's last step; -1: not kept), the window's continuation option,
    // the switch that holds the atom count, the loop's reflection-expansion
    // flag and the R% of the last finished trial.
    int32_t TrialMode = 0;
    int32_t LoopStep = 0;
    int32_t LoopLastStep = -1;
    int32_t TrialLastStep = -1;
    int32_t ContinuationOption = 0;
    int32_t AtomCountFixed = 0;
    int32_t ReflectionExpansion = 0;
    float LastTrialRPercent = 0;
    // Switches of the model structure-factor cycle of the direct-space
    // procedures.
    int32_t ModelContextCode =
        0; // below 11 an ordinary model; above 10 species from the content (20 DEDM)
    int32_t HeavyAtomKinds = 0;        // substructure kinds (1 or 2)
    int32_t SubstructureAtomCount = 0; // Nsub of the trial
    int32_t HeaviestKindCount = 0;     // H: atoms of the heaviest substructure kind
    int32_t LowResolution = 0;
    int32_t FullWeightSet = 0;    // 1: every weight kept
    int32_t KeepOuterWeights = 0; // 1: weights beyond the trial's reflections kept
    int32_t SecondSpaceGroup = 0;
    int32_t WeakPeakFlag = 0;     // written: the height limit took over
    int32_t PlannedAtomCount = 0; // atoms planned for the current direct-space iteration
    int32_t KeptIteration = 0;    // iteration recorded with the kept model figures
    // Atomic numbers of the anomalous (substructure) species of the data.
    int32_t AnomalousSpeciesCount = 0;
    std::array<int32_t, 4> AnomalousSpeciesZ{};

    // ---- status line and charts ----
    float VldBestR = 9999.0f;                             // best R of the VLD procedure (fraction)
    int32_t CumulativeCycles = 0;                         // cycles of a VLD run so far
    int32_t TrialOffset = 0;                              // added to the trial number in a VLD run
    float FinalFom = 0;                                   // final FOM of the current trial
    int32_t FomSwitch = 0;                                // not 0: the final FOM is not shown
    int32_t SecondVldSwitch = 0;                          // 1: VLD run shown as an ordinary one
    int32_t VldProgressCurrent = 0, VldProgressTotal = 0; // progress pair of the VLD trials
    int32_t ChartRedraw = 0;                              // 1: redraw the R chart after each point
    std::string LastCycleText = std::string(120, ' ');
    std::string TrialTag = std::string(20, ' ');
    std::string TrialNumberText = std::string(20, ' ');
    std::string EndLine = std::string(60, ' ');
    std::string RunStepTitle = std::string(80, ' ');
    std::string StartStatusText = std::string(128, ' ');
    void Reset() { *this = LsqCycleStateBlock{}; }
};
extern LsqCycleStateBlock LsqCycleState;

// Services of higher layers the least-squares core calls; unset, the call
// is left out (the status line and the reference comparisons need the
// run driver or a reference structure).
struct LsqCoreHooksBlock {
    void (*ShowLsqCycleStatus)(int model, int noText) = nullptr;
    // Mean phase errors of reflections 1..n against the reference phases.
    void (*PhaseErrorVsReference)(int label, int n, int flag, float& error1,
                                  float& error2) = nullptr;
    void (*CompareWithReferenceStructure)(int mode, int n) = nullptr;
    // Correlation of the map of reflections 1..n (current phases and
    // weights) with the reference map of the kind (2: the .mpt file); cc
    // -99.9 when skipped; print 1 lists it. Phases and weights are left.
    void (*ReferenceMapCorrelation)(int n, float& cc, int print, int kind) = nullptr;
    // Figures of merit of the sigmaA weighting (mode, switch): into the
    // weight column; false when not available.
    bool (*ComputeSigmaAWeights)(int mode, int option) = nullptr;
    void (*ShowDsrProgressTitle)() = nullptr;
    // The job name of the run (80 characters).
    std::string (*JobName)() = nullptr;
    // Appends a line to the phasing report of the project's .log.
    void (*AppendPhasingReport)(const std::string& line) = nullptr;
    void Reset() { *this = LsqCoreHooksBlock{}; }
};
extern LsqCoreHooksBlock LsqCoreHooks;

// The stop code of the least squares, structure-factor and DSR polls: 1
// when the run toolbar holds a Skip (1) or Stop (2) request, as the trial
// loops read it, else 0. A trial process never reads the request: the
// loop that started it polls.
int32_t GetUserStopCode();

} // namespace vek
