// Solve > Simulated Annealing: the global-optimisation dialog "Global
// optimization dialog" over the current model: the conditions of the run
// (cost, resolution, seed, runs; annealing or cycle options), the
// fragments' external degrees of freedom, the torsions, and the anti-bump
// restraints. Execute hands the dialog's records and rows to the core.
#pragma once

#include "core/gui_bridge/AnnealingEntries.h"

#include <gtk/gtk.h>

#include <array>
#include <string>
#include <vector>

namespace vek {

struct SaFragmentRow {
    std::vector<int32_t> Atoms;
    std::array<int32_t, 6> Refine{};
    std::array<float, 3> Lower{}, Upper{};
    std::array<float, 2> Rotation{};
};
struct SaTorsionRow {
    int32_t Refine = 0;
    std::string Label;
    float Value = 0, Lower = 0, Upper = 0;
};
struct SaRestraintRow {
    int32_t State = 0; // 4 active, -4 inactive
    std::vector<int32_t> Elements;
    float Distance = 0;
};

struct GlobalOptDialogState {
    GtkWidget* Dialog = nullptr;
    SaSettingsBlock Settings;
    SaMoveOptionsBlock Move;
    SaCycleOptionsBlock Cycle;
    AntiBumpSettingsBlock Bump;
    int CostChoice = 1;
    float MaximumShift = 0.5f;
    int AtomCount = 0;
    int CurrentFragment = 0;
    std::vector<SaFragmentRow> Fragments;
    std::vector<std::array<Word4, 5>> AtomRows;
    std::vector<std::array<int32_t, 3>> ShiftFlags;
    std::vector<int32_t> Moves;
    std::vector<SaTorsionRow> Torsions;
    std::vector<SaRestraintRow> Restraints;
    GtkWidget* SolutionsMenu = nullptr; // the "Solutions menu" while it is open
};
extern GlobalOptDialogState GlobalOpt;

// Opens the dialog: origin non-zero from the menu, 0 when a directives
// section asked for it. Nothing opens when the core refuses.
void StartGlobalOptimisation(int origin);
// The count of refined parameters (fragment, B[iso], torsion and shift
// flags), shown under the notebook.
int CountSaRefinedParameters();
// The records the conditions page gives.
void CollectSaConditions(GtkWidget* dialog);
// Installs the dialog as the main window's Simulated Annealing command and
// the receivers of the core's preparation.
void InstallAnnealingDialog();

} // namespace vek
