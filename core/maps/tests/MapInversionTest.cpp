// Inversion of maps into structure factors and the density cut-off pass.
#include "MapsTestSupport.h"

#include "core/data/EdmControl.h"
#include "core/maps/MapInversion.h"
#include "core/maps/MapLevels.h"
#include "core/reflections/CellContent.h"

using namespace vek;
using namespace mapstest;

namespace {

class InversionTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        MapLevels.Reset();
        CellAnalysis.Reset();
    }
    void Prepare(const std::vector<Op>& ops, int centro, int m, unsigned seed) {
        SetCellEdges(6.0f, 5.5f, 7.0f, 90, 100, 90);
        SetOperators(ops, centro);
        cell_ = Expand(RandomAtoms(3, seed), ops, centro == 1);
        unique_ = UniqueIndices(ops, m);
        LoadReflections(unique_, f_, cell_, amp_, phase_);
        const std::size_t n = unique_.size();
        for (auto* a : {&Riflessi.phaseCode})
            if (!a->allocated()) a->Allocate(static_cast<int64_t>(n), 1);
        for (auto* a : {&Riflessi.phaseWeight, &Riflessi.fCalc})
            if (!a->allocated()) a->Allocate(static_cast<int64_t>(n), -1.0f);
        if (!Riflessi.phaseCurrent.allocated()) Riflessi.phaseCurrent.Allocate(static_cast<int64_t>(n), -1);
        ReflectionCounts.nrefl = static_cast<int32_t>(n);
        EdmControl.FZero = 40.0f;
        ReflectionCounts.HklMax[0] = ReflectionCounts.HklMax[1] = ReflectionCounts.HklMax[2] = m;
        MapModule.GridStep = -0.5f;
        ChooseFftGrid();
        AllocMappa(2);
        AllocMappa(1);
    }
    int32_t N() const { return static_cast<int32_t>(unique_.size()); }
    std::vector<Atom> cell_;
    std::vector<Vec3i> unique_;
    std::vector<std::complex<double>> f_;
    Array1<float> amp_;
    Array1<int32_t> phase_;
};

// A map made from amplitudes and phases and inverted at once gives them
// back: the map is V rho and the inversion divides by nx ny nz nsym and
// averages over the equivalents.
TEST_F(InversionTest, MapFromCoefficientsInvertsToThem) {
    struct Group {
        const char* name;
        std::vector<Op> ops;
        int centro;
    };
    const Group groups[] = {{"P1", OpsP1(), 0}, {"P-1", OpsP1(), 1}, {"P21", OpsP21(), 0}, {"P21/c", OpsP21c(), 1},
                            {"P212121", OpsP212121(), 0},
                            {"P41", OpsP41(), 0}};
    for (const Group& grp : groups) {
        SCOPED_TRACE(grp.name);
        Prepare(grp.ops, grp.centro, 3, 31);
        const auto& g = MapGrids.MapGrid;
        FillFftBox(amp_, phase_, N(), 0, Mappa.MapCurrent, MapFftPlans.Main);
        Array1<float> amp(static_cast<std::size_t>(N()));
        Array1<int32_t> phase(static_cast<std::size_t>(N()));
        MapToStructureFactors(phase, amp, N(), g[0], g[1], g[2], MapFftPlans.Main, Mappa.MapCurrent);
        float largest = 0;
        for (int i = 1; i <= N(); ++i) largest = std::max(largest, amp_(i));
        for (int i = 1; i <= N(); ++i) {
            SCOPED_TRACE(testing::Message() << unique_[i - 1](1) << " " << unique_[i - 1](2) << " " << unique_[i - 1](3));
            EXPECT_NEAR(amp(i), amp_(i), 1e-4f * largest);
            EXPECT_GE(phase(i), 0);
            EXPECT_LT(phase(i), 360);
            if (amp_(i) > 1e-3f * largest) {
                EXPECT_EQ(phase(i), phase_(i));
            }
            EXPECT_EQ(Riflessi.phaseWeight(i), 0.0f);
        }
        AllocMappa(2);
        for (auto* a : {&Riflessi.phaseWeight, &Riflessi.fCalc}) a->Release();
        Riflessi.phaseCode.Release();
        Riflessi.phaseCurrent.Release();
    }
}

