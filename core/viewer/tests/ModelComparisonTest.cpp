// Model comparison on sucrose (P 1 21 1, origin free along b): a copy moved
// along b, and the inverted copy, are brought back atom for atom.
#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/StructureFiles.h"
#include "core/reflections/DataSettings.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/viewer/ModelComparison.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/Overlay.h"
#include "core/model/FragmentKind.h"
#include "core/model/BondArrays.h"
#include "core/model/StructureExport.h"
#include "core/model/CrystalGeometry.h"
#include "core/util/Text.h"
#include <map>

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/viewer/tests/fixtures/";

class ModelComparisonTest : public ::testing::Test {
protected:
    void SetUp() override {
        CrystalData = CrystalDataBlock{};
        SymmetryData = SymmetryDataBlock{};
        DataSettings.CellGiven = 0;
        DataSettings.SpaceGroupGiven = 0;
        RunFlags.GuiUp = 0;
        ViewerModelSlots.Reset();
        if (ElementTable.count == 0)
            ASSERT_EQ(ReadElementConfiguration(std::string(VEK_SOURCE_DIR) + "/data/Vek.xen"), 0);
        BondArray bonds;
        int status = 1;
        ImportStructureFile(kFixtures + "sucrose.res", 0, sucrose, bonds, false, status);
        ASSERT_EQ(status, 0) << MessageText;
        ASSERT_EQ(sucrose.size(), 45u);
    }
    AtomArray sucrose;
};

TEST_F(ModelComparisonTest, ShiftedAndInvertedCopiesAreMatchedAtomForAtom) {
    struct Case {
        const char* name;
        float hand;
        Vec3f shift;
    };
    for (const Case& c : {Case{"same", 1, Vec3f(0, 0, 0)}, Case{"moved along b", 1, Vec3f(0, 0.37f, 0)},
                          Case{"inverted and moved", -1, Vec3f(0, 0.21f, 0)}}) {
        SCOPED_TRACE(c.name);
        AtomArray other = sucrose;
        for (AtomRecord& a : other) SetPosition(a, PositionOf(a) * c.hand + c.shift);
        ViewerModelSlots(1).Atoms = other;
        ViewerModelSlots(2).Atoms = sucrose;
        const ComparisonSummary s = GetComparisonSummary(0.6f, 2);
        EXPECT_EQ(s.Atoms1, 45);
        EXPECT_EQ(s.Atoms2, 45);
        EXPECT_EQ(s.PairCount, 45);
        EXPECT_EQ(s.PartnerCount, 45);
        EXPECT_LT(s.RmsNearestDistance, 0.01f);
        EXPECT_LT(s.MeanPhaseError, 2.0f);
        EXPECT_GT(s.Reflections, 100);
        std::vector<int32_t> a1, a2;
        std::vector<float> d;
        AtomArray aligned, atoms2;
        std::array<float, 4> shiftAndHand{};
        GetComparisonPairs(0.6f, a1, a2, d, aligned, atoms2, shiftAndHand, 2);
        EXPECT_FLOAT_EQ(shiftAndHand[3], c.hand);
        // The shift cctbx's euclidean model matching finds (fixtures/
        // model_matching_cctbx.py): model 1 goes back by the moved amount,
        // on the comparison's grid of 1/128 along the free axis.
        const float back = shiftAndHand[1] + c.shift(2);
        EXPECT_NEAR(back - std::round(back), 0.0f, 1.0f / 128);
        EXPECT_NEAR(shiftAndHand[0], 0.0f, 1e-4f);
        EXPECT_NEAR(shiftAndHand[2], 0.0f, 1e-4f);
        for (std::size_t m = 0; m < a1.size(); ++m) {
            EXPECT_EQ(a1[m], a2[m]); // each atom finds itself
            EXPECT_LT(d[m], 0.01f);
        }
    }
}

TEST_F(ModelComparisonTest, LimitsAndEmptyModels) {
    // Two model-1 atoms on one model-2 atom: two pairs, one partner; the
    // mean covers the first pair only.
    AtomArray one{sucrose[0]};
    AtomArray two{sucrose[0], sucrose[0]};
    SetPosition(two[1], PositionOf(two[1]) + Vec3f(0.02f, 0, 0));
    ModelComparison r;
    MatchModelAtoms(two, one, 0.6f, -1, &r);
    EXPECT_EQ(r.PairCount, 2);
    EXPECT_EQ(r.PartnerCount, 1);
    EXPECT_NEAR(r.MeanPairDistance, r.PairDistance[0], 1e-6f);
    // An atom exactly at the limit gets no partner, but counts in the RMS.
    MatchModelAtoms(two, one, r.PairDistance[1], -1, &r);
    EXPECT_EQ(r.PairCount, 1);
    EXPECT_GT(r.RmsNearestDistance, 0.0f);
    // No atoms: the empty result.
    MatchModelAtoms({}, one, 0.6f, -1, &r);
    EXPECT_EQ(r.PairCount, 0);
    EXPECT_TRUE(r.AlignedAtoms1.empty());
}

