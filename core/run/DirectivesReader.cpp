// The directives file reader: turns a ".vek" file into the section program.
#include "core/data/ReflectionBlocks.h"
#include "core/gui_bridge/ProjectActions.h"
#include "core/run/DirectiveOrigins.h"
#include "core/run/ProgramBlocks.h"
#include "core/run/RunDriver.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/run/RunText.h"
#include "core/util/CoreBlocks.h"
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <cerrno>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace vek {

namespace {
std::unique_ptr<std::ifstream>& MainInput() {
    static std::unique_ptr<std::ifstream> f;
    return f;
}

struct TextVariable {
    std::string name;  // with its "$", lower case, at most 10 characters
    std::string value; // trimmed
};

constexpr int kCancelCapacity = 10;
constexpr int kSetCapacity = 10;

// One reading's local tables.
struct Reading {
    std::vector<TextVariable> vars;
    std::vector<int> cancels;
    std::unique_ptr<std::ifstream> use; // a %use file
    std::string useName;
    int status = 0;
    int lastStored = 0;
    bool ended = false;
    bool error = false;
    std::string errorText;
    // The file and line being read, named by every error.
    std::string fileName;
    int mainLine = 0, useLine = 0;
};

// Reads one record of 256 characters; false at the end of the file.
bool ReadRecord(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (line.size() > 256) line.resize(256);
    for (char& c : line)
        if (c == '\r') c = ' ';
    const auto bang = line.find('!');
    if (bang != std::string::npos) line.erase(bang);
    line = run::CleanLine(line);
    return true;
}

bool ReflectionsFollow() { return ReaderSettings.ReflectionUnit == 5; }

void ErrorEnding(Reading& r, const std::string& text) {
    r.error = true;
    const int line = r.use ? r.useLine : r.mainLine;
    r.errorText = text + "\n(" + (r.use ? r.useName : r.fileName) +
                  (line > 0 ? ", line " + std::to_string(line) : std::string()) + ")";
}

// The first number of a section line as an integer; false after the error
// when it lies beyond what an integer of the program holds.
bool FirstInteger(Reading& r, const std::string& line, const std::vector<double>& v, int32_t& out) {
    if (!(std::fabs(v[0]) <= 1.0e9)) {
        ErrorEnding(r, " Error in command " + line + ": the number is out of range");
        return false;
    }
    out = static_cast<int32_t>(v[0]);
    return true;
}

// "$" substitution: at most one per line.
std::string Substitute(const std::string& line, const std::vector<TextVariable>& vars) {
    const std::string low = run::Lower(line);
    const auto p = low.find('$');
    if (p == std::string::npos || vars.empty()) return line;
    const std::string first = run::FirstWord(low);
    const std::string rest = run::AfterFirstWord(low);
    const auto q = rest.find('$');
    if (q == std::string::npos) return line;
    const std::string at = rest.substr(q);
    for (const auto& v : vars) {
        if (at.compare(0, v.name.size(), v.name) == 0) {
            std::string out = first + " " + v.value + JobTitle.PathSeparator;
            const std::size_t from = p + v.name.size();
            if (from < line.size()) out += std::string(Trimmed(std::string_view(line).substr(from)));
            return out.substr(0, 256);
        }
    }
    return line;
}

void DataKeywords(const std::string& line) {
    auto& R = ReaderSettings;
    const std::string key = run::Lower(line.substr(0, 4));
    const std::string key4 = Padded(key, 4);
    if (key4 == "mdm ") R.MdmRequested = 1;
    else if (key4 == "vld ") R.VldRequested = 1;
    else if (key4 == "anom") {
        R.PhasingDataKind = 1;
        UpdateJobLock(1, 0);
    } else if (key4 == "deri" || key4 == "dera") {
        R.PhasingDataKind = 2;
        R.DerivativeAnomalous = key4 == "dera" ? 1 : 0;
        UpdateJobLock(1, 0);
    } else if (key4 == "scha" || key4 == "mold") {
        const std::string rest = run::AfterFirstWord(line);
        if (!rest.empty()) WorkFileNames.Slot(4) = Padded(rest, WorkFileNamesBlock::NameLength);
    } else if (key4 == "refl") {
        R.ReflectionSourceKind = 1;
        R.ReflectionFileName.assign(80, ' ');
        const std::string second = run::FirstWord(run::AfterFirstWord(line));
        if (run::Lower(second).rfind("follow", 0) == 0) {
            R.ReflectionUnit = 5;
            R.ReflectionFileName = Padded("card reader", 80);
            LineBuffers.line(2).assign(LineBuffersBlock::kLength, ' ');
        } else {
            R.ReflectionFileName = Padded(second, 80);
        }
    } else if (key4 == "mtz ") {
        R.ReflectionSourceKind = 2;
        R.ReflectionFileName = Padded(run::FirstWord(run::AfterFirstWord(line)), 80);
    } else if (key4 == "cont") {
        R.ContentsFlag = 1;
    } else if (key4 == "neut") {
        R.RadiationKind = 1;
    } else if (key4 == "elec") {
        R.RadiationKind = 2;
    }
}

void StoreSection(Reading& r, int k) {
    auto& P = SectionProgram;
    if (P.SectionCount + 1 > SectionProgramBlock::SectionCapacity) {
        ErrorEnding(r, " More than " + run::IntField(SectionProgramBlock::SectionCapacity, 5) +
                           " commands used.\n Check input file or submit two jobs.");
        return;
    }
    ++P.SectionCount;
    P.SectionCodes(static_cast<std::size_t>(P.SectionCount)) = k;
    P.SectionDirectiveCounts(static_cast<std::size_t>(P.SectionCount)) = 0;
    r.lastStored = k;
}

void SetStructureNames(const std::string& name) {
    WorkFileNames.StructureName = Padded(name, 80);
    for (int s : {1, 2, 3, 4, 5, 9})
        WorkFileNames.Slot(s) = Padded(name + std::string(WorkFileNamesBlock::Extension(s)), WorkFileNamesBlock::NameLength);
}

void SectionLine(Reading& r, const std::string& line, bool inUseFile) {
    auto& R = ReaderSettings;
    const int k = MatchSectionWord(std::string_view(line).substr(1));
    if (k == 0) {
        ErrorEnding(r, " Error in command %" + line);
        return;
    }
    const std::string rest = run::AfterFirstWord(line);
    const std::string second = run::FirstWord(rest);
    switch (k) {
    case SecNormal: case SecFourier: case SecMenu: case SecGraphics: case SecInitialize: case SecWindow:
        return; // ignored words
    case SecEnd:
        StoreSection(r, k);
        r.ended = true;
        return;
    case SecZubi:
        R.MrMode = 1;
        R.AnalysisMode = 1;
        StoreSection(r, k);
        return;
    case SecDevelop:
        R.PhasingDataKind = 1;
        RunFlags.AnomalousMode = 1;
        StoreSection(r, k);
        return;
    case SecRecover: {
        const auto v = run::ParseNumbers(rest);
        if (!v.empty() && !FirstInteger(r, line, v, R.ModelTrialNumber)) return;
        RunFlags.RecoverRun = 1;
        StoreSection(r, k);
        return;
    }
    case SecImport:
        if (rest.empty()) {
            ShowRunMessage("Warning", "Error on reading command " + std::string(SectionWord(k)) + "\nExpected a file name.", 7);
            r.error = true; // no further message
            return;
        }
        ++R.ImportCount;
        if (R.ImportCount <= ReaderSettingsBlock::ImportCapacity)
            R.ImportFiles[static_cast<std::size_t>(R.ImportCount - 1)] = Padded(rest, 256);
        R.ImportLine = Padded(line, 256);
        StoreSection(r, k);
        return;
    case SecAnalyze:
        R.AnalysisMode = 1;
        StoreSection(r, k);
        return;
    case SecSannel:
        R.AnnealingRequested = 1;
        StoreSection(r, k);
        return;
    case SecCuda:
        R.GpuRequested = 1;
        StoreSection(r, k);
        return;
    case SecContinue: {
        // The standard sections after the last stored one: invariants (3) and
        // phase (4); after a data section phase only; then end.
        int next = r.lastStored + 1;
        if (r.lastStored == 0) next = 3;
        if (R.AnalysisMode == 1) next = 4 + 1;
        if (next == 24) next = 4;
        for (int s = next; s <= 4 && !r.error; ++s) StoreSection(r, s);
        if (!r.error) StoreSection(r, SecEnd);
        r.ended = true;
        return;
    }
    case SecJob:
        JobTitle.JobName = Padded(rest, 80);
        JobTitle.TitleWords = Padded(rest, 80);
        JobTitle.JobTitleGiven = 1;
        return;
    case SecCancel: {
        const auto v = run::ParseNumbers(rest);
        if (v.empty()) return;
        if (static_cast<int>(r.cancels.size()) >= kCancelCapacity) {
            WriteListing(" More than " + std::to_string(kCancelCapacity) + " %cancel commands: " + line + " ignored.");
            return;
        }
        int32_t flag = 0;
        if (!FirstInteger(r, line, v, flag)) return;
        r.cancels.push_back(flag);
        return;
    }
    case SecPath:
        R.PathText = Padded(rest, 256);
        return;
    case SecUse: {
        if (inUseFile) {
            ErrorEnding(r, " %USE command inside a %use file: " + rest);
            return;
        }
        auto f = std::make_unique<std::ifstream>(rest);
        if (rest.empty() || !*f) {
            ShowRunMessage("ERROR", " Open error, code =" + run::IntField(errno ? errno : 2, 5) + " file is " + rest + "\n(" +
                                        r.fileName + ", line " + std::to_string(r.mainLine) + ")",
                           8);
            r.status = -2;
            return;
        }
        r.use = std::move(f);
        r.useName = rest;
        r.useLine = 0;
        return;
    }
    case SecReturn:
        if (!inUseFile) {
            ErrorEnding(r, " %RETURN command out of sequence");
            return;
        }
        r.use.reset();
        return;
    case SecAutomatic:
        RunFlags.AutomaticRun = 1;
        return;
    case SecHidden:
        RunFlags.HiddenRun = 1;
        RunFlags.AutomaticRun = 1;
        return;
    case SecStructure: {
        if (second.empty()) {
            ErrorEnding(r, " No structure name specified ");
            return;
        }
        const std::string why = CheckStructureName(second);
        if (!why.empty()) {
            ErrorEnding(r, " Structure name " + second + " refused: " + why);
            return;
        }
        SetStructureNames(second);
        return;
    }
    case SecNowindow:
        if (RunFlags.GuiUp == 1) {
            NoGraphicsNotice();
            // The window closes; the process goes on.
            RunFlags.GuiUp = 0;
            int32_t answer = 0;
            DrawCommand(answer, GuiOpClose, {}, 0);
            RunFlags.GraphicsWanted = 0;
        }
        return;
    case SecResid: {
        bool ok = true;
        const auto v = run::ParseNumbers(rest, &ok);
        if (ok && v.size() == 1) R.ResidValue = static_cast<float>(v[0]);
        return;
    }
    case SecDebug:
        RunFlags.ConsoleOpen = 1;
        ConsoleControl(1);
        return;
    case SecNodraw:
        R.NoDraw = 1;
        return;
    case SecQandor: {
        const auto v = run::ParseNumbers(rest);
        if (!v.empty()) FirstInteger(r, line, v, R.TaskKind);
        return;
    }
    case SecCoordinates: {
        R.CoordinatesFile = Padded(second, 256);
        R.CoordinatesWithHydrogens = 0;
        const std::string after = run::AfterFirstWord(rest);
        if (after.size() > 2) {
            if (run::Lower(after).rfind("hyd", 0) == 0) R.CoordinatesWithHydrogens = 1;
            else ErrorEnding(r, " Error in command %" + run::Lower(after));
        }
        return;
    }
    case SecSaved:
        if (second.empty()) {
            ErrorEnding(r, " No structure name specified ");
            return;
        }
        if (const std::string why = CheckStructureName(second); !why.empty()) {
            ErrorEnding(r, " Structure name " + second + " refused: " + why);
            return;
        }
        SetStructureNames(second);
        RunFlags.RecoverRun = 1;
        {
            // The saved copy of the project is put in place and loaded at
            // once; the window stays as it is. Its own message tells a
            // failure.
            int restored = 0;
            RestoreProject(0, restored);
            if (restored < 0) {
                r.status = -2;
                r.error = true;
            }
        }
        return;
    case SecAmb: {
        if (rest.empty()) {
            R.ModelBuildingProgram = 1;
            return;
        }
        const std::string p3 = run::Lower(rest.substr(0, 3));
        if (p3 == "arp") R.ModelBuildingProgram = 2;
        else if (p3 == "phe") R.ModelBuildingProgram = 3;
        else if (p3 == "buc") R.ModelBuildingProgram = 1;
        else if (p3 == "nau") R.ModelBuildingProgram = 4;
        else if (RunFlags.GuiUp == 1) ShowTimedWarning("Unknown Automated Building program: " + rest + ". Ignored.");
        return;
    }
    case SecSet: {
        if (static_cast<int>(r.vars.size()) >= kSetCapacity) {
            WriteListing(" More than " + std::to_string(kSetCapacity) + " %set commands: " + line + " ignored.");
            return;
        }
        TextVariable v;
        v.name = run::Lower(second).substr(0, 10);
        std::string value = run::AfterFirstWord(rest);
        if (!value.empty() && value.back() == JobTitle.PathSeparator) value.pop_back();
        v.value = std::string(Trimmed(value.substr(0, 256)));
        r.vars.push_back(v);
        return;
    }
    default:
        StoreSection(r, k);
        return;
    }
}

void DirectiveLine(Reading& r, const std::string& line) {
    auto& P = SectionProgram;
    if (P.SectionCount == 0) {
        ErrorEnding(r, " No command specified for directive " + line);
        return;
    }
    if (P.DirectivePointer + 1 > SectionProgramBlock::DirectiveCapacity) {
        ErrorEnding(r, " More than " + std::to_string(SectionProgramBlock::DirectiveCapacity) +
                           " directives used.\n Check for missing  %end or %continue");
        return;
    }
    ++P.DirectivePointer;
    const std::string text = Substitute(line, r.vars);
    P.DirectiveRecords(static_cast<std::size_t>(P.DirectivePointer)) = Padded(text.substr(0, 256), SectionProgramBlock::RecordLength);
    ++P.SectionDirectiveCounts(static_cast<std::size_t>(P.SectionCount));
    NoteDirectiveOrigin(P.DirectivePointer, r.use ? r.useName : r.fileName, r.use ? r.useLine : r.mainLine);
    DataKeywords(text);
}

std::vector<int>& CancelList() {
    static std::vector<int> c;
    return c;
}

void InvariantsCheck() {
    auto& P = SectionProgram;
    for (int s = 1; s <= P.SectionCount; ++s) {
        const std::string_view w = SectionWord(P.SectionCodes(static_cast<std::size_t>(s)));
        if (w.substr(0, 3) != "inv") continue;
        if (s > 1) {
            const std::string_view b = SectionWord(P.SectionCodes(static_cast<std::size_t>(s - 1)));
            if (b.substr(0, 3) == "dat" || b.substr(0, 3) == "nor") return;
        }
        if (DataStatusFlags(FlagReflections) > 0) {
            RestoreReflectionCounts();
            // The normalisation leaves a positive absolute scale behind.
            if (ReflectionCounts.WilsonK > 0.0f) return;
        }
        // A warning box: the reading and the run go on, so the error box
        // that announces the end of the program would say what does not
        // happen.
        ShowRunMessage("WARNING", "Invariants need normalized reflections.", 7);
        return;
    }
}

void GraphicsInsertion(int& status) {
    auto& P = SectionProgram;
    int p = 0;
    for (int s = 1; s <= P.SectionCount; ++s)
        if (SectionWord(P.SectionCodes(static_cast<std::size_t>(s))).substr(0, 3) == "pha") {
            p = s;
            break;
        }
    if (p == 0) return;
    const int keptDirective = P.DirectivePointer;
    const int keptSection = P.SectionPointer;
    P.SectionPointer = p;
    int saved = 0, inserted = 0, st = 0;
    SaveProgramTail(saved, st);
    if (st < 0) {
        ShowRunMessage("ERROR", "Write-protected directory. \nChange directory or permissions", 8);
        status = -2;
        P.SectionPointer = keptSection;
        return;
    }
    AddSectionToProgram(inserted, "%gra", st);
    // The rest of the program comes back also when the insertion failed
    // (nothing is lost), and the only failure left is a full section list,
    // so no write-protection box follows.
    RestoreProgramTail(inserted, keptDirective);
    P.SectionPointer = keptSection;
    if (st < 0) {
        ShowRunMessage("ERROR", "Problems managing %gra", 9);
        status = -2;
    }
}

void Finish(Reading& r, int& status) {
    auto& R = ReaderSettings;
    if (!ReflectionsFollow()) MainInput().reset();
    R.MatchTolerance = R.PhasingDataKind == 1 ? 0.99f : 0.6f;
    if (r.status < 0) {
        status = r.status;
        return;
    }
    CancelList() = r.cancels;
    ApplyCancelList();
    InvariantsCheck();
    int st = 0;
    GraphicsInsertion(st);
    if (st < 0) {
        status = -2;
        return;
    }
    WriteListing(" " + run::Row('*', 78));
    WriteListing(" " + std::string(Trimmed(JobTitle.JobName)));
    WriteListing("");
    WriteListing("");
    status = 0;
    int echo = 0;
    EchoPreprocessingFile(6, echo);
    r.use.reset();
    WriteRunHeader(R.ReflectionSourceKind, R.ContentsFlag, status);
    GpuNotice();
}
} // namespace

int MatchSectionWord(std::string_view afterPercent) {
    std::string word = run::Lower(afterPercent.substr(0, std::min<std::size_t>(4, afterPercent.size())));
    word = Padded(word, 4);
    if (std::string_view("export").substr(0, 4) == word) word = "menu";
    const int n = LastNonBlank(word);
    if (n == 0) return 1;
    for (int k = 1; k <= kSectionTableSize; ++k) {
        const std::string field = SectionField(k);
        if (LastNonBlank(field) == 0) continue;
        if (field.compare(0, static_cast<std::size_t>(n), word, 0, static_cast<std::size_t>(n)) == 0) return k;
    }
    return 0;
}

std::istream* DirectivesStream() { return MainInput().get(); }
void CloseDirectivesStream() { MainInput().reset(); }

void ApplyCancelList() {
    for (int n : CancelList())
        if (n > 0 && n <= DataStatusFlagsBlock::Count) ClearStatusFlag(n);
}

void ReadDirectiveSections(std::string_view fileName, int& status) {
    auto& P = SectionProgram;
    auto& R = ReaderSettings;
    // The section program is rebuilt from empty.
    P.Reset();
    R.ImportCount = 0;
    R.PathText.assign(256, ' ');
    RunFlags.HiddenRun = 0;
    R.NoDraw = 0;
    R.MrMode = 0;
    R.AnalysisMode = 0;
    R.ReflectionUnit = 0;
    R.ReflectionSourceKind = 0;
    R.ContentsFlag = 0;
    JobTitle.JobTitleGiven = 0;
    CancelList().clear();

    const std::string name(Trimmed(fileName));
    errno = 0;
    MainInput() = std::make_unique<std::ifstream>(name);
    if (name.empty() || !*MainInput()) {
        WriteListing(" *** error ***  open error, code =" + run::IntField(errno ? errno : 2, 5) + " file is " + name);
        MainInput().reset();
        status = -1;
        return;
    }
    Reading r;
    r.fileName = name;
    std::string line;
    while (!r.ended && !r.error) {
        const bool inUse = r.use != nullptr;
        std::istream& in = inUse ? static_cast<std::istream&>(*r.use) : static_cast<std::istream&>(*MainInput());
        if (!ReadRecord(in, line)) {
            (inUse ? r.useLine : r.mainLine) = 0;
            ErrorEnding(r, "No %end, %continue or %return command specified!");
            break;
        }
        ++(inUse ? r.useLine : r.mainLine);
        if (line.empty() || line[0] == '>') continue;
        if (line[0] == '%') SectionLine(r, line, inUse);
        else DirectiveLine(r, line);
    }
    if (r.error) {
        if (!r.errorText.empty()) ShowRunMessage("ERROR", r.errorText, 8);
        status = -2;
        MainInput().reset();
        r.use.reset();
        return;
    }
    Finish(r, status);
}

} // namespace vek
