#include "core/density/CycleTestMode.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "core/data/Allocation.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/DensityInputs.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapStatistics.h"
#include "core/phasing/PhaseError.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

void PhaseErrorsAgainst(const Array1<int32_t>& phases, const Array1<int32_t>& reference,
                        const Array1<float>& weights, int32_t n, float& mean, float& weighted) {
    auto& R = Riflessi;
    std::array<float, 4> shift{};
    int count = 0;
    PhaseErrorStatistics(&R.hkl(1, 1), &R.phaseCode(1), &phases(1), &reference(1), n, 1, 0,
                         &weights(1), mean, weighted, count, shift);
    EdmControl.PhaseErrCount = count;
}

namespace {

// Correlation of map with a test map of the same grid; 0 without one.
float TestMapCorrelation(Grid3& map, Grid3& test) {
    if (!test.allocated() || test.size() != map.size() || map.size() == 0)
        return 0.0f;
    float cc = 0;
    MapCorrelation(map.data(), test.data(), cc);
    return cc;
}

} // namespace

void KeepBestCycleWeights(EdmCycleArraysSet& a, int32_t n) {
    auto& R = Riflessi;
    WriteListing(" SelezionaPesi FOMs");
    if (n < 1)
        return;
    PhaseErrorVsReference(0, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), n, 0,
                          &a.FomCycle(1), 0);
    const int32_t pos = static_cast<int32_t>(static_cast<float>(n) * 0.7f);
    if (pos >= 1) {
        std::vector<float> sorted(static_cast<size_t>(n));
        for (int i = 1; i <= n; ++i)
            sorted[static_cast<size_t>(i - 1)] = a.FomCycle(i);
        std::nth_element(sorted.begin(), sorted.begin() + (pos - 1), sorted.end(),
                         std::greater<float>());
        const float t = sorted[static_cast<size_t>(pos - 1)];
        for (int i = 1; i <= n; ++i)
            if (a.FomCycle(i) < t)
                a.FomCycle(i) = 0;
    }
    PhaseErrorVsReference(0, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), n, 0,
                          &a.FomCycle(1), 0);
}

void SelectStrongDifferences(EdmCycleArraysSet& a, int32_t n) {
    const float t = SignedFractionThreshold(a.DiffCoef, n, 1, 0.7f);
    for (int i = 1; i <= n; ++i)
        a.SelWeight(i) = a.DiffCoef(i) > t ? 1.0f : 0.0f;
}

void TestDifferenceMap(const EdmCycleArraysSet& a, int32_t n) {
    Grid3& test = Maptest.MaptestMap4;
    const auto& g = MapGrids.MapGrid;
    const size_t points = static_cast<size_t>(g[0]) * g[1] * g[2];
    if (points == 0 || n < 1)
        return; // no map grid: no test map
    if (test.allocated() && test.size() != points)
        test.Release();
    if (!test.allocated() && test.Allocate(g[0], g[1], g[2]) != 0) {
        ReportAllocationFailure("Maptest Allocation Error", MessageUnit::Listing,
                                " Allcation error");
        return;
    }
    test.fill(0.0f);
    const float f000 = EdmControl.FZero;
    EdmControl.FZero = 0;
    FftPlanPair plans;
    FillFftBox(a.TrueDiffAmp, a.TrueDiffPhase, n, 0, test, plans);
    DestroyFftPlanPair(plans);
    EdmControl.FZero = f000;
}

void CorrelateWithTestMaps(const Array1<float>& coef, int32_t n, float& c1, float& c2) {
    c1 = c2 = 0;
    if (DensityInputs.FqTestMode >= 10 || n < 1)
        return;
    FillFftBox(coef, Riflessi.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    c1 = TestMapCorrelation(Mappa.MapCurrent, Maptest.MaptestRef);
    c2 = TestMapCorrelation(Mappa.MapCurrent, Maptest.MaptestMap4);
}

void CurrentPhaseErrors(const Array1<float>& weights, int32_t n, float& mean, float& weighted) {
    mean = weighted = 0;
    if (n > 0)
        PhaseErrorsAgainst(Riflessi.phaseCurrent, Riflessi.phase2, weights, n, mean, weighted);
}

void WriteFomsLine(int32_t label1, int32_t label2, float c1, float c2, float e1, float e2) {
    auto& ec = EdmControl;
    ec.MaskTestCC = 0, ec.ProteinPointCount = 0, ec.RFree = 0, ec.PhaseShiftMean = 0;
    WriteListing(FortranWrite(
        "(2I3,1X,\"FOMs\",1X,I6,12(1X,F8.3))",
        {label1, label2, ec.PhaseErrCount, c1, c2, 0.0f, e1, e2, 0.0f, 0.0f, 0.0f, 0.0f}));
}

void SelezionaPesiTestLines(EdmCycleArraysSet& a, const CyclePassData& d, int32_t it, int32_t pass,
                            float cc, float measure) {
    auto& R = Riflessi;
    auto& ec = EdmControl;
    const int32_t n = d.n;
    const bool maps = DensityInputs.FqTestMode < 10 && n > 0;
    float c1 = 0, c2 = 0, c3 = 0;
    Array1<float> coef(static_cast<size_t>(std::max(n, 0)));
    for (int i = 1; i <= n; ++i)
        coef(i) = a.FobsStart(i) * a.FomCycle(i);
    CorrelateWithTestMaps(coef, n, c1, c2);
    SelectStrongDifferences(a, n);
    float e1 = 0, e1w = 0, e2 = 0, unused = 0;
    CurrentPhaseErrors(a.SelWeight, n, unused, unused);
    CurrentPhaseErrors(a.FomCycle, n, e1, e1w);
    if (n > 0) {
        const int32_t count = ec.PhaseErrCount;
        PhaseErrorsAgainst(a.DiffPhase, a.TrueDiffPhase, a.SelWeight, n, ec.PhaseErrMean,
                    ec.PhaseErrWeighted);
        PhaseErrorsAgainst(a.DiffPhase, a.TrueDiffPhase, a.FomCycle, n, e2, unused);
        ec.PhaseErrCount = count;
    }
    if (maps) {
        const float f000 = ec.FZero;
        ec.FZero = 0;
        for (int i = 1; i <= n; ++i)
            coef(i) = a.ErrScaled(i) * a.DiffAmp(i);
        FillFftBox(coef, a.DiffPhase, n, 0, Mappa.MapSecond, MapFftPlans.Main);
        c3 = TestMapCorrelation(Mappa.MapSecond, Maptest.MaptestMap4);
        ec.FZero = f000;
    }
    WriteListing(FortranWrite(
        "(A,2I5,7F8.3)", {"cycle DEDM", it, pass, c1, cc, e1, measure, c3, ec.PhaseErrMean, e2}));
    EdmCycleSecondOutput.push_back(
        FortranWrite("(2I8,7F8.3)", {it, pass, c1, cc, e1, measure, c3, ec.PhaseErrMean, e2}));
    if (UnitStream(46) != nullptr)
        WriteRecord(46, EdmCycleSecondOutput.back());
    WriteFomsLine(-it, -EdmCycleState.edmCycle, c1, c2, e1, e1w);
}

} // namespace vek
