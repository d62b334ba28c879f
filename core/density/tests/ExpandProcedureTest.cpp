// One cycle of the Expand procedure and the weighting of the generated
// reflections.
#include "DensityTestSupport.h"

#include "core/density/WilsonShells.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/ExpandProcedure.h"
#include "core/density/SigmaACycles.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/MathHelpers.h"

#include <cmath>
#include <numeric>

namespace densitytest {
namespace {

class Expand : public DensityTest {
protected:
    void SetUp() override {
        DensityTest::SetUp();
        SigmaALine.Reset();
        ExpandState.Reset();
    }
    void TearDown() override {
        AllocRiflessi(2);
        SigmaALine.Reset();
        DensityTest::TearDown();
    }
    void Columns(int n) {
        for (auto* a : {&eo_, &ec_, &w_, &x_, &w0_, &phi0_}) *a = Array1<float>(static_cast<std::size_t>(n));
    }
    ExpandColumns Cols() { return {eo_, ec_, w_, x_, w0_, phi0_}; }
    Array1<float> eo_, ec_, w_, x_, w0_, phi0_;
};

TEST_F(Expand, WeightsOfTheGeneratedReflections) {
    ReflectionStoreSize.nreflDim = 7;
    AllocRiflessi(1);
    ReflectionCounts.nrefl = 2;
    ReflectionCounts.numbgen = 5;
    ReflectionCounts.NAdded = 1;
    Columns(7);
    for (int i = 1; i <= 7; ++i) Riflessi.phaseCode(i) = 1;
    Riflessi.phaseCode(6) = 2;
    // Generated: 3 added (its own Eo -1: a negative argument), 4..7 Ec 2, 1,
    // 2 (code 2) and 0.
    eo_(3) = -1.0f, ec_(3) = 1.5f;
    ec_(4) = 2, ec_(5) = 1, ec_(6) = 2, ec_(7) = 0;
    SigmaALine.MeanSigmaA = 0.5f;
    ExpandInputs in;
    in.histoLevel = 1.0f;
    auto c = Cols();
    float sumW = 0, scale = 0;
    WeightGeneratedReflections(sumW, 1.2f, 1.0f, scale, in, c);
    EXPECT_NEAR(ec_(4), 1.3229f, 1e-4f);
    EXPECT_NEAR(ec_(5), 1.0f, 1e-6f);
    EXPECT_NEAR(ec_(7), 0.8660f, 1e-4f);
    // The argument: c CHOPE F times the expected and the calculated amplitude.
    const float f = 0.5f / 0.75f;
    EXPECT_NEAR(x_(2), 2 * f * ec_(4) * 2.0f, 1e-4f);
    EXPECT_NEAR(x_(4), 0.5f * x_(2), 1e-4f); // code 2: half the argument
    EXPECT_EQ(x_(5), 0.0f);
    EXPECT_EQ(w_(3), 0.0f);                             // negative argument
    double sw = 0, swe = 0;
    for (int i = 4; i <= 7; ++i) {
        EXPECT_FLOAT_EQ(w_(i), BesselRatio(x_(i - 2)));
        sw += w_(i), swe += w_(i) * ec_(i);
    }
    EXPECT_NEAR(sumW, sw, 1e-5);
    EXPECT_NEAR(scale, 1.2 * sw / swe, 1e-5);
    // sigmaA above 0.8 is taken as 0.8.
    SigmaALine.MeanSigmaA = 0.95f;
    ec_(4) = 2;
    WeightGeneratedReflections(sumW, 1.2f, 1.0f, scale, in, c);
    EXPECT_NEAR(x_(2), 2 * (0.8f / 0.36f) * ec_(4) * 2.0f, 1e-3f);
}

// The plainer weighting: sigmaA at most 0.4, every generated reflection
// weighted, with histogram matching at high resolution a tenth of the
// matched amplitude.
TEST_F(Expand, PlainerWeightsOfTheGeneratedReflections) {
    ReflectionStoreSize.nreflDim = 5;
    AllocRiflessi(1);
    ReflectionCounts.nrefl = 2;
    ReflectionCounts.numbgen = 3;
    Columns(5);
    for (int i = 1; i <= 5; ++i) Riflessi.phaseCode(i) = 1;
    Riflessi.phaseCode(5) = 2;
    ec_(3) = 2, ec_(4) = 0, ec_(5) = 3;
    SigmaALine.MeanSigmaA = 0.6f; // taken as 0.4
    const float f = 0.4f / 0.84f;
    ExpandInputs in;
    in.histoLevel = 1.0f;
    auto c = Cols();
    WeightGeneratedReflectionsSimple(0.5f, in, c);
    EXPECT_NEAR(ec_(3), std::sqrt(3.0f * 0.16f + 1.0f), 1e-5f);
    EXPECT_FLOAT_EQ(w_(3), BesselRatio(2 * 0.5f * f * ec_(3) * 2.0f));
    EXPECT_FLOAT_EQ(w_(4), 0.0f); // a zero amplitude weighs nothing
    // Histogram matching (no shells set up: the amplitudes stay) at 1.2 A.
    ec_(3) = 2, ec_(4) = 0, ec_(5) = 3;
    in.histoLevel = 1.1f, in.dataResolution = 1.2f;
    WeightGeneratedReflectionsSimple(0.5f, in, c);
    EXPECT_NEAR(ec_(5), 0.3f, 1e-6f);
    EXPECT_FLOAT_EQ(w_(5), BesselRatio(1 * 0.5f * f * 0.3f * 3.0f));
}

TEST_F(Expand, WilsonTrapezoidLevels) {
    float s = 0;
    WilsonTrapezoidStep(0.0f, 4.5f, s, 1);
    EXPECT_NEAR(s, 0.5f * 4.5f * 9.0f * std::exp(-20.25f), 1e-10f);
    EXPECT_EQ(WilsonTrapezoidState.nextPoints, 1);
    for (int n = 2; n <= 12; ++n) WilsonTrapezoidStep(0.0f, 4.5f, s, n);
    EXPECT_EQ(WilsonTrapezoidState.nextPoints, 2048);
    EXPECT_NEAR(s, 1.0f - std::exp(-20.25f), 1e-4f); // the whole distribution
}

TEST_F(Expand, MapReshapeKeepsTheTotalAndEndsAtZeroMean) {
    std::vector<float> m(64);
    for (std::size_t p = 0; p < m.size(); ++p) m[p] = std::sin(0.7f * static_cast<float>(p)) * 2.0f - 0.5f;
    const float lo = *std::min_element(m.begin(), m.end());
    std::vector<float> reshaped = m;
    ReshapeExpandMap(reshaped.data(), 64, lo);
    double mean = std::accumulate(reshaped.begin(), reshaped.end(), 0.0) / 64.0;
    EXPECT_NEAR(mean, 0.0, 1e-5);
    // Before the shift the powered map had the total of the raised one.
    double raised = 0;
    for (float v : m) raised += v + std::fabs(lo);
    double shift = raised / 64.0;
    double total = 0;
    for (float v : reshaped) total += v + shift;
    EXPECT_NEAR(total, raised, 1e-3 * raised);
    // The order of the points is kept.
    for (std::size_t p = 1; p < m.size(); ++p)
        if (m[p] > m[p - 1]) EXPECT_GE(reshaped[p], reshaped[p - 1]);
}

// A cycle on a small P 1 set: the generated reflections after the added
// one carry their new amplitude, damped inside the measured sphere of
// incomplete data (cycle 2: 0 inside, half beyond); the added one keeps its
// own.
TEST_F(Expand, GeneratedAmplitudesOfTheCycle) {
    Grid(16, 16, 16, 8, 8, 8);
    std::vector<std::array<int, 3>> hkl;
    for (int h = 0; h <= 4; ++h)
        for (int k = -4; k <= 4; ++k)
            for (int l = -4; l <= 4; ++l)
                if ((h > 0 || (h == 0 && (k > 0 || (k == 0 && l > 0)))) && h * h + k * k + l * l <= 16) hkl.push_back({h, k, l});
    const int ntot = static_cast<int>(hkl.size());
    ReflectionStoreSize.nreflDim = ntot;
    AllocRiflessi(1);
    // Measured: d >= 2.4 A (|h| <= 3.3); generated beyond, the first added.
    std::sort(hkl.begin(), hkl.end(), [](const auto& a, const auto& b) { return a[0] * a[0] + a[1] * a[1] + a[2] * a[2] < b[0] * b[0] + b[1] * b[1] + b[2] * b[2]; });
    int nobs = 0;
    for (const auto& h : hkl)
        if (h[0] * h[0] + h[1] * h[1] + h[2] * h[2] <= 11) ++nobs;
    ReflectionCounts.nrefl = nobs;
    ReflectionCounts.numbgen = ntot - nobs;
    ReflectionCounts.NAdded = 1;
    Columns(ntot);
    for (int i = 1; i <= ntot; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        for (int c = 1; c <= 3; ++c) Riflessi.hkl(static_cast<std::size_t>(c), ii) = hkl[ii - 1][static_cast<std::size_t>(c - 1)];
        Riflessi.sinTheta2(ii) = ReflectionS2Of(hkl[ii - 1][0], hkl[ii - 1][1], hkl[ii - 1][2]);
        Riflessi.phaseCode(ii) = 1;
        Riflessi.phaseCurrent(ii) = (37 * i) % 360 + 1;
        eo_(ii) = 1.0f + 0.3f * std::sin(static_cast<float>(i));
        w_(ii) = 0.8f;
    }
    const float ownEo = eo_(nobs + 1);
    SigmaALine.MeanSigmaA = 0.6f;
    ExpandInputs in;
    in.dsrCycle = 2;
    in.dataResolution = 8.0f / std::sqrt(11.0f);
    in.effectiveResolution = in.dataResolution * 1.2f; // incomplete
    auto c = Cols();
    float scale = 0;
    Expand2006(1.0f, scale, in, c);
    EXPECT_EQ(ExpandState.expandDone, 1);
    EXPECT_EQ(eo_(nobs + 1), ownEo);
    for (int i = nobs + 2; i <= ntot; ++i) {
        const float d = 0.5f / std::sqrt(Riflessi.sinTheta2(i));
        EXPECT_FLOAT_EQ(eo_(i), d > in.dataResolution ? 0.0f : 0.5f * ec_(i)) << i;
    }
    // Complete data: the new amplitude as it is.
    in.effectiveResolution = in.dataResolution;
    Expand2006(1.0f, scale, in, c);
    for (int i = nobs + 2; i <= ntot; ++i) EXPECT_FLOAT_EQ(eo_(i), ec_(i));
    EXPECT_TRUE(std::isfinite(scale));
}

} // namespace
} // namespace densitytest
