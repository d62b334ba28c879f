// The one modal message box of every program: icon by kind, wrapped plain
// text, one of six button sets, an optional time-out answer.
#pragma once

#include <gtk/gtk.h>

namespace vek {

// kind: 0 info (and any unlisted value), 1 warning, 2 question, 3 error.
// buttons: 0 none, 1 OK, 2 Close, 3 Cancel, 4 Yes/No, 5 OK/Cancel.
// defaultFlag 1 makes Yes/OK the focus and the time-out answer.
// Returns the GTK response id (-4 when closed from the frame).
int RunMessageDialog(const char* title, int timeoutMs, int defaultFlag, GtkWidget* parent, int kind,
                     int buttons, const char* format, ...) G_GNUC_PRINTF(7, 8);
int RunMessageDialogV(const char* title, int timeoutMs, int defaultFlag, GtkWidget* parent, int kind,
                      int buttons, const char* format, va_list args);

// The text as it will be shown for a kind's default title ("Info", ...).
const char* MessageKindWord(int kind);
// Response that a time-out delivers for a button set and default flag.
int TimeoutResponse(int buttons, int defaultFlag);

// Formatted yes/no question; true for Yes.
bool AskYesNo(GtkWidget* parent, const char* format, ...) G_GNUC_PRINTF(2, 3);
// Formatted error box with a Close button.
void ShowErrorBox(GtkWidget* parent, const char* format, ...) G_GNUC_PRINTF(2, 3);

} // namespace vek
