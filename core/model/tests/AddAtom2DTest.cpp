// The new atom of the Add Atom tool in the display plane.
#include "core/model/AddAtom2D.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/AtomLabelMaking.h"
#include "core/model/Display2D.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

TEST(AddAtom2DTest, AtTheBondAngleFromTheSecondReferenceInTheDisplayPlane) {
    Molcom = MolcomSet{};
    AllocMolcom(1);
    Display2D = Display2DBlock{};
    Display2D.DisplayAtomCount = 4;
    SetItemXYZ(1, Vec3f(1, 2, 3));   // reference atom 1
    SetItemXYZ(2, Vec3f(2.5f, 2, 7)); // reference atom 2 along x
    SetItemXYZ(4, Vec3f(9, 9, 9));   // the new atom
    Display2D.ZRefAtom1 = 1;
    Display2D.ZRefAtom2 = 2;
    Display2D.ZBondAngle = 120.0f;
    PlaceNewAtom2D(1.35f);
    const Vec3f x = ItemXYZ(4);
    EXPECT_NEAR(x(1), 1 + 1.35f * std::cos(120.0f / 57.295776f), 1e-5f);
    EXPECT_NEAR(x(2), 2 + 1.35f * std::sin(120.0f / 57.295776f), 1e-5f);
    EXPECT_FLOAT_EQ(x(3), 3.0f);
    EXPECT_FLOAT_EQ(Display2D.ZArcStart, 0.0f);
    // Reference 2 straight below: the direction is -90 degrees.
    SetItemXYZ(2, Vec3f(1, 0, 3));
    Display2D.ZBondAngle = 90.0f;
    PlaceNewAtom2D(2.0f);
    EXPECT_NEAR(ItemXYZ(4)(1), 3.0f, 1e-5f);
    EXPECT_NEAR(ItemXYZ(4)(2), 2.0f, 1e-5f);
    EXPECT_NEAR(Display2D.ZArcStart, -1.5707964f, 1e-6f);
    AllocMolcom(2);
    Display2D = Display2DBlock{};
}

// A display of four atoms (C, C, O, C with serials 3, 12, 1, 5) and a cell
// frame of two points after them, joined by a bond in use and a reserved
// one.
class AddAtomTool : public ::testing::Test {
protected:
    void SetUp() override {
        CrystalData.Reset();
        CrystalData.nSpecies = 2;
        CrystalData.speciesSymbol(1) = "c   ";
        CrystalData.speciesSymbol(2) = "o   ";
        ImportState.AtomsPerAsu = 20;
        AllocAtomi(1);
        Display2D = Display2DBlock{};
        AddAtomServices.Reset();
        AtomLabelCounters.Reset();
        auto& d = Display2D;
        d.DisplayAtomCount = d.AsymAtomCount = 4;
        d.ExtraPointCount = 2;
        d.CurrentStyle = 4;
        d.ItemSpecies.assign(20, 0);
        AtomCounts.AtomCount = 4;
        const int species[4] = {1, 1, 2, 1}, serials[4] = {3, 12, 1, 5};
        for (int32_t i = 1; i <= 6; ++i) {
            const auto k = static_cast<std::size_t>(i);
            Molcom.McLabel.Set(k, i <= 4 ? "A" + std::to_string(i) : "F" + std::to_string(i));
            Molcom.McRadius(k) = i <= 4 ? 0.3f * static_cast<float>(i) : 0.01f;
            Molcom.McParent(k) = i <= 4 ? i : 0;
            Molcom.McColumn13(k).SetInt(10 + i);
            SetItemXYZ(i, Vec3f(static_cast<float>(i), 0, 0));
            if (i <= 4) {
                d.ItemSpecies[k - 1] = species[i - 1];
                Atomi.AtLabelNumber(k) = serials[i - 1];
            }
        }
        SetItemXYZ(2, Vec3f(2.5f, 0, 0));
        d.BondCount = 2;
        Bond(1, 1, 2, 1);
        Bond(2, 5, 6, 0);
        d.ExtraBondCount = 1;
        Bond(Molcom.MolcomCapacity2, 5, 6, 0);
        d.SelectionList = {2, 1, 3};
        d.SelectionCount = 3;
    }
    void TearDown() override {
        AllocAtomi(2);
        AtomCounts.Reset();
        ImportState.Reset();
        Display2D = Display2DBlock{};
        AddAtomServices.Reset();
        CrystalData.Reset();
    }
    static void Bond(int32_t row, int32_t i, int32_t j, int32_t kind) {
        const auto r = static_cast<std::size_t>(row);
        Molcom.McBonds(1, r) = i;
        Molcom.McBonds(2, r) = j;
        Molcom.McBonds(3, r) = kind;
    }
    static std::array<int32_t, 2> Ends(int32_t row) {
        const auto r = static_cast<std::size_t>(row);
        return {Molcom.McBonds(1, r), Molcom.McBonds(2, r)};
    }
    static std::string Label(int32_t i) { return std::string(Trimmed(Molcom.McLabel.Get(static_cast<std::size_t>(i)))); }
};

