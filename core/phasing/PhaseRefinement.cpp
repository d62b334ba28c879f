// The refinement stage of a phasing block (RefineAndExtendPhases) and the
// close of the DSR of one trial (EndDSR).
#include "core/phasing/PhaseRefinement.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <sstream>

#include "core/crystal/SymmetryData.h"
#include "core/data/CurrentModel.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/data/TrialPhases.h"
#include "core/data/WorkSets.h"
#include "core/maps/FftBox.h"
#include "core/maps/FourierSetup.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/BestTrialRecovery.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/phasing/FinalResultsTables.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/KeptPhaseSets.h"
#include "core/phasing/PhaseDevelopment.h"
#include "core/phasing/PhasingState.h"
#include "core/plot/GraphicsArea.h"
#include "core/refine/BestTrials.h"
#include "core/util/FortranFormat.h"
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

namespace vek {

PhaseRefinementBlock PhaseRefinement;
PhaseRefinementServicesBlock PhaseRefinementServices;

namespace {

std::size_t Z(int32_t i) { return static_cast<std::size_t>(i); }

void Message(std::string_view text, int32_t colour, int32_t group) { AddGraphicsMessageText(text, colour, 2, group); }

void NotAvailableStep(std::string_view what) { WriteListing(" " + std::string(what) + ": not available in this build"); }

bool IsP1() { return SymmetryData.generalPositionCount <= 1 && SymmetryData.centro == 0; }

bool TestMode() { return ReflectionCounts.PhasesPresent == 1; }

std::string Lower(std::string_view w) {
    std::string s;
    for (char c : w) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The phase errors of reflections 1..n after refinement (test mode).
void CompareWithReference(int32_t label, int32_t n) {
    auto& R = PhaseRefinement;
    if (!TestMode() || !PhaseRefinementServices.PhaseErrorVsReference) return;
    PhaseRefinementServices.PhaseErrorVsReference(label, n, R.MeanPhaseError, R.WeightedPhaseError);
}

// The per-set heading of the listing.
void WriteSetHeading(int32_t trial, float efom, float undetermined, int32_t n, float mpe, float wmpe) {
    const auto& R = PhaseRefinement;
    const int32_t u = n > 0 ? static_cast<int32_t>(std::lround(100.0f * undetermined / static_cast<float>(n))) : 0;
    const std::string head = "Set" + FormatI(R.SetCounter, 6) + "  Trial  " + FormatI(trial, 6) + " " + "   eFom =" +
                             std::string(5, ' ') + FormatF(efom, 7, 3);
    WriteListing("");
    if (TestMode()) {
        const std::string errors = FormatF(mpe, 8, 2) + FormatF(wmpe, 8, 2);
        if (u > 0) WriteListing(" " + head + " Undetermined reflections " + FormatI(u, 3) + "%  MPE " + errors);
        else WriteListing(" " + head + "   MPE " + errors);
    } else if (SolvePlan.UseDirectMethods == 1) {
        if (u > 0) WriteListing(head + " Undetermined reflections " + FormatI(u, 3) + "%");
        else WriteListing(head);
        WriteListing("");
    } else {
        WriteListing(" Trial" + FormatI(trial, 5));
    }
}

// The reflection list the model cycles walk (position -> reflection): an
// empty list takes reflections 1..n in store order; a list that a
// procedure built is kept.
void ListEveryReflection(int32_t n) {
    auto& list = Riflessi.reflList;
    n = std::min<int32_t>(n, static_cast<int32_t>(list.size()));
    for (int32_t i = 1; i <= n; ++i)
        if (list(Z(i)) != 0) return;
    for (int32_t i = 1; i <= n; ++i) list(Z(i)) = i;
}

} // namespace

// What the model cycles read beside the phases: the reflections of the
// trial (every reflection the DSR phased) and their list, the scattering
// factors of the species at every reflection, and the expected atoms of
// the peak search.
void PrepareModelCycles() {
    const int32_t n = std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(Riflessi.phaseCurrent.size()));
    LsqCycleState.TrialReflections = n;
    ListEveryReflection(n);
    // The statistical weights of the reflections, where the load of the
    // phasing left none.
    auto& R = Riflessi;
    const int32_t m = std::min<int32_t>({n, static_cast<int32_t>(R.epsilon.size()), static_cast<int32_t>(R.multiplicity.size())});
    for (int32_t i = 1; i <= m; ++i) {
        if (R.epsilon(Z(i)) > 0) continue;
        const int hkl[3] = {R.hkl(1, Z(i)), R.hkl(2, Z(i)), R.hkl(3, Z(i))};
        float eps = 1;
        int mult = 1;
        ReflectionEpsilon(hkl, eps, mult);
        R.epsilon(Z(i)) = eps;
        R.multiplicity(Z(i)) = mult;
    }
    FillScatteringTable();
    if (FourierSetup.ExpectedAtoms <= 0) {
        int32_t control = -1;
        SetUpFourier(control);
        // The peaks of the trial model are its non-hydrogen atoms.
        const float atoms = AtomsInAsymmetricUnit(false);
        if (atoms >= 1.0f) {
            FourierSetup.ExpectedAtoms = std::max(static_cast<int32_t>(std::lround(atoms)), 1);
            FourierSetup.PeakCountTable[0] = 0.6f * static_cast<float>(FourierSetup.ExpectedAtoms);
        }
    }
}

void ReadRefinementDirectives(const std::vector<std::string>& lines, int32_t sizeClass) {
    auto& R = PhaseRefinement;
    R.LsqRequest = -99;
    R.RelaxRequest = -99;
    R.CcMapThreshold = 2.0f;
    R.FinalFomStop = 99.9f;
    R.LastStage = 0;
    R.RestartOption = -1;
    R.SubstructureOrigin = 0;
    for (const auto& line : lines) {
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        const std::string key = Lower(word).substr(0, 4);
        float v = 0;
        const bool value = static_cast<bool>(in >> v);
        if (key == "rela") R.RelaxRequest = 1;
        else if (key == "unre") R.RelaxRequest = -1;
        else if (key == "nols" || key == "nocy") R.LsqRequest = 0;
        else if ((key == "dlsq" || key == "cycl") && value) R.LsqRequest = std::max(static_cast<int32_t>(v), 0);
        else if (key == "ccma" && value) R.CcMapThreshold = v;
        else if (key == "last") R.LastStage = value ? static_cast<int32_t>(v) : 1;
        else if (key == "ripa") R.RestartOption = value ? static_cast<int32_t>(v) : 0;
        else if (key == "rido") R.SubstructureOrigin = 1;
    }
    if (R.LsqRequest != -99) PhasingDriver.AtomicModelSwitch = R.LsqRequest;
    else PhasingDriver.AtomicModelSwitch = sizeClass <= 3 || RunFlags.AnomalousMode != 0 ? -1 : 0;
    // The RELAX switch of the run: P -1 of size class 1 only, unless asked.
    R.RelaxSwitch = SymmetryData.generalPositionCount == 2 && SymmetryData.centro == 1 && sizeClass == 1 ? 1 : 0;
    if (R.RelaxRequest != -99) R.RelaxSwitch = R.RelaxRequest;
}

int32_t NextRelaxSwitch(int32_t current, int32_t s, int32_t sizeClass, int32_t explored, int32_t block,
                        int32_t stopFurtherBlocks, int32_t lastStage, int32_t request, bool p1) {
    int32_t sw = current;
    if (sizeClass <= 3) {
        const int32_t limit = std::clamp(explored / std::max(block + 1, 1), 1, 5);
        if (sw == 0 && limit >= s) sw = 1;
        if (stopFurtherBlocks == 1 || lastStage != 0) sw = -1;
    } else if (sw == 0 && explored >= s) {
        sw = 1;
    }
    if (request == 1) sw = 1;
    else if (request == -1) sw = -1;
    if (p1) sw = -1;
    return sw;
}

bool FinalStageDue(int32_t s, int32_t keptSets, bool lastBlock, bool testMode, float correlation, float ccThreshold,
                   int32_t stopFurtherBlocks) {
    return (s == keptSets && lastBlock) || (testMode && correlation > ccThreshold) || stopFurtherBlocks == 1;
}

void EndDSR(float correlation, int32_t mark) {
    auto& R = PhaseRefinement;
    auto& t = RfacMatrix.TrialChartTable;
    const int32_t block = PhasingDriver.CurrentBlock;
    const int32_t trial = FomInputs.CurrentTrial;
    const bool table = t.allocated() && block >= 1 && block <= static_cast<int32_t>(t.extent(3));
    const int32_t columns = table ? static_cast<int32_t>(t.extent(2)) : 0;
    const int32_t vld = SolveOptions.VldRun;
    int32_t column = 0;
    if (vld == 1) {
        column = trial;
    } else {
        for (int32_t c = 1; c <= std::min(R.ListedTrials, columns) && column == 0; ++c)
            if (std::lround(t(1, c, block)) == trial) column = c;
        // A trial without a column of its own takes a free column rather
        // than the one remembered from another trial.
        for (int32_t c = 1; c <= columns && column == 0; ++c)
            if (!(t(1, c, block) > 0)) {
                column = c;
                t(1, c, block) = static_cast<float>(trial);
                t(2, c, block) = -9999.9f;
                t(4, c, block) = -99.0f;
            }
    }
    if (column >= 1 && column <= columns) {
        R.CurrentColumn = column;
        if (vld == 1) {
            t(1, column, block) = static_cast<float>(trial);
            t(4, column, block) = 100.0f * LsqCycleState.VldBestR;
        } else {
            if (R.ResolutionBias != 0) t(4, column, block) = 100.0f * R.ModelR;
            t(3, column, block) = R.FinalFom;
            t(6, column, block) = R.MeanPhaseError;
            t(7, column, block) = R.WeightedPhaseError;
        }
        if (TestMode())
            WriteListing(" EndDSR" + FormatI(column, 12) + FormatF(t(1, column, block), 16, 7) +
                         FormatF(t(2, column, block), 16, 7) + FormatF(t(3, column, block), 16, 7) +
                         FormatF(t(4, column, block), 16, 7));
        t(8, column, block) = correlation;
    } else {
        // No column of its own and none free: the figures are not filed
        // rather than written over another trial's.
        WriteListing(" EndDSR: trial" + FormatI(trial, 6) + " has no column in the trial table; its figures are not filed");
    }
    if (vld == 0) {
        auto& K = KeptSets;
        K.Trial = trial;
        K.FinalFom = R.FinalFom;
        K.MeanPhaseError = R.MeanPhaseError;
        K.WeightedPhaseError = R.WeightedPhaseError;
        K.AnomalousMode = RunFlags.AnomalousMode;
        KeepBestPhaseSets(1, correlation, mark);
    }
    if (R.FinalFom > R.BestFinalFom) {
        R.BestFinalFom = R.FinalFom;
        R.BestFinalFomTrial = static_cast<float>(trial);
        PhasingDriver.ChartBestFom = R.FinalFom;
        PhasingDriver.ChartBestFomTrial = static_cast<float>(trial);
    }
    if (PhasingDriver.AtomicModelSwitch == 0) {
        ClearStatusFlag(15);
        AtomCounts.AtomCount = 0;
    }
}

namespace {

// Before the final interpretation: the best trial kept by the model cycles
// becomes the current model again when the run had at most one trial or
// the R% of the set just refined is above the best one (during a scan of
// candidate space groups, at the last group only).
void RecoverBestTrialIfWorse() {
    auto& B = BestTrialRecovery;
    auto& L = LsqCycleState;
    const float r = PhaseRefinement.ModelR;
    B.CurrentR = B.CurrentRCopy = r;
    L.BestTrialRecovered = 0;
    int64_t trials = 0;
    for (int32_t b = 1; b <= std::min(SolvePlan.BlockCount, MaxDirectiveBlocks); ++b) trials += SolvePlan.Trials[Z(b - 1)];
    B.TotalTrials = static_cast<int32_t>(std::min<int64_t>(trials, std::numeric_limits<int32_t>::max()));
    const bool restore = B.ScanIndex == 0 ? (B.TotalTrials <= 1 || 100.0f * r > L.BestFigure)
                                          : B.ScanIndex == B.ScannedGroups;
    if (!restore || BestTrials.TrialCount <= 0) return;
    RecoverBestTrial();
    {
        L.BestTrialRecovered = 1;
        L.RFactor = L.PreviousR = B.RestoredR;
        L.TrialNumber = CurrentModelState.ModelTrialNumber;
        PhaseRefinement.ModelR = B.RestoredR;
    }
}

} // namespace

void RefineAndExtendPhases(int32_t& status, int32_t origin, int32_t& stop) {
    auto& R = PhaseRefinement;
    const auto& S = PhaseRefinementServices;
    auto& C = ReflectionCounts;
    const int32_t block = PhasingDriver.CurrentBlock;
    const int32_t sizeClass = SolvePlan.SizeClass > 0 ? SolvePlan.SizeClass : std::max(C.SizeClass, 1);
    const int32_t blockTrials = block >= 1 && block <= SolvePlan.BlockCount ? SolvePlan.Trials[Z(block - 1)] : 0;
    const int32_t explored = block >= 1 && block <= SolvePlan.BlockCount ? SolvePlan.Explored[Z(block - 1)] : 0;
    const bool lastBlock = block >= SolvePlan.BlockCount;
    const bool anomalous = RunFlags.AnomalousMode != 0;

    // The kept phase sets of the block.
    const int32_t capacity = static_cast<int32_t>(InitialPhases.keptValue.size());
    int32_t count = 0;
    if (capacity > 0) {
        Array1<float> values(Z(capacity));
        Array1<int32_t> order(Z(capacity));
        FetchKeptValues(values, order, count);
        count = std::min(count, capacity);
    }
    float cc = 0.0f;
    R.KeptSetCount = R.RestartOption > 0 ? std::min(count, 1) : count;
    R.ListedTrials = std::min(blockTrials, MaxExploredTrials);
    const int32_t entryTrial = FomInputs.CurrentTrial;
    const int32_t fast = SolvePlan.FastSwitch;
    SolvePlan.FastSwitch = 0;
    stop = 0;
    if (!FinalPhases.allocated) AllocFinalPhases(1, C.nrefl, KeptSetCapacity);
    if (R.RecycleUnit == 0 && SolvePlan.UseDirectMethods == 1) {
        WriteListing("");
        WriteListing(" " + std::string(78, '+'));
        WriteListing("");
        WriteListing(" Extending phases for Block #" + FormatI(block, 2));
    }

    int32_t finalSet = 0;
    for (int32_t s = 1; s <= R.KeptSetCount; ++s) {
        ++R.SetCounter;
        CountDsrProgressSteps();
        DsrProgress.StepCount = std::abs(DsrProgress.StepCount);
        FomInputs.CurrentTrial = -s;
        Riflessi.phaseCurrent.fill(0);
        Riflessi.phaseWeight.fill(0.0f);
        if (!SelectKeptTrialSet(C.NPhasing)) break;
        const auto& F = DevelopmentState.TrialFigures;
        FomInputs.CurrentTrial = static_cast<int32_t>(std::lround(F[9]));
        if (R.RestartOption > 0) FomInputs.CurrentTrial = 1;
        const int32_t trial = FomInputs.CurrentTrial;
        const int32_t n = std::min<int32_t>(C.NPhasing, static_cast<int32_t>(Riflessi.phaseCurrent.size()));
        if (R.RecycleUnit == 0) WriteSetHeading(trial, F[4], F[5], n, F[6], F[7]);
        if (R.LastStage < 3 && R.RecycleUnit == 0)
            for (std::size_t i = Z(std::max(n, 0)) + 1; i <= Riflessi.phaseCurrent.size(); ++i) {
                Riflessi.phaseCurrent(i) = 0;
                Riflessi.phaseWeight(i) = 0.0f;
            }
        if (SolvePlan.Verbose == 1) CompareWithReference(7771, n);
        if (sizeClass <= 3 && R.ResolutionBias == 0) ShowDsrProgressTitle();

        // The refinement.
        R.FinalFom = F[4];
        R.MeanPhaseError = F[6];
        R.WeightedPhaseError = F[7];
        if (R.SubstructureOrigin == 1) {
            auto& t = RfacMatrix.TrialChartTable;
            if (t.allocated() && block <= static_cast<int32_t>(t.extent(3)))
                for (int32_t c = 1; c <= std::min<int32_t>(R.ListedTrials, static_cast<int32_t>(t.extent(2))); ++c)
                    if (std::lround(t(1, c, block)) == trial) R.CurrentColumn = c;
        } else {
            if (R.LastStage < 3 && R.RecycleUnit == 0 && SolvePlan.NoDsr == 0) {
                if (!S.ImproveDsr) {
                    NotAvailableStep("Direct-space refinement of the phases");
                    status = -1;
                    return;
                }
                LsqCycleState.FinalFom = R.FinalFom;
                S.ImproveDsr(stop, cc, status);
                if (stop == 1 || status == -1) return;
                if (status == -2) {
                    status = 0;
                    continue;
                }
                R.FinalFom = LsqCycleState.FinalFom;
            }
            ClearStatus();
            if (origin == 0)
                R.RelaxSwitch = NextRelaxSwitch(R.RelaxSwitch, s, sizeClass, explored, block, R.StopFurtherBlocks,
                                                R.LastStage, R.RelaxRequest, IsP1());
            if (R.StopFurtherBlocks == 1 && SolvePlan.AutomaticRoute != 2 && !anomalous && sizeClass > 3) {
                if (S.PostDsr) S.PostDsr(C.NPhasing, cc, stop, status);
                else NotAvailableStep("Post-DSR refinement (PostDSR)");
                if (stop == 1 || status < 0) return;
            }
            CompareWithReference(0, n);
            R.StatisticsLine = {R.FinalFom, R.MeanPhaseError, R.WeightedPhaseError, cc, 0.0f};
            R.RelaxApplied = 0.0f;
            EndDSR(cc, 0);
        }

        if (stop == 1) {
            stop = 0;
            R.StopFurtherBlocks = 0;
        } else if (PhasingDriver.AtomicModelSwitch != 0 && R.ResolutionBias == 0) {
            // The model cycles.
            R.StopFurtherBlocks = 0;
            if (!S.DiagonalLsqCycles) {
                NotAvailableStep("Least-squares refinement of the trial model (DiagonalLsqCycles)");
                WriteListing(" The refined phases are kept as a phase set.");
            } else {
                float r = R.ModelR;
                float fom = R.FinalFom;
                LsqCycleState.ProcedureStop = 0;
                PrepareModelCycles();
                S.DiagonalLsqCycles(status, R.RelaxSwitch == 1 ? 2 : 1, r, fom, stop);
                if (anomalous && status == -1234) status = 0;
                if (status < 0 || stop == 1) return;
                R.ModelR = r;
                if (LsqCycleState.ProcedureStop != 0) R.StopFurtherBlocks = 1;
            }
        } else if (PhasingDriver.AtomicModelSwitch == 0 && R.RelaxSwitch == 1) {
            const int32_t saved = R.RelaxSwitch;
            if (!S.Relax) {
                NotAvailableStep("Translation search of the phase set (RELAX)");
            } else {
                CompareWithReference(0, n);
                S.Relax(status, stop);
                if (stop == 1) return;
            }
            R.RelaxSwitch = saved;
        }

        if (TestMode()) {
            WriteListing("");
            std::string line = " SET " + FormatI(R.SetCounter, 6) + " TRIAL " + FormatI(trial, 6) + " FFom =" +
                               FormatF(R.FinalFom, 7, 3) + " MPE (MPEw)" + FormatF(R.MeanPhaseError, 7, 2) +
                               FormatF(R.WeightedPhaseError, 7, 2) + " CC =" + FormatF(cc, 7, 3) + " RES =" +
                               FormatF(C.ResolutionLimit, 6, 2);
            if (R.RelaxApplied >= 0.9f) line += " (Relax)";
            WriteListing(line);
        }
        if (sizeClass > 3) R.StopFurtherBlocks = R.FinalFom >= R.FinalFomStop ? 1 : 0;
        if (!FinalStageDue(s, R.KeptSetCount, lastBlock, TestMode(), cc, R.CcMapThreshold, R.StopFurtherBlocks))
            continue;
        // The final stage.
        R.StopFurtherBlocks = 1;
        if (PhasingDriver.AtomicModelSwitch != 0) {
            WriteFinalResultsTable(6, 0);
            if (RunFlags.AnomalousMode != 1) {
                WriteListing("");
                WriteListing(" " + std::string(78, '+'));
                WriteListing("");
                WriteListing(std::string(19, ' ') + "***   Final interpretation  ***");
                WriteListing("");
            }
            RecoverBestTrialIfWorse();
            if (S.InterpretPeaks) S.InterpretPeaks();
            else NotAvailableStep("Crystal-chemical interpretation of the peaks");
            if (S.FinalOutputSection) S.FinalOutputSection();
            else NotAvailableStep("Output section of the final model");
            finalSet = s;
        }
        break;
    }

    // The end sequence.
    if (DsrProgress.DisplayMode != 0 || RunFlags.GraphicsWanted != 0) {
        const int32_t group = 3;
        Message("<big><b>Phase refinement and extension:</b></big>", MessageColours.Word(5), group);
        if (PhasingDriver.AtomicModelSwitch != 0) {
            Message("The best trials have the lowest values of the ratio R% / f FOM.", MessageColours.Word(3), group);
        } else {
            Message("The best trials have the highest values of Final FOM.", MessageColours.Word(3), group);
        }
    }
    if (PhasingDriver.AtomicModelSwitch == 0 && R.BestFinalFom > R.FinalFomStop) {
        const std::string found = "Final FOM greater than " + FormatF(R.FinalFomStop, 7, 3) + " - Candidate solution found.";
        WriteListing("");
        WriteListing(" " + found);
        WriteListing(" --- Procedure stops ---");
        Message(found, MessageColours.Word(13), 3);
        Message("--- Procedure stops ---", MessageColours.Word(13), 3);
    }
    WriteListing("");
    WriteListing(" " + std::string(78, '+'));
    WriteListing("");
    SolvePlan.FastSwitch = fast;
    R.SetIndex = finalSet > 0 ? finalSet : R.KeptSetCount;
    R.SolutionTrial = FomInputs.CurrentTrial;
    FomInputs.CurrentTrial = entryTrial;
    DestroyFftPlans();
}

} // namespace vek
