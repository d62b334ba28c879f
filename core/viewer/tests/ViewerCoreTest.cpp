// The core side of the viewer without a window: the hand-over of a model
// slot, the operation dispatcher and the undo history, against a recording
// stand-in for the viewer's services.
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/model/ReflectionRecords.h"
#include "core/crystal/CellContents.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/BondArrays.h"
#include "core/model/BondDistanceTable.h"
#include "core/crystal/ElementTable.h"
#include "core/util/Text.h"
#include "core/viewer/ModelActions.h"
#include "core/viewer/CrystalInfo.h"
#include "core/model/Torsions.h"
#include "core/viewer/ModelOperations.h"
#include "core/viewer/CoordinationGroups.h"
#include "core/viewer/PropertyEdits.h"
#include "core/crystal/SpaceGroupFromOps.h"
#include "core/model/ImportCrystalState.h"
#include "core/viewer/ModelListings.h"
#include "core/viewer/BondSettings.h"
#include "core/viewer/ContactSearch.h"
#include "core/viewer/HydrogenDistances.h"
#include "core/model/HydrogenGeometry.h"
#include "core/viewer/ViewerFileServices.h"
#include "core/model/StructureExport.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/UndoHistory.h"
#include "core/viewer/ViewerHydrogens.h"
#include "core/viewer/ViewerInterface.h"
#include "core/viewer/ViewerServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

namespace vek {
namespace {

// What the stand-in viewer saw.
struct Seen {
    bool created = false;
    std::vector<ModelTransfer> loads;
    std::string undoLabel, redoLabel;
    int undoCount = -1, redoCount = -1;
    std::string title, fileName, status;
    int refreshes = 0;
    int contactModel = 0, contactCount = -1, contactKind = 0;
    int hbondsOn = 0;
    int packingOn = 0;
} seen;

ViewerServiceTable FakeViewer() {
    ViewerServiceTable t;
    t.CreateViewer = [] { seen.created = true; };
    t.ViewerWindowShown = [] { return seen.created ? 1 : 0; };
    t.SetViewerTitle = [](const char* s) { seen.title = s; };
    t.SetModelFileName = [](const char* s, int) { seen.fileName = s; };
    t.SetViewerStatusText = [](const char* s) { seen.status = s; };
    t.SetUndoRedoLabel = [](int kind, int count, const char* text) {
        (kind == 0 ? seen.undoLabel : seen.redoLabel) = std::string(kind == 0 ? "Undo " : "Redo ") + text;
        (kind == 0 ? seen.undoCount : seen.redoCount) = count;
    };
    t.GetViewerState = [](ViewerState& s, int) {
        s = ViewerState{};
        s.Values[2] = 5;
        s.Values[1] = seen.packingOn;
        s.Values[7] = seen.hbondsOn;
    };
    t.SetModelContacts = [](int model, const ContactRecord*, int count, int kind) {
        seen.contactModel = model;
        seen.contactCount = count;
        seen.contactKind = kind;
    };
    t.LoadModelFromCore = [](const ModelTransfer& m) { seen.loads.push_back(m); };
    t.RefreshViewerNow = [] { ++seen.refreshes; };
    return t;
}

AtomRecord Atom(const char* label, float x, float y, float z, int element, int species) {
    AtomRecord a;
    a.X = x;
    a.Y = y;
    a.Z = z;
    a.ZCode = element * 10000.0f;
    a.SpeciesCode = species * 10000;
    a.Label = std::string(label);
    a.Label.resize(16, ' ');
    return a;
}

// Three atoms in a 10 Å cube cell: C1-O1 at 1.4 Å, H1 far away.
AtomArray ThreeAtoms() {
    return {Atom("C1", 0.1f, 0.1f, 0.1f, 6, 1), Atom("O1", 0.24f, 0.1f, 0.1f, 8, 2), Atom("H1", 0.6f, 0.6f, 0.6f, 1, 3)};
}

// Distance of two atoms in the 10 Å cube cell of these tests.
float Distance(const AtomRecord& p, const AtomRecord& q) {
    const Vec3f d = (PositionOf(q) - PositionOf(p)) * 10.0f;
    return std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
}

bool SameAtoms(const AtomArray& a, const AtomArray& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], offsetof(AtomRecord, Label)) != 0 || a[i].Label != b[i].Label) return false;
    return true;
}

class ViewerCoreTest : public ::testing::Test {
protected:
    ViewerServiceTable table = FakeViewer();
    void SetUp() override {
        seen = Seen{};
        ViewerModelSlots.Reset();
        DisplayModelSlot.Reset();
        ModelTransferState.Reset();
        UndoHistory.Reset();
        CrystalData.Reset();
        for (int k = 1; k <= 3; ++k) CrystalData.cell(k) = 10.0f;
        for (int k = 4; k <= 6; ++k) CrystalData.cell(k) = 90.0f;
        InstallViewerServices(&table);
        if (ElementTable.count == 0)
            ASSERT_EQ(ReadElementConfiguration(std::string(VEK_SOURCE_DIR) + "/data/Vek.xen"), 0);
    }
    void TearDown() override { InstallViewerServices(nullptr); }
};

TEST_F(ViewerCoreTest, WithoutAViewerEveryServiceAnswersNoWindow) {
    InstallViewerServices(nullptr);
    OpenViewerWindow(std::string("sucrose"));
    EXPECT_FALSE(ViewerIsVisible());
    for (int item = 1; item <= 9; ++item) EXPECT_EQ(GetViewerStateItem(item, 1), 0);
    const AtomArray atoms = ThreeAtoms();
    const BondArray bonds;
    ShowStructureInViewer(atoms, &bonds);
    EXPECT_TRUE(ViewerModelSlots(1).Atoms.empty()); // hidden viewer: the slot is left alone
}

TEST_F(ViewerCoreTest, ShowStructureStoresTheSlotAndHandsItOver) {
    OpenViewerWindow(std::string("sucrose.res   "));
    EXPECT_EQ(seen.title, "sucrose.res");
    EXPECT_EQ(seen.fileName, "sucrose.res");
    EXPECT_EQ(seen.undoLabel, "Undo  ");
    EXPECT_EQ(seen.undoCount, 0);
    const AtomArray atoms = ThreeAtoms();
    const std::vector<BondTriple> triples{{1, 2, 0}, {2, 3, -1}};
    ShowStructureInViewer(atoms, nullptr, &triples, 2);
    ASSERT_EQ(seen.loads.size(), 1u);
    const ModelTransfer& t = seen.loads[0];
    EXPECT_EQ(t.Model, 2);
    EXPECT_EQ(t.OwnAtomCount, 3);
    ASSERT_EQ(t.Bonds.size(), 1u); // the negative triple gives no bond
    EXPECT_EQ(t.Bonds[0].Atom1, 1);
    EXPECT_EQ(t.Bonds[0].Atom2, 2);
    ASSERT_EQ(t.Images.size(), 3u);
    EXPECT_EQ(t.Images[2].AtomNumber, 3);
    EXPECT_EQ(t.Images[2].SymCode, 1555);
    EXPECT_FLOAT_EQ(t.Cell[0], 10.0f);
    EXPECT_TRUE(SameAtoms(ViewerModelSlots(2).Atoms, atoms));
    EXPECT_GE(seen.refreshes, 1);
    // Neither bonds nor triples: model 2 is shown again from its slot.
    ShowStructureInViewer(AtomArray{}, nullptr, nullptr, 2);
    ASSERT_EQ(seen.loads.size(), 2u);
    EXPECT_EQ(seen.loads[1].Atoms.size(), 3u);
}

TEST_F(ViewerCoreTest, CodesThatDoNothingLeaveTheHistoryAlone) {
    OpenViewerWindow();
    ViewerModelSlots(1).Atoms = ThreeAtoms();
    for (int code : {0, 33, 40, 21, 23, 25, 26, 27, 28, 30}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(DoModelOperation({}, {}, 0, code, 0.6f, 1, 0, ""), 1);
        EXPECT_EQ(UndoHistory.N, 0);
    }
    EXPECT_EQ(DoModelOperation({}, {}, 0, 1, 0.6f, 1, 0, ""), 1); // nothing selected
    EXPECT_EQ(DoModelOperation({}, {}, 0, 4, 0.6f, 0, 0, ""), 1); // model 0 refused
    EXPECT_EQ(DoModelOperation({}, {}, 0, 4, 0.6f, 6, 0, ""), 1); // model 6 refused
    EXPECT_EQ(UndoHistory.N, 0);
    // Fragments from a file that cannot be read: nothing changes.
    EXPECT_EQ(DoModelOperation({0}, {}, 0, 22, 0.6f, 1, 0, ::testing::TempDir() + "missing.xyz   "), 1);
    EXPECT_TRUE(SameAtoms(ViewerModelSlots(1).Atoms, ThreeAtoms()));
    EXPECT_EQ(UndoHistory.N, 0);
}

