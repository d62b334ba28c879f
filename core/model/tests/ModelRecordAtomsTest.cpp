// Atom records from the current model record: sucrose stored as the current
// model comes back record for record, packed anisotropic terms unpacked,
// the companion atom index chooses B, code and label.
#include "core/model/ModelRecordAtoms.h"

#include "ImportTestSupport.h"
#include "core/data/CurrentModel.h"
#include "core/data/ZubiModel.h"
#include "core/model/ModelRecords.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";

class ModelRecordAtomsTest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        BondArray bonds;
        int status = 1;
        ImportStructureFile(kFixtures + "sucrose.res", 0, atoms_, bonds, false, status);
        ASSERT_EQ(status, 0);
        SyncMainModelToCore(atoms_, bonds);
        StoreCurrentModel();
    }
    AtomArray atoms_;
};

TEST_F(ModelRecordAtomsTest, CurrentRecordAsAtomRecords) {
    ASSERT_EQ(atoms_.size(), 45u);
    ModelRecord& r = ZubiModel.Record(CurrentModel);
    const std::array<float, 6> packed{1, 2, 3, 4, 5, 6};
    for (std::size_t k = 1; k <= 6; ++k) r.MrAtomLayer6a(k, 3, 1) = packed[k - 1];
    AtomArray copy(atoms_.size());
    copy[0].Element = 77;
    copy[0].Spare = {5, 6};
    copy[0].Image = {9, 9, 9};
    CopyTrialModelAtoms(copy);
    for (std::size_t i = 0; i < copy.size(); ++i) {
        SCOPED_TRACE(Trimmed(atoms_[i].Label));
        EXPECT_FLOAT_EQ(copy[i].X, atoms_[i].X);
        EXPECT_FLOAT_EQ(copy[i].Y, atoms_[i].Y);
        EXPECT_FLOAT_EQ(copy[i].Z, atoms_[i].Z);
        EXPECT_FLOAT_EQ(copy[i].Biso, r.MrAtomLayerB(i + 1, 1));
        EXPECT_EQ(copy[i].SpeciesCode, r.MrAtomLayerA(i + 1, 1));
        EXPECT_EQ(Trimmed(copy[i].Label), Trimmed(atoms_[i].Label));
        EXPECT_EQ(copy[i].Occupancy, 1.0f);
        EXPECT_FLOAT_EQ(copy[i].SiteFactor, r.MrAtomLayer5(5, i + 1, 1));
        EXPECT_FLOAT_EQ(copy[i].ZCode, r.MrAtomLayer5(4, i + 1, 1));
    }
    const std::array<float, 6> unpacked{1, 4, 6, 1, 1.5f, 2.5f};
    EXPECT_EQ(copy[2].Uaniso, unpacked);
    // What the record does not hold stays; the image is cleared.
    EXPECT_EQ(copy[0].Element, 77);
    EXPECT_EQ(copy[0].Spare[0], 5u);
    EXPECT_EQ(copy[0].Image, (std::array<int32_t, 3>{0, 0, 0}));
    std::array<float, 6> terms{};
    ModelAtomAniso(3, terms);
    EXPECT_EQ(terms, packed);
    ModelAtomAniso(0, terms);
    EXPECT_EQ(terms, (std::array<float, 6>{}));

    // Position 1 read through the companion index 2: coordinates of 1,
    // B, code and label of 2.
    ASSERT_TRUE(ZubiModel.PairsAllocated);
    ZubiModel.Pair(CurrentModel).MrSerial(1) = 2;
    AtomArray one(1);
    CopyTrialModelAtoms(one);
    EXPECT_FLOAT_EQ(one[0].X, atoms_[0].X);
    EXPECT_EQ(Trimmed(one[0].Label), Trimmed(atoms_[1].Label));
    EXPECT_FLOAT_EQ(one[0].Biso, r.MrAtomLayerB(2, 1));

    AtomArray none;
    CopyTrialModelAtoms(none);
    EXPECT_TRUE(none.empty());
}

TEST(ModelRecordKinds, MapKindCodeOfTheFirstElement) {
    const struct {
        int32_t first;
        int32_t code;
    } cases[] = {{4, 4}, {6, 8}, {0, 0}, {5, 0}, {8, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const int32_t values[2] = {c.first, 4};
        EXPECT_EQ(MapKindCode(values, 2), c.code);
    }
    EXPECT_EQ(MapKindCode(nullptr, 0), 0);
    const int32_t saved = CurrentModel;
    SetCurrentModel(3);
    EXPECT_EQ(CurrentModel, 3);
    SetCurrentModel(saved);
}

} // namespace
} // namespace vek
