// The viewer's model record filled from a structure the core hands over,
// without a window: entries, species slots, neighbour tables, ellipsoids.
#include "gui/viewer/GlWindow.h"
#include "core/viewer/ModelTransfer.h"
#include "gui/viewer/ViewerModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

ModelTransfer TwoSpecies() {
    ModelTransfer t;
    t.Cell = {10, 10, 10, 90, 90, 90};
    t.SpeciesElement = {6, 8};
    t.SpeciesCount = {4, 4};
    t.SpeciesSymbol = {"C   ", " O  "};
    t.BallRadius = {0.77f, 0.66f};
    t.VdwRadius = {1.7f, 1.52f};
    return t;
}

AtomRecord Atom(float x, int species, int z) {
    AtomRecord a;
    a.X = x;
    a.Y = a.Z = 0.5f;
    a.ZCode = static_cast<float>(z) * 10000.0f;
    a.SpeciesCode = species * 10000;
    return a;
}

// Loads the structure as model n (1..5) into a window record without a window.
ViewerModel& Load(ModelTransfer t, int n) {
    static GlWindow w(400, 300);
    ViewerModels[static_cast<std::size_t>(n - 1)] = ViewerModel{};
    t.Model = n;
    LoadStructureIntoModel(w, t);
    return ViewerModels[static_cast<std::size_t>(n - 1)];
}

TEST(ViewerModel, SpeciesSlotsNeighboursAndSymbols) {
    ModelTransfer t = TwoSpecies();
    // Species 1, 2, none, and 19 (beyond the table of 18): the last two
    // get no slot and the placeholder colour.
    t.Atoms = {Atom(0.1f, 1, 6), Atom(0.24f, 2, 8), Atom(0.5f, 0, 0), Atom(0.7f, 19, 6)};
    t.Bonds = {MakeBond(1, 2, 0.0f, 0), MakeBond(1, 3, 0.0f, -100), MakeBond(2, 3, 0.0f, 2)};
    t.OwnAtomCount = 4;
    GlWindow w(400, 300);
    ViewerModels[0] = ViewerModel{};
    ASSERT_TRUE(LoadStructureIntoModel(w, t));
    const ViewerModel& m = ViewerModels[0];
    ASSERT_EQ(m.atomCount, 4);
    EXPECT_EQ(m.atoms[0].species, 0);
    EXPECT_EQ(m.atoms[0].element, 6);
    EXPECT_EQ(m.atoms[2].species, -1);
    EXPECT_EQ(m.atoms[3].species, -1);
    EXPECT_EQ(m.atoms[3].element, kPlaceholderColour);
    EXPECT_EQ(m.style, 4);             // stick and balls below 201 atoms
    EXPECT_FALSE(w.fogOn);
    EXPECT_EQ(m.bonds[0].order, 1);    // flag 0
    EXPECT_EQ(m.bonds[1].order, 1);    // flag -100
    EXPECT_EQ(m.bonds[2].order, 2);
    EXPECT_NEAR(m.bonds[0].length, 1.4f, 1e-5f);
    EXPECT_EQ(m.atoms[0].neighbourCount, 2);
    EXPECT_EQ(m.atoms[0].neighbours[0], 1);
    EXPECT_EQ(JoinSpeciesSymbols(m, {0, 1, 2}), "C-O-Q");
    EXPECT_EQ(m.elementPairCount, 9); // two elements: 3 x 2 x 3 / 2
    // A reload keeps the look and the name.
    ViewerModels[0].style = 6;
    ViewerModels[0].name = "kept";
    EXPECT_FALSE(LoadStructureIntoModel(w, t));
    EXPECT_EQ(ViewerModels[0].style, 6);
    EXPECT_EQ(ViewerModels[0].name, "kept");
}

TEST(ViewerModel, MeasurementsOfAtomsThatAreGoneAreDropped) {
    ModelTransfer t = TwoSpecies();
    t.Atoms = {Atom(0.1f, 1, 6), Atom(0.24f, 2, 8), Atom(0.4f, 1, 6)};
    GlWindow w(400, 300);
    ViewerModels[0] = ViewerModel{};
    LoadStructureIntoModel(w, t);
    w.measurements = {{2, {0, 0, 0, 0}, {0, 2, 0, 0}}, {2, {0, 1, 0, 0}, {0, 1, 0, 0}}, {3, {0, 0, 0, 0}, {0, 1, 5, 0}}};
    PruneMeasurements(w);
    ASSERT_EQ(w.measurements.size(), 1u); // model 2 is not loaded; atom 6 does not exist
    EXPECT_EQ(w.measurements[0].atom[1], 2);
    EXPECT_EQ(ViewerModels[0].atoms[2].measured, 1);
    EXPECT_EQ(ViewerModels[0].atoms[1].measured, 0);
    // The model reloaded with fewer atoms drops it too.
    t.Atoms.pop_back();
    LoadStructureIntoModel(w, t);
    EXPECT_TRUE(w.measurements.empty());
}