// Restriction codes move the phase to the nearer allowed value only where
// the group has more than one operator and the code is not 1.
TEST_F(InversionTest, CentricCodesSnapThePhase) {
    struct Case {
        const char* name;
        bool p1;
        int code;
        int phaseIn, phaseOut;
    };
    const Case cases[] = {
        {"0 or 180, near 0", false, 13, 3, 0},     {"0 or 180, near 180", false, -1, 170, 180},
        {"90 or 270", false, 7, 100, 90},          {"unrestricted", false, 1, 3, 3},
        {"P1 never snaps", true, 13, 3, 3},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // One general reflection of P21 (or P1) with the given phase.
        Prepare(t.p1 ? OpsP1() : OpsP21(), 0, 1, 2);
        std::size_t i = 0;
        while (!(unique_[i] == Vec3i{1, 1, 1})) ++i;
        amp_.fill(0.0f);
        amp_(i + 1) = 10.0f;
        phase_(i + 1) = t.phaseIn;
        Riflessi.phaseCode(i + 1) = t.code;
        FillFftBox(amp_, phase_, N(), 0, Mappa.MapCurrent, MapFftPlans.Main);
        InvertMapWithEnvelope(Mappa.MapCurrent, Mappa.MapThird, 0, 0.0f, 0);
        EXPECT_NEAR(Riflessi.fCalc(i + 1), 10.0f, 1e-3f);
        EXPECT_EQ(Riflessi.phaseCurrent(i + 1), t.phaseOut);
        AllocMappa(2);
        for (auto* a : {&Riflessi.phaseWeight, &Riflessi.fCalc}) a->Release();
        Riflessi.phaseCode.Release();
        Riflessi.phaseCurrent.Release();
    }
}

TEST_F(InversionTest, WeightsFollowTheRunState) {
    struct Case {
        int storeKind, dataKind, patterson;
        float weight;
    };
    for (const Case& t : {Case{1, 0, 0, 0.0f}, Case{2, 0, 0, 1.0f}, Case{1, 1, 0, 1.0f}, Case{1, 2, 0, 1.0f},
                          Case{1, 0, 1, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << t.storeKind << t.dataKind << t.patterson);
        Prepare(OpsP21(), 0, 1, 4);
        ReflectionStoreSize.ProgramKind = t.storeKind;
        ReflectionCounts.DerivativeKind = t.dataKind;
        MapGridInputs.PattersonRouteFlag = t.patterson;
        FillFftBox(amp_, phase_, N(), 0, Mappa.MapCurrent, MapFftPlans.Main);
        InvertMapWithEnvelope(Mappa.MapCurrent, Mappa.MapThird, 0, 0.0f, 0);
        for (int i = 1; i <= N(); ++i) EXPECT_EQ(Riflessi.phaseWeight(i), t.weight);
        AllocMappa(2);
        for (auto* a : {&Riflessi.phaseWeight, &Riflessi.fCalc}) a->Release();
        Riflessi.phaseCode.Release();
        Riflessi.phaseCurrent.Release();
        ReflectionStoreSize.Reset();
        ReflectionCounts.Reset();
        MapGridInputs.Reset();
    }
}

// The cut-off rules on a map of eight points, P = 4, F = 2, L = -2, V = 10,
// envelope classes 100, 50, 0 and 150.
class CutOffTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        MapLevels.Reset();
        CellAnalysis.Reset();
        SetCellEdges(2.0f, 2.5f, 2.0f); // V = 10
        MapGrids.MapGrid = {8, 1, 1};
        map_.Allocate(8, 1, 1);
        env_.Allocate(8, 1, 1);
        MapLevels.DensityLevelPos = 4.0f;
        MapLevels.DensityLevelFraction = 2.0f;
        MapLevels.DensityLevelNeg = -2.0f;
    }
    void Load() {
        const float rho[8] = {-5, -1, 0, 1, 3, 5, 12, 30};
        const float env[8] = {100, 100, 50, 0, 100, 50, 150, 100};
        for (int i = 0; i < 8; ++i) {
            map_(i, 0, 0) = rho[i];
            env_(i, 0, 0) = env[i];
        }
    }
    std::vector<float> Values() {
        std::vector<float> v;
        for (int i = 0; i < 8; ++i) v.push_back(map_(i, 0, 0));
        return v;
    }
    Grid3 map_, env_;
};

