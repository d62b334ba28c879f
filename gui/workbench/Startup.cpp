// Workbench start-up: options, the core's blocks, the hand-over to the core.
#include "gui/workbench/Startup.h"

#include "core/model/PovScene.h"
#include "core/run/CoreMain.h"
#include "core/run/ProgramBlocks.h"
#include "core/util/Gateway.h"
#include "core/util/Text.h"
#include "gui/workbench/ShellRegistration.h"

#include <cstdio>
#include <cstdlib>

namespace vek {

namespace {
constexpr const char* VersionForCore = "qandor 17.10";

// Whether a display can be reached at all; without one the core never tries
// to open a window and the run goes on in the console.
bool DisplayReachable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}
} // namespace

bool FillCoreBlocks(ProgramConfig& config, int argc, char** argv, std::string& error) {
    ArgumentTable.Reset();
    RunPaths.Reset();
    ProgramInfo.Reset();
    config.interactive = 1;
    ProgramInfo.NoConfig = 0;
    int stored = 0;
    for (int i = 0; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--sub") {
            config.interactive = 0;
            ProgramInfo.SubProcess = 1;
            continue;
        }
        if (arg == "--nocfg") {
            config.noConfig = 1;
            ProgramInfo.NoConfig = 1;
            continue;
        }
        if (arg.size() >= kPathTextLength) {
            error = "Argument too long (" + std::to_string(arg.size()) + " characters, at most " +
                    std::to_string(kPathTextLength - 1) + "): " + std::string(arg.substr(0, 60)) + "...";
            return false;
        }
        if (stored < ArgumentTableBlock::Capacity) ArgumentTable.SetArgument(++stored, arg);
    }
    ArgumentTable.Count = stored;

    auto put = [&](std::string& field, const std::string& text, const char* what) {
        if (text.size() >= kPathTextLength) {
            error = std::string(what) + " too long (" + std::to_string(text.size()) + " characters): " + text;
            return false;
        }
        field = Padded(text, kPathTextLength);
        return true;
    };
    if (!put(RunPaths.ConfigFile, config.GetConfigFilePath(), "Configuration file path") ||
        !put(RunPaths.ConfigDirectory, config.GetConfigDirectory(), "Configuration directory") ||
        !put(RunPaths.WorkDirectory, config.GetWorkDirectory(), "Working directory") ||
        !put(RunPaths.GroupsFile, config.GetGroupsFilePath(), "Groups file path"))
        return false;
    // The renderer the POV-Ray exports start (the configuration's program line).
    PovraySettings.Program = config.povray.empty() ? std::string("povray") : config.povray;
    RunPaths.RecentCount = 0;
    for (int i = 0; i < config.recentCount && i < RunPathsBlock::RecentCapacity; ++i) {
        const std::string& p = config.recentProjects[static_cast<std::size_t>(i)];
        if (p.size() >= kPathTextLength) continue; // a recent project that cannot be handed over is left out
        RunPaths.RecentProjects[static_cast<std::size_t>(RunPaths.RecentCount++)] = Padded(p, kPathTextLength);
    }
    // Display settings of the configuration's settings line, and the two
    // message codes the core may use before the main window opens.
    GuiState.LabelMode = config.labelMode;
    GuiState.LabelToggle = config.moveLabels;
    GuiState.SettingFour = config.setting4;
    GuiState.BackgroundToggle = config.background;
    MessageColours.SetStartCodes();
    ProgramInfo.StartUp = 1;
    ProgramInfo.SetNames(config.displayName, VersionForCore);
    ProgramInfo.GraphicsAvailable = DisplayReachable() ? 1 : 0;
    return true;
}

int WorkbenchMain(int argc, char** argv) {
    if (!WorkbenchConfig.InitProgramConfig(argc, argv)) {
        std::fprintf(stderr, "%s\n", WorkbenchConfig.lastError.c_str());
        return -1;
    }
    std::string error;
    if (!FillCoreBlocks(WorkbenchConfig, argc, argv, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    RegisterWorkbenchShell();
    return CoreMainProgram();
}

} // namespace vek
