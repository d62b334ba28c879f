// Choice of the map grid and the grid, fraction and phase helpers.
#include "MapsTestSupport.h"

#include "core/util/MathHelpers.h"

using namespace vek;
using namespace mapstest;

namespace {

bool Factors(int n, std::initializer_list<int> primes) {
    if (n < 2) return false;
    for (int p : primes)
        while (n % p == 0) n /= p;
    return n == 1;
}

std::array<int32_t, 3> Grid() { return {MapGrids.MapGrid[0], MapGrids.MapGrid[1], MapGrids.MapGrid[2]}; }

using GridTest = MapsTest;

TEST_F(GridTest, StepRulesAndIndexLimits) {
    struct Case {
        const char* name;
        float a, b, c;
        int hmax, kmax, lmax;
        int mode;
        float step;       // GridStep on entry
        float d;          // DataResolution
        std::array<int32_t, 3> grid;
        float stepOut;
    };
    const Case cases[] = {
        // 30 divisions per 10 Å edge at the automatic 1/3 Å.
        {"automatic 1/3", 10, 10, 10, 10, 10, 10, 0, 0, 1.0f, {30, 30, 30}, 1.0f / 3.0f},
        // 2 hmax + 1 = 33 needs 36 (33, 34, 35 have other factors); on c 33 -> 34 -> 36.
        {"indices win", 10, 10, 10, 16, 16, 16, 0, 0, 1.0f, {36, 36, 36}, 1.0f / 3.0f},
        // On c an odd count is raised to even: 15 -> 16.
        {"c stays even", 10, 10, 5, 1, 1, 1, 0, 0, 1.0f, {30, 30, 16}, 1.0f / 3.0f},
        {"d/3", 12, 9, 15, 2, 2, 2, 1, 0, 1.5f, {24, 18, 30}, 0.5f},
        {"fixed 0.5", 12, 9, 15, 2, 2, 2, 2, 0, 3.0f, {24, 18, 30}, 0.5f},
        {"d/2", 12, 9, 15, 2, 2, 2, 3, 0, 1.0f, {24, 18, 30}, 0.5f},
        // A step above 1 Å is capped.
        {"cap at 1", 12, 9, 15, 2, 2, 2, 3, 0, 4.0f, {12, 9, 16}, 1.0f},
        // A fixed step (negative) is used once, uncapped, whatever the mode.
        {"fixed step", 12, 9, 15, 1, 1, 1, 1, -2.0f, 1.0f, {6, 5, 8}, 2.0f},
        // Nothing known of the resolution: the indices set the grid and
        // the step is the mean spacing, never a negative (fixed) one.
        {"no resolution", 12, 9, 15, 3, 2, 4, 1, 0, 0.0f, {8, 5, 10}, (1.5f + 1.8f + 1.5f) / 3.0f},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        SetCellEdges(t.a, t.b, t.c);
        ReflectionCounts.HklMax[0] = t.hmax;
        ReflectionCounts.HklMax[1] = t.kmax;
        ReflectionCounts.HklMax[2] = t.lmax;
        ReflectionCounts.ResolutionLimit = t.d;
        MapModule.MapGridMode = t.mode;
        MapModule.GridStep = t.step;
        ChooseFftGrid();
        EXPECT_EQ(Grid(), t.grid);
        EXPECT_NEAR(MapModule.GridStep, t.stepOut, 1e-5f);
    }
}

TEST_F(GridTest, AutomaticStepFollowsDataAndCellSize) {
    struct Case {
        const char* name;
        float edge;
        int lowRes, keepFine, sizeClass;
        float effRes, effLimit, completeness, d;
        float step;
    };
    const Case cases[] = {
        {"fine default", 20, 0, 0, 2, 0, 0, 0.5f, 1.0f, 1.0f / 3.0f},
        {"complete data, effective resolution above limit", 20, 0, 0, 2, 1.0f, 0.5f, 0.9f, 1.0f, 0.25f},
        {"incomplete data", 20, 0, 0, 2, 1.0f, 0.5f, 0.8f, 1.0f, 1.0f / 3.0f},
        {"low resolution, large structure", 20, 1, 0, 4, 0, 0, 0, 2.4f, 0.8f},
        {"low resolution, small structure", 20, 1, 0, 3, 0, 0, 0, 2.4f, 1.0f / 3.0f},
        {"low resolution kept fine", 20, 1, 1, 5, 1.0f, 0.5f, 0.9f, 2.4f, 0.25f},
        // (320 s)^3 must reach abc = 1e9: s grows from 1/3 by 0.03 to >= 3.125, then the 1 Å cap.
        {"very large cell", 1000, 0, 0, 2, 0, 0, 0, 1.0f, 1.0f},
        // abc overflows to infinity: the search stops at the cap instead of looping for ever.
        {"cell beyond any map", 1.0e30f, 0, 0, 2, 0, 0, 0, 1.0f, 1.0f},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        SetCellEdges(t.edge, t.edge, t.edge);
        MapGridInputs.LowResolutionFlag = t.lowRes;
        MapGridInputs.KeepFineStep = t.keepFine;
        MapGridInputs.EffectiveResolutionLimit = t.effLimit;
        ReflectionCounts.SizeClass = t.sizeClass;
        ReflectionCounts.ResolutionLimit = t.d;
        ResolutionStatistics.effectiveResolution = t.effRes;
        ResolutionStatistics.completenessFraction = t.completeness;
        MapModule.GridStep = 0;
        ChooseFftGrid();
        EXPECT_NEAR(MapModule.GridStep, t.step, 1e-5f);
    }
    // Just below and above the size rule: 320 s of 1/3 Å covers edges up to about 106.7 Å.
    MapGridInputs.Reset();
    ResolutionStatistics.Reset();
    ReflectionCounts.ResolutionLimit = 0.8f;
    SetCellEdges(106, 106, 106);
    ChooseFftGrid();
    EXPECT_NEAR(MapModule.GridStep, 1.0f / 3.0f, 1e-6f);
    SetCellEdges(107, 107, 107);
    ChooseFftGrid();
    EXPECT_NEAR(MapModule.GridStep, 1.0f / 3.0f + 0.03f, 1e-6f);
}

TEST_F(GridTest, DifferenceDataUseTheirOwnResolution) {
    SetCellEdges(40, 50, 60);
    SetOperators(OpsP212121(), 0);
    ReflectionCounts.HklMax[0] = ReflectionCounts.HklMax[1] = ReflectionCounts.HklMax[2] = 5;
    ReflLimits.MaxS2 = 0.0625f; // d = 2 Å
    ReflectionCounts.ResolutionLimit = 1.2f;
    // Anomalous: 0.9 Å whatever the mode or a fixed step asks.
    for (float step : {0.0f, -0.3f}) {
        SCOPED_TRACE(step);
        ReflectionCounts.DerivativeKind = 1;
        MapModule.MapGridMode = 1;
        MapModule.GridStep = step;
        ChooseFftGrid();
        EXPECT_NEAR(ReflectionCounts.ResolutionLimit, 2.0f, 1e-5f);
        EXPECT_NEAR(MapModule.GridStep, 0.9f, 1e-6f);
        // round(40/0.9) = 44 -> 45; round(55.6) = 56 -> 60; round(66.7) = 67 -> 68 -> 70 -> 72.
        EXPECT_EQ(Grid(), (std::array<int32_t, 3>{45, 60, 72}));
    }
    // Derivative: the grid is fitted to d = 2 Å and the 2-fold screw axes:
    // 2 trunc(e/d) + 1 = 41, 51, 61 -> even sizes of smallest cost.
    ReflectionCounts.DerivativeKind = 2;
    MapModule.GridStep = 0;
    ChooseFftGrid();
    EXPECT_EQ(Grid(), (std::array<int32_t, 3>{42, 54, 64}));
    EXPECT_NEAR(MapModule.GridStep, (40.0f / 42 + 50.0f / 54 + 60.0f / 64) / 3, 1e-5f);
}

// Every grid the step rules give has room for the data and factors the
// transform handles well, whatever the cell, indices and step.
TEST_F(GridTest, ChosenGridsHoldTheDataAndFactorWell) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> edge(3.0f, 120.0f), d(0.6f, 4.0f);
    std::uniform_int_distribution<int> index(0, 80), mode(0, 3);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        SetCellEdges(edge(gen), edge(gen), edge(gen));
        for (int i = 0; i < 3; ++i) ReflectionCounts.HklMax[i] = index(gen);
        ReflectionCounts.ResolutionLimit = d(gen);
        MapModule.MapGridMode = mode(gen);
        MapModule.GridStep = 0;
        ChooseFftGrid();
        const auto g = Grid();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GT(g[i], 2 * ReflectionCounts.HklMax[i]);
            EXPECT_TRUE(Factors(g[i], {2, 3, 5})) << g[i];
        }
        EXPECT_EQ(g[2] % 2, 0);
        EXPECT_GT(MapModule.GridStep, 0.0f);
        EXPECT_LE(MapModule.GridStep, 1.0f);
    }
}

