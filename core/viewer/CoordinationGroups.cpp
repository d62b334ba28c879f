#include "core/viewer/CoordinationGroups.h"

#include "core/crystal/CellContents.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/AnnealingServices.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/Fragments.h"
#include "core/model/ImportServices.h"
#include "core/model/LabelNumbering.h"
#include "core/model/SymmetryImages.h"
#include "core/viewer/AtomEdits.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/UndoHistory.h"
#include "core/viewer/ViewerServices.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

int GroupEdits = 0;

CellParams CurrentCell() {
    CellParams c{};
    for (int k = 1; k <= 6; ++k) c[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    return c;
}

Vec3f RandomPoint() {
    std::vector<float> u;
    RandomNumbersInRange(u, 3, 0.0f, 1.0f);
    return Vec3f(u[0], u[1], u[2]);
}

// Atomic number of a species argument.
int ElementOfSpecies(int species) {
    if (species < 0) return -species;
    if (species >= 1 && species <= CrystalData.nSpecies) return CrystalData.speciesZ(species);
    return 0;
}

} // namespace

float NominalBondLength(int species1, int species2) {
    const int z1 = ElementOfSpecies(species1), z2 = ElementOfSpecies(species2);
    if (!BondDistanceTable.Allocated()) InitBondDistanceTable();
    const float d = z1 > 0 && z2 > 0 ? NominalBondDistance(1, std::min(z1, z2), std::max(z1, z2)) : 0.0f;
    return d > 0 ? d : 1.4f;
}

void AddCoordinationGroup(AtomArray& atoms, BondArray& bonds, int kind, int centre, int centreSpecies, int ligandSpecies,
                          int append, float distance) {
    if (kind < GroupTetrahedron || kind > GroupIsolatedAtoms) return;
    const bool appending = append == 1;
    const int operators = std::max(SymmetryData.generalPositionCount, 1);
    const bool existing = centre >= 1 && centre <= static_cast<int>(atoms.size()) && kind != GroupIsolatedAtoms;
    const int groupAtoms = kind == GroupIsolatedAtoms ? ligandSpecies
                           : kind == GroupOctahedron  ? (existing ? 6 : 7)
                                                      : (existing ? 4 : 5);
    // Species named by element join the content when absent; the species
    // codes of the model slots follow the content's new order.
    const int centreZ = ElementOfSpecies(centreSpecies), ligandZ = ElementOfSpecies(ligandSpecies);
    if (centreSpecies < 0) AddSpeciesOfElement(-centreSpecies, static_cast<float>(operators * std::max(groupAtoms, 0)));
    if (kind != GroupIsolatedAtoms && ligandSpecies < 0) AddSpeciesOfElement(-ligandSpecies, static_cast<float>(operators));
    // Positions after both additions (the second may move the first).
    auto position = [](int z) {
        for (int s = 1; s <= CrystalData.nSpecies; ++s)
            if (CrystalData.speciesZ(s) == z) return s;
        return 0;
    };
    if (centreSpecies < 0 || ligandSpecies < 0) {
        centreSpecies = position(centreZ);
        if (kind != GroupIsolatedAtoms) ligandSpecies = position(ligandZ);
    }

    const std::size_t firstNew = appending ? atoms.size() : 0;
    if (kind == GroupIsolatedAtoms) {
        if (!appending) {
            atoms.clear();
            bonds.clear();
        }
        for (int k = 0; k < ligandSpecies; ++k) {
            AtomRecord a;
            SetPosition(a, RandomPoint());
            a.SpeciesCode = centreSpecies * 10000;
            atoms.push_back(a);
        }
    } else {
        const CellParams cell = CurrentCell();
        FragmentPlacement place;
        place.M = FracMatrixOfParams(cell);
        place.Shift = existing ? PositionOf(atoms, centre) : RandomPoint();
        if (existing) {
            place.CentreAtom = centre;
            place.WithCentre = false;
        }
        AtomArray group;
        if (kind == GroupTetrahedron) BuildTetrahedron(group, distance, nullptr, nullptr, place);
        else if (kind == GroupOctahedron) BuildOctahedron(group, distance, nullptr, place);
        else BuildSquarePlane(group, distance, nullptr, place);
        for (std::size_t k = 0; k < group.size(); ++k)
            group[k].SpeciesCode = (!existing && k == 0 ? centreSpecies : ligandSpecies) * 10000;
        if (appending) {
            if (existing) {
                // A turn about the centre: the group's centroid.
                std::vector<float> u;
                RandomNumbersInRange(u, 3, 0.0f, 1.0f);
                RotateAtomsRandomly(group, u[0], u[1], u[2]);
            }
            const auto base = static_cast<int32_t>(atoms.size());
            AppendAtoms(atoms, group);
            const int32_t hub = existing ? centre : base + 1;
            for (int32_t k = existing ? 1 : 2; k <= static_cast<int32_t>(group.size()); ++k)
                bonds.push_back(MakeBond(hub, base + k, distance, 1));
        } else {
            atoms = group;
            bonds.clear();
            for (int32_t k = 2; k <= static_cast<int32_t>(group.size()); ++k) bonds.push_back(MakeBond(1, k, distance, 1));
        }
    }
    // The new atoms: occupancy, B, atomic number and labels.
    std::vector<int32_t> fresh;
    for (std::size_t i = firstNew; i < atoms.size(); ++i) {
        AtomRecord& a = atoms[i];
        a.Occupancy = 1.0f;
        a.SiteFactor = 1.0f;
        SetDefaultBfactor(a);
        SetAtomicNumberCode(a);
        a.Label = std::string(16, ' ');
        fresh.push_back(static_cast<int32_t>(i + 1));
    }
    if (!fresh.empty()) LabelAtomsBySpecies(atoms, fresh);
}