TEST_F(ViewerCoreTest, BuildBondsUndoAndRedoRestoreTheSlotExactly) {
    OpenViewerWindow();
    CoreModelSlot& slot = ViewerModelSlots(1);
    slot.Atoms = ThreeAtoms();
    const BondArray before = slot.Bonds;
    ASSERT_EQ(DoModelOperation({}, {}, 0, 4, 0.6f, 1, 0, ""), 0);
    ASSERT_EQ(slot.Bonds.size(), 1u); // C1-O1 only
    const BondArray after = slot.Bonds;
    EXPECT_EQ(UndoHistory.N, 2);
    EXPECT_EQ(UndoHistory.P, 2);
    EXPECT_EQ(seen.undoLabel, "Undo build bonds      ");
    EXPECT_EQ(seen.undoCount, 1);
    EXPECT_EQ(seen.redoCount, 0);
    // The bonds already match the distances: result 1, no new entry.
    EXPECT_EQ(DoModelOperation({}, {}, 0, 4, 0.6f, 1, 0, ""), 1);
    EXPECT_EQ(UndoHistory.N, 2);

    ASSERT_TRUE(UndoRedoStep(-1));
    EXPECT_EQ(UndoHistory.P, 1);
    EXPECT_EQ(slot.Bonds.size(), before.size());
    EXPECT_EQ(seen.undoCount, 0);
    EXPECT_EQ(seen.redoLabel, "Redo build bonds      ");
    EXPECT_FALSE(UndoRedoStep(-1)); // refused at the start
    EXPECT_EQ(UndoHistory.P, 1);

    ASSERT_TRUE(UndoRedoStep(1));
    EXPECT_EQ(UndoHistory.P, 2);
    ASSERT_EQ(slot.Bonds.size(), after.size());
    EXPECT_EQ(slot.Bonds[0].Atom1, after[0].Atom1);
    EXPECT_EQ(slot.Bonds[0].Atom2, after[0].Atom2);
    EXPECT_FALSE(UndoRedoStep(1)); // refused at the end
}

TEST_F(ViewerCoreTest, ANewOperationAfterUndoDropsTheRedoPart) {
    OpenViewerWindow();
    CoreModelSlot& slot = ViewerModelSlots(1);
    slot.Atoms = ThreeAtoms();
    const AtomArray original = slot.Atoms;
    ASSERT_EQ(DoModelOperation({1, 3}, {}, 0, 2, 0.6f, 1, 0, ""), 0);   // add bond 1-3
    ASSERT_EQ(DoModelOperation({2, 3}, {}, 0, 2, 0.6f, 1, 0, ""), 0);   // add bond 2-3
    ASSERT_EQ(DoModelOperation({3}, {}, 0, 1, 0.6f, 1, 0, ""), 0);      // delete H1
    EXPECT_EQ(UndoHistory.N, 6);
    EXPECT_EQ(slot.Atoms.size(), 2u);
    EXPECT_TRUE(slot.Bonds.empty());
    ASSERT_TRUE(UndoRedoStep(-1));
    EXPECT_EQ(UndoHistory.P, 5);
    EXPECT_TRUE(SameAtoms(slot.Atoms, original)); // the deleted atom is back, byte for byte
    EXPECT_EQ(slot.Bonds.size(), 2u);
    ASSERT_TRUE(UndoRedoStep(-1));
    EXPECT_EQ(UndoHistory.P, 3);
    EXPECT_EQ(slot.Bonds.size(), 1u);
    EXPECT_EQ(seen.undoLabel, "Undo add bonds        ");
    EXPECT_EQ(seen.redoLabel, "Redo add bonds        ");
    ASSERT_EQ(DoModelOperation({1, 2}, {}, 0, 2, 0.6f, 1, 0, ""), 0);
    EXPECT_EQ(UndoHistory.N, 4);
    EXPECT_EQ(UndoHistory.P, 4);
    EXPECT_EQ(UndoHistory.Entries.size(), 4u);
    EXPECT_EQ(UndoHistory.Entries[0].Code, 2);
    EXPECT_EQ(UndoHistory.Entries[3].Code, 2);
    // Opening the viewer again empties the history.
    OpenViewerWindow();
    EXPECT_EQ(UndoHistory.N, 0);
    EXPECT_TRUE(UndoHistory.Entries.empty());
}

TEST_F(ViewerCoreTest, OperationOnModelTwoChangesOnlySlotTwo) {
    OpenViewerWindow();
    ViewerModelSlots(2).Atoms = ThreeAtoms();
    ViewerModelSlots(1).Atoms = ThreeAtoms();
    ASSERT_EQ(DoModelOperation({}, {}, 0, 4, 0.6f, 2, 0, ""), 0);
    EXPECT_EQ(ViewerModelSlots(2).Bonds.size(), 1u);
    EXPECT_TRUE(ViewerModelSlots(1).Bonds.empty());
    EXPECT_EQ(UndoHistory.Entries[1].Model, 2);
}

// With hydrogen bonds shown the model is sent packed, and its (empty)
// hydrogen-bond list goes to that model, not to whichever is current.
TEST_F(ViewerCoreTest, ContactListsGoToTheModelSentEvenWhenEmpty) {
    OpenViewerWindow();
    seen.hbondsOn = 1;
    ViewerModelSlots(2).Atoms = ThreeAtoms();
    EXPECT_TRUE(IsModelExpanded(2));
    UpdateViewerModel(2);
    EXPECT_EQ(seen.contactModel, 2);
    EXPECT_EQ(seen.contactCount, 0);
    EXPECT_EQ(seen.contactKind, 1);
    ASSERT_FALSE(seen.loads.empty());
    EXPECT_EQ(seen.loads.back().OwnAtomCount, 3);
}

TEST_F(ViewerCoreTest, PlotStylesGiveViewerStyles) {
    const int expected[9][2] = {{1, 1}, {2, 4}, {3, 2}, {4, 5}, {5, 5}, {6, 5}, {7, 7}, {8, 6}, {0, 5}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e[0]);
        EXPECT_EQ(ViewerStyleForPlotStyle(e[0]), e[1]);
    }
}

// Cell contents C, O, H (species 1, 2, 3) in P 1 for the label edits.
class AtomEditTest : public ViewerCoreTest {
protected:
    void SetUp() override {
        ViewerCoreTest::SetUp();
        ContentList content;
        for (int z : {6, 8, 1}) {
            const float count = 1;
            AddContentEntry(content, z, &count);
        }
        CellContentToCommon(content);
        ASSERT_EQ(CrystalData.nSpecies, 3);
        ASSERT_EQ(CrystalData.speciesZ(3), 8); // the crystal data order species by Z
        // Species codes after that order: H 1, C 2, O 3.
        AtomArray atoms = ThreeAtoms();
        atoms[0].SpeciesCode = 20000;
        atoms[1].SpeciesCode = 30000;
        atoms[2].SpeciesCode = 10000;
        ViewerModelSlots(1).Atoms = atoms;
        OpenViewerWindow();
    }
    std::string Label(int a) const { return std::string(Trimmed(ViewerModelSlots(1).Atoms[static_cast<std::size_t>(a - 1)].Label)); }
    // Undo gives back the slot byte for byte; redo the edited one.
    void ExpectUndoRoundTrip(const AtomArray& before, const BondArray& beforeBonds) {
        const AtomArray after = ViewerModelSlots(1).Atoms;
        ASSERT_TRUE(UndoRedoStep(-1));
        EXPECT_TRUE(SameAtoms(ViewerModelSlots(1).Atoms, before));
        EXPECT_EQ(ViewerModelSlots(1).Bonds.size(), beforeBonds.size());
        ASSERT_TRUE(UndoRedoStep(1));
        EXPECT_TRUE(SameAtoms(ViewerModelSlots(1).Atoms, after));
    }
};

TEST_F(AtomEditTest, ChangeSpeciesChangesOnlyOtherAtomsAndRebuildsTheirBonds) {
    CoreModelSlot& slot = ViewerModelSlots(1);
    slot.Bonds = {MakeBond(1, 2, 0.0f, 1)};
    const AtomArray before = slot.Atoms;
    // C1 is carbon already; only the oxygen becomes C, labelled after C1.
    ASSERT_EQ(DoModelOperation({1, 2}, {}, 0, 3, 0.6f, 1, 2, ""), 0);
    EXPECT_EQ(Label(1), "C1");
    EXPECT_EQ(Label(2), "C2");
    EXPECT_EQ(slot.Atoms[1].SpeciesCode, 20000);
    EXPECT_FLOAT_EQ(slot.Atoms[1].ZCode, 60000.0f);
    ASSERT_EQ(slot.Bonds.size(), 1u); // C-C at 1.4 Å found again
    ExpectUndoRoundTrip(before, {MakeBond(1, 2, 0.0f, 1)});
    // Asking for the species the atom has: result 1, no undo entry.
    const int entries = UndoHistory.N;
    EXPECT_EQ(DoModelOperation({1}, {}, 0, 3, 0.6f, 1, 2, ""), 1);
    EXPECT_EQ(UndoHistory.N, entries);
}

TEST_F(AtomEditTest, AnOtherElementJoinsTheContentsOnlyWhenAtomsTakeIt) {
    // Nothing selected: chlorine is not added (it used to be, without undo).
    EXPECT_EQ(DoModelOperation({}, {}, 0, 3, 0.6f, 1, -17, ""), 1);
    EXPECT_EQ(CrystalData.nSpecies, 3);
    // Two atoms: chlorine enters with 2 x the symmetry equivalents (P 1).
    ASSERT_EQ(DoModelOperation({3, 1}, {}, 0, 3, 0.6f, 1, -17, ""), 0);
    ASSERT_EQ(CrystalData.nSpecies, 4);
    EXPECT_EQ(CrystalData.speciesZ(4), 17);
    EXPECT_EQ(CrystalData.speciesInCell(4), 2);
    EXPECT_EQ(Label(3), "Cl1");
    EXPECT_EQ(Label(1), "Cl2");
    EXPECT_EQ(ViewerModelSlots(1).Atoms[1].SpeciesCode, 30000); // O keeps its species
}

