// The refinement set-up exchanged with the least-squares dialog: the
// preparation of a run (the sigma histogram, the cut-off, the weighting
// scheme, the refinement information) with the dialog's record and the
// GUI copies it edits, and finishlsq, which takes the edited settings back,
// records the user's fixes, rebuilds the default directives and runs the
// refinement.
#pragma once

#include "core/refine/Restraints.h"
#include "core/util/Array.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

struct LsqDialogBlock {
    static constexpr std::size_t HeaderWords = 20;
    static constexpr std::size_t FixColumns = 19;
    static constexpr std::size_t TextLineLength = 60;
    // LsqInterface: 20 header words (1 matrix type: 1 diagonal, 2 full, 3
    // structure factors only; 2 blocks; 3 damping x 1000; 4 cut-off; 5
    // scheme; 6 observed count; 7 observed per cent; 10 parameter columns;
    // 11 cycles; 12 scheme parameters; 14 reset word; 15 scale block; 16 1
    // Fo, 2 Fo**2), then the displacement type of every atom (sized from
    // the atom count).
    Array1<int32_t> LsqInterface;
    std::array<int32_t, HeaderWords> LsqInterfacePrevious{};
    Array2<int32_t> kFixGTK;            // (column 1..19, atom): the dialog's FixMask
    Array1<int32_t> GuiSchemeParCount;  // schemes 1..18
    Array2<float> GuiSchemeParams;      // as Weighting.SchemeParams
    Array1<float> wpar;                 // the current scheme's parameters
    std::array<int32_t, 10> GuiSigmaHistogram{};
    std::vector<std::string> GuiTextLines; // per atom its label (8 characters), NUL, blanks to 60
    // SigmaHistogram(k): stored reflections with Fo/sigma >= k - 1 (k =
    // 1..10; 11 and 12 cleared).
    std::array<int32_t, 12> SigmaHistogram{};
    int32_t CutOff = 0;     // sigma cut-off of the run
    int32_t NRefLsq = 0;    // reflections the run uses
    // 1 when the caller gave a reflection count: the next run's cycles take
    // the first NRefLsq observed reflections in store order (otherwise
    // every reflection not excluded). The run clears it.
    int32_t ReflectionCapInForce = 0;
    int32_t BlockWord = 0;  // the dialog's block count, kept with the weighting data
    int32_t ResetWord = 0;  // kept, read by nothing
    int32_t ScaleBlockWord = 0;
    // The restraint dialog: the restraint list kept before it opens, its
    // GUI copy, and the atom labels (8 characters, blank-padded; one entry
    // per atom line of the GUI and a blank last entry).
    RestraintListBlock RestraintListSaved, GuiRestraintList;
    std::vector<std::string> GuiAtomLabels;
    // The agreement-analysis dialog: min and max of the user limits of the
    // quantities 1..7, then of h, k, l as reals.
    std::array<float, 20> AgreementLimits{};
    void Reset() { *this = LsqDialogBlock{}; }
};
extern LsqDialogBlock LsqDialog;

// What the dialog's refinement needs of the GUI side: the step banner, the
// status line and the refreshes of the model views (2D display, viewer,
// the atoms with too large thermal factors). Unset entries do nothing.
struct LsqDialogServicesBlock {
    std::function<void(std::string_view)> WriteRoutineBanner;
    std::function<void(std::string_view)> ShowStatusLine;
    std::function<void()> RefreshModelViews;
    // Shows the restraint marks in the 2D display and redraws it.
    std::function<void()> ShowRestraintsIn2D;
};
extern LsqDialogServicesBlock LsqDialogServices;

// Readies a refinement run: the data limits on the first call, the free
// origin count, the sigma histogram of the stored reflections, the cut-off
// of the reflection set (the reflections reclassified against it), the
// reflections used (reflectionCount > 0 caps them), the working limits,
// the weighting scheme (scheme 1..18 switches to it, 0 keeps the current
// one) and the refinement information (MnqdGetAllInfo, lists put back).
// errorFlag is MnqdGetAllInfo's: 1 when the directives cannot be applied.
// With interactive non-zero the dialog's record and the GUI copies are
// filled, sized from the atom count.
void PrepareLsqRun(int32_t interactive, int32_t reflectionCount, int32_t scheme, int32_t& errorFlag);

// SigmaHistogram(1..10) of the stored reflections.
void BuildSigmaHistogram();

// Readies the restraint dialog: refused without reflections ("No
// restraints can be set, no reflections supplied.", status -1); otherwise
// the ghost check, the restraint list kept and copied for the GUI, the 2D
// display showing the restraints, and the atom labels cut to 8 characters.
void PrepareRestraintDialog(int32_t& status);

// The user limits for the agreement-analysis dialog (initialising the data
// limits on the first call) in LsqDialog.AgreementLimits; refused without
// reflections ("Agreement info not available, no reflections supplied.",
// status -1).
void AgreementLimitsForGui(int32_t& status);

// Takes the dialog's settings back and, with mode 1, refines: status 0;
// -1 when a setting is refused (a scheme outside 1..18, default
// directives that cannot be built, directives that cannot be applied:
// the reason in a message) or the run was refused; otherwise the cycle
// driver's status. The model's R (a fraction) and the views are refreshed
// whatever the outcome.
void finishlsq(int32_t mode, int32_t& status);

} // namespace vek
