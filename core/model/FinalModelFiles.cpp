#include "core/model/FinalModelFiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/ZubiModel.h"
#include "core/crystal/SymmetryData.h"
#include "core/reflections/StoredList.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"
#include "core/util/Timers.h"

namespace vek {

namespace {

std::string Trimmed(std::string s) {
    const auto e = s.find_last_not_of(' ');
    s.erase(e == std::string::npos ? 0 : e + 1);
    return s;
}

std::string Collapsed(std::string s) {
    CollapseBlanks(s);
    return Trimmed(s);
}

void Show(FinalModelRun& run, const std::string& text) {
    run.StatusText = text;
    ShowStatus(text);
}

// Opens the file on the unit for formatted writing from its start (what an
// earlier, longer file held beyond the new records does not survive); on
// failure the open-error line goes to the listing.
bool OpenAtomUnit(int unit, const std::string& name) {
    std::string message;
    OpenSpec how;
    how.status = OpenStatus::Replace;
    const int32_t ios = ConnectUnit(unit, Trimmed(name), how, &message);
    if (ios == 0) return true;
    WriteListing(" *** error ***  open error, code =" + FormatI(ios, 5) + " file is " + name);
    return false;
}

// Whether two names reach one file: the same file when both exist, else
// the same normalised path.
bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) {
        const bool same = fs::equivalent(a, b, ec);
        if (!ec) return same;
    }
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec);
    const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return pa.lexically_normal() == pb.lexically_normal();
}

} // namespace

std::string FinalModelFileName(const std::string& resName, const std::string& knownModel) {
    const std::string res = Trimmed(resName);
    if (!SameFile(res, Trimmed(knownModel))) return res;
    const auto slash = res.find_last_of('/');
    const auto dot = res.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return res + "_final";
    return res.substr(0, dot) + "_final" + res.substr(dot);
}

std::string FinalRText(float r, int32_t lsqCycles) {
    std::string t;
    if (100.0f * r <= 0.0f || (lsqCycles != 0 && r > 9998.0f)) t = " n.a.";
    else t = FormatF(100.0f * r, 10, 2) + "%";
    t.resize(11, ' ');
    return t;
}

