#include "core/viewer/PropertyEdits.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/model/Connectivity.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/GeometryEditing.h"
#include "core/viewer/AtomEdits.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/UndoHistory.h"
#include "core/viewer/ViewerServices.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace vek {

namespace {

constexpr int kEditCode = 25; // "edit structure"

int AtomEdits = 0, BondEdits = 0, AngleEdits = 0, TorsionEdits = 0;
AngleArray EditedAngles;

bool ValidModel(int model) { return model >= 1 && model <= ModelSlotTable::kSlots; }

void Open(int model, int& count) {
    RecordUndoState(kEditCode, 0, model);
    count = 0;
}

void Show(int model) {
    ClearMeasurementMarks();
    UpdateViewerModel(model);
}

void Commit(int model) {
    RecordUndoState(kEditCode, 1, model);
    const CoreModelSlot& slot = ViewerModelSlots(model);
    if (model == 1) SyncMainModelToCore(slot.Atoms, slot.Bonds);
}

// The model named by the scratch entry gets its atoms and bonds from
// opening back.
void Restore() {
    const UndoEntry& e = UndoHistory.Scratch;
    if (!ValidModel(e.Model)) return;
    auto& state = ModelTransferState.ModelPackingState[static_cast<std::size_t>(e.Model - 1)];
    if (state.Steps > 1) state.Steps = 1;
    CoreModelSlot& slot = ViewerModelSlots(e.Model);
    if (e.Atoms) slot.Atoms = *e.Atoms;
    if (e.Bonds) slot.Bonds = *e.Bonds;
    ClearMeasurementMarks();
}

int ElementIndexOf(const AtomRecord& a) {
    const int z = AtomicNumberOf(a);
    if (z < 1 || z >= static_cast<int>(ElementTable.byNumber.size()) || ElementTable.count == 0) return 0;
    return ElementTable.byNumber[static_cast<std::size_t>(z)];
}

bool Differs(float a, float b) { return std::fabs(a - b) >= 1e-5f; }

} // namespace

int ApplyAtomRows(AtomArray& atoms, const AtomArray& rows) {
    int changed = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const AtomRecord& r = rows[i];
        if (i >= atoms.size()) {
            atoms.push_back(r);
            ++changed;
            continue;
        }
        AtomRecord& a = atoms[i];
        auto take = [&](float& v, float w) {
            if (Differs(v, w)) {
                v = w;
                ++changed;
            }
        };
        take(a.X, r.X);
        take(a.Y, r.Y);
        take(a.Z, r.Z);
        take(a.Biso, r.Biso);
        for (std::size_t k = 0; k < 6; ++k) take(a.Uaniso[k], r.Uaniso[k]);
        take(a.Occupancy, r.Occupancy);
        take(a.SiteFactor, r.SiteFactor);
        if (a.SpeciesCode != r.SpeciesCode) {
            a.SpeciesCode = r.SpeciesCode;
            ++changed;
        }
        if (a.Label != r.Label) {
            a.Label = r.Label;
            ++changed;
        }
    }
    return changed;
}

void EditAtomProperties(int operation, AtomArray& rows, int model) {
    if (!ValidModel(model)) return;
    CoreModelSlot& slot = ViewerModelSlots(model);
    if (operation < 0) {
        const int k = -operation;
        if (k <= static_cast<int>(slot.Atoms.size())) {
            TrimExtendedImage(slot.Atoms, slot.Bonds, std::set<int32_t>{k});
            UpdateViewerModel(model);
            ++AtomEdits;
        }
        ClearMeasurementMarks();
        return;
    }
    switch (operation) {
    case EditOpen:
        Open(model, AtomEdits);
        if (rows.size() > slot.Atoms.size()) rows.resize(slot.Atoms.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i] = slot.Atoms[i];
            rows[i].Element = ElementIndexOf(slot.Atoms[i]);
        }
        break;
    case EditAccept:
    case EditApply:
        AtomEdits += ApplyAtomRows(slot.Atoms, rows);
        Show(model);
        if (operation == EditAccept && AtomEdits > 0) Commit(model);
        break;
    case EditCancel:
        AtomEdits = 0;
        Restore();
        UpdateViewerModel(model);
        break;
    default: break;
    }
}

