// Ghost atoms: the question, the deletion and the renumbered bonds.
#include "core/refine/GhostAtoms.h"

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/model/Display2D.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace vek {
namespace {

using Z = std::size_t;

// Atoms with the given labels and species codes (0 a ghost), each bonded
// to the next.
void Model(std::initializer_list<std::pair<const char*, int32_t>> atoms) {
    AtomCounts.AtomCount = static_cast<int32_t>(atoms.size());
    AllocAtomi(-1);
    AtomCounts.AtomCount = static_cast<int32_t>(atoms.size());
    Z i = 0;
    for (const auto& [label, code] : atoms) {
        ++i;
        Atomi.AtLabel.Set(i, label);
        Atomi.AtCode(i) = code;
        Atomi.AtPosition(1, i) = 0.1f * static_cast<float>(i);
        Atomi.AtBiso(i) = static_cast<float>(i);
    }
    Atomi.AtBondList(1) = static_cast<int32_t>(atoms.size()) - 1;
    for (Z b = 1; b < atoms.size(); ++b) {
        Atomi.AtBondList(3 * b - 1) = static_cast<int32_t>(b);
        Atomi.AtBondList(3 * b) = static_cast<int32_t>(b + 1);
        Atomi.AtBondList(3 * b + 1) = 7;
    }
}

std::string Listed(int32_t& answer) {
    const std::string path = ::testing::TempDir() + "ghosts.txt";
    std::FILE* f = std::fopen(path.c_str(), "w");
    AttachUnit(6, f);
    CheckGhostAtomsAlways(answer);
    AttachUnit(6, nullptr);
    std::fclose(f);
    std::ifstream t(path);
    return std::string((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
}

class Ghosts : public ::testing::Test {
protected:
    void TearDown() override {
        AllocAtomi(2);
        AtomCounts.Reset();
        RunFlags.AutomaticRun = 0;
    }
};

// One ghost Q1 between C1 and O1: the question names it, the (batch)
// answer deletes it, O1 moves down with its data, the bonds to Q1 go.
TEST_F(Ghosts, OneGhostIsNamedAndDeleted) {
    Model({{"C1", 10001}, {"Q1", 0}, {"O1", 20001}});
    int32_t answer = -5;
    const std::string out = Listed(answer);
    EXPECT_EQ(answer, 0);
    EXPECT_NE(out.find("There are 1 ghosts in the model:Q1."), std::string::npos) << out;
    ASSERT_EQ(AtomCounts.AtomCount, 2);
    EXPECT_EQ(std::string(Trimmed(Atomi.AtLabel.Get(2))), "O1");
    EXPECT_EQ(Atomi.AtCode(2), 20001);
    EXPECT_FLOAT_EQ(Atomi.AtBiso(2), 3.0f);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 2), 0.3f);
    EXPECT_EQ(Atomi.AtBondList(1), 0);
}

// Five ghosts (one of them marked deleted, not counted): the first three
// labels, cut to eight characters, then ",...". A bond between kept atoms
// survives renumbered.
TEST_F(Ghosts, ManyGhostsAndMarkedAtoms) {
    Model({{"C1", 10001}, {"C2", 10002}, {"Qa long label", 0}, {"Q2", 0}, {"Q3", 0}, {"X9", -999}, {"Q4", 0},
           {"Q5", 0}, {"O1", 20001}, {"O2", 20002}});
    RunFlags.AutomaticRun = 1;
    int32_t answer = -5;
    const std::string out = Listed(answer);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(out.find("ghosts in the model"), std::string::npos) << out; // no question in an automatic run
    ASSERT_EQ(AtomCounts.AtomCount, 4);
    EXPECT_EQ(std::string(Trimmed(Atomi.AtLabel.Get(3))), "O1");
    ASSERT_EQ(Atomi.AtBondList(1), 2);
    EXPECT_EQ(Atomi.AtBondList(2), 1);
    EXPECT_EQ(Atomi.AtBondList(3), 2);
    EXPECT_EQ(Atomi.AtBondList(5), 3);
    EXPECT_EQ(Atomi.AtBondList(6), 4);
    EXPECT_EQ(Atomi.AtBondList(7), 7);

    RunFlags.AutomaticRun = 0;
    Model({{"C1", 10001}, {"Qa long label", 0}, {"Q2", 0}, {"Q3", 0}, {"X9", -999}, {"Q4", 0}, {"Q5", 0}});
    const std::string asked = Listed(answer);
    EXPECT_NE(asked.find("There are 5 ghosts in the model:Qalong,Q2,Q3,..."), std::string::npos) << asked;
}

// The display test of the first entry: nothing while the 2D display shows
// no atom.
TEST_F(Ghosts, NothingWhileTheDisplayShowsNoAtom) {
    Model({{"C1", 10001}, {"Q1", 0}});
    const int32_t kept = Display2D.DisplayAtomCount;
    Display2D.DisplayAtomCount = 0;
    int32_t answer = -5;
    CheckGhostAtoms(answer);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(AtomCounts.AtomCount, 2);
    Display2D.DisplayAtomCount = kept;
}

} // namespace
} // namespace vek
