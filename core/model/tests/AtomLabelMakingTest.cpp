// Labels from the per-species counters: a run of model atoms, one added
// atom, and a display entry found by its label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/AtomLabelMaking.h"
#include "core/model/Display2D.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

namespace vek {
namespace {

using Z = std::size_t;

std::string Trim(std::string_view s) {
    std::string t(s);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

class AtomLabelMaking : public ::testing::Test {
protected:
    void SetUp() override {
        CrystalData.Reset();
        AtomLabelCounters.Reset();
        ImportState.AtomsPerAsu = 20;
        AllocAtomi(1);
        AllocMolcom(1);
        // Species in the order of the content, hydrogen not first.
        CrystalData.nSpecies = 3;
        CrystalData.speciesSymbol(1) = "c   ";
        CrystalData.speciesSymbol(2) = "o   ";
        CrystalData.speciesSymbol(3) = "cl  ";
    }
    void TearDown() override {
        AllocMolcom(2);
        AllocAtomi(2);
        CrystalData.Reset();
        AtomCounts.Reset();
        Display2D.Reset();
        AtomLabelCounters.Reset();
    }
    static void Codes(const std::vector<int32_t>& codes) {
        AtomCounts.AtomCount = static_cast<int32_t>(codes.size());
        for (Z i = 1; i <= codes.size(); ++i) Atomi.AtCode(i) = codes[i - 1];
    }
    static std::vector<std::string> Labels() {
        std::vector<std::string> out;
        for (Z i = 1; i <= static_cast<Z>(AtomCounts.AtomCount); ++i) out.push_back(Trim(Atomi.AtLabel.Get(i)));
        return out;
    }
};

TEST_F(AtomLabelMaking, LabelTexts) {
    struct Case {
        const char* symbol;
        int number;
        const char* label;
    } cases[] = {
        {"c   ", 1, "C1"}, {"cl", 2, "Cl2"}, {"CL  ", 3, "CL3"}, {"", 7, "7"}, {"    ", 12, "12"},
        {"q", 123456, "Q123456"}, {"abcdef", 4, "Abcd4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const std::string label = AtomLabelText(c.symbol, c.number);
        EXPECT_EQ(label.size(), 16u);
        EXPECT_EQ(Trim(label), c.label);
    }
}

TEST_F(AtomLabelMaking, EachSpeciesCountsFromOneAndPeaksAreQ) {
    // C, C, O, peak, C, Cl, Cl (negative codes count by their size).
    Codes({10001, 10002, 20003, 4, -10005, 30006, 30007});
    AssignAtomLabels(1, 7);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"C1", "C2", "O1", "Q1", "C3", "Cl1", "Cl2"}));
    EXPECT_EQ(Atomi.AtLabelNumber(5), 3);
    EXPECT_EQ(Atomi.AtLabelNumber(4), 1);
    EXPECT_EQ(AtomLabelCounters(1), 3);
    EXPECT_EQ(AtomLabelCounters(PeakLabelSlot), 1);

    // The peak slot has a blank symbol; a species beyond the crystal data's
    // count is labelled as a peak, not by a stale symbol.
    CrystalData.speciesSymbol(5) = "fe  ";
    Codes({190001, 50002, 190003, 10004});
    AssignAtomLabels(1, 4);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"1", "Q2", "3", "C1"}));
    // Once the display is set up the peak slot's symbol is "Pk".
    Display2D.PeakSymbol = "Pk  ";
    AssignAtomLabels(1, 4);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Pk1", "Q2", "Pk3", "C1"}));
    Display2D.PeakSymbol = std::string(4, ' ');
    AssignAtomLabels(1, 4);

    // A part of the list: the others keep their labels, the counters start again.
    Codes({10001, 10002, 10003});
    AssignAtomLabels(2, 3);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"1", "C1", "C2"}));
}

