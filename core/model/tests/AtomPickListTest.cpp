// The pick list of atoms for discarding by displacement parameter, with a
// stand-in dialog.
#include "core/model/AtomPickList.h"

#include "core/data/Atomi.h"
#include "core/data/Molcom.h"
#include "core/util/Messages.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

struct Shown {
    std::string title, message;
    std::vector<std::string> entries;
    std::vector<int32_t> checks;
    int buttons = 0;
} shown;

class AtomPickListTest : public ::testing::Test {
protected:
    void SetUp() override {
        Atomi = AtomiSet{};
        Molcom = MolcomSet{};
        ASSERT_EQ(Atomi.AtBiso.Allocate(4), 0);
        ASSERT_EQ(Molcom.McXyz.Allocate(3, 4), 0);
        ASSERT_EQ(Molcom.McParent.Allocate(4), 0);
        ASSERT_EQ(Molcom.McLabel.Allocate(4), 0);
        const char* labels[4] = {"C1", "O1", "CARBONYL12", "N1"};
        const float b[4] = {2.0f, 9.5f, 3.0f, 12.25f};
        for (std::size_t i = 1; i <= 4; ++i) {
            Atomi.AtBiso(i) = b[i - 1];
            Molcom.McParent(i) = static_cast<int32_t>(i);
            Molcom.McLabel.Set(i, labels[i - 1]);
        }
        AtomDiscard.Threshold = 8.0f;
        MessageText = "Select to discard the listed atoms with";
        shown = Shown{};
    }
    void TearDown() override {
        SetPickListDialog(nullptr);
        Atomi = AtomiSet{};
        Molcom = MolcomSet{};
    }
    // A dialog that records what it shows and answers with the button,
    // leaving the proposed atoms checked (or unchecking all).
    static void Install(int button, bool uncheckAll) {
        SetPickListDialog([=](const std::string& title, const std::string& message, const std::vector<std::string>& entries,
                              std::vector<int32_t>& checks, int buttons, int, int& answer) {
            shown = Shown{title, message, entries, checks, buttons};
            for (int32_t& c : checks) c = c == -1 && !uncheckAll ? 1 : 0;
            answer = button;
        });
    }
};

TEST_F(AtomPickListTest, AtomsByFallingBWithTheLargeOnesProposed) {
    Install(1, false);
    std::vector<int32_t> answer;
    int chosen = -1, button = 0;
    AtomPickList("Select atoms to delete" + std::string(106, ' '), 6, answer, 4, chosen, button, 1);
    EXPECT_EQ(button, 1);
    EXPECT_EQ(shown.title, "Select atoms to delete");
    EXPECT_EQ(shown.message, "Select to discard the listed atoms with");
    EXPECT_EQ(shown.buttons, 5);
    ASSERT_EQ(shown.entries.size(), 5u);
    EXPECT_EQ(shown.entries[0].substr(0, 18), "N1      B=   12.25");
    EXPECT_EQ(shown.entries[0][18], '\0');
    EXPECT_EQ(shown.entries[0].size(), 60u);
    EXPECT_EQ(shown.entries[2].substr(0, 18), "CAR..L12B=    3.00");
    EXPECT_EQ(shown.entries[4], std::string(1, '\0'));
    EXPECT_EQ(shown.checks[0], -1);
    EXPECT_EQ(shown.checks[1], -1);
    EXPECT_EQ(shown.checks[2], 0);
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(answer[0], 4);
    EXPECT_EQ(answer[1], 2);
}

TEST_F(AtomPickListTest, NothingProposedUncheckedOrCancelled) {
    // Every atom below the threshold: listed, none proposed.
    AtomDiscard.Threshold = 20.0f;
    Install(1, false);
    std::vector<int32_t> answer;
    int chosen = -1, button = 0;
    AtomPickList("t", 6, answer, 4, chosen, button, 1);
    EXPECT_EQ(shown.entries.size(), 5u);
    EXPECT_EQ(std::count(shown.checks.begin(), shown.checks.end(), -1), 0);
    EXPECT_EQ(chosen, 0);
    // Proposed but unchecked by the user, then Cancel: nothing handed back.
    AtomDiscard.Threshold = 8.0f;
    Install(1, true);
    AtomPickList("t", 6, answer, 4, chosen, button, 1);
    EXPECT_EQ(chosen, 0);
    Install(3, false);
    AtomPickList("t", 6, answer, 4, chosen, button, 1);
    EXPECT_EQ(button, 3);
    EXPECT_EQ(chosen, 0);
    // Without a dialog: Cancel.
    SetPickListDialog(nullptr);
    AtomPickList("t", 6, answer, 4, chosen, button, 1);
    EXPECT_EQ(button, 3);
}

TEST(AbbreviateTextTest, HeadDotsAndTail) {
    std::string a = "CARBONYL12      ";
    AbbreviateText(a, 8);
    EXPECT_EQ(a, "CAR..L12        ");
    std::string b = "C12     ";
    AbbreviateText(b, 8);
    EXPECT_EQ(b, "C12     ");
}

} // namespace
} // namespace vek
