// GUI side of the messages: the modal message dialog by kind, the
// self-closing notice, the progress and status bars of the main window and
// the formatted dialogs other GUI code uses.
#pragma once

#include <gtk/gtk.h>

namespace vek {

// Writes 1, 2, 3, 4, 5, 7, 8, 9 into the eight MessageKinds words.
void SetMessageKinds();

// Shows the text (wrapped at 40 columns) in a modal dialog chosen by kind:
// 2, 3 OK/Cancel and 4, 5 Yes/No questions answer 1 (OK, Yes) or 2; 7 a
// warning, 8 and 9 an error, anything else information, answering the
// response code. Without the main window (or for a negative kind) a plain
// error dialog is shown when GTK can start, and the answer is 1.
int ShowMessageDialog(const char* text, int kind);
// Stores ShowMessageDialog's answer for the text and kind and returns it.
int MessageDialogBridge(const char* title, const char* text, const int* kind, int* answer, int titleLength = 0,
                        int textLength = 0);
// With the main window: an information notice with a Close button over
// the main window that closes itself after the given time.
void TimedNotice(const char* title, const char* text, const int* kind, const int* milliseconds);

// op 1: fraction i/n (clamped to 0..1) on "progressbar"; 2: bar at 0 and
// shown; 3: bar hidden; 4: status text. Drains pending events first while
// event pumping is on. Nothing without the main window. Returns 0.
int ProgressService(void* unused, const int* op, const int* i, const int* n, const char* text);
// Replaces the message of "statusbar" (context 1) with the text in UTF-8.
void SetStatusText(const char* text);
// A new copy (g_free) with every '%' doubled.
char* EscapePercent(const char* text);

// Formats the text and shows it with the message dialog (no title, no
// time-out, Cancel/No as default); returns the response code.
int MessageDialogf(GtkWidget* parent, int kind, int buttons, const char* format, ...) G_GNUC_PRINTF(4, 5);
int TitledMessageDialogf(const char* title, GtkWidget* parent, int kind, int buttons, const char* format, ...)
    G_GNUC_PRINTF(5, 6);

// The message dialog through the shell's service (or the plain fallback).
int ShellMessageDialog(const char* title, int timeoutMs, int defaultFirst, GtkWidget* parent, int kind, int buttons,
                       const char* text);

} // namespace vek
