// The figures of merit on real maps: random equal-atom structures, their
// normalised amplitudes sorted by decreasing |E|, and the true phases
// against random phase sets.
#include "core/maps/tests/MapsTestSupport.h"

#include <algorithm>
#include <numeric>

#include "core/crystal/SpaceGroupSymbol.h"
#include "core/phasing/FiguresOfMerit.h"

#include <fstream>

using namespace vek;
using namespace mapstest;

namespace {

class FomOnMaps : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        FomState.Reset();
        FomInputs.Reset();
        FomKernelServices.Reset();
    }
    void TearDown() override {
        FomKernelServices.Reset();
        MapsTest::TearDown();
    }
    // n atoms of the structure in P 1 (or P -1), indices up to m; columns
    // in order of decreasing |E|.
    void Prepare(int centro, int atoms, int m, unsigned seed) {
        SetCellEdges(7.0f, 7.5f, 8.0f, 90, 95, 90);
        SetOperators(OpsP1(), centro);
        const std::vector<Atom> cell = Expand(RandomAtoms(atoms, seed), OpsP1(), centro == 1);
        std::vector<Atom> flat = cell;
        for (Atom& a : flat) a.f = 1.0;  // point atoms of equal weight
        std::vector<Vec3i> all = UniqueIndices(OpsP1(), m);
        std::vector<std::complex<double>> f(all.size());
        for (std::size_t i = 0; i < all.size(); ++i) f[i] = StructureFactor(flat, all[i](1), all[i](2), all[i](3));
        std::vector<std::size_t> order(all.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return std::abs(f[a]) > std::abs(f[b]); });
        std::vector<Vec3i> sorted;
        for (std::size_t i : order) sorted.push_back(all[i]);
        std::vector<std::complex<double>> fs;
        LoadReflections(sorted, fs, flat, amp_, phase_);
        const std::size_t n = sorted.size();
        for (auto* a : {&Riflessi.phaseCode})
            if (!a->allocated()) a->Allocate(static_cast<int64_t>(n), 1);
        for (auto* a : {&Riflessi.phaseWeight, &Riflessi.fCalc})
            if (!a->allocated()) a->Allocate(static_cast<int64_t>(n), 1.0f);
        if (!Riflessi.phaseCurrent.allocated()) Riflessi.phaseCurrent.Allocate(static_cast<int64_t>(n), 0);
        ReflectionCounts.nrefl = static_cast<int32_t>(n);
        ReflectionCounts.HklMax[0] = ReflectionCounts.HklMax[1] = ReflectionCounts.HklMax[2] = m;
        MapModule.GridStep = -0.4f;
        ChooseFftGrid();
        AllocMappa(2);
        AllocMappa(1);
        const double norm = std::sqrt(static_cast<double>(flat.size()));
        cols_.nrefl = static_cast<int32_t>(n);
        cols_.SizeClass = 1;
        cols_.NormAmplitude.assign(n);
        cols_.SinThetaLambdaSq.assign(n, 0.01f);
        cols_.PhaseWeight.assign(n, 1.0f);
        cols_.PhaseDeg.assign(n);
        for (std::size_t i = 1; i <= n; ++i) cols_.NormAmplitude(i) = static_cast<float>(amp_(i) / norm);
        FomInputs.WorkingReflectionCount = static_cast<int32_t>(n / 3);
    }
    struct Figures {
        float rat, ccall, ffom2;
    };
    Figures Run(const Array1<int32_t>& phases) {
        for (std::size_t i = 1; i <= phases.size(); ++i) cols_.PhaseDeg(i) = phases(i);
        EXPECT_TRUE(FFomKernel(cols_, 1));
        const float ffom2 = FomState.CClarge_cur * FomState.CCall_cur * FomState.RAT *
                            (FomState.CCall_cur > 1e-5f ? std::sqrt(FomState.CCall_cur) : 0.001f);
        return {FomState.RAT, FomState.CCall_cur, ffom2};
    }
    // True phases against 100 random sets: RAT, CCall and FFom2 (with unit
    // references) of the truth above every one of them.
    void CheckTruthAboveRandom(int centro, int atoms, unsigned seed) {
        Prepare(centro, atoms, 4, seed);
        const Array1<float> weightsBefore(Riflessi.phaseWeight);
        const Figures truth = Run(phase_);
        EXPECT_GT(truth.ccall, 0.3f);
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> deg(0, 359), sign(0, 1);
        Array1<int32_t> random(phase_.size());
        for (int trial = 0; trial < 100; ++trial) {
            for (std::size_t i = 1; i <= random.size(); ++i) random(i) = centro ? 180 * sign(gen) : deg(gen);
            const Figures r = Run(random);
            EXPECT_LT(r.rat, truth.rat) << trial;
            EXPECT_LT(r.ccall, truth.ccall) << trial;
            EXPECT_LT(r.ffom2, truth.ffom2) << trial;
        }
        // The store's weights are the caller's.
        EXPECT_EQ(Riflessi.phaseWeight.vec(), weightsBefore.vec());
    }
    FomKernelColumns cols_;
    Array1<float> amp_;
    Array1<int32_t> phase_;
};

