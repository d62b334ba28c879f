// File and directory selection on the GTK file chooser, with filters
// written as one text, the file type following the chosen filter when
// saving, and existence, write-protection and overwrite checks.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace vek {

struct FileSelectorRequest {
    std::string title;
    std::string filterSpec = "*.*";
    bool editButton = false, previewButton = false, outputField = false;
    bool transparent = false; // out
    bool goMode = false, save = false, multiple = false, directory = false, allFiles = false;
    std::string fileName;      // in: start name (empty + startNameGiven=false: none); out: base name
    bool startNameGiven = false;
    std::string directoryPath; // in: start directory; out: chosen directory (with a final '/')
    std::string outputName;    // out
    std::vector<std::string> chosenFiles; // out, multiple mode
    int status = 0;            // 1 accepted, -1 cancelled
    GtkWidget* parent = nullptr;
    int filterIndex = -1;      // out
};

struct FilterEntry {
    std::string name;
    std::vector<std::string> patterns;
};

// The entries of a filter filterText ("Name (*.a,*.b)@Other!(*.c)"; "*.*" = all files).
std::vector<FilterEntry> ParseFilterSpec(const std::string& filterText);
// Extension of the first pattern of the filter (entry 0 when index is -1);
// empty for "*.*".
std::string GetFilterSuffix(const std::string& filterText, int filterIndex);
// The name completed as a save selector does: an extension outside the
// filterText's list gets "_vek" for project files and the filter's suffix.
std::string CompleteSaveName(const std::string& name, const std::string& filterText, int filterIndex);
std::string PatternFromFileName(const std::string& fileName);
// Why a chosen path cannot be accepted ("" when it can); for save mode the
// overwrite question is asked separately.
std::string CheckChosenPath(const std::string& path, bool save, bool directory, bool& askOverwrite);

void AddFileFilters(GtkWidget* dialog, const std::string& filterText, bool allFiles, int activeIndex);
GtkWidget* BuildFileSelectorDialog(GtkFileChooserAction mode, GtkWidget* parent, bool previewButton);
std::vector<std::string> GetChosenFileNames(GtkWidget* dialog);
void RunFileSelector(FileSelectorRequest& request, bool transparencyAllowed);
// kind 0 open, 1 save, 4 executable, other directory. Empty when cancelled.
std::string RunFileChooser(GtkWidget* parent, const std::string& startPath, int kind, const char* filter,
                           bool transparencyAllowed, bool* transparent, bool allFiles, int* filterIndex);
FileSelectorRequest NewSaveAsSelector(GtkWidget* parent, const std::string& filterText, const char* startName, bool allFiles);
// The remembered filter indices of save and open selectors.
void ResetRememberedFilters();

// Opens a text file in the editor window; set by the editor at start-up
// (flags as the editor takes them). Null: Edit and Preview do nothing.
using TextEditorOpener = void (*)(GtkWidget* parent, const char* pattern, int flags, const char* title,
                                  const char* path);
void SetTextEditorOpener(TextEditorOpener opener);

} // namespace vek
