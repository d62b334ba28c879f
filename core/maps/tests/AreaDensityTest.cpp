// The density around a point by direct summation, its printed sections and
// its peaks.
#include "MapsTestSupport.h"

#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/maps/AreaDensity.h"
#include "core/maps/MapArea.h"
#include "core/util/WorkerPool.h"

namespace mapstest {
namespace {

class AreaDensityTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        FourierSettings.Reset();
        DifferenceMapStatistics.Reset();
        MapCoefficients.Reset();
        AllocPeakTable(100);
    }
    void TearDown() override {
        ReleasePeakTable();
        MapCoefficients.Reset();
        if (Riflessi.phase2.allocated()) Riflessi.phase2.Release();
        MapsTest::TearDown();
    }
};

TEST_F(AreaDensityTest, ThePeakOfTheCubeLiesOnTheAtom) {
    SetCellEdges(8.0f, 9.0f, 10.0f, 90, 100, 90);
    InterpretGroup("P 1 21 1");
    const std::vector<Op> ops{{SymmetryData.rot(1), SymmetryData.trans(1)}, {SymmetryData.rot(2), SymmetryData.trans(2)}};
    const std::vector<Atom> cell = Expand({{0.3, 0.4, 0.2, 8}}, ops, false);
    std::vector<Vec3i> reps;
    for (const Vec3i& h : UniqueIndices(ops, 10)) {
        const Vec3f hf(static_cast<float>(h(1)), static_cast<float>(h(2)), static_cast<float>(h(3)));
        const Vec3f g = CrystalData.metricGstar * hf;
        if (hf(1) * g(1) + hf(2) * g(2) + hf(3) * g(3) <= 1.0f) reps.push_back(h);
    }
    std::vector<std::complex<double>> f;
    Array1<float> amp;
    Array1<int32_t> phase;
    LoadReflections(reps, f, cell, amp, phase);
    Riflessi.phase2.Allocate(static_cast<int64_t>(reps.size()));
    MapCoefficients.Amplitude.assign(reps.size());
    for (std::size_t i = 1; i <= reps.size(); ++i) {
        Riflessi.phase2(i) = phase(i);
        const Vec3f hf(static_cast<float>(reps[i - 1](1)), static_cast<float>(reps[i - 1](2)), static_cast<float>(reps[i - 1](3)));
        const Vec3f g = CrystalData.metricGstar * hf;
        MapCoefficients.Amplitude(i) = amp(i) * std::exp(-2.0f * (hf(1) * g(1) + hf(2) * g(2) + hf(3) * g(3)) / 4.0f);
    }
    MapCoefficients.Count = static_cast<int32_t>(reps.size());
    auto& F = FourierSettings;
    F.RegionCentre = Vec3f(0.31f, 0.42f, 0.19f);
    F.RegionStep = 0.25f;
    F.PeakLevel10 = 10;
    PrintMapArea(1.0f);
    ASSERT_GE(AtomCounts.AtomCount, 1);
    Vec3f diff;
    const Vec3f p(Atomi.AtPosition(1, 1), Atomi.AtPosition(2, 1), Atomi.AtPosition(3, 1));
    EXPECT_LT(ShortestDistance(Vec3f(0.3f, 0.4f, 0.2f), p, diff), 0.1f);
    const std::string out = Listing();
    EXPECT_NE(out.find("Starting section:"), std::string::npos);
    EXPECT_NE(out.find(" values of rho"), std::string::npos);
    EXPECT_NE(out.find(" Picchi scanRho "), std::string::npos);
    // A half-width below the step: one point, no interior, no peak.
    PrintMapArea(0.2f);
    EXPECT_EQ(AtomCounts.AtomCount, 0);
}


// Points of a one-atom P 21 cell: the density by direct summation peaks on
// the atom and on its screw mate alike, a point of negative weight is left
// as it was, mode 1 sorts the records by density, and the points summed on
// the pool's threads equal those summed on one thread.
TEST_F(AreaDensityTest, DensityAtPointsPeaksOnTheAtomAndIsTheSameOnThePool) {
    SetCellEdges(8.0f, 9.0f, 10.0f, 90, 100, 90);
    InterpretGroup("P 1 21 1");
    const std::vector<Op> ops{{SymmetryData.rot(1), SymmetryData.trans(1)}, {SymmetryData.rot(2), SymmetryData.trans(2)}};
    const std::vector<Atom> cell = Expand({{0.3, 0.4, 0.2, 8}}, ops, false);
    std::vector<Vec3i> reps;
    for (const Vec3i& h : UniqueIndices(ops, 10)) {
        const Vec3f hf(static_cast<float>(h(1)), static_cast<float>(h(2)), static_cast<float>(h(3)));
        const Vec3f g = CrystalData.metricGstar * hf;
        if (hf(1) * g(1) + hf(2) * g(2) + hf(3) * g(3) <= 1.0f) reps.push_back(h);
    }
    std::vector<std::complex<double>> f;
    Array1<float> amp;
    Array1<int32_t> phase;
    LoadReflections(reps, f, cell, amp, phase);
    Riflessi.phase2.Allocate(static_cast<int64_t>(reps.size()));
    MapCoefficients.Amplitude.assign(reps.size());
    for (std::size_t i = 1; i <= reps.size(); ++i) {
        Riflessi.phase2(i) = phase(i);
        MapCoefficients.Amplitude(i) = amp(i);
    }
    MapCoefficients.Count = static_cast<int32_t>(reps.size());
    // x, y, z, rho, weight.
    std::vector<float> table;
    auto add = [&](float x, float y, float z, float weight) {
        for (float v : {x, y, z, -7.0f, weight}) table.push_back(v);
    };
    add(0.3f, 0.4f, 0.2f, 1);       // the atom
    add(0.7f, 0.9f, 0.8f, 1);       // its 21 mate
    add(0.3f, 0.4f, 0.2f, -1);      // passed over
    for (int k = 0; k < 37; ++k) add(0.05f + 0.023f * k, 0.11f * (k % 9), 0.5f + 0.013f * k, 1);
    const int n = static_cast<int>(table.size() / 5);
    std::vector<float> pool = table, one = table;
    DensityAtPoints(pool.data(), 5, n, 0);
    ParallelFor(2, [&](int64_t piece) {
        if (piece == 0) DensityAtPoints(one.data(), 5, n, 0);
    });
    EXPECT_EQ(pool, one);
    EXPECT_NEAR(pool[3], pool[8], 1e-3f * std::fabs(pool[3]));
    EXPECT_EQ(pool[13], -7.0f);
    for (int p = 3; p < n; ++p) EXPECT_LT(pool[static_cast<std::size_t>(5 * p + 3)], 0.5f * pool[3]) << "point " << p;
    DensityAtPoints(table.data(), 5, n, 1);
    for (int p = 1; p < n; ++p) EXPECT_GE(table[static_cast<std::size_t>(5 * p - 2)], table[static_cast<std::size_t>(5 * p + 3)]);
    EXPECT_FLOAT_EQ(table[3], std::max(pool[3], pool[8]));
}

} // namespace
} // namespace mapstest