TEST_F(AtomEditTest, RenameRefusesDuplicatesAndNumbersSeveralAfterTheOthers) {
    CoreModelSlot& slot = ViewerModelSlots(1);
    slot.Atoms.push_back(slot.Atoms[1]);
    slot.Atoms.back().Label = Padded("O4", 16);
    slot.Atoms.push_back(slot.Atoms[2]);
    const AtomArray before = slot.Atoms;
    // One atom to a name in use (its own included): refused, nothing changes.
    for (const char* name : {"O4", "C1"}) {
        SCOPED_TRACE(name);
        DoModelOperation({1}, {}, 0, 6, 0.6f, 1, 0, name);
        EXPECT_EQ(seen.status, "Duplicate name exists");
        EXPECT_TRUE(SameAtoms(slot.Atoms, before));
    }
    ASSERT_EQ(DoModelOperation({1}, {}, 0, 6, 0.6f, 1, 0, "C5   "), 0);
    EXPECT_EQ(seen.status, "C1 renamed in C5");
    const AtomArray renamedOnce = slot.Atoms;
    // Three atoms named O: the others use O1 and O4, so O5, O6, O7 in
    // selection order (the selection's own O1 is not counted).
    ASSERT_EQ(DoModelOperation({5, 1, 3}, {}, 0, 6, 0.6f, 1, 0, "O"), 0);
    EXPECT_EQ(Label(5), "O5");
    EXPECT_EQ(Label(1), "O6");
    EXPECT_EQ(Label(3), "O7");
    EXPECT_EQ(seen.status, "H1,C5,H1 renamed in O5,O6,O7");
    ExpectUndoRoundTrip(renamedOnce, {});
}

TEST_F(AtomEditTest, RenumberUsesThePrefixOrTheElementSymbol) {
    ASSERT_EQ(DoModelOperation({3, 1, 2}, {}, 0, 8, 0.6f, 1, 10, " "), 0);
    EXPECT_EQ(Label(3), "H10");
    EXPECT_EQ(Label(1), "C11");
    EXPECT_EQ(Label(2), "O12");
    // A prefix, and an atom without species that keeps its label but uses
    // up its number; the collision with C11 is only warned about.
    ViewerModelSlots(1).Atoms[0].SpeciesCode = 0;
    ASSERT_EQ(DoModelOperation({1, 2, 3}, {}, 0, 8, 0.6f, 1, 10, "C"), 0);
    EXPECT_EQ(Label(1), "C11");
    EXPECT_EQ(Label(2), "C11");
    EXPECT_EQ(Label(3), "C12");
}

TEST_F(AtomEditTest, SortDuplicateAndDeleteDuplicatesRoundTripThroughUndo) {
    CoreModelSlot& slot = ViewerModelSlots(1);
    slot.Bonds = {MakeBond(1, 2, 0.0f, 1), MakeBond(2, 3, 0.0f, 1)};
    const AtomArray original = slot.Atoms;
    const BondArray originalBonds = slot.Bonds;
    // Sort: H (species 1) first, then C, O; bonds follow their atoms.
    ASSERT_EQ(DoModelOperation({}, {}, 0, 7, 0.6f, 1, 0, ""), 0);
    EXPECT_EQ(Label(1), "H1");
    EXPECT_EQ(Label(2), "C1");
    EXPECT_EQ(Label(3), "O1");
    EXPECT_EQ(slot.Bonds[0].Atom1, 2);
    EXPECT_EQ(slot.Bonds[0].Atom2, 3);
    EXPECT_EQ(slot.Bonds[1].Atom2, 1);
    ExpectUndoRoundTrip(original, originalBonds);
    ASSERT_TRUE(UndoRedoStep(-1));
    // Duplicate all, then the three copies are found on top of the others.
    EXPECT_EQ(DoModelOperation({}, {}, 0, 31, 0.6f, 1, 0, ""), 1);
    EXPECT_EQ(seen.status, "");
    ASSERT_EQ(DoModelOperation({}, {}, 0, 29, 0.6f, 1, 0, ""), 0);
    ASSERT_EQ(slot.Atoms.size(), 6u);
    ASSERT_EQ(DoModelOperation({2}, {}, 0, 29, 0.6f, 1, 0, ""), 0);
    ASSERT_EQ(slot.Atoms.size(), 7u);
    EXPECT_EQ(Label(7), "O1");
    ASSERT_EQ(DoModelOperation({}, {}, 0, 31, 0.6f, 1, 0, ""), 0);
    EXPECT_EQ(seen.status, "4 atoms deleted");
    EXPECT_TRUE(SameAtoms(slot.Atoms, original));
    EXPECT_EQ(slot.Bonds.size(), 2u);
    ASSERT_TRUE(UndoRedoStep(-1));
    EXPECT_EQ(slot.Atoms.size(), 7u);
    // An empty slot has nothing to duplicate.
    ViewerModelSlots(2).Atoms.clear();
    EXPECT_EQ(DoModelOperation({}, {}, 0, 29, 0.6f, 2, 0, ""), 1);
}

// Fragments from a file are appended after the model's atoms, their bonds
// renumbered, and the undo pair gives the slot back.
TEST_F(AtomEditTest, FragmentsFromAFileAreAppendedAndUndone) {
    CoreModelSlot& slot = ViewerModelSlots(1);
    slot.Bonds = {MakeBond(1, 2, 1.4f, 1)};
    const AtomArray original = slot.Atoms;
    const BondArray originalBonds = slot.Bonds;
    const std::string file = ::testing::TempDir() + "water.xyz";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("3\nwater\nO 3 3 3\nH 3.96 3 3\nH 2.76 3.93 3\n", f);
        std::fclose(f);
    }
    ASSERT_EQ(DoModelOperation({0}, {}, 0, 22, 0.6f, 1, 0, file + "    "), 0);
    ASSERT_EQ(slot.Atoms.size(), 6u);
    EXPECT_EQ(Label(4), "O1");
    ASSERT_GE(slot.Bonds.size(), 2u);
    for (std::size_t k = 1; k < slot.Bonds.size(); ++k) EXPECT_GE(std::min(slot.Bonds[k].Atom1, slot.Bonds[k].Atom2), 4);
    EXPECT_EQ(seen.undoLabel, "Undo add fragments    ");
    ExpectUndoRoundTrip(original, originalBonds);
}

// Hydrogen records: the k-th hydrogen takes the k-th saved record; extra
// hydrogens after the saved ones are left alone, and a model without
// hydrogens saves nothing.
TEST_F(AtomEditTest, HydrogenRecordsGoBackInOrderAndStopAtTheLast) {
    AtomArray atoms = ViewerModelSlots(1).Atoms; // C1, O1, H1 (species 2, 3, 1)
    AtomArray saved;
    SaveHydrogenRecords(atoms, saved);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].Label, atoms[2].Label);
    // Two hydrogens now, both moved.
    AtomRecord h2 = atoms[2];
    h2.Label = Padded("H2", 16);
    atoms.push_back(h2);
    atoms[2].X = atoms[3].X = 0.9f;
    RestoreHydrogenRecords(atoms, saved);
    EXPECT_EQ(atoms[2], saved[0]);
    EXPECT_FLOAT_EQ(atoms[3].X, 0.9f);
    EXPECT_EQ(Trimmed(atoms[3].Label), "H2");
    const AtomArray heavy{atoms[0], atoms[1]};
    SaveHydrogenRecords(heavy, saved);
    EXPECT_TRUE(saved.empty());
    EXPECT_FALSE(saved.Allocated());
    const AtomArray before = atoms;
    RestoreHydrogenRecords(atoms, saved);
    EXPECT_EQ(atoms, before);
}

// The list windows' files: the summary with the derived values, the bond
// list, nothing for kind 6, and false for a file that cannot be made.
TEST_F(AtomEditTest, ModelListingsWriteTheSummaryAndTheLists) {
    SetSpaceGroupFromRecord(NewSpaceGroup("P -1"));
    CoreModelSlot& slot = ViewerModelSlots(1);
    slot.Bonds = {MakeBond(1, 2, 1.4f, 1)};
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const std::string file = ::testing::TempDir() + "list.txt";
    ASSERT_TRUE(WriteModelListing(file, ListingSummary, {}, slot.Atoms, slot.Bonds, {}, "three"));
    std::string text = read(file);
    EXPECT_NE(text.find("Name                : three\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Space Group         : P -1 (centrosymmetric)"), std::string::npos) << text;
    EXPECT_NE(text.find("Cell Volume         : 1000.00"), std::string::npos) << text;
    // Two non-hydrogen atoms, two operators: 1000 / 4.
    EXPECT_NE(text.find("Volume per atom     : 250.00"), std::string::npos) << text;
    EXPECT_NE(text.find("R-Factor            : 0.00"), std::string::npos) << text;
    ASSERT_TRUE(WriteModelListing(file, ListingBonds, {}, slot.Atoms, slot.Bonds, {}));
    text = read(file);
    EXPECT_NE(text.find("C1"), std::string::npos) << text;
    EXPECT_NE(text.find("O1"), std::string::npos) << text;
    // The atom list: the selected atoms only, in the ten-column table; a
    // number beyond the atoms is skipped; the operator column from images.
    ASSERT_TRUE(WriteModelListing(file, ListingAtoms, {2, 99}, slot.Atoms, slot.Bonds, {}));
    text = read(file);
    EXPECT_NE(text.find("  Number    Label      Type   Intensity   Xfrac"), std::string::npos) << text;
    EXPECT_NE(text.find("O1"), std::string::npos) << text;
    EXPECT_EQ(text.find("C1"), std::string::npos) << text;
    EXPECT_NE(text.find("x, y, z"), std::string::npos) << text;
    AtomImageArray images;
    for (std::size_t i = 0; i < slot.Atoms.size(); ++i) images.push_back(AtomImage{static_cast<int32_t>(i + 1), 2, 1});
    const SpaceGroupRecord group = NewSpaceGroup("P -1");
    AtomColumnTableOptions table;
    table.Images = &images;
    table.SpaceGroup = &group;
    table.BOrU = 2;
    ASSERT_TRUE(WriteModelListing(file, ListingAtoms, {}, slot.Atoms, slot.Bonds, {}, "", &table));
    text = read(file);
    EXPECT_NE(text.find("C1"), std::string::npos) << text;
    EXPECT_NE(text.find("-x, -y, -z"), std::string::npos) << text;
    EXPECT_NE(text.find("    U    "), std::string::npos) << text;
    ASSERT_TRUE(WriteModelListing(file, 6, {}, slot.Atoms, slot.Bonds, {}));
    EXPECT_TRUE(read(file).empty());
    EXPECT_FALSE(WriteModelListing(::testing::TempDir() + "no-such-dir/list.txt", ListingSummary, {}, slot.Atoms, slot.Bonds, {}));
}

