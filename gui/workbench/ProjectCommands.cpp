// The main window's project commands and the hand-over of chosen files to
// the core.
#include "gui/workbench/ProjectCommands.h"

#include "core/util/Text.h"

#include "core/gui_bridge/ProjectActions.h"
#include "core/run/ProgramBlocks.h"
#include "core/run/ProjectFile.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "gui/services/BoundedText.h"
#include "gui/services/FileSystem.h"
#include "gui/services/Shell.h"
#include "gui/toolkit/FileSelector.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/ImageWindows.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowCommands.h"
#include "gui/workbench/MainWindowTables.h"
#include "gui/workbench/ProgramConfig.h"
#include "platform/Files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vek {

ProjectNamesBlock ProjectNames;

namespace {

GtkWidget* MainPart(const char* key) { return MainState.window ? GetWidgetData(MainState.window, key) : nullptr; }

GtkWidget* ParentWindow() { return MainState.guiUp ? MainState.window : nullptr; }

std::string BaseOf(const std::string& path) {
    const auto s = path.find_last_of('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

std::string FolderOf(const std::string& path) {
    const auto s = path.find_last_of('/');
    return s == std::string::npos ? std::string() : path.substr(0, s + 1);
}

std::string BeforeFirstDot(const std::string& name) { return name.substr(0, name.find('.')); }

// The menus, and with tool bars in use the main tool bar, take a state code.
void ApplyState(int code) {
    if (!MainState.window) return;
    ApplyMenuSensitivity(MainState.window, code);
    if (MainState.toolbarsInUse) ApplyToolbarSensitivity(MainPart("toolbar_main"), code);
}

void PopProcedureToolbar() {
    if (MainState.toolbarsInUse && MainState.toolbarTop > 0) PopToolbar(MainState.window);
}

// A name longer than the core's field would reach it cut: the hand-over stops.
bool RefuseLongName(const std::string& name) {
    if (name.size() < kHandOverLength) return false;
    RunMessageDialog(nullptr, 0, 0, ParentWindow(), 3, 2, "The file name is too long (at most %zu characters):\n%s",
                     kHandOverLength - 1, name.c_str());
    return true;
}

void SetWorkDirectory(const std::string& folder) {
    if (folder.empty()) return;
    RunPaths.WorkDirectory = folder;
    (void)ChangeDirectory(folder.c_str());
}

void GoToWorkDirectory() {
    const std::string folder(Trimmed(RunPaths.WorkDirectory));
    if (!folder.empty()) (void)ChangeDirectory(folder.c_str());
}

const char* DefaultPattern(int kind) {
    switch (kind) {
    case 0: return "*.vek";
    case 1: return "*.bin";
    case 2: return "*.sav";
    case 4: case 24: return "*.fra";
    case 5: return "*.fil";
    case 6: case 26: return "*.ins";
    case 7: case 27: return "*.pdb";
    case 8: return "*.hkl";
    case 9: return "*.prj";
    case 11: case 12: return "*"; // programs: no extension on this system
    case 13: case 33: return "*.cif";
    case 14: return "*.fhz";
    case 15: return "*.mop";
    default: return "";
    }
}

} // namespace

std::string ExamplesDirectory() {
    if (!WorkbenchConfig.userExamplesDir.empty()) return WorkbenchConfig.userExamplesDir;
    return HomeDirectoryPath() + "/share/qandor/examples/vek";
}

FileCommandKind DescribeFileCommand(int kind) {
    FileCommandKind k;
    k.filter = DefaultPattern(kind);
    switch (kind) {
    case 0:
    case 101:
        k.title = "Load Vek input file";
        k.filter = "Vek input file (*.vek)@Shelx input file (*.ins)";
        k.edit = k.go = k.output = true;
        break;
    case 1: k.title = "Load old project"; k.output = true; break;
    case 2: k.title = "Restore binary file"; k.output = true; break;
    case 4: k.title = "Import a fragment in Vek format"; k.edit = true; break;
    case 5: k.title = "Import a fragment in Pirn format"; break;
    case 6: k.title = "Import a Shelx file"; k.filter = "*.ins,*.res"; break;
    case 7: k.title = "Import a PDB file"; k.filter = "*.pdb,*.ent"; break;
    case 8: k.title = "Select reflections file"; k.preview = true; k.parentKey = "new_project_dlg"; break;
    case 9: k.title = "Select structure name"; k.parentKey = "new_project_dlg"; break;
    case 11: k.title = "Select executable for internet browser"; k.filter = "Programs (*)"; break;
    case 12: k.title = "Select executable for PovRay"; k.filter = "Programs (*)"; break;
    case 13: k.title = "Import structure information in CIF format"; break;
    case 14: k.title = "Import a fragment in Z-Matrix format"; break;
    case 15: k.title = "Import a fragment in Z-Matrix format (ACD)"; break;
    case 24: case 26: case 27: case 33: k.title = "Compare atoms"; break;
    default: k.title.clear(); break;
    }
    return k;
}

int StartProjectFile(const std::string& input, const std::string& output, const char* kind) {
    if (RefuseLongName(input) || RefuseLongName(output)) return -1;
    const bool gui = MainState.guiUp && MainState.window;
    // 1-2. The previous structure's windows go; the menus wait for the core.
    if (gui) {
        DestroyImageWindows();
        ApplyState(0);
    }
    MainState.interaction = 0;
    // 3-5. The remembered names.
    const std::string stem = BeforeFirstDot(input);
    std::string structure;
    if (ReadStructureName(input, structure) != 0) return -1;
    ProjectNames.ProjectBinName = (structure.empty() ? stem : structure) + ".bin";
    ProjectNames.ProjectInputName = BeforeFirstDot(BaseOf(input)) + ".vek";
    ProjectNames.ProjectOutputName = BaseOf(output);
    MainState.projectInputName = ProjectNames.ProjectInputName;
    // 6-7. The core runs inside the busy bracket.
    SetBusyStateRunning();
    RunStartRecord record;
    auto fill = [](std::string& field, int32_t& length, const std::string& text) {
        const std::string local = Utf8ToLocaleStd(text);
        field = local + std::string(field.size() > local.size() ? field.size() - local.size() : 0, ' ');
        length = static_cast<int32_t>(local.size());
    };
    fill(record.InputName, record.InputLength, input);
    fill(record.OutputName, record.OutputLength, output);
    fill(record.Stem, record.StemLength, stem);
    record.Kind = kind ? kind : "vek";
    int status = 0;
    StartRunCore(record, status);
    const int state = ProjectSession.ProgramStateCode;
    MainState.programStateCode = state;
    if (!gui) {
        if (status == 0) CloseCurrentProject(status);
        GuiSide.GuiCommand = status;
        return status;
    }
    // 8. Back to the state the core reports.
    ProjectNames.ProjectBinName = stem + ".bin";
    MainState.projectBinName = ProjectNames.ProjectBinName;
    RestoreBusyState();
    if (status < 0) MarkBusyFailure();
    PopProcedureToolbar();
    if (state != 0) {
        ApplyState(state);
        MainState.interaction = state >= 2 ? state - 1 : 0;
    } else {
        ApplyState(-1);
        MainState.interaction = 0;
        if (ReaderSettings.SubstructureRun == 0) DrawWelcomePicture();
    }
    OpenRequestedAnnealingDialog();
    return status;
}

namespace {
// The import record of a file and its folder, in the system's encoding.
ImportRecord NewImportRecord(const std::string& name, const std::string& folder) {
    ImportRecord record;
    const std::string n = Utf8ToLocaleStd(name), f = Utf8ToLocaleStd(folder);
    // The callers refused longer names; the conversion never grows them past the field.
    record.FileName = Padded(n, 256);
    record.Folder = Padded(f, 256);
    record.FileLength = static_cast<int32_t>(n.size());
    record.FolderLength = static_cast<int32_t>(f.size());
    return record;
}
} // namespace

const char* const ReadableStructureFilter =
    "All Readable Files!(*.cif,*.mol,*.mop,*.mol2,*.ml2,*.pdb,*.ent,*.fhz,*.fh,*.fra,*.frac,*.xyz,*.ins,*.res)"
    "@Crystallographic Information File (*.cif)@MDL Molfile (*.mol)@MOPAC Input File Format (*.mop)"
    "@Tripos SYBYL Mol2 File (*.mol2,*.ml2)@Protein Data Bank (*.pdb,*.ent)@Fenske-Hall Z-matrix (*.fhz,*.fh)"
    "@Free Form Fractional (*.fra,*.frac)@XYZ Cartesian Format (*.xyz)@SHELXL file (*.ins,*.res)";

void ImportIntoViewer(const std::string& name, const std::string& folder) {
    if (RefuseLongName(name) || RefuseLongName(folder)) return;
    SetBusyStateRunning();
    ImportRecord record = NewImportRecord(name, folder);
    ImportIntoViewerCore(record);
    RestoreBusyState();
}

int ImportStructureDialog(const char* title) {
    FileSelectorRequest r;
    r.title = title ? title : "Import fragment";
    r.filterSpec = ReadableStructureFilter;
    r.parent = MainState.window;
    RunFileSelector(r, false);
    if (r.status >= 1) ImportIntoViewer(r.fileName, r.directoryPath);
    return r.status;
}

int ImportFragmentDialog() { return ImportStructureDialog(nullptr); }

void ImportFileIntoProject(int formatCode, const std::string& name, const std::string& folder) {
    if (RefuseLongName(name) || RefuseLongName(folder)) return;
    std::string structure;
    if (ReadStructureName(name, structure) == 0) ProjectNames.ProjectBinName = structure + ".bin";
    ProjectNames.ProjectInputName = BeforeFirstDot(BaseOf(name)) + ".vek";
    SetBusyStateRunning();
    ImportRecord record = NewImportRecord(name, folder);
    int code = formatCode;
    ImportStructure(record, code);
    const int state = ProjectSession.ProgramStateCode;
    MainState.programStateCode = state;
    if (!MainState.guiUp || !MainState.window) return;
    RestoreBusyState();
    ApplyState(0);
    PopProcedureToolbar();
    ApplyState(state);
    MainState.interaction = state >= 1 ? state - 1 : 0;
    if (state <= 1) DrawWelcomePicture();
    if (code < 0) MarkBusyFailure();
}

int RestoreBackupFile(const std::string& folder, const std::string& backup, const std::string& output) {
    const std::string name = BeforeFirstDot(backup) + ".bin";
    const std::string from = folder.empty() ? backup : (folder.back() == '/' ? folder : folder + "/") + backup;
    if (RefuseLongName(from)) return -1;
    std::string why;
    if (!CheckProjectFile(Utf8ToLocaleStd(from), why)) {
        RunMessageDialog(nullptr, 0, 0, ParentWindow(), 3, 2, "Impossible to restore %s !!!\n%s", from.c_str(),
                         why.c_str());
        return -1;
    }
    std::ifstream in(Utf8ToLocaleStd(from), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in || !WriteFileAtomically(Utf8ToLocaleStd(name), bytes.str())) {
        RunMessageDialog(nullptr, 0, 0, ParentWindow(), 3, 2, "Impossible to restore %s !!!\ncannot write %s",
                         from.c_str(), name.c_str());
        return -1;
    }
    return StartProjectFile(name, output, "bin");
}

void SetDialogEntryText(const char* entryKey, const char* dialogKey, const char* text) {
    if (!MainState.window || !entryKey) return;
    GtkWidget* dialog = dialogKey ? GetWidgetData(MainState.window, dialogKey) : MainState.window;
    GtkWidget* w = dialog ? GetWidgetData(dialog, entryKey) : nullptr;
    if (!w) return;
    if (GTK_IS_ENTRY(w)) gtk_entry_set_text(GTK_ENTRY(w), text ? text : "");
    else if (GTK_IS_LABEL(w)) gtk_label_set_text(GTK_LABEL(w), text ? text : "");
}

std::string StructureNameFromFile(const std::string& path) {
    const std::string base = BaseOf(path);
    const auto p = base.find("_vek.");
    return p == std::string::npos ? base : base.substr(0, p);
}

int RunFileCommand(GtkWidget* caller, int kind) {
    if (caller) GoToWorkDirectory();
    const FileCommandKind k = DescribeFileCommand(kind);
    if (k.title.empty()) return -1;
    FileSelectorRequest r;
    r.title = k.title;
    r.filterSpec = k.filter.empty() ? "*.*" : k.filter;
    r.editButton = k.edit;
    r.previewButton = k.preview;
    r.outputField = k.output;
    r.goMode = k.go;
    r.allFiles = true;
    r.parent = MainState.window;
    if (k.parentKey && MainState.window)
        if (GtkWidget* p = GetWidgetData(MainState.window, k.parentKey)) r.parent = p;
    if (kind == 0) {
        r.fileName = BaseOf(ProjectNames.ProjectInputName);
        r.startNameGiven = !r.fileName.empty();
        r.directoryPath = FolderOf(ProjectNames.ProjectInputName);
        r.outputName = BaseOf(ProjectNames.ProjectOutputName);
    } else if (kind == 1) {
        r.fileName = BaseOf(ProjectNames.ProjectBinName);
        r.startNameGiven = !r.fileName.empty();
        r.directoryPath = FolderOf(ProjectNames.ProjectBinName);
        r.outputName = BaseOf(ProjectNames.ProjectOutputName);
    } else if (kind == 101) {
        r.directoryPath = ExamplesDirectory();
        (void)ChangeDirectory(r.directoryPath.c_str());
    }
    // The working directory is kept blank-padded to its field.
    if (r.directoryPath.empty()) r.directoryPath = std::string(Trimmed(RunPaths.WorkDirectory));
    RunFileSelector(r, false);
    if (kind == 11 || kind == 12) GoToWorkDirectory();
    if (r.status <= 0) return r.status;
    std::string folder = r.directoryPath, name = r.fileName;
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const std::string joined = r.directoryPath + name;
    std::string output = r.outputName.empty() ? BeforeFirstDot(name) + ".out" : r.outputName;
    switch (kind) {
    case 0:
    case 101:
        SetWorkDirectory(folder);
        StartProjectFile(name, output, "vek");
        break;
    case 1:
        SetWorkDirectory(folder);
        StartProjectFile(name, output, "bin");
        break;
    case 2:
        SetWorkDirectory(folder);
        if (RestoreBackupFile(folder, name, output) < 0) MarkBusyFailure();
        break;
    case 4: case 5: case 6: case 7:
        SetWorkDirectory(folder);
        ImportFileIntoProject(kind + 16, name, folder);
        break;
    case 13: case 14: case 15:
        SetWorkDirectory(folder);
        ImportFileIntoProject(kind + 11, name, folder);
        break;
    case 8:
        GoToWorkDirectory();
        SetDialogEntryText("rpc_file", "new_project_dlg", joined.c_str());
        break;
    case 9:
        SetWorkDirectory(folder);
        SetDialogEntryText("structfile", "new_project_dlg", joined.c_str());
        SetDialogEntryText("structnam", "new_project_dlg", StructureNameFromFile(joined).c_str());
        break;
    case 11: SetDialogEntryText("ib", "alien_dlg", joined.c_str()); break;
    case 12: SetDialogEntryText("povray", "alien_dlg", joined.c_str()); break;
    default:
        // The comparison kinds read a second model: the model comparison is
        // not part of this build.
        GoToWorkDirectory();
        RunMessageDialog(nullptr, 0, 0, MainState.window, 0, 1, "Compare Atoms: not available in this build.");
        return -1;
    }
    return r.status;
}

void FileCommand(GtkAction* action, gpointer data) {
    RunFileCommand(action ? MainState.window : nullptr, GPOINTER_TO_INT(data));
}

int OpenProjectPath(const std::string& path) {
    if (RefuseLongName(path)) return -1;
    std::string dir = FolderOf(path);
    if (dir.empty()) dir = ".";
    if (ChangeDirectory(dir.c_str()) != 0) {
        RunMessageDialog(nullptr, 0, 0, ParentWindow(), 3, 2, "Error in dir_set_current: %s", dir.c_str());
        return -1;
    }
    const std::string base = BaseOf(path);
    const std::string output = BeforeFirstDot(base) + ".out";
    if (!std::ifstream(Utf8ToLocaleStd(base))) {
        RunMessageDialog(nullptr, 0, 0, ParentWindow(), 3, 2, "Error in open file: %s", base.c_str());
        return -1;
    }
    return StartProjectFile(base, output, "bin");
}

void OpenProjectFile(GtkAction* action, gpointer) {
    const gchar* label = action ? gtk_action_get_label(action) : nullptr;
    if (label && *label) OpenProjectPath(label);
}

void SaveProjectCommand(GtkAction*, gpointer) { SaveProject(); }

void RestoreProjectCommand(GtkAction*, gpointer) {
    if (ProjectSession.RestorePointFlag == 0) {
        RunFileCommand(nullptr, 2);
        MainState.busyFlag = 0;
        return;
    }
    int status = 0;
    RestoreProject(1, status);
    if (MainState.guiUp && MainState.window) {
        GtkWidget* tb = MainPart(MainState.toolbarNames[static_cast<std::size_t>(MainState.toolbarTop)].c_str());
        if (GtkWidget* box = tb ? GetWidgetData(tb, "hbox") : nullptr) gtk_widget_set_sensitive(box, TRUE);
        int state = ProjectSession.ProgramStateCode;
        MainState.programStateCode = state;
        if (state < 1) state = 1;
        ApplyMenuSensitivity(MainState.window, state);
        if (MainState.toolbarNames[static_cast<std::size_t>(MainState.toolbarTop)].find("main") != std::string::npos)
            ApplyToolbarSensitivity(MainPart("toolbar_main"), state);
        MainState.interaction = MainState.programStateCode > 1 ? MainState.programStateCode - 1 : 0;
    }
    MainState.busyFlag = 0;
}

} // namespace vek
