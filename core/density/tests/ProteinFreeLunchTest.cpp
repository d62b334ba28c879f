// The phase improvement on real protein data: the mdm2 structure factors
// (P 65 2 2, 4hg7) with the model phases moved by 50 degrees r.m.s.
// (PHIB, FOM 0.683) to 3.0 A as the measured set, the reflections between
// 3.0 and 2.6 A as generated reflections; the deposited model's phases
// (PUB) are the reference.
#include "DensityTestSupport.h"

#include "core/crystal/CrystalData.h"
#include "core/data/EdmControl.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/EdmWorkArrays.h"
#include "core/density/FreeLunch.h"
#include "core/density/PhaseImprovementDriver.h"
#include "core/density/WeightChannelling.h"
#include "core/density/WeightHistogramMatching.h"
#include "core/maps/MapGrid.h"
#include "core/phasing/PhaseError.h"
#include "core/reflections/AbsoluteScale.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/MtzReading.h"
#include "core/reflections/ReflectionSymmetry.h"

#include <algorithm>
#include <cmath>

namespace densitytest {
namespace {

class ProteinFreeLunch : public DensityTest {
protected:
    int nobs_ = 0, ntot_ = 0;
    void SetUp() override {
        DensityTest::SetUp();
        PhaseImprovementInputs.Reset();
        VldFreeLunchState.Reset();
        TargetHistogram.Reset();
        WeightReference.Reset();
        AbsoluteScale.Reset();
        CellAnalysis.Reset();
    }
    void TearDown() override {
        SaveReflectionArrays(2);
        AllocHistoStuff(2);
        AllocRiflessi(2);
        AllocMaptest(2);
        ReflectionStoreSize.Reset();
        ReflectionCounts.Reset();
        PhaseImprovementInputs.Reset();
        WeightReference.Reset();
        AbsoluteScale.Reset();
        CellAnalysis.Reset();
        DensityTest::TearDown();
    }
    // Mean phase error (degrees) of reflections first+1..last against the
    // reference phases at the origin of the data, unweighted.
    static double MeanError(int first, int last) {
        const auto& R = Riflessi;
        double s = 0;
        int n = 0;
        for (int i = first + 1; i <= last; ++i) {
            const int diff = std::abs(R.phaseCurrent(i) - R.phase2(i)) % 360;
            s += std::min(diff, 360 - diff), ++n;
        }
        return n > 0 ? s / n : -1;
    }
    bool Load(float dObs) {
        MtzColumnSet set;
        int status = 0;
        ReadMtzColumns(std::string(VEK_SOURCE_DIR) + "/core/run/tests/fixtures/mdm2_phases.mtz",
                       {"H", "K", "L", "PUB", "FP", "SIGFP", "PHIB", "FOM", "FC"}, true, set, status);
        if (status != 0) return false;
        SetCellEdges(set.cell[0], set.cell[1], set.cell[2], set.cell[3], set.cell[4], set.cell[5]);
        InterpretGroup(SymbolFromMtzName(set.spaceGroupName).c_str());
        struct Row {
            int h, k, l, code;
            float s2, f, sig, pub, phib, fom;
        };
        std::vector<Row> rows;
        ReflLimits.S2Limit = 1.0e8f;
        for (const MtzColumnRow& r : set.rows) {
            if (r.amplitudeMissing) continue;
            Row x{r.h, r.k, r.l, 0, 0, r.values[1], r.values[2], r.values[0], r.values[3], r.values[4]};
            int shift = 0, sign = 1, same = 0, outside = 0;
            ReflectionSymmetryInfo(1, x.h, x.k, x.l, shift, x.code, sign, same, x.s2, outside);
            auto move = [&](float phi) {
                int p = (static_cast<int>(std::lround(phi)) + shift) * sign % 360;
                return static_cast<float>(p <= 0 ? p + 360 : p);
            };
            x.pub = move(x.pub), x.phib = move(x.phib);
            rows.push_back(x);
        }
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.s2 < b.s2; });
        const int ntot = static_cast<int>(rows.size());
        int nobs = 0;
        for (const Row& r : rows) nobs += 0.5f / std::sqrt(r.s2) >= dObs ? 1 : 0;
        // |E| by twenty shells of equal count.
        std::vector<float> e(rows.size());
        const int shells = 20;
        for (int s = 0; s < shells; ++s) {
            const std::size_t a = rows.size() * s / shells, b = rows.size() * (s + 1) / shells;
            double m = 0;
            for (std::size_t i = a; i < b; ++i) m += rows[i].f * rows[i].f;
            m = b > a ? m / static_cast<double>(b - a) : 1;
            for (std::size_t i = a; i < b; ++i) e[i] = static_cast<float>(rows[i].f / std::sqrt(m));
        }
        auto& C = ReflectionCounts;
        ReflectionStoreSize.nreflDim = ntot;
        AllocRiflessi(1);
        C.nrefl = nobs, C.numbgen = ntot - nobs, C.SizeClass = 7, C.PhasesPresent = 1;
        C.ResolutionLimit = dObs;
        auto& R = Riflessi;
        for (int i = 1; i <= ntot; ++i) {
            const Row& r = rows[static_cast<std::size_t>(i - 1)];
            const bool measured = i <= nobs;
            R.hkl(1, i) = r.h, R.hkl(2, i) = r.k, R.hkl(3, i) = r.l;
            R.sinTheta2(i) = r.s2, R.phaseCode(i) = r.code, R.epsilon(i) = 1;
            R.phase2(i) = static_cast<int32_t>(r.pub);
            R.fObs(i) = measured ? r.f : 0.0f;
            R.sigmaF(i) = measured ? r.sig : 0.0f;
            R.eObs(i) = measured ? e[static_cast<std::size_t>(i - 1)] : 0.0f;
            R.phaseCurrent(i) = measured ? static_cast<int32_t>(r.phib) : 0;
            R.phaseWeight(i) = measured ? r.fom : 0.0f;
        }
        for (int a = 0; a < 3; ++a) C.HklMax[a] = 0;
        for (int i = 1; i <= nobs; ++i)
            for (int a = 1; a <= 3; ++a) C.HklMax[a - 1] = std::max(C.HklMax[a - 1], std::abs(R.hkl(a, i)));
        ReflLimits.MaxS2 = rows[static_cast<std::size_t>(nobs - 1)].s2;
        MapModule.MapGridMode = 1;
        float d = dObs;
        FitGridToSymmetry(d);
        AllocMappa(2);
        AllocMappa(1);
        // 4hg7: about half the cell is solvent.
        CellAnalysis.Vm = 2.46f;
        EdmControl.ProteinFraction = 0.5f;
        AbsoluteScale.Scale = 1.0f;
        nobs_ = nobs, ntot_ = ntot;
        return nobs > 100 && ntot > nobs;
    }
};