// The new atom goes after the atoms with the next label of reference atom
// 1's species, the other atoms are hidden and the frame moves up with its
// bonds; taking it out puts everything back.
TEST_F(AddAtomTool, StartAddAtomAndTakeItOutAgain) {
    std::array<int32_t, 3> refs{};
    std::string label;
    int32_t species = 0;
    AddAtomServices.DialogFlow = [&](const std::array<int32_t, 3>& r, int32_t s, const std::string& l) {
        refs = r;
        species = s;
        label = l;
        EXPECT_EQ(Display2D.LabelMode, 0);
    };
    Display2D.LabelMode = 2;
    StartAddAtom();
    EXPECT_EQ(refs, (std::array<int32_t, 3>{2, 1, 3}));
    EXPECT_EQ(species, 1);
    EXPECT_EQ(label, "C13     ");
    EXPECT_EQ(Display2D.LabelMode, 2);
    auto& d = Display2D;
    ASSERT_EQ(d.DisplayAtomCount, 5);
    EXPECT_EQ(Label(5), "C13");
    EXPECT_FLOAT_EQ(Molcom.McRadius(5), 0.6f);  // reference atom 1's marker
    EXPECT_EQ(Molcom.McParent(5), 2);
    EXPECT_EQ(Molcom.McColumn13(5).i(), 12);
    EXPECT_EQ(Molcom.McOrder(5), 5);
    EXPECT_EQ(Molcom.McColour(5), 4);
    EXPECT_EQ(d.ItemSpecies[4], 1);
    EXPECT_FLOAT_EQ(Molcom.McRadius(4), -1.2f);  // hidden
    for (int32_t i : {1, 2, 3}) EXPECT_GT(Molcom.McRadius(static_cast<std::size_t>(i)), 0.0f);
    EXPECT_EQ(Label(6), "F5");
    EXPECT_EQ(Label(7), "F6");
    EXPECT_EQ(Ends(1), (std::array<int32_t, 2>{1, 2}));
    EXPECT_EQ(Ends(2), (std::array<int32_t, 2>{6, 7}));
    EXPECT_EQ(Ends(Molcom.MolcomCapacity2), (std::array<int32_t, 2>{6, 7}));
    // Placed 1.35 A from reference atom 1 at 120 degrees from reference atom 2.
    d.ZBondAngle = 120.0f;
    PlaceNewAtom2D(1.35f);
    const Vec3f x = ItemXYZ(5) - ItemXYZ(2);
    EXPECT_NEAR(std::sqrt(x.dot(x)), 1.35f, 1e-5f);
    DropLastAtom2D();
    EXPECT_EQ(d.DisplayAtomCount, 4);
    EXPECT_EQ(Label(5), "F5");
    EXPECT_EQ(Label(6), "F6");
    EXPECT_FLOAT_EQ(Molcom.McRadius(5), 0.01f);
    EXPECT_EQ(Ends(1), (std::array<int32_t, 2>{1, 2}));
    EXPECT_EQ(Ends(2), (std::array<int32_t, 2>{5, 6}));
    EXPECT_EQ(Ends(Molcom.MolcomCapacity2), (std::array<int32_t, 2>{5, 6}));
}

// Without the dialog flow the atom is taken out again and every hidden
// atom shown; fewer than three picks change nothing.
TEST_F(AddAtomTool, WithoutTheDialogNothingStays) {
    Display2D.SelectionCount = 2;
    StartAddAtom();
    EXPECT_EQ(Display2D.DisplayAtomCount, 4);
    EXPECT_FLOAT_EQ(Molcom.McRadius(4), 1.2f);
    Display2D.SelectionCount = 3;
    StartAddAtom();
    EXPECT_EQ(Display2D.DisplayAtomCount, 4);
    for (int32_t i = 1; i <= 4; ++i) EXPECT_GT(Molcom.McRadius(static_cast<std::size_t>(i)), 0.0f);
    EXPECT_EQ(Label(5), "F5");
    EXPECT_EQ(Ends(2), (std::array<int32_t, 2>{5, 6}));
}

} // namespace
} // namespace vek
