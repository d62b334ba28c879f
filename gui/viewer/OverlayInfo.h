// "Overlay Info": the comparison of model 1 with an overlaid model in a
// window: the matched atom pairs, the distance limit, the model choice and
// the statistics; selecting pairs selects their first-model atoms.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/ModelRecords.h"

namespace vek {

// The last file chosen with "Overlay Structures" (empty at start).
extern std::string LastOverlayFile;

struct OverlayResultRecord {
    int32_t matchesFound = 0;
    float distanceLimit = 0, meanDistance = 0, rmsd = 0;
    std::vector<int32_t> firstAtomIndex, secondAtomIndex; // from 1
    std::vector<float> pairDistance;
    float meanPhaseError = 0;
    int32_t reflectionCount = 0;
    std::array<float, 3> originShift{};
    int32_t handFlag = 1;
    AtomArray firstAtoms, secondAtoms;
    int32_t pairCount = 0, firstAtomCount = 0, secondAtomCount = 0;
};
extern OverlayResultRecord OverlayResult;

// The "Overlay Info" action: the error box "Sorry. You should load another
// model to overlay." without an overlay file or a second model; else the
// window (raised when open) recomputed for the last model.
void OnOverlayInfo(GtkAction* action, gpointer data);
// Runs the comparison with the dialog's limit and model and refreshes it.
void ComputeOverlay(GtkWidget* dialog);

} // namespace vek
