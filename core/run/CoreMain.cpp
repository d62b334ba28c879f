// The core's main program: start-up, run files, installation check,
// pre-scans, the run of the directives file and the end of the run.
#include "core/run/CoreMain.h"
#include "core/model/BondDistanceTable.h"
#include "core/crystal/ElementTable.h"
#include "core/data/Connectivity.h"
#include "core/data/CurrentModel.h"
#include "core/data/Maps.h"
#include "core/data/PlotSets.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/data/ZubiModel.h"
#include "core/fourier/RestraintMarks.h"
#include "core/gui_bridge/ContourEntries.h"
#include "core/gui_bridge/PickEntries2D.h"
#include "core/gui_bridge/ProjectActions.h"
#include "core/maps/FftBox.h"
#include "core/model/Display2D.h"
#include "core/model/ModelExport.h"
#include "core/model/PdbWriter.h"
#include "core/fourier/FourierProcedure.h"
#include "core/gui_bridge/Reports.h"
#include "core/phasing/AbInitioReports.h"
#include "core/phasing/PhaseErrorHooks.h"
#include "core/phasing/TrialChartSnapshot.h"
#include "core/plot/Charts.h"
#include "core/plot/GraphicsArea.h"
#include "core/refine/BestTrials.h"
#include "core/refine/GhostAtoms.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/HeavyAtomData.h"
#include "core/reflections/StoredList.h"
#include "core/run/Defaults.h"
#include "core/run/ProgressCharts.h"
#include "core/run/RunDriver.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/run/RunText.h"
#include "core/run/TrialCharts.h"
#include "core/util/BinnedFits.h"
#include "core/run/StatusLine.h"
#include "core/util/CoreBlocks.h"
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Plotting.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/SpaceGroupList.h"
#include "core/util/Text.h"
#include "core/util/Timers.h"
#include "platform/Paths.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <unistd.h>

