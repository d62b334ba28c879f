// Free Lunch in batches on sucrose: the true phases of the reflections to
// 1.1 A extended to the generated reflections to 0.8 A.
#include "DensityTestSupport.h"

#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/NewExpand.h"
#include "core/density/WilsonShells.h"
#include "core/maps/MapGrid.h"
#include "core/phasing/PhaseError.h"
#include "core/reflections/ReflectionSymmetry.h"

#include <cmath>
#include <fstream>

namespace densitytest {
namespace {

class NewExpandRun : public DensityTest {
protected:
    void TearDown() override {
        AllocHistoStuff(2);
        AllocRiflessi(2);
        ReflectionStoreSize.Reset();
        ReflectionCounts.Reset();
        PhaseComparisonSwitches.Reset();
        DensityTest::TearDown();
    }
};

TEST_F(NewExpandRun, SucroseExtendedFrom1p1To0p8Angstrom) {
    SetCellEdges(7.773f, 8.722f, 10.86f, 90, 103, 90);
    InterpretGroup("P 1 21 1");
    struct Row {
        int h, k, l;
        float e, phi, d;
    };
    std::vector<Row> rows;
    {
        std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/sucrose_phases.txt");
        Row r{};
        while (in >> r.h >> r.k >> r.l >> r.e >> r.phi) {
            r.d = 0.5f / std::sqrt(ReflectionS2Of(r.h, r.k, r.l));
            rows.push_back(r);
        }
    }
    ASSERT_EQ(rows.size(), 1573u);
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.d > b.d; });
    int nobs = 0;
    for (const Row& r : rows) nobs += r.d >= 1.1f ? 1 : 0;
    const int ntot = static_cast<int>(rows.size());
    auto& C = ReflectionCounts;
    ReflectionStoreSize.nreflDim = ntot;
    AllocRiflessi(1);
    C.nrefl = nobs;
    C.numbgen = ntot - nobs;
    C.NPhasing = 300;
    C.SizeClass = 2;
    C.PhasesPresent = 1;
    auto& R = Riflessi;
    ReflLimits.S2Limit = 1.0e8f;
    for (int i = 1; i <= ntot; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        Row r = rows[ii - 1];
        int shift = 0, code = 0, sign = 1, same = 0, outside = 0;
        float s2 = 0;
        ReflectionSymmetryInfo(1, r.h, r.k, r.l, shift, code, sign, same, s2, outside);
        int p = (static_cast<int>(std::lround(r.phi)) + shift) * sign % 360;
        if (p <= 0) p += 360;
        R.hkl(1, ii) = r.h, R.hkl(2, ii) = r.k, R.hkl(3, ii) = r.l;
        R.sinTheta2(ii) = s2;
        R.phaseCode(ii) = code;
        R.epsilon(ii) = 1;
        R.phase2(ii) = p;
        const bool measured = i <= nobs;
        R.eObs(ii) = measured ? r.e : 0.0f;
        R.fObs(ii) = R.eObs(ii);
        R.phaseCurrent(ii) = measured ? p : 0;
        R.phaseWeight(ii) = measured ? 1.0f : 0.0f;
    }
    ReflLimits.MaxS2 = 0.25f / (0.8f * 0.8f);
    float d = 0.8f;
    FitGridToSymmetry(d);
    AllocMappa(2);
    AllocMappa(1);
    EdmControl.ProteinFraction = 1.0f;
    AllocHistoStuff(1);
    ASSERT_EQ(SetUpResolutionShells(-1), 0);
    PhaseComparisonSwitches.ReferenceComparison = 1;
    NewExpand(nobs, 1.1f, 0.8f);
    EXPECT_EQ(NewExpandState.extensionMode, 1);
    EXPECT_EQ(NewExpandState.cycles, 50);
    int weighted = 0;
    for (int i = nobs + 1; i <= ntot; ++i) weighted += R.phaseWeight(i) > 0 ? 1 : 0;
    EXPECT_GT(weighted, (ntot - nobs) / 3);
    // The weighted mean phase error of the generated reflections.
    PhaseErrorVsReference(9000, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), ntot, nobs, &R.phaseWeight(1), 0);
    EXPECT_GT(PhaseErrorResult.ComparedReflections, 0);
    EXPECT_LE(PhaseErrorResult.WeightedPhaseError, 60.0f) << Listing();
    // The same at the origin the measured phases fix, counted here.
    double sw = 0, swd = 0;
    for (int i = nobs + 1; i <= ntot; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const int diff = std::abs(R.phaseCurrent(ii) - R.phase2(ii)) % 360;
        sw += R.phaseWeight(ii), swd += R.phaseWeight(ii) * std::min(diff, 360 - diff);
    }
    ASSERT_GT(sw, 0.0);
    EXPECT_LE(swd / sw, 60.0);
}

} // namespace
} // namespace densitytest