TEST_F(CutOffTest, RulesByCode) {
    struct Case {
        int code, envelope;
        std::vector<float> after;
        int above, zeroed, in, half, other;
    };
    const Case cases[] = {
        {1, 1, {0, 0, 0, 0, 0, 5, 12, 30}, 3, 5, 1, 1, 1},
        {2, 0, {0, 0, 0, 1, 3, 5, 12, 30}, 5, 3, 0, 0, 0},
        {2, 1, {0, 0, 0, 1, 3, 5, 12, 30}, 5, 3, 2, 1, 1}, // e = 0 is not counted
        {3, 1, {0, 0, 0, 0, 3, 5, 12, 30}, 4, 4, 0, 0, 0},
        {4, 1, {3.2f, 3.2f, 3.2f, 3.2f, 3.2f, 5, 12, 20}, 1, 0, 0, 0, 0},
        // Inside (e = 1): rho < P zeroed; elsewhere rho < F.
        {5, 1, {0, 0, 0, 0, 0, 5, 12, 30}, 3, 5, 1, 2, 0},
        {5, 0, {0, 0, 0, 0, 3, 5, 12, 30}, 4, 4, 0, 4, 0},
        // L < rho < P set to 0 but not counted; rho < L counted as zeroed and kept.
        {7, 1, {-5, 0, 0, 0, 0, 5, 12, 30}, 3, 1, 2, 1, 1},
        {11, 1, {-5, 0, 0, 0, 0, 5, 12, 30}, 4, 4, 2, 1, 1},
        {9, 1, {-5, -1, 0, 1, 3, 5, 12, 30}, 8, 0, 4, 2, 2},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "code " << t.code << " envelope " << t.envelope);
        Load();
        MapLevels.PointsZeroed = MapLevels.EnvelopeCountIn = MapLevels.EnvelopeCountHalf = MapLevels.EnvelopeCountOther = 0;
        MapLevels.PointsAboveLevel = 99;
        MarkEnvelopePoints(map_, env_, 0.0f, t.code, t.envelope);
        const auto v = Values();
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(v[static_cast<std::size_t>(i)], t.after[static_cast<std::size_t>(i)], 1e-5f) << i;
        EXPECT_EQ(MapLevels.PointsAboveLevel, t.above);
        EXPECT_EQ(MapLevels.PointsZeroed, t.zeroed);
        EXPECT_EQ(MapLevels.EnvelopeCountIn, t.in);
        EXPECT_EQ(MapLevels.EnvelopeCountHalf, t.half);
        EXPECT_EQ(MapLevels.EnvelopeCountOther, t.other);
    }
}

TEST_F(CutOffTest, TruncationAndCounterResets) {
    // Level 10: the two points above become 10; a rule's own value wins.
    Load();
    MarkEnvelopePoints(map_, env_, 10.0f, 9, 0);
    EXPECT_EQ(Values(), (std::vector<float>{-5, -1, 0, 1, 3, 5, 10, 10}));
    EXPECT_EQ(MapLevels.PointsTruncated, 2);
    Load();
    MarkEnvelopePoints(map_, env_, 10.0f, 4, 0);
    EXPECT_NEAR(Values()[7], 20.0f, 1e-5f); // 2 V replaces the truncation
    EXPECT_NEAR(Values()[6], 10.0f, 1e-5f);
    // MarkEnvelopePoints resets only PointsAboveLevel: the others grow.
    EXPECT_EQ(MapLevels.PointsTruncated, 4);
    // A level of 0 or less truncates nothing.
    Load();
    MarkEnvelopePoints(map_, env_, -1.0f, 9, 0);
    EXPECT_EQ(MapLevels.PointsTruncated, 4);
    EXPECT_EQ(Values()[7], 30.0f);
}

