// The GUI side's own state (main window built, event pumping, the command
// wait) and the services of the program shell that the dispatcher and the
// dialogs call. The shell of each program (main window, wait loop, dialog
// builder) registers its functions in ShellServices at start-up; what is
// not registered falls back to the plain behaviour written beside each.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <string>

namespace vek {

struct GuiSideBlock {
    int32_t MainWindowBuilt = 0; // drawing opcode 1 has built the main window
    int32_t EventPumping = 1;    // progress updates drain pending GTK events first
    int32_t Waiting = 0;         // a wait for a command (opcode 999) is in progress
    int32_t GuiCommand = 0;      // code stored by the last menu or toolbar action
    int32_t StartHidden = 0;     // y1 of opcode 1
    int32_t CurrentFontFixed = 0; // opcode 44: 0 plot font, 1 fixed font
    GtkWidget* MainWindow = nullptr;
    char GuiTextSlot[256] = {};
    std::string ProgramDirectory; // directory of the running program (the configuration sets it)
    // What opcode 1 asked for, for shells that build their window from it
    // (the protein program: title and default size x0 by y0).
    std::string WindowTitle;
    int32_t RequestedWidth = 0, RequestedHeight = 0;
    void Reset() { *this = GuiSideBlock{}; }
};
extern GuiSideBlock GuiSide;

// Services of the program shell. Null entries use the fallback noted.
struct ShellServicesBlock {
    // Starts GTK and loads the fonts into GuiFonts (PlotCanvas.h); 0 on
    // success. Fallback: gtk_init_check with the fonts "Sans 10" and
    // "Monospace 10" (also used for a font the shell leaves null).
    int (*StartGuiToolkit)() = nullptr;
    // Builds the main window, fills PlotCanvas and returns the window.
    // Fallback: none; opening the GUI then fails with -1.
    GtkWidget* (*BuildMainWindow)() = nullptr;
    // Closes the main window; with the exit flag ends the program.
    // Fallback: as described for opcode 0 (CloseMainWindowDefault).
    void (*CloseMainWindow)(int exitFlag) = nullptr;
    // Puts the toolbars into their idle state; 1 when a wait is wanted.
    // Fallback: turns event pumping off; 1 unless noWait.
    int (*PrepareCommandWait)(int noWait) = nullptr;
    // Runs the main loop until an action stores a command; returns it.
    // Fallback: gtk_main(), then GuiSide.GuiCommand.
    int (*WaitForGuiCommand)() = nullptr;
    // Opcode 2000. Fallback: nothing.
    void (*SetProjectInputFile)(const char* text) = nullptr;
    // The message dialog of the widget layer: title (null: by kind),
    // time-out in ms (0 none), default-first flag, parent, kind 0-3,
    // buttons 0-5, the text to show as it stands. Returns the response.
    // Fallback: a plain GtkMessageDialog with the same rules.
    int (*MessageDialog)(const char* title, int timeoutMs, int defaultFirst, GtkWidget* parent, int kind,
                         int buttons, const char* text) = nullptr;
    // Full path of an image of the pixmap directories (g_free), or null.
    // Fallback: the name, with ".png" or ".xpm" added when it has no
    // extension, in the current directory.
    char* (*FindPixmapFile)(const char* name) = nullptr;
    // The save-file selector: start name or pattern, parent; fills folder
    // and name (g_free) and the transparency option; returns the number of
    // files chosen (0 when cancelled). Fallback: none (nothing chosen).
    int (*SaveAsSelector)(const char* pattern, GtkWidget* parent, const char* initialName, char** folder,
                          char** name, int* transparent) = nullptr;
    void Reset() { *this = ShellServicesBlock{}; }
};
extern ShellServicesBlock ShellServices;

// Runs a dialog modally and returns its response. Tests install a
// responder that answers in place of the user.
int RunDialogModal(GtkDialog* dialog);
using DialogResponder = std::function<int(GtkDialog* dialog)>;
void SetDialogResponder(DialogResponder responder);

// Object data of the main window (the widget registry of its parts); null
// without a main window or when absent.
GtkWidget* MainWindowPart(const char* name);

// Processes GTK events while any are pending.
void DrainPendingEvents();

// Installs the GUI side: the dispatcher into the gateway and the dialog,
// notice, progress, console and plot hooks into the core's GuiHooks.
void InstallGuiServices();

} // namespace vek
