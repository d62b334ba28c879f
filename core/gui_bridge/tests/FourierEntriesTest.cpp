// The core entries of the Fourier dialog and of Refine > Thermal Factor on
// a small model in the shared arrays: the proposed number of peaks, the
// peaks dropped before the count, the refusal without reflections, the
// request handed to the synthesis, and the atoms offered and deleted by
// their thermal factor.
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/data/ReflectionBlocks.h"
#include "core/gui_bridge/CommandEntries.h"
#include "core/gui_bridge/FourierEntries.h"
#include "core/gui_bridge/ProjectActions.h"
#include "core/model/AtomPickList.h"
#include "core/model/Display2D.h"
#include "core/model/ModelRecords.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vek {
namespace {

AtomRecord Atom(const char* label, int species, float b, float occupancy = 1.0f) {
    AtomRecord a;
    a.X = 0.1f;
    a.Y = 0.2f;
    a.Z = 0.3f;
    a.Biso = b;
    a.Occupancy = occupancy;
    a.SpeciesCode = species * 10000;
    a.Label = label;
    a.Label.resize(16, ' ');
    return a;
}

class FourierEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        float cell[13] = {8, 9, 12, 90, 90, 90};
        SetCell(cell);
        SymmetryData.opCount = 4;
        SymmetryData.centro = 1;
        SymmetryData.latticeMultiplicity = 1;
        CrystalData.nSpecies = 3;
        CrystalData.radiationKind = 0;
        CrystalData.speciesZ(1) = 1;  // H first: left out with X-rays
        CrystalData.speciesZ(2) = 6;
        CrystalData.speciesZ(3) = 8;
        CrystalData.speciesInCell(1) = 40;
        CrystalData.speciesInCell(2) = 48;
        CrystalData.speciesInCell(3) = 16;
        ReflectionCounts.nrefl = 100;
        ProjectSession.Reset();
        ProjectSession.RunToolbarMode = 1;
        Display2D = Display2DBlock{};
        Display2DState.Reset();
        FourierRequest.Reset();
        ResetMessageTexts();
        AtomCounts.Reset();
        AtomCounts.AtomCapacity = 40;
        AllocAtomi(1);
    }
    void TearDown() override {
        SetPickListDialog(nullptr);
        AllocAtomi(2);
        AtomCounts.Reset();
        CrystalData.Reset();
        SymmetryData.Reset();
        ReflectionCounts.nrefl = 0;
        ProjectSession.Reset();
        CommandEntries = {};
    }
    static void Load(const AtomArray& atoms) {
        BondArray bonds;
        if (atoms.empty()) UnpackAtomsToShared(atoms, &bonds);
        else SyncMainModelToCore(atoms, bonds); // with its 2D display, as in a run
    }
    static std::vector<std::string> Labels() {
        AtomArray atoms;
        PackSharedAtoms(atoms);
        std::vector<std::string> out;
        for (const AtomRecord& a : atoms) out.push_back(a.Label.substr(0, a.Label.find_last_not_of(' ') + 1));
        return out;
    }
};

