// The general peak search on FFT maps of synthetic structures: peaks on the
// atoms with their site weights, one peak per plateau, the empty map, and
// the negative-peak search that leaves the map as it came.
#include "MapsTestSupport.h"

#include "core/crystal/Seminvariants.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapGrid.h"
#include "core/maps/PeakSearch.h"
#include "core/maps/UniquePeaks.h"

#include <array>
#include <random>

namespace mapstest {
namespace {

class PeakSearchTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        FourierSetup.Reset();
        PeakSearchSettings.Reset();
        AllocPeakTable(200);
    }
    void TearDown() override {
        ReleasePeakTable();
        PeakSearchSettings.Reset();
        MapsTest::TearDown();
    }
    // The group, the cell, the map of the atoms (B = 1.5 Å², d >= 0.9 Å) on a
    // grid of about 0.3 Å, and the search tables.
    void Prepare(const char* symbol, float a, float b, float c, float beta, const std::vector<Atom>& atoms) {
        SetCellEdges(a, b, c, 90, beta, 90);
        InterpretGroup(symbol);
        std::vector<Op> ops;
        for (int n = 1; n <= SymmetryData.opCount; ++n) ops.push_back({SymmetryData.rot(n), SymmetryData.trans(n)});
        std::vector<Atom> cell = Expand(atoms, ops, SymmetryData.centro == 1);
        std::vector<Vec3i> reps;
        for (const Vec3i& h : UniqueIndices(ops, 12)) {
            const Vec3f hf(static_cast<float>(h(1)), static_cast<float>(h(2)), static_cast<float>(h(3)));
            const Vec3f g = CrystalData.metricGstar * hf;
            if (hf(1) * g(1) + hf(2) * g(2) + hf(3) * g(3) <= 1.0f / (0.9f * 0.9f)) reps.push_back(h);
        }
        std::vector<std::complex<double>> f;
        LoadReflections(reps, f, cell, amp_, phase_);
        for (std::size_t i = 0; i < reps.size(); ++i) {
            const Vec3f hf(static_cast<float>(reps[i](1)), static_cast<float>(reps[i](2)), static_cast<float>(reps[i](3)));
            const Vec3f g = CrystalData.metricGstar * hf;
            amp_(i + 1) *= std::exp(-1.5f * (hf(1) * g(1) + hf(2) * g(2) + hf(3) * g(3)) / 4.0f);
        }
        for (int k = 0; k < 3; ++k) ReflectionCounts.HklMax[k] = 12;
        MapModule.GridStep = -0.3f;
        ChooseFftGrid();
        AllocMappa(2);
        AllocMappa(1);
        FillFftBox(amp_, phase_, static_cast<int32_t>(reps.size()), 0, Mappa.MapCurrent, MapFftPlans.Main);
        MapModule.MapGridMode = 1;
        int32_t control = 0;
        SetUpFourier(control);
        MapModule.MapGridMode = 0;
        FourierSetup.ExpectedAtoms = static_cast<int32_t>(atoms.size());
        FourierSetup.PeakCountTable[0] = static_cast<float>(atoms.size());
        PeakSearchSettings.StructureSizeClass = 2;
    }
    Array1<float> amp_;
    Array1<int32_t> phase_;
};

