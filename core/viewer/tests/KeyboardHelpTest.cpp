// The rows of a keyboard-help file: fields split at commas and stripped,
// the fifth taking the rest of the line, short lines skipped; and the file
// that ships with the program.
#include "core/viewer/KeyboardHelp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace vek;

TEST(KeyboardHelp, LinesSplitIntoRows) {
    struct Case {
        std::string Text;
        std::vector<KeyboardHelpRow> Rows;
    };
    const std::vector<Case> cases = {
        {"View , Rotate, Left drag ,  Turn the model\n", {{"View", "Rotate", "Left drag", "Turn the model", ""}}},
        {"Edit,Undo,Ctrl+Z,Undo the last edit,undo.png\r\n", {{"Edit", "Undo", "Ctrl+Z", "Undo the last edit", "undo.png"}}},
        // The fifth field keeps its commas; missing fields stay empty.
        {"a,b,c,d,e,f, g\n", {{"a", "b", "c", "d", "e,f, g"}}},
        {"ab\n", {{"ab", "", "", "", ""}}},
        {",,\n", {{"", "", "", "", ""}}},
        // One character and its line feed, or an empty line: no row; the
        // last line needs no line feed.
        {"x\n\n\r\nab", {{"ab", "", "", "", ""}}},
        {"", {}},
        {std::string("a\0b,c\n", 6), {{std::string("a\0b", 3), "c", "", "", ""}}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        std::istringstream in(cases[k].Text);
        const std::vector<KeyboardHelpRow> rows = ParseKeyboardHelp(in);
        ASSERT_EQ(rows.size(), cases[k].Rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const KeyboardHelpRow& want = cases[k].Rows[r];
            EXPECT_EQ(rows[r].Category, want.Category);
            EXPECT_EQ(rows[r].Command, want.Command);
            EXPECT_EQ(rows[r].Keys, want.Keys);
            EXPECT_EQ(rows[r].Description, want.Description);
            EXPECT_EQ(rows[r].Icon, want.Icon);
        }
    }
}

// Every line of the shipped file fills the four text columns.
TEST(KeyboardHelp, ShippedFileFillsEveryColumn) {
    std::ifstream in(std::string(VEK_SOURCE_DIR) + "/data/Vek.kbd");
    ASSERT_TRUE(in.good());
    const std::vector<KeyboardHelpRow> rows = ParseKeyboardHelp(in);
    ASSERT_GE(rows.size(), 10u);
    for (const KeyboardHelpRow& r : rows) {
        SCOPED_TRACE(r.Category + "," + r.Command);
        EXPECT_FALSE(r.Category.empty() || r.Command.empty() || r.Keys.empty() || r.Description.empty());
    }
}