TEST_F(FourierEntriesTest, ProposedPeaksCountTheContentNotYetInTheModel) {
    // Multiplicity 4 x 2 x 1 = 8; content 48 + 16 (hydrogen left out with X-rays).
    struct Case {
        int radiation;
        int modelAtoms;
        int expected;
    } cases[] = {{0, 0, 8}, {0, 2, 6}, {0, 7, 5}, {0, 12, 5}, {1, 0, 13}, {2, 3, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "radiation " << c.radiation << ", atoms " << c.modelAtoms);
        CrystalData.radiationKind = c.radiation;
        AtomArray model;
        for (int i = 0; i < c.modelAtoms; ++i) model.push_back(Atom(("C" + std::to_string(i + 1)).c_str(), 2, 3.0f));
        Load(model);
        int32_t atoms = -1, peaks = -1, status = -1;
        PrepareFourier(atoms, peaks, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(atoms, c.modelAtoms);
        EXPECT_EQ(peaks, c.expected);
    }
}

TEST_F(FourierEntriesTest, PeaksLeaveTheModelBeforeTheCountAndNoReflectionsRefuse) {
    Load({Atom("C1", 2, 3), Atom("Q1", 0, 0), Atom("O1", 3, 3), Atom("Q2", 0, 0)});
    int32_t atoms = 0, peaks = 0, status = -1;
    PrepareFourier(atoms, peaks, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(atoms, 2);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"C1", "O1"}));
    EXPECT_EQ(AtomCounts.AtomCount, 2);
    // Without reflections nothing in the model changes.
    Load({Atom("C1", 2, 3), Atom("Q1", 0, 0)});
    ReflectionCounts.nrefl = 0;
    PrepareFourier(atoms, peaks, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(Trimmed(ShortText), "ERROR");
    EXPECT_EQ(Trimmed(MessageText), "Fourier cannot be used, no reflections supplied.");
    EXPECT_EQ(Labels(), (std::vector<std::string>{"C1", "Q1"}));
}

TEST_F(FourierEntriesTest, LongestEdgeAndTheCubeFollowingThePointer) {
    EXPECT_FLOAT_EQ(MaxCellEdge(), 12.0f);
    MoveFourierCube(100, 80, 1); // the press: the drag starts here
    EXPECT_EQ(Display2DState.RegionMode, -1);
    MoveFourierCube(110, 70, 2);
    MoveFourierCube(115, 90, 2);
    EXPECT_EQ(Display2DState.RegionMode, 2);
    EXPECT_EQ(Display2DState.CubeShiftX, 15);
    EXPECT_EQ(Display2DState.CubeShiftY, 10);
    EXPECT_EQ(Display2DState.LastX, 115);
    EXPECT_EQ(Display2DState.LastY, 90);
}

TEST_F(FourierEntriesTest, ThermalFactorOffersTheAtomsAboveTwiceTheMeanAndDeletesTheChecked) {
    // Mean B 4: threshold 8; C3 (B 12) is above it.
    Load({Atom("C1", 2, 2), Atom("C2", 2, 2), Atom("C3", 2, 12), Atom("O1", 3, 0)});
    static std::vector<std::string> entries;
    static std::vector<int32_t> proposed;
    static std::string title, message;
    static int answer = 1;
    SetPickListDialog([](const std::string& t, const std::string& m, const std::vector<std::string>& e,
                         std::vector<int32_t>& checks, int, int, int& button) {
        title = t;
        message = m;
        entries = e;
        proposed = checks;
        for (auto& c : checks) c = c == -1 ? 1 : 0;
        button = answer;
    });
    // Mode 1 with nothing above the threshold: no list.
    Load({Atom("C1", 2, 3), Atom("C2", 2, 4)});
    title.clear();
    EXPECT_EQ(DiscardHighBAtoms(1), 0);
    EXPECT_TRUE(title.empty());
    // Mode 0 offers every atom, the high one checked; Cancel keeps the model.
    Load({Atom("C1", 2, 2), Atom("C2", 2, 2), Atom("C3", 2, 12), Atom("O1", 3, 2)});
    answer = 3;
    EXPECT_EQ(DiscardHighBAtoms(0), 0);
    EXPECT_EQ(title, "Select atoms to delete");
    EXPECT_EQ(message, "Select to discard the listed atoms with \ntoo big thermal factors\n( Threshold =    9.0 )");
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(proposed[0], -1); // sorted by falling B: C3 first
    EXPECT_EQ(proposed[1], 0);
    EXPECT_EQ(Labels().size(), 4u);
    // OK deletes the checked atom and keeps the others in order.
    answer = 1;
    EXPECT_EQ(DiscardHighBAtoms(2), 1);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"C1", "C2", "O1"}));
    // Without a model there is nothing to offer; in a batch run nothing happens.
    Load({});
    EXPECT_EQ(DiscardHighBAtoms(0), -1);
    ProjectSession.RunToolbarMode = 0;
    RunFlags.GuiUp = 0;
    Load({Atom("C1", 2, 2), Atom("C3", 2, 12)});
    title.clear();
    EXPECT_EQ(DiscardHighBAtoms(0), 0);
    EXPECT_TRUE(title.empty());
}

