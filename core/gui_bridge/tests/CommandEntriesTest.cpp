// The core entries of the main window's small commands: the console session
// opens and closes the console; entries put in the table take over from
// the core's own routines.
#include "core/gui_bridge/CommandEntries.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vek;

namespace {
std::vector<int32_t> ConsoleOps;
}

TEST(CommandEntries, ConsoleSessionOpensAndClosesTheConsole) {
    ConsoleOps.clear();
    const auto kept = GuiHooks.ConsoleControl;
    GuiHooks.ConsoleControl = [](int32_t op) { ConsoleOps.push_back(op); };
    EXPECT_EQ(RunConsoleSession(), 0);
    GuiHooks.ConsoleControl = kept;
    EXPECT_EQ(ConsoleOps, (std::vector<int32_t>{1, 2}));
}

TEST(CommandEntries, InstalledEntriesTakeOverFromTheCoreRoutines) {
    RunFlags.GuiUp = 1;
    EXPECT_EQ(DiscardHighBAtoms(0), -1); // no model
    EXPECT_EQ(ShowModelInViewer(), -1);
    RunFlags.GuiUp = 0;
    CommandEntries.DiscardHighBAtoms = [](int mode) { return 10 + mode; };
    CommandEntries.ShowModelInViewer = [] { return 3; };
    EXPECT_EQ(DiscardHighBAtoms(0), 10);
    EXPECT_EQ(ShowModelInViewer(), 3);
    CommandEntries = {};
}
