// The Fourier procedure: a Fourier, 2Fo-Fc or difference map of the
// current model over the cell, its unique peaks, and the choice of the new
// peaks that join the model. Entries: the workbench's Fourier command and
// the directives section difference.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/maps/PeakSearch.h"
#include "core/model/ModelRecords.h"

namespace vek {

// One row of the peak-selection dialog.
struct PeakChoiceRow {
    int32_t Number = 0;
    std::string Label;
    float Intensity = 0;
    float MinimumDistance = 0;
    std::string From;
};

// Answers of the peak-selection dialog.
enum PeakChoiceAnswer : int32_t { PeakChoiceOk = 1, PeakChoiceAll = 2, PeakChoiceCancel = 3 };

// What the procedure needs from the run driver and the window. Unset
// entries: no banner; without a window the dialog answers All (every
// offered peak joins the model, with a line in the listing).
struct FourierServicesBlock {
    std::function<void(std::string_view name)> WriteRoutineBanner;
    // title, message, rows; marks (one per row, all 0 on entry) come back
    // with the user's choice; returns a PeakChoiceAnswer.
    std::function<int32_t(const std::string& title, const std::string& message, const std::vector<PeakChoiceRow>& rows,
                          std::vector<int32_t>& marks)>
        PeakSelectionDialog;
    // The run's title, given to the viewer window the procedure opens.
    std::function<std::string()> RunTitle;
    // Starts the structure viewer program on the texts (option texts begin
    // with '-', others are file names); unset: no viewer is started.
    std::function<void(const std::vector<std::string>& texts)> StartViewer;
    // Shows the main window's toolbar of a 4-character code ("four",
    // "idro"); unset: nothing.
    std::function<void(std::string_view code)> ShowModeToolbar;
    // Shows the text of the tables report in the report window (report 6);
    // unset: nothing is shown.
    std::function<int32_t(const std::string& tables)> ShowTablesReport;
    void Reset() { *this = FourierServicesBlock{}; }
};
extern FourierServicesBlock FourierServices;


// The whole procedure for the directives section difference: a difference
// map over the cell proposing 30 new peaks. status 0, -1 when no new peak
// was found, 1 when none was accepted, other negative values on failure.
void DifferenceFourier(int32_t& status);
// As DifferenceFourier with the procedure settings as they stand.
void FourierWithCurrentSettings(int32_t& status);
// The Fourier command of the workbench. dialog: map kind (1 observed,
// 2 2Fo-Fc, 3 difference), peaks to add, peak level x 10, viewer flag,
// region option (-1 whole cell), grid step x 100 (Å).
void FourierFromDialog(int32_t& status, const std::array<int32_t, 6>& dialog);
// The centre of the 2D display's window as a point of the cell (region
// option 1); false when the display shows no model.
bool DisplayCentreInCell(Vec3f& centre);
// The common body: set-up, banner, map and peaks. status 0 when peaks were
// found.
void RunFourierSynthesis(int32_t& status);
// The map around the selected atom (mode 2: its possible hydrogen atoms)
// or around a point (mode 1) from reflections 1..n with the observed
// amplitudes times scale; its peaks are left in the atom table.
void UserDefinedFourier(int32_t mapKind, int32_t mode, float scale, int32_t n);
// The settings and banner of a Fourier map to the listing.
void WriteFourierBanner(int32_t mapTypeCode);
// Species index of a map peak that has no element yet.
inline constexpr int32_t PeakSpeciesCode = 19;

// When the user leaves the labelling of the new peaks: with flag 0 only
// counts the new peaks still without an element (species 0 or
// PeakSpeciesCode) and returns with that count in flag when there are any;
// otherwise (or with flag != 0) the labelled peaks become atoms after the
// old ones, numbered on from the highest serial of their species and named
// by it, the others are dropped, and the bonds and 2D display follow.
void AcceptLabelledPeaks(int32_t& flag);

// Tells the peaks of AtomTable that are old atoms from the new ones, lists
// both, offers the new ones and makes old atoms plus accepted peaks the
// model. status: -1 no new peak, 1 none accepted, else unchanged.
void SelectNewPeaks(int32_t regionOption, const AtomArray& oldAtoms, const BondArray& oldBonds, int32_t newWanted,
                    int32_t& status);

} // namespace vek
