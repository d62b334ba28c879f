// Text views with the workbench's named tags (fonts, colours, margins),
// and the small handler that changes a button's or a frame's text.
#pragma once

#include <gtk/gtk.h>

namespace vek {

// A scrolled window (both scroll bars automatic) added to the container,
// holding a text view on a new buffer with the tags "word_wrap", "font_p",
// "font_n", "font_u", "blue_foreground", "gray_foreground",
// "yellow_foreground", "wide_margins", "gray_bg" and "superscript"; the
// cursor is not shown. Returns the text view.
GtkWidget* NewStyledTextView(GtkWidget* container);

// Sets the text of the widget's child label (a button's, or a titled
// frame's), as plain text. Text that is not UTF-8 is taken in the locale's
// encoding.
void SetButtonText(GtkWidget* button, const char* text);

} // namespace vek
