// The workbench's shell services as the gateway's GTK side calls them.
#include "gui/workbench/ShellRegistration.h"

#include "gui/workbench/ChoiceDialogs.h"
#include "gui/workbench/AidedBuildDialog.h"
#include "gui/workbench/FourierDialog.h"
#include "gui/workbench/PlotStyleDialog.h"
#include "gui/workbench/AnnealingDialog.h"
#include "gui/workbench/RestartDialog.h"
#include "gui/workbench/RunStopButtons.h"
#include "gui/workbench/TrialDialogs.h"
#include "gui/workbench/HelpAndReports.h"

#include "core/gui_bridge/TrialMapActions.h"
#include "core/gui_bridge/RunStatus.h"
#include "core/plot/Charts.h"
#include "core/reflections/DataSection.h"
#include "core/run/StatusLine.h"
#include "gui/workbench/ImageWindows.h"
#include "gui/workbench/TextWindow.h"
#include "gui/workbench/TrialProgress.h"

#include "gui/services/PlotCanvas.h"
#include "gui/services/Scripts.h"
#include "gui/services/Shell.h"
#include "gui/toolkit/FileSelector.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/TextEditor.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/PeakListDialog.h"
#include "gui/workbench/ProgramConfig.h"
#include "gui/workbench/UpdateCheck.h"

#include <cstdio>

namespace vek {

namespace {

int StartToolkit() {
    if (InitGui() != 0) {
        // No GUI: with the automatic check on, a newer release is still announced on the console.
        if (WorkbenchConfig.autoUpdate) {
            int version = 0;
            if (CheckForUpdates(WorkbenchConfig, nullptr, true, &version, false) > 0 && version > 0)
                std::printf("It's time to update to %d.%2.2d version. Please download it from %s\n", version / 100,
                            version % 100, UpdateSettings.downloadPage.c_str());
        }
        return -1;
    }
    // The plot and fixed-width fonts of the configuration.
    if (GuiFonts.PlotFont) pango_font_description_free(GuiFonts.PlotFont);
    if (GuiFonts.FixedFont) pango_font_description_free(GuiFonts.FixedFont);
    GuiFonts.PlotFont = pango_font_description_from_string(WorkbenchConfig.plotFont.c_str());
    GuiFonts.FixedFont = pango_font_description_from_string(WorkbenchConfig.textFont.c_str());
    return 0;
}

GtkWidget* BuildWindow() {
    MainState.hidden = GuiSide.StartHidden;
    GtkWidget* window = BuildMainWindow();
    if (PlotCanvas) {
        const GraphicsAreaRecord& r = MainState.area;
        PlotCanvas->area = r.area;
        PlotCanvas->background = r.background;
        PlotCanvas->context = r.context;
        PlotCanvas->window = r.window;
        PlotCanvas->offscreen = r.offscreen;
        PlotCanvas->width = r.configWidth;
        PlotCanvas->height = r.configHeight;
    }
    return window;
}

int MessageBox(const char* title, int timeoutMs, int defaultFirst, GtkWidget* parent, int kind, int buttons,
               const char* text) {
    return RunMessageDialog(title, timeoutMs, defaultFirst, parent, kind, buttons, "%s", text ? text : "");
}

int SaveAs(const char* pattern, GtkWidget* parent, const char* initialName, char** folder, char** name,
           int* transparent) {
    FileSelectorRequest r = NewSaveAsSelector(parent, pattern ? pattern : "*.*", initialName, false);
    if (transparent) *transparent = r.transparent ? 1 : 0;
    if (r.status != 1) return 0;
    if (folder) *folder = g_strdup(r.directoryPath.c_str());
    if (name) *name = g_strdup(r.fileName.c_str());
    return 1;
}

void OpenEditor(GtkWidget* parent, const char* pattern, int flags, const char* title, const char* path) {
    ShowTextEditor(parent, path, pattern, flags, title, 0, 0);
}

int ImageWindowHook(int32_t kind, int32_t& width, int32_t& height, const char* text) {
    int first = width, second = height;
    const int r = ImageWindowService(kind, first, second, text);
    height = second;
    return r;
}

int32_t ChartWindowHook(int32_t kind, int32_t width, int32_t height, const char* text) {
    return ChartWindowService(kind, width, height, text);
}

void RunToolbarService(int32_t mode, const char* text) { SetRunToolbar(mode, text); }

void BusyService(int32_t state) {
    if (state == 1) SetMainWindowBusy();
    else SetMainWindowIdle();
}

void MainToolbarService(const char* name) { PushToolbarByName(name); }

} // namespace

// The run-status line of a procedure: 0 shows the run toolbar, 1 puts the
// text on it, -1 takes the toolbar away again.
void ShowRunStatus(int32_t code, const char* text) {
    if (code == 0) SetRunToolbar(1, text);
    else if (code == 1) SetRunToolbar(3, text);
    else if (code == -1) SetRunToolbar(2, text);
}

// A run that ended in error: the busy indicator shows the failure.
void FailureStatusService() {
    if (MainState.guiUp) MarkBusyFailure();
}

// The annealing dialog is opened by the next wait or project start.
void AnnealingRequestService() { MainState.pendingAnnealing = 1; }

// The core's run display mode, which the menus of the main window follow.
void RunDisplayModeHook(int32_t mode) { MainState.runDisplayMode = mode; }

void RegisterWorkbenchShell() {
    RunProgressHooks.RunDisplayModeChanged = RunDisplayModeHook;
    SetTextEditorOpener(OpenEditor);
    RunProgressHooks.ShowSplash = ShowSplash;
    RunStatusHooks.SetRunStatus = ShowRunStatus;
    RunProgressHooks.UpdateTrialProgress = UpdateTrialProgressHook;
    ChartWindowHooks.ImageWindowService = ImageWindowHook;
    ChartWindowHooks.ChartWindowService = ChartWindowHook;
    RunStatusServices.RunToolbar = RunToolbarService;
    RunStatusServices.SetBusy = BusyService;
    RunStatusServices.ShowMainToolbar = MainToolbarService;
    RunStatusServices.ShowFailureStatus = FailureStatusService;
    RunStatusServices.RequestAnnealingDialog = AnnealingRequestService;
    RunStatusServices.RestoreRunIndicator = RestoreBusyState;
    InstallRunStopButtons();
    InstallGuiServices();
    InstallReportServices();
    InstallCoreListDialogs();
    InstallFourierDialog();
    InstallTrialDialogs();
    InstallTrialMapActions();
    InstallRestartDialog();
    InstallAnnealingDialog();
    InstallPlotStyleDialog();
    InstallAidedBuildDialogs();
    ShellServices.StartGuiToolkit = StartToolkit;
    ShellServices.BuildMainWindow = BuildWindow;
    ShellServices.CloseMainWindow = CloseMainWindow;
    ShellServices.PrepareCommandWait = PrepareForCommand;
    ShellServices.WaitForGuiCommand = WaitForGuiCommand;
    ShellServices.SetProjectInputFile = SetProjectInputFile;
    ShellServices.MessageDialog = MessageBox;
    ShellServices.FindPixmapFile = FindPixmapFile;
    ShellServices.SaveAsSelector = SaveAs;
    FourierServices.PeakSelectionDialog = RunPeakListDialog;
    FourierServices.StartViewer = [](const std::vector<std::string>& texts) {
        std::vector<const char*> pointers;
        for (const std::string& t : texts) pointers.push_back(t.c_str());
        StartViewer(pointers.data(), static_cast<int>(pointers.size()));
    };
    FourierServices.ShowModeToolbar = [](std::string_view code) { ShowToolbarByCode(code); };
}

} // namespace vek
