// Core side of the main window's project actions: closing the open
// project, the New command's reset, the start of a run on an input file
// chosen in the GUI, and Save and Restore of the project's save copy.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

// Words of the core that the GUI side reads to decide what its menus and
// toolbars offer.
struct ProjectSessionBlock {
    int32_t ProjectOpen = 0;      // 1 while a project is loaded
    int32_t RunToolbarMode = 0;   // <= 0 batch run, 3 no run toolbar, other > 0 run toolbar allowed
    int32_t RunToolbarUp = 0;     // 1 while the run toolbar shows a running computation
    int32_t ViewMode = 0;         // 1 once the run switched to result viewing
    int32_t JobState = 0;         // 2 while a new input replaces the open project
    // Program state code the GUI maps to its menu and toolbar sensitivity:
    // 0 nothing loaded, -1 after a failed import, 2 a project or model loaded.
    int32_t ProgramStateCode = 0;
    int32_t RestorePointFlag = 0; // 1 while the run holds a state the core can restore in place
    std::string ProjectDirectory = std::string(256, ' '); // directory of the open project
    void Reset() { *this = ProjectSessionBlock{}; }
};
extern ProjectSessionBlock ProjectSession;

// Services this library cannot reach by itself; the owners install them.
struct ProjectActionHooksBlock {
    // Asks about model atoms without an atomic species; a negative status
    // means the user kept them and the action stops. Null: no question.
    void (*CheckGhostAtoms)(int& status) = nullptr;
    void Reset() { *this = ProjectActionHooksBlock{}; }
};
extern ProjectActionHooksBlock ProjectActionHooks;

// True when the core holds a project to close: the open flag is set, or
// reflections or model atoms are in memory under a project file name.
bool ProjectIsOpen();

// Saves the open project's state into its .bin file and releases its
// arrays; nothing when no project is open. status 0, or negative when the
// user kept atoms without a species or the state could not be saved (then
// nothing is released and the project stays open).
void CloseCurrentProject(int& status);

// The New command: closes the open project and sets the program defaults
// again. A negative status means the old project stays open.
void NewProjectReset(int mode, int& status);

// What the GUI hands over when it starts a run on a file.
struct RunStartRecord {
    std::string InputName = std::string(256, ' ');
    std::string OutputName = std::string(256, ' ');
    std::string Stem = std::string(256, ' ');
    std::string Kind = "vek"; // "vek" directives, "bin" project file ("ins" SHELX is found from the name)
    int32_t InputLength = 0, OutputLength = 0, StemLength = 0;
};

// Closes the open project, names the work files after the input and runs
// the directives (or SHELX) file, or loads the project file. On return the
// record's stem holds the stem of the new .bin name followed by a NUL.
void StartRunCore(RunStartRecord& record, int& status);

// Save name of a project file: the name up to and including the dot of
// ".bin", then "sav" ("sav" when there is no ".bin").
std::string ProjectSaveName(std::string_view binName);

// The Save action: writes the project state to the save copy.
void SaveProject();

// The Restore action (mode 1) and the %saved section (mode 0): puts the
// save copy in place of the .bin file and loads the project again. status
// 0, or negative when the save copy is missing or unreadable, the user kept
// atoms without a species, or the open project could not be saved.
void RestoreProject(int mode, int& status);

// What the GUI hands over when it imports a structure file.
struct ImportRecord {
    std::string FileName = std::string(256, ' ');
    std::string Folder = std::string(256, ' ');
    int32_t FileLength = 0, FolderLength = 0;
};

// Imports a structure file into the project (format codes 20 .fra, 21 .fil,
// 22 SHELX, 23 PDB, 24 CIF, 25 .fhz, 26 .mop). Without an open project the
// project is named after the file. On failure the format code is negated and
// the program state code becomes -1.
void ImportStructure(ImportRecord& record, int& formatCode);

// Opens the 3D viewer window on any readable structure file. Installed by
// the viewer (ImportIntoViewerHook); until then it says
// "ImportIntoViewerCore: not available in this build.".
using ImportIntoViewerHook = void (*)(const ImportRecord& record);
void SetImportIntoViewerHook(ImportIntoViewerHook hook);
void ImportIntoViewerCore(const ImportRecord& record);

// Copies a file to a second name when it exists (nothing when both names
// are the same or the first file is missing).
void CopyFileIfExists(std::string_view from, std::string_view to);

} // namespace vek