namespace vek {

namespace {
std::FILE*& ListingFile() {
    static std::FILE* f = nullptr;
    return f;
}

void AttachListing(std::FILE* f) {
    if (ListingFile() && ListingFile() != f) std::fclose(ListingFile());
    ListingFile() = f;
    AttachUnit(6, f);
}

void CloseListing() {
    if (ListingFile()) {
        std::fclose(ListingFile());
        ListingFile() = nullptr;
    }
    AttachUnit(6, nullptr);
}

std::string BaseName(std::string_view path) {
    const std::string p(Trimmed(path));
    const auto s = p.find_last_of('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

} // namespace

bool OpenListingFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    AttachListing(f);
    RunDriver.ListingOpen = 1;
    return true;
}

void CloseListingFile() {
    CloseListing();
    RunDriver.ListingOpen = 0;
}

void NoGraphicsNotice() {
    if (RunFlags.ConsoleOpen == 0) ConsoleControl(1);
    RunFlags.ConsoleOpen = 1;
    ConsoleLine("");
    ConsoleLine(" " + std::string(ProgramInfo.Name()) + " will go on without graphics.  ");
    ConsoleLine(" Results will be written in the file   ");
    ConsoleLine(std::string(9, ' ') + WorkFileNames.Trimmed(15));
    ConsoleLine("");
}

void OpenWorkbenchWindow() {
    if (RunFlags.GraphicsWanted == 0) return;
    // Request: drawing-area width (x0), 0, 1, height (y0); the hidden flag
    // travels with the opcode.
    GuiCall.PixelX[0] = WorkFileNames.WindowWidth;
    GuiCall.PixelX[1] = 0;
    GuiCall.PixelX[2] = 1;
    GuiCall.PixelY[0] = WorkFileNames.WindowHeight;
    GuiCall.PixelY[1] = RunFlags.HiddenRun;
    std::string title = "  " + std::string(ProgramInfo.Name());
    title = std::string(Trimmed(title)) + ": " + run::CleanLine(JobTitle.JobName);
    if (title.size() > 80) title.resize(80);
    RunDriver.RunTitle = Padded(title, 80);
    int32_t result = 0;
    DrawCommand(result, GuiOpOpen, title);
    if (result < 0) {
        RunFlags.GraphicsWanted = 0;
        if (RunFlags.ConsoleOpen == 0) {
            ConsoleControl(1);
            RunFlags.ConsoleOpen = 1;
        }
        ConsoleLine("");
        ConsoleLine(" *******************************************");
        ConsoleLine(" *    The Display cannot be accessed !!!   *");
        ConsoleLine(" *                                         *");
        ConsoleLine(" *  Program will go on without graphics    *");
        if (WorkFileNames.Trimmed(14).rfind('.', 0) == 0) ConsoleLine(" * only if a input file has been supplied  *");
        ConsoleLine(" *******************************************");
        ConsoleLine("");
        ConsoleControl(2);
        return;
    }
    // What the window answers: the drawing area's size, the plot font's
    // character width and line height, and the display toggles.
    const auto& X = GuiCall.PixelX;
    const auto& Y = GuiCall.PixelY;
    if (X[0] > 0 && Y[0] > 0) {
        TrialChartLayout.AreaWidth = static_cast<float>(X[0]);
        TrialChartLayout.AreaHeight = static_cast<float>(Y[0]);
        PlotPanels.GraphicsAreaWidth = X[0];
        PlotPanels.GraphicsAreaHeight = Y[0];
    }
    if (Y[1] > 0) {
        TrialChartLayout.TextHeight = static_cast<float>(Y[1]);
        ChartState.CharHeight = static_cast<float>(Y[1]);
    }
    if (X[3] >= 1 && X[3] <= 8) Display2D.CurrentStyle = X[3]; // the 2D plot style
    GuiState.SymmetryToggle = X[6];
    GuiState.LabelToggle = X[7];
    GuiState.BackgroundToggle = Y[7];
    RunFlags.GuiUp = 1;
    GraphicsArea.GraphicsInUse = 1;
    const std::string bin = WorkFileNames.Trimmed(1);
    const auto dot = bin.find('.');
    const std::string project = dot == std::string::npos ? bin : (dot == 0 ? "." : bin.substr(0, dot));
    RunDriver.RunTitle = Padded(run::TimeText() + "\n" + std::string(ProgramInfo.Name()) + " starts on: \n" + project, 80);
}

void ResolveRunFileNames(int& status) {
    auto& D = RunDriver;
    const int n = ArgumentTable.Count;
    std::string input, output;
    if (n == 3) {
        input = Trimmed(ArgumentTable.Argument(2));
        output = Trimmed(ArgumentTable.Argument(3));
    } else if (n == 2) {
        input = Trimmed(ArgumentTable.Argument(2));
    }
    for (int i = 2; i <= n && i <= ArgumentTableBlock::Capacity; ++i) {
        int32_t r = 0;
        DrawCommand(r, 1000 * i, Trimmed(ArgumentTable.Argument(i)));
    }
    InstallationFiles.DataDirectory = Padded(InstallationDataDir() + "/", 256);
    D.InputName = Padded(input, 256);
    D.ListingName.assign(256, ' ');
    D.BinName.assign(256, ' ');
    D.JobStem.assign(256, ' ');
    if (input == "newproj") return;
    std::string job;
    if (!input.empty()) {
        const std::string base = BaseName(input);
        const auto dot = base.find('.');
        std::size_t k;
        if (dot == std::string::npos) {
            input += ".vek";
            k = base.size();
        } else {
            k = dot;
        }
        job = base.substr(0, k);
        errno = 0;
        std::ifstream in(input);
        if (!in) {
            const int code = errno ? errno : 2;
            status = -2;
            WriteListing(" *** error ***  open error, code =" + run::IntField(code, 5) + " file is " + input);
            ConsoleLine("       ******** Error ******** ");
            ConsoleLine("       Open error, code =" + run::IntField(code, 5));
            ConsoleLine("       file is " + input);
            ConsoleLine("       *********************** ");
            ConsoleLine("");
        }
        if (output.rfind("%test", 0) == 0) {
            D.TestFlag = 1;
            output.clear();
        }
        if (output.empty() && D.TestFlag == 0) output = job + ".out";
        D.BinName = Padded(job + ".bin", 256);
    }
    if (status >= 0 && D.TestFlag == 0 && !output.empty()) {
        errno = 0;
        std::FILE* f = std::fopen(output.c_str(), "w");
        if (!f) {
            status = -1;
            WriteListing(" *** error ***  open error, code =" + run::IntField(errno ? errno : 2, 5) + " file is " + output);
        } else {
            AttachListing(f);
            D.ListingOpen = 1;
        }
    }
    if (status != -2 && !input.empty() && ProgramInfo.NoConfig == 0) RecordRecentProject(1, input, output);
    D.InputName = Padded(input, 256);
    D.ListingName = Padded(output, 256);
    D.JobStem = Padded(job, 256);
    WorkFileNames.Slot(14) = Padded(input, WorkFileNamesBlock::NameLength);
    WorkFileNames.Slot(15) = Padded(output, WorkFileNamesBlock::NameLength);
}

// The graphics-area picture reaches back into the run driver for the
// closing sentence of a procedure and the EDM-cycle charts; the heavy-atom
// data section writes its lines into the picture's message panel. The 2D
// redraw draws the geometric objects (the active restraint list) through
// the Fourier side's restraint marks.
void InstallGraphicsAreaServices() {
    InitGreekCodes();
    InstallTrialChartHooks();
    Display2DHooks.DrawGeometryObjects2D = [] { DrawRestraintMarks(); };
    GraphicsAreaHooks.SetProcedureOverText = [] { SetEndSentence(); };
    GraphicsAreaHooks.PlotEdmCycles = [](int32_t& mode, int32_t panel) {
        ChartInputs.EdmPanel = panel;
        int m = mode;
        PlotEdmCycles(m);
        mode = m;
    };
    SetHeavyAtomPanelSink([](std::string_view text, int colour) { AddGraphicsMessageText(text, colour, 2, 1); });
    LsqCoreHooks.ShowLsqCycleStatus = [](int model, int noText) { ShowLsqCycleStatus(model, noText); };
    LsqCoreHooks.JobName = [] { return std::string(JobTitle.JobName); };
    FourierServices.ShowTablesReport = [](const std::string& tables) {
        ResultTablesText = tables;
        return static_cast<int32_t>(ShowReport(6));
    };
    LsqCoreHooks.AppendPhasingReport = [](const std::string& line) {
        PhasingReport.ReportLine = line;
        WritePhasingReportHtml(3);
    };
}

ExportIdentity ModelExportIdentity() {
    return {Padded(WorkFileNames.Trimmed(1), 80), Padded(Trimmed(JobTitle.JobName), 80)};
}

// The best-trial report writes each kept trial through the model writers.
void InstallModelExportServices() {
    auto& B = BestTrialReport;
    B.WriteTrialFile = [](int unit, int kind, int32_t) {
        if (kind == 1) {
            // The kept trial's atoms were just unpacked into the working
            // arrays: the writer takes them, not the current model record.
            auto& flag = DataStatusFlags(FlagCurrentModel);
            const auto saved = flag;
            flag = 0;
            WriteShelxIns(unit, ModelExportIdentity());
            flag = saved;
        } else {
            PdbWriterInputs.JobName = Padded(Trimmed(JobTitle.JobName), 80);
            int32_t u = unit, none1 = 0, none2 = 0, titles = 0, selection = 0;
            WritePdbFile(u, none1, none2, titles, selection);
        }
    };
    B.WriteCrystalsFile = [](int unit) {
        int32_t flag = 0;
        WriteCrystalsAtomFile(unit, ModelExportIdentity(), flag);
    };
    // The file of the best trial is announced in the message panel.
    B.AnnounceFile = [](const std::string& text, bool best) {
        if (best) AddGraphicsMessageText(text, MessageColours.Word(10), 2, 3);
    };
    B.ReloadReflections = [] {
        int st = 0;
        LoadReflectionArrays(st, 4);
    };
    // Saving and closing a project first ask about atoms without a species.
    ProjectActionHooks.CheckGhostAtoms = [](int& status) {
        int32_t answer = 0;
        CheckGhostAtoms(answer);
        status = answer;
    };
}

void CloseBatchRunProject(int& status) {
    // Without a window the model of the run goes into its slot and the
    // project is closed, which saves the project file.
    if (DataStatusFlags(FlagCurrentModel) <= 0) return;
    ResetModelDisplay2D(Display2D.CurrentStyle, 0);
    StoreCurrentModel();
    CloseCurrentProject(status);
}

int CoreMainProgram() {
    auto& D = RunDriver;
    int status = 0;
    const std::string name(ProgramInfo.Name());

    // 1. Reset.
    ReflectionStoreSize.ProgramKind = 1;
    RunFlags.RecoverRun = 0;
    JobTitle.PathSeparator = '/';
    InitMessageKinds();
    SetProgramNameSource([] { return std::string(ProgramInfo.Name()); });
    InstallGraphicsAreaServices();
    InstallModelExportServices();
    InstallPickOperations2D();
    InstallReferenceComparisonHooks();
    InstallContourStart();
    // The model records and their bond tables start empty and are sized
    // by this run's atoms, as in a fresh process: records kept from an
    // earlier run in the same process hold room for that run's atoms only.
    AllocZubiModel(2);
    AllocConnectivity(99);

    // 2. Start-up log in the home directory.
    const char* home = std::getenv("HOME");
    if (!home || !*home || ::access(home, R_OK | W_OK) != 0) FatalStop("Program cannot start");
    const std::string log = std::string(home) + "/" + name + ".log";
    std::FILE* lf = std::fopen(log.c_str(), "w");
    if (!lf) FatalStop("Program cannot start");
    AttachListing(lf);

    // 3-4. Clock and defaults.
    float elapsed = 0;
    std::string elapsedText(80, ' ');
    RunElapsedTimeText(1, elapsed, "", elapsedText);
    // Values the timers read from blocks that live above the utility layer.
    TimerLinks.RunStage = &RunFlags.RunStage;
    TimerLinks.SizeClass = &ReflectionCounts.SizeClass;
    SetFitTableProvider([](int rows) {
        AllocHistoMatc(1, rows);
        return HistoMatc.HistoMatcRows.data();
    });
    SetProgramDefaults();
    D.EndLine = Padded(name + " starts", 80);
    // The CPU-time marks of the run (this program runs once per process).
    CpuTimeStack.Reset();
    CPUTIME0(" ");
    CPUTIME0(" ");

    // 5. Run files.
    ResolveRunFileNames(status);
    if (status < 0) {
        UpdateJobLock(-1, 0);
        D.StatusLineWritten = 1;
        CloseListing();
        return 1;
    }
    const std::string input(Trimmed(D.InputName));
    const std::string stem(Trimmed(D.JobStem));

    // 6. Default title.
    const std::string titleWord = Padded(" " + name, 8);
    std::string title;
    for (int i = 0; i < 10; ++i) title += titleWord;
    JobTitle.JobName = title;
    JobTitle.TitleWords = title;

    // 7. Installation.
    CheckInstallationFiles(status);
    bool fromStep20 = false;
    if (status < 0) {
        D.EndLine = Padded(name + " ends in error", 80);
        fromStep20 = true;
    }

    if (!fromStep20) {
        // 8. Element data (scattering factors, radii, masses) for the run.
        if (const std::string xen = InstallationFiles.Trimmed(InstXen); ReadElementConfiguration(xen) != 0)
            WriteListing(" *** WARNING ***  The element data of " + xen + " could not be read.");
        // The built-in bond-distance table.
        InitBondDistanceTable();

        // 9-12. Names.
        bool skipRun = false;
        if (stem.empty()) {
            D.EndLine = Padded("New Project", 80);
        } else {
            LineBuffers.line(1) = Padded(run::Lower(input), LineBuffersBlock::kLength);
            RunFlags.ShelxInput = run::LastIndex(run::Lower(input), ".ins") > 0 ? 1 : 0;
            SetWorkFileNames(stem, true);
            if (input.empty()) {
                WorkFileNames.Slot(14) = Padded(run::NoBlanks(stem + ".vek"), 80);
            } else if (RunFlags.ShelxInput == 0) {
                WorkFileNames.Slot(14) = Padded(input, 80);
                ScanStructureName(input, status);
                if (status >= 0) UpdateRecentProjects_Core();
            }
        }
        const std::string given(Trimmed(D.ListingName));
        WorkFileNames.Slot(15) = Padded(given.empty() ? run::NoBlanks(stem + ".out") : given, 80);
        if (status < 0) skipRun = true;

        // 13. Second pre-scan or SHELX conversion.
        const bool runnable = !input.empty() && input.substr(0, 7) != "newproj";
        if (!skipRun && runnable) {
            JobTitle.JobName = D.EndLine;
            if (RunFlags.ShelxInput == 1) ConvertShelxInput(input, stem, status);
            else ScanJobSettings(input, WorkFileNames.WindowWidth, WorkFileNames.WindowHeight, status);
            if (status < 0) skipRun = true;
        }

        if (!skipRun) {
            // 14. Window.
            if (ProgramInfo.GraphicsAvailable == 0) RunFlags.GraphicsWanted = 0;
            if (RunFlags.GraphicsWanted == 1) {
                OpenWorkbenchWindow();
                // The window of a run takes the job name as its title.
                if (!input.empty() && RunFlags.GraphicsWanted == 1 && RunFlags.GuiUp == 1)
                    SetPlotWindowTitle(JobTitle.JobName);
            } else {
                RunFlags.GuiUp = 0;
                NoGraphicsNotice();
            }
            // 15. Reference comparison.
            RunDriver.ReferenceComparison = {0.0f, 9999.0f, 9999.0f, 9999.0f};
            // 16. The run.
            if (runnable) {
                std::string in = Padded(input, 256);
                RunDirectivesFile(1, status, in);
            }
            // 17. With the window up the user takes over.
            if (status >= 0 && RunFlags.GuiUp == 1) {
                // The run toolbar, when still shown, gives way to the
                // previous one before the user takes over.
                SetRunStatus(-1, " ");
                int32_t command = 0;
                DrawCommand(command, GuiOpWaitCommand, {}, RunFlags.AutomaticRun);
                status = command;
            } else if (status >= 0) {
                CloseBatchRunProject(status);
            }
        }
        // 18-19. End line.
        if (status < 0) {
            D.EndLine = Padded(name + " ends in error", 80);
        } else {
            D.EndLine = Padded(name + " ends OK on: " + ProjectStemFromBin(WorkFileNames.Slot(1)), 80);
        }
    }

    // 20. Status line for the launcher: with anomalous data, and always when
    // the launcher started this run, so that it can tell failure from success.
    if (RunFlags.AnomalousMode != 0 || ProgramInfo.SubProcess == 1) {
        UpdateJobLock(status < 0 ? -1 : 0, RunFlags.SubstructureCount);
        D.StatusLineWritten = 1;
    }

    // 21. End line with its time.
    int len = LastNonBlank(D.EndLine);
    std::string endLine = D.EndLine;
    if (status != -2) StampEndTime(endLine, len);
    endLine = endLine.substr(0, static_cast<std::size_t>(std::min<int>(len, static_cast<int>(endLine.size()))));
    if (RunFlags.GuiUp == 0 || RunFlags.AutomaticRun == 1) {
        if (status < 0) ConsoleLine("   " + endLine + ": check output file or " + name + ".log");
        else ConsoleLine("   " + endLine);
    }
    CloseDirectivesStream();
    // The project-file unit and the auxiliary unit, when open.
    for (int unit : {30, 37})
        if (UnitConnected(unit)) CloseUnit(unit);

    // 22. Timing and the last listing lines.
    RunFlags.RunStage = 2;
    CpuTimeStack.Depth = 1;
    CPUTIME(name, 1);
    RunElapsedTimeText(2, elapsed, "", elapsedText);
    WriteListing(" " + std::string(Trimmed(elapsedText)));
    WriteListing("");
    WriteListing("");
    if (WriteListing(" " + endLine)) {
        DestroyFftPlans();
        if (Mappa.MapCurrent.allocated()) AllocMappa(2);
        if (Riflessi.hkl.allocated()) AllocRiflessi(2);
        AllocHistoStuff(2);
    }
    CloseListing();

    // 23. Farewell.
    ConsoleLine(" Thanks for using " + name);
    ConsoleLine("Bye");
    if (RunFlags.GuiUp == 1) {
        RunFlags.GuiUp = 0;
        int32_t r = 0;
        DrawCommand(r, GuiOpClose, {}, 1);
    }
    return status < 0 ? 1 : 0;
}

} // namespace vek
