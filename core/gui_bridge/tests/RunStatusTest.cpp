// The run toolbar, busy state and toolbar switch seen from the GUI
// services they call.
#include "core/data/ModelCounts.h"
#include "core/gui_bridge/ProjectActions.h"
#include "core/gui_bridge/RunStatus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vek {
namespace {

struct Call {
    std::string what;
    int32_t mode;
    std::string text;
    bool operator==(const Call&) const = default;
};
std::vector<Call> calls;

class RunStatus : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        ProjectSession.Reset();
        RunStatusServices.Reset();
        RunStatusServices.RunToolbar = [](int32_t mode, const char* text) { calls.push_back({"toolbar", mode, text}); };
        RunStatusServices.SetBusy = [](int32_t state) { calls.push_back({"busy", state, ""}); };
        RunStatusServices.ShowMainToolbar = [](const char* name) { calls.push_back({"show", 0, name}); };
    }
    void TearDown() override { RunStatusServices.Reset(); }
};

TEST_F(RunStatus, ToolbarCallsByModeWordViewModeAndCode) {
    const struct {
        const char* name;
        int32_t modeWord, viewMode, code;
        const char* text;
        std::vector<Call> expect;
        int32_t up; // run-toolbar-up flag afterwards (starting from 1)
    } cases[] = {
        {"batch run", 0, 0, 0, "x", {}, 1},
        {"negative mode word", -1, 0, 1, "x", {}, 1},
        {"mode without run toolbar", 3, 0, 0, "x", {}, 1},
        {"start", 1, 0, 0, "ignored", {{"toolbar", 1, " "}}, 1},
        {"text trimmed", 2, 0, 1, "Search for Space Group   ", {{"toolbar", 3, "Search for Space Group"}}, 1},
        {"all-blank text is empty", 1, 0, 1, "     ", {{"toolbar", 3, ""}}, 1},
        {"end", 1, 0, -1, "x", {{"toolbar", 2, ""}}, 0},
        {"code 2 does nothing", 1, 0, 2, "x", {}, 1},
        {"viewing results: start only ends", 1, 1, 0, "x", {{"toolbar", 2, " "}}, 0},
        {"viewing results: text only ends", 1, 1, 1, "x", {{"toolbar", 2, " "}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        ProjectSession.RunToolbarMode = c.modeWord;
        ProjectSession.ViewMode = c.viewMode;
        ProjectSession.RunToolbarUp = 1;
        RunStatusGate(c.code, c.text);
        EXPECT_EQ(calls, c.expect);
        EXPECT_EQ(ProjectSession.RunToolbarUp, c.up);
    }
    // The start sets the flag that a later run start reads.
    ProjectSession.RunToolbarMode = 1;
    ProjectSession.ViewMode = 0;
    ProjectSession.RunToolbarUp = 0;
    RunStatusGate(0, nullptr);
    EXPECT_EQ(ProjectSession.RunToolbarUp, 1);
}

TEST_F(RunStatus, BusyOnlyWithAnInteractiveWindow) {
    SetGuiBusy(1);
    EXPECT_TRUE(calls.empty());
    ProjectSession.RunToolbarMode = 1;
    SetGuiBusy(1);
    SetGuiBusy(7);
    EXPECT_EQ(calls, (std::vector<Call>{{"busy", 1, ""}, {"busy", 0, ""}}));
}

TEST_F(RunStatus, ToolbarCodeIsPassedWithoutPadding) {
    ShowToolbarByCode("run2");
    ShowToolbarByCode("lsq ");
    ShowToolbarByCode("mainxyz");
    EXPECT_EQ(calls, (std::vector<Call>{{"show", 0, "run2"}, {"show", 0, "lsq"}, {"show", 0, "main"}}));
}

TEST_F(RunStatus, OnlyViewerSlotOneReachesTheCore) {
    AtomCounts.Reset();
    AtomArray atoms(2);
    atoms[0].Label = "C1              ";
    atoms[1].Label = "O1              ";
    atoms[1].X = 0.5f;
    SyncMainModelToCore(atoms, {}, 2);
    EXPECT_EQ(AtomCounts.AtomCount, 0);
    SyncMainModelToCore(atoms, {}, 1);
    EXPECT_EQ(AtomCounts.AtomCount, 2);
}

} // namespace
} // namespace vek
