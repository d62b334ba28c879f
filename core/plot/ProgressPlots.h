// The progress-plot manager: the one entry through which the procedures
// keep the figure-of-merit chart panels of the graphics area up to date
// while a run goes on, and the rebuild of the trial charts from the kept
// per-trial tables.
//
// The plot number asked for is turned into an effective plot of one of
// four families by the mode of the run: +0 ab-initio phasing, +10
// molecular replacement (ImportState.MrMode >= 1), +20 anomalous or
// derivative data (ReflectionCounts.DerivativeKind >= 1), +30 EDM cycles
// (GraphicsArea.EdmChartMode >= 1 with ScatterFomMode 0). Plots -1
// (create the chart) and 0 (redraw all panels) take no offset.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vek {

// Per-trial results of the phasing runs, (row, trial, block): row 2 the
// trial's figure of merit, row 3 its refined figure of merit (fFOM), row 4
// its R% (below 100 only when known). Entries outside the table read 0.
class TrialFigureTable {
public:
    void Resize(int32_t trials, int32_t blocks);
    float Get(int32_t row, int32_t trial, int32_t block) const;
    void Set(int32_t row, int32_t trial, int32_t block, float value);
    int32_t Trials() const { return trials_; }
    int32_t Blocks() const { return blocks_; }

private:
    int32_t trials_ = 0, blocks_ = 0;
    std::vector<float> v_; // 4 x trials x blocks, row fastest
};

struct RotationSolution {
    int32_t Id = 0;          // identifier: the solution's index in the list
    float Fom = 0;           // rotational figure of merit
    float ClusteredFom = 0;  // figure of merit after clustering
};
struct TranslationSolution {
    int32_t RotationId = 0;     // rotation solution it came from
    int32_t Representative = 0; // index of the translation solution that represents it
    float Fom = 0;              // translational figure of merit
    float OptimisedFom = 0;     // after optimisation
};

// What the procedures leave for the progress plots. Lists are 1-based
// through the accessors of the manager (entry i is [i - 1]).
struct ProgressPlotInputsBlock {
    TrialFigureTable RfacMatrix;
    int32_t CurrentTrial = 0, CurrentBlock = 1;
    int32_t StoredTrialCount = 0, BlockTrialCount = 0;
    float CurrentR = 9999.0f;    // R of the current model as a fraction (9999 none)
    float CurrentFfom = 0;       // refined figure of merit of the current model
    bool NewTrialPoint = false;  // a new trial started: plot 3 appends
    int32_t RKnown = 0;          // the trials' R% are known
    int32_t FomFromMatrix = 0;   // plot 21 reads RfacMatrix instead of series 5
    int32_t CurrentDerivative = 1;
    int32_t TrialChartsSaved = 0; // per-trial tables kept for a rebuild
    // Ten stored per-trial series of 502 values; series 5 holds each
    // trial's figure of merit.
    std::array<std::array<float, 502>, 10> TrialSeries{};
    // Molecular replacement.
    std::vector<RotationSolution> Rotations;
    std::vector<int32_t> RotationOrder;          // entry i: index of the i-th ranked solution
    std::vector<TranslationSolution> Translations;
    std::vector<float> FinalFoms;                // final FOM of each optimised solution
    std::vector<float> NcsFomTable;              // 0-based as the NCS stage fills it
    bool MrStageIsTranslation = false;
    float MrPlotX = 0;
    int32_t MrPlotXMax = 0;
    void Reset() { *this = ProgressPlotInputsBlock{}; }
};
extern ProgressPlotInputsBlock ProgressPlotInputs;

// The manager's own tables, kept from call to call.
struct ProgressPlotStateBlock {
    std::vector<std::array<int32_t, 2>> RotationRanks; // (rank, solution identifier)
    std::array<int32_t, 99> PointMarks{};              // 1 before optimisation, 0 after
    void Reset() { *this = ProgressPlotStateBlock{}; }
};
extern ProgressPlotStateBlock ProgressPlotState;

// Routines of other parts that the rebuild calls; installed by their owners.
struct ProgressPlotHooksBlock {
    // Copies the kept per-trial tables back (mode 2) and sets
    // StoredTrialCount. Without it nothing is rebuilt.
    void (*SaveTrialChartData)(int32_t mode) = nullptr;
    void Reset() { *this = ProgressPlotHooksBlock{}; }
};
extern ProgressPlotHooksBlock ProgressPlotHooks;

// Updates the panel store for plot `plot` and has the panels redrawn;
// plots 22 and 26 write a count back into `arg`. Nothing while
// GraphicsArea.GraphicsInUse is 0.
void DrawProgressPlot(int32_t plot, int32_t& arg);

// Rebuilds the trial charts of an ab-initio run from the kept per-trial
// tables: series 5 from the first block's figures of merit, a new panel
// store for the stored trials, the chart created and filled (plots -1, 6).
void RedrawTrialPlots();

// nint(100 v) / 100 and nint(1000 v) / 1000, halves away from zero.
float Round2(float v);
float Round3(float v);

} // namespace vek
