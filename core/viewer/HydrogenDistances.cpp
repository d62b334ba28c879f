// The "Normalise Hydrogens" dialog back-end.
#include "core/viewer/HydrogenDistances.h"

#include "core/model/BondedAtoms.h"
#include "core/model/Connectivity.h"
#include "core/model/HydrogenGeometry.h"
#include "core/model/ModelRecords.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/UndoHistory.h"

#include <cmath>

namespace vek {

namespace {

std::array<float, 13> Saved{};
bool Applied = false;

} // namespace

void EditHydrogenDistances(int operation, std::array<float, 13>& distances, int model) {
    if (model < 1 || model > 5) return;
    std::array<float, 13>& table = XHNormalisedDistances();
    switch (operation) {
    case 0:
        Applied = false;
        Saved = table;
        distances = table;
        RecordUndoState(28, 0, model);
        break;
    case 1:
    case 2: {
        bool changed = !Applied;
        for (std::size_t k = 0; k < 11; ++k) changed = changed || std::fabs(distances[k] - table[k]) > 0.001f;
        if (changed) {
            for (std::size_t k = 0; k < 11; ++k) table[k] = distances[k];
            CoreModelSlot& slot = ViewerModelSlots(model);
            int status = 0;
            NormaliseXHDistances(slot.Atoms, slot.Bonds, CurrentCellRecord(), status);
            if (status == 0) {
                UpdateViewerModel(model);
                if (model == 1) SyncMainModelToCore(slot.Atoms, slot.Bonds);
                Applied = true;
            }
        }
        if (operation == 1 && Applied) RecordUndoState(28, 1, model);
        break;
    }
    case 3:
        table = Saved;
        if (Applied) {
            // The hydrogen records saved at opening go back (measurement
            // marks are cleared with them).
            CopyUndoState(28, 1, UndoHistory.Scratch, model);
            const int n = UndoHistory.Scratch.Model >= 1 ? UndoHistory.Scratch.Model : model;
            UpdateViewerModel(n);
            if (n == 1) SyncMainModelToCore(ViewerModelSlots(n).Atoms, ViewerModelSlots(n).Bonds);
        }
        break;
    default:
        break;
    }
}

} // namespace vek
