#include <gtest/gtest.h>

#include <string>

#include "core/refine/LigandDirectives.h"
#include "ListingCapture.h"

using namespace vek;

namespace {

// The directives read with the listing (where the message boxes go)
// captured; returns the status and the listing.
std::pair<int32_t, std::string> Read(const std::vector<std::string>& lines, LigandDirectives& d) {
    int32_t status = 0;
    const std::string text = ListingOf([&]() { status = ReadLigandDirectives(lines, d); });
    return {status, text};
}

} // namespace

TEST(LigandDirectives, AcceptedSections) {
    struct Case {
        std::vector<std::string> Lines;
        int32_t Mode, Copies, Test;
        bool Heme, Fs4;
    };
    const std::vector<Case> cases = {
        {{"heme"}, 0, 1, 0, true, false},
        {{"heme 3", "refi diagonal"}, 1, 3, 0, true, false},
        {{"HEME 2 5", "refi rigid"}, 2, 2, 0, true, false},
        {{"FS4", "refi restraints"}, 3, 1, 0, false, true},
        {{"fs4x 2", "refi whatever"}, 0, 2, 0, false, true},
        {{"heme", "test 10 20 30"}, 0, 1, 1, true, false},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        LigandDirectives d;
        const auto [status, text] = Read(cases[k].Lines, d);
        EXPECT_EQ(status, 0) << text;
        EXPECT_EQ(d.RefinementMode, cases[k].Mode);
        EXPECT_EQ(d.CopyCount, cases[k].Copies);
        EXPECT_EQ(d.TestFlag, cases[k].Test);
        EXPECT_EQ(d.Heme, cases[k].Heme);
        EXPECT_EQ(d.Fs4, cases[k].Fs4);
        if (d.TestFlag == 1)
            EXPECT_EQ(d.TestAngles(3), 30.0f);
    }
}

TEST(LigandDirectives, RefusedSections) {
    struct Case {
        std::vector<std::string> Lines;
        std::string Message;
    };
    const std::vector<Case> cases = {
        {{"refi rigid"}, " No ligands supplied"},
        {{"heme", "test 10 20"}, " Error in directive : test 10 20"},
        {{"heme 1 2 3 4 5 6 7 8 9 10"}, " Error in directive : heme 1 2 3 4 5 6 7 8 9 10"},
        {{"heme 12"}, " Error in directive : heme 12"},
        // Counts no integer can hold, or none at all, are refused before
        // they are converted.
        {{"heme 100000000000000000000"}, " Error in directive : heme 100000000000000000000"},
        {{"fs4 -3000000000"}, " Error in directive : fs4 -3000000000"},
        {{"heme -1"}, " Error in directive : heme -1"},
        {{"heme", "rotate 1"}, " Wrong directive in Ligand modulus:   rotate 1"},
        {{"heme two"}, " Wrong directive in Ligand modulus:   heme two"},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        LigandDirectives d;
        const auto [status, text] = Read(cases[k].Lines, d);
        EXPECT_EQ(status, -1);
        EXPECT_NE(text.find(cases[k].Message), std::string::npos) << text;
    }
    // The mode is read before the missing ligand is found.
    LigandDirectives d;
    Read({"refi rigid"}, d);
    EXPECT_EQ(d.RefinementMode, 2);
}