void EditCoordinationGroups(int operation, int model, int kind, int& centreSpecies, int& ligandSpecies, int centre,
                            float distance, int append) {
    if (model < 1 || model > ModelSlotTable::kSlots) return;
    CoreModelSlot& slot = ViewerModelSlots(model);
    switch (operation) {
    case 0: {
        GroupEdits = 0;
        RecordUndoState(21, 0, model);
        const int n = CrystalData.nSpecies;
        if (n <= 1) {
            centreSpecies = ligandSpecies = n;
        } else {
            centreSpecies = n;
            ligandSpecies = n - 1;
            for (int s = 1; s <= n; ++s)
                if (CrystalData.speciesZ(s) == 8) ligandSpecies = s;
        }
        break;
    }
    case 3:
        ++GroupEdits;
        AddCoordinationGroup(slot.Atoms, slot.Bonds, kind, centre, centreSpecies, ligandSpecies, append, distance);
        UpdateViewerModel(model);
        if (kind == GroupIsolatedAtoms) {
            RecordUndoState(21, 1, model);
            if (model == 1) SyncMainModelToCore(slot.Atoms, slot.Bonds);
        }
        break;
    case 1:
        if (GroupEdits > 0) {
            RecordUndoState(21, 1, model);
            if (model == 1) SyncMainModelToCore(slot.Atoms, slot.Bonds);
        }
        break;
    case 2: {
        GroupEdits = 0;
        const UndoEntry& e = UndoHistory.Scratch;
        if (e.Model >= 1 && e.Model <= ModelSlotTable::kSlots) {
            auto& state = ModelTransferState.ModelPackingState[static_cast<std::size_t>(e.Model - 1)];
            if (state.Steps > 1) state.Steps = 1;
            CoreModelSlot& saved = ViewerModelSlots(e.Model);
            if (e.Atoms) saved.Atoms = *e.Atoms;
            if (e.Bonds) saved.Bonds = *e.Bonds;
            ClearMeasurementMarks();
        }
        UpdateViewerModel(model);
        break;
    }
    default: break;
    }
}

} // namespace vek
