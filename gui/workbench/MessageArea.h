// The message area below the graphics area: twelve status lines that the
// core styles and fills while it works, and the side drawing area.
#pragma once

#include <gtk/gtk.h>

namespace vek {

GtkWidget* BuildMessageArea(GtkWidget* mainWindow);
void ShowMessageArea();
void HideMessageArea();
void ShowOrHideMessageArea(int flag); // 1 shows, anything else hides
// colour: index into the configured colours (negative: the default message
// colour, written back); size in points; line 1..12; alignment 0-3.
void SetMessageLineStyle(int& colour, int size, int line, int alignment);
void SetMessageLineText(int line, const char* text);
void ClearMessageLines();
void GetSideAreaSize(int& width, int& height);
void AddRequiredMark(GtkWidget* label);
// The default message colour (a code of the message colours).
void SetDefaultMessageColour(int index);

} // namespace vek
