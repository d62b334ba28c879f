// The workbench's main window: construction, the wait for commands, the
// menu and toolbar sensitivity, the window stack, the busy indicator, the
// toolbar stack and the graphics area's offscreen surface.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>

#include <array>
#include <string>
#include <vector>

namespace vek {

class ProgramConfig;

// The record of the main graphics area.
struct GraphicsAreaRecord {
    GtkWidget* area = nullptr;
    int background = 0;
    int lastWidth = 0, lastHeight = 0;
    int forceRedraw = 1;
    cairo_t* context = nullptr;
    GdkWindow* window = nullptr;
    cairo_surface_t* offscreen = nullptr;
    int configWidth = 0, configHeight = 0;
};

struct MainWindowStateBlock {
    GtkWidget* window = nullptr;
    int guiUp = 0;
    int waiting = 0;
    int hidden = 0;
    int pendingNewProject = 0;
    int pendingAnnealing = 0;
    int inputGiven = 0;
    std::string projectInputName, projectBinName;
    // Busy indicator and flags.
    int busyCurrent = 1, busyPrevious = 1, busyFlag = 1, interaction = 1;
    // Program state code and run display mode, set by the core.
    int programStateCode = 0, runDisplayMode = 0;
    int atomCount = 0;
    float sphereRadius = 1.5f;
    // Sensitivity vectors.
    std::array<std::array<int, 150>, 5> menuLevels{};
    std::array<int, 150> toolbarStackVector{};
    std::array<std::array<int, 51>, 6> toolbarLevels{};
    int depth = 0;
    std::array<GtkWidget*, 5> windowStack{};
    // Toolbar stack.
    std::array<std::string, 5> toolbarNames{"toolbar_main", "toolbar", "toolbar", "toolbar", "toolbar"};
    int toolbarTop = 0;
    int toolbarsInUse = 1;
    int labelsOn = 0;
    GdkPixbufAnimation* indicator[6] = {};
    cairo_surface_t* welcome = nullptr;
    GraphicsAreaRecord area;
    bool exitFromButton = false;
    void Reset();
};
extern MainWindowStateBlock MainState;

// GTK start-up for a program descriptor: 0, or -1 ("GUI cannot be inizialized").
int InitGui(ProgramConfig& config);
int InitGui();
// Re-reads one font role from the configuration: 'N' fixed, 'P' plot, 'U' interface.
void ReloadFontByRole(char role);
std::string GetFixedFontName();
std::string GetInterfaceFontName();

GtkWidget* CreateMainWindow(int width, int height);
GtkWidget* BuildMainWindow();
void CloseMainWindow(int exitFlag);
void UpdateRecentProjects(GtkWidget* window);
void UpdateRecentProjectsIfUp();
void DrawWelcomePictureIfUp();
void InitWelcomeAndIndicator();

// Wait loop (opcodes 999, 2000).
int PrepareForCommand(int aux);
int WaitForGuiCommand();
int WaitCommand(int aux, int& result);
void SetProjectInputFile(const char* text);
int ReadStructureName(const std::string& fileName, std::string& name);

// Sensitivity, window stack, busy indicator.
void ApplyMenuSensitivity(GtkWidget* window, int code);
void SaveMenuSensitivity(GtkWidget* menubar, std::array<int, 150>& vector);
void ApplyToolbarSensitivity(GtkWidget* toolbar, int code);
void SaveToolbarSensitivity(GtkWidget* toolbar, std::array<int, 51>& vector);
void PushWindow(GtkWidget* window);
void PopWindow();
void OnCloseDialog(GtkWidget* widget, gpointer mode);
void ShowBusyState(int state);
void SetBusyStateRunning();
void RestoreBusyState();
void RunModeOn(int flag);
void RunModeOff(int flag);
void SetMainWindowBusy();
void SetMainWindowIdle();
void SetMainWindowBusyMode(int mode);
void MarkBusyFailure();
void EnableRunStop();
void RestoreStopItem();

// Toolbar stack.
int PushToolbar(GtkWidget* window, const char* word);
void PopToolbar(GtkWidget* window);
void SetRunInfoText(GtkWidget* window, const char* text);
int SetRunToolbar(int mode, const char* text);
void PushToolbarByName(const char* word);
void ShowMainToolbars(int flag);

// Graphics area.
void SelectDrawingTarget(GtkWidget* area);
void SelectMainDrawingTarget();
gboolean OnGraphicsAreaConfigure(GtkWidget* area, GdkEventConfigure* event, gpointer data);
gboolean OnGraphicsAreaExpose(GtkWidget* area, GdkEventExpose* event, gpointer data);
void DrawWelcomePicture();

// The directory of the run-time icons of a program's configuration.
std::string ArtworkDirectory(const ProgramConfig& c);

// "delete_event" of the dialogs whose frame close acts as one of their
// buttons: clicks the button stored on the dialog under the key given as
// data (a static text) and swallows the event.
gboolean ClickStoredButtonOnDelete(GtkWidget* dialog, GdkEvent* event, gpointer key);

// The window's current picture (for tests and hard copies); g_object_unref.
GdkPixbuf* CaptureMainWindow();

} // namespace vek
