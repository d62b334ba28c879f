#include "core/viewer/ModelTransfer.h"
#include "core/model/Connectivity.h"
#include "core/model/Polyhedra.h"

#include "core/viewer/FragmentGrowth.h"
#include "core/viewer/ModelContacts.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/CurrentModel.h"
#include "core/model/MoleculePacking.h"
#include "core/util/Errors.h"

#include <algorithm>

namespace vek {

ModelSlotTable ViewerModelSlots;
ModelSlotTable DisplayModelSlot;
ModelTransferStateBlock ModelTransferState;

CoreModelSlot& ModelSlotTable::operator()(int n) {
    if (n < 1 || n > kSlots) VEK_PROGRAMMING_ERROR("ModelSlotTable");
    return Slots[static_cast<std::size_t>(n - 1)];
}

bool IsModelExpanded(int n) {
    if (n < 1 || n > 5) return false;
    ViewerState s = GetViewerState(n);
    const auto& st = ModelTransferState;
    const std::size_t k = static_cast<std::size_t>(n - 1);
    return s(2) == 1 || s(6) == 1 || s(7) == 1 || s(8) == 1 || s(9) == 1 || st.ModelPackingState[k].SeedAtom > 0 ||
           st.ModelPackedFlag[k] != 0;
}

void InitSymmetryAtomList(std::vector<AtomImage>& images, int count) {
    images.assign(static_cast<std::size_t>(std::max(count, 0)), AtomImage{});
    for (int i = 0; i < count; ++i) images[static_cast<std::size_t>(i)] = AtomImage{i + 1, 1, 1555};
}

std::vector<char> DisplayedStructureCodes(const CoreModelSlot& slot, const std::vector<AtomImage>& images) {
    std::vector<char> codes;
    if (slot.StructureCodes.empty() || slot.StructureCodes.size() != slot.Atoms.size()) return codes;
    codes.reserve(images.size());
    for (const AtomImage& im : images) {
        const int a = im.AtomNumber;
        codes.push_back(a >= 1 && a <= static_cast<int>(slot.StructureCodes.size()) ? slot.StructureCodes[static_cast<std::size_t>(a - 1)]
                                                                                 : ' ');
    }
    return codes;
}

int ViewerStyleForPlotStyle(int s) {
    switch (s) {
    case 1: return 1;
    case 2: return 4;
    case 3: return 2;
    case 6: return 5;
    case 7: return 7;
    case 8: return 6;
    default: return 5;
    }
}

void SendModelToViewer(const AtomArray& atoms, const BondArray& bonds, int ownAtoms, int coreBonds,
                       const std::vector<AtomImage>& images, int n, int modelCount, int loadMode, bool macromolecule,
                       const std::vector<char>& codes) {
    ModelTransfer t;
    t.Macromolecule = macromolecule ? 1 : 0;
    if (codes.size() == atoms.size()) t.StructureCodes = codes;
    t.Atoms = atoms;
    // Bonds of an empty model mean nothing.
    if (!atoms.empty()) t.Bonds = bonds;
    t.OwnAtomCount = ownAtoms;
    t.CoreBondCount = coreBonds;
    t.Images = images;
    t.Model = n;
    t.ModelCount = modelCount;
    t.LoadMode = loadMode;
    SetNewModelStyleService(ViewerStyleForPlotStyle(CurrentModelState.CurrentPlotStyle), n);
    if (loadMode == 1) SetViewerOrientation(CurrentModelState.ModelViewMatrix);
    for (int i = 1; i <= 6; ++i) t.Cell[static_cast<std::size_t>(i - 1)] = CrystalData.cell(i);
    t.SpaceGroup = SymmetryData.SymbolTrimmed();
    t.SymOpCount = std::max<int32_t>(SymmetryData.generalPositionCount, 1);
    t.Centric = SymmetryData.centro;
    for (int s = 1; s <= CrystalData.nSpecies && s <= kMaxSpecies; ++s) {
        t.SpeciesElement.push_back(CrystalData.speciesZ(s));
        t.SpeciesCount.push_back(CrystalData.speciesInCell(s));
        t.SpeciesSymbol.push_back(CrystalData.speciesSymbol(s));
        const float cov = CrystalData.speciesCovRadius(s);
        const float contact = CrystalData.speciesContactRadius(s);
        t.BallRadius.push_back(cov > 0 ? cov : 0.7f);
        t.VdwRadius.push_back(contact > 0 ? contact : 1.6f);
    }
    LoadModelFromCore(t);
}

void UpdateViewerModel(int n, int loadMode, int option, bool rebuild) {
    (void)option;
    if (n < 1 || n > 5) return;
    CoreModelSlot& slot = ViewerModelSlots(n);
    auto& st = ModelTransferState;
    const ViewerState view = GetViewerState(n);
    const bool hb = view(8) == 1, sc = view(9) == 1;
    if (!IsModelExpanded(n)) {
        const int na = static_cast<int>(slot.Atoms.size());
        InitSymmetryAtomList(slot.Images, na);
        SendModelToViewer(slot.Atoms, slot.Bonds, na, static_cast<int>(slot.Bonds.size()), slot.Images, n,
                          st.ViewerModelCount, loadMode, slot.Macromolecule, DisplayedStructureCodes(slot, slot.Images));
    } else {
        // The packed copy starts as the model; the contacts display adds the
        // symmetry images that form hydrogen bonds or short contacts with it.
        CoreModelSlot& packed = DisplayModelSlot(n);
        const PackingStateRecord& ps = st.ModelPackingState[static_cast<std::size_t>(n - 1)];
        const bool grow = view(7) == 1 || ps.Mode == 2;
        const GrowthRequest request = ps.SeedAtom > 0 ? GrowthRequest{2, ps.SeedAtom}
                                      : grow          ? GrowthRequest{1, 0}
                                                      : GrowthRequest{0, 0};
        // With the packing shown and no seed atom the packed arrays hold the
        // molecules packed in the viewer's box of cells; otherwise they start
        // from the model unless a seed growth continues.
        const bool packing = view(2) == 1;
        // Without a rebuild (the model transform), or when only the copies of
        // the transform expand the model, the packed arrays are sent as they
        // stand.
        const bool packedOnly = st.ModelPackedFlag[static_cast<std::size_t>(n - 1)] != 0 && !packing && !hb && !sc &&
                                !grow && ps.SeedAtom == 0 && view(6) != 1;
        const bool asTheyStand = (!rebuild || packedOnly) && !packed.Atoms.empty();
        const bool keep = asTheyStand || (!hb && !sc && !grow && ps.SeedAtom > 0 && ps.Steps > 1 && !packed.Atoms.empty());
        if (asTheyStand) {
            // nothing rebuilt
        } else if (packing && ps.SeedAtom == 0) {
            std::array<float, 3> levels{};
            int fit = 1;
            GetModelPacking(levels, fit, n);
            AtomImageArray images;
            PackMolecules(slot.Atoms, packed.Atoms, slot.Bonds, packed.Bonds, images, levels, fit);
            packed.Images.assign(images.begin(), images.end());
        } else if (!keep) {
            packed.Atoms = slot.Atoms;
            packed.Bonds = slot.Bonds;
            InitSymmetryAtomList(packed.Images, static_cast<int>(packed.Atoms.size()));
        }
        if (asTheyStand) {
        } else if (hb || sc) {
            UpdateModelContacts(slot.Atoms, slot.Bonds, st.HydrogenBonds, st.ShortContacts, packed.Atoms, packed.Bonds,
                                packed.Images, true, request, hb, sc);
        } else if (grow) {
            GrowFragment(slot.Atoms, packed.Atoms, slot.Bonds, packed.Bonds, packed.Images, nullptr, nullptr, true,
                         GrowthRequest{1, 0});
        } else if (ps.SeedAtom > 0) {
            GrowFragment(slot.Atoms, packed.Atoms, slot.Bonds, packed.Bonds, packed.Images, nullptr, nullptr, true,
                         request);
        }
        // Coordination polyhedra of the displayed model, which gains the
        // bonded images that complete them.
        if (!asTheyStand && view(6) == 1) {
            AtomImageArray images(packed.Images.begin(), packed.Images.end());
            PolyhedronArray found;
            CompleteCoordinationPolyhedra(slot.Atoms, slot.Bonds, CurrentCellRecord(), packed.Atoms, packed.Bonds, images,
                                          found, grow || hb || sc || packing || ps.SeedAtom > 0);
            packed.Images.assign(images.begin(), images.end());
            st.Polyhedra.clear();
            for (const CoordinationPolyhedron& p : found) {
                st.Polyhedra.push_back(p.VertexCount);
                st.Polyhedra.push_back(p.Centre);
                for (const auto& face : p.Faces) st.Polyhedra.insert(st.Polyhedra.end(), face.begin(), face.end());
                st.Polyhedra.push_back(p.Spare);
            }
        }
        SendModelToViewer(packed.Atoms, packed.Bonds, static_cast<int>(slot.Atoms.size()),
                          static_cast<int>(slot.Bonds.size()), packed.Images, n, st.ViewerModelCount, loadMode,
                          slot.Macromolecule, DisplayedStructureCodes(slot, packed.Images));
        // The lists go to the model they belong to; an empty list is sent
        // as such, so that the viewer drops what it showed before.
        if (view(6) == 1)
            SetModelPolyhedra(n, static_cast<int>(st.Polyhedra.size() / 27), st.Polyhedra.data());
        if (hb) SetModelContacts(n, st.HydrogenBonds.data(), static_cast<int>(st.HydrogenBonds.size()), 1);
        if (sc) SetModelContacts(n, st.ShortContacts.data(), static_cast<int>(st.ShortContacts.size()), 2);
    }
    RefreshViewerNow();
}

} // namespace vek
