// The Help menu (the browser notice, the help pages, the keyboard help),
// the report commands and the viewer of the report files the core writes,
// the run tool bar's Skip and Stop, and the message-dialog builder.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vek {

struct MessageDialogSetup {
    const char* title = nullptr;
    const char* markup = nullptr;
    const char* image = nullptr; // null: no image
    const char* buttonImage[3] = {nullptr, nullptr, nullptr};
    const char* buttonLabel[3] = {nullptr, nullptr, nullptr};
    int layout = 1;       // 1 text and image in a row inside a vertical box
    int buttonCount = 0;  // 0-3
    int focus = 0;        // button taking the focus (1-3), other none
    GCallback handler[3] = {nullptr, nullptr, nullptr};
    gpointer data[3] = {nullptr, nullptr, nullptr};
};

// A dialog built from its setup; buttons are stored as "button1".."button3"
// with response ids 1-3. Closing from the frame clicks the last button, or
// hides a dialog without buttons.
GtkWidget* NewMessageDialog(GtkWidget* parent, const MessageDialogSetup& setup);

// Help > Content: the "Browser Info" notice (built once, hidden after 12 s
// or on OK) and the help page in the configured browser.
void ShowHelpContent(GtkAction* action, gpointer data);
// The help page of a procedure dialog (share directory, files, name).
void ShowHelpPage(const char* name);
// Help > Keyboard.
void ShowKeyboardHelp(GtkAction* action, gpointer data);
// The keyboard help window (file, parent) the program installs; the file is
// the share directory's "<family word>.kbd" (Vek.kbd).
using KeyboardHelpService = void (*)(const std::string& file, GtkWidget* parent);
void SetKeyboardHelpService(KeyboardHelpService service);
std::string KeyboardHelpFile();
// The path of the help page and the notice's text.
std::string HelpContentPath();
// The notice window once built (null before).
GtkWidget* HelpNoticeWindow();

// Shows a report file the core has written: mode 1 the HTML report in the
// browser, -1 the comparison window, others the read-only text viewer (with
// Save As except for mode 5). A missing file is said, not passed over.
int ShowResultFile(const char* title, const char* fileName, int mode);

// File > View output file (5), File > Summary (1), Refine > LSQ info (4).
void ReportCommand(GtkAction* action, gpointer code);
// The run tool bar's Skip (1) and Stop (2).
void RunActionCommand(GtkAction* action, gpointer code);
// File > New: closes the project; the wizard is not part of this build.
void NewProjectCommand(GtkAction* action, gpointer data);

// Connects the core's report hooks to this window.
void InstallReportServices();

} // namespace vek
