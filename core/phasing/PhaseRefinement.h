// The refinement stage of a phasing block: every kept phase set, best
// first, is refined and extended in direct space, closed by EndDSR (its
// column of the trial table, the best phase sets, the best final figure),
// turned into a model by the diagonal least squares (or RELAX when only
// phases are wanted), and the stage stops with the final interpretation
// of the best model. The progress titles of the DSR and the ranked trial
// table of a block belong here too.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// Settings and bookkeeping of the refinement stage. The directives of the
// phase section that steer it are read by ReadRefinementDirectives; the
// others hold between blocks of a run and are reset by the block driver.
struct PhaseRefinementBlock {
    int32_t LsqRequest = -99;      // "nols"/"nocy" 0, "dlsq"/"cycl" n
    int32_t RelaxRequest = -99;    // "rela" 1, "unre" -1, -99 not given
    int32_t RelaxSwitch = 0;       // 1 apply RELAX, -1 never, 0 undecided
    float FinalFomStop = 99.9f;    // final-FOM threshold ("Candidate solution found.")
    float CcMapThreshold = 2.0f;   // map-correlation stop of the test mode ("ccma")
    int32_t LastStage = 0;         // "last": start phases taken from a later stage
    int32_t RestartOption = -1;    // "ripa": a positive value refines one set, trial 1
    int32_t RecycleUnit = 0;       // a recycle or fragment file is open
    int32_t SubstructureOrigin = 0; // "rido": the sets are only located in the table
    int32_t StopFurtherBlocks = 0; // set when a set reaches the final stage
    // Counters of the stage.
    int32_t SetCounter = 0;        // sets refined in the run
    int32_t SetIndex = 0;          // after a call: the set of the final stage, else the kept count
    int32_t KeptSetCount = 0;
    int32_t ListedTrials = 0;      // RfacMatrix columns searched by EndDSR
    int32_t CurrentColumn = 0;     // the column EndDSR found last
    int32_t SolutionTrial = 0;
    // Figures of the current set and of the run.
    float FinalFom = 0;
    float MeanPhaseError = 0, WeightedPhaseError = 0;
    float BestFinalFom = -9999.9f;
    float BestFinalFomTrial = 0;
    float ModelR = 9999.0f;        // current model R (fraction); above 9000 not available
    float RelaxApplied = 0;
    std::array<float, 5> StatisticsLine{};
    int32_t ResolutionBias = 0;    // resolution-bias correction
    void Reset() { *this = PhaseRefinementBlock{}; }
};
extern PhaseRefinementBlock PhaseRefinement;

// Procedures of other parts of the program the stage calls. An unset
// entry is reported as not available in this build where the stage needs
// it (the least squares: the sets stay phase sets).
struct PhaseRefinementServicesBlock {
    // The direct-space refinement of the current trial (stop, correlation,
    // status); its final figure is left in LsqCycleState.FinalFom.
    std::function<void(int32_t& stop, float& cc, int32_t& status)> ImproveDsr;
    // The post-DSR refinement of large structures (count, correlation, stop,
    // status).
    std::function<void(int32_t n, float& cc, int32_t& stop, int32_t& status)> PostDsr;
    // The least-squares stage of the trial model (status, mode: 2 with
    // RELAX before the second pass, else 1; the model R out; the final
    // figure; stop).
    std::function<void(int32_t& status, int32_t mode, float& r, float& fom, int32_t& stop)> DiagonalLsqCycles;
    // The translation search of a phases-only set (status, stop).
    std::function<void(int32_t& status, int32_t& stop)> Relax;
    // The final interpretation: the peaks interpreted crystal-chemically,
    // then the output section (mode 4, final stage marker 3000).
    std::function<void()> InterpretPeaks;
    std::function<void()> FinalOutputSection;
    // Mean phase errors of reflections 1..n against the reference phases
    // (test mode), the label naming the calling point.
    std::function<void(int32_t label, int32_t n, float& mpe, float& wmpe)> PhaseErrorVsReference;
    // The user's stop request (0 none).
    std::function<int32_t()> UserStopCode;
    // Status line of the run (text, step, of steps); unset: nothing shown.
    std::function<void(std::string_view text, int current, int total)> ShowStatusProgress;
    void Reset() { *this = PhaseRefinementServicesBlock{}; }
};
extern PhaseRefinementServicesBlock PhaseRefinementServices;

