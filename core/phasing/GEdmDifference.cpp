// Difference EDM: the heavy-atom model step of the direct-space refinement
// followed by the EDM cycles on its phases.
#include "core/phasing/GEdm.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/DensityInputs.h"
#include "core/density/EdmCycles.h"
#include "core/density/EdmWorkArrays.h"
#include "core/density/FreeSet.h"
#include "core/density/HistogramLibrary.h"
#include "core/density/SolventEnvelope.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/phasing/DsrState.h"
#include "core/phasing/HeavyAtomFourierRefinement.h"
#include "core/phasing/PhaseError.h"
#include "core/reflections/AbsoluteScale.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vek {

DifferenceEdmStateBlock DifferenceEdmState;

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

// The output level and the test-mode switch as they were at entry, put
// back whatever way the step ends.
class DifferenceEdmScope {
public:
    DifferenceEdmScope() : level_(DensityInputs.OutputLevel), test_(ReflectionCounts.PhasesPresent) {}
    ~DifferenceEdmScope() {
        DensityInputs.OutputLevel = level_;
        ReflectionCounts.PhasesPresent = test_;
    }
    DifferenceEdmScope(const DifferenceEdmScope&) = delete;
    DifferenceEdmScope& operator=(const DifferenceEdmScope&) = delete;
    int32_t level() const { return level_; }
    int32_t test() const { return test_; }

private:
    int32_t level_, test_;
};

float MeanWeight(int32_t n) {
    double s = 0;
    for (int32_t i = 1; i <= n; ++i) s += Riflessi.phaseWeight(U(i));
    return n > 0 ? static_cast<float>(s / n) : 0.0f;
}

void Report(DsrContext& ctx, int32_t label, int32_t n) {
    if (ctx.Settings.ReferenceCompare == 0 || n < 1) return;
    DsrPhaseErrorLine(ctx, label, n, "");
}

// The heavy atoms the cell content promises per asymmetric unit.
float HeavyAtomCount(const DsrContext& ctx, bool cycleVariant) {
    const auto& cd = CrystalData;
    const auto& S = SymmetryData;
    const int32_t last = cd.nSpecies > 0 ? cd.speciesZ(U(cd.nSpecies)) : 0;
    const int32_t zt = ctx.Settings.HeavyAtomCount > 0 && last >= 20 ? 20 : 10;
    int64_t h = 0;
    for (int32_t s = 1; s <= cd.nSpecies; ++s)
        if (cd.speciesZ(U(s)) >= zt) h += cd.speciesInCell(U(s));
    const float p = static_cast<float>(std::max(S.opCount, 1) * (1 + S.centro)) * std::max(S.latticeMultiplicity, 1.0f);
    float count = static_cast<float>(std::lround(static_cast<float>(h) / p));
    if (cycleVariant && count < 0.5f) count = static_cast<float>(ctx.Settings.ExpectedAtoms / 10);
    WriteListing(ListWrite({"prova", count, static_cast<int32_t>(h), zt}));
    return count;
}

void AtomSetUp() {
    auto& D = DifferenceEdmState;
    D.edmKind = 20;
    float b = ReflectionCounts.WilsonB;
    if (ReflectionCounts.WilsonK < 0) b = 3.0f;
    if (b < 0) b = 0.1f;
    if (!Atomi.Exists()) return;
    for (std::size_t i = 1; i <= Atomi.AtBiso.size(); ++i) Atomi.AtBiso(i) = b, Atomi.AtCode(i) = 0;
}

struct Variant {
    bool cycle = false;
    bool atomSetUp = false, edmSetUp = false;
    int32_t firstLabel = 1, laterLabel = 1;
};

