// Refine > LSQ: no refinement without reflections; the ghost question
// decides whether the refinement runs; a model without atoms refines at
// once.
#include "core/gui_bridge/LeastSquaresLaunch.h"

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/util/Gateway.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vek {
namespace {

struct Log {
    std::vector<std::string> titles, texts;
    std::vector<int> kinds, runs;
    int answer = 1, refreshes = 0, labels = 0;
};
Log* L = nullptr;

class LeastSquaresLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = &log_;
        RunFlags.Reset();
        RunFlags.GraphicsWanted = 1;
        InitMessageKinds();
        GuiHooks.Reset();
        GuiHooks.MessageDialogBridge = [](const char* title, const char* text, int32_t kind) -> int32_t {
            L->titles.emplace_back(title);
            L->texts.emplace_back(text);
            L->kinds.push_back(kind);
            return L->answer;
        };
        LeastSquaresLaunch.RunLeastSquares = [](int mode, int a, int b, int c) {
            L->runs.insert(L->runs.end(), {mode, a, b, c});
        };
        LeastSquaresLaunch.RefreshViewerStructure = [] { ++L->refreshes; };
        LeastSquaresLaunch.SendAtomLabelsToGui = [] { ++L->labels; };
        ReflectionCounts.NStored = 12;
        ReflectionCounts.nrefl = 12;
    }
    void TearDown() override {
        LeastSquaresLaunch = {};
        GuiHooks.Reset();
        RunFlags.Reset();
        ReflectionCounts.Reset();
        AllocAtomi(2);
        AllocRiflessi(2);
        AtomCounts.Reset();
    }
    static void Model(std::initializer_list<std::pair<const char*, int32_t>> atoms) {
        AtomCounts.AtomCount = static_cast<int32_t>(atoms.size());
        AllocAtomi(-1);
        AtomCounts.AtomCount = static_cast<int32_t>(atoms.size());
        std::size_t i = 0;
        for (const auto& [label, code] : atoms) {
            ++i;
            Atomi.AtLabel.Set(i, label);
            Atomi.AtCode(i) = code;
        }
    }
    Log log_;
};

TEST_F(LeastSquaresLaunchTest, NoReflectionsNoRefinement) {
    for (int stored : {0, 12}) {
        SCOPED_TRACE(stored);
        log_ = {};
        ReflectionCounts.NStored = stored;
        ReflectionCounts.nrefl = 0;
        LeastSquaresCommand();
        ASSERT_EQ(log_.texts.size(), 1u);
        EXPECT_EQ(log_.titles[0], "ERROR");
        EXPECT_NE(log_.texts[0].find("Cannot refine. No reflections supplied"), std::string::npos);
        EXPECT_TRUE(log_.runs.empty());
    }
}

TEST_F(LeastSquaresLaunchTest, GhostQuestionDecides) {
    Model({{"C1", 10001}, {"Q1", 0}, {"Q2", 0}, {"O1", 20001}});
    log_.answer = 2; // No: nothing is refined, the ghosts stay
    LeastSquaresCommand();
    ASSERT_EQ(log_.titles.size(), 1u);
    EXPECT_EQ(log_.titles[0], "WARNING");
    EXPECT_NE(log_.texts[0].find("There are 2 ghosts in the model:Q1,Q2."), std::string::npos);
    EXPECT_TRUE(log_.runs.empty());
    EXPECT_EQ(AtomCounts.AtomCount, 4);

    log_ = {};
    log_.answer = 1; // Yes: deleted, the viewer rebuilt, the refinement run
    LeastSquaresCommand();
    EXPECT_EQ(AtomCounts.AtomCount, 2);
    EXPECT_EQ(log_.refreshes, 1);
    EXPECT_EQ(log_.runs, (std::vector<int>{1, 0, 0, 0}));
    EXPECT_EQ(log_.labels, 1);
    EXPECT_TRUE(Riflessi.hkl.allocated());
}

TEST_F(LeastSquaresLaunchTest, WithoutAtomsOrGhostsRefinesAtOnce) {
    LeastSquaresCommand();
    EXPECT_TRUE(log_.texts.empty());
    EXPECT_EQ(log_.runs, (std::vector<int>{1, 0, 0, 0}));
    log_ = {};
    Model({{"C1", 10001}});
    LeastSquaresCommand();
    EXPECT_TRUE(log_.texts.empty());
    EXPECT_EQ(log_.refreshes, 0);
    EXPECT_EQ(log_.runs, (std::vector<int>{1, 0, 0, 0}));
    // Without the least-squares dialog the command says so.
    log_ = {};
    LeastSquaresLaunch.RunLeastSquares = nullptr;
    LeastSquaresCommand();
    ASSERT_EQ(log_.texts.size(), 1u);
    EXPECT_NE(log_.texts[0].find("RunLeastSquares: not available in this build."), std::string::npos);
}

} // namespace
} // namespace vek
