// Figures of merit of a substructure trial: the correlations over the
// phased and the whole list and their first thirds, the extrapolation
// figure of the unphased reflections, fFOM, and the trial's R%/fFOM in the
// least-squares stage. Real data: sucrose (fixtures/lsq_sucrose.txt) with
// the model's phases against random phases.
#include "core/refine/SubstructureFigures.h"
#include "TrialLsqFixture.h"
#include "core/refine/LsqCycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/data/Maps.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapModification.h"
#include "core/util/Listing.h"

using namespace vek;

namespace {

using Z = std::size_t;

// Pearson correlation of a^2 and b^2 over positions [0, count), two-pass.
double Reference(const std::vector<float>& a, const std::vector<float>& b, Z count) {
    double ma = 0, mb = 0;
    for (Z i = 0; i < count; ++i)
        ma += double(a[i]) * a[i], mb += double(b[i]) * b[i];
    ma /= double(count), mb /= double(count);
    double sab = 0, saa = 0, sbb = 0;
    for (Z i = 0; i < count; ++i) {
        const double x = double(a[i]) * a[i] - ma, y = double(b[i]) * b[i] - mb;
        sab += x * y, saa += x * x, sbb += y * y;
    }
    return sab / std::sqrt(saa * sbb);
}

TEST(SubstructureFiguresTest, CorrelationsTakeThePassAndItsFirstThird) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> u(0.1f, 3.0f);
    std::vector<float> a(100), b(100);
    for (Z i = 0; i < 100; ++i) {
        a[i] = u(gen);
        b[i] = 0.5f * a[i] + 0.5f * u(gen);
    }
    struct Case {
        int mode, phased;
        Z all, third;
    };
    // 100 reflections, 60 phased: pass 1 takes 100 and 33, pass 2 60 and 33;
    // with 20 phased the third of pass 2 stops at the phased ones.
    for (const Case c : {Case{0, 60, 100, 33}, Case{1, 60, 60, 33}, Case{1, 20, 20, 20}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " phased " << c.phased);
        float all = 0, third = 0;
        SquaredAmplitudeCorrelations(c.mode, a, b, c.phased, all, third);
        EXPECT_NEAR(all, Reference(a, b, c.all), 1e-5);
        EXPECT_NEAR(third, Reference(a, b, c.third), 1e-5);
    }
    // Equal weights m: no variance, correlations 0.
    const std::vector<float> flat(100, 0.7f);
    float all = 1, third = 1;
    SquaredAmplitudeCorrelations(0, a, flat, 60, all, third);
    EXPECT_EQ(all, 0.0f);
    EXPECT_EQ(third, 0.0f);

    // The mean square of the unphased ones: positions 61..100.
    std::vector<float> r(100);
    for (Z i = 0; i < 100; ++i)
        r[i] = float(i + 1);
    float m = 0;
    MeanSquareBeyond(60, r, m);
    double want = 0;
    for (int k = 61; k <= 100; ++k)
        want += double(k) * k;
    EXPECT_NEAR(m, want / 40.0, 1e-2);
    MeanSquareBeyond(100, r, m);
    EXPECT_EQ(m, 0.0f);
}

class SubstructureTrialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        quiet_ = std::tmpfile();
        AttachUnit(6, quiet_);
        ResetLsqCoreBlocks();
        MapModification.Reset();
        MadTrialFoms.Reset();
        const TrialLsqFile file = ReadTrialLsqFile("lsq_sucrose.txt");
        refl_ = file.reflections;
        // E in ten shells of equal count, the reflections by decreasing E.
        std::stable_sort(refl_.begin(), refl_.end(),
                         [](const TrialLsqReflection& x, const TrialLsqReflection& y) { return x.s2 < y.s2; });
        const Z n = refl_.size();
        e_.assign(n, 0);
        for (Z s = 0; s < 10; ++s) {
            const Z from = n * s / 10, to = n * (s + 1) / 10;
            double mean = 0;
            for (Z i = from; i < to; ++i)
                mean += double(refl_[i].fo) * refl_[i].fo;
            mean /= double(to - from);
            for (Z i = from; i < to; ++i)
                e_[i] = float(refl_[i].fo / std::sqrt(mean));
        }
        std::vector<Z> order(n);
        for (Z i = 0; i < n; ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](Z x, Z y) { return e_[x] > e_[y]; });
        const int nr = int(n);
        ReflectionStoreSize.nreflDim = nr;
        ReflectionCounts.nrefl = nr;
        AllocRiflessi(1);
        for (int i = 1; i <= nr; ++i) {
            const TrialLsqReflection& r = refl_[order[Z(i - 1)]];
            const Z iz = Z(i);
            Riflessi.hkl(1, iz) = r.h, Riflessi.hkl(2, iz) = r.k, Riflessi.hkl(3, iz) = r.l;
            ReflectionCounts.HklMax[0] = std::max(ReflectionCounts.HklMax[0], std::abs(r.h));
            ReflectionCounts.HklMax[1] = std::max(ReflectionCounts.HklMax[1], std::abs(r.k));
            ReflectionCounts.HklMax[2] = std::max(ReflectionCounts.HklMax[2], std::abs(r.l));
            Riflessi.fObs(iz) = r.fo;
            Riflessi.sinTheta2(iz) = r.s2;
            Riflessi.eObs(iz) = e_[order[Z(i - 1)]];
            Riflessi.epsilon(iz) = 1.0f;
            model_.push_back(int(std::lround(r.phase + 720.0f)) % 360);
        }
        MapModule.GridStep = -0.3f;
        ChooseFftGrid();
        AllocMappa(2);
        AllocMappa(1);
    }
    void TearDown() override {
        AllocAtomi(2);
        AllocRiflessi(2);
        AllocMappa(2);
        MapModification.Reset();
        SetSpaceGroupTablePath("");
        AttachUnit(6, nullptr);
        std::fclose(quiet_);
    }
    // The model's phases, or random ones; E as the coefficients, unit weights.
    void SetPhases(bool model, unsigned seed) {
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> any(1, 360);
        for (Z i = 1; i <= model_.size(); ++i) {
            const int p = model ? model_[i - 1] : any(gen);
            Riflessi.phaseCurrent(i) = p == 0 ? 360 : p;
            Riflessi.phaseWeight(i) = 1.0f;
            Riflessi.aux24(i) = Riflessi.eObs(i);
        }
    }
    std::string Listing() {
        std::fflush(quiet_);
        std::rewind(quiet_);
        std::string s;
        for (int ch; (ch = std::fgetc(quiet_)) != EOF;)
            s += char(ch);
        return s;
    }
    std::FILE* quiet_ = nullptr;
    std::vector<TrialLsqReflection> refl_;
    std::vector<float> e_;
    std::vector<int> model_;
};