TEST_F(GridTest, SymmetryFitHonoursScrewAxes) {
    struct Case {
        const char* name;
        std::vector<Op> ops;
        float a, b, c, d;
        int fine;
        std::array<int32_t, 3> grid;
    };
    std::vector<Op> p61{{Mat3i::Identity(), {0, 0, 0}}};
    for (int k = 1; k < 6; ++k) p61.push_back({Mat3i::Identity(), {0, 0, static_cast<float>(k) / 6.0f}});
    std::vector<Op> p31{{Mat3i::Identity(), {0, 0, 0}}, {Mat3i::Identity(), {0, 0, 1.0f / 3}},
                        {Mat3i::Identity(), {0, 0, 2.0f / 3}}};
    std::vector<Op> p41{{Mat3i::Identity(), {0, 0, 0}}, {Mat3i::Identity(), {0, 0, 0.25f}},
                        {Mat3i::Identity(), {0, 0, 0.5f}}, {Mat3i::Identity(), {0, 0, 0.75f}}};
    const Case cases[] = {
        // n0 = 41 on c: 42 = 2 3 7 costs 42 x 12 = 504 and beats 48 = 2^4 3 (528).
        // a, b: n0 = 21 -> 24 (cost 216) beats 22 (286), 28 (308) and 30 (300).
        {"6_1 along c", p61, 10, 10, 20.5f, 1.0f, 0, {24, 24, 42}},
        // 3_1 needs a multiple of 6: n0 = 31 -> 36 = 2^2 3^2 (360) beats 42 (504).
        {"3_1 along c", p31, 10, 10, 15.2f, 1.0f, 0, {24, 24, 36}},
        // 4_1 needs a multiple of 4: n0 = 25 -> 28 (308) beats 32 (320).
        {"4_1 along c", p41, 10, 10, 12.0f, 1.0f, 0, {24, 24, 28}},
        // Three points per resolution element: n0 = 31 -> 32 (320) beats 36 (360).
        {"fine sampling", OpsP1(), 10, 10, 10, 1.0f, 1, {32, 32, 32}},
        // n0 = 23 -> 24 (216); n0 = 41 -> 42 = 2 3 7 (504) beats 44 = 2 2 11 (660) and 48 (528).
        {"P1 small", OpsP1(), 5.5f, 10, 10, 0.5f, 0, {24, 42, 42}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        SetCellEdges(t.a, t.b, t.c);
        SetOperators(t.ops, 0);
        MapModule.FineGridFlag = t.fine;
        float d = t.d;
        FitGridToSymmetry(d);
        EXPECT_EQ(Grid(), t.grid);
        for (int v : Grid()) EXPECT_TRUE(Factors(v, {2, 3, 5, 7, 11})) << v;
    }
    EXPECT_EQ(Listing().find("GRID does not fit"), std::string::npos);
}

TEST_F(GridTest, SymmetryFitCountsCentringTranslations) {
    // n0 = 31 on every axis: 32 without a centring; the R centring
    // (2/3, 1/3, 1/3) needs multiples of 3 (doubled to 6): 36.
    struct Case {
        int lattice;
        std::array<int32_t, 3> grid;
    } cases[] = {{1, {32, 32, 32}}, {7, {36, 36, 36}}, {5, {32, 32, 32}}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.lattice);
        SetCellEdges(15.2f, 15.2f, 15.2f, 90, 90, 120);
        SetOperators(OpsP1(), 0);
        latticeType = t.lattice;
        float d = 1.0f;
        FitGridToSymmetry(d);
        EXPECT_EQ(Grid(), t.grid);
    }
    latticeType = 1;
    EXPECT_EQ(Listing().find("GRID does not fit"), std::string::npos);
}

