// Program-wide data of the run driver: the section table and the section
// program, the values the directive reader sets, the work-file names, the
// job names and the installation file names.
#pragma once

#include "core/util/Array.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// ---- Section table: 80 words of 14 characters (1-based) ----
inline constexpr int kSectionTableSize = 80;
// The word of table entry k (1..80), trimmed; empty for a blank field.
std::string_view SectionWord(int k);
// The 14-character blank-padded field of entry k.
std::string SectionField(int k);

enum SectionCode : int32_t {
    SecNormal = 1, SecInvariants = 3, SecPhase = 4, SecFourier = 5, SecMenu = 6, SecEnd = 7, SecContinue = 8,
    SecJob = 9, SecGraphics = 10, SecCancel = 11, SecInitialize = 12, SecPath = 13, SecExport = 14,
    SecZubi = 16, SecPolpo = 17, SecFpirn = 18, SecUse = 19, SecReturn = 20, SecAutomatic = 21,
    SecStructure = 22, SecData = 23, SecNowindow = 24, SecWindow = 25, SecHidden = 26, SecLsq = 27,
    SecChangelab = 28, SecHydrogen = 29, SecGeometry = 30, SecAgreement = 31, SecWeight = 32,
    SecGroup = 33, SecResid = 34, SecPlot = 35, SecDebug = 36, SecNodraw = 37, SecQandor = 38,
    SecDevelop = 39, SecMemory = 40, SecCoordinates = 41, SecSaved = 42, SecBuild = 43,
    SecDifference = 44, SecRecover = 45, SecLigand = 46, SecDedm = 47, SecGedm = 48, SecEdm = 49,
    SecImport = 50, SecAnalyze = 51, SecBiascorrect = 52, SecHelix = 53, SecSannel = 54, SecAmb = 55,
    SecSet = 56, SecPhantom = 57, SecCuda = 80
};

// ---- Section program (one per run) ----
struct SectionProgramBlock {
    static constexpr int SectionCapacity = 200;
    static constexpr int DirectiveCapacity = 100;
    static constexpr int RecordLength = 780;
    int32_t SectionCount = 0;
    Array1<int32_t> SectionCodes;            // 1..200 (entry 201 stays 0: end of list)
    Array1<int32_t> SectionDirectiveCounts;  // 1..200
    Array1<std::string> DirectiveRecords;    // 1..100, 780 characters each
    Array1<int32_t> DirectiveLines;          // 1..100: the file line each record was read from (0: made by the program)
    Array1<std::string> DirectiveFiles;      // 1..100: the name of that file
    int32_t DirectivePointer = 0;
    int32_t SectionPointer = 0;

    SectionProgramBlock() { Reset(); }
    void Reset();
    // The trimmed text of directive record i.
    std::string_view Record(int i) const;
};
extern SectionProgramBlock SectionProgram;

// ---- Values the directive reader sets ----
struct ReaderSettingsBlock {
    int32_t PhasingDataKind = 0;      // 0; 1 anomalous data or developer mode; 2 derivative data
    int32_t DerivativeAnomalous = 0;  // 0 "deri", 1 "dera"
    int32_t MrMode = 0;
    int32_t AnalysisMode = 0;
    int32_t MdmRequested = 0;
    int32_t VldRequested = 0;
    int32_t RadiationKind = 0;        // 0 X-ray, 1 neutron, 2 electron
    int32_t ModelBuildingProgram = 0; // 0 none, 1..4
    int32_t AnnealingRequested = 0;
    int32_t GpuRequested = 0;
    int32_t TaskKind = 0;             // %qandor
    float ResidValue = 0.0f;
    int32_t NoDraw = 0;
    int32_t SubstructureRun = 0;
    int32_t ModelTrialNumber = 0;     // %recover
    std::string PathText = std::string(256, ' ');
    std::string CoordinatesFile = std::string(256, ' ');
    int32_t CoordinatesWithHydrogens = 0;
    static constexpr int ImportCapacity = 10;
    std::array<std::string, ImportCapacity> ImportFiles = BlankImportFiles(); // 256 each
    int32_t ImportCount = 0;
    std::string ImportLine = std::string(256, ' ');        // the last %import line as read
    std::string ReflectionFileName = std::string(80, ' ');
    int32_t ReflectionUnit = 0;       // the directives file's unit when reflections follow
    float MatchTolerance = 0.6f;      // comparison with a reference structure
    int32_t ContentsFlag = 0;
    int32_t ReflectionSourceKind = 0; // 0 none, 1 reflections file, 2 MTZ
    int32_t NewRun = 0;               // set by the run header for a new run
    int32_t ModelBuildingInUse = 0;
    float AnnealingLowResolution = 0.0f; // d (Å) of the lowest-resolution reflection, for the annealing
    std::array<int32_t, 6> OutsidePrograms{}; // refmac5, auto_tracing.sh, coot, cbuccaneer, phenix.autobuild, cnautilus

    void Reset() { *this = ReaderSettingsBlock{}; }
    static std::array<std::string, ImportCapacity> BlankImportFiles() {
        std::array<std::string, ImportCapacity> a;
        for (auto& f : a) f.assign(256, ' ');
        return a;
    }
};
extern ReaderSettingsBlock ReaderSettings;

