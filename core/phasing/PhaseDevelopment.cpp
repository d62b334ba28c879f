#include "core/phasing/PhaseDevelopment.h"

#include <algorithm>
#include <cmath>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/data/WorkSets.h"
#include "core/reflections/StoredList.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/phasing/P1Switch.h"
#include "core/reflections/CellContent.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PhasingState.h"
#include "core/plot/GraphicsArea.h"
#include "core/plot/ProgressPlots.h"
#include "core/util/FortranFormat.h"
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"
#include "core/util/Text.h"
#include "core/util/Timers.h"

namespace vek {

DevelopmentStateBlock DevelopmentState;
DevelopmentServicesBlock DevelopmentServices;

namespace {

int32_t HeadingColour() { return MessageColours.Word(5); }
int32_t WarningColour() { return MessageColours.Word(13); }

void Message(std::string_view text, int32_t colour, int32_t group) { AddGraphicsMessageText(text, colour, 2, group); }

std::string LeftJustified(int32_t value, int width) {
    std::string s = FormatI(value, width);
    const auto p = s.find_first_not_of(' ');
    return p == std::string::npos ? s : s.substr(p);
}

void NotAvailableStep(std::string_view what) {
    WriteListing(" " + std::string(what) + ": not available in this build");
}

} // namespace

void DevelopSetUp() {
    MapModule.GridStep = 0;
    FomInputs.P1Working = 0;
    // The expected atoms per asymmetric unit of the cell content, at least
    // one per species.
    P1State.ExpectedAtomCount = std::max(static_cast<int32_t>(std::lround(CellAnalysis.AtomsPerAsu)), CrystalData.nSpecies);
    AtomCounts.AtomCount = P1State.ExpectedAtomCount;
    AllocAtomi(1);
    SetIndexCodeStrides(ReflectionCounts.HklMax[0], ReflectionCounts.HklMax[1], ReflectionCounts.HklMax[2]);
    AllocIsr(1);
    ChooseFftGrid();
    AllocMappa(1);
    AllocHistoStuff(1);
    SetFreeOriginCount(1);
    FomInputs.VerboseListing = 1;
}

bool SelectKeptTrialSet(int32_t nstr) {
    (void)nstr;
    auto& D = DevelopmentState;
    const int32_t capacity = static_cast<int32_t>(InitialPhases.keptValue.size());
    if (capacity < 1) return false;
    Array1<float> values(static_cast<std::size_t>(capacity));
    Array1<int32_t> order(static_cast<std::size_t>(capacity));
    int32_t count = 0;
    FetchKeptValues(values, order, count);
    count = std::min(count, capacity);
    int32_t best = 0;
    for (int32_t k = 1; k <= count; ++k)
        if (best == 0 || values(static_cast<std::size_t>(k)) > values(static_cast<std::size_t>(best))) best = k;
    if (best == 0 || values(static_cast<std::size_t>(best)) <= 0) return false;
    values(static_cast<std::size_t>(best)) -= 10000.0f;
    StoreKeptValues(values, order, count);
    const int32_t slot = order(static_cast<std::size_t>(best));
    if (slot < 1 || slot > static_cast<int32_t>(InitialPhases.initialPhases.size())) return false;
    TrialFigures figures{};
    KeepTrialPhases(2, slot, figures, Riflessi.phaseWeight, Riflessi.phaseCurrent);
    for (std::size_t k = 0; k < D.TrialFigures.size(); ++k) D.TrialFigures[k] = figures[k].f();
    FomInputs.CurrentTrial = slot;
    D.KeptSetIndex = best;
    return true;
}

int32_t AnnouncedDsrIterations(int32_t s, int32_t p1Working, int32_t importKind) {
    const auto& D = DevelopmentState;
    const int32_t P = D.DsrStageLength * D.DsrInnerCycles;
    int32_t x = 0;
    if (p1Working == 1 && s > 3) {
        x = P;
    } else {
        if (s <= 1) {
            x = 7 * D.DsrCyclesA;
        } else if (s <= 3) {
            x = 7 * D.DsrCyclesA + P;
        } else {
            const int32_t m = D.ModelStageCount <= 0 ? 0 : (s == 4 ? 2 : 3);
            x = 6 * D.DsrCyclesA + P + m * D.DsrCyclesB;
        }
        if (s != 1 && D.DsrExtraStage == 1 && D.DsrStepLength != 0) x += P / D.DsrStepLength;
        if (importKind == 1) x = D.DsrStepLength;
    }
    return std::abs(x);
}

void InitialPhasingAndExtension(int32_t mode, int32_t& status) {
    auto& D = DevelopmentState;
    const auto& S = DevelopmentServices;
    const int32_t nstr = ReflectionCounts.NPhasing;
    int32_t group = mode == 0 ? 1 : 2;
    int32_t stop = 0;

    if (S.Banner) S.Banner("Develop");
    if (S.Reload) {
        S.Reload(status);
    } else {
        AllocRiflessi(2);
        RestoreReflectionCounts();
        AllocRiflessi(1);
        LoadReflectionArrays(status, 3);
    }
    if (status < 0) return;

    if (mode == 0) {
        group = 1;
        FomInputs.P1Working = 0;
        if (S.DevelopSetup) S.DevelopSetup();
        else DevelopSetUp();
        FomInputs.VerboseListing = 1;
        Message("<big><b>Initial phasing:</b></big>", HeadingColour(), group);
    }
    RedrawTrialPlots();
    DestroyFftPlans();
    D.MapCcResult = 0;
    const int32_t capacity = static_cast<int32_t>(InitialPhases.keptValue.size());
    Array1<float> values(static_cast<std::size_t>(std::max(capacity, 0)));
    Array1<int32_t> order(static_cast<std::size_t>(std::max(capacity, 0)));
    int32_t count = 0;
    if (capacity > 0) FetchKeptValues(values, order, count);
    D.KeptSetCount = count;

    if (DataStatusFlags(FlagKeptInitialPhases) < 1) {
        ShowMessage("ERROR", "No sets of phases available", MessageKinds.MsgError);
        status = -1;
        return;
    }
    bool open = false;
    for (int32_t k = 1; k <= std::min(count, capacity); ++k) open = open || values(static_cast<std::size_t>(k)) > 0;
    if (!open) {
        Message("All sets have been already examined. Program stops", WarningColour(), group);
        ShowMessage("Info", "All sets have been already examined. Program stops", 1);
        status = -1;
        return;
    }
    if (D.LauncherStrategy == 2)
        Message("Only one of the " + LeftJustified(D.KeptSetCount, 5) + " requested trials will be processed", -1, group);

    D.FastSwitch = 0;
    if (D.ReducedSubstructureSet == 0)
        Message("The Electron Density Modification procedure will be performed.", -1, group);
    int32_t n = FomInputs.WorkingReflectionCount;
    if (D.ReducedSubstructureSet == 1) n /= 3;
    Message("For each selected trial, " + LeftJustified(n, 10) + " reflections are used to locate and refine the ", -1,
            group);
    Message("anomalous substructure.", -1, group);
    ++group;
    Message("<big><b>Phase refinement and extension:</b></big>", HeadingColour(), group);
    D.PhasingStage = 2;
    D.PhasingStage = 3;
    D.CurrentSet = 1;
    FomInputs.DsrIterationCount = 0;
    D.DsrIterationTotal = AnnouncedDsrIterations(ReflectionCounts.SizeClass, FomInputs.P1Working, FomInputs.ImportKind);

    FomInputs.CurrentTrial = -1;
    D.KeptSetIndex = 0;
    Riflessi.phaseCurrent.fill(0);
    Riflessi.phaseWeight.fill(0.0f);
    if (!SelectKeptTrialSet(nstr)) {
        Message("All sets have been already examined. Program stops", WarningColour(), group);
        ShowMessage("Info", "All sets have been already examined. Program stops", 1);
        status = -1;
        return;
    }
    FomInputs.CurrentTrial = static_cast<int32_t>(std::lround(D.TrialFigures[9]));
    const bool reference = FomInputs.ReferencePhasesFlag == 1;
    if (reference && D.PhasingStrategy != 0 && S.MapCorrelation) {
        D.TrialFigures[0] = S.MapCorrelation(nstr);
        D.TrialFigures[1] = S.MapCorrelation(FomInputs.WorkingReflectionCount);
    }
    const float share = nstr > 0 ? 100.0f * D.TrialFigures[5] / static_cast<float>(nstr) : 0.0f;
    const int32_t u = static_cast<int32_t>(std::lround(share));
    D.FomTotal = D.TrialFigures[4];
    std::string line = " Set" + FormatI(D.CurrentSet, 6) + "  Trial" + FormatI(FomInputs.CurrentTrial, 6) + "   cFom =" +
                       FormatF(D.TrialFigures[4], 7, 3);
    const std::string errors = FormatF(D.TrialFigures[6], 6, 2) + FormatF(D.TrialFigures[7], 6, 2);
    const int32_t undetermined = static_cast<int32_t>(std::lround(D.TrialFigures[5]));
    if (u >= 1)
        line += reference ? "  UnDet " + FormatI(u, 4) + "%  MPE " + errors : "   UnDet " + FormatI(u, 4) + "%";
    else
        line += reference ? "  UnDet " + FormatI(undetermined, 4) + "   MPE " + errors : "   UnDet " + FormatI(undetermined, 4);
    WriteListing(line);

    if (D.PhasingStrategy == 0) {
        for (std::size_t i = static_cast<std::size_t>(std::max(nstr, 0)) + 1; i <= Riflessi.phaseCurrent.size(); ++i)
            Riflessi.phaseCurrent(i) = 0;
        for (std::size_t i = static_cast<std::size_t>(std::max(nstr, 0)) + 1; i <= Riflessi.phaseWeight.size(); ++i)
            Riflessi.phaseWeight(i) = 0.0f;
        D.IndexLimitSwitch = 0;
        if (FomInputs.VerboseListing == 1 && reference && S.PhaseErrorVsReference)
            S.PhaseErrorVsReference(7771, FomInputs.WorkingReflectionCount);
    }

    RefreshPlot();
    if (D.ReducedSubstructureSet == 1) {
        const auto& chart = RfacMatrix.TrialChartTable;
        const int32_t block = PhasingDriver.CurrentBlock;
        for (int32_t r = 1; r <= PhasingDriver.ChartRowCount; ++r)
            if (chart.extent(1) >= 1 && chart.extent(2) >= r && chart.extent(3) >= block && block >= 1 &&
                std::lround(chart(1, r, block)) == FomInputs.CurrentTrial)
                D.ChartRowOfTrial = r;
    } else {
        if (D.SkipDsrSwitch == 0) {
            if (!S.ImproveDsr) {
                NotAvailableStep("Direct-space refinement of the phases");
                status = -1;
                return;
            }
            S.ImproveDsr(stop, D.MapCcResult, status);
            if (stop == 1) return;
        }
        if (S.EndDsr) S.EndDsr(D.MapCcResult);
    }

    if (PhasingDriver.AtomicModelSwitch == 0) {
        D.SolutionState = 1;
    } else {
        if (D.SolutionState == 0) {
            if (!S.DiagonalLsqCycles) {
                NotAvailableStep("Least-squares refinement of the model");
                status = -1;
                return;
            }
            float residual = 0, fom = FomState.TrialFom;
            S.DiagonalLsqCycles(status, D.RecyclingProcedure == 1 ? 2 : 1, residual, fom, stop);
            if (status == -1234) status = 0;
            if (status < 0 || stop == 1) return;
        }
        D.SolutionState = 1;
        WriteListing("");
        WriteListing(" " + std::string(78, '+'));
        WriteListing("");
        WriteListing("");
        WriteListing(std::string(19, ' ') + "***   Final interpretation  ***");
        WriteListing("");
        if (S.FinalInterpretation) S.FinalInterpretation();
        else NotAvailableStep("Crystal-chemical interpretation of the peaks");
    }

    Message(mode == 1 ? "At the end of the procedure 1 substructure model have been stored."
                      : "At the end of the procedure 1 more substructure model have been stored.",
            -1, group);
    Message("The best trials will have the smallest value of the ratio R% / f FOM.", HeadingColour(), group);
    WriteListing("");
    WriteListing(" " + std::string(78, '+'));
    DestroyFftPlans();
    CPUTIME(" ", 0);
    D.CpuTimeText = std::string(Trimmed(ShortText).substr(0, 60));
    DrawFomStatistics(0, 0);
    RefreshPlot();
    PumpGuiEvents();
    if (S.PrintTrialResultsTable) S.PrintTrialResultsTable();
    if (!S.PngName.empty()) SavePlotPng(S.PngName);
}

} // namespace vek
