// RELAX on a small P 21 21 21 store: the trial's phases expanded into P 1,
// a P 1 refinement that leaves the structure at a shifted origin, the
// translation search and the examination that bring it back; the ways the
// procedure ends early, and the decision on the figures of merit.
#include "core/reflections/tests/ReflTestSupport.h"

#include <array>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/LsqCycleState.h"
#include "core/data/Maps.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/maps/FftBox.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/P1Switch.h"
#include "core/phasing/PhaseRefinement.h"
#include "core/phasing/Relax.h"
#include "core/phasing/RelaxExamination.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/phasing/SigmaAShells.h"
#include "core/phasing/tests/StoredListSupport.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/StoredList.h"

using namespace vek;
using namespace refltest;

namespace {

using Point = std::array<double, 3>;

class RelaxTest : public DataStoreTest {
protected:
    void SetUp() override {
        DataStoreTest::SetUp();
        P1State.Reset();
        FomInputs.Reset();
        SigmaAShells.Reset();
        CellAnalysis.Reset();
        RelaxState.Reset();
        RelaxServices.Reset();
        PhaseRefinement.Reset();
        PhaseRefinementServices.Reset();
        LsqCycleState.Reset();
        SolvePlan.Reset();
        SolveOptions.Reset();
        ASSERT_EQ(UseSpaceGroup("p 21 21 21"), 0);
        for (int i = 1; i <= 3; ++i) CrystalData.cell(i) = 8.0f + static_cast<float>(i);
        for (int i = 4; i <= 6; ++i) CrystalData.cell(i) = 90.0f;
        CrystalData.nSpecies = 1;
        CrystalData.speciesInCell(1) = 48;
        ReflectionCounts.ResolutionLimit = 1.0f;
        // Twelve atoms in the asymmetric unit, all positions of the group.
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int a = 0; a < 12; ++a) {
            const Point x{u(rng), u(rng), u(rng)};
            for (int o = 1; o <= SymmetryData.opCount; ++o) {
                Point y{};
                for (int r = 1; r <= 3; ++r) {
                    auto& v = y[static_cast<std::size_t>(r - 1)];
                    v = SymmetryData.trans(o)(r);
                    for (int c = 1; c <= 3; ++c) v += SymmetryData.rot(o)(r, c) * x[static_cast<std::size_t>(c - 1)];
                }
                atoms_.push_back(y);
            }
        }
        // General reflections only, strongest first.
        std::vector<std::array<int, 3>> hkl;
        for (int h = 1; h <= 4; ++h)
            for (int k = 1; k <= 4; ++k)
                for (int l = 1; l <= 4; ++l) hkl.push_back({h, k, l});
        std::stable_sort(hkl.begin(), hkl.end(), [&](const auto& p, const auto& q) {
            return std::abs(F(p[0], p[1], p[2], {0, 0, 0})) > std::abs(F(q[0], q[1], q[2], {0, 0, 0}));
        });
        const int n = static_cast<int>(hkl.size());
        double s2 = 0;
        for (const auto& h : hkl) s2 += std::norm(F(h[0], h[1], h[2], {0, 0, 0}));
        const double scale = std::sqrt(s2 / n);
        std::vector<vek::testing::TestReflection> list;
        for (int i = 1; i <= n; ++i) {
            const auto& h = hkl[static_cast<std::size_t>(i - 1)];
            const float e = std::max(0.81f, static_cast<float>(std::abs(F(h[0], h[1], h[2], {0, 0, 0})) / scale));
            list.push_back({h, e, 1.0f, 0.01f * static_cast<float>(i)});
        }
        const int status = vek::testing::LoadTestReflections(list, n);
        ASSERT_EQ(status, 0);
        MapGrids.MapGrid = {16, 16, 16};
        AllocMappa(1);
        // The trial: the structure's own phases in the true group.
        for (int i = 1; i <= n; ++i) {
            Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = Phase(static_cast<std::size_t>(i), {0, 0, 0});
            Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 1.0f;
        }
        trueCount_ = n;
        FillRelaxTrialSet(n);
        LsqCycleState.FinalFom = 0.2f;
        // The figure of merit: the agreement with the structure at any
        // origin of the group.
        RelaxServices.PhaseSetFom = [this](float& fom) {
            fom = static_cast<float>(OriginFreeAgreement());
            return true;
        };
    }
    void TearDown() override {
        int status = 0;
        P1Switch(2, status);
        P1State.Reset();
        RelaxState.Reset();
        RelaxServices.Reset();
        DestroyFftPlanPair(MapFftPlans.Main);
        AllocMappa(2);
        TranslationExamination.Reset();
        DataStoreTest::TearDown();
    }
    std::complex<double> F(int h, int k, int l, const Point& shift) const {
        std::complex<double> f;
        for (const auto& x : atoms_)
            f += std::polar(1.0, 2 * M_PI * (h * (x[0] + shift[0]) + k * (x[1] + shift[1]) + l * (x[2] + shift[2])));
        return f;
    }
    int32_t Phase(std::size_t i, const Point& shift) const {
        const auto f = F(Riflessi.hkl(1, i), Riflessi.hkl(2, i), Riflessi.hkl(3, i), shift);
        return static_cast<int32_t>((std::lround(std::arg(f) * 180 / M_PI) % 360 + 360) % 360);
    }
    // Mean cosine of the store's phases against the structure's, best over
    // the origins of P 21 21 21 (0 or 1/2 on each axis).
    double OriginFreeAgreement() const {
        std::vector<int32_t> p;
        for (int i = 1; i <= trueCount_; ++i) p.push_back(Riflessi.phaseCurrent(static_cast<std::size_t>(i)));
        return OriginFreeAgreement(p);
    }
    double OriginFreeAgreement(const std::vector<int32_t>& phases) const {
        double best = -1;
        for (int o = 0; o < 8; ++o) {
            const Point t{0.5 * (o & 1), 0.5 * ((o >> 1) & 1), 0.5 * ((o >> 2) & 1)};
            double c = 0;
            for (int i = 1; i <= trueCount_; ++i) {
                const auto ii = static_cast<std::size_t>(i);
                c += std::cos((phases[ii - 1] - Phase(ii, t)) * M_PI / 180);
            }
            best = std::max(best, c / trueCount_);
        }
        return best;
    }
    std::vector<Point> atoms_;
    int trueCount_ = 0;
};

