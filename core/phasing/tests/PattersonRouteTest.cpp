// The Patterson route: the Patterson synthesis against direct summation,
// the Harker tables of several groups against I - R of their operators,
// the map utilities (statistics, SNIP, origin damping, thresholds, fitted
// peak value), the peak selection's failure exit and the block plan's
// failure codes, and the route on a made-up heavy-atom structure.
#include "core/maps/tests/MapsTestSupport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <set>
#include <vector>

#include "core/data/EdmControl.h"
#include "core/data/WorkSets.h"
#include "core/density/SigmaACycles.h"
#include "core/maps/MapLevels.h"
#include "core/maps/MapModification.h"
#include "core/phasing/PattersonFourierPairs.h"
#include "core/phasing/PattersonRoute.h"
#include "core/phasing/PattersonUtilities.h"

using namespace vek;
using namespace mapstest;

namespace {

class PattersonRouteTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        PattersonSettings.Reset();
        PattersonData.Reset();
        PattersonServices.Reset();
        MapModification.Reset();
    }
    void TearDown() override {
        for (auto* a : {&Riflessi.eObs, &Riflessi.sinTheta2})
            if (a->allocated()) a->Release();
        AllocMapPatterson(2);
        ReleasePeakTable();
        PattersonServices.Reset();
        MapsTest::TearDown();
    }
    // A copper atom with four light ones in P 1 21 1, E values of the unique
    // reflections up to index 6, the grid and the work maps of the route.
    void LoadHeavyP21() {
        SetCellEdges(7.0f, 8.0f, 9.0f, 90, 100, 90);
        InterpretGroup("P 1 21 1");
        const std::vector<Atom> atoms = {{0.19, 0.0, 0.32, 29}, {0.61, 0.27, 0.83, 6}, {0.37, 0.61, 0.12, 7},
                                         {0.84, 0.45, 0.51, 8}, {0.07, 0.83, 0.71, 6}};
        const auto cell = Expand(atoms, OpsP21(), false);
        const auto unique = UniqueIndices(OpsP21(), 6);
        std::vector<std::complex<double>> f;
        Array1<float> amp;
        Array1<int32_t> phase;
        LoadReflections(unique, f, cell, amp, phase);
        trueF_ = f;
        unique_ = unique;
        const int32_t n = static_cast<int32_t>(unique.size());
        double sum2 = 0;
        for (const Atom& a : cell) sum2 += a.f * a.f;
        Riflessi.eObs.Allocate(n);
        Riflessi.sinTheta2.Allocate(n);
        Riflessi.phaseCode.Allocate(n);
        Riflessi.phaseCurrent.Allocate(n);
        Riflessi.phaseWeight.Allocate(n);
        Riflessi.fCalc.Allocate(n);
        for (int32_t i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            Riflessi.eObs(ii) = static_cast<float>(std::abs(f[ii - 1]) / std::sqrt(sum2));
            const Vec3i& h = unique[ii - 1];
            const auto& c = CrystalData.s2Coefficients;
            const float hh = static_cast<float>(h(1)), kk = static_cast<float>(h(2)), ll = static_cast<float>(h(3));
            Riflessi.sinTheta2(ii) = c(1) * hh * hh + c(2) * kk * kk + c(3) * ll * ll + c(4) * hh * kk + c(5) * hh * ll + c(6) * kk * ll;
            Riflessi.phaseCode(ii) = 1;
        }
        ReflectionCounts.nrefl = n;
        ReflectionCounts.HklMax[0] = ReflectionCounts.HklMax[1] = ReflectionCounts.HklMax[2] = 6;
        MapModule.GridStep = -0.5f;
        ChooseFftGrid();
        AllocMappa(2);
        AllocMappa(1);
        AllocMapPatterson(1);
        AllocPeakTable(400);
        PattersonSettings.SizeClass = 2;
        PattersonServices.NeighbourhoodMaximum = [](const Grid3& map, int32_t i, int32_t j, int32_t k, int32_t code) {
            const auto& g = MapGrids.MapGrid;
            const auto at = [&](int32_t a, int32_t b, int32_t c) {
                return map(PositiveModulo(a, g[0]), PositiveModulo(b, g[1]), PositiveModulo(c, g[2]));
            };
            float m = at(i, j, k);
            if (code >= 1 && code <= 3) {
                for (int a : {-1, 1})
                    for (int b : {-1, 1})
                        m = std::max(m, code == 1 ? at(i, j + a, k + b) : code == 2 ? at(i + a, j, k + b) : at(i + a, j + b, k));
                return m;
            }
            return code <= 0 ? std::max(0.0f, m) : 0.0f;
        };
    }
    std::vector<std::complex<double>> trueF_;
    std::vector<Vec3i> unique_;
    // Weighted mean phase error (degrees) of the current phases against the
    // structure of LoadHeavyP21, over the origins of P 21 (0 or 1/2 on x and
    // z, y free) and both hands.
    float PhaseErrorP21() const {
        float best = 999.0f;
        for (int ox = 0; ox < 2; ++ox)
            for (int oz = 0; oz < 2; ++oz)
                for (int oy = 0; oy < 96; ++oy)
                    for (int hand : {1, -1}) {
                        double sum = 0, sw = 0;
                        for (std::size_t i = 0; i < unique_.size(); ++i) {
                            const float w = Riflessi.phaseWeight(i + 1);
                            if (w <= 0) continue;
                            const Vec3i& h = unique_[i];
                            const double shift = 360.0 * (0.5 * ox * h(1) + oy / 96.0 * h(2) + 0.5 * oz * h(3));
                            const double ref = std::arg(trueF_[i]) * 180.0 / M_PI;
                            double d = std::fmod(std::fabs(hand * Riflessi.phaseCurrent(i + 1) - ref - shift), 360.0);
                            if (d > 180) d = 360 - d;
                            sum += w * std::abs(trueF_[i]) * d;
                            sw += w * std::abs(trueF_[i]);
                        }
                        if (sw > 0) best = std::min(best, static_cast<float>(sum / sw));
                    }
        return best;
    }
    // A grid of the given divisions with the Mappa maps.
    void Grid(int nx, int ny, int nz) {
        MapGrids.MapGrid = {nx, ny, nz};
        AllocMappa(2);
        AllocMappa(1);
    }
};

