// The window in which the core shows its list of GUI names, and the pick
// toolbar's sphere radius.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace vek {

// The first count texts of the shared 60-character name column, each
// without its trailing blanks.
std::vector<std::string> GuiNameLines(int count);
// Modal text window with the names; returns when it is closed.
void OpenTextWindow(const char* title, int& count);
void OnTextWindowCancel(GtkButton* button, gpointer data);
void ShowSplash();

} // namespace vek