TEST(ViewerModel, NeighbourTablesStopAtOneHundredAndCount) {
    ModelTransfer t = TwoSpecies();
    t.Atoms.push_back(Atom(0.5f, 1, 6));
    for (int i = 0; i < 102; ++i) {
        t.Atoms.push_back(Atom(0.5f, 1, 6));
        t.Bonds.push_back(MakeBond(1, i + 2, 0.0f, 1));
    }
    GlWindow w(400, 300);
    ViewerModels[1] = ViewerModel{};
    t.Model = 2;
    LoadStructureIntoModel(w, t);
    const ViewerModel& m = ViewerModels[1];
    EXPECT_EQ(m.atoms[0].neighbourCount, kMaxNeighbours);
    EXPECT_EQ(m.neighboursDropped, 2);
    EXPECT_EQ(m.bondCount, 102); // the bonds themselves all stay
}

TEST(ViewerModel, ModelsAboveTwoHundredAtomsTakeFogAndClipping) {
    ModelTransfer t = TwoSpecies();
    for (int i = 0; i < 201; ++i) t.Atoms.push_back(Atom(0.001f * static_cast<float>(i), 1, 6));
    GlWindow w(400, 300);
    ViewerModels[2] = ViewerModel{};
    t.Model = 3;
    LoadStructureIntoModel(w, t);
    EXPECT_TRUE(w.fogOn);
    EXPECT_TRUE(w.clipOn);
    EXPECT_EQ(w.slabDepth, 0.5);
    EXPECT_EQ(ViewerModels[2].style, 0); // wires
}

