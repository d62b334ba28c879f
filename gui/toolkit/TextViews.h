// Text views: markup rendered into tagged buffer text (with the Greek and
// Ångström escapes), files loaded into buffers, standard views, printing.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vek {

// The Greek letter (UTF-8) standing for a Latin letter; the letter itself
// for any other character.
std::string GreekFor(gunichar c);
bool InsertMarkupText(GtkTextBuffer* buffer, const char* markup, GtkTextIter* iter);
// Flags: 1 no Monospace tag, 0x20 render as markup, 0x40 word wrap.
int LoadTextFile(const char* path, GtkTextBuffer* buffer, int flags);
void SetMonoText(GtkWidget* widget, const char* text, const char* tag);
GtkWidget* NewOutputTextView(GtkWidget* container);
GtkWidget* NewTextViewInContainer(GtkWidget* container);

// Page arithmetic of the printout (points).
int PrintLinesPerPage(double pageHeight, double fontSize);
int PrintPageCount(int lines, int linesPerPage);
void PrintTextFile(GtkWidget* parent, const char* fileName);

} // namespace vek
