// A small modal text editor and viewer with a find dialog; flags choose
// what it offers (proportional font, save buttons, read-only, markup, wrap).
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vek {

enum EditorFlags : int {
    EditorProportional = 1, EditorSaveButton = 2, EditorSaveAsButton = 4, EditorNewOpenButtons = 8,
    EditorReadOnly = 16, EditorMarkup = 32, EditorWrap = 64
};

// A match in a text of characters: [start, end) in character offsets.
struct TextMatch {
    int start = -1, end = -1;
    bool found() const { return start >= 0; }
};
// Forwards: the first occurrence at or after from; backwards: the last
// occurrence ending at or before from (the whole text when from is 0).
// Without matchCase ASCII letters compare without case.
TextMatch FindInText(const std::string& text, const std::string& pattern, int from, bool forward, bool matchCase);

GtkWidget* BuildEditorWindow(const char* fileName, int flags, const char* title);
GtkWidget* NewFontSizeChooser(GtkWidget* editor);
GtkWidget* BuildFindDialog();
void RunFindDialog(GtkWidget* editor);
void FindText(GtkWidget* entry, int direction);
// Writes the buffer to the file: false with the READ_ONLY message when it
// exists and cannot be written.
bool SaveEditorText(GtkWidget* editor, const std::string& fileName);
void ShowTextEditor(GtkWidget* parent, const char* fileName, const char* pattern, int flags, const char* title,
                    int width, int height);

} // namespace vek