TEST_F(AtomLabelMaking, OneAddedAtomContinuesTheCounters) {
    Codes({10001, 20002, 20003, 10004, 10005, 10006, 20007, 0});
    AssignAtomLabels(1, 7);
    EXPECT_EQ(AtomLabelCounters(2), 3);
    Atomi.AtLabelNumber(7) = 12;
    Atomi.AtLabelNumber(8) = 99;
    // An oxygen taking the number of atom 7: O12, the oxygen counter advanced,
    // its own label number left alone.
    std::string text(8, ' ');
    MakeAtomLabel(8, 7, 2, text);
    EXPECT_EQ(text, "O12     ");
    EXPECT_EQ(AtomLabelCounters(2), 4);
    EXPECT_EQ(Atomi.AtLabelNumber(8), 99);
    // Without a serial the counter gives the number.
    text.clear();
    MakeAtomLabel(8, 0, 2, text);
    EXPECT_EQ(text, AtomLabelText("o", 5));
    EXPECT_EQ(Atomi.AtLabelNumber(8), 5);
    // Species 0 counts in the peak slot.
    text = std::string(16, ' ');
    MakeAtomLabel(8, 0, 0, text);
    EXPECT_EQ(Trim(text), "Q1");
    // A text shorter than the label keeps its length.
    text = "xx";
    MakeAtomLabel(8, 0, 3, text);
    EXPECT_EQ(text, "Cl");
}

TEST_F(AtomLabelMaking, AnchorsCentreTheLabelUnderTheEntry) {
    Display2D.FontHeight = 8.0f;
    Codes({10001, 20002});
    Molcom.McPixel(1, 1) = 100;
    Molcom.McPixel(2, 1) = 50;
    Molcom.McPixel(1, 2) = 31;
    Molcom.McPixel(2, 2) = 7;
    AssignAtomLabels(1, 2);
    // Without the GUI a text is as wide as its size class (2 pixels).
    EXPECT_EQ(Molcom.McLabelAnchor(1, 1), 99);
    EXPECT_EQ(Molcom.McLabelAnchor(2, 1), 52);
    EXPECT_EQ(Molcom.McLabelAnchor(1, 2), 30);
    EXPECT_EQ(Molcom.McLabelAnchor(2, 2), 9);
}

TEST_F(AtomLabelMaking, DisplayEntryByItsLabel) {
    Display2D.DisplayAtomCount = 3;
    Molcom.McLabel.Set(1, "C1");
    Molcom.McLabel.Set(2, "O1");
    Molcom.McLabel.Set(3, "O1");
    Molcom.McLabel.Set(4, "N1"); // beyond the drawn entries
    EXPECT_EQ(FindDisplayAtomByLabel("O1"), 2);
    EXPECT_EQ(FindDisplayAtomByLabel("O1              "), 2);
    EXPECT_EQ(FindDisplayAtomByLabel("C1"), 1);
    EXPECT_EQ(FindDisplayAtomByLabel("N1"), 0);
    EXPECT_EQ(FindDisplayAtomByLabel("O"), 0);
}

