// Maps from the FFT box against direct summation of the Fourier series.
#include "MapsTestSupport.h"

using namespace vek;
using namespace mapstest;

namespace {

struct Structure {
    const char* name;
    std::vector<Op> ops;
    int centro;
    float a, b, c, beta;
};

class FftBoxTest : public MapsTest {
protected:
    // A cell, a group, random atoms, the unique reflections up to index m
    // with amplitudes and whole-degree phases from the atoms, and the grid
    // for them.
    void Prepare(const Structure& s, int m, unsigned seed) {
        SetCellEdges(s.a, s.b, s.c, 90, s.beta, 90);
        SetOperators(s.ops, s.centro);
        cell_ = Expand(RandomAtoms(3, seed), s.ops, s.centro == 1);
        unique_ = UniqueIndices(s.ops, m);
        LoadReflections(unique_, f_, cell_, amp_, phase_);
        f000_ = 0;
        for (const Atom& a : cell_) f000_ += a.f;
        EdmControl.FZero = static_cast<float>(f000_);
        ReflectionCounts.HklMax[0] = ReflectionCounts.HklMax[1] = ReflectionCounts.HklMax[2] = m;
        MapModule.GridStep = -0.5f;
        ChooseFftGrid();
        AllocMappa(2);
        AllocMappa(1);
        m_ = m;
    }
    std::vector<Atom> cell_;
    std::vector<Vec3i> unique_;
    std::vector<std::complex<double>> f_;
    Array1<float> amp_;
    Array1<int32_t> phase_;
    double f000_ = 0;
    int m_ = 0;
};

const Structure kStructures[] = {
    {"P1", OpsP1(), 0, 5.1f, 6.3f, 7.2f, 90},
    {"P-1", OpsP1(), 1, 5.1f, 6.3f, 7.2f, 90},
    {"P21", OpsP21(), 0, 6.0f, 5.5f, 7.0f, 104},
    {"P21/c", OpsP21c(), 1, 6.0f, 5.5f, 7.0f, 104},
    {"P212121", OpsP212121(), 0, 5.2f, 6.1f, 6.8f, 90},
    {"P41", OpsP41(), 0, 5.6f, 5.6f, 8.0f, 90},
};

// The map equals F000 + sum over every reflection of the cube of
// |F| cos(2 pi h.x - phi), with F computed from the atoms for each index
// (no symmetry relation used). The only difference allowed is the rounding
// of the unique phases to whole degrees.
TEST_F(FftBoxTest, MapIsTheFourierSeriesOfTheFullSphere) {
    for (const Structure& s : kStructures) {
        SCOPED_TRACE(s.name);
        Prepare(s, 3, 11);
        FillFftBox(amp_, phase_, static_cast<int32_t>(unique_.size()), 0, Mappa.MapCurrent, MapFftPlans.Main);
        const auto& g = MapGrids.MapGrid;
        double bound = 0;
        std::vector<std::tuple<int, int, int, std::complex<double>>> all;
        for (int h = -m_; h <= m_; ++h)
            for (int k = -m_; k <= m_; ++k)
                for (int l = -m_; l <= m_; ++l) {
                    if (h == 0 && k == 0 && l == 0) continue;
                    const auto f = StructureFactor(cell_, h, k, l);
                    all.emplace_back(h, k, l, f);
                    bound += std::abs(f) * (0.5 * M_PI / 180.0);
                }
        bound += 1e-5 * (f000_ + bound / (0.5 * M_PI / 180.0));
        double worst = 0;
        for (int iz = 0; iz < g[2]; iz += 2)
            for (int iy = 0; iy < g[1]; iy += 2)
                for (int ix = 0; ix < g[0]; ix += 3) {
                    const double x = double(ix) / g[0], y = double(iy) / g[1], z = double(iz) / g[2];
                    double rho = f000_;
                    for (const auto& [h, k, l, f] : all)
                        rho += std::abs(f) * std::cos(2 * M_PI * (h * x + k * y + l * z) - std::arg(f));
                    worst = std::max(worst, std::fabs(rho - Mappa.MapCurrent(ix, iy, iz)));
                }
        EXPECT_LT(worst, bound);
        EXPECT_GT(bound, 0.0);
    }
}

// Parseval: the mean square of the map is F000^2 plus the sum of |F|^2 over
// the full sphere (each unique reflection times its distinct equivalents),
// whatever the phases.
TEST_F(FftBoxTest, MeanSquareMatchesTheAmplitudes) {
    for (const Structure& s : kStructures) {
        SCOPED_TRACE(s.name);
        Prepare(s, 4, 23);
        FillFftBox(amp_, phase_, static_cast<int32_t>(unique_.size()), 0, Mappa.MapCurrent, MapFftPlans.Main);
        double expect = f000_ * f000_;
        for (std::size_t i = 0; i < unique_.size(); ++i) {
            std::set<std::tuple<int, int, int>> orbit;
            for (const Op& o : s.ops) {
                const Vec3i e = ImageOfIndex(unique_[i], o.r);
                orbit.insert({e(1), e(2), e(3)});
                orbit.insert({-e(1), -e(2), -e(3)});
            }
            expect += static_cast<double>(orbit.size()) * amp_(i + 1) * amp_(i + 1);
        }
        const auto& g = MapGrids.MapGrid;
        double sum = 0;
        for (int iz = 0; iz < g[2]; ++iz)
            for (int iy = 0; iy < g[1]; ++iy)
                for (int ix = 0; ix < g[0]; ++ix) sum += double(Mappa.MapCurrent(ix, iy, iz)) * Mappa.MapCurrent(ix, iy, iz);
        EXPECT_NEAR(sum / (double(g[0]) * g[1] * g[2]), expect, 1e-4 * expect);
    }
}

// The map carries the symmetry of the group: rho(Rx + t) = rho(x) on every
// grid point when the grid holds the translations.
TEST_F(FftBoxTest, MapHasTheSymmetryOfTheGroup) {
    for (const Structure& s : kStructures) {
        SCOPED_TRACE(s.name);
        Prepare(s, 3, 5);
        FillFftBox(amp_, phase_, static_cast<int32_t>(unique_.size()), 0, Mappa.MapCurrent, MapFftPlans.Main);
        const auto& g = MapGrids.MapGrid;
        float scale = 0;
        for (std::size_t i = 0; i < Mappa.MapCurrent.size(); ++i) scale = std::max(scale, std::fabs(Mappa.MapCurrent.data()[i]));
        double worst = 0;
        std::vector<Op> all = s.ops;
        if (s.centro == 1)
            for (const Op& o : s.ops) all.push_back({Mat3i::FromRows(-1, 0, 0, 0, -1, 0, 0, 0, -1) * o.r, Vec3f{-o.t(1), -o.t(2), -o.t(3)}});
        for (const Op& o : all)
            for (int iz = 0; iz < g[2]; ++iz)
                for (int iy = 0; iy < g[1]; ++iy)
                    for (int ix = 0; ix < g[0]; ++ix) {
                        const int p[3] = {ix, iy, iz};
                        int q[3];
                        for (int r = 1; r <= 3; ++r) {
                            const int n = g[static_cast<std::size_t>(r - 1)];
                            const int t = static_cast<int>(std::lround(o.t(r) * n));
                            q[r - 1] = PositiveModulo(o.r(r, 1) * p[0] + o.r(r, 2) * p[1] + o.r(r, 3) * p[2] + t, n);
                        }
                        worst = std::max(worst, double(std::fabs(Mappa.MapCurrent(ix, iy, iz) - Mappa.MapCurrent(q[0], q[1], q[2]))));
                    }
        EXPECT_LT(worst, 2e-5 * scale);
    }
}

TEST_F(FftBoxTest, OriginTermAndPhaselessCoefficients) {
    Prepare(kStructures[3], 2, 3); // P21/c
    const int32_t n = static_cast<int32_t>(unique_.size());
    // A (0, 0, 0) reflection in the list never replaces F000.
    std::vector<Vec3i> withOrigin = unique_;
    withOrigin.push_back({0, 0, 0});
    std::vector<std::complex<double>> f;
    Array1<float> amp;
    Array1<int32_t> phase;
    LoadReflections(withOrigin, f, cell_, amp, phase);
    amp(amp.size()) = 999.0f;
    FillFftBox(amp, phase, n + 1, 0, Mappa.MapCurrent, MapFftPlans.Main);
    double mean = 0;
    for (std::size_t i = 0; i < Mappa.MapCurrent.size(); ++i) mean += Mappa.MapCurrent.data()[i];
    EXPECT_NEAR(mean / double(Mappa.MapCurrent.size()), f000_, 1e-3 * f000_);

    // Without phases the symmetry shifts are still applied: the same map as
    // with every phase 0.
    LoadReflections(unique_, f_, cell_, amp_, phase_);
    FillFftBox(amp_, phase_, n, 1, Mappa.MapCurrent, MapFftPlans.Main);
    std::vector<float> phaseless(Mappa.MapCurrent.data(), Mappa.MapCurrent.data() + Mappa.MapCurrent.size());
    phase_.fill(0);
    FillFftBox(amp_, phase_, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    float worst = 0;
    for (std::size_t i = 0; i < phaseless.size(); ++i) worst = std::max(worst, std::fabs(phaseless[i] - Mappa.MapCurrent.data()[i]));
    EXPECT_LT(worst, 1e-3f);
    // ... and not the map of a group without them.
    SymmetryData.trans(2) = Vec3f{0, 0, 0};
    FillFftBox(amp_, phase_, n, 1, Mappa.MapCurrent, MapFftPlans.Main);
    worst = 0;
    for (std::size_t i = 0; i < phaseless.size(); ++i) worst = std::max(worst, std::fabs(phaseless[i] - Mappa.MapCurrent.data()[i]));
    EXPECT_GT(worst, 1.0f);
}

TEST_F(FftBoxTest, PlansAreKeptBoundAndRemadeForOtherArrays) {
    Prepare(kStructures[2], 2, 9); // P21
    const int32_t n = static_cast<int32_t>(unique_.size());
    FillFftBox(amp_, phase_, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    const FftPlanHandle first = MapFftPlans.Main.ComplexToReal;
    ASSERT_NE(first, 0);
    std::vector<float> map1(Mappa.MapCurrent.data(), Mappa.MapCurrent.data() + Mappa.MapCurrent.size());
    FillFftBox(amp_, phase_, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    EXPECT_EQ(MapFftPlans.Main.ComplexToReal, first);

    // The same pair passed with another map array: the map lands there and
    // the first array keeps its values.
    Mappa.MapSecond.fill(0.0f);
    Mappa.MapCurrent.fill(-7.0f);
    FillFftBox(amp_, phase_, n, 0, Mappa.MapSecond, MapFftPlans.Main);
    for (std::size_t i = 0; i < map1.size(); i += 17) {
        EXPECT_NEAR(Mappa.MapSecond.data()[i], map1[i], 1e-3f);
        EXPECT_EQ(Mappa.MapCurrent.data()[i], -7.0f);
    }

    // Reallocating the map set discards every plan.
    MapFftPlans.Second.ComplexToReal = 0;
    FillFftBox(amp_, phase_, n, 0, Mappa.MapThird, MapFftPlans.Second);
    ASSERT_NE(MapFftPlans.Second.RealToComplex, 0);
    AllocMappa(2);
    EXPECT_EQ(MapFftPlans.Main.ComplexToReal, 0);
    EXPECT_EQ(MapFftPlans.Main.RealToComplex, 0);
    EXPECT_EQ(MapFftPlans.Second.ComplexToReal, 0);
    EXPECT_EQ(MapFftPlans.Second.RealToComplex, 0);
    DestroyFftPlanPair(MapFftPlans.Third);
    EXPECT_EQ(MapFftPlans.Third.ComplexToReal, 0);
}

TEST_F(FftBoxTest, ArraysOfAnotherShapeAreRefused) {
    Prepare(kStructures[0], 2, 1);
    const int32_t n = static_cast<int32_t>(unique_.size());
    // A grid changed after the allocation: the arrays no longer fit it.
    MapGrids.MapGrid[0] += 2;
    EXPECT_THROW(FillFftBox(amp_, phase_, n, 0, Mappa.MapCurrent, MapFftPlans.Main), ProcedureError);
    MapGrids.MapGrid[0] -= 2;
    // More reflections than the arrays hold.
    EXPECT_THROW(FillFftBox(amp_, phase_, n + 1, 0, Mappa.MapCurrent, MapFftPlans.Main), ProcedureError);
    Grid3 unallocated;
    EXPECT_THROW(FillFftBox(amp_, phase_, n, 0, unallocated, MapFftPlans.Main), ProcedureError);
    EXPECT_EQ(MapFftPlans.Main.ComplexToReal, 0);
    EXPECT_NE(Listing().find("Programming error in FillFftBox"), std::string::npos);
}


// A long list, filled side by side in chunks, gives the map of the serial
// fill: an index listed several times keeps its last coefficient.
TEST_F(FftBoxTest, LongListKeepsTheLastCoefficientOfEachIndex) {
    Prepare(kStructures[0], 10, 7);
    const int copies = 3;
    const int32_t n = static_cast<int32_t>(unique_.size()) * copies;
    ASSERT_GT(n, 8192);
    Array2<int32_t> hkl(3, static_cast<std::size_t>(n));
    Array1<float> a(static_cast<std::size_t>(n)), b(static_cast<std::size_t>(n));
    Array1<float> lastA(unique_.size()), lastB(unique_.size());
    Array2<int32_t> uniqueHkl(3, unique_.size());
    std::size_t i = 0;
    for (int c = 0; c < copies; ++c)
        for (std::size_t u = 0; u < unique_.size(); ++u) {
            ++i;
            for (std::size_t r = 1; r <= 3; ++r) hkl(r, i) = uniqueHkl(r, u + 1) = unique_[u](static_cast<int>(r));
            a(i) = static_cast<float>(f_[u].real()) * static_cast<float>(c + 1);
            b(i) = static_cast<float>(f_[u].imag()) - static_cast<float>(c);
            lastA(u + 1) = a(i);
            lastB(u + 1) = b(i);
        }
    FillFftBoxFromCoefficients(CoefficientList{hkl, a, b, n}, Mappa.MapCurrent, MapFftPlans.Main);
    const auto g = MapGrids.MapGrid;
    MapGrids.MapsGrid = {g[0], g[1], g[2]};
    AllocMaps(1);
    FftPlanPair plans;
    FourierFromCoefficients(CoefficientList{uniqueHkl, lastA, lastB, static_cast<int32_t>(unique_.size())}, Maps.MapsDensity,
                            Maps.MapsTransform, plans, g[0], g[1], g[2], FftEstimate);
    float scale = 0;
    double worst = 0;
    for (int iz = 0; iz < g[2]; ++iz)
        for (int iy = 0; iy < g[1]; ++iy)
            for (int ix = 0; ix < g[0]; ++ix) {
                scale = std::max(scale, std::fabs(Maps.MapsDensity(ix, iy, iz)));
                worst = std::max(worst, double(std::fabs(Mappa.MapCurrent(ix, iy, iz) - Maps.MapsDensity(ix, iy, iz))));
            }
    EXPECT_LT(worst, 1e-5 * scale);
    DestroyFftPlanPair(plans);
    AllocMaps(2);
}

} // namespace

namespace {

// The coefficient-list form gives the map of the amplitude-and-phase form
// for the same coefficients, A = F cos phi and B = F sin phi.
TEST_F(FftBoxTest, CoefficientListMatchesAmplitudesAndPhases) {
    for (const Structure& s : {kStructures[2], kStructures[5]}) {
        SCOPED_TRACE(s.name);
        Prepare(s, 3, 17);
        const int32_t n = static_cast<int32_t>(unique_.size());
        FillFftBox(amp_, phase_, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
        Array2<int32_t> hkl(3, static_cast<std::size_t>(n));
        Array1<float> a(static_cast<std::size_t>(n)), b(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            for (std::size_t c = 1; c <= 3; ++c) hkl(c, static_cast<std::size_t>(i)) = Riflessi.hkl(c, static_cast<std::size_t>(i));
            const double phi = phase_(static_cast<std::size_t>(i)) * M_PI / 180.0;
            a(static_cast<std::size_t>(i)) = static_cast<float>(amp_(static_cast<std::size_t>(i)) * std::cos(phi));
            b(static_cast<std::size_t>(i)) = static_cast<float>(amp_(static_cast<std::size_t>(i)) * std::sin(phi));
        }
        FillFftBoxFromCoefficients(CoefficientList{hkl, a, b, n}, Mappa.MapSecond, MapFftPlans.Second);
        float worst = 0, scale = 0;
        for (std::size_t i = 0; i < Mappa.MapCurrent.size(); ++i) {
            worst = std::max(worst, std::fabs(Mappa.MapCurrent.data()[i] - Mappa.MapSecond.data()[i]));
            scale = std::max(scale, std::fabs(Mappa.MapCurrent.data()[i]));
        }
        EXPECT_LT(worst, 1e-5f * scale);
    }
}

// P1 synthesis on the caller's own grid: F000 + sum of 2 (A cos 2 pi h.x +
// B sin 2 pi h.x) over the list, without symmetry; coefficients below 1e-5
// are left out and do not overwrite an earlier entry.
TEST_F(FftBoxTest, CoefficientSynthesisOnTheCallersGrid) {
    SetOperators(OpsP21(), 0); // ignored: no symmetry expansion
    EdmControl.FZero = 12.0f;
    MapGrids.MapsGrid = {10, 9, 8};
    AllocMaps(1);
    const std::vector<std::array<float, 5>> entries = {
        {1, 0, 0, 5.0f, 1.0f}, {0, 2, -1, -2.0f, 3.0f}, {2, -1, 3, 0.5f, -4.0f}, {-3, 1, 1, 1.5f, 2.5f},
        {0, 0, 2, 2.0f, 0.0f}, {1, 0, 0, 1e-6f, -1e-6f}, // too small: (1, 0, 0) keeps 5 + 1i
    };
    const int32_t n = static_cast<int32_t>(entries.size());
    Array2<int32_t> hkl(3, entries.size());
    Array1<float> a(entries.size()), b(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) hkl(c + 1, i + 1) = static_cast<int32_t>(entries[i][c]);
        a(i + 1) = entries[i][3];
        b(i + 1) = entries[i][4];
    }
    FftPlanPair plans;
    FourierFromCoefficients(CoefficientList{hkl, a, b, n}, Maps.MapsDensity, Maps.MapsTransform, plans, 10, 9, 8, FftEstimate);
    double worst = 0;
    for (int iz = 0; iz < 8; ++iz)
        for (int iy = 0; iy < 9; ++iy)
            for (int ix = 0; ix < 10; ++ix) {
                double rho = 12.0;
                for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
                    const double t = 2 * M_PI * (entries[i][0] * ix / 10.0 + entries[i][1] * iy / 9.0 + entries[i][2] * iz / 8.0);
                    rho += 2 * (entries[i][3] * std::cos(t) + entries[i][4] * std::sin(t));
                }
                worst = std::max(worst, std::fabs(rho - Maps.MapsDensity(ix, iy, iz)));
            }
    EXPECT_LT(worst, 1e-4);
    EXPECT_NE(plans.ComplexToReal, 0);
    // A box of another shape is refused.
    EXPECT_THROW(FourierFromCoefficients(CoefficientList{hkl, a, b, n}, Maps.MapsDensity, Maps.MapsTransform, plans, 10, 9,
                                         10, FftEstimate),
                 ProcedureError);
    DestroyFftPlanPair(plans);
    AllocMaps(2);
}

} // namespace

namespace {

// A term whose index lies beyond half the grid would fold onto another
// index's element: it is left out of the map, counted and reported once.
TEST_F(FftBoxTest, IndicesBeyondTheGridAreLeftOutAndReported) {
    Prepare(kStructures[2], 2, 5); // P21
    const int32_t n = static_cast<int32_t>(unique_.size());
    FillFftBox(amp_, phase_, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    const std::vector<float> inside(Mappa.MapCurrent.data(), Mappa.MapCurrent.data() + Mappa.MapCurrent.size());
    const int32_t nx = MapGrids.MapGrid[0];
    std::vector<Vec3i> more = unique_;
    more.push_back({nx / 2 + 1, 1, 0});
    more.push_back({nx - 1, 0, 0});
    std::vector<std::complex<double>> f;
    Array1<float> amp;
    Array1<int32_t> phase;
    LoadReflections(more, f, cell_, amp, phase);
    amp(amp.size() - 1) = amp(amp.size()) = 500.0f;
    FillFftBox(amp, phase, n + 2, 0, Mappa.MapCurrent, MapFftPlans.Main);
    float worst = 0;
    for (std::size_t i = 0; i < inside.size(); ++i) worst = std::max(worst, std::fabs(inside[i] - Mappa.MapCurrent.data()[i]));
    EXPECT_LT(worst, 1e-3f);
    // Each of the two reflections has two equivalents in P21.
    EXPECT_NE(Listing().find(" 4 symmetry equivalents beyond the map grid"), std::string::npos) << Listing();
}

} // namespace
