// The map over an area by direct summation, checked against the Fourier
// series of the full set of symmetry-equivalent indices computed straight
// from the atoms; the unique peaks of such maps against the atoms that made
// them; the 3 x 3 solver of the peak fits.
#include "MapsTestSupport.h"

#include "core/crystal/Seminvariants.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapArea.h"
#include "core/maps/UniquePeaks.h"
#include "core/reflections/DataSection.h"

#include <sched.h>

#include <fstream>
#include <map>

namespace mapstest {
namespace {

struct Group {
    const char* symbol;
    float a, b, c, alpha, beta, gamma;
};

class MapAreaTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        FourierSettings.Reset();
        FourierSetup.Reset();
        DifferenceMapStatistics.Reset();
        AtomCounts.Reset();
    }
    void TearDown() override {
        for (auto* a : {&Riflessi.fObs, &Riflessi.sigmaF})
            if (a->allocated()) a->Release();
        if (Riflessi.phase2.allocated()) Riflessi.phase2.Release();
        if (Atomi.AtPosition.allocated()) Atomi.AtPosition.Release();
        if (Atomi.AtCode.allocated()) Atomi.AtCode.Release();
        AtomCounts.Reset();
        MapsTest::TearDown();
    }
    static void Interpret(const Group& g) {
        SetCellEdges(g.a, g.b, g.c, g.alpha, g.beta, g.gamma);
        InterpretGroup(g.symbol);
    }
    // Every general position of the group as an operator (centring and
    // inversion included).
    static std::vector<Op> AllPositions() {
        std::vector<Op> ops;
        for (int n = 1; n <= SymmetryData.generalPositionCount; ++n) {
            const Vec3f o = ApplySymmetryOperator(n, 0, 0, 0);
            const Vec3f ex = ApplySymmetryOperator(n, 1, 0, 0) - o, ey = ApplySymmetryOperator(n, 0, 1, 0) - o,
                        ez = ApplySymmetryOperator(n, 0, 0, 1) - o;
            Op op;
            for (int i = 1; i <= 3; ++i) {
                op.r(i, 1) = static_cast<int>(std::lround(ex(i)));
                op.r(i, 2) = static_cast<int>(std::lround(ey(i)));
                op.r(i, 3) = static_cast<int>(std::lround(ez(i)));
            }
            op.t = o;
            ops.push_back(op);
        }
        return ops;
    }
    // The unique indices of the independent operators with |h|, |k|, |l| <= m
    // and d >= dmin, their structure factors from the whole cell (weighted
    // by exp(-B s^2 / 4) when b > 0) in Riflessi as Fobs = Fcalc and phase.
    static std::vector<Vec3i> Load(const std::vector<Atom>& cell, int m, float dmin, float b) {
        std::vector<Op> ops;
        for (int n = 1; n <= SymmetryData.opCount; ++n) ops.push_back({SymmetryData.rot(n), SymmetryData.trans(n)});
        std::vector<Vec3i> reps;
        for (const Vec3i& h : UniqueIndices(ops, m)) {
            const float s2 = ReciprocalS2(h);
            if (s2 > 1.0f / (dmin * dmin)) continue;
            if (std::abs(StructureFactor(cell, h(1), h(2), h(3))) < 1e-3) continue; // absences
            reps.push_back(h);
        }
        const std::size_t n = reps.size();
        Riflessi.hkl.Allocate(3, static_cast<int64_t>(n));
        Riflessi.fObs.Allocate(static_cast<int64_t>(n));
        Riflessi.sigmaF.Allocate(static_cast<int64_t>(n));
        Riflessi.fCalc.Allocate(static_cast<int64_t>(n));
        Riflessi.phase2.Allocate(static_cast<int64_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            for (int c = 1; c <= 3; ++c) Riflessi.hkl(static_cast<std::size_t>(c), i + 1) = reps[i](c);
            const auto f = StructureFactor(cell, reps[i](1), reps[i](2), reps[i](3)) *
                           (b > 0 ? std::exp(-b * ReciprocalS2(reps[i]) / 4.0) : 1.0);
            Riflessi.fObs(i + 1) = Riflessi.fCalc(i + 1) = static_cast<float>(std::abs(f));
            Riflessi.sigmaF(i + 1) = 0.0f;
            Riflessi.phase2(i + 1) = WholeDegrees(f);
        }
        ReflectionCounts.nrefl = static_cast<int32_t>(n);
        auto& F = FourierSettings;
        F.IndexLow = F.IndexHigh = {0, 0, 0};
        for (const Vec3i& h : reps)
            for (std::size_t a = 0; a < 3; ++a) {
                F.IndexLow[a] = std::min(F.IndexLow[a], h(static_cast<int>(a + 1)));
                F.IndexHigh[a] = std::max(F.IndexHigh[a], h(static_cast<int>(a + 1)));
            }
        return reps;
    }
    static float ReciprocalS2(const Vec3i& h) {
        const Vec3f hf(static_cast<float>(h(1)), static_cast<float>(h(2)), static_cast<float>(h(3)));
        const Vec3f g = CrystalData.metricGstar * hf;
        return hf(1) * g(1) + hf(2) * g(2) + hf(3) * g(3);
    }
    static void ObservedMapSettings() {
        auto& F = FourierSettings;
        F.MapTypeCode = MapObservedFourier;
        F.PrintLevel = 0;
        F.ReciprocalVolume = 1.0f / CrystalData.volume;
        F.RhoScale = 10.0f;
        F.AbsoluteScale = 1.0f;
        F.CosineOnly = SymmetryData.centro;
        F.F000Half = 0.0f;
        F.BorderFlag = -1;
    }
    static std::vector<Atom> Cell(const std::vector<Atom>& atoms) {
        std::vector<Atom> cell;
        for (const Op& o : AllPositions())
            for (const Atom& a : atoms) {
                const Vec3f p = ApplyToPosition(o.r, o.t, Vec3f(static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z)));
                cell.push_back({p(1), p(2), p(3), a.f});
            }
        return cell;
    }
};