void EditBondProperties(int operation, BondArray& rows, int model, int bond) {
    if (!ValidModel(model)) return;
    CoreModelSlot& slot = ViewerModelSlots(model);
    switch (operation) {
    case EditOpen:
        Open(model, BondEdits);
        rows = slot.Bonds;
        break;
    case EditApply: {
        if (bond < 1 || bond > static_cast<int>(rows.size()) || bond > static_cast<int>(slot.Bonds.size())) return;
        CellParams cell{};
        for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
        const Mat3f g = CellMetricTensor(cell);
        SetBondLength(slot.Atoms, slot.Bonds, bond, rows[static_cast<std::size_t>(bond - 1)].Length, g);
        // Moving atoms changes the neighbouring bonds too.
        for (std::size_t k = 0; k < slot.Bonds.size(); ++k) {
            BondRecord& b = slot.Bonds[k];
            b.Length = MetricDistance(PositionOf(slot.Atoms, b.Atom1), PositionOf(slot.Atoms, b.Atom2), g);
            if (k < rows.size()) rows[k].Length = b.Length;
        }
        Show(model);
        ++BondEdits;
        break;
    }
    case EditAccept:
        if (BondEdits > 0) Commit(model);
        break;
    case EditCancel:
        if (BondEdits > 0) Restore();
        UpdateViewerModel(model);
        BondEdits = 0;
        break;
    default: break;
    }
}

void EditAngleProperties(int operation, AngleArray& rows, int model, int angle) {
    if (!ValidModel(model)) return;
    CoreModelSlot& slot = ViewerModelSlots(model);
    switch (operation) {
    case EditOpen:
        Open(model, AngleEdits);
        EditedAngles.clear();
        BuildBondAngleList(slot.Bonds, slot.Atoms, EditedAngles);
        break;
    case EditApply: {
        if (angle < 1 || angle > static_cast<int>(EditedAngles.size()) || angle > static_cast<int>(rows.size())) return;
        SetBondAngle(angle, EditedAngles, slot.Atoms, slot.Bonds, rows[static_cast<std::size_t>(angle - 1)].Angle,
                     CurrentCellRecord());
        ++AngleEdits;
        rows = EditedAngles;
        Show(model);
        break;
    }
    case EditAccept:
        if (AngleEdits >= 1) Commit(model);
        break;
    case EditCancel:
        if (AngleEdits > 0) Restore();
        UpdateViewerModel(model);
        EditedAngles.clear();
        AngleEdits = 0;
        break;
    default: break;
    }
}

void EditTorsionProperties(int operation, TorsionArray& rows, int torsion, int model) {
    if (!ValidModel(model)) return;
    CoreModelSlot& slot = ViewerModelSlots(model);
    switch (operation) {
    case EditOpen: Open(model, TorsionEdits); break;
    case EditApply: {
        if (torsion < 1 || torsion > static_cast<int>(rows.size())) return;
        Torsion& t = rows[static_cast<std::size_t>(torsion - 1)];
        // The row holds the angle asked for; the turn starts from the
        // angle the atoms make now.
        const auto n = static_cast<int32_t>(slot.Atoms.size());
        if (t.Atom1 < 1 || t.Atom2 < 1 || t.Atom3 < 1 || t.Atom4 < 1 || t.Atom1 > n || t.Atom2 > n || t.Atom3 > n || t.Atom4 > n)
            return;
        CellParams cell{};
        for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
        const Mat3f orth = OrthMatrix_AstarX(cell);
        auto at = [&](int32_t a) {
            const AtomRecord& r = slot.Atoms[static_cast<std::size_t>(a - 1)];
            return orth * Vec3f(r.X, r.Y, r.Z);
        };
        const float target = t.Angle;
        t.Angle = TorsionAngle(at(t.Atom1), at(t.Atom2), at(t.Atom3), at(t.Atom4));
        if (SetTorsionAngle(t, slot.Atoms, slot.Bonds, target, CurrentCellRecord())) {
            ++TorsionEdits;
            Show(model);
        }
        break;
    }
    case EditAccept:
        if (TorsionEdits >= 1) Commit(model);
        break;
    case EditCancel:
        if (TorsionEdits > 0) Restore();
        UpdateViewerModel(model);
        TorsionEdits = 0;
        break;
    default: break;
    }
}

} // namespace vek