TEST_F(PeakSearchTest, PeaksLieOnTheAtomsWithTheirSiteWeights) {
    struct Case {
        const char* symbol;
        float a, b, c, beta;
        std::vector<Atom> atoms;
        std::vector<float> weights;
    } cases[] = {
        {"P 1", 6.1f, 7.2f, 6.6f, 90, {{0.12, 0.31, 0.27, 8}, {0.61, 0.55, 0.83, 6}}, {1, 1}},
        {"P 1 21 1", 7.3f, 6.1f, 7.5f, 103, {{0.12, 0.31, 0.27, 8}, {0.61, 0.05, 0.83, 6}}, {1, 1}},
        {"P 1 2 1", 7.0f, 6.5f, 8.0f, 98, {{0.0, 0.23, 0.0, 8}, {0.31, 0.62, 0.18, 6}}, {0.5f, 1}},
        {"P 21 21 21", 6.9f, 7.8f, 6.9f, 90, {{0.11, 0.23, 0.37, 8}, {0.42, 0.13, 0.71, 7}}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        Prepare(c.symbol, c.a, c.b, c.c, c.beta, c.atoms);
        int32_t reflections = 0, status = 0;
        SearchMapPeaks(1, 1, reflections, status);
        ASSERT_EQ(status, 0);
        ASSERT_GE(AtomCounts.AtomCount, static_cast<int32_t>(c.atoms.size()));
        for (int e = 1; e <= static_cast<int>(c.atoms.size()); ++e) {
            const auto ee = static_cast<std::size_t>(e);
            const Vec3f p(Atomi.AtPosition(1, ee), Atomi.AtPosition(2, ee), Atomi.AtPosition(3, ee));
            std::size_t which = 0;
            const float best = NearestAtomImage(p, c.atoms, which);
            EXPECT_LT(best, 0.1f) << "peak " << e;
            EXPECT_FLOAT_EQ(Atomi.AtPosition(5, ee), c.weights[which]);
            EXPECT_EQ(Atomi.AtCode(ee), 0);
        }
        EXPECT_LE(FourierSetup.PeaksToSearch, AtomCounts.AtomCapacity - 20);
    }
}

TEST_F(PeakSearchTest, APlateauGivesOnePeakAndAnEmptyMapNone) {
    Prepare("P 1", 6.0f, 6.0f, 6.0f, 90, {{0.5, 0.5, 0.5, 6}});
    Mappa.MapCurrent.fill(0.0f);
    Mappa.MapCurrent(3, 4, 5) = Mappa.MapCurrent(4, 4, 5) = 10.0f;
    int32_t reflections = 0, status = 0;
    SearchMapPeaks(-1, 1, reflections, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(AtomCounts.AtomCount, 1);
    Mappa.MapCurrent.fill(0.05f);
    SearchMapPeaks(-1, 1, reflections, status);
    EXPECT_EQ(status, -2);
    EXPECT_EQ(AtomCounts.AtomCount, 0);
    EXPECT_NE(Listing().find(" *** ERROR: No Peaks Found ***"), std::string::npos);
}

TEST_F(PeakSearchTest, NegativePeaksFollowThePositiveOnesAndTheMapKeepsItsSign) {
    Prepare("P 1", 6.1f, 7.2f, 6.6f, 90, {{0.12, 0.31, 0.27, 8}, {0.61, 0.55, 0.83, 6}});
    // A hole at a third site.
    const auto& g = MapGrids.MapGrid;
    const int64_t hx = g[0] / 3, hy = g[1] / 2, hz = g[2] / 2;
    Mappa.MapCurrent(hx, hy, hz) -= 5000.0f;
    const std::vector<float> before(Mappa.MapCurrent.data(), Mappa.MapCurrent.data() + Mappa.MapCurrent.size());
    PeakSearchSettings.NegativePeaks = 1;
    PeakSearchSettings.NegativeFraction = 0.5f;
    PeakSearchSettings.TraceLevel = 1;
    int32_t reflections = 0, status = 0;
    FindFourierPeaks(1, reflections, status);
    ASSERT_EQ(status, 0);
    EXPECT_GE(PeakSearchSettings.NegativePeakCount, 1);
    const int32_t last = AtomCounts.AtomCount - PeakSearchSettings.NegativePeakCount + 1;
    const auto ll = static_cast<std::size_t>(last);
    EXPECT_NEAR(Atomi.AtPosition(1, ll), static_cast<float>(hx) / g[0], 0.5f / g[0]);
    EXPECT_NEAR(Atomi.AtPosition(2, ll), static_cast<float>(hy) / g[1], 0.5f / g[1]);
    EXPECT_GT(Atomi.AtPosition(4, ll), 0.0f);
    EXPECT_EQ(Atomi.AtPosition(4, ll), std::round(Atomi.AtPosition(4, ll)));
    for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(Mappa.MapCurrent.data()[i], before[i]);
    EXPECT_NE(Listing().find("PKS npic ="), std::string::npos);
}

// The highest-peaks search of a caller's map finds maxima, not the highest
// grid points, also with the stencil table as it starts (no grid set-up
// has filled it): two atoms give one peak each, without any merging.
TEST_F(PeakSearchTest, TheHighestPeaksAreMaximaWithTheStencilAsItStarts) {
    const std::vector<Atom> atoms{{0.12, 0.31, 0.27, 8}, {0.61, 0.55, 0.83, 6}};
    Prepare("P 1", 6.1f, 7.2f, 6.6f, 90, atoms);
    PeakStencil.Reset();
    const auto& g = MapGrids.MapGrid;
    int32_t count = 0;
    SearchHighestMapPeaks(Mappa.MapCurrent.data(), g[0], g[1], g[2], 1, 2, 0.0f, count);
    ASSERT_EQ(count, 2);
    for (std::size_t e = 1; e <= 2; ++e) {
        SCOPED_TRACE(e);
        const Vec3f p(Atomi.AtPosition(1, e), Atomi.AtPosition(2, e), Atomi.AtPosition(3, e));
        std::size_t which = 0;
        EXPECT_LT(NearestAtomImage(p, atoms, which), 0.1f);
        EXPECT_EQ(which, e - 1);
    }
}

TEST_F(PeakSearchTest, TheSameListAtAnyNumberOfThreads) {
    Prepare("P 1 21 1", 7.3f, 6.1f, 7.5f, 103, {{0.12, 0.31, 0.27, 8}, {0.61, 0.05, 0.83, 6}, {0.33, 0.71, 0.52, 7}});
    FourierSetup.ExpectedAtoms = 40;
    FourierSetup.PeakCountTable[0] = 40; // ripples too: a long list
    std::vector<float> first;
    for (int32_t threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        PeakSearchSettings.ScanThreads = threads;
        int32_t reflections = 0, status = 0;
        SearchMapPeaks(1, 1, reflections, status);
        ASSERT_EQ(status, 0);
        const std::vector<float> list(Atomi.AtPosition.data(), Atomi.AtPosition.data() + 5 * AtomCounts.AtomCount);
        if (first.empty()) first = list;
        else EXPECT_EQ(list, first);
    }
    EXPECT_GT(first.size(), 5u * 3u);
}


// The merge through the cells of the stored peaks keeps and replaces the
// same entries in the same order as the merge over the whole list: streams
// of candidates in groups with several operators, many of them within the
// merge distance of an equivalent of a stored peak, with equal heights.
TEST_F(PeakSearchTest, MergeThroughCellsMatchesTheWholeListMerge) {
    struct Case {
        const char* group;
        float a, b, c, beta;
    };
    for (const Case& g : {Case{"P 1 21/c 1", 14.3f, 9.1f, 17.5f, 103}, Case{"P 21 21 21", 11.0f, 23.0f, 8.0f, 90},
                          Case{"C 1 2/c 1", 31.0f, 6.2f, 12.4f, 117}}) {
        SCOPED_TRACE(g.group);
        Prepare(g.group, g.a, g.b, g.c, g.beta, {{0.12, 0.31, 0.27, 8}});
        ASSERT_GT(FourierSetup.OperatorCount, 1);
        ReleasePeakTable();
        AllocPeakTable(600);
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        std::vector<std::array<float, 4>> stream;
        for (int i = 0; i < 500; ++i) {
            if (i > 10 && u(rng) < 0.4f) {
                // Near an equivalent of an earlier candidate.
                const auto& p = stream[static_cast<std::size_t>(u(rng) * static_cast<float>(stream.size() - 1))];
                const int32_t op = 1 + static_cast<int32_t>(u(rng) * static_cast<float>(FourierSetup.OperatorCount - 1));
                const Vec3f y = ApplySymmetryOperator(op, p[0], p[1], p[2]);
                stream.push_back({y(1) + 0.02f * (u(rng) - 0.5f), y(2) + 0.02f * (u(rng) - 0.5f), y(3) + 0.02f * (u(rng) - 0.5f),
                                  std::round(u(rng) * 4.0f)});
            } else {
                stream.push_back({u(rng), u(rng), u(rng), std::round(u(rng) * 4.0f)});
            }
        }
        std::vector<std::vector<float>> tables;
        for (bool withCells : {false, true}) {
            Atomi.AtPosition.fill(0.0f);
            PeakMergeCells cells;
            cells.Rebuild(0);
            int32_t count = 0;
            for (const auto& p : stream) {
                const auto slot = static_cast<std::size_t>(count + 1);
                for (int a = 0; a < 4; ++a) Atomi.AtPosition(static_cast<std::size_t>(a + 1), slot) = p[static_cast<std::size_t>(a)];
                if (!MergeCandidate(count, true, 1.0f, 0, withCells ? &cells : nullptr)) continue;
                ++count;
                cells.Add(count);
            }
            tables.emplace_back(Atomi.AtPosition.data(), Atomi.AtPosition.data() + 5 * count);
        }
        EXPECT_EQ(tables[0], tables[1]);
        EXPECT_LT(tables[0].size(), 5u * stream.size());
    }
}

} // namespace
} // namespace mapstest
