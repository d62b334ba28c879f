// Curves as a character picture in the listing.
#include "MapsTestSupport.h"

#include "core/maps/CharacterPlot.h"

#include <sstream>

namespace mapstest {
namespace {

class CharacterPlotTest : public MapsTest {};

TEST_F(CharacterPlotTest, RowsColumnsOverlapAndLegend) {
    // Two curves of 26 points: y = x and y = 25 - x; they meet at x = 12.5.
    std::vector<float> d;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 26; ++k) {
            d.push_back(static_cast<float>(k));
            d.push_back(c == 0 ? static_cast<float>(k) : 25.0f - static_cast<float>(k));
        }
    PrintCharacterPlot(d, 6, 2, 26, 2, 2, {"a", "b"}, {{"rho", "", ""}, {"dist", "", ""}, {"one", "", ""}, {"two", "", ""}}, 0);
    std::istringstream in(Listing());
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    // Blank, values, ticks, border, two framed lines, then the 26 rows.
    ASSERT_GE(lines.size(), 32u);
    const std::string& first = lines[6];
    EXPECT_EQ(first.substr(0, 9), "   0.00**");
    EXPECT_EQ(first[11], 'a');       // y = 0 in column 1
    EXPECT_EQ(first[11 + 50], 'b');  // y = 25 in column 51
    EXPECT_NE(first.find("y  =rho"), std::string::npos) << first;
    EXPECT_NE(lines[8].find("( a )=one"), std::string::npos) << lines[8];
    // The same curve twice: every point is an overlap.
    std::vector<float> same;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 26; ++k) {
            same.push_back(static_cast<float>(k));
            same.push_back(static_cast<float>(k));
        }
    const std::size_t before = Listing().size();
    PrintCharacterPlot(same, 6, 2, 26, 2, 2, {"a", "b"}, {}, 0);
    std::istringstream again(Listing().substr(before));
    lines.clear();
    while (std::getline(again, l)) lines.push_back(l);
    for (std::size_t r = 6; r < 32; ++r) {
        const std::string cells = lines[r].substr(11, 51);
        EXPECT_EQ(cells.find_first_not_of(' '), cells.find('x')) << r;
        EXPECT_EQ(cells.find('a'), std::string::npos);
    }
}

} // namespace
} // namespace mapstest