// Property dialogs: edits show at once, acceptance makes one undo step
// "edit structure" (none without edits), cancel gives the opening state
// back byte for byte.
TEST_F(AtomEditTest, PropertyDialogsApplyAcceptAndCancel) {
    CoreModelSlot& slot = ViewerModelSlots(1);
    slot.Bonds = {MakeBond(1, 2, 1.4f, 1), MakeBond(2, 3, 6.5f, 1)};
    const AtomArray original = slot.Atoms;
    const BondArray originalBonds = slot.Bonds;

    AtomArray rows(3);
    EditAtomProperties(EditOpen, rows, 1);
    EXPECT_EQ(rows[0].Label, original[0].Label);
    EXPECT_EQ(rows[0].Element, ElementTable.byNumber[6]);
    EditAtomProperties(EditAccept, rows, 1); // nothing changed
    EXPECT_EQ(UndoHistory.N, 0);

    EditAtomProperties(EditOpen, rows, 1);
    rows[0].X = 0.12f;
    EditAtomProperties(EditApply, rows, 1);
    EXPECT_FLOAT_EQ(slot.Atoms[0].X, 0.12f);
    EditAtomProperties(EditCancel, rows, 1);
    EXPECT_TRUE(SameAtoms(slot.Atoms, original));
    EXPECT_EQ(UndoHistory.N, 0);

    EditAtomProperties(EditOpen, rows, 1);
    rows[1].Biso = 4.5f;
    rows.push_back(original[0]); // a fourth atom
    EditAtomProperties(EditAccept, rows, 1);
    ASSERT_EQ(slot.Atoms.size(), 4u);
    EXPECT_EQ(UndoHistory.N, 2);
    EXPECT_EQ(seen.undoLabel, "Undo edit structure   ");
    ExpectUndoRoundTrip(original, originalBonds);
    ASSERT_TRUE(UndoRedoStep(-1));

    // Bond length: the bond and every row's length follow the atoms.
    BondArray bondRows;
    EditBondProperties(EditOpen, bondRows, 1, 0);
    ASSERT_EQ(bondRows.size(), 2u);
    const float before23 = bondRows[1].Length;
    bondRows[0].Length = 1.5f;
    EditBondProperties(EditApply, bondRows, 1, 1);
    EXPECT_NEAR(Distance(slot.Atoms[0], slot.Atoms[1]), 1.5f, 1e-4f);
    EXPECT_NEAR(bondRows[0].Length, 1.5f, 1e-4f);
    EXPECT_NEAR(bondRows[1].Length, Distance(slot.Atoms[1], slot.Atoms[2]), 1e-4f);
    (void)before23;
    EditBondProperties(EditCancel, bondRows, 1, 0);
    EXPECT_TRUE(SameAtoms(slot.Atoms, original));

    // Bond angle C1-O1-H1 set to 100 degrees and accepted.
    SetCellFromArray({10, 10, 10, 90, 90, 90});
    AngleArray angleRows;
    EditAngleProperties(EditOpen, angleRows, 1, 0);
    angleRows.resize(1);
    angleRows[0].Angle = 100.0f;
    EditAngleProperties(EditApply, angleRows, 1, 1);
    ASSERT_EQ(angleRows.size(), 1u);
    const Vec3f a = PositionOf(slot.Atoms[0]) - PositionOf(slot.Atoms[1]);
    const Vec3f b = PositionOf(slot.Atoms[2]) - PositionOf(slot.Atoms[1]);
    const float cosine = (a(1) * b(1) + a(2) * b(2) + a(3) * b(3)) /
                         std::sqrt((a(1) * a(1) + a(2) * a(2) + a(3) * a(3)) * (b(1) * b(1) + b(2) * b(2) + b(3) * b(3)));
    EXPECT_NEAR(std::acos(cosine) * 57.29578f, 100.0f, 0.01f);
    // After the undo above the accepted step replaces the redo part.
    EXPECT_EQ(UndoHistory.P, 1);
    EditAngleProperties(EditAccept, angleRows, 1, 0);
    EXPECT_EQ(UndoHistory.P, 2);
    EXPECT_EQ(UndoHistory.N, 2);
    EXPECT_EQ(seen.undoCount, 1);
}