TEST_F(AtomLabelMaking, SelectedEntriesRelabelledWithAPrefixOrTheirSymbol) {
    Display2D.DisplayAtomCount = 5;
    Display2D.ItemSpecies = {2, 2, 2, 1, 1};
    const char* old[] = {"O1", "O2", "O3", "C1", "C2"};
    for (Z i = 1; i <= 5; ++i) {
        Molcom.McLabel.Set(i, old[i - 1]);
        Molcom.McParent(i) = static_cast<int32_t>(i);
    }
    Display2D.SelectionList = {1, 2, 3};
    Display2D.SelectionCount = 3;
    struct Case {
        const char* prefix;
        int start;
        std::vector<std::string> labels;
        int mark; // of the first selected atom's model atom
    } cases[] = {
        {"OW", 9, {"OW9", "OW10", "OW11"}, 5},
        {"", 7, {"O7", "O8", "O9"}, 55},
        {"CARBONYL", 1, {"CARBONY1", "CARBONY2", "CARBONY3"}, 100},
        {"CARBONYL", 998, {"CARBO998", "CARBO999", "CARB1000"}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        RelabelDisplayAtoms(c.start, 0, c.prefix);
        for (Z e = 1; e <= 3; ++e) {
            EXPECT_EQ(Trim(Molcom.McLabel.Get(e)), c.labels[e - 1]);
            EXPECT_EQ(Atomi.AtLabelNumber(e), c.start + static_cast<int>(e) - 1);
        }
        EXPECT_EQ(Display2D.AtomMarks[0], c.mark);
        EXPECT_EQ(Trim(Molcom.McLabel.Get(4)), "C1");
    }
}

TEST_F(AtomLabelMaking, OneEntryRelabelledFromItsSpeciesCounterAndClashesWarnedOnce) {
    Display2D.DisplayAtomCount = 3;
    Display2D.ItemSpecies = {1, 1, 3};
    Molcom.McLabel.Set(1, "C1");
    Molcom.McLabel.Set(2, "C2");
    Molcom.McLabel.Set(3, "X");
    AtomLabelCounters(3) = 1;
    RelabelDisplayAtoms(3, 3, "");
    EXPECT_EQ(Trim(Molcom.McLabel.Get(3)), "Cl2");
    EXPECT_EQ(Atomi.AtLabelNumber(3), 2);
    EXPECT_EQ(AtomLabelCounters(3), 2);
    EXPECT_EQ(Display2D.AtomMarks[2], 4);
    RelabelDisplayAtoms(3, 3, "");
    EXPECT_EQ(Display2D.AtomMarks[2], 44);

    // Entry 2 renamed C1 while entry 1 is C1: one warning, names kept.
    ResetMessageTexts();
    Display2D.SelectionList = {2, 1};
    Display2D.SelectionCount = 2;
    RelabelDisplayAtoms(1, 0, "C");
    EXPECT_EQ(Trim(Molcom.McLabel.Get(2)), "C1");
    EXPECT_EQ(Trim(Molcom.McLabel.Get(1)), "C2");
    ResetMessageTexts();
    Molcom.McLabel.Set(3, "C2");
    RelabelDisplayAtoms(1, 0, "C");
    EXPECT_EQ(std::string(Trimmed(ShortText)), "W A R N I N G");
    EXPECT_EQ(std::string(Trimmed(MessageText.data())),
              "There is at least one couple of atoms with the same name (i.e. C2              )");
    // Without a clash nothing is shown.
    ResetMessageTexts();
    Molcom.McLabel.Set(3, "Cl9");
    RelabelDisplayAtoms(1, 0, "C");
    EXPECT_EQ(std::string(Trimmed(ShortText)), "");
}

TEST_F(AtomLabelMaking, LabelLayoutFromRelativePositions) {
    Display2D.DisplayAtomCount = 3;
    Display2D.AreaWidth = 800;
    Display2D.AreaHeight = 600;
    Display2D.LabelOffsets.assign(static_cast<Z>(Molcom.MolcomCapacity), {0.0f, 0.0f});
    Display2D.LabelOffsets[0] = {0.25f, 0.75f};
    Display2D.LabelOffsets[1] = {0.5f, 0.1f};
    Molcom.McLabel.Set(1, "C1");
    Molcom.McLabel.Set(2, "CARBONYL12");
    Molcom.McLabel.Set(3, "");
    Molcom.McPixel(1, 3) = 17;
    Molcom.McPixel(2, 3) = 23;
    LayoutAtomLabels2D(1);
    EXPECT_EQ(Molcom.McLabelAnchor(1, 1), 200);
    EXPECT_EQ(Molcom.McLabelAnchor(2, 1), 150);
    EXPECT_EQ(Molcom.McLabelAnchor(1, 2), 400);
    EXPECT_EQ(Molcom.McLabelAnchor(2, 2), 540);
    // An entry without a label stays at its pixel.
    EXPECT_EQ(Molcom.McLabelAnchor(1, 3), 17);
    EXPECT_EQ(Molcom.McLabelAnchor(2, 3), 23);
    EXPECT_EQ(Display2D.LabelsFixed, 1);
    EXPECT_EQ(Molcom.McText.Get(1).substr(0, 3), std::string_view("C1\0", 3));
    EXPECT_EQ(Molcom.McText.Get(2).substr(0, 9), std::string_view("CARBONYL\0", 9));
    EXPECT_EQ(Molcom.McText.Get(4)[0], '\0');
}

} // namespace
} // namespace vek
