// The kept phase sets: the slot a trial takes, the RELAX set, the sort
// best first, and the cap of the list.
#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include "core/data/TrialPhases.h"
#include "core/phasing/KeptPhaseSets.h"

namespace vek {
namespace {

class KeptSetsTest : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        KeptSets.Reset();
    }
    void Keep(float fom, int32_t relax = 0) {
        KeptSets.FinalFom = fom;
        KeptSets.SetKept = 0;
        KeepBestPhaseSets(1, 0.0f, relax);
    }
    std::vector<float> Foms() const {
        return {KeptSets.KeptSetFom.begin(), KeptSets.KeptSetFom.begin() + KeptSets.KeptSetCount};
    }
};

TEST_F(KeptSetsTest, AFullListReplacesItsWeakestSet) {
    for (float f : {0.9f, 0.5f, 0.7f, 0.5f, 0.8f}) Keep(f);
    EXPECT_EQ(KeptSets.KeptSetCount, 5);
    Keep(0.6f);  // the first of the two lowest
    EXPECT_EQ(KeptSets.SetKept, 1);
    EXPECT_EQ(KeptSets.LastSlot, 2);
    EXPECT_EQ(Foms(), (std::vector<float>{0.9f, 0.6f, 0.7f, 0.5f, 0.8f}));
    Keep(0.5f);  // equal to the lowest: not kept
    EXPECT_EQ(KeptSets.SetKept, 0);
    EXPECT_EQ(Foms(), (std::vector<float>{0.9f, 0.6f, 0.7f, 0.5f, 0.8f}));
    // The RELAX set of the last trial replaces the last kept set.
    Keep(0.1f, 1);
    EXPECT_EQ(KeptSets.LastSlot, 5);
    EXPECT_FLOAT_EQ(KeptSets.KeptSetFom[4], 0.1f);
}

TEST_F(KeptSetsTest, SortedBestFirstWithTheirSlots) {
    for (float f : {0.4f, 0.9f, 0.6f}) Keep(f);
    KeepBestPhaseSets(2, 0.0f, 0);
    EXPECT_EQ(Foms(), (std::vector<float>{0.9f, 0.6f, 0.4f}));
    EXPECT_EQ(KeptSets.KeptSetNumber[0], 2);
    EXPECT_EQ(KeptSets.KeptSetNumber[1], 3);
    EXPECT_EQ(KeptSets.KeptSetNumber[2], 1);
}

TEST_F(KeptSetsTest, RelaxOnAnEmptyListAddsAndTheListIsCappedAtTen) {
    Keep(0.3f, 1);
    EXPECT_EQ(KeptSets.KeptSetCount, 1);
    EXPECT_EQ(KeptSets.LastSlot, 1);
    KeptSets.Reset();
    KeptSets.MaxKeptSets = 12;
    for (int i = 1; i <= 12; ++i) Keep(0.1f * static_cast<float>(i));
    EXPECT_EQ(KeptSets.MaxKeptSets, 10);
    EXPECT_EQ(KeptSets.KeptSetCount, 10);
    EXPECT_NE(Listing().find("phase sets can be kept"), std::string::npos);
    // The last two replaced the weakest.
    EXPECT_FLOAT_EQ(*std::min_element(KeptSets.KeptSetFom.begin(), KeptSets.KeptSetFom.end()), 0.3f);
}

} // namespace
} // namespace vek
