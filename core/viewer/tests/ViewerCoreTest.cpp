// The core side of the viewer without a window: the hand-over of a model
// slot, the operation dispatcher and the undo history, against a recording
// stand-in for the viewer's services.
#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/viewer/ModelOperations.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/UndoHistory.h"
#include "core/viewer/ViewerInterface.h"
#include "core/viewer/ViewerServices.h"

#include <gtest/gtest.h>

#include <cstring>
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
    // An operation whose worker this build lacks says so and changes nothing.
    EXPECT_EQ(DoModelOperation({1}, {}, 0, 11, 0.6f, 1, 0, ""), 1);
    EXPECT_EQ(seen.status, " enantiomorph: not available in this build.");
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

} // namespace
} // namespace vek