// Overlay: the inverted and moved sucrose read from a file lies on model 1
// after the fit, atom for atom; with five models in use the overlay is
// refused and nothing is read.
TEST_F(ModelComparisonTest, OverlayLaysTheFileOnModelOneAndRefusesASixthModel) {
    ModelTransferState.ViewerModelCount = 1;
    ViewerModelSlots(1).Atoms = sucrose;
    AtomArray other = sucrose;
    // Inverted through a point of the allowed origins of P 1 21 1.
    for (AtomRecord& a : other) SetPosition(a, PositionOf(a) * -1.0f + Vec3f(0.5f, 0.21f, 0.0f));
    const std::string file = ::testing::TempDir() + "other.cif";
    ASSERT_FALSE(WriteStructureFile(file, other, nullptr, 0).error);
    ASSERT_EQ(OverlayStructureFile(file + "  "), 0) << MessageText;
    EXPECT_EQ(ModelTransferState.ViewerModelCount, 2);
    const AtomArray& laid = ViewerModelSlots(2).Atoms;
    ASSERT_EQ(laid.size(), sucrose.size());
    CellParams cell{};
    for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    const Mat3f g = CellMetricTensor(cell);
    std::map<std::string, const AtomRecord*> byLabel;
    for (const AtomRecord& a : laid) byLabel[std::string(Trimmed(a.Label))] = &a;
    for (const AtomRecord& a : sucrose) {
        const std::string label(Trimmed(a.Label));
        SCOPED_TRACE(label);
        ASSERT_TRUE(byLabel.count(label));
        float d = 0;
        Vec3f v;
        MinimumImageDistance(PositionOf(a), PositionOf(*byLabel[label]), g, d, v);
        EXPECT_LT(d, 0.02f);
    }
    ModelTransferState.ViewerModelCount = 5;
    ResetMessageTexts();
    EXPECT_EQ(OverlayStructureFile(file), 1);
    EXPECT_EQ(ModelTransferState.ViewerModelCount, 5);
    EXPECT_NE(MessageText.find("Sorry."), std::string::npos) << MessageText;
    ModelTransferState.ViewerModelCount = 1;
}

// An extended fragment (silicon and oxygen, no carbon) is placed atom by
// atom, and its bonds are found again; a molecular one moves whole.
TEST_F(ModelComparisonTest, ExtendedFragmentsArePlacedAtomByAtom) {
    const int silicon = ++CrystalData.nSpecies;
    CrystalData.speciesZ(silicon) = 14;
    CrystalData.speciesSymbol(silicon) = "Si  ";
    int oxygen = 0, carbon = 0;
    for (int k = 1; k < silicon; ++k) {
        if (CrystalData.speciesZ(k) == 8) oxygen = k;
        if (CrystalData.speciesZ(k) == 6) carbon = k;
    }
    ASSERT_GT(oxygen, 0);
    ASSERT_GT(carbon, 0);
    const float a = CrystalData.cell(1);
    auto atom = [&](const char* label, int species, float x) {
        AtomRecord r;
        r.Label = label;
        r.SpeciesCode = 10000 * species;
        SetPosition(r, Vec3f(0.2f + x / a, 0.3f, 0.4f));
        return r;
    };
    // Si-O-Si along a, 1.62 Å apart.
    const AtomArray chain = {atom("Si1", silicon, 0), atom("O1", oxygen, 1.62f), atom("Si2", silicon, 3.24f)};
    EXPECT_EQ(FragmentIsMolecular(chain), 0);
    EXPECT_EQ(FragmentIsMolecular({atom("C1", carbon, 0), atom("Si1", silicon, 1.9f)}), 1);
    EXPECT_EQ(FragmentIsMolecular({atom("O1", oxygen, 0)}), 1);
    EXPECT_EQ(FragmentIsMolecular({}), 1);

    // Model 2: the same chain with its atoms in other cells.
    AtomArray moved = chain;
    SetPosition(moved[1], PositionOf(moved[1]) + Vec3f(1, 0, 0));
    SetPosition(moved[2], PositionOf(moved[2]) + Vec3f(0, 0, -1));
    const BondArray chainBonds = {MakeBond(1, 2, 1.62f, 1), MakeBond(2, 3, 1.62f, 1)};
    auto offBy = [&](const AtomArray& atoms) {
        float worst = 0;
        for (std::size_t i = 0; i < atoms.size(); ++i)
        {
            const Vec3f d = PositionOf(atoms[i]) - PositionOf(chain[i]);
            worst = std::max(worst, std::sqrt(d.dot(d)));
        }
        return worst;
    };
    AtomArray whole = moved;
    BondArray wholeBonds = chainBonds;
    PlaceOverlayFragments(chain, whole, wholeBonds, 0); // no split: moved as one piece
    EXPECT_GT(offBy(whole), 0.5f);
    EXPECT_EQ(wholeBonds.size(), 2u);

    AtomArray split = moved;
    BondArray splitBonds = chainBonds;
    PlaceOverlayFragments(chain, split, splitBonds);
    EXPECT_LT(offBy(split), 1e-5f);
    ASSERT_EQ(splitBonds.size(), 2u); // found again from the distances
    for (const BondRecord& b : splitBonds) EXPECT_NEAR(b.Length, 1.62f, 0.01f);
    --CrystalData.nSpecies;
}

} // namespace
} // namespace vek