// The refinement in P 1 receives the trial's phases expanded over the
// equivalents (the structure's P 1 phases at its own origin) and leaves the
// structure moved by a shift; RELAX finds it back and the store ends in
// P 21 21 21 with the structure's phases.
TEST_F(RelaxTest, APhaseSetShiftedInP1IsBroughtBackToTheGroup) {
    const Point shift{0.23, 0.08, 0.36};
    bool expanded = false;
    RelaxServices.RefineInP1 = [&](int32_t& stop, int32_t& status) {
        ASSERT_EQ(P1State.P1Working, 1);
        ASSERT_EQ(ReflectionCounts.nrefl, 4 * trueCount_);
        int wrong = 0;
        for (int k = 1; k <= ReflectionCounts.nrefl; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            const int d = std::abs(Riflessi.phaseCurrent(kk) - Phase(kk, {0, 0, 0})) % 360;
            if (std::min(d, 360 - d) > 2 || Riflessi.phaseWeight(kk) != 1.0f) ++wrong;
        }
        expanded = wrong == 0;
        for (int k = 1; k <= ReflectionCounts.nrefl; ++k) {
            Riflessi.phaseCurrent(static_cast<std::size_t>(k)) = Phase(static_cast<std::size_t>(k), shift);
            Riflessi.phaseWeight(static_cast<std::size_t>(k)) = 1.0f;
        }
        stop = 0;
        status = 0;
    };
    // Moving the phases off the structure: the figure before RELAX is low.
    for (int i = 1; i <= trueCount_; ++i) Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = (37 * i) % 360;
    int32_t status = 0, improved = -7, stop = 0;
    float fom = 0;
    Relax(status, fom, improved, stop);
    EXPECT_TRUE(expanded);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(improved, 1);
    EXPECT_EQ(P1State.P1Working, 0);
    EXPECT_EQ(SymmetryData.opCount, 4);
    EXPECT_EQ(ReflectionCounts.nrefl, trueCount_);
    EXPECT_GT(OriginFreeAgreement(), 0.9);
    EXPECT_GT(RelaxState.BestFom, 0.9f);
    EXPECT_FLOAT_EQ(PhaseRefinement.FinalFom, RelaxState.BestFom);
    EXPECT_FLOAT_EQ(PhaseRefinement.RelaxApplied, 1.0f);
    // The translation applied is the shift, modulo the origins of the group.
    for (int c = 0; c < 3; ++c) {
        const double d = std::fmod(RelaxState.BestTranslation[static_cast<std::size_t>(c)] - shift[static_cast<std::size_t>(c)] + 10.0, 0.5);
        EXPECT_LT(std::min(d, 0.5 - d), 0.03) << c;
    }
    EXPECT_NE(Listing().find("            Final Fom "), std::string::npos) << Listing();
    EXPECT_NE(Listing().find(" improved by RELAX (previous value  0.200)."), std::string::npos) << Listing();
    EXPECT_EQ(RelaxState.TranslationCount, 0);
}

