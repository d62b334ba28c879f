// Restraint marks over the 2D display and the marks of flagged atoms, as
// the drawing calls reach the gateway.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/fourier/RestraintMarks.h"
#include "core/model/Display2D.h"
#include "core/refine/Restraints.h"
#include "core/util/Gateway.h"

namespace vek {
namespace {

class RestraintMarksTest : public ::testing::Test {
protected:
    static constexpr int kItems = 6; // 5 atoms and one further object
    void SetUp() override {
        RestraintList.Reset();
        MessageColours.Reset();
        MessageColours.Word(RestraintColourWord) = 385;
        Display2D.DisplayAtomCount = 5;
        Display2D.ExtraPointCount = 1;
        Display2D.CurrentStyle = 1;
        Display2D.Display2DOn = 0;
        AtomCounts.AtomCount = 5;
        Molcom.McPixel.Allocate(3, kItems);
        Molcom.McXyz.Allocate(3, kItems);
        Molcom.McRadius.Allocate(kItems, 1.0f);
        Molcom.McOrder.Allocate(kItems);
        const float depth[kItems] = {3, -1, 2, 0, 5, -4};
        for (int i = 1; i <= kItems; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            Molcom.McPixel(1, ii) = 100 * i;
            Molcom.McPixel(2, ii) = 10 * i;
            Molcom.McXyz(3, ii) = depth[i - 1];
            Molcom.McOrder(ii) = i;
        }
    }
    void TearDown() override {
        Molcom.McPixel.Release();
        Molcom.McXyz.Release();
        Molcom.McRadius.Release();
        Molcom.McOrder.Release();
        Display2D.Reset();
        AtomCounts.Reset();
        RestraintList.Reset();
        MessageColours.Reset();
    }
    std::size_t at_ = 1;
    void Record(const std::vector<float>& words) {
        for (float w : words) RestraintList.W(at_++) = w;
        ++RestraintList.RecordCount;
    }
    static std::vector<int32_t> Order() {
        std::vector<int32_t> o;
        for (int i = 1; i <= kItems; ++i) o.push_back(Molcom.McOrder(static_cast<std::size_t>(i)));
        return o;
    }
};

TEST_F(RestraintMarksTest, AnEmptyListDrawsNothingAndKeepsTheOrder) {
    RecordingGateway gateway;
    DrawRestraintMarks();
    EXPECT_TRUE(gateway.calls().empty());
    EXPECT_EQ(Order(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(RestraintMarksTest, EachKindGetsItsMarkAndEveryRecordIsPassedByItsLength) {
    Molcom.McRadius(2) = 0.0f; // atom 2 hidden
    Record({1, 2, 0.01f, 1.5f, 1, 2});              // distance to a hidden atom: nothing
    Record({6, 2, 0.1f, 1.0f, 0.5f, 3, 4});         // limit (n + 5 words): nothing
    Record({1, 2, 0.01f, 1.5f, 1, 3});              // distance: a line
    Record({2, 3, 1.0f, 109.5f, 1, 3, 4});          // angle at 3: three lines
    Record({3, 4, 1.0f, 60.0f, 1, 3, 4, 5});        // torsion: nothing
    Record({5, 5, 0.01f, 1, 11, 1, 2, 3, 4, 5});    // sum over all atoms: nothing
    Record({5, 2, 0.01f, 2, 11, 12, 4, 5});         // sum of two: two circles with crosses
    Record({4, 1, 0.01f, 0, 4});                    // plane: circle and tick
    Record({7, 1, 0.01f, 0, 5});                    // site: circle with cross
    Record({8, 2, 1, 3});                           // arrow 1 -> 3
    Record({8, 3, 4, 5, 1});                        // arrow 4 -> 5, atom 1 unpaired
    Record({7, 1, 0.01f, 0, 3});                    // site after it: circle with cross
    for (const auto& [style, radius] : {std::pair{1, 3}, std::pair{4, 5}}) {
        SCOPED_TRACE(style);
        Display2D.CurrentStyle = style;
        RecordingGateway gateway;
        DrawRestraintMarks();
        const std::vector<int32_t> expected = {3, 3, 3, 3,          // distance, angle
                                               10, 3, 3, 10, 3, 3,  // sum of two
                                               10, 3,               // plane
                                               10, 3, 3,            // site
                                               3, 3, 3,             // arrow 1 -> 3
                                               3, 3, 3,             // arrow 4 -> 5
                                               10, 3, 3};           // site at 3
        ASSERT_EQ(gateway.opcodes(), expected);
        const auto& calls = gateway.calls();
        // The distance joins atoms 1 and 3.
        EXPECT_EQ(calls[0].x[0], 100);
        EXPECT_EQ(calls[0].y[0], 10);
        EXPECT_EQ(calls[0].x[1], 300);
        EXPECT_EQ(calls[0].colour, 385);
        // The angle's triangle: B = atom 3 (300, 30), U a third towards atom 1.
        EXPECT_EQ(calls[1].x[0], 300);
        EXPECT_EQ(calls[1].x[1], 300 + (100 - 300) / 3);
        EXPECT_EQ(calls[1].y[1], 30 + (10 - 30) / 3);
        // Circles of the sum on atoms 4 and 5, of the chosen radius.
        EXPECT_EQ(calls[4].x[0], 400 - radius);
        EXPECT_EQ(calls[4].result, 2 * radius);
        EXPECT_EQ(calls[7].x[0], 500 - radius);
        // The plane's tick from (x - r, y) down 2r.
        EXPECT_EQ(calls[11].x[0], 400 - radius);
        EXPECT_EQ(calls[11].y[1], 40 + 2 * radius);
        // The arrow ends at atom 3.
        EXPECT_EQ(calls[15].x[1], 300);
        EXPECT_EQ(calls[16].x[0], 300);
        EXPECT_EQ(calls[18].x[1], 500);
        EXPECT_EQ(calls[21].x[0], 300 - radius);
    }
    // The drawing order ascending by depth.
    EXPECT_EQ(Order(), (std::vector<int32_t>{6, 2, 4, 3, 1, 5}));
}

TEST_F(RestraintMarksTest, FlaggedAtomsByMode) {
    const std::vector<int32_t> flags = {0, 0x10 | 0x400, 0x1, 0x3, 0};
    struct Case {
        int32_t mode, mask;
        std::vector<int32_t> opcodes;
        int32_t firstX; // x of the first call
    } cases[] = {
        {1, 0, {3, 3, 3, 3}, 100 - 6},           // atoms 1 and 5: crosses
        {2, 0x2, {3, 3}, 400 - 6},               // atom 4 shares bit 0x2
        {3, 0x1, {3, 3, 3, 3}, 300 - 6},         // atoms 3 and 4
        {4, 0x1, {10, 10}, 200 - 4},             // atom 2: bits 0x10 and 0x400, one circle each
        {5, 0x1, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        RecordingGateway gateway;
        MarkFlaggedAtoms2D(c.mode, c.mask, flags);
        ASSERT_EQ(gateway.opcodes(), c.opcodes);
        if (!c.opcodes.empty()) {
            EXPECT_EQ(gateway.calls()[0].x[0], c.firstX);
        }
    }
}

} // namespace
} // namespace vek