// A torsion typed into its row is reached from the angle the atoms make:
// the row holds the target, not the stored angle, so the turn is the
// difference between them; Cancel gives the atoms back.
TEST_F(AtomEditTest, TorsionEditTurnsFromTheCurrentAngle) {
    SetCellFromArray({10, 10, 10, 90, 90, 90});
    CoreModelSlot& slot = ViewerModelSlots(1);
    // H1-C1-O1-H2, the hydrogens at 90 degrees about the C1-O1 bond.
    slot.Atoms = {Atom("H1", 0.1f, 0.2f, 0.1f, 1, 1), Atom("C1", 0.1f, 0.1f, 0.1f, 6, 2), Atom("O1", 0.24f, 0.1f, 0.1f, 8, 3),
                  Atom("H2", 0.24f, 0.1f, 0.2f, 1, 4)};
    slot.Bonds = {MakeBond(1, 2, 1.0f, 1), MakeBond(2, 3, 1.4f, 1), MakeBond(3, 4, 1.0f, 1)};
    const AtomArray original = slot.Atoms;
    TorsionArray rows;
    BuildTorsionList(slot.Bonds, slot.Atoms, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(std::fabs(rows[0].Angle), 90.0f, 0.01f);
    for (const float target : {60.0f, -150.0f}) {
        SCOPED_TRACE(target);
        EditTorsionProperties(EditOpen, rows, 1, 1);
        rows[0].Angle = target;
        EditTorsionProperties(EditApply, rows, 1, 1);
        TorsionArray now;
        BuildTorsionList(slot.Bonds, slot.Atoms, now);
        EXPECT_NEAR(now[0].Angle, target, 0.01f);
        EXPECT_NEAR(rows[0].Angle, target, 0.01f);
        EditTorsionProperties(EditCancel, rows, 1, 1);
        EXPECT_TRUE(SameAtoms(slot.Atoms, original));
        BuildTorsionList(slot.Bonds, slot.Atoms, rows);
    }
}

// Coordination groups: ligands at the distance and bonded to their centre,
// a new element joining the content, random placement of new centres with
// the standard orientation, isolated atoms without bonds; the dialog's
// presets and the undo step of isolated atoms.
TEST_F(AtomEditTest, CoordinationGroupsAreBuiltBondedAndUndone) {
    SetCellFromArray({10, 10, 10, 90, 90, 90});
    AtomArray atoms = ViewerModelSlots(1).Atoms;
    BondArray bonds;
    const int speciesBefore = CrystalData.nSpecies;
    AddCoordinationGroup(atoms, bonds, GroupOctahedron, 1, 2, -7, 1, 1.5f);
    ASSERT_EQ(atoms.size(), 3u + 6u);
    ASSERT_EQ(bonds.size(), 6u);
    EXPECT_EQ(CrystalData.nSpecies, speciesBefore + 1);
    for (std::size_t k = 3; k < atoms.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(AtomicNumberOf(atoms[k]), 7);
        EXPECT_NEAR(Distance(atoms[0], atoms[k]), 1.5f, 1e-4f);
        EXPECT_EQ(bonds[k - 3].Atom1, 1);
        EXPECT_EQ(bonds[k - 3].Atom2, static_cast<int32_t>(k + 1));
        EXPECT_FLOAT_EQ(atoms[k].Occupancy, 1.0f);
    }
    EXPECT_EQ(Trimmed(atoms[3].Label), "N1");
    EXPECT_EQ(Trimmed(atoms[8].Label), "N6");

    // Two new tetrahedra: two places, one orientation.
    AtomArray t;
    BondArray tb;
    int oxygen = 0;
    for (int sp = 1; sp <= CrystalData.nSpecies; ++sp)
        if (CrystalData.speciesZ(sp) == 8) oxygen = sp;
    AddCoordinationGroup(t, tb, GroupTetrahedron, 0, 2, oxygen, 1, 1.5f);
    AddCoordinationGroup(t, tb, GroupTetrahedron, 0, 2, oxygen, 1, 1.5f);
    ASSERT_EQ(t.size(), 10u);
    ASSERT_EQ(tb.size(), 8u);
    EXPECT_GT(Distance(t[0], t[5]), 1e-3f);
    const Vec3f v1 = PositionOf(t[1]) - PositionOf(t[0]), v2 = PositionOf(t[6]) - PositionOf(t[5]);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(v1(i), v2(i), 1e-5f);
    EXPECT_EQ(AtomicNumberOf(t[0]), 6);
    EXPECT_EQ(AtomicNumberOf(t[1]), 8);

    // Five isolated atoms on an empty set.
    AtomArray iso;
    BondArray isoBonds;
    AddCoordinationGroup(iso, isoBonds, GroupIsolatedAtoms, 0, 2, 5, 1, 0);
    EXPECT_EQ(iso.size(), 5u);
    EXPECT_TRUE(isoBonds.empty());

    // The dialog: presets, isolated atoms undoable at once, cancel.
    int centreSpecies = 0, ligandSpecies = 0;
    const AtomArray original = ViewerModelSlots(1).Atoms;
    EditCoordinationGroups(0, 1, 0, centreSpecies, ligandSpecies, 0, 0, 1);
    EXPECT_EQ(centreSpecies, CrystalData.nSpecies);
    EXPECT_EQ(CrystalData.speciesZ(ligandSpecies), 8);
    EditCoordinationGroups(3, 1, GroupIsolatedAtoms, centreSpecies, ligandSpecies = 2, 0, 0, 1);
    EXPECT_EQ(ViewerModelSlots(1).Atoms.size(), original.size() + 2);
    EXPECT_EQ(UndoHistory.N, 2);
    EXPECT_EQ(seen.undoLabel, "Undo import           ");
    EditCoordinationGroups(0, 1, 0, centreSpecies, ligandSpecies, 0, 0, 1);
    EditCoordinationGroups(3, 1, GroupTetrahedron, centreSpecies, ligandSpecies, 1, 1.5f, 1);
    EXPECT_EQ(ViewerModelSlots(1).Atoms.size(), original.size() + 2 + 4);
    EditCoordinationGroups(2, 1, 0, centreSpecies, ligandSpecies, 0, 0, 1);
    EXPECT_EQ(ViewerModelSlots(1).Atoms.size(), original.size() + 2);
    EXPECT_EQ(UndoHistory.N, 2);
    ASSERT_TRUE(UndoRedoStep(-1));
    EXPECT_TRUE(SameAtoms(ViewerModelSlots(1).Atoms, original));
}

// On a packed model a selection entry beyond the packed images names no
// slot atom: it is dropped, and a selection of such entries only does
// nothing (it does not become "every atom").
TEST_F(AtomEditTest, PackedSelectionEntriesWithoutAnImageAreDropped) {
    CoreModelSlot& slot = ViewerModelSlots(1);
    const AtomArray original = slot.Atoms;
    ModelTransferState.ModelPackedFlag[0] = 1;
    DisplayModelSlot(1).Images = {AtomImage{3, 1, 1555}, AtomImage{1, 1, 1555}};
    EXPECT_EQ(DoModelOperation({7}, {}, 0, 29, 0.6f, 1, 0, ""), 1);
    EXPECT_TRUE(SameAtoms(slot.Atoms, original));
    ASSERT_EQ(DoModelOperation({7, 2}, {}, 0, 29, 0.6f, 1, 0, ""), 0);
    ASSERT_EQ(slot.Atoms.size(), original.size() + 1);
    EXPECT_EQ(slot.Atoms.back().Label, original[0].Label); // packed atom 2 is slot atom 1
    ModelTransferState.ModelPackedFlag[0] = 0;
}

// The enantiomorph maps x to 1 - x and its undo gives the slot back; in a
// centrosymmetric group it does nothing.
TEST_F(AtomEditTest, EnantiomorphInvertsAndUndoesExactly) {
    CoreModelSlot& slot = ViewerModelSlots(1);
    const AtomArray before = slot.Atoms;
    ASSERT_EQ(DoModelOperation({}, {}, 0, 11, 0.6f, 1, 0, ""), 0);
    EXPECT_FLOAT_EQ(slot.Atoms[1].X, 1.0f - before[1].X);
    EXPECT_FLOAT_EQ(slot.Atoms[2].Z, 1.0f - before[2].Z);
    EXPECT_EQ(seen.loads.back().Atoms.size(), 3u);
    ExpectUndoRoundTrip(before, {});
    SymmetryData.centro = 1;
    const AtomArray inverted = slot.Atoms;
    EXPECT_EQ(DoModelOperation({}, {}, 0, 11, 0.6f, 1, 0, ""), 1);
    EXPECT_TRUE(SameAtoms(slot.Atoms, inverted));
    SymmetryData.centro = 0;
}

// A selection grows to the molecules it touches; on a model shown packed
// the atoms come from the selected images, and atoms with no selected
// image are left out instead of being handed back as slot numbers.
TEST_F(AtomEditTest, SelectionExpandsToWholeMolecules) {
    CoreModelSlot& slot = ViewerModelSlots(1);
    slot.Bonds = {MakeBond(1, 2, 0.0f, 1)};
    std::vector<int32_t> list{2};
    ExpandAtomListToMolecules(list, 1);
    EXPECT_EQ(list, (std::vector<int32_t>{1, 2}));
    // Shown packed: packed atoms 1-3 the model, 4 an image of atom 2 only.
    seen.hbondsOn = 1;
    CoreModelSlot& packed = DisplayModelSlot(1);
    packed.Atoms = slot.Atoms;
    packed.Atoms.push_back(slot.Atoms[1]);
    packed.Images = {{1, 1, 1555}, {2, 1, 1555}, {3, 1, 1555}, {2, 2, 2565}};
    list = {4};
    ExpandAtomListToMolecules(list, 1);
    EXPECT_EQ(list, (std::vector<int32_t>{4})); // atom 1 has no image under 2565
    list = {2};
    ExpandAtomListToMolecules(list, 1);
    EXPECT_EQ(list, (std::vector<int32_t>{1, 2}));
}

// A model written as XYZ and read back into another slot gives the same
// atoms to the format's precision, with an "import" undo pair; kinds that
// cannot be written fail with the file named and write nothing.
TEST_F(AtomEditTest, ExportThenImportGivesTheSameAtoms) {
    const std::string dir = ::testing::TempDir();
    for (const char* bad : {"x.mol2", "x.ml2", "x"}) {
        SCOPED_TRACE(bad);
        const ERROR_TYPE err = WriteStructureFile(dir + bad, ViewerModelSlots(1).Atoms, nullptr, 0);
        EXPECT_TRUE(err.error);
        EXPECT_EQ(Trimmed(err.message), "Unknown file format. File " + dir + bad);
        EXPECT_FALSE(std::filesystem::exists(dir + bad));
    }
    const std::string xyz = dir + "three.xyz";
    ASSERT_EQ(WriteModelFile(xyz, 1), 0);
    ASSERT_EQ(ImportFileIntoModel(xyz, 0, 2), 0);
    const AtomArray& a = ViewerModelSlots(1).Atoms;
    const AtomArray& b = ViewerModelSlots(2).Atoms;
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        // The import may move the set by whole cells; differences stay.
        EXPECT_NEAR(b[i].X - b[0].X, a[i].X - a[0].X, 1e-4);
        EXPECT_NEAR(b[i].Y - b[0].Y, a[i].Y - a[0].Y, 1e-4);
        EXPECT_NEAR(b[i].Z - b[0].Z, a[i].Z - a[0].Z, 1e-4);
        EXPECT_EQ(b[i].ZCode, a[i].ZCode);
    }
    EXPECT_EQ(UndoHistory.N, 2);
    EXPECT_EQ(seen.undoLabel, "Undo import           ");
    EXPECT_NE(ImportFileIntoModel(dir + "missing.xyz", 0, 3), 0);
    EXPECT_EQ(UndoHistory.N, 2); // a failed read adds no pair
}

TEST_F(AtomEditTest, ModelDeletionOperatorTextsAndContactSettings) {
    ModelTransferState.ViewerModelCount = 3;
    ViewerModelSlots(3).Atoms = ThreeAtoms();
    ViewerModelSlots(2).Atoms.clear();
    DeleteViewerModel(2);
    EXPECT_EQ(ViewerModelSlots(2).Atoms.size(), 3u);
    EXPECT_EQ(ModelTransferState.ViewerModelCount, 2);
    for (int bad : {0, 6, -1}) DeleteViewerModel(bad);
    EXPECT_EQ(ModelTransferState.ViewerModelCount, 2);
    EXPECT_EQ(SymmetryOperatorText(0, 31), std::string(31, ' '));
    EXPECT_EQ(SymmetryOperatorText(500, 31), std::string(31, ' '));

    HBondSettings.Reset();
    seen.hbondsOn = 1;
    ContactSettingsValues v = GetContactSettings();
    EXPECT_EQ(v.Donors[0], 7);
    EXPECT_EQ(v.Words[4], 1);
    const std::size_t loads = seen.loads.size();
    v.Donors[0] = 15; // atomic numbers are not taken
    SetContactSettings(1, v);
    EXPECT_EQ(seen.loads.size(), loads);
    EXPECT_EQ(HBondSettings.Donors[0].first, 7);
    v.Donors[7] = 1; // C as donor
    v.Words[2] = 0;  // intra off: nminbond is not taken
    v.Words[3] = 9;
    SetContactSettings(1, v);
    EXPECT_EQ(seen.loads.size(), loads + 1);
    EXPECT_EQ(HBondSettings.Donors[3].second, 1);
    EXPECT_EQ(HBondSettings.NMinBond, 3);
    HBondSettings.Reset();
}