// The way back reloads the store in its own order (weak reflections last,
// in reverse): the result still reaches each reflection by its indices.
TEST_F(RelaxTest, TheResultFollowsEachReflectionThroughAReorderedStore) {
    // The last ten reflections weak, the store in the order of the data.
    for (std::size_t i = static_cast<std::size_t>(trueCount_) - 9; i <= static_cast<std::size_t>(trueCount_); ++i)
        RiflessiNew.RnEObs(i) = 0.5f;
    int status = 0;
    LoadReflectionArrays(status, 1);
    ASSERT_EQ(status, 0);
    const auto key = [](std::size_t i) { return Riflessi.hkl(1, i) * 10000 + Riflessi.hkl(2, i) * 100 + Riflessi.hkl(3, i); };
    std::vector<int> order;
    for (int i = 1; i <= trueCount_; ++i) order.push_back(key(static_cast<std::size_t>(i)));
    const Point shift{0.23, 0.08, 0.36};
    bool reordered = false;
    RelaxServices.RefineInP1 = [&](int32_t& stop, int32_t& st) {
        for (int k = 1; k <= ReflectionCounts.nrefl; ++k) {
            Riflessi.phaseCurrent(static_cast<std::size_t>(k)) = Phase(static_cast<std::size_t>(k), shift);
            Riflessi.phaseWeight(static_cast<std::size_t>(k)) = 1.0f;
        }
        stop = 0;
        st = 0;
    };
    RelaxServices.PhaseSetFom = [&](float& fom) {
        for (int i = 1; i <= trueCount_; ++i)
            if (key(static_cast<std::size_t>(i)) != order[static_cast<std::size_t>(i - 1)]) reordered = true;
        fom = static_cast<float>(OriginFreeAgreement());
        return true;
    };
    for (int i = 1; i <= trueCount_; ++i) Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = (37 * i) % 360;
    int32_t st = 0, improved = 0, stop = 0;
    float fom = 0;
    Relax(st, fom, improved, stop);
    EXPECT_TRUE(reordered);
    EXPECT_EQ(improved, 1);
    for (int i = 1; i <= trueCount_; ++i) ASSERT_EQ(key(static_cast<std::size_t>(i)), order[static_cast<std::size_t>(i - 1)]);
    EXPECT_GT(OriginFreeAgreement(), 0.9);
}