// Reads the words of the phase section that steer the refinement stage
// ("rela", "unre", "nols", "nocy", "dlsq", "cycl", "ccma", "last", "ripa",
// "rido") and sets the model interpretation (PhasingDriver.AtomicModelSwitch:
// -1 interpret the phases into an atomic model, 0 phases only, n > 0 with n
// least-squares cycles) from the least-squares request and the size class:
// the request when given, else -1 for size classes 1-3 and 0 above.
void ReadRefinementDirectives(const std::vector<std::string>& lines, int32_t sizeClass);

// The RELAX switch of set s (origin 0): explored = trials kept of the
// block, block = the current block. Returns the new switch.
int32_t NextRelaxSwitch(int32_t current, int32_t s, int32_t sizeClass, int32_t explored, int32_t block,
                        int32_t stopFurtherBlocks, int32_t lastStage, int32_t request, bool p1);

// True when set s of kept sets ends the stage with the final interpretation.
bool FinalStageDue(int32_t s, int32_t keptSets, bool lastBlock, bool testMode, float correlation, float ccThreshold,
                   int32_t stopFurtherBlocks);

// What the model cycles of a trial read beside its phases: every stored
// reflection as the trial's (listed in store order when no list is
// built), the multiplicity factors, the scattering table and the expected
// atoms of the peak search.
void PrepareModelCycles();

// The refinement stage of the current block: status negative from the DSR
// or the least squares ends it at once; origin 0 for a directives run;
// stop 1 ends the run.
void RefineAndExtendPhases(int32_t& status, int32_t origin, int32_t& stop);

// Closes the DSR of the current trial: its column of the current block of
// RfacMatrix (the trial's, else a free one, else nothing is filed and a
// warning is written), the phase set handed to the best sets, the best
// final figure of the run, phases-only clean-up.
void EndDSR(float correlation, int32_t mark);

// ---- progress titles ----

struct DsrProgressBlock {
    int32_t StepCount = 0;  // positive: the next title is the first of the trial
    int32_t Total = 0, Calls = 0, Shown = 0;
    int32_t RelaxRunning = 0;
    int32_t MultiModelCount = 0;
    int32_t MrRun = 0;
    int32_t DisplayMode = 0;
    std::string LastTitle;
    void Reset() { *this = DsrProgressBlock{}; }
};
extern DsrProgressBlock DsrProgress;

// The inputs of one title.
struct DsrTitleInputs {
    int32_t Trial = 0, BlockTrials = 0, SetIndex = 0, KeptSets = 0;
    int32_t Iteration = 0, IterationsPerTrial = 0, MaxIterations = 0, VldTrials = 0;
    int32_t UsePatterson = 0, UseVld = 0, UseMdm = 0, UseDirectMethods = 1;
    int32_t RelaxRunning = 0, MultiModelCount = 0, MrRun = 0, DisplayMode = 0;
};
std::string DsrProgressTitle(const DsrTitleInputs& in);

// Steps of the progress indicator of a trial: A main DSR cycles, B extra
// cycles, E1 x E2 the EDM cycles, D the cycle divisor.
int32_t DsrProgressSteps(int32_t sizeClass, int32_t relaxRunning, int32_t heavyAtoms, int32_t a, int32_t b, int32_t e1,
                         int32_t e2, int32_t d, int32_t dividedEdm, int32_t dsrState, int32_t mrRun);
void CountDsrProgressSteps();
void ShowDsrProgressTitle();

// ---- trial table ----

// The best-trial list of the last summary and the trial summary.
struct BestTrialListBlock {
    std::vector<std::array<float, 8>> Rows;
    int32_t AtomicModelSwitch = 0;
    float BestFinalFom = 0, BestR = 0, BestFinalFomTrial = 0, BestRTrial = 0;
    void Reset() { *this = BestTrialListBlock{}; }
};
extern BestTrialListBlock BestTrialList;

// Ranks the used columns of the current block (stage 2: by the trial-stage
// figure, 3: by the final figure), writes them back best first (summary 1:
// into block 1 with the best-trial list filled), and lists them in the
// test mode.
void PrintTrialTable(int32_t summary, int32_t sort, int32_t stage);

} // namespace vek