// The summary of a model: volume per non-hydrogen atom from its atoms, or
// from the cell content when it has none; hydrogen atoms do not count.
TEST_F(AtomEditTest, CrystalInformationOfAModel) {
    CrystalData.volume = 1000.0f;
    SymmetryData.centro = 1;
    CrystalInfoRecord r = GetModelCrystalInfo(1, 1);
    EXPECT_EQ(r.SpeciesCount, 3);
    EXPECT_EQ(r.SpeciesZ[2], 8);
    EXPECT_FLOAT_EQ(r.Cell[0], 10.0f);
    EXPECT_EQ(r.Centric, 1);
    EXPECT_FLOAT_EQ(r.Volume, 1000.0f);
    EXPECT_FLOAT_EQ(r.VolumePerAtom, 500.0f); // C1 and O1
    ViewerModelSlots(1).Atoms[0].Occupancy = 0.5f;
    EXPECT_FLOAT_EQ(GetModelCrystalInfo(1, 1).VolumePerAtom, 1000.0f / 1.5f);
    // The R factor against the stored reflections: 0 for data calculated
    // from the model itself on any scale, 0 without reflections.
    EXPECT_FLOAT_EQ(GetModelCrystalInfo(1, 1).RFactor, 0.0f);
    {
        RiflessiSet& s = Riflessi;
        const int n = 4;
        for (auto* a : {&s.multiplicity, &s.phaseCurrent, &s.phase2}) {
            a->Release();
            a->Allocate(n, 1);
        }
        for (auto* a : {&s.sinTheta2, &s.fObs}) {
            a->Release();
            a->Allocate(n, 0.0f);
        }
        s.hkl.Release();
        s.hkl.Allocate(3, n, 0);
        const int hkl[4][3] = {{1, 0, 0}, {0, 1, 1}, {1, 1, 0}, {2, 0, 1}};
        for (int j = 1; j <= n; ++j) {
            for (int c = 1; c <= 3; ++c) s.hkl(c, j) = hkl[j - 1][c - 1];
            s.sinTheta2(j) = 0.0025f * static_cast<float>(hkl[j - 1][0] * hkl[j - 1][0] + hkl[j - 1][1] * hkl[j - 1][1] +
                                                          hkl[j - 1][2] * hkl[j - 1][2]);
        }
        SymmetryData.generalPositionCount = 1;
        SymmetryData.rot(1) = Mat3i::Identity();
        SymmetryData.trans(1) = Vec3f(0, 0, 0);
        ReflectionCounts.nrefl = n;
        ReflectionArray own;
        PackReflectionArray(own);
        ReflectionStructureFactors(own, ViewerModelSlots(1).Atoms);
        for (int j = 1; j <= n; ++j) s.fObs(j) = 3 * RecordReal(own[static_cast<std::size_t>(j - 1)], RefFc);
        SannelReflections = ReflectionArray{};
        EXPECT_NEAR(GetModelCrystalInfo(1, 1).RFactor, 0.0f, 1e-3f);
        // One amplitude off: the R factor of the rescaled amplitudes.
        s.fObs(2) *= 2;
        SannelReflections = ReflectionArray{};
        double fo = 0, fc = 0;
        for (int j = 1; j <= n; ++j) {
            fo += s.fObs(j);
            fc += RecordReal(own[static_cast<std::size_t>(j - 1)], RefFc);
        }
        double diff = 0;
        for (int j = 1; j <= n; ++j) diff += std::fabs(s.fObs(j) - fo / fc * RecordReal(own[static_cast<std::size_t>(j - 1)], RefFc));
        EXPECT_NEAR(GetModelCrystalInfo(1, 1).RFactor, 100 * diff / fo, 1e-2);
        EXPECT_GT(GetModelCrystalInfo(1, 1).RFactor, 5.0f);
        ReflectionCounts.nrefl = 0;
        SannelReflections = ReflectionArray{};
    }
    ViewerModelSlots(1).Atoms.clear();
    EXPECT_FLOAT_EQ(GetModelCrystalInfo(1, 1).VolumePerAtom, 500.0f); // content: C 1, O 1 (H left out)
    // Without the request the derived values stay as they were.
    r = CrystalInfoRecord{};
    r.Volume = -1;
    FillCrystalInfo(r, {}, 0);
    EXPECT_FLOAT_EQ(r.Volume, -1.0f);
    SymmetryData.centro = 0;
}

// "Expand Contacts from this Atom" in P -1: an atom bonded to its own
// inverted image gains that image; an atom far from every image leaves the
// packed model as it is and the expansion is forgotten.
TEST_F(AtomEditTest, ExpandContactsFromOneAtomGrowsAroundIt) {
    SymmetryData.generalPositionCount = 2;
    SymmetryData.rot(1) = Mat3i::Identity();
    SymmetryData.rot(2) = Mat3i::FromRows(-1, 0, 0, 0, -1, 0, 0, 0, -1);
    SymmetryData.trans(1) = SymmetryData.trans(2) = Vec3f(0, 0, 0);
    CoreModelSlot& slot = ViewerModelSlots(1);
    slot.Atoms = {Atom("C1", 0.07f, 0.5f, 0.5f, 6, 2)};
    slot.Atoms[0].Y = 0.0f;
    slot.Atoms[0].Z = 0.0f; // 1.4 Å from its image through the origin
    EXPECT_EQ(ExpandContacts(1, 1, 1), 0);
    const CoreModelSlot& packed = DisplayModelSlot(1);
    ASSERT_EQ(packed.Atoms.size(), 2u);
    EXPECT_EQ(packed.Images[1].SymCode, 2555);
    EXPECT_NEAR(packed.Atoms[1].X, -0.07f, 1e-6f);
    ASSERT_EQ(packed.Bonds.size(), 1u);
    EXPECT_EQ(seen.loads.back().Atoms.size(), 2u);
    EXPECT_EQ(ModelTransferState.ModelPackingState[0].SeedAtom, 1);
    ClearModelExpansion(1);
    EXPECT_EQ(ModelTransferState.ModelPackingState[0].SeedAtom, 0);
    slot.Atoms[0].X = 0.3f;
    EXPECT_EQ(ExpandContacts(1, 1, 1), 0);
    EXPECT_EQ(DisplayModelSlot(1).Atoms.size(), 1u);
    EXPECT_EQ(ModelTransferState.ModelPackingState[0].Mode, 0);
    EXPECT_EQ(ModelTransferState.ModelPackingState[0].SeedAtom, 0);
    SymmetryData = SymmetryDataBlock{};
}


// The connectivity and hydrogen operations of the dispatcher, in P -1.
class ConnectivityOperationTest : public AtomEditTest {
protected:
    void SetUp() override {
        AtomEditTest::SetUp();
        InitBondDistanceTable();
        SymmetryData.SetSymbol("P -1");
        int status = 0;
        InterpretSpaceGroupSymbol(status);
        ASSERT_EQ(status, 0);
    }
    static int BondsOf(const CoreModelSlot& slot, int a) { return BondCountOfAtom(slot.Bonds, a); }
};

TEST_F(ConnectivityOperationTest, AssembleAndMoveAtomsJoinAFragmentAcrossTheCellEdge) {
    for (int code : {5, 24}) {
        SCOPED_TRACE(code);
        CoreModelSlot& slot = ViewerModelSlots(1);
        // C1 at x 0.08 and O1 at x 0.94: 1.4 A apart through the cell edge only.
        slot.Atoms[0].X = 0.08f;
        slot.Atoms[1].X = 0.94f;
        slot.Bonds.clear();
        const int before = UndoHistory.N;
        const std::vector<int32_t> list = code == 24 ? std::vector<int32_t>{2, 1} : std::vector<int32_t>{};
        ASSERT_EQ(DoModelOperation(list, {}, 0, code, 0.6f, 1, 0, ""), 0);
        EXPECT_EQ(slot.Bonds.size(), 1u);
        EXPECT_EQ(FindBond(slot.Bonds, 1, 2) > 0, true);
        EXPECT_NEAR(std::fabs(slot.Atoms[1].X - slot.Atoms[0].X), 0.14f, 1e-5f);
        EXPECT_EQ(UndoHistory.N, before + 2);
    }
    // Nothing to join: no undo entry.
    const int before = UndoHistory.N;
    EXPECT_EQ(DoModelOperation({1, 2}, {}, 0, 24, 0.6f, 1, 0, ""), 1);
    EXPECT_EQ(UndoHistory.N, before);
}

