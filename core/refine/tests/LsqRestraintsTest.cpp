// Distance and angle restraints of a peak model from its bond list: which
// bonds and angles are restrained, their targets, and lines the restraint
// parser reads back into the records the least squares use.
#include "core/refine/LsqRestraints.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/refine/RefineState.h"
#include "core/refine/Restraints.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace vek {
namespace {

class ModelRestraints : public ::testing::Test {
protected:
    void SetUp() override {
        RestraintList.Reset();
        RefinementLists.Reset();
        // Species C (Z 6, radius 0.77), O (Z 8, 0.66), Cl (Z 17, 0.99);
        // the last species sets the distance limit 2 x 0.99 + 1 = 2.98.
        CrystalData.nSpecies = 3;
        const char* symbols[3] = {"C", "O", "CL"};
        const int z[3] = {6, 8, 17};
        const float radius[3] = {0.77f, 0.66f, 0.99f};
        for (std::size_t s = 1; s <= 3; ++s) {
            CrystalData.speciesSymbol(s) = Padded(symbols[s - 1], 4);
            CrystalData.speciesZ(s) = z[s - 1];
            CrystalData.speciesCovRadius(s) = radius[s - 1];
        }
        saved_ = CrystalData.orthMatrix;
        Mat3f orth{};
        orth(1, 1) = orth(2, 2) = orth(3, 3) = 10.0f;  // a 10 Å cube
        CrystalData.orthMatrix = orth;
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        std::fclose(listing_);
        CrystalData.orthMatrix = saved_;
        CrystalData.nSpecies = 0;
        AllocAtomi(2);
        RefinementLists.Reset();
        RestraintList.Reset();
    }
    struct Atom {
        const char* label;
        int species;
        float x, y, z;  // Å
    };
    // The atoms and the bonds (a, b, type) of the model.
    static void Model(const std::vector<Atom>& atoms, const std::vector<std::array<int32_t, 3>>& bonds) {
        AtomCounts.AtomCount = static_cast<int32_t>(atoms.size());
        AllocAtomi(-1);
        AtomCounts.AtomCount = static_cast<int32_t>(atoms.size());
        for (std::size_t i = 1; i <= atoms.size(); ++i) {
            const Atom& a = atoms[i - 1];
            Atomi.AtLabel.Set(i, a.label);
            Atomi.AtCode(i) = a.species > 0 ? a.species * 10000 + static_cast<int32_t>(i) : 0;
            Atomi.AtPosition(1, i) = a.x / 10.0f;
            Atomi.AtPosition(2, i) = a.y / 10.0f;
            Atomi.AtPosition(3, i) = a.z / 10.0f;
        }
        ASSERT_GE(Atomi.AtBondList.size(), 3 * bonds.size() + 1);
        Atomi.AtBondList(1) = static_cast<int32_t>(bonds.size());
        for (std::size_t k = 1; k <= bonds.size(); ++k)
            for (std::size_t w = 0; w < 3; ++w) Atomi.AtBondList(3 * k - 1 + w) = bonds[k - 1][w];
    }
    // The target of each record of the restraint list read back from the
    // lines, with its kind and atoms.
    static std::vector<std::vector<float>> Records(const std::vector<std::string>& lines) {
        StoreRestraintLines(lines);
        int32_t status = -1;
        RestraintListFromLines(status);
        EXPECT_EQ(status, 0);
        std::vector<std::vector<float>> out;
        for (std::size_t p = 1, r = 0; r < static_cast<std::size_t>(RestraintList.RecordCount); ++r) {
            const std::size_t n = RestraintRecordWords(RestraintList, p);
            std::vector<float> rec;
            for (std::size_t k = 0; k < n; ++k) rec.push_back(RestraintList.W(p + k));
            out.push_back(rec);
            p += n;
        }
        return out;
    }
    Mat3f saved_{};
    std::FILE* listing_ = nullptr;
};

// A chain C1-C2-O1 bent at C2, an O2 at 1.20 Å from C1 (target moved
// halfway from 1.43), a Cl at 2.2 Å from O2, a bond of 3.5 Å beyond the
// limit, and a bond whose second atom has no species.
TEST_F(ModelRestraints, BondsAndAnglesOfTheModel) {
    const float d = 1.54f;
    const float a109 = 109.5f * static_cast<float>(M_PI) / 180.0f;
    Model({{"C1", 1, 2.0f, 2.0f, 2.0f},
           {"C2", 1, 2.0f + d, 2.0f, 2.0f},
           {"O1", 2, 2.0f + d - 1.43f * std::cos(a109), 2.0f + 1.43f * std::sin(a109), 2.0f},
           {"O2", 2, 2.0f, 3.2f, 2.0f},
           {"CL1", 3, 2.0f, 5.4f, 2.0f},
           {"C3", 1, 8.0f, 8.0f, 8.0f},
           {"Q1", 0, 8.0f, 6.5f, 8.0f}},
          {{1, 2, 1}, {2, 3, 0}, {1, 4, 1}, {4, 5, 1}, {5, 6, 1}, {6, 7, 1}});
    for (int mode : {2, 1}) {
        SCOPED_TRACE(mode);
        const ModelRestraintLines r = BuildModelRestraints(mode);
        EXPECT_EQ(r.Distances, 4);
        // Angles C1-C2-O1 (109.5), C1-O2-CL1 (180), C2-C1-O2 (90).
        EXPECT_EQ(r.Angles, 3);
        ASSERT_EQ(r.Lines.size(), 8u);
        EXPECT_EQ(r.Lines.back(), "end");
        const auto rec = Records(r.Lines);
        ASSERT_EQ(rec.size(), 7u);
        const struct {
            int kind;
            float target;
            std::vector<float> atoms;
        } expected[] = {
            {1, 1.54f, {1, 2}},
            {1, 1.43f, {2, 3}},
            {1, 0.5f * (1.43f + 1.2f), {1, 4}},
            {1, 0.5f * (1.65f + 2.2f), {4, 5}},
            // Angles by their first atom, then the bond list's order.
            {2, mode == 2 ? 115.0f : 109.5f, {1, 2, 3}},
            // Cl (Z 17) in the angle: the measured one.
            {2, 179.92f, {1, 4, 5}},
            {2, mode == 2 ? 0.5f * (115.0f + 90.0f) : 90.0f, {2, 1, 4}},
        };
        for (std::size_t k = 0; k < rec.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(rec[k][0], static_cast<float>(expected[k].kind));
            EXPECT_NEAR(rec[k][2], 0.01f, 1e-6f);
            EXPECT_NEAR(rec[k][3], expected[k].target, 0.002f);
            EXPECT_EQ(std::vector<float>(rec[k].begin() + 4, rec[k].end()), expected[k].atoms);
        }
    }
}

// Angles of 70 and 160 degrees keep their measured value; no bond, no line.
TEST_F(ModelRestraints, SharpAndOpenAnglesKeepTheirValue) {
    for (float angle : {70.0f, 160.0f}) {
        SCOPED_TRACE(angle);
        const float r = angle * static_cast<float>(M_PI) / 180.0f;
        Model({{"C1", 1, 2.0f, 2.0f, 2.0f}, {"C2", 1, 3.5f, 2.0f, 2.0f}, {"C3", 1, 2.0f + 1.5f * std::cos(r), 2.0f + 1.5f * std::sin(r), 2.0f}},
              {{1, 2, 1}, {1, 3, 1}});
        const ModelRestraintLines m = BuildModelRestraints(2);
        ASSERT_EQ(m.Angles, 1);
        const auto rec = Records(m.Lines);
        ASSERT_EQ(rec.size(), 3u);
        EXPECT_NEAR(rec[2][3], angle, 0.01f);
    }
    Model({{"C1", 1, 2.0f, 2.0f, 2.0f}}, {});
    const ModelRestraintLines none = BuildModelRestraints(2);
    EXPECT_TRUE(none.Lines.empty());
    EXPECT_EQ(none.Distances + none.Angles, 0);
}

} // namespace
} // namespace vek
