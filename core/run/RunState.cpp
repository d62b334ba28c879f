// Program-wide data of the run driver.
#include "core/run/RunState.h"

#include "core/util/Text.h"

namespace vek {

SectionProgramBlock SectionProgram;
ReaderSettingsBlock ReaderSettings;
WorkFileNamesBlock WorkFileNames;
JobTitleBlock JobTitle;
InstallationFilesBlock InstallationFiles;
RunDriverBlock RunDriver;
TrialProgressBlock TrialProgress;

namespace {
constexpr std::array<std::string_view, kSectionTableSize> kWords = {
    "normal", "", "invariants", "phase", "fourier", "menu", "end", "continue", "job", "graphics",
    "cancel", "initialize", "path", "export", "", "zubi", "polpo", "fpirn", "use", "return",
    "automatic", "structure", "data", "nowindow", "window", "hidden", "lsq", "changelab", "hydrogen",
    "geometry", "agreement", "weight", "group", "resid", "plot", "debug", "nodraw", "qandor", "develop",
    "memory", "coordinates", "saved", "build", "difference", "recover", "ligand", "dedm", "gedm", "edm",
    "import", "analyze", "biascorrect", "helix", "sannel", "amb", "set", "phantom", "", "", "",
    "", "", "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "", "", "cuda"};

constexpr std::array<std::string_view, WorkFileNamesBlock::Slots> kExtensions = {
    ".bin", ".hkl", ".res", ".plt", ".err", ".mpt", ".pat", "", ".png", "", "", "", "", ".vek", ".out"};
} // namespace

std::string_view SectionWord(int k) {
    if (k < 1 || k > kSectionTableSize) return {};
    return kWords[static_cast<std::size_t>(k - 1)];
}

std::string SectionField(int k) { return Padded(SectionWord(k), 14); }

void SectionProgramBlock::Reset() {
    SectionCount = 0;
    SectionCodes.assign(SectionCapacity + 1, 0);
    SectionDirectiveCounts.assign(SectionCapacity + 1, 0);
    DirectiveRecords.assign(DirectiveCapacity, std::string(RecordLength, ' '));
    DirectiveLines.assign(DirectiveCapacity, 0);
    DirectiveFiles.assign(DirectiveCapacity, std::string());
    DirectivePointer = 0;
    SectionPointer = 0;
}

std::string_view SectionProgramBlock::Record(int i) const {
    if (i < 1 || i > DirectiveCapacity) return {};
    return vek::Trimmed(DirectiveRecords(static_cast<std::size_t>(i)));
}

void WorkFileNamesBlock::Reset() {
    for (auto& n : Names) n.assign(NameLength, ' ');
    StructureName = Padded("struct", 80);
    ProjectStem.assign(256, ' ');
    WindowWidth = WindowHeight = 0;
    WidthThreshold = 1020;
    HeightThreshold = 713;
}

std::string WorkFileNamesBlock::Trimmed(int i) const { return std::string(vek::Trimmed(Slot(i))); }

std::string_view WorkFileNamesBlock::Extension(int i) {
    if (i < 1 || i > Slots) return {};
    return kExtensions[static_cast<std::size_t>(i - 1)];
}

void JobTitleBlock::Reset() {
    JobName.assign(80, ' ');
    TitleWords.assign(80, ' ');
    JobTitleGiven = 0;
    PathSeparator = '/';
}

void InstallationFilesBlock::Reset() {
    for (auto& n : Names) n.assign(256, ' ');
    DataDirectory.assign(256, ' ');
    ExpectedRelease = "01.12";
    Release.clear();
}

std::string InstallationFilesBlock::Trimmed(InstallFile f) const {
    return std::string(vek::Trimmed(Names[static_cast<std::size_t>(f)]));
}

void RunDriverBlock::Reset() {
    EndLine.assign(80, ' ');
    InputName.assign(256, ' ');
    ListingName.assign(256, ' ');
    BinName.assign(256, ' ');
    JobStem.assign(256, ' ');
    RunTitle.assign(80, ' ');
    StartLine.assign(780, ' ');
    StatusText.assign(120, ' ');
    ProcedureTitle.assign(40, ' ');
    StartLineCopy.assign(256, ' ');
    DateLine.assign(60, ' ');
    StructureLine.assign(60, ' ');
    GraphicsHeader1.assign(100, ' ');
    GraphicsHeader2.assign(100, ' ');
    TestFlag = 0;
    ListingOpen = 0;
    StatusLineWritten = 0;
    MenuRunState = 0;
    GuiStartedRun = 0;
    DisplayMode = 0;
    PhantomSwitch = 0;
    SuppressFinalStage = 0;
    SubstructureKind = 0;
    TrialPlotNumber = -1;
    ProgressPlotMode = -1;
    ReferenceComparison = {0.0f, 9999.0f, 9999.0f, 9999.0f};
    OrientationMatrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

void ResetRunState() {
    SectionProgram.Reset();
    ReaderSettings.Reset();
    WorkFileNames.Reset();
    JobTitle.Reset();
    InstallationFiles.Reset();
    RunDriver.Reset();
    TrialProgress.Reset();
}

} // namespace vek