TEST_F(ConnectivityOperationTest, HydrogensOfAKindAutomaticAndOneAddedAtom) {
    CoreModelSlot& slot = ViewerModelSlots(1);
    ASSERT_EQ(DoModelOperation({}, {}, 0, 4, 0.6f, 1, 0, ""), 0); // C1-O1
    // Methyl group on C1: three hydrogens after it, each bonded to it.
    ASSERT_EQ(DoModelOperation({1}, {}, 0, 15, 0.6f, 1, 0, ""), 0);
    ASSERT_EQ(slot.Atoms.size(), 6u);
    EXPECT_EQ(BondsOf(slot, 1), 4);
    // The lone H1 cannot carry a methine hydrogen: refused, no undo entry.
    const int before = UndoHistory.N;
    const std::size_t h = slot.Atoms.size();
    EXPECT_GE(DoModelOperation({static_cast<int32_t>(h)}, {}, 0, 13, 0.6f, 1, 0, ""), 1);
    EXPECT_EQ(UndoHistory.N, before);
    // The hydroxyl hydrogen of O1, by its own kind.
    const int o = 5; // O1 follows C1 and its three hydrogens
    ASSERT_EQ(Label(o), "O1");
    ASSERT_EQ(DoModelOperation({o}, {}, 0, 12, 0.6f, 1, 0, ""), 0);
    EXPECT_EQ(slot.Atoms.size(), 7u);
    EXPECT_EQ(BondsOf(slot, o), 2);
    // One more atom on a carbon with two bonds: species -1 adds hydrogen.
    AtomArray pair{slot.Atoms[0], slot.Atoms[o - 1]};
    slot.Atoms = pair;
    slot.Bonds = {MakeBond(1, 2, 1.4f)};
    ASSERT_EQ(DoModelOperation({1}, {}, 1, 32, 0.6f, 1, -1, ""), 0);
    ASSERT_EQ(slot.Atoms.size(), 3u);
    EXPECT_EQ(slot.Bonds.back().Atom1, 1);
    EXPECT_EQ(slot.Bonds.back().Atom2, 3);
}

TEST_F(ConnectivityOperationTest, RingCompletionAndThePackingDisplay) {
    CoreModelSlot& slot = ViewerModelSlots(1);
    // Three carbons of a hexagon of side 1.4 A: three new atoms.
    const float r = 0.14f;
    slot.Atoms.resize(3);
    for (int k = 0; k < 3; ++k) {
        slot.Atoms[static_cast<std::size_t>(k)].SpeciesCode = 20000;
        slot.Atoms[static_cast<std::size_t>(k)].X = 0.5f + r * std::cos(k * 3.14159265f / 3);
        slot.Atoms[static_cast<std::size_t>(k)].Y = 0.5f + r * std::sin(k * 3.14159265f / 3);
        slot.Atoms[static_cast<std::size_t>(k)].Z = 0.5f;
    }
    slot.Bonds = {MakeBond(1, 2, 1.4f), MakeBond(2, 3, 1.4f)};
    ASSERT_EQ(DoModelOperation({1, 2, 3}, {}, 1400, 9, 0.6f, 1, 0, ""), 0);
    EXPECT_EQ(slot.Atoms.size(), 6u);
    EXPECT_EQ(slot.Bonds.size(), 6u);
    // The packing display of C1-O1 and H1 in P -1, range 0, cut at the cell:
    // the model and its inverted copy.
    slot.Atoms = ThreeAtoms();
    slot.Atoms[0].SpeciesCode = 20000;
    slot.Atoms[1].SpeciesCode = 30000;
    slot.Atoms[2].SpeciesCode = 10000;
    slot.Bonds = {MakeBond(1, 2, 1.4f)};
    seen.packingOn = 1;
    seen.loads.clear();
    UpdateViewerModel(1);
    ASSERT_FALSE(seen.loads.empty());
    EXPECT_EQ(seen.loads.back().Atoms.size(), 6u);
    EXPECT_EQ(seen.loads.back().OwnAtomCount, 3);
    EXPECT_EQ(seen.loads.back().Bonds.size(), 2u);
}

TEST_F(ViewerCoreTest, ResettingTheBondTableDropsTheDialogsRanges) {
    InitBondDistanceTable();
    StoreBondRanges({{8, 6, 1.1f, 1.7f, 2, 2}});
    ASSERT_FLOAT_EQ(BondDistanceTable.Min(2, 6, 8), 1.1f);
    ResetBondDistanceTable();
    EXPECT_FLOAT_EQ(BondDistanceTable.Min(2, 6, 8), 1.087f);
    EXPECT_FLOAT_EQ(BondDistanceTable.Max(2, 8, 6), 1.356f);
}

TEST_F(AtomEditTest, BondSettingsListApplyCancelOkAndDefaults) {
    InitBondDistanceTable();
    BondSearchParameters.Reset();
    CoreModelSlot& slot = ViewerModelSlots(1);
    std::vector<BondRangeRow> rows;
    std::array<float, 3> p{9, 9, 9};
    int count = 0;
    EditBondDistanceTable(0, rows, p, count, 1);
    // O, C, H in descending atomic number: O-O, O-C (two types), O-H, C-C
    // (three), C-H, H-H.
    ASSERT_EQ(count, 9);
    EXPECT_EQ(rows[0].z1, 8);
    EXPECT_EQ(rows[2].order, 2);
    EXPECT_EQ(rows[8].z1, 1);
    EXPECT_EQ(p, (std::array<float, 3>{0, 0, 38}));
    // Apply a narrower C-O window: C1-O1 (1.4 A) is no longer bonded.
    ASSERT_EQ(DoModelOperation({}, {}, 0, 4, 0.6f, 1, 0, ""), 0);
    ASSERT_EQ(slot.Bonds.size(), 1u);
    rows[1].dmax = 1.3f;
    rows[2].dmax = 1.3f;
    EditBondDistanceTable(3, rows, p, count, 1);
    EXPECT_TRUE(slot.Bonds.empty());
    // Cancel: the parameters from before; the applied distances stay.
    p = {0.5f, 0.5f, 10};
    EditBondDistanceTable(2, rows, p, count, 1);
    EXPECT_EQ(p, (std::array<float, 3>{0, 0, 38}));
    EXPECT_FLOAT_EQ(BondDistanceTable.Max(1, 6, 8), 1.3f);
    EXPECT_TRUE(slot.Bonds.empty());
    // OK with a wider maximum tolerance brings the bond back and commits.
    EditBondDistanceTable(0, rows, p, count, 1);
    const int before = UndoHistory.N;
    p = {0, 0.15f, 30};
    EditBondDistanceTable(1, rows, p, count, 1);
    EXPECT_EQ(slot.Bonds.size(), 1u);
    EXPECT_FLOAT_EQ(BondSearchParameters.TolMax, 0.15f);
    EXPECT_FLOAT_EQ(BondSearchParameters.MinAngle, 30.0f);
    EXPECT_EQ(UndoHistory.N, before + 2);
    // OK without a change of bonds: no undo step.
    EditBondDistanceTable(0, rows, p, count, 1);
    EditBondDistanceTable(1, rows, p, count, 1);
    EXPECT_EQ(UndoHistory.N, before + 2);
    // Defaults: the built-in table and parameters, the current ones kept.
    EditBondDistanceTable(4, rows, p, count, 1);
    EXPECT_FLOAT_EQ(BondDistanceTable.Max(1, 6, 8), 1.594f);
    EXPECT_EQ(p, (std::array<float, 3>{0, 0, 38}));
    EXPECT_FLOAT_EQ(BondSearchParameters.TolMax, 0.15f);
    // Operations outside 0..4 do nothing.
    p = {1, 2, 3};
    EditBondDistanceTable(7, rows, p, count, 1);
    EXPECT_EQ(p, (std::array<float, 3>{1, 2, 3}));
    BondSearchParameters.Reset();
}