TEST_F(MapAreaTest, StoredValuesAreTheFourierSeriesOfTheEquivalentIndices) {
    const Group groups[] = {{"P 1", 7.1f, 8.3f, 9.2f, 80, 95, 100},   {"P 1 21 1", 7.3f, 8.1f, 9.5f, 90, 103, 90},
                            {"C 1 2/c 1", 9.1f, 8.4f, 7.7f, 90, 110, 90}, {"P 21 21 21", 6.9f, 8.8f, 9.9f, 90, 90, 90},
                            {"R 3", 9.0f, 9.0f, 8.0f, 90, 90, 120},      {"F d -3 m", 12.0f, 12.0f, 12.0f, 90, 90, 90}};
    unsigned seed = 7;
    for (const Group& g : groups) {
        SCOPED_TRACE(g.symbol);
        Interpret(g);
        const std::vector<Atom> cell = Cell(RandomAtoms(3, seed++));
        const auto reps = Load(cell, 4, 0.0f, 0.0f);
        ObservedMapSettings();
        auto& F = FourierSettings;
        F.FourierArea = WholeCellFourierArea(1.0f);
        AreaMap map;
        EXPECT_EQ(ComputeMapArea(1, ReflectionCounts.nrefl, &map), 0);
        // The series over every distinct index of the orbits of the list.
        std::map<std::tuple<int, int, int>, std::complex<double>> terms;
        double sumAbs = 0;
        for (const Vec3i& h : reps) {
            for (const Op& o : AllPositions()) {
                const Vec3i e{h(1) * o.r(1, 1) + h(2) * o.r(2, 1) + h(3) * o.r(3, 1), h(1) * o.r(1, 2) + h(2) * o.r(2, 2) + h(3) * o.r(3, 2),
                              h(1) * o.r(1, 3) + h(2) * o.r(2, 3) + h(3) * o.r(3, 3)};
                for (int s : {1, -1}) terms[{s * e(1), s * e(2), s * e(3)}] = StructureFactor(cell, s * e(1), s * e(2), s * e(3));
            }
            sumAbs += std::abs(StructureFactor(cell, h(1), h(2), h(3))) * SymmetryData.opCount;
        }
        // Whole-degree phases: each term may be off by half a degree.
        const double tol = 1.0 + 10.0 * 2.0 / CrystalData.volume * sumAbs * M_PI / 360.0;
        int checked = 0;
        for (int k = 1; k <= map.Nz; k += 3)
            for (int j = 1; j <= map.Ny; j += 2)
                for (int i = 1; i <= map.Nx; i += 2) {
                    const double x = map.Origin(1) + (i - 1) * map.Step(1), y = map.Origin(2) + (j - 1) * map.Step(2),
                                 z = map.Origin(3) + (k - 1) * map.Step(3);
                    double rv = 0;
                    for (const auto& [h, f] : terms)
                        rv += std::real(f * std::polar(1.0, -2.0 * M_PI * (std::get<0>(h) * x + std::get<1>(h) * y + std::get<2>(h) * z)));
                    const double expected = 10.0 * rv / CrystalData.volume;
                    ASSERT_NEAR(map.at(i, j, k), expected, tol) << i << " " << j << " " << k;
                    ++checked;
                }
        EXPECT_GT(checked, 20);
        for (auto* a : {&Riflessi.fObs, &Riflessi.sigmaF, &Riflessi.fCalc}) a->Release();
        Riflessi.hkl.Release();
        Riflessi.phase2.Release();
    }
}

