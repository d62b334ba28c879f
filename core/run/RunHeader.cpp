// Listing texts of a run: routine banners, the run header with the echo of
// the directives and the files table, the pre-processing echo, the GPU
// notice, the status line and the end of a run.
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/DataSection.h"
#include "core/run/ProgramBlocks.h"
#include "core/run/RunDriver.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/run/StatusLine.h"
#include "core/run/RunText.h"
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"
#include "core/util/Timers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace vek {

namespace {
std::string ProgramText() { return std::string(ProgramInfo.Name()); }

bool IsOnPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string_view p(path);
    while (true) {
        const auto colon = p.find(':');
        std::string dir(p.substr(0, colon));
        if (dir.empty()) dir = ".";
        const std::string full = dir + "/" + std::string(program);
        if (::access(full.c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) break;
        p.remove_prefix(colon + 1);
    }
    return false;
}

std::string ProcedureTitle() {
    const int kind = RunDriver.SubstructureKind;
    if (kind == 1) return "     Mad/Sad substructure procedure";
    if (kind >= 2)
        return ReaderSettings.DerivativeAnomalous == 1 ? "     Miras/Siras substructure procedure" : "     Mir/Sir substructure procedure";
    if (ImportState.MrMode == 1 || ReaderSettings.MrMode == 1) return "     Molecular Replacement procedure";
    return "     Ab Initio structure solution";
}

// The banner both header forms begin with.
void ProcedureBanner() {
    auto& D = RunDriver;
    const int kind = D.SubstructureKind;
    const std::string title = ProcedureTitle();
    D.ProcedureTitle = Padded(title, 40);
    if (kind >= 1) D.TrialPlotNumber = 0;
    else if (ImportState.MrMode == 1 || ReaderSettings.MrMode == 1) D.TrialPlotNumber = 0;
    const std::string name = ProjectStemFromBin(WorkFileNames.Slot(1));
    const std::string date = run::DateTimeText();
    const std::string program = ProgramText();
    D.DateLine = Padded("Date: " + date, 60);
    D.StartLine = Padded(date + "  " + program + " starts on:   " + name, 780);
    D.StartLineCopy = Padded(Trimmed(D.StartLine), 256);
    D.GraphicsHeader1 = Padded(date + std::string(Trimmed(title)) + " starts on: " + name, 100);
    D.StructureLine = Padded("Structure name: " + name, 60);
    WriteListing(" " + std::string(Trimmed(D.StartLine)));
    WriteListing("");
    WriteListing("");
    D.GraphicsHeader2.assign(100, ' ');
    if (kind == 1 || kind == 2) {
        ReflectionCounts.DerivativeKind = 1;
        D.MenuRunState = 2;
    } else if (ImportState.MrMode == 1 || ReaderSettings.MrMode == 1) {
        D.MenuRunState = 2;
    }
}
} // namespace

void WriteRoutineBanner(std::string_view name) {
    WriteListing("");
    WriteListing("");
    WriteListing("");
    WriteListing(" " + run::Row('+', 78));
    WriteListing("");
    std::string work = Padded(" " + ProgramText() + " : " + std::string(Trimmed(name)) + " routine", 128);
    const std::string release = Padded("Release : " + std::string(ProgramInfo.Version()), 75);
    work.replace(53, 75, release);
    WriteListing(Trimmed(work));
    WriteListing("");
    WriteListing(" " + std::string(Trimmed(JobTitle.JobName)));
    WriteListing(" " + run::Row('+', 78));
    WriteListing("");
    WriteListing("");
    std::fflush(nullptr);
}

