// Closing, starting, saving and restoring projects on behalf of the main
// window's commands and of the %saved section.
#include "core/gui_bridge/ProjectActions.h"

#include "core/gui_bridge/RunStatus.h"

#include "core/data/Atomi.h"
#include "core/data/Connectivity.h"
#include "core/data/CurrentModel.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ModelSets.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/data/WorkSetsLsq.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/data/ZubiModel.h"
#include "core/run/Defaults.h"
#include "core/run/ProgramBlocks.h"
#include "core/run/ProjectFile.h"
#include "core/model/StructureFiles.h"
#include "core/run/RunDriver.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/run/RunText.h"
#include "core/util/CoreBlocks.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"
#include "core/util/Timers.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vek {

ProjectSessionBlock ProjectSession;
ProjectActionHooksBlock ProjectActionHooks;

namespace {

constexpr std::size_t kNameLength = WorkFileNamesBlock::NameLength;

void CheckGhosts(int& status) {
    if (ProjectActionHooks.CheckGhostAtoms) ProjectActionHooks.CheckGhostAtoms(status);
}

// Work-file names 2 to 14 from a stem, every blank dropped.
void NameWorkFilesFromStem(const std::string& stem) {
    for (int i = 2; i <= 14; ++i)
        WorkFileNames.Slot(i) = Padded(run::NoBlanks(stem + std::string(WorkFileNamesBlock::Extension(i))), kNameLength);
    WorkFileNames.ProjectStem = Padded(stem, 256);
}

// The .bin name up to the character before ".bin" (empty when there is none).
std::string StemOfBin(std::string_view bin) {
    const std::string s(Trimmed(bin));
    const auto p = s.find(".bin");
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string BaseName(std::string_view path) {
    const std::string p(Trimmed(path));
    const auto s = p.find_last_of('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

std::string ReadWholeFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    ok = static_cast<bool>(in) && !in.bad();
    return ss.str();
}

// A text of the GUI's record: its given length, or up to its last non-blank.
std::string RecordText(const std::string& field, int32_t length) {
    if (length > 0 && static_cast<std::size_t>(length) <= field.size()) return std::string(Trimmed(field.substr(0, static_cast<std::size_t>(length))));
    const auto nul = field.find('\0');
    return std::string(Trimmed(std::string_view(field).substr(0, nul)));
}

void ReleaseProjectArrays() {
    AllocRiflessi(2);
    AllocRiflessiNew(2);
    AllocPhaseStuff(2);
    AllocMappa(2);
    AllocZubiModel(2);
    AllocAtomi(2);
    AllocBuildStuff(2);
    AllocHistoStuff(2);
    AllocLsqStuff(2);
    AllocConnectivity(99);
}

} // namespace

bool ProjectIsOpen() {
    if (ProjectSession.ProjectOpen == 1) return true;
    if (WorkFileNames.Trimmed(1).empty()) return false;
    return ReflectionCounts.NStored > 0 || AtomCounts.AtomCount > 0;
}

void CloseCurrentProject(int& status) {
    status = 0;
    if (!ProjectIsOpen()) return;
    LineBuffers.line(1) = Padded(WorkFileNames.Trimmed(1), LineBuffersBlock::kLength);
    CheckGhosts(status);
    if (status < 0) return;
    if (AtomCounts.AtomCount > 0) InitCurrentModel();
    // The state goes into the project file before anything is released; a
    // state that cannot be written keeps the project open.
    int st = 0;
    SaveLoadProject(1, 1, st);
    if (st < 0) {
        status = st;
        return;
    }
    AtomCounts.AtomCount = 0;
    ProjectSession.ProjectOpen = 0;
    ProjectSession.ProgramStateCode = 0;
    ProjectSession.RestorePointFlag = 0;
    ProjectSession.RunToolbarMode = 1;
    ReleaseProjectArrays();
}

void NewProjectReset(int /*mode*/, int& status) {
    CloseCurrentProject(status);
    if (status < 0) return;
    int defaults = 1;
    ResetProgramDefaults(defaults);
}

void StartRunCore(RunStartRecord& record, int& status) {
    auto& S = ProjectSession;
    status = 0;
    // 1. The open project is saved where it lives and released.
    if (ProjectIsOpen()) {
        std::string bin = WorkFileNames.Trimmed(1);
        const std::string dir(Trimmed(S.ProjectDirectory));
        if (!dir.empty() && !bin.empty() && bin.front() != '/') bin = dir + "/" + bin;
        if (bin.size() > kNameLength) {
            ShowRunMessage("ERROR", "The open project cannot be saved: its file name " + bin + " is longer than " +
                                        std::to_string(kNameLength) + " characters.", 8);
            status = -1;
            return;
        }
        WorkFileNames.Slot(1) = Padded(bin, kNameLength);
        LineBuffers.line(1) = Padded(bin, LineBuffersBlock::kLength);
        S.JobState = 2;
        CloseCurrentProject(status);
        if (status < 0) return;
        int defaults = 1;
        ResetProgramDefaults(defaults);
    }
    // 2-4. A fresh run.
    AllocAtomi(2);
    DataStatusFlags.Reset();
    const std::string startLine =
        Padded(run::TimeText() + "\n" + std::string(ProgramInfo.Version()) + " starts on: \n", 80);
    CPUTIME0(startLine);
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    S.ProjectDirectory = Padded(ec ? std::string(Trimmed(RunPaths.WorkDirectory)) : cwd, 256);

    // 5-6. The names of the new run.
    const std::string input = RecordText(record.InputName, record.InputLength);
    const std::string output = RecordText(record.OutputName, record.OutputLength);
    const std::string stem = RecordText(record.Stem, record.StemLength);
    std::string kind(Trimmed(record.Kind.substr(0, std::min<std::size_t>(3, record.Kind.size()))));
    RunDriver.InputName = Padded(input, 256);
    RunDriver.ListingName = Padded(output, 256);
    RunDriver.JobStem = Padded(stem, 256);
    LineBuffers.line(1) = Padded(run::Lower(input), LineBuffersBlock::kLength);
    if (run::LastIndex(run::Lower(input), ".ins") > 0) {
        RunFlags.ShelxInput = 1;
        kind = "ins";
    } else {
        RunFlags.ShelxInput = 0;
    }

    if (kind == "vek" || kind == "ins") {
        // 7. A run on a directives or SHELX file.
        SetWorkFileNames(stem, true);
        WorkFileNames.Slot(14) = Padded(input, kNameLength);
        WorkFileNames.Slot(15) = Padded(output, kNameLength);
        WorkFileNames.ProjectStem = Padded(stem, 256);
        if (!output.empty() && !OpenListingFile(output)) {
            ShowRunMessage("ERROR", " *** error ***  open error, code =" + run::IntField(errno ? errno : 2, 5) +
                                        " file is " + output, 8);
            status = -1;
            return;
        }
        if (RunFlags.ShelxInput == 1) {
            ConvertShelxInput(input, stem, status);
        } else {
            ScanStructureName(input, status);
            if (status >= 0)
                ScanJobSettings(input, WorkFileNames.WindowWidth, WorkFileNames.WindowHeight, status);
        }
        if (status < 0) return;
        std::string job = JobTitle.JobName;
        int n = 0;
        LeftJustify(job, n);
        JobTitle.JobName = job;
        SetPlotWindowTitle(JobTitle.JobName);
        std::string in = Padded(input, 256);
        RunDirectivesFile(2, status, in);
        if (S.RunToolbarMode > 0 && S.RunToolbarMode != 3 && S.RunToolbarUp == 1) RunStatusGate(-1, "");
        if (status >= 0) S.ProjectOpen = 1;
        S.ProgramStateCode = status >= 0 ? 2 : 0;
        record.Stem = Padded(StemOfBin(WorkFileNames.Slot(1)) + std::string(1, '\0'), record.Stem.size());
        return;
    }
    // 8. A project file.
    WorkFileNames.Slot(15) = Padded(output, kNameLength);
    WorkFileNames.Slot(1) = Padded(input, kNameLength);
    NameWorkFilesFromStem(stem);
    ReportProjectLoaded(input, output, status);
    if (status >= 0) S.ProjectOpen = 1;
    S.ProgramStateCode = status >= 0 ? 2 : 0;
    S.RestorePointFlag = 0;
}

std::string ProjectSaveName(std::string_view binName) {
    const std::string s(Trimmed(binName));
    const auto p = s.find(".bin");
    return (p == std::string::npos ? std::string() : s.substr(0, p + 1)) + "sav";
}

void SaveProject() {
    int status = 0;
    if (AtomCounts.AtomCount > 0) {
        CheckGhosts(status);
        status = 0; // the save goes on whatever was answered
    }
    const std::string bin = WorkFileNames.Trimmed(1);
    const std::string sav = ProjectSaveName(bin);
    if (sav == "sav") {
        // Without ".bin" in the project's name the save copy would land
        // beside nothing it belongs to (or on the project file itself).
        ShowRunMessage("ERROR", "The project cannot be saved: its file name " + bin + " does not end in .bin.", 8);
        return;
    }
    SaveLoadProject(1, 2, status);
    if (ZubiModel.ModelAtomCount.allocated() && ZubiModel.ModelAtomCount.size() >= 1 &&
        ZubiModel.ModelAtomCount(1) > 0 && ZubiModel.RecordsAllocated && !ZubiModel.ModelRecords.empty() &&
        ZubiModel.Record(1).Allocated()) {
        CurrentModel = 1;
        LoadCurrentModel();
    }
    if (status == 0) ShowRunMessage("Info", "The project binary file has been saved in " + sav + ".", 1);
}

void RestoreProject(int mode, int& status) {
    status = 0;
    // 1. Names.
    const std::string bin = WorkFileNames.Trimmed(1);
    const std::string sav = ProjectSaveName(bin);
    const std::string stem = StemOfBin(bin);
    const std::string newBin = stem + ".bin";
    std::string output = mode == 1 ? stem + ".out" : BaseName(WorkFileNames.Slot(15));
    // 2-3. The save copy must be there and whole before the open project
    // is touched.
    std::string why;
    bool usable = !stem.empty() && static_cast<bool>(std::ifstream(sav, std::ios::binary));
    if (usable && !CheckProjectFile(sav, why)) usable = false;
    bool ok = false;
    const std::string bytes = usable ? ReadWholeFile(sav, ok) : std::string();
    if (!usable || !ok) {
        status = -1;
        ShowRunMessage("Open file error", "Impossible to restore " + sav + " !!!" + (why.empty() ? "" : "\n" + why), 7);
        return;
    }
    // 4. The open project is saved into its own file and released.
    CloseCurrentProject(status);
    if (status < 0) return;
    int defaults = 1;
    ResetProgramDefaults(defaults);
    // 5. The save copy replaces the project file (the old file stays whole
    // until the new one is complete).
    if (!WriteFileAtomically(newBin, bytes)) {
        status = -1;
        ShowRunMessage("Open file error", "Impossible to restore " + sav + " !!!\ncannot write " + newBin, 7);
        return;
    }
    // 6.
    ShowTimedWarning("The project binary file has been restored from " + sav + ".");
    // 7. The project's names.
    std::string listing = output;
    if (mode == 0 && RunDriver.ListingOpen == 1) {
        // The run's own listing stays open where it is: reopening it would
        // empty it.
        const std::string current = WorkFileNames.Trimmed(15);
        if (!current.empty() && (current == output || SameFile(current, output))) {
            output = current;
            listing.clear();
        }
    }
    WorkFileNames.Slot(1) = Padded(newBin, kNameLength);
    WorkFileNames.Slot(15) = Padded(output, kNameLength);
    NameWorkFilesFromStem(stem);
    // 8. The project is loaded from its file.
    ReportProjectLoaded(newBin, listing, status);
    if (status >= 0) ProjectSession.ProjectOpen = 1;
    ProjectSession.ProgramStateCode = status >= 0 ? 2 : 0;
    ProjectSession.RestorePointFlag = 0;
}

void ImportStructure(ImportRecord& record, int& formatCode) {
    auto& S = ProjectSession;
    const std::string name = RecordText(record.FileName, record.FileLength);
    const std::string folder = RecordText(record.Folder, record.FolderLength);
    const int code = formatCode;
    // The reader follows the file's extension; it must be one the menu item offers.
    static const int kinds[] = {4, 0, 3, 2, 1, 6, 9}; // codes 20-26 (0: a .fil fragment)
    const int kind = FileKindFromExtension(name);
    const bool known = code >= 20 && code <= 26;
    if (!known || (code != 21 && kinds[code - 20] != kind) || (code == 21 && kind != 0)) {
        ShowRunMessage("ERROR", "File:" + name + "\nUnrecognized file type", 8);
        formatCode = -code;
        S.ProgramStateCode = -1;
        return;
    }
    if (code == 21) {
        ShowRunMessage("ERROR", "File:" + name + "\nPirn fragments: not available in this build.", 8);
        formatCode = -code;
        S.ProgramStateCode = -1;
        return;
    }
    if (!ProjectIsOpen()) {
        const auto dot = name.find('.');
        std::string stem = dot == std::string::npos ? std::string("struct") : name.substr(0, dot);
        if (stem.empty()) stem = "struct";
        const std::string cwd = std::filesystem::current_path().string();
        S.ProjectDirectory = Padded(folder.empty() ? cwd : folder, 256);
        WorkFileNames.Slot(1) = Padded(stem + ".bin", kNameLength);
        NameWorkFilesFromStem(stem);
        WriteListing(" Imported data for: " + stem);
    }
    const std::string path = name.front() == '/' || folder.empty() ? name
                             : (folder.back() == '/' ? folder + name : folder + "/" + name);
    int status = 0;
    ImportSectionFile(path, status, 0);
    if (status != 0) {
        formatCode = -code;
        S.ProgramStateCode = -1;
        return;
    }
    S.ProjectOpen = 1;
    S.ProgramStateCode = 2;
    S.RestorePointFlag = 0;
    ShowStatus(StemOfBin(WorkFileNames.Trimmed(1)) + " successfully imported");
}

namespace {
ImportIntoViewerHook ViewerImport = nullptr;
} // namespace

void SetImportIntoViewerHook(ImportIntoViewerHook hook) { ViewerImport = hook; }

void ImportIntoViewerCore(const ImportRecord& record) {
    if (ViewerImport) ViewerImport(record);
    else ShowRunMessage("Info", "ImportIntoViewerCore: not available in this build.", 1);
}

void CopyFileIfExists(std::string_view from, std::string_view to) {
    const std::string a(Trimmed(from)), b(Trimmed(to));
    if (a.empty() || b.empty() || a == b) return;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(a, ec)) return;
    if (SameFile(a, b)) return;
    bool ok = false;
    const std::string bytes = ReadWholeFile(a, ok);
    if (ok) (void)WriteFileAtomically(b, bytes);
}

} // namespace vek
