// The closing summary of a structure-solution procedure: see FinalSummary.h.
#include "core/gui_bridge/FinalSummary.h"

#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/gui_bridge/ProjectActions.h"
#include "core/gui_bridge/RunStatus.h"
#include "core/gui_bridge/TrialModel.h"
#include "core/phasing/AbInitioReports.h"
#include "core/phasing/PhaseError.h"
#include "core/plot/GraphicsArea.h"
#include "core/reflections/MtzReading.h"
#include "core/reflections/StoredList.h"
#include "core/util/FortranFormat.h"
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace vek {

FinalSummaryInputsBlock FinalSummaryInputs;

namespace {

constexpr int32_t HeadingColour = 381;
constexpr int32_t ResultColour = 379;

void Message(const std::string& text, int32_t colour) {
    std::string line = text;
    AddGraphicsMessage(line, colour, 2, GraphicsMessages.LastGroup);
}

const char* ProcedureName(int32_t code) {
    switch (code) {
    case SummaryAbInitio: return "Ab-Initio";
    case SummaryReplacement: return "Molecular Replacement";
    case SummaryPhantom: return "Phantom Derivative";
    default: return nullptr;
    }
}

std::string AfterLastSeparator(const std::string& name) {
    const auto sep = name.find_last_of('/');
    return sep == std::string::npos ? name : name.substr(sep + 1);
}

// "_" and the number in four columns, blanks taken out ("_7").
std::string TrialSuffix(const std::string& code, int32_t trial) {
    std::string suffix = "_" + code + (code.empty() ? "" : "_") + FormatI(trial, 4);
    int n = 0;
    RemoveBlanks(suffix, n);
    return suffix.substr(0, static_cast<std::size_t>(std::max(n, 0)));
}

// The project holds the window's run (the run-state icon belongs to it)
// and the run has not reached its end.
bool RunStateIconInUse() { return RunFlags.GuiUp > 0 && RunFlags.RunStage != 2; }

} // namespace

void ReportBestModelFiles() {
    auto& In = FinalSummaryInputs;
    auto& P = PhasingReport;
    const int32_t family = ReflectionCounts.DerivativeKind;
    const std::string stem = !P.DerivedStem.empty() ? P.DerivedStem : ReportFileName(P.BinName, "");
    std::string suffix;
    bool named = true;
    if (In.FromImport != 0 || family == 1) {
        suffix = TrialSuffix("", In.BestTrial);
    } else if (family == 2) {
        suffix = TrialSuffix(std::string(Trimmed(In.DerivativeCode.substr(0, 2))), In.BestTrial);
    } else {
        int32_t status = 0;
        ComputeTrialModel(0, status);
        named = status == 0;
        if (named) {
            suffix = TrialSuffix("", TrialModelResult.TrialNumber);
            P.BestModelR = TrialModelResult.ModelR;
        }
    }
    if (named) {
        In.BestModelFile = stem + suffix + ".pdb";
        P.BestModelFile = In.BestModelFile;
        P.HandOverName = In.BestModelFile;
        WriteFilesProducedHtml(1, 0);
        if (P.DisplayMode != 0) ReportPhaseSetsAndBestModel();
        In.BestModelFile = In.FinalPdbName;
        const std::string kept = P.ReportLine;
        P.ReportLine = " ";
        WritePhasingReportHtml(3);
        P.ReportLine = kept;
        ProjectSession.ProgramStateCode = 2;
    }
    In.BestModelShown = 1;
}

void FinalPhaseErrorFromMtz(const std::string& mtzName) {
    const std::string name(Trimmed(mtzName));
    for (const auto& set : FinalMtzLabels) {
        const std::vector<std::string> labels(std::begin(set), std::end(set));
        if (!MtzHasColumns(name, labels)) continue;
        int32_t status = 0;
        AllocRiflessi(1);
        LoadReflectionArrays(status, 4);
        if (status < 0) break;
        // The phases of the file are read as the current phases, not as
        // the reference.
        const int32_t reference = ReflectionCounts.PhasesPresent;
        ReflectionCounts.PhasesPresent = 0;
        ReadMtzPhases(name, labels, status);
        ReflectionCounts.PhasesPresent = reference;
        if (status < 0) return;
        auto& R = Riflessi;
        const int32_t n = std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(R.phaseCurrent.size()));
        PhaseErrorVsReference(-8888, R.phaseCode.data(), R.hkl.data(), R.phaseCurrent.data(), R.phase2.data(), n, 0,
                              R.phaseWeight.data(), 1);
        const float error = PhaseErrorResult.MeanPhaseError;
        WriteListing("Final MPE = " + FormatF(error, 8, 2) + FormatI(static_cast<int32_t>(std::lround(error)), 5) + "  " +
                     std::string(Trimmed(FinalSummaryInputs.SavedResultLine)));
        return;
    }
    ShowMessage("ERROR", "Error reading MTZ file " + name, 8);
}