TEST_F(InversionTest, InversionWithEnvelopeResetsCountersAndTruncates) {
    Prepare(OpsP1(), 0, 2, 8);
    FillFftBox(amp_, phase_, N(), 0, Mappa.MapCurrent, MapFftPlans.Main);
    // Mean and sigma of the map as the histogram routines would leave them.
    double sum = 0, sum2 = 0, top = -1e30;
    const std::size_t points = Mappa.MapCurrent.size();
    for (std::size_t i = 0; i < points; ++i) {
        const double v = Mappa.MapCurrent.data()[i];
        sum += v;
        sum2 += v * v;
        top = std::max(top, v);
    }
    MapLevels.MapMean = static_cast<float>(sum / points);
    MapLevels.MapSigma = static_cast<float>(std::sqrt(sum2 / points - (sum / points) * (sum / points)));
    MapLevels.PointsZeroed = 77;
    MapLevels.EnvelopeCountOther = 55;
    EdmControl.ProteinFraction = 0.5f;
    InvertMapWithEnvelope(Mappa.MapCurrent, Mappa.MapThird, 2, 1.5f, 0);
    const float level = 1.5f * MapLevels.MapSigma + MapLevels.MapMean;
    int above = 0;
    float highest = -1e30f;
    for (std::size_t i = 0; i < points; ++i) {
        const float v = Mappa.MapCurrent.data()[i];
        EXPECT_GE(v, 0.0f);
        highest = std::max(highest, v);
        if (v > 0) ++above;
    }
    EXPECT_FLOAT_EQ(highest, level);
    EXPECT_LT(level, top);
    EXPECT_EQ(MapLevels.PointsAboveLevel, above);
    EXPECT_EQ(MapLevels.PointsZeroed, static_cast<int32_t>(points) - above);
    EXPECT_EQ(MapLevels.EnvelopeCountOther, 0);
    EXPECT_GT(MapLevels.PointsTruncated, 0);
    EXPECT_FLOAT_EQ(MapLevels.FractionAboveLevel, std::min(1.0f, above / (0.5f * points)));
    // The modified map went back to the store: F000 part aside, the
    // truncated, non-negative map has amplitudes and phases for every
    // reflection, in range.
    for (int i = 1; i <= N(); ++i) {
        EXPECT_GE(Riflessi.fCalc(i), 0.0f);
        EXPECT_GE(Riflessi.phaseCurrent(i), 0);
        EXPECT_LT(Riflessi.phaseCurrent(i), 360);
    }
}

TEST_F(InversionTest, ArraysThatDoNotFitAreRefused) {
    Prepare(OpsP1(), 0, 1, 3);
    const auto g = MapGrids.MapGrid;
    Array1<float> amp(static_cast<std::size_t>(N()));
    Array1<int32_t> phase(static_cast<std::size_t>(N()));
    EXPECT_THROW(MapToStructureFactors(phase, amp, N(), g[0] + 1, g[1], g[2], MapFftPlans.Main, Mappa.MapCurrent),
                 ProcedureError);
    EXPECT_THROW(MapToStructureFactors(phase, amp, N() + 1, g[0], g[1], g[2], MapFftPlans.Main, Mappa.MapCurrent),
                 ProcedureError);
    Grid3 small;
    small.Allocate(2, 2, 2);
    EXPECT_THROW(InvertMapWithEnvelope(Mappa.MapCurrent, small, 1, 0.0f, 1), ProcedureError);
    EXPECT_THROW(MarkEnvelopePoints(small, small, 0.0f, 1, 0), ProcedureError);
}

} // namespace