// Free Lunch from the degraded phases: the measured phases improve and the
// generated reflections receive phases far better than random (90 degrees).
TEST_F(ProteinFreeLunch, FreeLunchImprovesAndExtendsMdm2Phases) {
    ASSERT_TRUE(Load(3.0f));
    const double startObs = MeanError(0, nobs_);
    auto& in = PhaseImprovementInputs;
    in.StructureKind = 1, in.FreeLunchSwitch = 1, in.VldSkip = 1;
    float status = 0;
    int32_t s2 = 0, s3 = 0;
    std::array<float, 10> results{};
    VldFreeLunch(status, results, s2, 1, 4, s3);
    EXPECT_EQ(PhaseImprovementInputs.ResolutionClass, 3);
    EXPECT_NEAR(results[1], startObs, 0.5);
    EXPECT_LT(MeanError(0, nobs_), startObs - 4.0); // 32.4 -> 26.7
    EXPECT_LT(MeanError(nobs_, ntot_), 75.0);       // 66.5 over 1751 generated reflections
    EXPECT_NEAR(results[3], MeanError(0, nobs_), 0.5);
    for (int i = 1; i <= ntot_; ++i) {
        ASSERT_TRUE(std::isfinite(Riflessi.phaseWeight(i)) && std::isfinite(Riflessi.fObs(i))) << i;
    }
}

// The VLD EDM (two passes, the final EDM stopped by strategy 4) runs on the
// protein and leaves finite phases and weights; its phase error is
// reported in results[2].
TEST_F(ProteinFreeLunch, VldEdmRunsOnMdm2) {
    ASSERT_TRUE(Load(2.8f));
    auto& in = PhaseImprovementInputs;
    in.StructureKind = 1, in.FreeLunchSwitch = 0, in.VldSkip = 0;
    float status = 0;
    int32_t s2 = 0, s3 = 0;
    std::array<float, 10> results{};
    VldFreeLunch(status, results, s2, 1, 4, s3);
    EXPECT_GT(results[2], 0.0f);
    EXPECT_LT(results[2], 90.0f);
    for (int i = 1; i <= nobs_; ++i) {
        ASSERT_TRUE(std::isfinite(Riflessi.phaseWeight(i)) && Riflessi.phaseWeight(i) >= 0 && Riflessi.phaseWeight(i) <= 1) << i;
    }
    EXPECT_NE(Listing().find("INIZIO VLD_LowRes"), std::string::npos);
    EXPECT_NE(Listing().find("CC comb"), std::string::npos);
}

} // namespace
} // namespace densitytest
