// The core's model slots of the viewer and their hand-over: slot n holds
// the model that the viewer shows as model n (1..5), the packed table the
// expanded copy shown when the model needs symmetry, growth or contacts.
#pragma once

#include "core/model/ModelRecords.h"
#include "core/model/ModelSlots.h"
#include "core/viewer/ViewerServices.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vek {

// One model: atoms, bonds (atom numbers from 1) and the image of each atom.
struct CoreModelSlot {
    AtomArray Atoms;
    BondArray Bonds;
    std::vector<AtomImage> Images;
    std::array<int32_t, 10> Flags{};
    // A macromolecule read from a file with standard residues, and the
    // structure code of each atom the file gave (HELIX and SHEET ranges;
    // empty when none).
    bool Macromolecule = false;
    std::vector<char> StructureCodes;
};

struct ModelSlotTable {
    static constexpr int kSlots = 5;
    std::array<CoreModelSlot, kSlots> Slots;
    // n = 1..5; anything else is a programming error.
    CoreModelSlot& operator()(int n);
    void Reset() { *this = ModelSlotTable{}; }
};
extern ModelSlotTable ViewerModelSlots;
extern ModelSlotTable DisplayModelSlot;

// Mode (0 none, 1 contacts from one atom, 2 from a molecule), seed atom
// (packed atom number, 0 none) and steps of the contact expansion.
struct PackingStateRecord {
    int32_t Mode = 0, SeedAtom = 0, Steps = 0;
};

struct ModelTransferStateBlock {
    std::array<PackingStateRecord, 5> ModelPackingState{};
    std::array<int32_t, 5> ModelPackedFlag{};
    int32_t ViewerModelCount = 1;
    // Lists of the last model transferred with the feature on.
    std::vector<ContactRecord> HydrogenBonds, ShortContacts;
    std::vector<int32_t> Polyhedra; // 27 words per polyhedron
    void Reset() { *this = ModelTransferStateBlock{}; }
};
extern ModelTransferStateBlock ModelTransferState;

// Symmetry, polyhedra, growth, hydrogen bonds or short contacts shown for
// model n, a seed atom set, or the packed display forced.
bool IsModelExpanded(int n);

// Each atom its own image: atom number, operator 1, symmetry code 1555.
void InitSymmetryAtomList(std::vector<AtomImage>& images, int count);

// Makes the viewer show slot n (mode 2 by default; 1 also hands over the
// orientation of the 2D display). option 101: contacts without growth.
void UpdateViewerModel(int n, int loadMode = 2, int option = 0, bool rebuild = true);

// Hands one structure to the viewer as model n: title, display style of a
// new model, orientation (applyView 1), cell, species and symmetry of the
// run, then the viewer's loader. ownAtoms and coreBonds: how many of the
// atoms and bonds belong to the model itself.
// macromolecule and codes (one per displayed atom, or empty) go with the
// structure to the viewer's residue model.
void SendModelToViewer(const AtomArray& atoms, const BondArray& bonds, int ownAtoms, int coreBonds,
                       const std::vector<AtomImage>& images, int n, int modelCount, int loadMode,
                       bool macromolecule = false, const std::vector<char>& codes = {});

// The structure codes of the displayed atoms of slot n (the code of each
// image's source atom); empty when the slot keeps none for its atoms.
std::vector<char> DisplayedStructureCodes(const CoreModelSlot& slot, const std::vector<AtomImage>& images);

// Style of a new viewer model for the 2D display's plot style (1-based).
int ViewerStyleForPlotStyle(int plotStyle);

} // namespace vek