TEST(ViewerModel, SelectionsNamesGroupsAndContent) {
    ModelTransfer t = TwoSpecies();
    t.Atoms = {Atom(0.1f, 1, 6), Atom(0.24f, 2, 8), Atom(0.4f, 1, 6)};
    t.Atoms[0].Label = "C1*             ";
    t.Atoms[1].Label = "O1              ";
    t.Atoms[2].Label = "C2              ";
    t.Bonds = {MakeBond(1, 2, 0.0f, 1)};
    t.OwnAtomCount = 2; // the third atom is an image of the first
    InitSymmetryAtomList(t.Images, 3);
    t.Images[2].AtomNumber = 1;
    ViewerModel& m = Load(t, 4);
    ASSERT_EQ(m.groupAtomLists.size(), 2u);
    EXPECT_EQ(m.groupAtomLists[0], (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(m.groupImageCount[0], 2);
    EXPECT_EQ(m.groupImageCount[1], 1);
    // Select, deselect, select again: once in the list, at the end.
    ToggleAtomSelection(m, 1);
    ToggleAtomSelection(m, 0);
    ToggleAtomSelection(m, 1);
    ToggleAtomSelection(m, 1);
    EXPECT_EQ(m.selectedAtoms, (std::vector<int32_t>{1, 2}));
    ToggleBondSelection(m, 0, 3);
    EXPECT_TRUE(m.selectedBonds.empty());
    ToggleBondSelection(m, 0, 1);
    EXPECT_EQ(m.selectedBonds, (std::vector<int32_t>{1}));
    EXPECT_EQ(FindAtomByName(m, "C1'", 0, {0, 1, 2}), 0);
    EXPECT_EQ(FindAtomByName(m, "C1'", 8, {0, 1, 2}), -1);
    EXPECT_EQ(FindAtomByName(m, "C2", 6, {1, 2}), 2);
    // Two non-hydrogen atoms of the asymmetric unit, four positions.
    EXPECT_FLOAT_EQ(DivideByAtomContent(m, 16.0f, 4), 2.0f);
    ViewerModel empty;
    EXPECT_EQ(DivideByAtomContent(empty, 1.0f, 4), 0.0f);
}

TEST(ViewerModel, ColourModes) {
    ModelTransfer t = TwoSpecies();
    t.Atoms = {Atom(0.1f, 1, 6), Atom(0.3f, 2, 8)};
    t.Atoms[0].Biso = 2;
    t.Atoms[1].Biso = 6;
    t.Atoms[1].SiteFactor = 0.5f;
    InitSymmetryAtomList(t.Images, 2);
    t.Images[1].OperatorNumber = 3;
    ViewerModel& m = Load(t, 5);
    struct Case {
        int mode, atom, row;
        std::array<float, 3> rgb; // for computed colours (row 356)
    };
    const Case cases[] = {
        {0, 1, 7, {}},                 // oxygen: element row Z - 1
        {3, 1, 302, {}},               // operator 3
        {4, 0, 357, {}},               // monochromatic
        {5, 0, 300, {}},               // residue type 0
        {6, 0, 321, {}},               // chain letter A
        {7, 0, 355, {}},               // no secondary structure
        {8, 0, 356, {0, 0, 0}},        // no chain: black
        {1, 1, 356, {1, 0, 0}},        // highest B: red
        {1, 0, 356, {0, 0, 1}},        // lowest B: blue
        {2, 1, 356, {0, 1, 0}},        // s.o.f. 0.5: hue 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " atom " << c.atom);
        m.colourMode = c.mode;
        float rgba[4];
        EXPECT_EQ(AtomColour(m, m.atoms[static_cast<std::size_t>(c.atom)], rgba), c.row);
        if (c.row == 356)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgba[k], c.rgb[static_cast<std::size_t>(k)], 1e-6f);
    }
}

TEST(ViewerModel, Ellipsoids) {
    const std::array<double, 9> orth{10, 0, 0, 0, 10, 0, 0, 0, 10};
    const std::array<float, 6> recip{0.1f, 0.1f, 0.1f, 0, 0, 0};
    struct Case {
        const char* what;
        std::array<float, 6> u;
        float b;
        bool failed, elongated;
        std::array<float, 3> axes;
        float scale;
    };
    const Case cases[] = {
        // No U and no B: the sphere of a third of the first radius (0.9 Å).
        {"sphere from the radius", {0, 0, 0, 0, 0, 0}, 0, false, false, {1, 1, 1}, 5 * 0.9f / 3},
        // Semi-axes 0.1, 0.2, 0.3 Å.
        {"ellipsoid", {0.01f, 0.04f, 0.09f, 0, 0, 0}, 0, false, false, {1, 2, 3}, 0.5f},
        // A zero second row: singular, drawn as the sphere of B.
        {"singular", {0.01f, 0, 0.04f, 0, 0.001f, 0}, 78.95683520871486f * 0.04f, true, false, {1, 1, 1}, 1.0f},
        // Above 20:1 is too long; just below it is still an ellipsoid.
        // (Tensors whose determinant is below 1e-9 Å⁶ count as singular.)
        {"ratio 20.1", {0.0025f, 0.0025f, 1.010025f, 0, 0, 0}, 0, false, true, {1, 1, 1}, 1.0f},
        {"ratio 19.9", {0.0025f, 0.0025f, 0.990025f, 0, 0, 0}, 0, false, false, {1, 1, 19.9f}, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewerAtom a;
        a.aniso = c.u;
        a.bIso = c.b;
        const EllipsoidResult r = ComputeEllipsoid(a, 0.9f, orth, recip);
        EXPECT_EQ(r.failed, c.failed);
        EXPECT_EQ(r.elongated, c.elongated);
        std::array<float, 3> axes = a.ellipsoidAxes;
        std::sort(axes.begin(), axes.end());
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(axes[static_cast<std::size_t>(k)], c.axes[static_cast<std::size_t>(k)], 1e-4f);
        EXPECT_NEAR(a.ellipsoidScale, c.scale, 1e-4f);
    }
}


// The viewer's services without a window: defaults are recorded for the
// next window and model, the state reads as nine zeros.
TEST(ViewerServicesWithoutWindow, RecordDefaults) {
    InstallViewer();
    ViewerDefaults.Reset();
    SetNewModelStyleService(9, 1); // outside 1..7: stick and balls
    EXPECT_EQ(ViewerDefaults.newModelStyle, 4);
    SetNewModelStyleService(1, 1);
    EXPECT_EQ(ViewerDefaults.newModelStyle, 0);
    Viewer().SetDefaultModelStyle(9);
    EXPECT_EQ(ViewerDefaults.newModelStyle, 8);
    Viewer().SetDefaultModelStyle(13);
    EXPECT_EQ(ViewerDefaults.newModelStyle, 4);
    Viewer().SetNewModelColourMode(3);
    EXPECT_EQ(ViewerDefaults.newModelColourMode, 2);
    SetViewerOrientation({0, -1, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_TRUE(ViewerDefaults.orientationPending);
    EXPECT_EQ(ViewerDefaults.orientation[1], -1.0f);
    EXPECT_EQ(ViewerDefaults.orientation[15], 1.0f);
    Viewer().SetCellEdgesShown(0);
    EXPECT_EQ(ViewerDefaults.cellEdges, 0);
    SetViewerTitle("next");
    EXPECT_EQ(ViewerDefaults.title, "next");
    const ViewerState st = GetViewerState(1);
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(st(i), 0);
    EXPECT_EQ(ViewerWindowShown(), 0);
    InstallViewerServices(nullptr);
    ViewerDefaults.Reset();
}

} // namespace
} // namespace vek