// ---- Work-file names ----
struct WorkFileNamesBlock {
    static constexpr int Slots = 15;
    static constexpr int NameLength = 80;
    std::array<std::string, Slots> Names;   // 80 characters each (index 0 = slot 1)
    std::string StructureName;              // 80, default "struct"
    std::string ProjectStem;                // 256
    int32_t WindowWidth = 0, WindowHeight = 0;
    int32_t WidthThreshold = 1020, HeightThreshold = 713;

    WorkFileNamesBlock() { Reset(); }
    void Reset();
    std::string& Slot(int i) { return Names.at(static_cast<std::size_t>(i - 1)); }
    const std::string& Slot(int i) const { return Names.at(static_cast<std::size_t>(i - 1)); }
    std::string Trimmed(int i) const;
    static std::string_view Extension(int i); // ".bin" ... (blank for 8, 10-13)
};
extern WorkFileNamesBlock WorkFileNames;

// ---- Job names ----
struct JobTitleBlock {
    std::string JobName;   // 80
    std::string TitleWords; // 20 four-character words (80)
    int32_t JobTitleGiven = 0;
    char PathSeparator = '/';
    JobTitleBlock() { Reset(); }
    void Reset();
};
extern JobTitleBlock JobTitle;

// ---- Installation file names ----
enum InstallFile : int {
    InstHtml = 0, InstXen, InstSpg, InstCif, InstPs, InstRot, InstEgr, InstMac, InstF12, InstMsg, InstHlp,
    InstCnv, InstGroups, InstSyminfo, InstHist, InstHetero, InstMutate, InstAddRes, InstLoop, InstCount
};
struct InstallationFilesBlock {
    std::array<std::string, InstCount> Names; // 256 each
    std::string DataDirectory;                // 256: data directory and a separator
    std::string ExpectedRelease = "01.12";
    std::string Release;                      // the first 5 characters of Vek.xen
    InstallationFilesBlock() { Reset(); }
    void Reset();
    std::string Trimmed(InstallFile f) const;
};
extern InstallationFilesBlock InstallationFiles;

// ---- The run driver's own state ----
struct RunDriverBlock {
    std::string EndLine;        // 80
    std::string InputName;      // 256: the directives file
    std::string ListingName;    // 256
    std::string BinName;        // 256
    std::string JobStem;        // 256
    std::string RunTitle;       // 80
    std::string StartLine;      // 780
    std::string StatusText;     // 120: the last status-bar text
    std::string ProcedureTitle; // 40
    std::string StartLineCopy;  // 256: the start line for the substructure fragment header
    std::string DateLine;       // 60: "Date: " and the date
    std::string StructureLine;  // 60: "Structure name: " and the name
    std::string GraphicsHeader1, GraphicsHeader2; // 100 each: header lines of the graphics message area
    int32_t TestFlag = 0;       // listing argument "%test..."
    int32_t ListingOpen = 0;
    int32_t StatusLineWritten = 0; // a final status line was written
    int32_t MenuRunState = 0;   // run state read by the main window's menus (2 during a substructure or MR run)
    int32_t GuiStartedRun = 0;  // 1 while a directives file started from the main window is run
    int32_t DisplayMode = 0;    // display mode word of the program information (1 phases, 2 models)
    int32_t PhantomSwitch = 0;  // a phantom-derivative run
    int32_t SuppressFinalStage = 0; // no "Final Stage" box on resumption
    int32_t SubstructureKind = 0;   // 1 MAD or SAD, 2 MIR, SIR, MIRAS or SIRAS
    int32_t TrialPlotNumber = -1;   // current trial-plot number
    int32_t ProgressPlotMode = -1;  // progress-plot mode of the solve options
    // Comparison with a reference structure: a shift and three figures
    // (0.0, 9999.0, 9999.0, 9999.0 until a comparison is made).
    std::array<float, 4> ReferenceComparison{0.0f, 9999.0f, 9999.0f, 9999.0f};
    // Orientation of the 2D structure display (identity before a run).
    std::array<float, 9> OrientationMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
    RunDriverBlock() { Reset(); }
    void Reset();
};
extern RunDriverBlock RunDriver;

// Figures of the trials that the status and summary lines show (kept by the
// phasing and least-squares procedures).
struct TrialProgressBlock {
    int32_t ListPosition = 0;   // position in the trial list
    int32_t ListSize = 0;
    int32_t VldCounter = 0;     // trial counter of a VLD run
    int32_t VldRun = 0;         // VLD-run switch
    int32_t TrialNumber = 0;
    float BestFom = 9999.9f;    // best final FOM and its trial
    int32_t BestFomTrial = 0;
    float BestR = 9999.9f;      // best R (fraction) and its trial
    int32_t BestRTrial = 0;
    void Reset() { *this = TrialProgressBlock{}; }
};
extern TrialProgressBlock TrialProgress;

// Resets every block above (tests call it in SetUp).
void ResetRunState();

} // namespace vek
