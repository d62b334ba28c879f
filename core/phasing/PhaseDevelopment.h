// Development of the best kept trial set that has not been examined yet:
// the set is fetched from the kept list (and marked examined), reported,
// refined in direct space, refined as a model and interpreted when an
// atomic model is wanted, and the run closes with its messages, the trial
// table and the figure-of-merit chart image.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace vek {

// Switches and counts of the development run that belong to the phasing
// driver, the launcher section line and the DSR set-up, held here until
// their owners carry them.
struct DevelopmentStateBlock {
    int32_t LauncherStrategy = 0;
    int32_t PhasingStrategy = 0;        // 0 direct methods
    int32_t SkipDsrSwitch = 0;          // 1: no direct-space refinement ("nnods")
    int32_t ReducedSubstructureSet = 0;
    int32_t SolutionState = 0;
    int32_t RecyclingProcedure = 0;
    int32_t IndexLimitSwitch = 0;
    int32_t CurrentSet = 0;
    int32_t KeptSetCount = 0;
    int32_t KeptSetIndex = 0;
    int32_t PhasingStage = 0;
    int32_t ChartRowOfTrial = 0;
    int32_t StatPrintLevel = 0;
    int32_t GuiMode = 0;
    int32_t FastSwitch = 0;
    // DSR cycle counts and the announced iteration total.
    int32_t DsrCyclesA = 0, DsrCyclesB = 0, DsrStepLength = 1, DsrStageLength = 0, DsrInnerCycles = 0;
    int32_t DsrExtraStage = 0;
    int32_t DsrIterationTotal = 0;
    int32_t ModelStageCount = 0;
    // Figures of the developed set: 1, 2 map correlations, 5 cFom, 6
    // undetermined phases, 7, 8 mean phase errors, 10 trial number.
    std::array<float, 11> TrialFigures{};
    float MapCcResult = 0;
    float FomTotal = 0;
    float TrialR = 0;
    std::string CpuTimeText;
    void Reset() { *this = DevelopmentStateBlock{}; }
};
extern DevelopmentStateBlock DevelopmentState;

// The services of other procedures the development calls; an unset entry
// is skipped, or reported as not available in this build where the run
// needs it.
struct DevelopmentServicesBlock {
    std::function<void(std::string_view name)> Banner;
    // Reload of the working reflections (status) and the set-up of a
    // development run (structure-factor constants, atoms, index table, grid,
    // maps, histogram arrays).
    std::function<void(int32_t& status)> Reload;
    std::function<void()> DevelopSetup;
    std::function<void(int32_t& stop, float& mapCc, int32_t& status)> ImproveDsr;
    std::function<void(float& mapCc)> EndDsr;
    std::function<void(int32_t& status, int32_t mode, float& residual, float& fom, int32_t& stop)> DiagonalLsqCycles;
    std::function<void()> FinalInterpretation;
    std::function<void()> PrintTrialResultsTable;
    std::function<float(int32_t count)> MapCorrelation;  // with the reference map
    std::function<void(int32_t trial, int32_t count)> PhaseErrorVsReference;
    std::string PngName;  // the project's chart image
    void Reset() { *this = DevelopmentServicesBlock{}; }
};
extern DevelopmentServicesBlock DevelopmentServices;

// The mode-0 set-up of a development run: grid step from the resolution,
// the working data in the true group, the expected atoms and the atom
// arrays, the index-code constants and lookup, the grid, the maps, the
// histogram arrays and the free origins.
void DevelopSetUp();

// The best unexamined kept set: its value lowered by 10000 in the list,
// its phases and weights into the store and its figures into
// TrialFigures; CurrentTrial its slot. False when there is none.
bool SelectKeptTrialSet(int32_t nstr);

// DSR iteration total announced for the size class.
int32_t AnnouncedDsrIterations(int32_t sizeClass, int32_t p1Working, int32_t importKind);

// One development: mode 0 the "develop" section, 1 after the ab-initio
// driver; status -1 when no set can be developed.
void InitialPhasingAndExtension(int32_t mode, int32_t& status);

} // namespace vek