void Run(DsrContext& ctx, int32_t nLead, int32_t& peakStatus, int32_t slot, int32_t& sfStatus, const Variant& v) {
    auto& R = Riflessi;
    auto& C = ReflectionCounts;
    auto& D = DifferenceEdmState;
    ctx.FitColumns();
    const int32_t run = ctx.DsrIteration;
    if (run > 5) return;
    DifferenceEdmScope scope;
    DensityInputs.OutputLevel = 2;
    const int32_t n = std::clamp(C.nrefl, 0, DsrStoreCount());
    nLead = std::clamp(nLead, 0, n);
    D.meanWeightBefore = MeanWeight(n);
    D.ranEdm = 0;
    // 4. The EDM map kept.
    AllocMaptest(1);
    Grid3& kept = Maptest.MaptestMap1;
    if (Mappa.MapCurrent.allocated() && kept.size() == Mappa.MapCurrent.size()) kept = Mappa.MapCurrent;
    if (ctx.Settings.ReferenceCompare != 0) {
        WriteListing("");
        WriteListing("     HAFR  MODULE (Heavy-Atoms reduced real-space Fourier Refinement)");
        WriteListing("");
    }
    // 7-8. The expected heavy atoms.
    float expected = 0;
    if (run >= 1) {
        expected = static_cast<float>(run) / 10.0f * static_cast<float>(ctx.Settings.ExpectedAtoms);
    } else {
        if (v.atomSetUp) AtomSetUp();
        expected = HeavyAtomCount(ctx, v.cycle);
    }
    if (slot >= 1 && slot <= 10) D.expectedAtoms[U(slot - 1)] = expected;
    // 9-12. The Fourier of the leading reflections and its peaks.
    const int32_t nUse = v.cycle ? nLead : static_cast<int32_t>(0.55f * static_cast<float>(nLead));
    if (v.cycle) {
        for (std::size_t i = U(nLead) + 1; i <= R.phaseWeight.size(); ++i) R.phaseWeight(i) = 0;
        for (std::size_t i = U(nLead) + 1; i <= R.phaseCurrent.size(); ++i) R.phaseCurrent(i) = 0;
    }
    Report(ctx, v.firstLabel, nLead);
    for (int32_t i = 1; i <= nLead; ++i) ctx.MapCoef(U(i)) = R.phaseWeight(U(i)) * R.eObs(U(i));
    FillFftBox(ctx.MapCoef, R.phaseCurrent, nUse, 0, Mappa.MapCurrent, MapFftPlans.Main);
    const float steer = slot == 1 ? expected : D.expectedAtoms[0];
    const int32_t limit = std::clamp(static_cast<int32_t>(std::lround(steer)), 1, std::max(ctx.Settings.ExpectedAtoms, 1));
    MapPeaks(limit, ctx.Settings.SizeClass, peakStatus);
    if (peakStatus < 0) return;
    // 14. Structure factors of the peaks.
    int32_t stop = 0;
    ModelStructureFactorCycle(ctx, 1, nUse, stop);
    sfStatus = 0;
    // The EDM cycles start from the model's amplitudes.
    for (int32_t i = 1; i <= std::min<int32_t>(nUse, static_cast<int32_t>(R.fCalc.size())); ++i) R.fCalc(U(i)) = ctx.Ecalc(U(i));
    if (DensityInputs.OutputLevel > 0) {
        Report(ctx, v.laterLabel, nUse);
    }
    DensityInputs.OutputLevel = scope.level();
    if (GEdmServices.WriteRoutineBanner) GEdmServices.WriteRoutineBanner("Difference EDM");
    else WriteListing(" Difference EDM");
    // 17. Free sets, the same at every call.
    DrawFreeSetNumbers(R.freeFlag, n, 1.0f);
    for (int32_t i = 1; i <= n; ++i) {
        if (U(i) <= R.freeSetFlag.size()) R.freeSetFlag(U(i)) = 0;
        if (U(i) <= FreeSetColumns.FreeFcalc.size()) FreeSetColumns.FreeFcalc(U(i)) = 0;
    }
    // 18. The grid of the data resolution.
    float s2max = -std::numeric_limits<float>::max();
    for (int32_t i = 1; i <= n; ++i) s2max = std::max(s2max, R.sinTheta2(U(i)));
    ReflLimits.MaxS2 = s2max;
    const float d = s2max > 0 ? 0.5f / std::sqrt(s2max) : 0.0f;
    WriteListing(ListWrite({"Res=", d}));
    AllocMappa(2);
    float step = d;
    FitGridToSymmetry(step);
    AllocMappa(1);
    // 19-20. The EDM set-up and settings.
    auto& ec = EdmControl;
    if (v.edmSetUp) {
        WilsonScaleAndB();
        ReadHistogramLibrary();
        SetOrthogonalisationMatrices();
        DestroyFftPlans();
        ec.HistogramMatchingSwitch = 1;
        ec.MacrocycleCount = 1;
        ec.MacrocycleCycles[1] = 20;
    }
    ec.EdmMapMode = 2, ec.FreeRMode = 0, ec.RealSpaceFreeR = 1, ec.RecyclingStage = 1;
    ec.RecyclingOption = 1, ec.WeightOption = 1, ec.SigmaAMode = 1;
    ec.ProteinSphereRadius = 4.0f, ec.SolventSphereRadius = 4.0f;
    ec.ProteinSphereCentre[0] = EdmControlBlock::kCentreNotChosen, ec.SolventSphereCentre[0] = EdmControlBlock::kCentreNotChosen;
    ec.RFree = 0, ec.PhaseShiftMean = 0, ec.TestMapCC = 0, ec.MaskTestCC = 0;
    if (EdmWork.StartPhases.allocated())
        for (int32_t i = 1; i <= std::min<int32_t>(n, static_cast<int32_t>(EdmWork.StartPhases.size())); ++i)
            EdmWork.StartPhases(U(i)) = R.phaseCurrent(U(i)), EdmWork.StartWeights(U(i)) = R.phaseWeight(U(i));
    const auto& g = MapGrids.MapGrid;
    EdmWorkSizes.SphereTermWidth = 2;
    EdmWorkSizes.SphereTermCount = 2 * static_cast<int64_t>(CountReflectionsInSphere());
    EdmWorkSizes.FftBoxSize = static_cast<int64_t>(g[0]) * g[1] * (g[2] + 2);
    // 21. The index table of the store.
    AllocIsr(2);
    SetIndexCodeStrides(C.HklMax[0], C.HklMax[1], C.HklMax[2]);
    AllocIsr(1);
    // 22. The EDM cycles, outside test mode.
    C.PhasesPresent = 0;
    int32_t mode = std::abs(D.edmKind);
    EdmCycles(mode);
    C.PhasesPresent = scope.test();
    D.ranEdm = 1;
    D.meanWeightAfter = MeanWeight(n);
    WriteListing(ListWrite({"PESO ", D.meanWeightBefore, D.meanWeightAfter}));
    // 24. The standard grid and the EDM map of the entry.
    AllocMappa(2);
    ChooseFftGrid();
    AllocMappa(1);
    if (kept.allocated() && kept.size() == Mappa.MapCurrent.size()) Mappa.MapCurrent = kept;
    AllocMaptest(2);
}

} // namespace

void DifferenceEdm(DsrContext& ctx, int32_t nLead, int32_t& peakStatus, int32_t slot, int32_t& sfStatus) {
    Variant v;
    const bool first = ctx.DsrIteration == 0 && ctx.Cycle.CycleIndex == 1;
    v.atomSetUp = first;
    v.edmSetUp = first && ctx.Cycle.StageIndex == 1;
    Run(ctx, nLead, peakStatus, slot, sfStatus, v);
}

void DifferenceEdm_Cycle(DsrContext& ctx, int32_t nLead, int32_t& callCount, int32_t slot, int32_t& sfStatus,
                         int32_t& peakStatus) {
    ++callCount;
    Variant v;
    v.cycle = true;
    v.atomSetUp = v.edmSetUp = callCount == 1;
    v.firstLabel = 88, v.laterLabel = 99;
    Run(ctx, nLead, peakStatus, slot, sfStatus, v);
}

} // namespace vek