void WriteFinalModelFiles(int32_t& status, int32_t& work, FinalModelRun& run, const FinalModelServices& services) {
    CurrentModelStateBlock& model = CurrentModelState;
    auto modelPresent = [] { return DataStatusFlags(FlagCurrentModel) > 0; };

    // 1-2.
    if (services.ClearPlotStatusFlag) services.ClearPlotStatusFlag();
    if (run.BestTrialSwitch == 0 && services.StoreBestTrials) services.StoreBestTrials(10);

    // 3: the best trials of a small or medium structure.
    const bool lastCandidate = run.CandidateCount == 0 || run.CurrentCandidate == run.CandidateCount;
    if (ReflectionCounts.SizeClass <= 3 && run.LsqCycles != 0 && run.FastMode >= 0 && lastCandidate) {
        if (services.StoreBestTrials) services.StoreBestTrials(4);
        const int kept = services.BestTrialCount ? services.BestTrialCount() : 0;
        if (kept > 0) {
            const std::string text =
                Collapsed(" Final R% = " + FormatF(100.0f * model.ModelRFactor, 7, 2) + " in trial " + FormatI(model.ModelTrialNumber, 9));
            --CurrentModel;
            if (services.StoreBestTrials) services.StoreBestTrials(2);
            ++CurrentModel;
            if (services.InitCurrentModel) services.InitCurrentModel();
            Show(run, text);
        } else {
            DataStatusFlags(FlagCurrentModel) = 0;
            Show(run, "No structural model available");
        }
    }

    // 4: no model, or phasing from anomalous or derivative data. A run
    // whose route kept phase sets but accepted no model gets its model
    // from the kept phases (step 5) instead of ending without a file.
    const bool fromKeptPhases = !modelPresent() && run.ModelSourceSwitch != 0 && run.KeptPhaseSets > 0 &&
                                run.QuietSwitch == 0 && services.FinalModelFromKeptPhases;
    if (ReflectionCounts.DerivativeKind != 0 || (!modelPresent() && !fromKeptPhases)) {
        AtomCounts.AtomCount = 0;
        return;
    }

    // 5: the final model.
    if (run.ModelSourceSwitch == 0 || modelPresent()) {
        const bool record = ZubiModel.RecordsAllocated && CurrentModel >= 1 &&
                            static_cast<std::size_t>(CurrentModel) <= ZubiModel.ModelRecords.size() &&
                            ZubiModel.Record(CurrentModel).Allocated();
        if (record) LoadCurrentModel();
    } else if (run.KeptPhaseSets > 0 && run.QuietSwitch == 0 && services.FinalModelFromKeptPhases) {
        services.FinalModelFromKeptPhases();
    }

    // 6-8.
    if (run.BiasCorrection == 1) run.LsqCycles = -1;
    if (run.SectionStep == 1 && run.QuietSwitch == 0 && services.WriteRoutineBanner) services.WriteRoutineBanner("Export");
    const float r = model.ModelRFactor;

    // 9.
    if (AtomCounts.AtomCount == 0 && DataStatusFlags(FlagModelAtoms) == 0) {
        MessageText = "No coordinates available";
        MessageText.resize(780, ' ');
        ShowMessage("ERROR", "No coordinates available", MessageKinds.MsgError);
        status = -1;
        return;
    }

    // 10: the reflections reloaded (the loader may change R's neighbours).
    work = 4;
    ReflectionStoreSize.nreflDim = std::max(ReflectionStoreSize.nreflDim, ReflectionCounts.NStored);
    AllocRiflessi(1);
    LoadReflectionArrays(status, work);
    if (DataStatusFlags(FlagReflections) > 0 && status == 0) {
        const int32_t expansion = run.P1Expansion == 1 ? std::max(1, SymmetryData.opCount) : 1;
        ReflectionStoreSize.nreflDim = ReflectionCounts.nrefl * expansion;
        if (services.CopyScalingValues) services.CopyScalingValues();
    }
    model.ModelRFactor = r;

    // 11-14: the R value in the listing, the report and the status bar.
    run.RText = FinalRText(r, run.LsqCycles);
    const std::string rLine = " Final R value is " + run.RText + " using " + FormatI(run.ReflectionsUsed, 6) + " reflections";
    if (100.0f * r > 0.0f && run.LsqCycles != 0) {
        WriteListing("");
        WriteListing("");
        WriteListing(rLine);
        if (run.ModelSourceSwitch == 0 && run.RunModeSwitch == 1) {
            const int32_t count = run.BiasCorrection > 0 ? run.RefineCounter1 : run.RefineCounter2;
            WriteListing(" (Block " + FormatI(run.Block, 2) + ", Set " + FormatI(run.Set, 3) + ",  # of LSQ Refinement " +
                         FormatI(count, 5) + ")");
        } else {
            WriteListing("");
        }
    }
    if (services.AppendReportLine) {
        CPUTIME(" ", 0);
        const std::string cpu = Trimmed(ShortText);
        services.AppendReportLine(cpu, "");
        services.AppendReportLine(cpu, Trimmed(rLine));
    }
    Show(run, Collapsed(" Final R value is " + run.RText + " in trial " + FormatI(model.ModelTrialNumber, 6)));

    // 15-18: the atom-information file and the plot file.
    const bool trialsKept = services.BestTrialCount && services.BestTrialCount() > 0;
    if (run.QuietSwitch == 0 && !trialsKept) {
        const int unit = run.ExportUnit;
        // The model file of the known phases is the run's input: it stays,
        // and the final model goes beside it.
        const std::string known = Trimmed(run.KnownModelName);
        const std::string name = FinalModelFileName(run.ResName, known);
        const bool renamed = name != Trimmed(run.ResName);
        run.ResName = name;
        if (!OpenAtomUnit(unit, run.ResName)) return;
        if (renamed) {
            WriteListing("");
            WriteListing(" The model file " + known + " of the known phases is kept: the final model is written to " + name);
        }
        for (int k = 0; k < 3; ++k) WriteListing("");
        WriteListing("   Atoms informations files produced:");
        WriteListing("");
        WriteListing("   Format        File Name ");
        WriteListing("");
        if (run.CrystalsSwitch == 0) {
            WriteShelxIns(unit, run.Identity);
            WriteListing("   SHELX         " + Trimmed(run.ResName));
        } else {
            int32_t flag = 0;
            WriteCrystalsAtomFile(unit, run.Identity, flag);
            WriteListing("   CRYSTALS      " + Trimmed(run.ResName));
        }
        CloseUnit(unit);
        // The plot file: created empty when missing, an existing one kept.
        OpenSpec keep;
        keep.action = OpenAction::Read;
        std::string message;
        const std::string plt = Trimmed(run.PltName);
        const int32_t ios = ConnectUnit(unit, plt, keep, &message);
        if (ios != 0) {
            WriteListing(" *** error ***  open error, code =" + FormatI(ios, 5) + " file is " + run.PltName);
            return;
        }
        CloseUnit(unit);
    }

    // 19-20.
    if (services.ResetModelDisplay2D) services.ResetModelDisplay2D();
    if (run.CandidateCount > 0 && run.CandidateCount > run.CurrentCandidate) {
        AllocRiflessi(2);
        ReflectionCounts.SizeClass = 0;
        run.CandidateReset = true;
        CPUTIME0(" ");
    }
}

} // namespace vek
