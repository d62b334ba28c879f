#include "core/util/Errors.h"
#include "core/util/Fft.h"
#include "core/util/WorkerPool.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace vek;

namespace {

struct NullPlan {};

// Plans and buffers of one grid, destroyed with the fixture.
struct GridPair {
    FftGrid g;
    std::vector<float> real;
    std::vector<std::complex<float>> coef;
    FftPlanHandle forward = 0, backward = 0;

    GridPair(int nx, int ny, int nz) : g{nx, ny, nz}, real(g.RealSize()), coef(g.ComplexSize()) {
        PlanFftRealToComplex3D(forward, nx, ny, nz, real.data(), coef.data(), FftEstimate);
        PlanFftComplexToReal3D(backward, nx, ny, nz, coef.data(), real.data(), FftEstimate);
    }
    ~GridPair() {
        DestroyFftPlan(forward);
        DestroyFftPlan(backward);
    }
};

} // namespace

TEST(Fft, RoundTripOnUnequalGridGivesInputTimesPointCount) {
    GridPair p(6, 5, 7);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    for (float& v : p.real) v = u(rng);
    const std::vector<float> input = p.real;
    ExecuteFftPlan(6, 5, 7, p.forward);
    ExecuteFftPlanInOut(6, 5, 7, p.backward, p.coef.data(), p.real.data());
    const float n = float(p.g.RealSize());
    for (std::size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(p.real[i] / n, input[i], 1e-5f) << "at " << i;
}

// A plane wave of index (h, k, l) must land in the one coefficient the
// layout helper names, with amplitude N/2 (cosine: real; sine: -i N/2 under
// the exp(-2 pi i h.x) kernel). This pins the dimension order and x fastest.
TEST(Fft, PlaneWaveLandsOnItsIndex) {
    GridPair p(8, 5, 6);
    const FftGrid& g = p.g;
    const double n = double(g.RealSize());
    struct Case { int h, k, l; bool sine; } cases[] = {
        {2, -1, 3, false}, {1, 2, -2, true}, {3, 0, 1, false}, {-2, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << ' ' << c.k << ' ' << c.l << (c.sine ? " sine" : " cosine"));
        for (int iz = 0; iz < g.nz; ++iz)
            for (int iy = 0; iy < g.ny; ++iy)
                for (int ix = 0; ix < g.nx; ++ix) {
                    const double arg = 2 * std::numbers::pi *
                                       (double(c.h * ix) / g.nx + double(c.k * iy) / g.ny + double(c.l * iz) / g.nz);
                    p.real[g.RealIndex(ix, iy, iz)] = float(c.sine ? std::sin(arg) : std::cos(arg));
                }
        ExecuteFftPlan(0, 0, 0, p.forward);
        bool conj = false;
        const std::size_t at = g.ComplexIndex(c.h, c.k, c.l, &conj);
        std::complex<double> expect = c.sine ? std::complex<double>(0, -n / 2) : std::complex<double>(n / 2, 0);
        if (conj) expect = std::conj(expect);
        for (std::size_t i = 0; i < p.coef.size(); ++i) {
            const std::complex<double> want = i == at ? expect : 0.0;
            ASSERT_NEAR(p.coef[i].real(), want.real(), 1e-3) << "coefficient " << i;
            ASSERT_NEAR(p.coef[i].imag(), want.imag(), 1e-3) << "coefficient " << i;
        }
    }
}

TEST(Fft, SinglePointGridPlansAndExecutes) {
    GridPair p(1, 1, 1);
    EXPECT_NE(p.forward, 0);
    EXPECT_NE(p.backward, 0);
    p.real[0] = 2.5f;
    ExecuteFftPlan(1, 1, 1, p.forward);
    EXPECT_FLOAT_EQ(p.coef[0].real(), 2.5f);
    EXPECT_FLOAT_EQ(p.coef[0].imag(), 0.f);
    p.real[0] = 0;
    ExecuteFftPlan(1, 1, 1, p.backward);
    EXPECT_FLOAT_EQ(p.real[0], 2.5f);
}

TEST(Fft, OneDimensionalPlanAndFirstOrSecondExecution) {
    std::vector<float> r = {1, 2, 3, 4};
    std::vector<std::complex<float>> c(3);
    FftPlanHandle h = 0;
    PlanFftRealToComplex1D(h, 4, r.data(), c.data(), FftEstimate);
    ExecuteFftPlanSecond(0, h);
    EXPECT_FLOAT_EQ(c[0].real(), 10.f);
    EXPECT_FLOAT_EQ(c[2].real(), -2.f);
    c.assign(3, 0);
    ExecuteFftPlanFirst(h, 0);
    EXPECT_FLOAT_EQ(c[1].real(), -2.f);
    EXPECT_FLOAT_EQ(c[1].imag(), 2.f);
    DestroyFftPlan(h);
}

// FFTW returns no plan when told to use only wisdom it does not have.
TEST(Fft, NullPlanGoesThroughTheReplaceableStop) {
    std::vector<float> r(11 * 13 * 17);
    std::vector<std::complex<float>> c(6 * 13 * 17);
    SetNullFftPlanHandler([] { throw NullPlan{}; });
    FftPlanHandle h = 0;
    EXPECT_THROW(PlanFftRealToComplex3D(h, 11, 13, 17, r.data(), c.data(), FFTW_WISDOM_ONLY | FFTW_EXHAUSTIVE),
                 NullPlan);
    EXPECT_EQ(h, 0);
    SetNullFftPlanHandler(nullptr);
}

TEST(Fft, NullPlanEndsTheProcedureNotTheProgram) {
    std::vector<float> r(11 * 13 * 19);
    std::vector<std::complex<float>> c(6 * 13 * 19);
    FftPlanHandle h = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(PlanFftComplexToReal3D(h, 11, 13, 19, c.data(), r.data(), FFTW_WISDOM_ONLY | FFTW_EXHAUSTIVE),
                 ProcedureError);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Null plan\n");
    EXPECT_EQ(h, 0);
}

// Grids of 65536 points and more are transformed plane by plane and column
// by column on the worker pool. On grids whose planes and rows of columns
// are not all aligned alike (odd sizes) the coefficients agree with FFTW's
// own 3D transform, the round trip gives the input back, and the numbers
// are the same when the pieces run one after the other on one thread.
TEST(Fft, LargeGridsSplitIntoPlanesAndColumnsGiveTheSameTransform) {
    struct Case { int nx, ny, nz; } cases[] = {{45, 39, 41}, {64, 48, 40}, {30, 70, 33}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << " x " << c.nz);
        GridPair p(c.nx, c.ny, c.nz);
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(-1.f, 1.f);
        for (float& v : p.real) v = u(rng);
        const std::vector<float> input = p.real;
        // FFTW's whole 3D transform of the same map.
        std::vector<float> in = input;
        std::vector<std::complex<float>> want(p.g.ComplexSize());
        fftwf_plan whole = fftwf_plan_dft_r2c_3d(c.nz, c.ny, c.nx, in.data(),
                                                 reinterpret_cast<fftwf_complex*>(want.data()), FFTW_ESTIMATE);
        ASSERT_NE(whole, nullptr);
        fftwf_execute(whole);
        fftwf_destroy_plan(whole);
        ExecuteFftPlan(0, 0, 0, p.forward);
        EXPECT_EQ(p.real, input) << "the forward transform keeps its map";
        double largest = 0;
        for (const auto& w : want) largest = std::max(largest, double(std::abs(w)));
        for (std::size_t i = 0; i < want.size(); ++i)
            ASSERT_LT(std::abs(p.coef[i] - want[i]), 2e-6 * largest) << "coefficient " << i;
        const std::vector<std::complex<float>> parallel = p.coef;
        // The same transform with every piece on one thread: a call made
        // from inside a pool piece runs serially.
        std::fill(p.coef.begin(), p.coef.end(), std::complex<float>{});
        ParallelFor(2, [&](int64_t k) {
            if (k == 0) ExecuteFftPlan(0, 0, 0, p.forward);
        });
        EXPECT_EQ(p.coef, parallel);
        ExecuteFftPlan(0, 0, 0, p.backward);
        const float n = float(p.g.RealSize());
        for (std::size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(p.real[i] / n, input[i], 2e-5f) << "at " << i;
        std::vector<float> back = p.real;
        p.coef = parallel;
        ParallelFor(2, [&](int64_t k) {
            if (k == 0) ExecuteFftPlan(0, 0, 0, p.backward);
        });
        EXPECT_EQ(p.real, back);
    }
}
