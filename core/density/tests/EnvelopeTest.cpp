// The solvent envelope: sphere smoothing, level and threshold, the
// envelope section and the envelope mask of a map.
#include <unistd.h>

#include <filesystem>

#include "DensityTestSupport.h"
#include "core/data/EdmControl.h"
#include "core/maps/Ccp4Maps.h"
#include "core/reflections/DataSection.h"

namespace densitytest {
namespace {

// One cosine wave of index (h, k, l) and amplitude a on the grid, plus c.
void Wave(Grid3& map, int h, int k, int l, float a, float c) {
    const auto& g = MapGrids.MapGrid;
    for (int z = 0; z < g[2]; ++z)
        for (int y = 0; y < g[1]; ++y)
            for (int x = 0; x < g[0]; ++x) {
                const double arg = 2 * M_PI * (double(h) * x / g[0] + double(k) * y / g[1] + double(l) * z / g[2]);
                map(x, y, z) = c + a * static_cast<float>(std::cos(arg));
            }
}

// A wave keeps its shape, scaled by the sphere transform G, when it lies
// within the limits; the mean becomes F(000).
TEST_F(DensityTest, SmoothingScalesEachWaveByTheSphereTransform) {
    struct Case {
        const char* what;
        int h, k, l;
        float limit;   // 1/d^2
        int hklMax;
        bool kept;
    };
    const Case cases[] = {
        {"inside", 1, 2, 0, 1.0f, 3, true},
        {"negative indices", 2, -1, -3, 1.0f, 3, true},
        {"beyond the resolution", 3, 0, 0, 0.02f, 3, false},
        {"beyond the index limits", 0, 0, 3, 1.0f, 2, false},
    };
    Grid(16, 18, 20);
    const float R = 3.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReflectionCounts.HklMax[0] = ReflectionCounts.HklMax[1] = ReflectionCounts.HklMax[2] = c.hklMax;
        EdmControl.FZero = 123.0f;
        Wave(Mappa.MapThird, c.h, c.k, c.l, 10.0f, 55.0f);
        SmoothEnvelopeMap(16, 18, 20, c.limit, R, Mappa.MapThird, MapFftPlans.Third);
        const float G = c.kept ? SphereWeightTransform(R, std::sqrt(ReflectionS2Of(c.h, c.k, c.l))) : 0.0f;
        Wave(Mappa.MapSecond, c.h, c.k, c.l, 10.0f * G, 123.0f);
        float worst = 0;
        for (std::size_t p = 0; p < Points(); ++p)
            worst = std::max(worst, std::fabs(Mappa.MapThird.data()[p] - Mappa.MapSecond.data()[p]));
        EXPECT_LT(worst, 1e-3f);
    }
    // G: 1 at the origin, the normalised transform of 1 - (r/R)^2.
    EXPECT_FLOAT_EQ(SphereWeightTransform(R, 0.0f), 1.0f);
    const float s = 0.1f, x = 2 * static_cast<float>(M_PI) * 2 * s * R;
    double num = 0, den = 0;
    for (int i = 1; i <= 20000; ++i) {
        const double r = (i - 0.5) * R / 20000, w = (1 - (r / R) * (r / R)) * r * r;
        num += w * std::sin(x * r / R) / (x * r / R);
        den += w;
    }
    EXPECT_NEAR(SphereWeightTransform(R, s), num / den, 1e-4);
}

TEST_F(DensityTest, LevelLeavesTheWantedPointsAbove) {
    Grid(10, 10, 10);
    for (std::size_t p = 0; p < Points(); ++p) Mappa.MapCurrent.data()[p] = static_cast<float>(p % 1000);
    struct Case {
        const char* what;
        float fraction;
        int64_t protein;
    };
    // 1000 distinct values, two or three per bin of 500: the level is the
    // centre of the bin where the count is reached.
    const Case cases[] = {{"half", 0.5f, 500}, {"thirty per cent", 0.3f, 300}, {"none", 0.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid3 map = Mappa.MapCurrent;
        EnvelopeMaskLevel(map, static_cast<int64_t>(1000 * c.fraction));
        // f = 0: the centre of the top bin, only the value above it.
        EXPECT_NEAR(ThresholdEnvelope(map, MapLevels.DensityLevelPos, 50.0f), c.protein, c.protein > 1 ? 3 : 0);
        EXPECT_FLOAT_EQ(MapLevels.DensityLevelNeg, MapLevels.MapMinimum + 499.5f * (999.0f / 500.0f));
    }
    // A value equal to the level is solvent.
    Grid3 map = Mappa.MapCurrent;
    EXPECT_EQ(ThresholdEnvelope(map, 998.0f, -100.0f), 1);
    EXPECT_EQ(map(8, 9, 9), -100.0f);
    EXPECT_EQ(map(9, 9, 9), 100.0f);
}

TEST_F(DensityTest, CountReflectionsInSphereCountsTheHalfBox) {
    Grid(8, 8, 8, 10, 12, 14);
    ReflLimits.MaxS2 = 0.0f;
    EXPECT_EQ(CountReflectionsInSphere(), 0);
    ReflLimits.MaxS2 = 0.25f / (2.0f * 2.0f);
    // Index bounds edge / (sqrt(2) d): 3, 4, 4 for d = 2 Å.
    auto count = [](int hm, int km, int lm) {
        int64_t all = 0, planeZero = 0;
        for (int h = -hm; h <= hm; ++h)
            for (int k = -km; k <= km; ++k)
                for (int l = -lm; l <= lm; ++l)
                    if (!(h == 0 && k == 0 && l == 0) && ReflectionS2Of(h, k, l) <= ReflLimits.MaxS2) {
                        ++all;
                        if (l == 0) ++planeZero;
                    }
        return std::pair<int64_t, int64_t>{all, planeZero};
    };
    const auto box = count(3, 4, 4);
    EXPECT_EQ(CountReflectionsInSphere(), box.first - box.second / 2);
    // Unique reflections of P1: half the sphere without the origin.
    EXPECT_EQ(GenerateUniqueReflections(2.0f), count(6, 6, 7).first / 2);
}

// Structure-factor reflections of random atoms in P1, all weights 1.
class EnvelopeSectionTest : public DensityTest {
protected:
    void Prepare(unsigned seed) {
        SetCellEdges(18, 20, 22);
        SetOperators(OpsP1(), 0);
        std::vector<Atom> atoms;
        // Atoms in one half of the cell, so that the other half is solvent.
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0), half(0.05, 0.45);
        for (int i = 0; i < 120; ++i) atoms.push_back({half(gen), u(gen), u(gen), 6.0});
        const auto unique = UniqueIndices(OpsP1(), 6);
        std::vector<Vec3i> within;
        for (const Vec3i& h : unique)
            if (ReflectionS2Of(h(1), h(2), h(3)) <= 0.25f / 9.0f) within.push_back(h);
        std::vector<std::complex<double>> f;
        Array1<float> amp;
        Array1<int32_t> phase;
        LoadReflections(within, f, atoms, amp, phase);
        const std::size_t n = within.size();
        auto& R = Riflessi;
        for (auto* a : {&R.fObs, &R.phaseWeight, &R.fCalcWork}) a->Allocate(static_cast<int64_t>(n));
        R.phaseCurrent.Allocate(static_cast<int64_t>(n));
        for (std::size_t i = 1; i <= n; ++i) {
            R.fObs(i) = amp(i);
            R.phaseWeight(i) = 1.0f;
            R.phaseCurrent(i) = phase(i);
        }
        n_ = static_cast<int32_t>(n);
        ReflectionCounts.nrefl = n_;
        ReflLimits.MaxS2 = 0.25f / 9.0f;
        ReflectionCounts.HklMax[0] = ReflectionCounts.HklMax[1] = ReflectionCounts.HklMax[2] = 6;
        MapGrids.MapGrid = {24, 24, 30};
        AllocMappa(2);
        AllocMappa(1);
    }
    void TearDown() override {
        for (auto* a : {&Riflessi.fObs, &Riflessi.fCalcWork})
            if (a->allocated()) a->Release();
        DensityTest::TearDown();
    }
    int32_t n_ = 0;
};

TEST_F(EnvelopeSectionTest, BuildsTheAskedProteinShareWithTheRunsSolventCode) {
    struct Case {
        const char* what;
        float fraction;
        int sizeClass, lastZ, lowRes;
        float solvent;
    };
    const Case cases[] = {
        {"small, light: -100", 0.5f, 4, 8, 0, -100.0f},
        {"small, heavy, low resolution: 50", 0.4f, 4, 26, 1, 50.0f},
        {"large structure: 0", 0.6f, 5, 8, 0, 0.0f},
    };
    Prepare(11);
    DensityInputs.OutputLevel = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReflectionCounts.SizeClass = c.sizeClass;
        CrystalData.nSpecies = 1;
        CrystalData.speciesZ(1) = c.lastZ;
        MapGridInputs.LowResolutionFlag = c.lowRes;
        EdmControl.ProteinFraction = c.fraction;
        EdmControl.FZero = 17.0f;
        BuildSolventEnvelope(n_, 0, 4.0f);
        EXPECT_FLOAT_EQ(EdmControl.FZero, 17.0f);
        EXPECT_FLOAT_EQ(EdmControl.ProteinFraction, c.fraction);
        EXPECT_FLOAT_EQ(EdmControl.EnvelopeSphereRadius, 4.0f);
        int64_t protein = 0, left = 0, solventLeft = 0;
        const auto& g = MapGrids.MapGrid;
        for (int z = 0; z < g[2]; ++z)
            for (int y = 0; y < g[1]; ++y)
                for (int x = 0; x < g[0]; ++x) {
                    const float v = Mappa.MapThird(x, y, z);
                    ASSERT_TRUE(v == 100.0f || v == c.solvent);
                    if (v == 100.0f) {
                        ++protein;
                        if (x < g[0] / 2) ++left;
                    } else if (x >= g[0] / 2) {
                        ++solventLeft;
                    }
                }
        EXPECT_NEAR(static_cast<double>(protein) / Points(), c.fraction, 0.01);
        // The protein lies where the atoms are.
        EXPECT_GT(static_cast<double>(left) / protein, 0.8);
    }
    const std::string out = Listing();
    EXPECT_NE(out.find("      *        ENVELOPE SECTION        *\n"), std::string::npos);
    EXPECT_NE(out.find("   Radius (A) ................   4.00\n   Volume (%) ................  50.00\n"
                       "   Resolution (A) ............   3.00\n   F000 ......................   0.3750\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("   Envelope grid point ....... "), std::string::npos);
}

// The Patterson form: no threshold, the smoothed non-negative Patterson
// with mean F000, written as map 33, and its own table.
TEST_F(EnvelopeSectionTest, PattersonEnvelopeSmoothsTheClearedPatterson) {
    Prepare(3);
    const auto dir = std::filesystem::temp_directory_path() / ("vek_patt_env_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    DataSectionContext.BinStem = (dir / "job").string();
    const auto& g = MapGrids.MapGrid;
    // A map with a strong positive origin peak and negative troughs.
    for (int z = 0; z < g[2]; ++z)
        for (int y = 0; y < g[1]; ++y)
            for (int x = 0; x < g[0]; ++x) {
                const double c = std::cos(2 * M_PI * x / g[0]) + std::cos(2 * M_PI * y / g[1]) + std::cos(2 * M_PI * z / g[2]);
                Mappa.MapCurrent(x, y, z) = static_cast<float>(100.0 * c);
            }
    DensityInputs.OutputLevel = 1;
    EdmControl.ProteinFraction = 0.5f;
    EdmControl.FZero = 40.0f;
    BuildSolventEnvelope(n_, 1, 4.0f);
    EXPECT_FLOAT_EQ(EdmControl.EnvelopeSphereRadius, 4.0f);
    EXPECT_FLOAT_EQ(EdmControl.FZero, 40.0f);
    // Every point of the cleared map was <= 0 or kept: all counted once.
    EXPECT_EQ(static_cast<int64_t>(MapLevels.PointsZeroed) + MapLevels.PointsAboveLevel, static_cast<int64_t>(Points()));
    EXPECT_GT(MapLevels.PointsZeroed, 0);
    double sum = 0.0;
    for (int z = 0; z < g[2]; ++z)
        for (int y = 0; y < g[1]; ++y)
            for (int x = 0; x < g[0]; ++x) sum += Mappa.MapThird(x, y, z);
    EXPECT_NEAR(sum / static_cast<double>(Points()), 40.0, 1e-2);
    // Still a smoothed map, not a mask: highest at the origin peak.
    EXPECT_GT(Mappa.MapThird(0, 0, 0), Mappa.MapThird(g[0] / 2, g[1] / 2, g[2] / 2));
    EXPECT_NE(Mappa.MapThird(0, 0, 0), 100.0f);
    EXPECT_TRUE(std::filesystem::exists(NumberedMapFileName(33)));
    const std::string out = Listing();
    EXPECT_NE(out.find("      *  PATT. ENVELOPE SECTION        *\n"), std::string::npos);
    EXPECT_NE(out.find("   Radius (A) ................   4.00\n   Volume (%) ................  50.00\n"
                       "   Resolution (A) ............   3.00\n   Map      grid points ......    17280\n"
                       "   Proteins grid points ......     8640\n"),
              std::string::npos)
        << out;
    std::filesystem::remove_all(dir);
    DataSectionContext.BinStem.clear();
}

TEST_F(EnvelopeSectionTest, EnvelopeMaskFromTheWeightedMap) {
    Prepare(5);
    DensityInputs.OutputLevel = 1;
    EdmControl.EnvelopeSphereRadius = 4.0f;
    EdmControl.FZero = EdmFZeroEstimate(0.45f, CrystalData.volume);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Riflessi.phase2.Allocate(n_);
        for (int i = 1; i <= n_; ++i) Riflessi.phase2(static_cast<std::size_t>(i)) = Riflessi.phaseCurrent(static_cast<std::size_t>(i));
        FillMapCoefficients(mode, 0.0f, Mappa.MapSecond, MapFftPlans.Second);
        EnvelopeMaskFromMap(mode, 4.0f * ReflLimits.MaxS2, 0.45f, Mappa.MapSecond, MapFftPlans.Second);
        int64_t protein = 0;
        for (std::size_t p = 0; p < Points(); ++p) {
            const float v = Mappa.MapSecond.data()[p];
            ASSERT_TRUE(v == 100.0f || v == 50.0f);
            protein += v == 100.0f;
        }
        EXPECT_NEAR(static_cast<double>(protein) / Points(), 0.45, 0.01);
        Riflessi.phase2.Release();
    }
    const std::string out = Listing();
    EXPECT_NE(out.find("      *        MAP ==> ENVELOPE MASK   *\n"), std::string::npos);
    EXPECT_NE(out.find("   === True Phases ===\n\n   Radius (A) ................   4.00\n"), std::string::npos) << out;
    // Another mode draws nothing but still drops the plans.
    Mappa.MapSecond.fill(3.0f);
    FillMapCoefficients(7, 0.0f, Mappa.MapSecond, MapFftPlans.Second);
    EXPECT_EQ(MapFftPlans.Second.ComplexToReal, 0);
    EXPECT_EQ(Mappa.MapSecond(0, 0, 0), 3.0f);
}

TEST_F(EnvelopeSectionTest, RadiusFollowsTheSizeClass) {
    Prepare(3);
    const float d = 3.0f;
    struct Case {
        const char* what;
        int sizeClass;
        float quality;
        float most;
    };
    const Case cases[] = {{"small: at most 2 d", 3, 0.9f, 2 * d}, {"large: at most 10", 5, 0.0f, 10.0f},
                          {"large, good solution: at most 11", 5, 0.9f, 11.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReflectionCounts.SizeClass = c.sizeClass;
        DensityInputs.SolutionQuality = c.quality;
        EdmControl.ProteinFraction = 0.7f;
        const float R = EnvelopeRadius(0);
        EXPECT_GT(R, 0.0f);
        EXPECT_LE(R, c.most + 1e-5f);
    }
    EXPECT_EQ(EnvelopeUniqueCount, GenerateUniqueReflections(d));
    for (int i = 1; i <= n_; ++i) Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 0.0f;
    ReflectionCounts.SizeClass = 5;
    EXPECT_FLOAT_EQ(EnvelopeRadius(0), 10.0f);
    EXPECT_NE(Listing().find("no reflection carries a weight"), std::string::npos);
}

} // namespace
} // namespace densitytest
