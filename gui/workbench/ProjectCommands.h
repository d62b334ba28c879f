// The main window's project commands: the file dialogs of the File menu,
// the hand-over of a chosen file to the core (run start, project load,
// structure import), Save, Restore and the recent projects.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vek {

// Remembered file names (defaults of the next file dialog).
struct ProjectNamesBlock {
    std::string ProjectInputName;  // base name of the last input without its extension, then ".vek"
    std::string ProjectBinName;    // the project file, ending in ".bin"
    std::string ProjectOutputName; // base name of the run's listing
    void Reset() { *this = ProjectNamesBlock{}; }
};
extern ProjectNamesBlock ProjectNames;

// Longest name the core's hand-over fields hold.
inline constexpr std::size_t kHandOverLength = 256;

// Starts a run on a directives (or SHELX) file, kind "vek", or loads a
// project file, kind "bin". A name longer than its field is refused with a
// message and nothing starts (-1). Without the window up, a run that ends
// with status 0 closes the project at once; the close status is returned.
int StartProjectFile(const std::string& input, const std::string& output, const char* kind);

// Any readable structure file into the 3D viewer window.
void ImportIntoViewer(const std::string& name, const std::string& folder);
// The chooser of every readable structure format (title "Import fragment"
// when none is given); a chosen file goes to ImportIntoViewer. The
// request's result (1 chosen, -1 cancelled).
int ImportStructureDialog(const char* title);
int ImportFragmentDialog();
// Its filter text.
extern const char* const ReadableStructureFilter;

// Imports a structure file (format codes 20-26) into the current project.
void ImportFileIntoProject(int formatCode, const std::string& name, const std::string& folder);

// The file dialog of a kind (0 Load & Go, 1 Old Project, 2 backup restore,
// 4-7 and 13-15 imports, 8 and 9 new-project entries, 11 and 12 outside
// programs, 101 Load Examples). The request's result.
int RunFileCommand(GtkWidget* caller, int kind);

// Title, filter and default pattern of a dialog kind (empty title: none).
struct FileCommandKind {
    std::string title, filter;
    bool edit = false, preview = false, output = false, go = false;
    const char* parentKey = nullptr; // dialog stored on the main window, or the main window
};
FileCommandKind DescribeFileCommand(int kind);

// The folder Load Examples opens: the home directory, then share, qandor,
// examples and vek.
std::string ExamplesDirectory();

// Kind 2 after the choice: checks the backup, puts it in place of the
// project file it belongs to (whole or not at all) and loads that. -1 with
// a message when the backup is not a readable project file.
int RestoreBackupFile(const std::string& folder, const std::string& backup, const std::string& output);

// Opens the project at a path (recent-project items).
int OpenProjectPath(const std::string& path);

// Sets the text of an entry (or label) stored under entryKey on the dialog
// stored under dialogKey on the main window (the main window itself when
// dialogKey is null); nothing when either is missing.
void SetDialogEntryText(const char* entryKey, const char* dialogKey, const char* text);
// The structure name of a wizard file: the base name up to "_vek.", or all of it.
std::string StructureNameFromFile(const std::string& path);

// Handlers of the menu and toolbar items.
void SaveProjectCommand(GtkAction* action, gpointer data);
void RestoreProjectCommand(GtkAction* action, gpointer data);

} // namespace vek