// A large structure (Patterson reflections, the Patterson route) whose
// RELAX figure passes the stop figure: the further blocks stop and the
// post-DSR refinement runs on the RELAX phases.
TEST_F(RelaxTest, ALargeStructureGoesOnToThePostDsrRefinement) {
    const Point shift{0.23, 0.08, 0.36};
    RelaxServices.RefineInP1 = [&](int32_t& stop, int32_t& status) {
        for (int k = 1; k <= ReflectionCounts.nrefl; ++k)
            Riflessi.phaseCurrent(static_cast<std::size_t>(k)) = Phase(static_cast<std::size_t>(k), shift);
        stop = 0;
        status = 0;
    };
    double agreement = 0;
    RelaxServices.PostDsr = [&](float& cc, int32_t&, int32_t&) {
        agreement = OriginFreeAgreement();
        cc = 0.5f;
    };
    SolvePlan.SizeClass = 4;
    SolvePlan.PattersonReflections = 1;
    SolveOptions.PattersonRoute = 1;
    PhaseRefinement.FinalFomStop = 0.8f;
    for (int i = 1; i <= trueCount_; ++i) Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = (37 * i) % 360;
    int32_t status = 0, improved = 0, stop = 0;
    float fom = 0;
    Relax(status, fom, improved, stop);
    SolveOptions.PattersonRoute = 0;
    EXPECT_EQ(improved, 1);
    EXPECT_EQ(PhaseRefinement.StopFurtherBlocks, 1);
    EXPECT_GT(agreement, 0.9);  // the post-DSR step saw the RELAX phases
    EXPECT_FLOAT_EQ(PhaseRefinement.StatisticsLine[3], 0.5f);
    EXPECT_NE(Listing().find("            Improved Phases: Final Fom "), std::string::npos) << Listing();
}