// The Patterson synthesis of E^2 equals sum over the full sphere of
// E^2 cos(2 pi h.u) (the Patterson map of the same coefficients), and the
// space group comes back afterwards.
TEST_F(PattersonRouteTest, PattersonSynthesisIsTheSeriesOfTheFullSphere) {
    struct Case {
        const char* symbol;
        std::vector<Op> ops;
        int centro;
    };
    const Case cases[] = {{"P 1 21 1", OpsP21(), 0}, {"P 21 21 21", OpsP212121(), 0}, {"P -1", OpsP1(), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        SetCellEdges(6.0f, 7.5f, 8.0f, 90, c.centro ? 95.0f : 90.0f, 90);
        InterpretGroup(c.symbol);
        const auto cell = Expand(RandomAtoms(3, 7), c.ops, c.centro == 1);
        const auto unique = UniqueIndices(c.ops, 3);
        std::vector<std::complex<double>> f;
        Array1<float> amp;
        Array1<int32_t> phase;
        LoadReflections(unique, f, cell, amp, phase);
        Array1<float> coef(amp.size());
        for (std::size_t i = 1; i <= amp.size(); ++i) coef(i) = amp(i) * amp(i);
        ReflectionCounts.HklMax[0] = ReflectionCounts.HklMax[1] = ReflectionCounts.HklMax[2] = 3;
        MapModule.GridStep = -0.5f;
        ChooseFftGrid();
        AllocMappa(2);
        AllocMappa(1);
        const int32_t ops = SymmetryData.opCount, centro = SymmetryData.centro;
        const Vec3f t2 = SymmetryData.trans(std::min(2, ops));
        PattersonSynthesis(coef, static_cast<int32_t>(unique.size()));
        EXPECT_EQ(SymmetryData.centro, centro);
        EXPECT_EQ(SymmetryData.trans(std::min(2, ops))(2), t2(2));
        const auto& g = MapGrids.MapGrid;
        std::vector<double> mine, direct;
        for (int iz = 0; iz < g[2]; iz += 2)
            for (int iy = 0; iy < g[1]; iy += 2)
                for (int ix = 0; ix < g[0]; ix += 2) {
                    const double u = double(ix) / g[0], v = double(iy) / g[1], w = double(iz) / g[2];
                    double p = 0;
                    for (int h = -3; h <= 3; ++h)
                        for (int k = -3; k <= 3; ++k)
                            for (int l = -3; l <= 3; ++l) {
                                if (h == 0 && k == 0 && l == 0) continue;
                                const double a = std::abs(StructureFactor(cell, h, k, l));
                                p += a * a * std::cos(2 * M_PI * (h * u + k * v + l * w));
                            }
                    mine.push_back(Mappa.MapCurrent(ix, iy, iz));
                    direct.push_back(p);
                }
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        const double n = static_cast<double>(mine.size());
        for (std::size_t i = 0; i < mine.size(); ++i) {
            sa += mine[i];
            sb += direct[i];
            saa += mine[i] * mine[i];
            sbb += direct[i] * direct[i];
            sab += mine[i] * direct[i];
        }
        const double cc = (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
        EXPECT_GT(cc, 0.999);
    }
}

// Harker tables: every stored entry holds the transpose of I - R and
// frac(-t) of an operator of the Patterson symmetry, its kind follows the
// zero rows of I - R, and the tables choose the superposition route.
TEST_F(PattersonRouteTest, HarkerTablesKindsLayersAndRoute) {
    struct Case {
        const char* symbol;
        int32_t sizeClass;
        int32_t entries;
        std::multiset<int32_t> kinds;
        int32_t mixed;       // -1 triclinic route, 0 one kind (1D), 1 mixed (3D)
        int32_t harkerKind;
    };
    const Case cases[] = {
        {"P 1", 2, 0, {}, -1, -1},
        {"P -1", 2, 1, {0}, 1, 0},
        {"P 1 21 1", 2, 1, {2}, 0, 2},
        {"P 21 21 21", 2, 3, {1, 2, 3}, 1, 0},
        {"P 1 21/c 1", 2, 2, {0, 2}, 1, 0},     // the c-glide line is dropped beside the others
        {"R -3 c :H", 2, 1, {0}, 1, 0},        // small centrosymmetric, higher system: the inversion alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        PattersonData.Reset();
        AllocMapPatterson(2);
        SetCellEdges(10.0f, 10.0f, 12.0f, 90, 90, 90);
        if (std::string(c.symbol).find(":H") != std::string::npos) SetCellEdges(10.0f, 10.0f, 12.0f, 90, 90, 120);
        InterpretGroup(c.symbol);
        Grid(24, 24, 30);
        PattersonSettings.SizeClass = c.sizeClass;
        int32_t status = 0;
        BuildInverseTable(status);
        ClassifyHarkerMatrices(status);
        ASSERT_EQ(status, 0);
        int32_t kind = 0;
        AllocMapPatterson(1);
        FillHarkerTables(kind);
        const auto& D = PattersonData;
        ASSERT_EQ(D.HarkerCount, c.entries);
        std::multiset<int32_t> kinds;
        for (int32_t k = 0; k < D.HarkerCount; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            kinds.insert(D.Codes[kk][0]);
            // Some operator R, t of the group (or its inversion) gives the entry.
            bool found = false;
            for (int32_t op = 1; op <= SymmetryData.opCount && !found; ++op)
                for (int s : {1, -1}) {
                    const Mat3i& R = SymmetryData.rot(op);
                    bool same = true;
                    for (int r = 1; r <= 3; ++r)
                        for (int col = 1; col <= 3; ++col)
                            if (D.M[kk][static_cast<std::size_t>(col - 1)][static_cast<std::size_t>(r - 1)] !=
                                static_cast<float>((r == col ? 1 : 0) - s * R(r, col)))
                                same = false;
                    for (int a = 1; a <= 3; ++a)
                        if (std::fabs(D.T[kk][static_cast<std::size_t>(a - 1)] - FractionalPart(-s * SymmetryData.trans(op)(a))) > 1e-5f)
                            same = false;
                    if (same) {
                        found = true;
                        EXPECT_EQ(D.Codes[kk][1], s * (R(1, 1) + R(2, 2) + R(3, 3)));
                        break;
                    }
                }
            EXPECT_TRUE(found) << "entry " << k + 1;
            // Zero rows of I - R: one for a section (kind 1..3 along that axis).
            int zero = 0, axis = 0;
            for (int r = 0; r < 3; ++r) {
                bool z = true;
                for (int col = 0; col < 3; ++col)
                    if (D.M[kk][static_cast<std::size_t>(col)][static_cast<std::size_t>(r)] != 0) z = false;
                if (z) {
                    ++zero;
                    axis = r + 1;
                }
            }
            if (zero == 1) {
                EXPECT_EQ(D.Codes[kk][0], axis);
            }
            if (zero == 0) {
                EXPECT_EQ(D.Codes[kk][0], 0);
            }
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(D.MixedKinds, c.mixed);
        EXPECT_EQ(kind, c.harkerKind);
    }
}

// P 21: the section y = 1/2 lies on layer ny/2; the Harker point of a site
// x is (2x, 1/2, 2z) on the grid.
TEST_F(PattersonRouteTest, ScrewAxisSectionLayerAndHarkerPoint) {
    SetCellEdges(8.0f, 9.0f, 10.0f, 90, 100, 90);
    InterpretGroup("P 1 21 1");
    Grid(20, 24, 28);
    int32_t status = 0, kind = 0;
    BuildInverseTable(status);
    ClassifyHarkerMatrices(status);
    AllocMapPatterson(1);
    PattersonSettings.SizeClass = 2;
    FillHarkerTables(kind);
    ASSERT_EQ(PattersonData.HarkerCount, 1);
    EXPECT_FLOAT_EQ(PattersonData.T[0][1], 0.5f);
    EXPECT_EQ(PattersonData.Codes[0][1] * PattersonData.Codes[0][2], -1);
}

// The Harker section of each axis moves to layer 0 and every other layer
// is cleared; a position that rounds to the last layer + 1 is layer 0
// itself (no read past the grid). Flag 1 clears the points of the section
// that lie below the layer before it, flag 2 scales them by 0.8.
TEST_F(PattersonRouteTest, HarkerSectionIsolationWrapsAndClears) {
    struct Case {
        int32_t kind;
        float position;
        int32_t flag;
        int32_t layer;  // the section's layer before the move
    };
    const Case cases[] = {{1, 0.5f, 0, 5}, {2, 0.25f, 0, 3}, {3, 0.5f, 0, 7}, {1, 0.98f, 0, 0}, {3, 0.99f, 0, 0},
                          {2, 0.5f, 1, 6}, {2, 0.5f, 2, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " at " << c.position << " flag " << c.flag);
        Grid(10, 12, 14);
        // Every point holds 1 + its layer along the axis of the section.
        const int a = c.kind - 1;
        for (int k = 0; k < 14; ++k)
            for (int j = 0; j < 12; ++j)
                for (int i = 0; i < 10; ++i) {
                    const int p[3] = {i, j, k};
                    Mappa.MapCurrent(i, j, k) = 1.0f + static_cast<float>(p[a]);
                }
        // A point of the section below its neighbour in the layer before.
        int q[3] = {1, 1, 1};
        q[a] = c.layer;
        const int n = MapGrids.MapGrid[static_cast<std::size_t>(a)];
        int before[3] = {1, 1, 1};
        before[a] = c.layer == 0 ? n - 1 : c.layer - 1;
        Mappa.MapCurrent(q[0], q[1], q[2]) = 0.5f;
        const float below = Mappa.MapCurrent(before[0], before[1], before[2]);
        ASSERT_GT(below, 0.5f);
        IsolateHarkerSection(c.kind, c.position, c.flag);
        int probe[3] = {2, 3, 4};
        probe[a] = 0;
        EXPECT_EQ(Mappa.MapCurrent(probe[0], probe[1], probe[2]), 1.0f + static_cast<float>(c.layer));
        int at0[3] = {1, 1, 1};
        at0[a] = 0;
        EXPECT_FLOAT_EQ(Mappa.MapCurrent(at0[0], at0[1], at0[2]), c.flag == 0 ? 0.5f : c.flag == 1 ? 0.0f : 0.4f);
        double rest = 0;
        for (int k = 0; k < 14; ++k)
            for (int j = 0; j < 12; ++j)
                for (int i = 0; i < 10; ++i) {
                    const int p[3] = {i, j, k};
                    if (p[a] != 0) rest += std::fabs(Mappa.MapCurrent(i, j, k));
                }
        EXPECT_EQ(rest, 0.0);
    }
}

// The CMAP model of a pivot: the cross map, scaled to the positive sum of
// the second Patterson map, becomes the stored map; a cross map without a
// positive value leaves the stored map as it was. The working map comes
// back either way.
TEST_F(PattersonRouteTest, CmapScalingKeepsTheStoredMapWithoutPositiveValues) {
    for (const float level : {2.0f, -1.0f}) {
        SCOPED_TRACE(level);
        SetCellEdges(8.0f, 8.0f, 8.0f);
        InterpretGroup("P 1");
        Grid(8, 8, 8);
        AllocMapPatterson(2);
        AllocMapPatterson(1);
        Mappa.MapCurrent.fill(0.25f);
        MapPatterson.Map1.fill(7.0f);
        MapPatterson.Map2.fill(3.0f);
        PattersonServices.CrossPattersonMap = [level] {
            Mappa.MapCurrent.fill(level);
            return true;
        };
        BuildModelFromCmap(Vec3f(0.1f, 0.2f, 0.3f), 0, 0);
        ASSERT_EQ(PattersonData.CmapModel.size(), 1u);
        // Positive cross map: 2 x (3 / 2) everywhere.
        EXPECT_EQ(MapPatterson.Map1(1, 2, 3), level > 0 ? 3.0f : 7.0f);
        EXPECT_EQ(Mappa.MapCurrent(1, 2, 3), 0.25f);
    }
    PattersonServices.Reset();
}

// The statistics over all or the positive points, and the cases without a
// point.
TEST_F(PattersonRouteTest, MapStatisticsOverAllOrPositivePoints) {
    Grid(4, 4, 4);
    Mappa.MapCurrent.fill(-1.0f);
    MapStatisticsValues s = MapDensityStatistics(1);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.maximum, -1e25f);
    EXPECT_EQ(s.minimum, 1e25f);
    EXPECT_EQ(s.rms, 0.0f);
    Mappa.MapCurrent(1, 1, 1) = 3.0f;
    Mappa.MapCurrent(2, 1, 1) = 1.0f;
    Mappa.MapCurrent(3, 1, 1) = 0.0f;
    s = MapDensityStatistics(1);
    EXPECT_EQ(s.count, 2);
    EXPECT_FLOAT_EQ(s.mean, 2.0f);
    EXPECT_FLOAT_EQ(s.rms, 1.0f);
    s = MapDensityStatistics(0);
    EXPECT_EQ(s.count, 64);
    EXPECT_FLOAT_EQ(s.maximum, 3.0f);
    EXPECT_FLOAT_EQ(s.minimum, -1.0f);
    EXPECT_FLOAT_EQ(MapLevels.MapMaximum, 3.0f);
    Mappa.MapCurrent.fill(0.5f);
    s = MapDensityStatistics(0);
    EXPECT_EQ(s.rms, 0.0f);
    EXPECT_EQ(s.maximum, s.minimum);
}

// The statistics away from the origin: on a 20 A cube with 2 A steps the
// 81 points within 5 A of an origin image (offsets with a^2+b^2+c^2 <= 6)
// are left out, twice that in a body-centred lattice; a cell smaller than
// the sphere leaves no point.
TEST_F(PattersonRouteTest, OriginFreeStatisticsLeaveOutTheOriginImages) {
    struct Case {
        const char* symbol;
        float edge;
        int64_t count;
    };
    for (const Case c : {Case{"P 1", 20.0f, 1000 - 81}, Case{"I 2 2 2", 20.0f, 1000 - 2 * 81}, Case{"P 1", 5.0f, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.symbol << " " << c.edge);
        SetCellEdges(c.edge, c.edge, c.edge);
        InterpretGroup(c.symbol);
        Grid(10, 10, 10);
        // 100 near the origin images, 1 and 3 in alternate layers elsewhere.
        for (int k = 0; k < 10; ++k)
            for (int j = 0; j < 10; ++j)
                for (int i = 0; i < 10; ++i) Mappa.MapCurrent(i, j, k) = k % 2 == 0 ? 1.0f : 3.0f;
        Mappa.MapCurrent(0, 0, 0) = Mappa.MapCurrent(1, 0, 0) = Mappa.MapCurrent(1, 1, 1) = 100.0f;
        Mappa.MapCurrent(5, 5, 5) = 100.0f;
        float mn = 0, mx = 0, mean = 0, rms = 0;
        EXPECT_EQ(OriginFreeMapStatistics(mn, mx, mean, rms), c.count);
        if (c.count == 0) {
            EXPECT_EQ(mn, 1e25f);
            EXPECT_EQ(mx, -1e25f);
            EXPECT_EQ(mean, 0.0f);
            EXPECT_EQ(rms, 0.0f);
            continue;
        }
        EXPECT_EQ(mn, 1.0f);
        EXPECT_EQ(mx, c.symbol[0] == 'P' ? 100.0f : 3.0f);  // (5,5,5): the body centre
        EXPECT_GT(rms, 0.0f);
        EXPECT_TRUE(std::isfinite(mean));
    }
}

// SNIP: a constant map goes to 0, a narrow peak on a flat floor keeps its
// height above the floor, a window of 0 leaves the map as it is.
TEST_F(PattersonRouteTest, SnipRemovesTheFloorAndKeepsThePeaks) {
    SetCellEdges(10.0f, 10.0f, 10.0f);
    Grid(20, 20, 20);
    struct Case {
        const char* name;
        float floor, peak;
        int32_t factor;
    };
    for (const Case c : {Case{"constant", 5.0f, 0.0f, 1}, Case{"peak", 2.0f, 10.0f, 2}, Case{"window 0", 2.0f, 10.0f, 0}}) {
        SCOPED_TRACE(c.name);
        Mappa.MapCurrent.fill(c.floor);
        Mappa.MapCurrent(10, 10, 10) += c.peak;
        SnipMap(Mappa.MapCurrent, c.factor);
        if (c.factor == 0) {
            EXPECT_EQ(Mappa.MapCurrent(0, 0, 0), c.floor);
            EXPECT_EQ(Mappa.MapCurrent(10, 10, 10), c.floor + c.peak);
            continue;
        }
        EXPECT_NEAR(Mappa.MapCurrent(0, 0, 0), 0.0f, 1e-4f);
        EXPECT_NEAR(Mappa.MapCurrent(3, 15, 7), 0.0f, 1e-4f);
        EXPECT_NEAR(Mappa.MapCurrent(10, 10, 10), c.peak, 1e-3f);
    }
}

// Section SNIP on layer 0: a flat section goes to 0 and a peak keeps its
// height; other kinds change nothing.
TEST_F(PattersonRouteTest, SectionSnipWorksOnLayerZero) {
    SetCellEdges(10.0f, 10.0f, 10.0f);
    Grid(20, 20, 20);
    for (int32_t kind : {1, 2, 3, 13}) {
        SCOPED_TRACE(kind);
        Mappa.MapCurrent.fill(3.0f);
        Mappa.MapCurrent(kind == 1 ? 0 : 6, kind == 2 ? 0 : 6, kind == 3 ? 0 : 6) += 8.0f;
        SnipSection(Mappa.MapCurrent, kind, 1);
        if (kind == 13) {
            EXPECT_EQ(Mappa.MapCurrent(0, 0, 0), 3.0f);
            continue;
        }
        EXPECT_NEAR(Mappa.MapCurrent(kind == 1 ? 0 : 15, kind == 2 ? 0 : 15, kind == 3 ? 0 : 15), 0.0f, 1e-4f);
        EXPECT_NEAR(Mappa.MapCurrent(kind == 1 ? 0 : 6, kind == 2 ? 0 : 6, kind == 3 ? 0 : 6), 8.0f, 1e-3f);
        // Points off layer 0 keep their values.
        EXPECT_EQ(Mappa.MapCurrent(kind == 1 ? 5 : 15, kind == 2 ? 5 : 15, kind == 3 ? 5 : 15), 3.0f);
    }
}

// Origin damping: a ramp d/r around the origin, the points within one
// step kept in mode 0 and the origin reset in mode 1; negative values and
// points beyond the radius untouched; the radius limited by the grid.
TEST_F(PattersonRouteTest, OriginDampingRampsAndLimits) {
    SetCellEdges(10.0f, 10.0f, 10.0f);
    InterpretGroup("P 1");
    Grid(20, 20, 20);
    PattersonSettings.SizeClass = 2;  // radius 5
    Mappa.MapCurrent.fill(1.0f);
    Mappa.MapCurrent(0, 3, 0) = -4.0f;
    DampOriginPeaks(0);
    EXPECT_EQ(Mappa.MapCurrent(0, 0, 0), 1.0f);
    EXPECT_EQ(Mappa.MapCurrent(1, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(Mappa.MapCurrent(2, 0, 0), 2.0f / 5.0f);
    EXPECT_FLOAT_EQ(Mappa.MapCurrent(0, 0, 19), 1.0f);
    EXPECT_FLOAT_EQ(Mappa.MapCurrent(1, 1, 0), std::sqrt(2.0f) / 5.0f);
    EXPECT_EQ(Mappa.MapCurrent(0, 3, 0), -4.0f);
    EXPECT_EQ(Mappa.MapCurrent(5, 0, 0), 1.0f);
    Mappa.MapCurrent.fill(1.0f);
    DampOriginPeaks(1);
    EXPECT_FLOAT_EQ(Mappa.MapCurrent(0, 0, 0), 0.5f * 1.0f / 5.0f);
    // A grid of 20 with size class 5: radius 10, reported in verbose mode.
    PattersonSettings.SizeClass = 5;
    PattersonSettings.Verbose = 1;
    Mappa.MapCurrent.fill(1.0f);
    DampOriginPeaks(0);
    EXPECT_FLOAT_EQ(Mappa.MapCurrent(5, 0, 0), 0.5f);
    EXPECT_NE(Listing().find("limite raggiunto"), std::string::npos);
}

// The threshold rules of the map types, the count of changed points, and
// nothing done for a threshold of 0.
TEST_F(PattersonRouteTest, ThresholdMapByTypeRules) {
    Grid(2, 2, 2);
    const float values[8] = {-3.0f, -0.5f, 0.0f, 0.4f, 0.9f, 1.5f, 2.5f, 4.0f};
    struct Case {
        int32_t type;
        float c;
        int64_t changed;
        float expect[8];
    };
    const Case cases[] = {
        {1, 1.0f, 3, {-3, -0.5f, 0, 0.4f, 0.9f, 1, 1, 1}},
        {2, 1.0f, 3, {-3, -0.5f, 0, 0.4f, 0.9f, 0, 0, 0}},
        {3, 1.0f, 4, {1, -0.5f, 0, 0.4f, 0.9f, 1, 1, 1}},
        {10, 1.0f, 4, {0, 0, 0, 0, 0, 1.5f, 2.5f, 4}},
        {20, 1.0f, 3, {-3, 0, 0, 0, 0, 1.5f, 2.5f, 4}},
        {40, 1.0f, 2, {0, 0, 0, 0.4f, 0.9f, 1.5f, 2.5f, 4}},
        {10, 0.0f, 0, {-3, -0.5f, 0, 0.4f, 0.9f, 1.5f, 2.5f, 4}},
        {7, 1.0f, 0, {-3, -0.5f, 0, 0.4f, 0.9f, 1.5f, 2.5f, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " c " << c.c);
        std::copy(values, values + 8, Mappa.MapCurrent.data());
        MapModification.MapModificationType = c.type;
        EXPECT_EQ(ThresholdMapByType(c.c, -3.0f), c.changed);
        for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(Mappa.MapCurrent.data()[i], c.expect[i]) << i;
    }
}

// The fitted peak value: the centre for a flat or symmetric neighbourhood,
// the next grid point when the fit moves half a step or more toward it,
// the centre again when the shift reaches a whole step.
TEST_F(PattersonRouteTest, FittedPeakValueFollowsTheQuadraticFit) {
    Grid(10, 10, 10);
    struct Case {
        const char* name;
        float left, right, edge, expect;
    };
    // D = (30 + 11 (l + r) - 96 e) / 63 and sx = (r - l) / (10 D).
    const Case cases[] = {{"flat", 1, 1, 1, 1},        {"symmetric", 0.5f, 0.5f, 0.1f, 1},
                          {"toward +x", 0, 0.9f, 0.33f, 0.9f}, {"toward -x", 0.9f, 0, 0.33f, 0.9f},
                          {"a whole step", 0, 0.9f, 0.4f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mappa.MapSecond.fill(c.name[0] == 'f' ? 1.0f : 0.0f);
        Mappa.MapSecond(5, 5, 5) = 1.0f;
        Mappa.MapSecond(4, 5, 5) = c.left;
        Mappa.MapSecond(6, 5, 5) = c.right;
        for (int a : {-1, 1})
            for (int b : {-1, 1}) {
                Mappa.MapSecond(5 + a, 5 + b, 5) = c.edge;
                Mappa.MapSecond(5 + a, 5, 5 + b) = c.edge;
                Mappa.MapSecond(5, 5 + a, 5 + b) = c.edge;
            }
        EXPECT_FLOAT_EQ(FittedPeakValue(5, 5, 5), c.expect);
    }
}

// The origin clearing: the 19-point neighbourhood of every lattice image
// of the origin in the second map.
TEST_F(PattersonRouteTest, OriginClearingOfPrimitiveAndCentredLattices) {
    for (const char* symbol : {"P 1", "C 1 2 1"}) {
        SCOPED_TRACE(symbol);
        SetCellEdges(10.0f, 10.0f, 10.0f);
        InterpretGroup(symbol);
        Grid(10, 10, 10);
        Mappa.MapSecond.fill(1.0f);
        ClearOriginPeaks();
        EXPECT_EQ(Mappa.MapSecond(0, 0, 0), 0.0f);
        EXPECT_EQ(Mappa.MapSecond(1, 1, 0), 0.0f);
        EXPECT_EQ(Mappa.MapSecond(1, 1, 1), 1.0f);
        EXPECT_EQ(Mappa.MapSecond(5, 5, 0), symbol[0] == 'C' ? 0.0f : 1.0f);
    }
}

// No peak in the superposition map: the selection reports it and gives
// status -1 with an empty list.
TEST_F(PattersonRouteTest, NoPeakLeavesTheBlockWithStatusMinusOne) {
    SetCellEdges(10.0f, 10.0f, 10.0f);
    InterpretGroup("P 1 21 1");
    Grid(10, 10, 10);
    AllocPeakTable(200);
    SetSmfOrigins(2);
    Mappa.MapCurrent.fill(0.0f);
    int32_t status = 0;
    SelectPattersonPeaks(2, status);
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(PattersonData.PattersonPeaks.empty());
    const std::string out = Listing();
    EXPECT_NE(out.find(" Patterson Procedure unable to provide trials.\n The program skips the Block."), std::string::npos);
}

// The block plan: a first block without peaks ends the run (-3), a later
// block without peaks goes to the final stage (-2); a block with fewer
// peaks than trials runs the peaks there are.
TEST_F(PattersonRouteTest, BlockPlanFailureCodes) {
    auto& S = PattersonSettings;
    auto& D = PattersonData;
    S.BlockTrials = {5, 4};
    S.BlockExplored = {5, 4};
    struct Case {
        int32_t block, peaks, status, trials;
        const char* text;
    };
    const Case cases[] = {{1, 0, -3, 0, " No Patterson peaks available. Program aborted."},
                          {2, 5, -2, 0, " No more Patterson peaks available. Program stops."},
                          {2, 7, 0, 2, nullptr},
                          {1, 9, 0, 5, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block * 100 + c.peaks);
        SetUp();
        S.BlockTrials = {5, 4};
        S.BlockExplored = {5, 4};
        S.CurrentBlock = c.block;
        D.PattersonPeaks.assign(static_cast<std::size_t>(c.peaks), {0.1f, 0.2f, 0.3f, 100.0f, 0.0f});
        int32_t status = 0;
        EXPECT_EQ(TrialsForBlock(status), c.trials);
        EXPECT_EQ(status, c.status);
        if (c.text) {
            EXPECT_NE(Listing().find(c.text), std::string::npos);
        }
        if (c.status == 0 && c.block == 2) {
            EXPECT_EQ(S.BlockTrials[1], 2);
            EXPECT_EQ(S.BlockExplored[1], 2);
        }
    }
}

// A heavy atom with light ones in P 21: the Patterson peak list starts at
// the heavy atom (under a permitted origin shift), within one grid step.
TEST_F(PattersonRouteTest, HeavyAtomIsTheFirstPivotInP21) {
    LoadHeavyP21();
    int32_t kind = 0, status = 0;
    ComputePattersonMap(kind, status);
    ASSERT_EQ(status, 0) << Listing();
    // The space group is P 1 21 1 again after the Patterson symmetry.
    EXPECT_EQ(SymmetryData.centro, 0);
    EXPECT_EQ(SymmetryData.trans(2)(2), 0.5f);
    EXPECT_EQ(kind, 2);
    ASSERT_FALSE(PattersonData.PattersonPeaks.empty());
    const auto& p = PattersonData.PattersonPeaks.front();
    // Permitted origins of P 21: 0 or 1/2 on x and z, y free.
    float best = 1e9f;
    for (float ox : {0.0f, 0.5f})
        for (float oz : {0.0f, 0.5f})
            for (int s : {1, -1}) {
                const Vec3f q(FractionalPart(s * p[0] + ox), 0.0f, FractionalPart(s * p[2] + oz));
                Vec3f diff;
                best = std::min(best, ShortestDistance(q, Vec3f(0.19f, 0.0f, 0.32f), diff));
            }
    const float step = 7.0f / static_cast<float>(MapGrids.MapGrid[0]);
    EXPECT_LT(best, 1.5f * step) << p[0] << " " << p[1] << " " << p[2];
}


// CMAP model of the Fourier peaks: the peak nearest to the current atom
// first; the second at 2 Å or more whose difference vectors have no zero
// component; species from the heaviest down, kept within the species of
// the cell when the expected counts run out.
TEST_F(PattersonRouteTest, FourierPeakPairModelChoosesAndNamesThePeaks) {
    SetCellEdges(10.0f, 10.0f, 10.0f);
    InterpretGroup("P 1");
    Grid(20, 20, 20);
    AllocMapPatterson(1);
    AllocPeakTable(100);
    FillPeakStencil();
    const struct {
        Vec3f x;
        float h;
    } blobs[] = {{{0.2f, 0.3f, 0.4f}, 10.0f}, {{0.2f, 0.7f, 0.6f}, 9.0f}, {{0.6f, 0.1f, 0.85f}, 8.0f}};
    Mappa.MapCurrent.fill(0.0f);
    for (int k = 0; k < 20; ++k)
        for (int j = 0; j < 20; ++j)
            for (int i = 0; i < 20; ++i)
                for (const auto& b : blobs) {
                    Vec3f diff;
                    const float d = ShortestDistance(Vec3f(i / 20.0f, j / 20.0f, k / 20.0f), b.x, diff);
                    Mappa.MapCurrent(i, j, k) += b.h * std::exp(-d * d / 0.4f);
                }
    struct Case {
        const char* name;
        int32_t mode;
        int32_t species;  // 1: carbon and copper, 2: copper alone
        std::vector<int32_t> expectSpecies;
    };
    const Case cases[] = {{"one atom", -1, 1, {2}}, {"two atoms", -2, 1, {2, 1}}, {"counts run out", -3, 2, {1, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrystalData.nSpecies = c.species == 1 ? 2 : 1;
        CrystalData.speciesZ(1) = c.species == 1 ? 6 : 29;
        CrystalData.speciesInCell(1) = c.species == 1 ? 10 : 1;
        CrystalData.speciesZ(2) = 29;
        CrystalData.speciesInCell(2) = 1;
        const Grid3 before = Mappa.MapCurrent;
        BuildModelFromCmap(Vec3f(0.21f, 0.29f, 0.41f), c.mode, 0);
        const auto& m = PattersonData.CmapModel;
        ASSERT_EQ(m.size(), c.expectSpecies.size());
        Vec3f diff;
        EXPECT_LT(ShortestDistance(m[0].x, Vec3f(0.2f, 0.3f, 0.4f), diff), 0.2f);
        if (m.size() == 2) {
            EXPECT_LT(ShortestDistance(m[1].x, Vec3f(0.6f, 0.1f, 0.85f), diff), 0.2f);
        }
        for (std::size_t a = 0; a < m.size(); ++a) EXPECT_EQ(m[a].species, c.expectSpecies[a]) << a;
        // The working map comes back as it was.
        for (std::size_t q = 0; q < before.size(); q += 97) EXPECT_EQ(MapData(before)[q], Mappa.MapCurrent.data()[q]);
    }
}


// A singular rotation ends the Harker set-up through the programming-error
// path with status -3, the listing lines kept.
TEST_F(PattersonRouteTest, SingularRotationEndsWithStatusMinusThree) {
    SetCellEdges(7.0f, 8.0f, 9.0f, 90, 100, 90);
    InterpretGroup("P 1 21 1");
    SymmetryData.rot(2) = Mat3i::FromRows(-1, 0, 0, 0, 0, 0, 0, 0, -1);
    int32_t status = 0;
    BuildInverseTable(status);
    EXPECT_EQ(status, -3);
    const std::string out = Listing();
    EXPECT_NE(out.find(" error computing invers no. 2 - det.=0  \n ****  programming  error  ****\n  vek ends in error"),
              std::string::npos)
        << out;
}

// The FF figure: doubled phases and the doubled 2 pi for one synthesis;
// the phases, weights and the constant come back as they were.
TEST_F(PattersonRouteTest, MappaFFRestoresPhasesWeightsAndTwoPi) {
    LoadHeavyP21();
    const int32_t n = ReflectionCounts.nrefl;
    ReflectionCounts.NPhasing = n;
    for (int32_t i = 1; i <= n; ++i) {
        Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = (37 * i) % 360;
        Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 0.25f + 0.5f * static_cast<float>(i % 2);
    }
    const float twoPi = MathConstants.TwoPi;
    const float ff = MappaFF();
    EXPECT_GT(ff, 0.0f);
    EXPECT_EQ(MathConstants.TwoPi, twoPi);
    for (int32_t i = 1; i <= n; ++i) {
        EXPECT_EQ(Riflessi.phaseCurrent(static_cast<std::size_t>(i)), (37 * i) % 360);
        EXPECT_EQ(Riflessi.phaseWeight(static_cast<std::size_t>(i)), 0.25f + 0.5f * static_cast<float>(i % 2));
    }
    EXPECT_FLOAT_EQ(MapLevels.MapSigma > 0 ? (MapLevels.MapMaximum - MapLevels.MapMean) / MapLevels.MapSigma : 0.0f, ff);
}


// The weighting mode by size class, resolution, heaviest atom, equivalent
// atom count and the forcing switches.
TEST_F(PattersonRouteTest, WeightingModeTable) {
    struct Case {
        int32_t size, iwei, lowRes, z, jsys, atoms, substructure, noWeight;
        int32_t mode, small;
    };
    const Case cases[] = {
        {2, 0, 0, 26, 2, 100, 0, 0, -1, 0},    // small structures: unweighted
        {5, 0, 0, 26, 2, 100, 0, 0, 1, 0},     // scattering factors
        {4, 0, 1, 8, 2, 100, 0, 0, -1, 1},     // low resolution, light atoms
        {5, 0, 1, 8, 2, 5000, 0, 0, 0, 0},     // empirical function
        {5, 0, 1, 18, 2, 5000, 0, 0, 1, 0},    // a heavier atom than sulfur
        {5, 0, 0, 26, 2, 100, 0, 1, -1, 0},    // nowe
        {5, 0, 0, 26, 2, 100, 1, 0, -1, 1},    // a substructure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " " << c.lowRes << " " << c.z << " " << c.atoms);
        auto& S = PattersonSettings;
        S.SizeClass = c.size;
        S.Iwei = c.iwei;
        S.LowRes = c.lowRes;
        S.EquivalentAtomCount = c.atoms;
        S.Substructure = c.substructure;
        S.NoWeight = c.noWeight;
        CrystalData.nSpecies = 2;
        CrystalData.speciesZ(1) = 6;
        CrystalData.speciesZ(2) = c.z;
        SymmetryData.crystalSystem = c.jsys;
        EXPECT_EQ(PattersonWeightingMode(), c.mode);
        EXPECT_EQ(PattersonData.SmallStructureFlag, c.small);
    }
}

// Scattering-factor weights: 0 beyond 5 Å, 1 at the highest s²; heavy and
// light curves that coincide give no weighting. The empirical function
// rises from the low-resolution end. Each mode names its weighting in the
// listing (the first two in test runs only).
TEST_F(PattersonRouteTest, PattersonWeightsByMode) {
    PattersonSettings.TestMode = 1;
    PattersonSettings.CurrentBlock = 1;
    const float s2[] = {0.004f, 0.05f, 0.1f, 0.2f};
    Riflessi.sinTheta2.Allocate(4);
    for (int i = 0; i < 4; ++i) Riflessi.sinTheta2(static_cast<std::size_t>(i + 1)) = s2[i];
    ReflectionCounts.nrefl = 4;
    auto& C = CrystalData;
    C.nSpecies = 2;
    C.speciesZ(1) = 6;
    C.speciesA(1) = {2.31f, 1.02f, 1.5886f, 0.865f};
    C.speciesB(1) = {20.8439f, 10.2075f, 0.5687f, 51.6512f};
    C.speciesC(1) = 0.2156f;
    C.speciesZ(2) = 26;
    C.speciesA(2) = {11.7695f, 7.3573f, 3.5222f, 2.3045f};
    C.speciesB(2) = {4.7611f, 0.3072f, 15.3535f, 76.8805f};
    C.speciesC(2) = 1.0369f;
    std::vector<float> w = PattersonWeights(-1, 4);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(w[static_cast<std::size_t>(i)], 1.0f) << i;
    EXPECT_NE(Listing().find(" Patterson not weighted"), std::string::npos);
    w = PattersonWeights(1, 4);
    EXPECT_NE(Listing().find(" Patterson weighted using scattering factors"), std::string::npos);
    EXPECT_EQ(w[1], 0.0f);
    EXPECT_NEAR(w[4], 1.0f, 1e-5f);
    EXPECT_GT(w[2], -1e-3f);
    // One species that is heavy and light at once: no contrast, unweighted.
    C.nSpecies = 1;
    C.speciesZ(1) = 26;
    C.speciesA(1) = C.speciesA(2);
    C.speciesB(1) = C.speciesB(2);
    C.speciesC(1) = C.speciesC(2);
    w = PattersonWeights(1, 4);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(w[static_cast<std::size_t>(i)], 1.0f) << i;
    // Empirical: 40 reflections from 10 Å to 1 Å; weights grow with s² from
    // near 0 and pass 0.25 at the cut.
    Riflessi.sinTheta2.Release();
    Riflessi.sinTheta2.Allocate(40);
    for (int i = 1; i <= 40; ++i) {
        const float d = 10.0f - 9.0f * static_cast<float>(i - 1) / 39.0f;
        Riflessi.sinTheta2(static_cast<std::size_t>(i)) = 0.25f / (d * d);
    }
    w = PattersonWeights(0, 40);
    EXPECT_LT(w[1], 0.01f);
    EXPECT_GT(w[40], 0.9f);
    for (int i = 2; i <= 40; ++i) EXPECT_GE(w[static_cast<std::size_t>(i)], w[static_cast<std::size_t>(i - 1)]);
    EXPECT_NE(Listing().find(" Patterson weighted with empiric function"), std::string::npos);
    Riflessi.sinTheta2.Release();
}

// With generated reflections the inversion route runs three cycles, one
// listing line each, and the stored Patterson map still holds its peaks.
TEST_F(PattersonRouteTest, InversionRouteRunsThreeCycles) {
    LoadHeavyP21();
    const int32_t n = ReflectionCounts.nrefl;
    ReflectionCounts.nrefl = n - 20;
    ReflectionCounts.numbgen = 20;
    PattersonSettings.InversionSwitch = 1;
    int32_t kind = 0, status = 0;
    ComputePattersonMap(kind, status);
    ASSERT_EQ(status, 0);
    const std::string out = Listing();
    int lines = 0;
    for (std::size_t at = out.find("INVERSIONE PATTERSON"); at != std::string::npos; at = out.find("INVERSIONE PATTERSON", at + 1)) ++lines;
    EXPECT_EQ(lines, 3);
    EXPECT_NE(out.find("INVERSIONE PATTERSON   3"), std::string::npos);
    EXPECT_FALSE(PattersonData.PattersonPeaks.empty());
    ReflectionCounts.numbgen = 0;
}


// Samplers wrap at the grid edges; the origin images of a peak are cleared
// except those on the peak's own equivalents; integer steps and the sphere
// transform.
TEST_F(PattersonRouteTest, FurtherUtilities) {
    SetCellEdges(10.0f, 10.0f, 10.0f);
    InterpretGroup("P -1");
    Grid(10, 10, 10);
    Grid3& m = Mappa.MapCurrent;
    m.fill(0.0f);
    m(9, 9, 0) = 4.0f;  // diagonal neighbour of (0, 0, 0) across the edges in the plane z = 0
    m(0, 0, 9) = 3.0f;  // axial neighbour along z
    EXPECT_EQ(DiagonalMaximum(m, 0, 0, 0, 3), 4.0f);
    EXPECT_EQ(DiagonalMaximum(m, 0, 0, 0, 1), 0.0f);
    EXPECT_EQ(DiagonalMaximum(m, 0, 0, 0, 7), 0.0f);
    EXPECT_EQ(AxialNeighbourMaximum(m, 0, 0, 0, 0), 3.0f);
    EXPECT_EQ(AxialNeighbourMaximum(m, 0, 0, 0, 3), 0.0f);
    EXPECT_EQ(AxialNeighbourMaximum(m, 0, 0, 0, 5), 0.0f);
    // P -1: the permitted origins are the eight half-shifts. A peak at
    // (0.25, 0, 0): its image at (0.75, 0, 0) is its own inversion image and
    // stays; the images shifted along y or z are cleared.
    m.fill(1.0f);
    const int32_t cleared = ZeroOriginImages(Vec3f(0.25f, 0.0f, 0.0f));
    EXPECT_EQ(m(7, 0, 0), 1.0f);   // x + 1/2 = 0.75: the peak's own image
    EXPECT_EQ(m(2, 5, 0), 0.0f);   // y + 1/2
    EXPECT_EQ(m(2, 0, 5), 0.0f);   // z + 1/2
    EXPECT_EQ(m(2, 0, 0), 1.0f);   // the peak itself
    EXPECT_GT(cleared, 0);
    // Unimodular steps keep the transformation beside the matrix.
    Mat3i a = Mat3i::FromRows(2, 0, 0, 0, 0, 0, 0, 0, 2), t = Mat3i::Identity();
    UnimodularColumnStep(a, t, 2, 3, 0, 1);
    EXPECT_EQ(a(3, 2), 2);
    EXPECT_EQ(t(3, 2), 1);
    UnimodularRowStep(a, t, 1, 3, 1, 2);
    EXPECT_EQ(a(1, 2), 2);
    EXPECT_EQ(t(1, 2), 1);
    // I - R of a threefold axis along z reduced to diagonal form: left A
    // right is diagonal and both transformations are unimodular.
    {
        const Mat3i threefold = Mat3i::FromRows(0, -1, 0, 1, -1, 0, 0, 0, 1);
        Mat3i h;
        for (int p = 1; p <= 3; ++p)
            for (int q = 1; q <= 3; ++q) h(p, q) = (p == q ? 1 : 0) - threefold(p, q);
        Mat3i d = h, left, right;
        ASSERT_TRUE(DiagonaliseByUnimodularSteps(d, left, right));
        const Mat3i check = left * h * right;
        for (int p = 1; p <= 3; ++p)
            for (int q = 1; q <= 3; ++q) {
                EXPECT_EQ(check(p, q), d(p, q));
                if (p != q) {
                    EXPECT_EQ(d(p, q), 0);
                }
            }
        EXPECT_EQ(std::abs(left.Determinant()), 1);
        EXPECT_EQ(std::abs(right.Determinant()), 1);
        EXPECT_EQ(std::abs(d(1, 1) * d(2, 2) * d(3, 3)), 0);  // the axis is a zero row
    }
    int32_t status = 0;
    SetUpHarkerTables(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PattersonData.PositionCount, 2);
    EXPECT_EQ(PattersonData.ReducedHarker.size(), 2u);
    Mat3i inv;
    EXPECT_TRUE(InvertOperatorRotation(1, inv, status));
    EXPECT_EQ(inv, Mat3i::Identity());
    // Vector groups of m = 2 in P -1: one "analizz" line per group; the
    // pair (V1 + V1 = V3) is found in the first group.
    PattersonData.CrossVectors = {{0.1f, 0.1f, 0.1f}, {0.9f, 0.9f, 0.9f}, {0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f}};
    AnalyseVectorGroups();
    int lines = 0;
    const std::string out = Listing();
    for (std::size_t at = out.find("analizz"); at != std::string::npos; at = out.find("analizz", at + 1)) ++lines;
    EXPECT_EQ(lines, 2);
    // The section dump: one line per point of layer 0 (10 x 10 points).
    std::FILE* dump = std::tmpfile();
    AttachUnit(21, dump);
    DumpSectionLayer(3, 21);
    std::fflush(dump);
    std::rewind(dump);
    int records = 0;
    for (int ch; (ch = std::fgetc(dump)) != EOF;) records += ch == '\n';
    AttachUnit(21, nullptr);
    std::fclose(dump);
    EXPECT_EQ(records, 100);
    PattersonSettings.EffectiveResolution = 1.0f;
    EXPECT_EQ(SphereTransform(0.001f), 0.0f);
    EXPECT_NEAR(SphereTransform(0.1f), 1.0f - std::pow(2 * M_PI * 0.1, 2) / 10.0, 0.01);
}

// The recycling's cycle count and truncation schedule: 40 cycles for a
// small structure with the ten fixed shares first, 12 for a substructure,
// 8 or 10 for larger structures by the heaviest atom.
TEST_F(PattersonRouteTest, RecyclingCyclesAndTruncationSchedule) {
    auto& S = PattersonSettings;
    CrystalData.nSpecies = 1;
    struct Case {
        int32_t size, substructure, z, lowRes, cycles;
    };
    for (const Case& c : {Case{2, 0, 26, 0, 40}, Case{3, 0, 8, 0, 40}, Case{5, 1, 26, 0, 12}, Case{5, 2, 26, 0, 8},
                          Case{5, 0, 20, 0, 8}, Case{5, 0, 26, 0, 10}, Case{5, 0, 26, 1, 8}}) {
        SCOPED_TRACE(::testing::Message() << c.size << " " << c.substructure << " " << c.z << " " << c.lowRes);
        S.SizeClass = c.size;
        S.Substructure = c.substructure;
        S.LowRes = c.lowRes;
        CrystalData.speciesZ(1) = c.z;
        EXPECT_EQ(RecyclingCycles(), c.cycles);
    }
    S.Substructure = 0;
    S.SizeClass = 2;
    const float first[10] = {0.015f, 0.025f, 0.036f, 0.05f, 0.015f, 0.025f, 0.015f, 0.05f, 0.05f, 0.075f};
    for (int c = 0; c < 10; ++c) EXPECT_FLOAT_EQ(RecyclingPercMap(c, 40), first[c]) << c;
    EXPECT_FLOAT_EQ(RecyclingPercMap(10, 40), 0.025f);  // 10 div 5 = 2: even
    EXPECT_FLOAT_EQ(RecyclingPercMap(15, 40), 0.075f);
    EXPECT_FLOAT_EQ(RecyclingPercMap(39, 40), 0.075f);
    S.SizeClass = 3;
    EXPECT_FLOAT_EQ(RecyclingPercMap(20, 40), 0.015f);   // the start of the first ramp
    EXPECT_FLOAT_EQ(RecyclingPercMap(24, 40), 0.02f);    // its end: n - 16 = 24
    EXPECT_FLOAT_EQ(RecyclingPercMap(39, 40), 0.075f);   // the end of the last ramp
    S.SizeClass = 5;
    EXPECT_FLOAT_EQ(RecyclingPercMap(3, 10), 0.025f);
}

// The heavy-atom modification: nothing below calcium; for iron with a map
// maximum between 1.3 x 60 and 1.3 x 100 sigma (mode 1) the density next to
// the strongest peak is scaled by 0.95, the peak centre itself kept.
TEST_F(PattersonRouteTest, HeavyAtomPeakModificationByAtomicNumber) {
    SetCellEdges(10.0f, 10.0f, 10.0f);
    InterpretGroup("P 1 21 1");
    Grid(20, 20, 20);
    AllocPeakTable(100);
    CrystalData.nSpecies = 2;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesInCell(1) = 20;
    CrystalData.speciesInCell(2) = 2;
    PattersonSettings.EffectiveResolution = 1.0f;
    const auto fill = [] {
        Mappa.MapCurrent.fill(0.0f);
        for (int k = 0; k < 20; ++k)
            for (int j = 0; j < 20; ++j)
                for (int i = 0; i < 20; ++i) {
                    Vec3f diff;
                    const float d = ShortestDistance(Vec3f(i / 20.0f, j / 20.0f, k / 20.0f), Vec3f(0.25f, 0.3f, 0.35f), diff);
                    Mappa.MapCurrent(i, j, k) = 4000.0f * std::exp(-d * d / 0.08f) + 0.01f * ((i + 2 * j + 3 * k) % 7);
                }
    };
    for (int32_t z : {17, 26}) {
        SCOPED_TRACE(z);
        CrystalData.speciesZ(2) = z;
        fill();
        const Grid3 before = Mappa.MapCurrent;
        int32_t status = 0;
        HeavyAtomPeakModification(1, status);
        EXPECT_EQ(status, 0);
        const float centre = Mappa.MapCurrent(5, 6, 7), near = Mappa.MapCurrent(6, 6, 7);
        if (z < 20) {
            EXPECT_EQ(centre, before(5, 6, 7));
            EXPECT_EQ(near, before(6, 6, 7));
        } else {
            EXPECT_EQ(centre, before(5, 6, 7));
            EXPECT_FLOAT_EQ(near, 0.95f * before(6, 6, 7));
        }
    }
}

// The peak selection: canonical positions under the origin table, special
// positions dropped for larger structures only, heights below 1.01 never
// taken, one entry per cluster in the order of the seeds' heights.
TEST_F(PattersonRouteTest, PeakSelectionCanonicalAndSpecialPositions) {
    SetCellEdges(10.0f, 12.0f, 14.0f, 90, 95, 90);
    InterpretGroup("P 1 21 1");
    Grid(20, 24, 28);
    AllocPeakTable(300);
    const struct {
        Vec3f x;
        float h;
    } blobs[] = {{{0.1f, 0.2f, 0.3f}, 50.0f}, {{0.5f, 0.25f, 0.2f}, 40.0f}, {{0.3f, 0.7f, 0.1f}, 1.0f}};
    struct Case {
        const char* name;
        int32_t size;
        std::size_t peaks;
    };
    for (const Case& c : {Case{"small structure", 2, 2}, Case{"larger structure", 4, 1}}) {
        SCOPED_TRACE(c.name);
        PattersonSettings.SizeClass = c.size;
        PattersonSettings.Substructure = 1;  // no scoring against the Patterson map
        Mappa.MapCurrent.fill(0.0f);
        for (int k = 0; k < 28; ++k)
            for (int j = 0; j < 24; ++j)
                for (int i = 0; i < 20; ++i)
                    for (const auto& b : blobs) {
                        Vec3f diff;
                        const float d = ShortestDistance(Vec3f(i / 20.0f, j / 24.0f, k / 28.0f), b.x, diff);
                        Mappa.MapCurrent(i, j, k) += b.h * std::exp(-d * d / 0.3f);
                    }
        SetSmfOrigins(0);
        int32_t status = 0;
        SelectPattersonPeaks(0, status);
        EXPECT_EQ(status, 0);
        const auto& P = PattersonData.PattersonPeaks;
        ASSERT_EQ(P.size(), c.peaks);
        // The canonical image of (0.1, 0.2, 0.3): the smallest x, then y, then
        // z over the images (with the inversion of the superposition) and the
        // origin shifts (0 or 1/2 on x and z; y is free and not shifted).
        EXPECT_NEAR(P[0][0], 0.1f, 0.01f);
        EXPECT_NEAR(P[0][1], 0.2f, 0.01f);
        EXPECT_NEAR(P[0][2], 0.3f, 0.01f);
        EXPECT_GT(P[0][3], 40.0f);
        // (0.5, 0.25, 0.2) has the canonical x = 0: special, kept for small
        // structures only.
        if (c.peaks == 2) {
            EXPECT_NEAR(P[1][0], 0.0f, 0.01f);
        }
    }
}

// The procedure on the copper structure: one trial per Patterson peak,
// with the strategy and pivot lines; the trial started on the copper atom
// is phased.
TEST_F(PattersonRouteTest, ProcedureRunsOneTrialPerPeak) {
    LoadHeavyP21();
    ReleasePeakTable();
    CrystalData.nSpecies = 2;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesInCell(1) = 8;
    CrystalData.speciesZ(2) = 29;
    CrystalData.speciesInCell(2) = 2;
    auto& S = PattersonSettings;
    S.ExpectedAtoms = 5;
    S.CurrentBlock = 1;
    S.BlockTrials = {3};
    S.BlockExplored = {3};
    // The error measure gives 0 for the true phases.
    for (std::size_t i = 0; i < unique_.size(); ++i) {
        Riflessi.phaseCurrent(i + 1) = WholeDegrees(trueF_[i]);
        Riflessi.phaseWeight(i + 1) = 1.0f;
    }
    ASSERT_LT(PhaseErrorP21(), 1.0f);
    std::vector<std::pair<int32_t, float>> trials;
    // Each trial runs with the sigmaA power 2 and no envelope sphere, however
    // the run before it (or the previous trial's refinement) left them.
    std::vector<std::pair<float, float>> sigmaA;
    SigmaAControl.Power = 3.5f;
    EdmControl.EnvelopeSphereRadius = 7.0f;
    PattersonServices.RecordTrial = [&](int32_t, int32_t serial, float) {
        trials.push_back({serial, PhaseErrorP21()});
        sigmaA.push_back({SigmaAControl.Power, EdmControl.EnvelopeSphereRadius});
        SigmaAControl.Power = 4.0f;
        EdmControl.EnvelopeSphereRadius = 5.0f;
    };
    int32_t first = 0, last = 0, status = 0;
    PattersonProcedure(first, last, status);
    SigmaAControl.Reset();
    EdmControl.Reset();
    ASSERT_EQ(status, 0) << Listing();
    ASSERT_EQ(sigmaA.size(), 3u);
    for (const auto& [power, radius] : sigmaA) {
        EXPECT_EQ(power, 2.0f);
        EXPECT_EQ(radius, 0.0f);
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
    ASSERT_EQ(trials.size(), 3u);
    const std::string out = Listing();
    for (const char* line : {" Patterson deconvolution strategy:\n SNIP Procedure OFF - CMAP Procedure OFF",
                             " List of the Patterson peaks used as pivot", "  PEAK    1", "  PEAK    3"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    // The first pivot lies on the copper atom (see HeavyAtomIsTheFirstPivotInP21).
    EXPECT_LT(trials[0].second, 30.0f) << out;
    // The maps of the route are freed at the end.
    EXPECT_FALSE(MapPatterson.Map1.allocated());
}

} // namespace