// The model of a real P 21 21 2 structure (data made from it, normalised
// with cctbx): its true phases against 100 random sets.
TEST_F(FomOnMaps, TruePhasesOfAP21212ModelRankAboveRandomSets) {
    std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/p21212_e_phases.txt");
    int n = 0;
    in >> n;
    ASSERT_GT(n, 1000);
    SetCellEdges(19.678f, 37.0229f, 4.772f);
    SymmetryData.SetSymbol("p 21 21 2");
    int status = 0;
    InterpretSpaceGroupSymbol(status);
    ASSERT_EQ(status, 0);
    Riflessi.hkl.Allocate(3, n);
    Riflessi.phaseCode.Allocate(n, 1);
    Riflessi.phaseWeight.Allocate(n, 1.0f);
    Riflessi.fCalc.Allocate(n, 0.0f);
    Riflessi.phaseCurrent.Allocate(n, 0);
    cols_.nrefl = n;
    cols_.SizeClass = 2;
    cols_.NormAmplitude.assign(static_cast<std::size_t>(n));
    cols_.SinThetaLambdaSq.assign(static_cast<std::size_t>(n));
    cols_.PhaseWeight.assign(static_cast<std::size_t>(n), 1.0f);
    cols_.PhaseDeg.assign(static_cast<std::size_t>(n));
    Array1<int32_t> truth(static_cast<std::size_t>(n));
    int hmax[3] = {0, 0, 0};
    for (int i = 1; i <= n; ++i) {
        int h[3], phase;
        float e, s2;
        in >> h[0] >> h[1] >> h[2] >> e >> phase >> s2;
        for (int j = 0; j < 3; ++j) {
            Riflessi.hkl(static_cast<std::size_t>(j + 1), static_cast<std::size_t>(i)) = h[j];
            hmax[j] = std::max(hmax[j], std::abs(h[j]));
        }
        cols_.NormAmplitude(static_cast<std::size_t>(i)) = e;
        cols_.SinThetaLambdaSq(static_cast<std::size_t>(i)) = s2;
        truth(static_cast<std::size_t>(i)) = phase == 0 ? 360 : phase;
    }
    ReflectionCounts.nrefl = n;
    ReflectionStoreSize.nreflDim = n;
    for (int j = 0; j < 3; ++j) ReflectionCounts.HklMax[j] = hmax[j];
    MapModule.GridStep = -0.4f;
    ChooseFftGrid();
    AllocMappa(2);
    AllocMappa(1);
    FomInputs.WorkingReflectionCount = n / 3;
    const Figures t = Run(truth);
    std::mt19937 gen(17);
    std::uniform_int_distribution<int> deg(1, 360);
    Array1<int32_t> random(static_cast<std::size_t>(n));
    for (int trial = 0; trial < 100; ++trial) {
        for (std::size_t i = 1; i <= random.size(); ++i) random(i) = deg(gen);
        const Figures r = Run(random);
        EXPECT_LT(r.rat, t.rat) << trial;
        EXPECT_LT(r.ccall, t.ccall) << trial;
        EXPECT_LT(r.ffom2, t.ffom2) << trial;
    }
}

TEST_F(FomOnMaps, TruePhasesRankAboveEveryRandomSetP1) { CheckTruthAboveRandom(0, 8, 11); }

TEST_F(FomOnMaps, TruePhasesRankAboveEveryRandomSetPMinus1) { CheckTruthAboveRandom(1, 6, 23); }

} // namespace