void EchoPreprocessingFile(int unit, int& status) {
    const std::string bin = WorkFileNames.Trimmed(1);
    const auto p = bin.find(".bin");
    const std::string name = (p == std::string::npos ? bin : bin.substr(0, p)) + "_prepro.txt";
    std::ifstream in(name);
    if (!in) {
        status = -1;
        return;
    }
    status = 0;
    const bool listing = unit == 6;
    if (listing) WriteRoutineBanner("Pre Processing");
    else WriteRecord(unit, " <u><b>Pre Processing Section</b></u>");
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > 256) line.resize(256);
        WriteRecord(unit, Trimmed(line));
    }
    in.close();
    if (listing) {
        WriteListing("");
        WriteListing(" " + run::Row('+', 78));
        WriteListing("");
    } else {
        WriteRecord(unit, " <u><b>End of Pre Processing Section</b></u>");
        WriteRecord(unit, " ");
        std::remove(name.c_str());
    }
}

void GpuNotice() {
    // This program has no GPU code: the probe always finds no device.
    const int devices = 0;
    if (ReaderSettings.GpuRequested == 0 || devices > 0) return;
    if (RunFlags.GuiUp) {
        ShowRunMessage("WARNING",
                       "  CUDA was requested but no supported       "
                       "        GPU hardware found                  "
                       "    Continuing without CUDA...        ",
                       1);
        return;
    }
    ConsoleLine("");
    ConsoleLine(run::Row('*', 45));
    ConsoleLine("*  ------------ WARNING -------------       *");
    ConsoleLine("* CUDA was requested but no supported GPU   *");
    ConsoleLine("* hardware found. Continuing without CUDA   *");
    ConsoleLine(run::Row('*', 45));
    ConsoleLine("");
}

void WriteProcedureBanner() { ProcedureBanner(); }

