// Small pieces shared by the viewer's tool dialogs.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vek {

// A child widget kept on the dialog under the key.
GtkWidget* DialogChild(GtkWidget* dialog, const std::string& key);
// Destroys every child of the container.
void DestroyChildren(GtkWidget* container);
// The current viewer model's number (1 to 5; 1 without a window).
int CurrentViewerModelNumber();
// Clears the viewer window's key of the dialog and destroys the dialog.
void CloseKeyedDialog(GtkWidget* dialog, const char* key);
// The symbol or the name of an element; "Q" outside 1 to 300.
std::string ElementSymbolText(int z);
std::string ElementNameText(int z);
// Keeps the working directory and changes back to it on leaving the scope
// (a file chooser may move it); "Warning: error in getPWD" on the console
// when it cannot be read.
class KeepWorkingDirectory {
public:
    KeepWorkingDirectory();
    ~KeepWorkingDirectory();
    KeepWorkingDirectory(const KeepWorkingDirectory&) = delete;
    KeepWorkingDirectory& operator=(const KeepWorkingDirectory&) = delete;

private:
    std::string path_;
};

// A read-only combo of "minus" and "plus" for the sign of a tolerance.
GtkWidget* NewSignCombo(bool plus);

} // namespace vek
