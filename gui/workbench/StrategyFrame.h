// The "Solving strategy" frame: the six strategies, the size class, the
// hidden relaxation choice, the phasing blocks (trials to generate and to
// store per block), the residual threshold and the fragment files of the
// simulated annealing. The restart dialog of Develop new trials shows it;
// the strategy buttons reconfigure the rest of the frame.
#pragma once

#include "core/gui_bridge/RestartEntries.h"

#include <gtk/gtk.h>

#include <array>
#include <string>

namespace vek {

inline constexpr int StrategyBlockRows = 10;
inline constexpr int FragmentRows = 20;

// Values the frame and the dialogs that hold it share.
struct StrategyFrameState {
    int SizeChoice = 3;      // 1-8, the size combo's item (8: the program decides)
    int SizeClass = 3;       // 1-8, the class estimated for the project
    int RadiationKind = 0;   // 0 X-ray, 1 neutron, 2 electron data (hides the threshold)
    int BlockMaximum = StrategyBlockRows;
    int WizardMode = 0;      // 0 new project, 1 reloading, 2 serving another dialog
    // (trials to generate, trials to store) per block, up to BlockMaximum.
    TrialBlockPairs PhasingBlocks;
    std::array<std::string, FragmentRows> FragmentFiles;
    void Reset() { *this = StrategyFrameState{}; }
};
extern StrategyFrameState StrategyFrame;

// The size-class description shown under the size combo (class 1-8).
const char* SizeClassDescription(int sizeClass);

// Builds the frame into the box (expanding, border 4); every widget is
// stored on the dialog by name, the block spins on the block frame
// ("lista_blocchi").
void BuildStrategyFrame(GtkWidget* box, GtkWidget* dialog);

// The strategy button of a code was switched (1 automatic, 2 MDM, 3 SDM,
// 4 Patterson, 5 VLD, 6 simulated annealing).
void OnStrategyToggled(GtkToggleButton* button, gpointer code);
// The description of SizeChoice (SizeClass for choice 8) in the label.
void OnSizeChanged(GtkComboBox* combo, gpointer label);
// The fragment rows 0 .. n - 1 shown, the others hidden.
void ShowFragmentRows(GtkWidget* dialog, int n);

// The restart record of the core into the dialog: the relaxation mode, the
// strategy preselected from position 0 (the core puts the phasing
// reflection count there, so the restart's "AutoCheck" stays), the block
// maximum, and in wizard mode 0 the block list.
void ApplyRestartOptions(GtkWidget* dialog, const RestartStrategyRecord& record);
// The block spins from PhasingBlocks (n blocks; editable only while
// "defaults" is off; with "defaults" on the count shows 1).
void FillPhasingBlocks(GtkWidget* dialog, int n);
// The block spins into PhasingBlocks: pairs after the count up to
// BlockMaximum become (0, 0). Returns the count.
int ReadPhasingBlocks(GtkWidget* dialog);

} // namespace vek