TEST_F(GridTest, FriendlyMultipleAndItsLimits) {
    EXPECT_EQ(FftFriendlyMultiple(41, 6).Size, 42);
    EXPECT_EQ(FftFriendlyMultiple(41, 6).Cost, 42 * 12);
    EXPECT_EQ(FftFriendlyMultiple(60, 2).Size, 60);
    // Candidates far beyond any map cost a million or more: none is taken.
    const FftSizeChoice none = FftFriendlyMultiple(100003, 2);
    EXPECT_EQ(none.Size, 0);
    EXPECT_EQ(none.Cost, 1000000);
}

TEST_F(GridTest, GridByStepCoarsensLargeGridsAndFillsTheStencil) {
    SetCellEdges(200, 30, 30);
    SetOperators(OpsP21(), 0);
    ReflLimits.MaxS2 = 0.0625f;
    MapModule.GridStep = 0.5f;
    MapModule.GridFitMode = 2; // keep the grid from the step
    ChooseFftGridByStep();
    // 200 / 0.5 = 400 > 300: the step grows by 0.02 until nx <= 300.
    EXPECT_LE(MapGrids.MapGrid[0], 300);
    EXPECT_NEAR(MapModule.GridStep, 0.68f, 1e-4f);
    EXPECT_EQ(Grid(), (std::array<int32_t, 3>{300, 45, 48}));
    // The peak search stencil: the point, 6 faces and 12 edges, no corner.
    std::set<std::array<int32_t, 3>> seen;
    for (const auto& o : PeakStencil.Offsets) {
        const int nonzero = (o[0] != 0) + (o[1] != 0) + (o[2] != 0);
        EXPECT_LE(nonzero, 2);
        seen.insert(o);
    }
    EXPECT_EQ(seen.size(), 19u);
    EXPECT_EQ(PeakStencil.Offsets[9], (std::array<int32_t, 3>{0, 0, 0}));

    // Fit mode 0: the grid from the step is replaced by the fit to d = 2 Å
    // (a: 2 trunc(100) + 1 = 201 -> 216 = 2^3 3^3 costs 3240, less than
    // 210 = 2 3 5 7 at 3570); the step keeps its value.
    MapModule.GridStep = 0.5f;
    MapModule.GridFitMode = 0;
    ChooseFftGridByStep();
    EXPECT_NEAR(MapModule.GridStep, 0.68f, 1e-4f);
    EXPECT_EQ(Grid(), (std::array<int32_t, 3>{216, 32, 32}));
    // Fit mode 1: the fit alone; the step is the mean spacing.
    MapModule.GridFitMode = 1;
    ChooseFftGridByStep();
    EXPECT_EQ(Grid(), (std::array<int32_t, 3>{216, 32, 32}));
    EXPECT_NEAR(MapModule.GridStep, (200.0f / 216 + 30.0f / 32 + 30.0f / 32) / 3, 1e-5f);
}