void WriteRunHeader(int reflectionKind, int scatteringSwitch, int continuing) {
    auto& P = SectionProgram;
    auto& R = ReaderSettings;
    if (RunFlags.ShelxInput == 1) {
        WriteListing(" " + run::Row('*', 78));
        WriteListing(" " + JobTitle.JobName);
        WriteListing("");
        WriteListing("");
    }
    ProcedureBanner();
    // The start line also goes to the error output, unless the main window
    // started the run.
    if (RunFlags.ShelxInput == 0 && RunDriver.GuiStartedRun == 0)
        std::fprintf(stderr, "   %s\n", std::string(Trimmed(RunDriver.StartLine)).c_str());

    // Echo of the directives.
    WriteListing(" Used commands & directives:");
    WriteListing("");
    bool peaks = false;
    int record = 0;
    int indent = 1;
    int imports = 0;
    for (int s = 1; s <= P.SectionCount; ++s) {
        const int code = P.SectionCodes(static_cast<std::size_t>(s));
        const int n = P.SectionDirectiveCounts(static_cast<std::size_t>(s));
        if (code == SecMenu) peaks = true;
        if (code == SecImport) ++imports;
        std::string header = std::string(11, ' ') + "%" + SectionField(code);
        header = Padded(header, 26);
        const bool obsolete = code == 1 || code == 5 || code == 6 || code == 14;
        if (n == 0) {
            if (code == SecGraphics) continue;
            std::string text = "default";
            if (code == SecEnd) text = "";
            else if (obsolete) text = "Obsolete: ignored!";
            else if (code == SecImport) {
                // The file this import section reads (the reader keeps ten).
                if (imports <= ReaderSettingsBlock::ImportCapacity)
                    text = Trimmed(R.ImportFiles[static_cast<std::size_t>(imports - 1)]);
                else text = "";
            }
            header = Padded(header, 28) + text;
            WriteListing("");
            WriteListing(Trimmed(header));
            continue;
        }
        if (obsolete) {
            header = Padded(header, 28) + "Obsolete: ignored!";
            WriteListing("");
            WriteListing(Trimmed(header));
            record += n;
            continue;
        }
        for (int i = 1; i <= n; ++i) {
            std::string line = run::Collapse(P.Record(++record));
            const std::string low = run::Lower(line.substr(0, 80));
            if (low.rfind("endm", 0) == 0) indent = 1;
            const std::string pad(static_cast<std::size_t>(indent), ' ');
            if (i == 1) {
                WriteListing("");
                WriteListing(Padded(header, 27) + pad + line);
            } else {
                WriteListing(std::string(27, ' ') + pad + line);
            }
            if (low.rfind("mode", 0) == 0) indent = 4;
        }
    }

    // The run toolbar comes up for the run with an empty text.
    if (RunFlags.GuiUp == 1 && RunDriver.SubstructureKind <= 0) SetRunStatus(0, " ");

    // Outside programs.
    R.OutsidePrograms.fill(0);
    if (IsOnPath("refmac5")) {
        R.OutsidePrograms[0] = 1;
        const char* names[] = {"auto_tracing.sh", "coot", "cbuccaneer", "phenix.autobuild", "cnautilus"};
        for (int i = 0; i < 5; ++i) R.OutsidePrograms[static_cast<std::size_t>(i + 1)] = IsOnPath(names[i]) ? 1 : 0;
    }
    int mode = R.ModelBuildingProgram;
    if (mode > 0) {
        if (R.OutsidePrograms[0] == 0) {
            WriteListing("");
            WriteListing(std::string(10, ' ') + " Automated Model Building required but non applied:");
            WriteListing(std::string(10, ' ') + " Refmac and/or Buccaneer and/or ARP/wARP not installed.");
            mode = 0;
        } else {
            const char* label[] = {"(Buccaneer)", "(ARP/wARP)", "(Phenix)", "(Nautilus)"};
            const int sw[] = {3, 1, 4, 5}; // cbuccaneer, auto_tracing.sh, phenix.autobuild, cnautilus
            WriteListing("");
            WriteListing(std::string(10, ' ') + " Automated Model Building required " + label[mode - 1]);
            if (R.OutsidePrograms[static_cast<std::size_t>(sw[mode - 1])] == 0) {
                WriteListing(std::string(10, ' ') + " ... but not installed");
                mode = 0;
            }
        }
    }
    R.ModelBuildingInUse = mode;

    // Files table.
    WriteListing("");
    WriteListing("");
    WriteListing(" Files used in " + ProgramText() + ":");
    WriteListing("");
    WriteListing("  Channel                                  Name");
    WriteListing(run::IntField(5, 6) + "    instruction input file           " + WorkFileNames.Trimmed(14));
    WriteListing(run::IntField(6, 6) + "    printer output file              " + WorkFileNames.Trimmed(15));
    WriteListing(run::IntField(30, 6) + "    project file                     " + WorkFileNames.Trimmed(1));
    WriteListing(run::IntField(31, 6) + "    direct access scratch file");
    WriteListing(run::IntField(32, 6) + "    sequential scratch file ");
    const std::string refl(Trimmed(R.ReflectionFileName));
    if (reflectionKind == 1) WriteListing(run::IntField(34, 6) + "    reflections input file           " + refl);
    else if (reflectionKind == 2) WriteListing(run::IntField(34, 6) + "    reflections from MTZ file        " + refl);
    if (scatteringSwitch == 1) {
        WriteListing(run::IntField(41, 6) + "    scattering factors file          " + InstallationFiles.Trimmed(InstXen));
        WriteListing(std::string(6, ' ') + "    ( Release : " + Padded(InstallationFiles.Release, 5) + " )");
    }
    if (peaks) {
        WriteListing(run::IntField(35, 6) + "    fourier peaks file               " + WorkFileNames.Trimmed(6));
        WriteListing(run::IntField(36, 6) + "    peaks file to be plotted         " + WorkFileNames.Trimmed(4));
        WriteListing(run::IntField(33, 6) + "    sequential scratch file ");
        WriteListing("");
    }
    P.SectionPointer = 0;
    P.DirectivePointer = 0;
    if (continuing == 0) R.NewRun = 1;
}

