#include <gtest/gtest.h>

#include "PeaksTestSupport.h"

#include "core/peaks/PlotLabels.h"

using namespace vek;
using namespace vek::peaks_test;

namespace {

class PlotLabelsTest : public PeaksTest {
  protected:
    // The line written for the labels (column, number, column, number ...).
    std::string Line(std::vector<float> labels, int peakCount) {
        std::string line(80, ' ');
        PlaceLineLabels(labels, static_cast<int>(labels.size() / 2), peakCount, line);
        std::string text = Listing();
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        EXPECT_EQ(text, line);
        return line;
    }
};

} // namespace

TEST_F(PlotLabelsTest, NumbersAtTheirColumnsMovedLeftOnCollision) {
    struct Case {
        std::vector<float> Labels;
        std::vector<std::pair<int, std::string>> Expect; // 1-based column, text
    };
    const std::vector<Case> cases = {
        // One, two and three columns; a marker beyond the peak count is "*".
        {{10, 5, 20, 42, 30, 123, 40, 250}, {{10, "5"}, {20, "42"}, {30, "123"}, {40, "*"}}},
        // Same column: the second starts left of the first by its width.
        {{40, 17, 40, 17}, {{40, "17"}, {38, "17"}}},
        // Beyond 78: pulled back.
        {{90, 7}, {{78, "7"}}},
        // No room at the left edge: the entry is dropped.
        {{1, 5, 1, 6}, {{1, "?"}}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        AttachUnit(6, nullptr);
        std::fclose(listing_);
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
        const std::string line = Line(cases[k].Labels, 200);
        ASSERT_EQ(line.size(), 80u);
        std::string expected(80, ' ');
        for (const auto& [col, text] : cases[k].Expect)
            if (text != "?")
                expected.replace(static_cast<std::size_t>(col - 1), text.size(), text);
        if (k == 3) {
            // One of the two numbers stands in column 1, the other is gone.
            EXPECT_TRUE(line[0] == '5' || line[0] == '6');
            EXPECT_EQ(line.substr(1), std::string(79, ' '));
        } else
            EXPECT_EQ(line, expected);
    }
}