TEST_F(AtomEditTest, NormalisedHydrogenDistancesApplyAcceptAndCancel) {
    ResetXHNormalisedDistances();
    CoreModelSlot& slot = ViewerModelSlots(1);
    slot.Atoms[2].X = 0.1f; // H1 1.0 A from C1
    slot.Atoms[2].Y = 0.2f;
    slot.Atoms[2].Z = 0.1f;
    slot.Bonds = {MakeBond(1, 2, 1.4f, 1), MakeBond(1, 3, 1.0f, 1)};
    auto ch = [&] { return 10.0f * std::hypot(slot.Atoms[2].X - 0.1f, slot.Atoms[2].Y - 0.1f, slot.Atoms[2].Z - 0.1f); };
    std::array<float, 13> d{};
    EditHydrogenDistances(0, d, 1);
    EXPECT_FLOAT_EQ(d[1], 1.10f);
    // Apply: the methylene C-H (entry 2) to 1.05 A; cancel takes it back.
    d[1] = 1.05f;
    EditHydrogenDistances(2, d, 1);
    EXPECT_NEAR(ch(), 1.05f, 1e-4f);
    EditHydrogenDistances(3, d, 1);
    EXPECT_NEAR(ch(), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(XHNormalisedDistances()[1], 1.10f);
    // Apply and accept: one undo step.
    EditHydrogenDistances(0, d, 1);
    const int before = UndoHistory.N;
    d[1] = 1.07f;
    EditHydrogenDistances(1, d, 1);
    EXPECT_NEAR(ch(), 1.07f, 1e-4f);
    EXPECT_EQ(UndoHistory.N, before + 2);
    // The same values again after an apply: the normalisation is not run.
    EditHydrogenDistances(0, d, 1);
    EditHydrogenDistances(2, d, 1);
    slot.Atoms[2].Y = 0.2f;
    EditHydrogenDistances(2, d, 1);
    EXPECT_NEAR(ch(), 1.0f, 1e-5f);
    ResetXHNormalisedDistances();
}

// "Transform": X' = R X + t + L in place with the operator's lattice shift
// nearest to the asked translation, one undo step "transform" at the
// close; a translation that snaps to nothing under operator 1 changes
// nothing; "Copy" adds the images to the displayed model only.
TEST_F(AtomEditTest, TransformMovesOrCopiesBySymmetry) {
    SymmetryData.generalPositionCount = 2;
    SymmetryData.rot(1) = Mat3i::Identity();
    SymmetryData.rot(2) = Mat3i::FromRows(-1, 0, 0, 0, -1, 0, 0, 0, -1);
    SymmetryData.trans(1) = SymmetryData.trans(2) = Vec3f(0, 0, 0);
    CoreModelSlot& slot = ViewerModelSlots(1);
    const AtomArray before = slot.Atoms;
    std::array<float, 3> t{0.4f, 0, 0};
    TransformModelBySymmetry(3, 1, t, 1, {});
    TransformModelBySymmetry(1, 1, t, 1, {});
    EXPECT_EQ(t, (std::array<float, 3>{0, 0, 0})); // snapped: identity, nothing done
    EXPECT_TRUE(SameAtoms(slot.Atoms, before));
    t = {0.6f, 0, -1.2f};
    TransformModelBySymmetry(1, 2, t, 1, {2}); // only atom 2, inverted and shifted by (1, 0, -1)
    EXPECT_EQ(t, (std::array<float, 3>{1, 0, -1}));
    EXPECT_NEAR(slot.Atoms[1].X, 1 - before[1].X, 1e-6f);
    EXPECT_NEAR(slot.Atoms[1].Z, -1 - before[1].Z, 1e-6f);
    EXPECT_EQ(slot.Atoms[0].X, before[0].X);
    TransformModelBySymmetry(4, 1, t, 1, {});
    EXPECT_EQ(OperationName(33).substr(0, 9), "transform");
    const AtomArray moved = slot.Atoms;
    ASSERT_TRUE(UndoRedoStep(-1));
    EXPECT_TRUE(SameAtoms(slot.Atoms, before));
    ASSERT_TRUE(UndoRedoStep(1));
    EXPECT_TRUE(SameAtoms(slot.Atoms, moved));

    // Copy: the displayed model holds the atoms and their inverted images.
    slot.Atoms = before;
    t = {0, 0, 0};
    TransformModelBySymmetry(3, 2, t, 1, {});
    TransformModelBySymmetry(2, 2, t, 1, {});
    EXPECT_TRUE(SameAtoms(slot.Atoms, before));
    const CoreModelSlot& shown = DisplayModelSlot(1);
    ASSERT_EQ(shown.Atoms.size(), 2 * before.size());
    EXPECT_NEAR(shown.Atoms[before.size()].X, -before[0].X, 1e-6f);
    EXPECT_EQ(shown.Images[before.size()].OperatorNumber, 2);
    EXPECT_EQ(shown.Images[before.size()].SymCode, 2555);
    EXPECT_TRUE(IsModelExpanded(1));
    EXPECT_EQ(seen.loads.back().Atoms.size(), 2 * before.size());
    // A later resend keeps the copies.
    UpdateViewerModel(1);
    EXPECT_EQ(seen.loads.back().Atoms.size(), 2 * before.size());
    TransformModelBySymmetry(4, 2, t, 1, {});
    ModelTransferState.ModelPackedFlag = {};
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// A PDB file with standard residues comes into a slot as a macromolecule
// with residue-form labels and the codes of its HELIX and SHEET ranges; a
// small-molecule file after it into another slot does not.
TEST_F(ViewerCoreTest, PdbImportHandsOverAMacromolecule) {
    for (int k = 1; k <= 6; ++k) CrystalData.cell(k) = 0.0f;
    const std::string fixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";
    ASSERT_EQ(ImportFileIntoModel(fixtures + "4hg7.pdb", 0, 1), 0);
    EXPECT_TRUE(ViewerModelSlots(1).Macromolecule);
    ASSERT_FALSE(seen.loads.empty());
    const ModelTransfer& t = seen.loads.back();
    EXPECT_EQ(t.Macromolecule, 1);
    ASSERT_EQ(t.Atoms.size(), 932u);
    ASSERT_EQ(t.StructureCodes.size(), 932u);
    int helix = 0, strand = 0;
    for (std::size_t i = 0; i < t.Atoms.size(); ++i) {
        const std::string label(Trimmed(t.Atoms[i].Label));
        if (label.find("_ALA_51_A") != std::string::npos || label.find("_LEU_54_A") != std::string::npos) {
            EXPECT_EQ(t.StructureCodes[i], 'H') << label;
            ++helix;
        }
        if (label.find("_ILE_74_A") != std::string::npos) {
            EXPECT_EQ(t.StructureCodes[i], 'S') << label;
            ++strand;
        }
    }
    EXPECT_GT(helix, 0);
    EXPECT_GT(strand, 0);
    // A later hand-over of the same slot keeps the flag and the codes.
    UpdateViewerModel(1);
    EXPECT_EQ(seen.loads.back().Macromolecule, 1);
    EXPECT_EQ(seen.loads.back().StructureCodes.size(), 932u);

    // Undo of a whole new set over a protein gives the protein back with
    // its flag and codes; redo the small molecule without them.
    for (int k = 1; k <= 6; ++k) CrystalData.cell(k) = 0.0f;
    ASSERT_EQ(ImportFileIntoModel(fixtures + "sucrose.res", 0, 1), 0);
    EXPECT_FALSE(ViewerModelSlots(1).Macromolecule);
    ASSERT_TRUE(UndoRedoStep(-1));
    EXPECT_TRUE(ViewerModelSlots(1).Macromolecule);
    EXPECT_EQ(ViewerModelSlots(1).StructureCodes.size(), 932u);
    ASSERT_TRUE(UndoRedoStep(1));
    EXPECT_FALSE(ViewerModelSlots(1).Macromolecule);
    EXPECT_TRUE(ViewerModelSlots(1).StructureCodes.empty());

    for (int k = 1; k <= 6; ++k) CrystalData.cell(k) = 0.0f;
    ASSERT_EQ(ImportFileIntoModel(fixtures + "sucrose.res", 0, 2), 0);
    EXPECT_FALSE(ViewerModelSlots(2).Macromolecule);
    EXPECT_EQ(seen.loads.back().Macromolecule, 0);
    EXPECT_TRUE(seen.loads.back().StructureCodes.empty());
}

} // namespace
} // namespace vek

#include "core/model/CrystalGeometry.h"
#include "core/viewer/SphereSearch.h"

#include <tuple>

namespace vek {
namespace {

std::vector<std::tuple<int, float, int>> sphereShown;

// The sphere search: neighbours of a centre within the radius, symmetry
// images included, the centre never listed; with the symmetry shown the
// expanded atoms are searched and each hit carries its image's code.
TEST_F(ViewerCoreTest, SphereSearchListsNeighboursWithTheirImages) {
    table.ShowSphereAtoms = [](int count, const int32_t* atoms, const float* distances, const int32_t* codes) {
        sphereShown.clear();
        for (int i = 0; i < count; ++i) sphereShown.emplace_back(atoms[i], distances[i], codes[i]);
    };
    InstallViewerServices(&table);
    for (int k = 1; k <= 6; ++k) CrystalData.cell(k) = 0.0f;
    ASSERT_EQ(ImportFileIntoModel(std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/sucrose.res", 0, 1), 0);
    const AtomArray& atoms = ViewerModelSlots(1).Atoms;
    ASSERT_EQ(atoms.size(), 45u);
    const float r = 3.2f;
    ListAtomsInSphere(1, r, 1);
    ASSERT_FALSE(sphereShown.empty());
    bool image = false;
    float last = 0;
    for (const auto& [atom, d, code] : sphereShown) {
        EXPECT_FALSE(atom == 1 && code == 1555);
        EXPECT_LE(d, r + 1e-4f);
        EXPECT_GE(d, last);
        last = d;
        image = image || code != 1555;
        if (code == 1555) {
            // A hit of the model itself lies at its plain distance.
            const Vec3f a = PositionOf(atoms, 1), b = PositionOf(atoms, atom);
            EXPECT_NEAR(d, MetricDistance(a, b, CrystalData.metricG), 1e-3f);
        }
    }
    EXPECT_TRUE(image); // O10 is hydrogen-bonded to a neighbouring molecule
    // Out of range: nothing.
    EXPECT_TRUE(FindSphereAtoms(1, 0, r).Atoms.empty());
    EXPECT_TRUE(FindSphereAtoms(6, 1, r).Atoms.empty());
    EXPECT_TRUE(FindSphereAtoms(1, 46, r).Atoms.empty()); // beyond the (empty) display slot

    // Symmetry shown: the display slot's atoms by plain distance, each hit
    // with the code of its image.
    CoreModelSlot& packed = DisplayModelSlot(1);
    packed.Atoms = atoms;
    packed.Images.clear();
    for (int i = 1; i <= 45; ++i) packed.Images.push_back(AtomImage{i, 2, 2556});
    seen.packingOn = 1;
    const SphereAtoms expanded = FindSphereAtoms(1, 1, r);
    ASSERT_FALSE(expanded.Atoms.empty());
    for (std::size_t k = 0; k < expanded.Atoms.size(); ++k) {
        EXPECT_NE(expanded.Atoms[k], 1);
        EXPECT_EQ(expanded.SymCodes[k], 2556);
    }
    seen.packingOn = 0;
}

} // namespace
} // namespace vek