// The layers are summed by as many workers as the process has cores: bound
// to one core, the map is the same to the last bit.
TEST_F(MapAreaTest, MapDoesNotDependOnTheBoundCores) {
    cpu_set_t saved;
    CPU_ZERO(&saved);
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    if (CPU_COUNT(&saved) < 2) GTEST_SKIP() << "one core only";
    Interpret({"P 1 21 1", 7.3f, 8.1f, 9.5f, 90, 103, 90});
    Load(Cell(RandomAtoms(4, 11)), 4, 0.0f, 0.0f);
    ObservedMapSettings();
    FourierSettings.FourierArea = WholeCellFourierArea(1.0f);
    AreaMap all;
    EXPECT_EQ(ComputeMapArea(1, ReflectionCounts.nrefl, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    AreaMap single;
    const int code = ComputeMapArea(1, ReflectionCounts.nrefl, &single);
    ASSERT_EQ(sched_setaffinity(0, sizeof(saved), &saved), 0);
    EXPECT_EQ(code, 0);
    ASSERT_GT(all.Nz, 1);
    EXPECT_EQ(single.Values, all.Values);
}

TEST_F(MapAreaTest, AreaPointsAndBorderFollowTheRecord) {
    Interpret({"P 1", 10, 10, 10, 90, 90, 90});
    Load(Cell({{0.1, 0.2, 0.3, 6}}), 2, 0.0f, 0.0f);
    ObservedMapSettings();
    struct Case {
        float upper;
        int border;
        int points;
    } cases[] = {{60.0f, 1, 61}, {59.96f, 1, 61}, {60.0f, -1, 63}, {59.5f, 1, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upper);
        auto& F = FourierSettings;
        F.BorderFlag = c.border;
        F.FourierArea = MapAreaRecord{};
        F.FourierArea.Upper = {c.upper, 2, 2};
        F.FourierArea.Divisions = {60, 60, 60};
        EXPECT_EQ(ComputeMapArea(1, ReflectionCounts.nrefl), c.border == -1 ? 0 : -1);
        EXPECT_EQ(F.Area.Points[0], c.points);
    }
    EXPECT_NE(Listing().find(" Map limits   :"), std::string::npos);
    EXPECT_NE(Listing().find("         x)   63"), std::string::npos);
}

TEST_F(MapAreaTest, UniquePeaksLieOnTheAtomsWithTheirSiteWeights) {
    struct Case {
        Group g;
        std::vector<Atom> atoms;
        std::vector<float> weights; // 1/m of each atom
    } cases[] = {
        {{"P 1 21 1", 7.3f, 8.1f, 9.5f, 90, 103, 90}, {{0.12, 0.31, 0.27, 8}, {0.61, 0.05, 0.83, 6}, {0.35, 0.72, 0.55, 7}}, {1, 1, 1}},
        {{"P 1 2 1", 7.0f, 6.5f, 8.0f, 90, 98, 90}, {{0.0, 0.23, 0.0, 8}, {0.31, 0.62, 0.18, 6}}, {0.5f, 1}},
        {{"P 21 21 21", 6.9f, 8.8f, 9.9f, 90, 90, 90}, {{0.11, 0.23, 0.37, 8}, {0.42, 0.13, 0.71, 7}}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.g.symbol);
        Interpret(c.g);
        Load(Cell(c.atoms), 12, 0.9f, 1.5f);
        ObservedMapSettings();
        auto& F = FourierSettings;
        F.FourierArea = WholeCellFourierArea(0.25f);
        F.PeaksWanted = static_cast<int32_t>(c.atoms.size());
        F.PeakThreshold = 10;
        Atomi.AtPosition.Allocate(5, 100);
        Atomi.AtCode.Allocate(100);
        AtomCounts.AtomCapacity = 100;
        MapModule.MapGridMode = 1; // no grid choice in the set-up
        FourierSetup.RequestedPeaks = static_cast<int32_t>(c.atoms.size());
        int32_t control = 0;
        SetUpFourier(control);
        FourierSetup.PeaksWanted = static_cast<int32_t>(c.atoms.size());
        EXPECT_EQ(ComputeMapArea(1, ReflectionCounts.nrefl), 0);
        ASSERT_EQ(AtomCounts.AtomCount, static_cast<int32_t>(c.atoms.size()));
        std::vector<bool> seen(c.atoms.size(), false);
        for (int e = 1; e <= AtomCounts.AtomCount; ++e) {
            const auto ee = static_cast<std::size_t>(e);
            const Vec3f p(Atomi.AtPosition(1, ee), Atomi.AtPosition(2, ee), Atomi.AtPosition(3, ee));
            if (e > 1) {
                EXPECT_GE(Atomi.AtPosition(4, ee - 1), Atomi.AtPosition(4, ee));
            }
            std::size_t which = 0;
            const float best = NearestAtomImage(p, c.atoms, which);
            EXPECT_LT(best, 0.1f) << "peak " << e;
            EXPECT_FLOAT_EQ(Atomi.AtPosition(5, ee), c.weights[which]);
            seen[which] = true;
        }
        for (bool s : seen) EXPECT_TRUE(s);
        Atomi.AtPosition.Release();
        Atomi.AtCode.Release();
        for (auto* a : {&Riflessi.fObs, &Riflessi.sigmaF, &Riflessi.fCalc}) a->Release();
        Riflessi.hkl.Release();
        Riflessi.phase2.Release();
        MapModule.MapGridMode = 0;
    }
}

TEST_F(MapAreaTest, NoPeaksWantedLeavesTheAtomTable) {
    FourierSettings.PeaksWanted = 0;
    AreaMap map;
    map.Nx = map.Ny = map.Nz = 3;
    map.Values.assign(27, 50.0f);
    int32_t status = 0;
    AtomCounts.AtomCount = 7;
    SearchUniquePeaks(0, map, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(AtomCounts.AtomCount, 7);
    EXPECT_NE(Listing().find(" Warning! no new peaks are requested"), std::string::npos);
}

TEST(SolveLinear3Test, InverseAndSolutionWithFullPivoting) {
    // By columns.
    std::array<double, 9> a{0, 2, 1, 1, 0, 3, 4, 1, 0};
    const std::array<double, 9> keep = a;
    std::array<double, 3> b{1, 2, 3};
    double det = 0;
    ASSERT_TRUE(SolveLinear3(a, b, det));
    // det of [[0 1 4][2 0 1][1 3 0]] = 0*(0-3) - 1*(0-1) + 4*(6-0) = 25.
    EXPECT_NEAR(det, 25.0, 1e-9);
    for (int i = 0; i < 3; ++i) {
        double r = 0;
        for (int j = 0; j < 3; ++j) r += keep[static_cast<std::size_t>(j * 3 + i)] * b[static_cast<std::size_t>(j)];
        EXPECT_NEAR(r, i + 1.0, 1e-12);
        for (int k = 0; k < 3; ++k) {
            double p = 0;
            for (int j = 0; j < 3; ++j) p += keep[static_cast<std::size_t>(j * 3 + i)] * a[static_cast<std::size_t>(k * 3 + j)];
            EXPECT_NEAR(p, i == k ? 1.0 : 0.0, 1e-12);
        }
    }
    std::array<double, 9> singular{1, 2, 3, 2, 4, 6, 0, 1, 1};
    std::array<double, 3> c{1, 1, 1};
    EXPECT_FALSE(SolveLinear3(singular, c, det));
}

} // namespace
} // namespace mapstest

namespace mapstest {
namespace {

// The whole-cell map for the viewer: every grid point of the cell, equal
// values at symmetry mates and on opposite faces; an unwritable file is
// skipped with a line in the listing.
TEST_F(MapAreaTest, ViewerMapFillsTheCellBySymmetry) {
    Interpret({"P 1 21 1", 7.3f, 8.1f, 9.5f, 90, 103, 90});
    Load(Cell({{0.12, 0.31, 0.27, 8}, {0.61, 0.05, 0.83, 6}}), 3, 0.0f, 0.0f);
    ObservedMapSettings();
    auto& F = FourierSettings;
    F.FourierArea = WholeCellFourierArea(1.0f);
    F.ViewerHandOver = 1;
    const std::string stem = ::testing::TempDir() + "vek_viewer";
    DataSectionContext.ProjectStem = stem;
    EXPECT_EQ(ComputeMapArea(1, ReflectionCounts.nrefl), 0);
    std::ifstream in(stem + "_tmp.xyz");
    ASSERT_TRUE(in.good());
    std::string head, symbol;
    std::getline(in, head);
    std::getline(in, symbol);
    const int nx = static_cast<int>(F.FourierArea.Divisions[0]), ny = static_cast<int>(F.FourierArea.Divisions[1]),
              nz = static_cast<int>(F.FourierArea.Divisions[2]);
    EXPECT_EQ(head.substr(54), FormatI(nx + 2, 4) + FormatI(ny + 2, 4) + FormatI(nz + 2, 4));
    EXPECT_EQ(symbol, "P 1 21 1        ");
    std::map<std::tuple<int, int, int>, float> v;
    int i, j, k;
    float value;
    while (in >> i >> j >> k >> value) v[{i, j, k}] = value;
    ASSERT_EQ(v.size(), static_cast<std::size_t>((nx + 1) * (ny + 1) * (nz + 1)));
    int nonzero = 0;
    for (const auto& [p, x] : v) {
        const auto [a, b, c] = p;
        nonzero += x != 0.0f;
        // (-x, y + 1/2, -z) and the far faces.
        EXPECT_EQ(x, (v[{(nx - a) % nx, (b + ny / 2) % ny, (nz - c) % nz}])) << a << " " << b << " " << c;
        if (a == 0) {
            EXPECT_EQ(x, (v[{nx, b, c}]));
        }
    }
    EXPECT_GT(nonzero, static_cast<int>(v.size()) / 2);
    std::remove((stem + "_tmp.xyz").c_str());
    DataSectionContext.ProjectStem = "/nonexistent/dir/x";
    EXPECT_EQ(ComputeMapArea(1, ReflectionCounts.nrefl), 0);
    EXPECT_NE(Listing().find(" The map for the structure viewer cannot be written to /nonexistent/dir/x_tmp.xyz"), std::string::npos);
    DataSectionContext.ProjectStem.clear();
}

} // namespace
} // namespace mapstest