TEST_F(SubstructureTrialTest, ModelPhasesScoreAboveRandomPhasesAndAllPhasedGivesNoFfom) {
    const int n = ReflectionCounts.nrefl, phased = n * 6 / 10;
    std::array<float, 6> right{}, random{};
    SetPhases(true, 0);
    ASSERT_EQ(ComputeMadTrialFoms(n, phased), 0);
    right = MadTrialFoms.Foms;
    SetPhases(false, 7);
    ASSERT_EQ(ComputeMadTrialFoms(n, phased), 0);
    random = MadTrialFoms.Foms;
    EXPECT_EQ(MapModification.MapModificationType, 1);
    EXPECT_FLOAT_EQ(MapModification.PercMap, 0.035f);
    // The right phases: higher correlations, weak calculated E where the
    // unphased reflections are weak, so fFOM far above that of random
    // phases (sucrose: about 4.0 against 1.2).
    for (Z k : {0, 1, 2, 3})
        EXPECT_GT(right[k], random[k] + 0.1f) << k;
    EXPECT_LT(right[4], 0.5f * random[4]);
    EXPECT_GT(right[5], 2.5f * random[5]);
    for (float f : right)
        EXPECT_TRUE(std::isfinite(f));
    // Every reflection phased: nothing is left to extrapolate to.
    SetPhases(true, 0);
    ASSERT_EQ(ComputeMadTrialFoms(n, n), 0);
    EXPECT_EQ(MadTrialFoms.Foms[4], 0.0f);
    EXPECT_EQ(MadTrialFoms.Foms[5], 0.0f);
}

TEST_F(SubstructureTrialTest, LeastSquaresStageRanksSubstructureTrialsByROverFfom) {
    auto& L = LsqCycleState;
    const int n = ReflectionCounts.nrefl;
    L.SubstructurePhasing = 1;
    L.LsqSkip = 1; // R stays 1: the figure is 100 / fFOM
    L.TrialReflections = n * 6 / 10;
    L.TraceLevel = 1;
    struct Trial {
        int number;
        bool model;
        int best;
    };
    std::vector<float> figures;
    for (const Trial t : {Trial{1, true, 1}, Trial{2, false, 1}}) {
        SCOPED_TRACE(t.number);
        SetPhases(t.model, 5);
        L.TrialNumber = t.number;
        const long mark = (std::fflush(quiet_), std::ftell(quiet_));
        int32_t status = 0, passes = 1, stop = 0;
        float r = 0, figure = 0;
        DiagonalLsqCycles(status, passes, r, figure, 1, stop);
        ASSERT_EQ(status, 0);
        const float fFom = L.RHistory[0];
        ASSERT_GT(fFom, 0.0f);
        EXPECT_NEAR(figure, 100.0f / fFom, 1e-3f * figure);
        EXPECT_EQ(L.RequestedSet, t.number);
        EXPECT_EQ(L.BestSubstructureTrial, t.best);
        const std::string listing = Listing().substr(Z(mark));
        char line[80];
        std::snprintf(line, sizeof line, "         fFOM =%7.3f      R%%/fFOM =%7.3f\n\n", fFom, figure);
        EXPECT_NE(listing.find(line), std::string::npos) << listing;
        EXPECT_NE(listing.find("  FOMs MAD"), std::string::npos);
        std::fseek(quiet_, 0, SEEK_END);
        figures.push_back(figure);
    }
    // Every reflection phased: no fFOM, the trial is ranked by R% and the
    // best substructure trial stays.
    {
        SetPhases(true, 5);
        L.TrialNumber = 3;
        L.TrialReflections = n;
        const long mark = (std::fflush(quiet_), std::ftell(quiet_));
        int32_t status = 0, passes = 1, stop = 0;
        float r = 0, figure = -1;
        DiagonalLsqCycles(status, passes, r, figure, 1, stop);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(figure, -1.0f);
        EXPECT_EQ(L.BestSubstructureTrial, 1);
        EXPECT_NE(Listing().substr(Z(mark)).find(" Substructure figures of the trial: no fFOM"), std::string::npos);
        std::fseek(quiet_, 0, SEEK_END);
    }
    EXPECT_LT(figures[0], figures[1]);
    EXPECT_FLOAT_EQ(L.BestSubstructureRatio, figures[0]);
    EXPECT_FLOAT_EQ(L.BestFigure, figures[0]);
    EXPECT_FLOAT_EQ(L.BestSubstructureR, 100.0f);
}

} // namespace