std::string FinalSummaryStatusText(int32_t code) {
    const char* name = ProcedureName(code);
    return name ? std::string(name) + " procedure is over. " : std::string();
}

void ShowFinalSummary(int32_t code, int32_t& result) {
    const auto& In = FinalSummaryInputs;
    const int32_t family = ReflectionCounts.DerivativeKind;
    const bool large = ReflectionCounts.SizeClass > 3;
    // The model of the procedure: ab initio, or a substructure of at least
    // 11 atoms, when one was produced.
    const bool familyGivesModel = family == 0 || (family == 1 && AtomCounts.AtomCount >= 11);
    if (!familyGivesModel) {
        result = 1;
    } else if (In.ModelAvailable != 1) {
        result = 2;
    } else {
        // The model of the procedure becomes the workbench's.
        if (In.CurrentModelLoaded == 0 && In.ModelBuildingMode == 0) {
            ReportBestModelFiles();
        } else if (In.CurrentModelLoaded == 0) {
            WriteListing("");
            WriteListing(" Recovering the AMB model from " + std::string(Trimmed(In.FinalPdbName)));
        }
        if (RunStateIconInUse()) RestoreRunIndicator();
        else result = 1;
    }

    // The heading.
    const std::string status = FinalSummaryStatusText(code);
    if (const char* name = ProcedureName(code)) {
        Message(std::string("<big><b>") + name + " procedure is over</b></big>", HeadingColour);
        Message("<big> </big>", HeadingColour);
    }
    WriteListing("");
    WriteListing(" " + std::string(Trimmed(status)));
    ShowStatus(status);

    // The best-model heading.
    std::string buffer;
    if (In.BestModelHeadingOff == 0 || In.ModelBuildingMode != 0) {
        buffer = "<big><b>Best final model</b></big>";
        if (family == 0 && large) {
            WriteListing("");
            WriteListing(" ++++++++++ Best final model ++++++++++ ");
        }
    }
    WriteListing("");
    Message(buffer.empty() ? std::string(" ") : buffer, HeadingColour);
    Message(" ", -1);

    // The files of a large structure solved ab initio.
    if (family == 0 && large) {
        const std::string heading = "Files produced at the end of the run:";
        WriteListing("");
        WriteListing(" " + heading);
        WriteListing("     MTZ format" + std::string(12, ' ') + " PDB format");
        Message(heading, -1);
        const std::string pdb(Trimmed(In.FinalPdbName));
        std::error_code ec;
        const bool pdbExists = !pdb.empty() && std::filesystem::exists(pdb, ec);
        const std::string line = "    " + AfterLastSeparator(std::string(Trimmed(In.FinalMtzName))) + "  " +
                                 (pdbExists ? pdb : std::string("no PDB file created"));
        WriteListing(" " + line);
        Message(line, ResultColour);
    }

    // The phase error of a known large structure's final phases.
    if (ReflectionCounts.PhasesPresent > 0 && family == 0 && large) FinalPhaseErrorFromMtz(In.FinalMtzName);
}

} // namespace vek