TEST_F(GridTest, IndexAndFractionHelpers) {
    struct Wrap {
        int i, n, wrapped, modulo;
    };
    for (const Wrap& w : {Wrap{-1, 10, 9, 9}, Wrap{-10, 10, 0, 0}, Wrap{10, 10, 0, 0}, Wrap{3, 10, 3, 3},
                          Wrap{-11, 10, 9, 9}, Wrap{25, 10, 5, 5}, Wrap{-23, 10, 7, 7}}) {
        SCOPED_TRACE(testing::Message() << w.i << " " << w.n);
        EXPECT_EQ(WrapGridIndex(w.i, w.n), w.wrapped);
        EXPECT_EQ(PositiveModulo(w.i, w.n), w.modulo);
    }
    EXPECT_FLOAT_EQ(FractionalPart(-0.25f), 0.75f);
    EXPECT_FLOAT_EQ(FractionalPart(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(FractionalPart(2.375f), 0.375f);
    // The stored half space: every non-zero triple or its negative, never both.
    for (int h = -2; h <= 2; ++h)
        for (int k = -2; k <= 2; ++k)
            for (int l = -2; l <= 2; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                SCOPED_TRACE(testing::Message() << h << " " << k << " " << l);
                EXPECT_NE(InStoredHalf(h, k, l), InStoredHalf(-h, -k, -l));
            }
    EXPECT_FLOAT_EQ(PhaseOfComplex(0.0f, 2.0f), static_cast<float>(M_PI / 2));
    EXPECT_FLOAT_EQ(PhaseOfComplex(1e-8f, 1e-8f), 0.0f);
    const auto cs = CosSin(static_cast<float>(M_PI / 3));
    EXPECT_NEAR(cs.real(), 0.5f, 1e-6f);
    EXPECT_NEAR(cs.imag(), std::sqrt(3.0f) / 2, 1e-6f);
}

TEST_F(GridTest, CentricPhasesSnapToTheNearerAllowedValue) {
    struct Case {
        int code;
        float phase, snapped;
    };
    const Case cases[] = {
        {1, 3, 360},      {1, 170, 180},  {1, 271, 360},   {1, -170, 180}, // 0 is returned as 360
        {13, 3, 360},     {13, 200, 180}, {-1, 5, 360},                    // 13 and -1 act as 1
        {7, 100, 90},     {-7, 250, 270}, {7, 180, 90},                    // 90 or 270; a tie takes b
        {12, -179, 165},  {12, 330, 345}, {4, 46, 45},    {4, 224, 225},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.code << " " << t.phase);
        float phase = t.phase;
        EXPECT_FLOAT_EQ(SnapCentricPhase(t.code, phase), t.snapped);
        EXPECT_FLOAT_EQ(phase, t.snapped);
    }
}

TEST_F(GridTest, NearestLatticeImageUsesTheCellMetric) {
    // Oblique cell: the image nearest in Å, (-0.65, -0.2, 0), is not the
    // one nearest in fractional units, (0.35, -0.2, 0).
    SetCellEdges(10, 10, 10, 90, 90, 150);
    Vec3f x{0.35f, 0.8f, 0.0f};
    NearestLatticeImage(x, Vec3f{0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(x(1), -0.65f, 1e-5f);
    EXPECT_NEAR(x(2), -0.2f, 1e-5f);
    EXPECT_NEAR(x(3), 0.0f, 1e-5f);
    // The metric form: x.G.x is the squared length, and it is bilinear.
    const Vec3f u{0.3f, -0.2f, 0.5f}, w{0.1f, 0.4f, -0.3f};
    float q = 0;
    MetricLength(CrystalData.metricG, u, q);
    EXPECT_NEAR(MetricDot(u, u, CrystalData.metricG), q, 1e-4f);
    const Vec3f sum = u + w;
    EXPECT_NEAR(MetricDot(sum, sum, CrystalData.metricG),
                MetricDot(u, u, CrystalData.metricG) + 2 * MetricDot(u, w, CrystalData.metricG) + MetricDot(w, w, CrystalData.metricG),
                1e-4f);
    // Relative to a reference away from the origin.
    Vec3f y{0.1f, 0.1f, 0.9f};
    NearestLatticeImage(y, Vec3f{1.0f, 1.0f, 0.0f});
    EXPECT_NEAR(y(1), 1.1f, 1e-5f);
    EXPECT_NEAR(y(2), 1.1f, 1e-5f);
    EXPECT_NEAR(y(3), -0.1f, 1e-5f);
}

} // namespace