// The early ends: a negative status, a stop in the refinement, the no-DSR
// switch and a failed refinement all leave the data in the true group with
// the trial's own phases; a stop leaves improved alone.
TEST_F(RelaxTest, EveryEarlyEndReturnsToTheGroupWithTheTrialsPhases) {
    struct Case {
        const char* name;
        int32_t status, noDsr, stopIn, refineStatus;
        int32_t statusOut, improvedOut, stopOut;
        bool refined;
    };
    const Case cases[] = {
        {"negative status", -1, 0, 0, 0, -1, 0, 0, false},
        {"stop in P 1", 0, 0, 1, 0, 0, -7, 1, true},
        {"nnods", 0, 1, 0, 0, 0, 0, 0, false},
        {"refinement failed", 0, 0, 0, -1, 0, 0, 0, true},
        {"inconsistent P 1 list", 0, 0, 0, -9, -1, 0, 0, true},
    };
    std::vector<int32_t> trial;
    for (int i = 1; i <= trueCount_; ++i) trial.push_back(Riflessi.phaseCurrent(static_cast<std::size_t>(i)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SolvePlan.NoDsr = c.noDsr;
        bool refined = false;
        RelaxServices.RefineInP1 = [&](int32_t& stop, int32_t& status) {
            refined = true;
            Riflessi.phaseCurrent.fill(123);
            stop = c.stopIn;
            status = c.refineStatus;
            // A group that does not start with the identity.
            if (status == -9) {
                Riflessi.aux20(1) = 200;
                status = 0;
            }
        };
        int32_t status = c.status, improved = -7, stop = 0;
        float fom = 0;
        Relax(status, fom, improved, stop);
        EXPECT_EQ(refined, c.refined);
        EXPECT_EQ(status, c.statusOut);
        EXPECT_EQ(improved, c.improvedOut);
        EXPECT_EQ(stop, c.stopOut);
        EXPECT_EQ(P1State.P1Working, 0);
        EXPECT_EQ(SymmetryData.opCount, 4);
        EXPECT_EQ(ReflectionCounts.nrefl, trueCount_);
        for (int i = 1; i <= trueCount_; ++i)
            ASSERT_EQ(Riflessi.phaseCurrent(static_cast<std::size_t>(i)), trial[static_cast<std::size_t>(i - 1)]) << i;
    }
    EXPECT_NE(Listing().find(" error in Traslas : reflection 1 of the P 1 list starts a group without the identity operator"),
              std::string::npos)
        << Listing();
}

// A figure equal to the comparison value is a fault: the trial keeps its
// phases and its figure; with a comparison value near zero the fault line
// has no previous value.
TEST_F(RelaxTest, AnEqualFigureIsAFault) {
    RelaxServices.RefineInP1 = [&](int32_t& stop, int32_t& status) {
        stop = 0;
        status = 0;
    };
    for (const float fom0 : {0.5f, 0.0f}) {
        SCOPED_TRACE(fom0);
        LsqCycleState.FinalFom = fom0;
        RelaxServices.PhaseSetFom = [&](float& fom) {
            fom = fom0;
            return true;
        };
        std::vector<int32_t> trial;
        for (int i = 1; i <= trueCount_; ++i) trial.push_back(Riflessi.phaseCurrent(static_cast<std::size_t>(i)));
        int32_t status = 0, improved = -7, stop = 0;
        float fom = 0;
        Relax(status, fom, improved, stop);
        EXPECT_EQ(improved, 0);
        EXPECT_FLOAT_EQ(PhaseRefinement.FinalFom, fom0);
        const std::string expected = fom0 > 0 ? "            Final Fom   0.500 RELAX fault (previous value   0.500)."
                                              : "            Final Fom   0.000 RELAX fault.";
        EXPECT_NE(Listing().find(expected), std::string::npos) << Listing();
        for (int i = 1; i <= trueCount_; ++i)
            ASSERT_EQ(Riflessi.phaseCurrent(static_cast<std::size_t>(i)), trial[static_cast<std::size_t>(i - 1)]) << i;
    }
}

// A small structure in a VLD run takes the RELAX result without a
// comparison value. When the P 1 refinement leaves the set at an origin of
// the group (the highest peak of the translation function), that origin
// competes with the lower peaks off it and wins on its figure: the right
// phases stay right (dropped as a candidate, the next peak would move them).
TEST_F(RelaxTest, WithoutAComparisonValueASetAtAnOriginStaysThere) {
    SolveOptions.VldRun = 1;
    SolvePlan.SizeClass = 2;
    RelaxServices.RefineInP1 = [&](int32_t& stop, int32_t& status) {
        stop = 0;
        status = 0;
    };
    int32_t status = 0, improved = -7, stop = 0;
    float fom = 0;
    Relax(status, fom, improved, stop);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(improved, 1);
    EXPECT_EQ(P1State.P1Working, 0);
    EXPECT_GT(OriginFreeAgreement(), 0.9);
    for (int c = 0; c < 3; ++c) {
        const double d = std::fmod(static_cast<double>(RelaxState.BestTranslation[static_cast<std::size_t>(c)]) + 10.0, 0.5);
        EXPECT_LT(std::min(d, 0.5 - d), 0.03) << c;
    }
}

// One candidate translation per stage: a wrong one leaves the data in P 1
// for the next stage; the right one (the shift of the P 1 set) at the last
// stage gives the structure's phases in the group, a higher ratio and the
// best translation of the run.
TEST_F(RelaxTest, TranslationsExaminedStageByStage) {
    const Point shift{0.23, 0.08, 0.36};
    int32_t status = 0;
    SwitchToP1(status);
    ASSERT_EQ(status, 0);
    for (int k = 1; k <= ReflectionCounts.nrefl; ++k) {
        Riflessi.phaseCurrent(static_cast<std::size_t>(k)) = Phase(static_cast<std::size_t>(k), shift);
        Riflessi.phaseWeight(static_cast<std::size_t>(k)) = 1.0f;
    }
    TranslationExamination.StageReference = {0.5f, 0.5f};
    std::vector<int32_t> best;
    float wrong = 0, right = 0;
    ExamineTranslationFom({0.1f, 0.4f, 0.2f}, wrong, 1, 2, best);
    EXPECT_EQ(P1State.P1Working, 1);
    EXPECT_EQ(best.size(), static_cast<std::size_t>(trueCount_));
    EXPECT_FLOAT_EQ(TranslationExamination.BestRatio, wrong);
    const std::array<float, 3> t{0.23f, 0.08f, 0.36f};
    ExamineTranslationFom(t, right, 2, 2, best);
    EXPECT_EQ(P1State.P1Working, 0);
    EXPECT_GT(right, 1.8f);  // agreement above 0.9 over the reference 0.5
    EXPECT_GT(right, wrong);
    EXPECT_FLOAT_EQ(TranslationExamination.BestRatio, right);
    EXPECT_GT(OriginFreeAgreement(best), 0.9);
    EXPECT_GT(OriginFreeAgreement(), 0.9);
    // t or its inverse, modulo the origins of the group.
    for (int c = 0; c < 3; ++c) {
        const float x = TranslationExamination.BestTranslation[static_cast<std::size_t>(c)];
        const double d = std::fmod(std::fabs(x) - shift[static_cast<std::size_t>(c)] + 10.0, 0.5);
        EXPECT_LT(std::min(d, 0.5 - d), 0.01) << c;
    }
}

// The atoms of a model as origin shifts: the atom at the shift of the
// phase set wins with sign +1 (its height ratio is 1, the other's 0.9);
// the store keeps its phases.
TEST_F(RelaxTest, TheAtomAtTheShiftOfThePhaseSetIsSelected) {
    const Point shift{0.23, 0.08, 0.36};
    for (int i = 1; i <= trueCount_; ++i) {
        Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = Phase(static_cast<std::size_t>(i), shift);
        Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 1.0f;
    }
    const std::vector<int32_t> before(Riflessi.phaseCurrent.vec().begin(), Riflessi.phaseCurrent.vec().begin() + trueCount_);
    AtomCounts.AtomCount = 2;
    AllocAtomi(-1);
    ASSERT_TRUE(Atomi.Exists());
    const float atoms[2][4] = {{0.61f, 0.77f, 0.05f, 9.0f}, {1.23f, -0.92f, 0.36f, 10.0f}};
    for (std::size_t a = 1; a <= 2; ++a)
        for (std::size_t r = 1; r <= 4; ++r) Atomi.AtPosition(r, a) = atoms[a - 1][r - 1];
    AtomCounts.AtomCount = 2;
    std::array<float, 3> found{};
    int32_t count = -1;
    ExamineShiftPeaks(trueCount_, found, count);
    EXPECT_EQ(count, 1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(found[static_cast<std::size_t>(c)], shift[static_cast<std::size_t>(c)], 1e-4) << c;
    EXPECT_NE(Listing().find("picco selezionato    2  1  0.2300  0.0800  0.3600 FFom="), std::string::npos) << Listing();
    for (int i = 1; i <= trueCount_; ++i)
        ASSERT_EQ(Riflessi.phaseCurrent(static_cast<std::size_t>(i)), before[static_cast<std::size_t>(i - 1)]);
    AllocAtomi(2);
    AtomCounts.AtomCount = 0;
}

// The difference vectors of the equivalents: six differences for the four
// members of a general reflection of P 21 21 21; in a centrosymmetric group
// a lone member gives 2 h; a list that does not start a group with the
// identity is refused.
TEST(RelaxDifferenceVectors, PairsOfEquivalentsAndAnInconsistentList) {
    TranslationSearchInput in;
    in.Operators.resize(4);
    in.Operators[1].R = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
    in.Operators[2].R = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
    in.Operators[3].R = {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
    for (int op = 1; op <= 4; ++op) {
        TranslationReflection r;
        r.Hkl = {1, 2, 3};
        r.OperatorCode = 100 * op;
        in.Reflections.push_back(r);
    }
    int32_t status = 0;
    std::array<int32_t, 3> largest{};
    auto v = EquivalentDifferenceVectors(in, status, largest);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0], (std::array<int32_t, 3>{2, 4, 0}));  // (1 2 3) - (-1 -2 3)
    EXPECT_EQ(largest, (std::array<int32_t, 3>{2, 4, 6}));
    for (const auto& d : v) EXPECT_TRUE(d[0] > 0 || (d[0] == 0 && (d[1] > 0 || (d[1] == 0 && d[2] >= 0))));

    TranslationSearchInput centric;
    centric.Operators.resize(1);
    centric.Centric = true;
    TranslationReflection lone;
    lone.Hkl = {-1, 2, 3};
    centric.Reflections.push_back(lone);
    v = EquivalentDifferenceVectors(centric, status, largest);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], (std::array<int32_t, 3>{2, -4, -6}));

    in.Reflections[0].OperatorCode = 200;
    v = EquivalentDifferenceVectors(in, status, largest);
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(v.empty());
}

} // namespace
