// The file entry box of the dialogs that pick files (an icon and caption, a
// read-only entry, an optional preview or edit button and a browse button)
// and the green framed caption that introduces such groups.
#pragma once

#include <gtk/gtk.h>

namespace vek {

// orientation 'v': the caption row above the entry row, else side by side.
// previewKind 0: no preview button; 1 or -1 "preview22.png", other kinds
// "edit.png"; shown only for a positive kind. The browse button first
// changes into the folder of the entry's file, then calls the handler.
// Keys on the box: "box1", "label", "box2", "entry", "preview", "browse";
// both buttons carry "entry", the browse button also "father".
GtkWidget* NewFileEntryBox(const char* image, const char* caption, GCallback browseHandler, gpointer handlerData,
                           int previewKind, char orientation);
// The working directory becomes the folder of the file the entry names
// (nothing for an empty entry).
void OnBrowseChangeDirectory(GtkButton* button, gpointer entry);
// A frame (etched out) with a centred styled label in "#008050", kept on
// the frame as "label".
GtkWidget* NewInfoFrame(const char* text);

} // namespace vek
