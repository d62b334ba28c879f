// The section pointer passed over a following %edm section, and the run
// display mode set in every block that reads it.
#include <gtest/gtest.h>

#include <vector>

#include "core/data/PlotSets.h"
#include "core/phasing/AbInitioReports.h"
#include "core/phasing/DataSectionDisplay.h"
#include "core/phasing/PhaseRefinement.h"
#include "core/run/RunDriver.h"
#include "core/run/RunState.h"
#include "core/run/StatusLine.h"

namespace vek {
namespace {

TEST(EdmSectionPassOver, PointerMovesPastTheNextOrSecondEdmSection) {
    struct Case {
        const char* what;
        std::vector<int32_t> codes;
        int32_t pointer, expected;
    };
    const Case cases[] = {
        {"%edm two sections ahead", {SecData, SecPhase, SecLsq, SecEdm, SecEnd}, 2, 4},
        {"%edm next", {SecData, SecPhase, SecEdm, SecEnd}, 2, 3},
        {"%edm next and after it", {SecData, SecPhase, SecEdm, SecEdm, SecEnd}, 2, 4},
        {"no %edm", {SecData, SecPhase, SecDedm, SecLsq, SecEdm}, 2, 2},
        {"the program ends", {SecData, SecPhase}, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SectionProgram.Reset();
        for (std::size_t i = 0; i < c.codes.size(); ++i) SectionProgram.SectionCodes(i + 1) = c.codes[i];
        SectionProgram.SectionCount = static_cast<int32_t>(c.codes.size());
        SectionProgram.SectionPointer = c.pointer;
        PassOverFollowingEdmSection();
        EXPECT_EQ(SectionProgram.SectionPointer, c.expected);
    }
    SectionProgram.Reset();
}

int32_t Told = -1;

TEST(RunDisplayMode, EveryReaderAndTheWindowFollowTheSetter) {
    RunProgressHooks.RunDisplayModeChanged = [](int32_t mode) { Told = mode; };
    RunDisplayHooks.Reset();
    InstallRunDisplayMode();
    ASSERT_TRUE(static_cast<bool>(RunDisplayHooks.SetRunDisplayMode));
    // The data section of a large structure sets mode 2 through the hook.
    RunDisplayHooks.SetRunDisplayMode(2);
    EXPECT_EQ(RunDriver.DisplayMode, 2);
    EXPECT_EQ(PlotPanels.DisplayMode, 2);
    EXPECT_EQ(PhasingReport.DisplayMode, 2);
    EXPECT_EQ(DsrProgress.DisplayMode, 2);
    EXPECT_EQ(Told, 2);
    SetRunDisplayMode(0);
    EXPECT_EQ(PhasingReport.DisplayMode, 0);
    EXPECT_EQ(Told, 0);
    RunProgressHooks.RunDisplayModeChanged = nullptr;
    RunDisplayHooks.Reset();
}

} // namespace
} // namespace vek