TEST_F(FourierEntriesTest, ViewerWithoutAModelOrWindowAnswersMinusOne) {
    Load({});
    EXPECT_EQ(ShowModelInViewer(), -1);
    Load({Atom("C1", 2, 2)});
    EXPECT_EQ(ShowModelInViewer(), -1); // no viewer installed in the core tests
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// The Fourier cube as the display's overlay points: placed where the
// dialog's cube stands, moved with the pointer, and taken away only when
// it is the cube's.
class CubeOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        Display2D.Reset();
        Display2DState.Reset();
        Molcom = MolcomSet{};
        AllocMolcom(1);
        auto& d = Display2D;
        d.DeviceRect = {0, 0, 400, 300};
        d.PlotScaleX = d.PlotScaleY = 20.0f; // 20 pixels per Å
        d.PlotOffsetX = 10.0f, d.PlotOffsetY = 7.5f;
    }
    void TearDown() override {
        AllocMolcom(2);
        Molcom = MolcomSet{};
        Display2D.Reset();
        Display2DState.Reset();
    }
};

TEST_F(CubeOverlayTest, PlacedMovedAndTakenAway) {
    auto& d = Display2D;
    Display2DState.CubeEdge = 3.0f;
    Display2DState.CubeShiftX = 40; // already dragged 2 Å to the right
    SetFourierCubeOverlay(1);
    EXPECT_EQ(d.BoxState, 0);
    EXPECT_FLOAT_EQ(d.BoxHalfWidth, 3.0f);
    EXPECT_NEAR(d.BoxCentre[0], 2.0f, 1e-5f); // (200 + 40) / 20 - 10
    EXPECT_NEAR(d.BoxCentre[1], 0.0f, 1e-5f);
    // Not placed yet: a drag moves its centre (down the screen is -y).
    DragOverlayPoints2D(20, 10);
    EXPECT_NEAR(d.BoxCentre[0], 3.0f, 1e-5f);
    EXPECT_NEAR(d.BoxCentre[1], -0.5f, 1e-5f);
    // Placed: the nine points move together, the view word stays.
    d.BoxState = 1;
    for (int k = 1; k <= 9; ++k) SetItemXYZ(k, Vec3f(static_cast<float>(k), 0, 1));
    d.ViewChange = 4;
    DragOverlayPoints2D(-40, 20);
    for (int k = 1; k <= 9; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(ItemXYZ(k)(1), static_cast<float>(k) - 2.0f, 1e-5f);
        EXPECT_NEAR(ItemXYZ(k)(2), -1.0f, 1e-5f);
        EXPECT_NEAR(ItemXYZ(k)(3), 1.0f, 1e-6f);
    }
    EXPECT_EQ(d.ViewChange, 4);
    EXPECT_EQ(Display2DState.OverlayDragging, 0);
    // A second showing keeps the placed cube; a new edge places it again.
    SetFourierCubeOverlay(1);
    EXPECT_EQ(d.BoxState, 1);
    Display2DState.CubeEdge = 4.0f;
    SetFourierCubeOverlay(1);
    EXPECT_EQ(d.BoxState, 0);
    SetFourierCubeOverlay(0);
    EXPECT_EQ(d.BoxState, -1);
    // Another tool's box is left alone.
    d.BoxState = 9;
    SetFourierCubeOverlay(0);
    EXPECT_EQ(d.BoxState, 9);
}

} // namespace
} // namespace vek
