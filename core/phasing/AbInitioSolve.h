// The ab-initio solve of the phase section: the directives of the section,
// the run summary, the blocks of trials (random starting phases from the
// trial's own seed refined by the weighted tangent cycles over the
// invariants' relation lists), the filing of each trial by its figures of
// merit, the block summary and, in test mode, the phase error of every
// trial against the reference phases.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/phasing/TangentAlphas.h"

namespace vek {

// The program's uniform generator (RANDU): newSeed = 65539 seed mod 2^31,
// u = newSeed 2^-31 in single precision. seed and newSeed may alias.
void RandomUniform(int32_t seed, int32_t& newSeed, float& u);

// The seed of trial t: the generator's state after (t - 1) nStart steps
// from 67543 (67543 for t <= 1 or nStart <= 0), by modular powers.
int32_t TrialSeed(int32_t trial, int32_t nStart);

// Random starting phases of one trial: for k = 1..n, reflection
// order[k - 1] gets phase round(360 u) (restricted reflections the nearer
// of p0 and p0 + 180, a tie giving p0 + 180), stored mod 360, weight 1.
// seed is advanced over the n draws. codes may be null (all general).
void AssignRandomPhases(int32_t& seed, int32_t n, const int32_t* order, const int32_t* codes, int32_t* phases,
                        float* weights);

// The phase restricted by |code| != 1 nearest to phi (0..360).
int32_t RestrictedPhase(int32_t code, int32_t phi);

inline constexpr int32_t MaxTrialBlocks = 30;
inline constexpr int32_t MaxDirectiveBlocks = 10;
inline constexpr int32_t MaxExploredTrials = 500;

// The options of one solve, reset by CheckPhasingDirectives.
struct SolvePlanBlock {
    int32_t UseDirectMethods = 0;
    // The route: 0 direct methods, 1 MDM, 2 Patterson, 3 VLD (by directive,
    // or by the data when no procedure directive was given).
    int32_t AutomaticRoute = 0;
    int32_t ProcedureGiven = 0;
    int32_t BlockCount = 0;
    std::array<int32_t, MaxTrialBlocks> Trials{};    // trials per block
    std::array<int32_t, MaxTrialBlocks> Explored{};  // trials kept to explore
    int32_t DmSelectionMode = 0;
    int32_t FastSwitch = 0;
    int32_t ReferenceComparison = 0;
    int32_t Reweighting = 1;
    int32_t Verbose = 0;
    int32_t PrintLevel = 0;  // "prin"
    int32_t SizeGiven = -99;
    int32_t SizeClass = 0;
    int32_t TangentCyclesSwitch = 0;
    int32_t DsrIterationsGiven = -1;  // "iter"
    // DSR iterations per trial: the base (large structures), the iterations
    // and their total, the variant of the DSR procedure.
    int32_t DsrIterationBase = 0, DsrIterations = 0, MaxDsrIterations = 0, DsrVariant = 0;
    int32_t LowResolution = 0;
    int32_t PattersonReflections = 0;
    int32_t NoDsr = 0;
    int32_t ReadMode = 0;  // 1 "legg", 2 "scri": the phase file of a trial  // "nnods": the kept sets are extended without DSR
    int32_t TrialTotal = 0;
    float AtomsPerAsymmetricUnit = 0;
    // Psi-zero terms of the tangent cycles: 1 used, 0 not by default, -1
    // refused ("nops"); the alpha-prime selection ("sela") and its limit.
    int32_t Psi0Switch = 0;
    int32_t AlphaSelection = 0;
    float AlphaSelectionLimit = 10.0f;
    // The MDM procedure: "form" the tangent route of its trials, "nrst" no
    // restart file, "pg" the print switch of the final stage.
    int32_t MdmFormSwitch = 0;
    int32_t MdmRestart = 1;
    int32_t FinalStagePrint = 0;
    // RELAX of the run: the request of the section ("rela" 1, "unre" -1,
    // -99 not given) and the switch (1 apply, 0 undecided, negative never);
    // the VLD and MDM routes take the switch as their RELAX mode.
    int32_t RelaxRequest = -99;
    int32_t RelaxSwitch = 0;
    // The "vld" directive: the cycles of a trial (0: the procedure's 300),
    // the trials of the run and the first trial (0: trial 1). The "mdm"
    // directive sets the trials and the first trial of the MDM run alike.
    int32_t VldCycles = 0, VldTrials = 0, VldStartTrial = 0;
    // "phd": the end of the run hands over to the phantom-derivative
    // procedure.
    int32_t PhantomHandOver = 0;
    void Reset() { *this = SolvePlanBlock{}; }
};
extern SolvePlanBlock SolvePlan;

// The plan the workbench's restart dialog chose for the next solve
// (Develop new trials). The solve in its dialog mode keeps it over the
// defaults of the phase section; a phase section of a directives file
// leaves it alone.
struct DialogSolvePlanBlock {
    // -1 the data decide, 0 direct methods (tangent formula), 1 MDM,
    // 2 Patterson, 3 VLD.
    int32_t Route = -1;
    // -1 the default blocks of the route; else the blocks below.
    int32_t BlockCount = -1;
    std::array<int32_t, MaxDirectiveBlocks> Trials{};
    std::array<int32_t, MaxDirectiveBlocks> Explored{};
    int32_t SizeClass = 0;  // 0: the class of the data
    // Percent; negative: none chosen yet (the dialog then offers 25).
    float ResidualThreshold = -1.0f;
    // 1 minus the dialog's "Reset Starting Trial" toggle: with 1 the VLD
    // and MDM trials go on after those run in this session, with 0 they
    // start again from trial 1.
    int32_t ResetStartingTrial = 1;
    // The VLD route's one block: its trials and the cycles of a trial (the
    // first pair of the dialog's blocks; 0: the procedure's defaults).
    int32_t VldTrials = 0, VldCycles = 0;
    // The relaxation mode the dialog shows: -1 never, 0 automatic, 1 always.
    int32_t RelaxMode = 0;
    // Above 0: that trial alone runs again (one block of one trial, with
    // the seed it had in its run); the re-computation of a stored trial.
    int32_t SingleTrial = 0;
    void Reset() { *this = DialogSolvePlanBlock{}; }
};
extern DialogSolvePlanBlock DialogSolvePlan;

// Entry modes of the solve: the phase section of a directives file (its
// directives over the section's defaults), or a dialog of the workbench
// (DialogSolvePlan over the defaults, no directive lines).
inline constexpr int32_t SolveFromDirectives = 0;
inline constexpr int32_t SolveFromDialog = 1;

// Reads the lines of the phase section into SolvePlan; status -1 with an
// "ERROR" message on an unknown word or a malformed value list. In the
// dialog mode the size class, route and blocks of DialogSolvePlan are
// taken before the defaults that follow from them.
void CheckPhasingDirectives(const std::vector<std::string>& lines, int32_t& status,
                            int32_t entryMode = SolveFromDirectives);

// The heavy scatterers of the cell content and the peaks to seek for them.
struct HeavyAtomsBlock {
    int32_t HeavyAtomsPresent = 0, HeavySpecies = 0, HeavyAtomCount = 0, HeavyPeaks = 0;
    int32_t HeavyPeaksFirst = 0, HeavyPeaksSecond = 0;
    float PeakFactor = 0;
};
int32_t CountHeavyAtoms(HeavyAtomsBlock& h);

// DSR iterations per trial by size class, resolution and heavy atoms
// (SolvePlan.DsrIterations, DsrIterationBase, MaxDsrIterations,
// DsrVariant). Low-resolution data of 1.35 Å up to 1.46 Å take 12.
void DsrStrategy(const HeavyAtomsBlock& h, float resolution, float effectiveResolution);

// A blank line and " Solve strategy: " with the text of the size class on
// the unit (the listing or the HTML report).
void ShowSolveStrategy(int unit);

// The default block plan of direct methods by size class.
void DefaultTrialBlocks();

// The trial results the solve keeps for its block tables and callers.
struct SolveTrialRecord {
    int32_t Trial = 0;
    int32_t Seed = 0;
    float Fom = 0;       // the combined figure of merit cFom
    float Mpe = -1;      // mean phase error (test mode), -1 when not compared
    float WeightedMpe = -1;
    int32_t Compared = 0;
};
struct SolveResultsBlock {
    std::vector<SolveTrialRecord> Trials;  // every trial of the run, in trial order
    int32_t BestTrial = 0;                 // best by cFom in the last block
    float BestMpe = -1;
    int32_t Stopped = 0;
    // A kept set reached the final stage of the refinement: no further
    // block runs, and the phasing ends as after its last block (the kept
    // sets are sorted, stored and announced).
    int32_t FinalStageReached = 0;
    void Reset() { *this = SolveResultsBlock{}; }
};
extern SolveResultsBlock SolveResults;

// The bookkeeping of the trial table RfacMatrix (8 values per trial slot
// and block): best and last figures, trials recorded in the block, slots,
// the current trial's slot (0 when not kept), the lowest kept figure and
// its slot, and the re-run mode (2 while one chosen trial runs again).
struct TrialRecordBlock {
    float BestFom = -9999.9f;
    float LastFom = -9999.0f;
    int32_t Count = 0;
    int32_t Capacity = 500;
    int32_t CurrentSlot = 0;
    float LowestFom = 999999.0f;
    int32_t LowestSlot = 0;
    int32_t RerunMode = 0;
    int32_t CurrentTrial = 0;
    float MeanPhaseError = 0, WeightedPhaseError = 0;
    void Reset() { *this = TrialRecordBlock{}; }
};
extern TrialRecordBlock TrialRecord;

// Files the current trial in column (slot, CurrentBlock) of RfacMatrix:
// trial number, fom, -9999.9, -99, aux5, the current mean and weighted
// phase errors, aux8; a full table keeps the best Capacity trials.
void RecordTrialFom(float fom, float aux8, float aux5);

// The map figure of merit (the trial's rank value) of the current phases
// of reflections 1..nPhased of the store; -999.9 when it cannot be formed.
float CurrentTrialFigure(int32_t nPhased, const RelationListView& lists);

// Services of the run driver and of procedures built elsewhere.
struct AbInitioHooksBlock {
    std::function<void(std::string_view)> WriteRoutineBanner;
    std::function<void(std::string_view, int, int)> ShowStatusProgress;
    // Non-zero when the user asked the run to stop (1 skip, 2 stop).
    std::function<int32_t()> UserStopCode;
    // The run toolbar's Stop button made sensitive at the start of the
    // trials, and reset with its request once a stopped run has ended.
    std::function<void()> EnableStopButton;
    std::function<void()> ResetStopControls;
    // The invariants section in its quiet form (status, load mode).
    std::function<void(int32_t& status)> Invariants;
    // Phase refinement and extension of the kept sets (DSR with its map
    // and peak search); unset: reported as not available in this build.
    std::function<void(int32_t& status)> RefineAndExtend;
    // A procedure this build does not hold (name, status): said plainly,
    // status -1.
    std::function<void(std::string_view, int32_t&)> NotAvailable;
    // The project's .bin name cut before ".bin" (the phase files).
    std::string ProjectStem;
    // The test-mode phase-error file of the run ("<stem>.err"); empty: none.
    std::string ErrorFileName;
    // Worker threads of the trials (0: up to 16 by the machine).
    int32_t TrialThreads = 0;
    // The close of a large structure runs the final EDM: a %edm section
    // that follows in the directives is passed over; unset: nothing.
    std::function<void()> PassOverEdmSection;
    // The final summary of the procedure kind (0 ab initio, 1 anomalous,
    // 2 derivative substructure); unset: none.
    std::function<void(int32_t kind)> ShowFinalSummary;
    void Reset() { *this = AbInitioHooksBlock{}; }
};
extern AbInitioHooksBlock AbInitioHooks;

// The relation lists of the invariants filed by reflection, as the
// estimated alphas and the tangent cycles read them; installed into
// AlphaServices by InstallRelationLists.
RelationListView PhasingRelationView();
void InstallRelationLists();

// The hand-over of a finished run to the phantom-derivative procedure
// ("phd"): the MTZ file of the data must still exist (else an error block
// in the listing and nothing more); the procedure itself is said to be not
// available in this build. The run's own end goes on either way.
void Abi2PhD();

// The end of a run that was not stopped by the user: "Program stopped
// because of errors" in the status bar for status -1; with the run
// display mode 0 in the window (more than one trial, no VLD) the
// figure-of-merit chart as the "_Foms.png" picture; with a mode of 1 or
// more in the window the end text of the procedure kind in
// PhasingReport.MessageText, the chart saved as "_fPlot.png" and the
// trailer of the files-produced page; the final summary (its hook).
void EndOfSolveRun(int32_t status, int32_t procedureKind, int32_t trialCount, int32_t useVld);

// The first trial of a VLD or MDM run (SolvePlan.VldStartTrial): the
// directive's, else the next after the trials those procedures ran in this
// session (SolveOptions.VldTrialsDone). The restart dialog's reset of the
// starting trial (DialogSolvePlan.ResetStartingTrial 0) clears that count
// first, unless its route is the tangent formula or Patterson.
int32_t VldRunFirstTrial(int32_t entryMode);

// The stop poll of the trial loops at a trial boundary: the user's request
// (1 skip, 2 stop) through AbInitioHooks.UserStopCode, 0 when none or
// when no poll is installed.
int32_t PollRunStop();

// The listing's note of a trial loop left on the user's request after the
// given trial.
void WriteStoppedAtTrial(int32_t trial);

// The end of a run the user stopped: the run toolbar's controls reset, the
// request withdrawn, "Program stopped by the user" in the status bar, the
// listing and the HTML report, and the atoms of the unfinished model
// dropped (a stopped run is never taken as a solved structure). The
// listing and report written so far stay.
void EndOfStoppedRun();

// The solve: status 0, or -1 after an error message.
void AbInitioDriver(int32_t& status, const std::vector<std::string>& directives,
                    int32_t entryMode = SolveFromDirectives);

} // namespace vek