void ShowStatusProgress(std::string_view text, int current, int total) {
    if (RunFlags.GraphicsWanted == 0) return;
    if (current == 0 && total <= 0) SetProgress(3, 0, 0, " ");
    if (LastNonBlank(text) > 0) {
        RunDriver.StatusText = Padded(Trimmed(text), 120);
        ShowStatus(RunDriver.StatusText);
    }
    if (current != 0) SetProgress(1, current, total, " ");
    else if (total >= 0) SetProgress(2, 0, 0, " ");
    int32_t r = 0;
    DrawCommand(r, GuiOpPumpEvents);
}

void FormatTrialSummary(float r, float fom) {
    const auto& T = TrialProgress;
    const int lead = T.VldRun != 0 ? T.VldCounter : T.ListPosition;
    const std::string trial = run::NoBlanks(run::IntField(T.TrialNumber, 6));
    const std::string rText = 100.0f * r > 9998.0f ? " n.a." : run::RealField(100.0 * r, 8, 2);
    auto best = [](float value, int trialNo, bool percent, const char* none) {
        const float v = percent ? 100.0f * value : value;
        if (std::fabs(v) > 9998.0f) return std::string(none);
        return " Best=" + run::RealField(v, 6, 2) + run::NoBlanks("(#" + run::IntField(trialNo, 6) + ")");
    };
    const std::string bestFom = best(T.BestFom, T.BestFomTrial, false, " n.a.");
    const std::string bestR = best(T.BestR, T.BestRTrial, true, "Best n.a");
    std::string line;
    if (100.0f * r > 0.1f) {
        line = run::IntField(lead, 5) + " Trial " + trial + "  R% =" + rText + "  " + bestR +
               (RunFlags.AnomalousMode == 0 ? "  FOM = " : "  R%/FOM = ") + run::RealField(fom, 7, 2) + bestFom;
    }
    MessageText = Padded(line, MessageTextLength);
    std::fprintf(stderr, "%s\n", std::string(Trimmed(line)).c_str());
}

void StampEndTime(std::string& text, int& length) {
    LsqCycleState.EndLine = Padded(run::DateTimeText() + " " + ProgramText() + " ends", 60);
    const int n = std::clamp(length, 0, static_cast<int>(text.size()));
    text = run::TimeText() + text.substr(0, static_cast<std::size_t>(n));
    length = n + 12;
}

void SetEndSentence() {
    ProgramInfo.EndSentence = 1;
    if (RunDriver.MenuRunState <= 0) return;
    std::string sentence;
    if (ReflectionCounts.DerivativeKind == 1) sentence = "Mad/Sad substructure procedure is over.";
    else if (ReflectionCounts.DerivativeKind == 2)
        sentence = ReaderSettings.DerivativeAnomalous == 1 ? "Miras/Siras procedure is over." : "Mir/Sir procedure is over.";
    else if (ImportState.MrMode > 0) sentence = "Molecular Replacement procedure is over.";
    else if (RunDriver.PhantomSwitch != 0) sentence = "Phantom Derivative procedure is over.";
    else sentence = "Ab Initio structure determination is over.";
    MessageText = Padded(sentence, MessageTextLength);
}

void CoreExit() {
    const std::string name = ProjectStemFromBin(WorkFileNames.Slot(1));
    std::string line = ProgramInfo.EndSentence == 1 ? ProgramText() + " ends OK on: " + name : ProgramText() + " stopped by user";
    int n = static_cast<int>(line.size());
    StampEndTime(line, n);
    // The CPU time of the run.
    CpuTimeStack.Depth = 1;
    CPUTIME(ProgramText(), 0);
    WriteListing("");
    WriteListing(ProgramText() + " " + std::string(Trimmed(ShortText)));
    if (ProgramInfo.EndSentence == 0) UpdateJobLock(-1, RunFlags.SubstructureCount);
    WriteListing("");
    WriteListing("");
    WriteListing(" " + line.substr(0, static_cast<std::size_t>(n)));
    CloseListingFile();
}

} // namespace vek
