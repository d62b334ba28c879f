// The bond-settings dialog back-end.
#include "core/viewer/BondSettings.h"

#include "core/crystal/CellContents.h"
#include "core/model/BondArrays.h"
#include "core/model/Connectivity.h"
#include "core/viewer/ModelOperations.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/UndoHistory.h"

namespace vek {

namespace {

int EditCount = 0; // applies since the dialog opened

std::vector<int32_t> SpeciesElements() {
    ContentList content;
    CellContentFromCommon(content);
    std::vector<int32_t> z;
    for (const ElementRecord& e : content) z.push_back(e.atomicNumber);
    return z;
}

void RebuildBonds(int model, const std::array<float, 3>& p) {
    CoreModelSlot& slot = ViewerModelSlots(model);
    if (slot.Atoms.size() < 2) return;
    FindBondsArgs args;
    args.AngleCheck = p[2] > 0;
    args.TolMin = p[0];
    args.TolMax = p[1];
    args.AngleLimit = p[2];
    FindBonds(slot.Atoms, &slot.Bonds, CurrentCellRecord(), args);
    UpdateViewerModel(model);
}

std::array<float, 3> Current() {
    return {BondSearchParameters.TolMin, BondSearchParameters.TolMax, BondSearchParameters.MinAngle};
}

} // namespace

void EditBondDistanceTable(int operation, std::vector<BondRangeRow>& rows, std::array<float, 3>& parameters, int& count,
                           int model) {
    if (operation < 0 || operation > 4) return;
    if (model < 1 || model > 5) return;
    const std::vector<int32_t> species = SpeciesElements();
    if (!BondDistanceTable.Allocated()) InitBondDistanceTable();
    switch (operation) {
    case 0:
        EditCount = 0;
        if (!species.empty()) ListBondRanges(species, rows, count);
        parameters = Current();
        RecordUndoState(23, 0, model);
        break;
    case 1:
    case 3: {
        if (!species.empty()) {
            const std::vector<BondRangeRow> stored(rows.begin(), rows.begin() + std::min<std::ptrdiff_t>(std::max(count, 0), static_cast<std::ptrdiff_t>(rows.size())));
            StoreBondRanges(stored);
        }
        RebuildBonds(model, parameters);
        ++EditCount;
        if (operation == 1) {
            BondSearchParameters.TolMin = parameters[0];
            BondSearchParameters.TolMax = parameters[1];
            BondSearchParameters.MinAngle = parameters[2];
            const UndoEntry& before = UndoHistory.Scratch;
            if (before.Bonds && BondArraysDiffer(*before.Bonds, ViewerModelSlots(model).Bonds) != 0) RecordUndoState(23, 1, model);
        }
        break;
    }
    case 2:
        if (EditCount > 0) {
            parameters = Current();
            RebuildBonds(model, parameters);
        }
        break;
    case 4:
        ReleaseBondDistanceTable();
        InitBondDistanceTable();
        if (!species.empty()) ListBondRanges(species, rows, count);
        parameters = {0.0f, 0.0f, 38.0f};
        RebuildBonds(model, parameters);
        break;
    default:
        break;
    }
}

} // namespace vek
