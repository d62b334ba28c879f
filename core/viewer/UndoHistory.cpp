#include "core/viewer/UndoHistory.h"

#include "core/crystal/CrystalData.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/ViewerHydrogens.h"
#include "core/viewer/ViewerServices.h"

#include <algorithm>

namespace vek {

UndoHistoryBlock UndoHistory;

namespace {

const char* const kNames[33] = {"delete",         "add bonds",   "change species", "build bonds",   "assemble residues",
                                "rename",         "sort by specie", "renumber",    "complete",      "regularize",
                                "enantiomorph",   "add hydrogens", "add hydrogens", "add hydrogens", "add hydrogens",
                                "add hydrogens",  "add hydrogens", "add hydrogens", "add hydrogens", "add hydrogens",
                                "import",         "add fragments", "modify bonds",  "move atoms",    "edit structure",
                                "RBM",            "Fourier",     "Normalising",    "duplicate",     "",
                                "Delete Duplicates", "add atom", "transform"};

enum class Saves { AtomsBonds, Bonds, Atoms, WithContents, Hydrogens, Nothing };

Saves WhatCodeSaves(int code) {
    switch (code) {
    case 2: case 4: case 23: return Saves::Bonds;
    case 6: case 8: case 11: return Saves::Atoms;
    case 28: return Saves::Hydrogens;
    case 30: return Saves::Nothing;
    default: break;
    }
    if ((code >= 12 && code <= 22) || code == 32) return Saves::WithContents;
    return Saves::AtomsBonds;
}

void LimitSteps(int model) {
    if (model < 1 || model > 5) return;
    auto& s = ModelTransferState.ModelPackingState[static_cast<std::size_t>(model - 1)];
    if (s.Steps > 0) s.Steps = 1;
}

std::vector<ContentEntry> SavedContents() {
    std::vector<ContentEntry> c;
    for (int s = 1; s <= CrystalData.nSpecies; ++s)
        c.push_back({CrystalData.speciesZ(s), CrystalData.speciesInCell(s), CrystalData.speciesSymbol(s)});
    return c;
}

void PutContentsBack(const UndoEntry& e) {
    CrystalData.nSpecies = e.SpeciesCount;
    if (!e.Contents) return;
    int s = 1;
    for (const ContentEntry& c : *e.Contents) {
        if (s > kMaxSpecies) break;
        CrystalData.speciesZ(s) = c.Z;
        CrystalData.speciesInCell(s) = c.Count;
        CrystalData.speciesSymbol(s) = c.Symbol;
        ++s;
    }
}

} // namespace

std::string OperationName(int code) {
    std::string name = (code >= 1 && code <= 33) ? kNames[code - 1] : "";
    name.resize(17, ' ');
    return name;
}

void CopyUndoState(int code, int mode, UndoEntry& e, int model) {
    const Saves what = WhatCodeSaves(code);
    if (mode == 0) {
        CoreModelSlot& slot = ViewerModelSlots(model);
        e.Model = model;
        e.Atoms.reset();
        e.Bonds.reset();
        e.Contents.reset();
        switch (what) {
        case Saves::AtomsBonds: e.Atoms = slot.Atoms; e.Bonds = slot.Bonds; break;
        case Saves::Bonds: e.Bonds = slot.Bonds; break;
        case Saves::Atoms: e.Atoms = slot.Atoms; break;
        case Saves::WithContents:
            e.Atoms = slot.Atoms;
            e.Bonds = slot.Bonds;
            e.SpeciesCount = CrystalData.nSpecies;
            if (e.SpeciesCount > 0) e.Contents = SavedContents();
            break;
        case Saves::Hydrogens: {
            AtomArray h;
            SaveHydrogenRecords(slot.Atoms, h);
            if (!h.empty()) e.Atoms = std::move(h);
            break;
        }
        case Saves::Nothing: break;
        }
        e.Macromolecule = slot.Macromolecule;
        e.StructureCodes = slot.StructureCodes;
        return;
    }
    if (e.Model < 1 || e.Model > 5) return;
    CoreModelSlot& slot = ViewerModelSlots(e.Model);
    switch (what) {
    case Saves::Nothing: return;
    case Saves::Bonds:
        if (e.Bonds) slot.Bonds = *e.Bonds;
        return;
    case Saves::Hydrogens: {
        // The hydrogen records go back over the slot's hydrogens in order.
        if (e.Atoms) RestoreHydrogenRecords(slot.Atoms, *e.Atoms);
        break;
    }
    case Saves::WithContents:
        PutContentsBack(e);
        [[fallthrough]];
    default:
        if (e.Atoms) {
            slot.Atoms = *e.Atoms;
            slot.Macromolecule = e.Macromolecule;
            slot.StructureCodes = e.StructureCodes;
        }
        if (e.Bonds) slot.Bonds = *e.Bonds;
        LimitSteps(e.Model);
        break;
    }
    ClearMeasurementMarks();
}

void ResizeUndoArray(int n) {
    UndoHistory.Entries.resize(static_cast<std::size_t>(std::max(n, 0)));
    UndoHistory.Entries.shrink_to_fit();
}

void RecordUndoState(int code, int mode, int model) {
    UndoHistoryBlock& h = UndoHistory;
    if (mode == 0) {
        h.Scratch.Code = code;
        CopyUndoState(code, 0, h.Scratch, model);
        return;
    }
    if (mode != 1) return;
    int c = h.P;
    if (c % 2 == 1) {
        --c;
        h.P = c;
    }
    h.N = c + 1;
    ResizeUndoArray(c + 2);
    h.P = c + 1;
    h.Entries[static_cast<std::size_t>(h.P - 1)] = h.Scratch;
    h.P = h.N = c + 2;
    UndoEntry& after = h.Entries[static_cast<std::size_t>(h.P - 1)];
    after.Code = code;
    UpdateUndoLabels(h.P, 0);
    CopyUndoState(code, 0, after, model);
}

void UpdateUndoLabels(int p, int d) {
    const UndoHistoryBlock& h = UndoHistory;
    auto name = [&](int i) {
        return (i >= 1 && i <= h.N) ? OperationName(h.Entries[static_cast<std::size_t>(i - 1)].Code)
                                    : OperationName(0);
    };
    if (h.N == 0) {
        SetUndoRedoLabel(0, 0, " ");
        SetUndoRedoLabel(1, 0, " ");
    } else if (p == h.N) {
        SetUndoRedoLabel(0, 1, name(p).c_str());
        SetUndoRedoLabel(1, 0, " ");
    } else if (p == 1) {
        SetUndoRedoLabel(0, 0, " ");
        SetUndoRedoLabel(1, 1, name(1).c_str());
    } else if (d == 1) {
        SetUndoRedoLabel(0, 1, name(p).c_str());
        SetUndoRedoLabel(1, 1, name(p + 1).c_str());
    } else if (d == -1) {
        SetUndoRedoLabel(0, 1, name(p - 1).c_str());
        SetUndoRedoLabel(1, 1, name(p).c_str());
    }
}

bool UndoRedoStep(int direction) {
    UndoHistoryBlock& h = UndoHistory;
    int p = h.P;
    if (direction == -1) p -= (p % 2 == 0) ? 1 : 2;
    else p += (p % 2 == 0) ? 2 : 1;
    // Steps that would leave 1..N are refused: the history stays as it is.
    if (p < 1 || p > h.N) return false;
    h.P = p;
    UpdateUndoLabels(p, direction == -1 ? -1 : 1);
    UndoEntry& e = h.Entries[static_cast<std::size_t>(p - 1)];
    const int m = e.Model;
    if (m < 1 || m > 5) return false;
    CopyUndoState(e.Code, 1, e, m);
    ModelTransferState.ModelPackedFlag[static_cast<std::size_t>(m - 1)] = 0;
    UpdateViewerModel(m);
    if (m == 1) SyncMainModelToCore(ViewerModelSlots(m).Atoms, ViewerModelSlots(m).Bonds);
    return true;
}

void ResetUndoHistory() {
    UndoHistory.N = 0;
    UndoHistory.P = 0;
    ResizeUndoArray(0);
    SetUndoRedoLabel(0, 0, " ");
    SetUndoRedoLabel(1, 0, " ");
}

} // namespace vek
