// Test mode: phases found at another permitted origin and hand are moved
// back onto the reference phases, and the map correlation with the
// reference map equals the one Parseval's theorem gives from the phase
// differences, sum m |F|^2 cos(dphi) / sum m |F|^2 over the unique
// reflections with their orbit sizes m.
#include "core/maps/tests/MapsTestSupport.h"
#include "PublishedReferenceSet.h"

#include <filesystem>
#include <fstream>

#include "core/fourier/MapOriginShift.h"
#include "core/fourier/ReferenceComparison.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/PeakSearch.h"
#include "core/maps/ReferenceMap.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/FiguresOfMeritTrials.h"
#include "core/phasing/P1Switch.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/ReferenceStructure.h"
#include "core/phasing/SigmaAWeighting.h"
#include "core/phasing/TangentAlphas.h"
#include "core/reflections/DataSection.h"
#include "core/util/Text.h"

namespace mapstest {
namespace {

class ReferenceComparisonTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        PhaseErrorResult.Reset();
        PhaseComparisonSwitches.Reset();
        ReferenceComparisonInputs.Reset();
        P1State.P1Working = 0;
        SetCellEdges(9.0f, 10.0f, 11.0f);
        InterpretGroup("P 21 21 21");
        ops_ = OpsP212121();
        SetOperators(ops_, 0);
        const std::vector<Atom> cell = Expand(RandomAtoms(5, 7), ops_, false);
        hkl_ = UniqueIndices(ops_, 4);
        Array1<float> amp;
        Array1<int32_t> phase;
        std::vector<std::complex<double>> f;
        LoadReflections(hkl_, f, cell, amp, phase);
        n_ = static_cast<int32_t>(hkl_.size());
        auto& R = Riflessi;
        for (auto* col : {&R.fObs, &R.phaseWeight}) col->Allocate(n_);
        for (auto* col : {&R.phaseCurrent, &R.phaseCode, &R.phase2}) col->Allocate(n_);
        for (int32_t i = 1; i <= n_; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            R.fObs(ii) = amp(ii);
            R.phase2(ii) = phase(ii);
            R.phaseCurrent(ii) = phase(ii);
            R.phaseCode(ii) = 1;
            R.phaseWeight(ii) = 1.0f;
        }
        ReflectionCounts.nrefl = n_;
        ReflectionCounts.PhasesPresent = 1;
        MapGrids.MapGrid = {18, 20, 22};
        AllocMappa(1);
        stem_ = ::testing::TempDir() + "vek_refcomp";
        DataSectionContext.ProjectStem = stem_;
    }
    void TearDown() override {
        std::filesystem::remove(stem_ + ".mpt");
        DataSectionContext.ProjectStem.clear();
        AllocMaptest(2);
        for (auto* col : {&Riflessi.fObs}) col->Release();
        Riflessi.phase2.Release();
        ReflectionCounts.PhasesPresent = 0;
        MapsTest::TearDown();
    }
    // The current phases: the reference phases with the given errors (one
    // per reflection), then moved to origin t and hand s.
    void SetMovedPhases(const std::vector<int>& errors, float s, const std::array<double, 3>& t) {
        for (int32_t i = 1; i <= n_; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const Vec3i& h = hkl_[ii - 1];
            const double phi = s * (Riflessi.phase2(ii) + errors[ii - 1]) + 360.0 * (h(1) * t[0] + h(2) * t[1] + h(3) * t[2]);
            Riflessi.phaseCurrent(ii) = static_cast<int32_t>(((std::lround(phi) % 360) + 360) % 360);
        }
    }
    int32_t OrbitSize(const Vec3i& h) const {
        std::set<std::tuple<int, int, int>> orbit;
        for (const Op& o : ops_) {
            const Vec3i e{h(1) * o.r(1, 1) + h(2) * o.r(2, 1) + h(3) * o.r(3, 1), h(1) * o.r(1, 2) + h(2) * o.r(2, 2) + h(3) * o.r(3, 2),
                          h(1) * o.r(1, 3) + h(2) * o.r(2, 3) + h(3) * o.r(3, 3)};
            orbit.insert({e(1), e(2), e(3)});
            orbit.insert({-e(1), -e(2), -e(3)});
        }
        return static_cast<int32_t>(orbit.size());
    }
    double ParsevalCorrelation(const std::vector<int>& errors) const {
        double num = 0, den = 0;
        for (int32_t i = 1; i <= n_; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const double w = OrbitSize(hkl_[ii - 1]) * static_cast<double>(Riflessi.fObs(ii)) * Riflessi.fObs(ii);
            num += w * std::cos(errors[ii - 1] * M_PI / 180.0);
            den += w;
        }
        return num / den;
    }
    void WriteReferenceMap() {
        FillFftBox(Riflessi.fObs, Riflessi.phase2, n_, 0, Mappa.MapCurrent, MapFftPlans.Main);
        ASSERT_EQ(Scrivi_Mappa_Vera(2), 0);
    }
    std::vector<int> Errors(int spread, unsigned seed) const {
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> u(-spread, spread);
        std::vector<int> e(static_cast<std::size_t>(n_));
        for (int& v : e) v = u(gen);
        return e;
    }
    std::vector<Op> ops_;
    std::vector<Vec3i> hkl_;
    int32_t n_ = 0;
    std::string stem_;
};

TEST_F(ReferenceComparisonTest, PhasesAtAnotherOriginAndHandReturnToTheReference) {
    struct Case {
        float hand;
        std::array<double, 3> shift;
    } cases[] = {{1.0f, {0.5, 0, 0}}, {-1.0f, {0.5, 0.5, 0}}, {-1.0f, {0, 0.5, 0.5}}, {1.0f, {0, 0, 0}}};
    const std::vector<int> none(static_cast<std::size_t>(n_), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hand * (c.shift[0] + 2 * c.shift[1] + 4 * c.shift[2]));
        SetMovedPhases(none, c.hand, c.shift);
        PhaseErrorResult.BestErrorSoFar = 12.5f;
        ShiftPhasesToReferenceOrigin(n_);
        EXPECT_EQ(PhaseErrorResult.HandSign, c.hand);
        EXPECT_EQ(PhaseErrorResult.BestErrorSoFar, 12.5f);
        int worst = 0;
        for (int32_t i = 1; i <= n_; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            int d = std::abs(Riflessi.phaseCurrent(ii) - Riflessi.phase2(ii)) % 360;
            worst = std::max(worst, std::min(d, 360 - d));
        }
        EXPECT_LE(worst, 1);
    }
    EXPECT_EQ(Listing().find("Trasla Origine - Shift"), std::string::npos);
    ReferenceComparisonInputs.TraceLevel = 1;
    ShiftPhasesToReferenceOrigin(n_);
    EXPECT_NE(Listing().find("Trasla Origine - Shift"), std::string::npos);
    // Outside test mode, with P 1 data or under the timing switch nothing moves.
    SetMovedPhases(none, -1.0f, {0.5, 0, 0});
    const std::vector<int32_t> moved(&Riflessi.phaseCurrent(1), &Riflessi.phaseCurrent(1) + n_);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ReflectionCounts.PhasesPresent = k == 0 ? 0 : 1;
        P1State.P1Working = k == 1 ? 1 : 0;
        PhaseComparisonSwitches.Timing = k == 2 ? 1 : 0;
        ShiftPhasesToReferenceOrigin(n_);
        EXPECT_TRUE(std::equal(moved.begin(), moved.end(), &Riflessi.phaseCurrent(1)));
    }
}

TEST_F(ReferenceComparisonTest, MapCorrelationMatchesParsevalAndLeavesThePhasesAlone) {
    WriteReferenceMap();
    const std::vector<int> errors = Errors(40, 11);
    SetMovedPhases(errors, -1.0f, {0.5, 0, 0.5});
    const std::vector<int32_t> before(&Riflessi.phaseCurrent(1), &Riflessi.phaseCurrent(1) + n_);
    PhaseErrorResult.OriginShift = {0.25f, 0.0f, 0.0f};
    float cc = 0;
    EXPECT_EQ(Calcola_CC_Mappa(n_, cc, 1, 2), 0);
    // Whole-degree rounding of the moved phases: well below 0.005.
    EXPECT_NEAR(cc, ParsevalCorrelation(errors), 0.005);
    EXPECT_LT(cc, 0.95f);
    EXPECT_NE(Listing().find("    CORRELAZIONE = " + FormatF(cc, 7, 3)), std::string::npos);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), &Riflessi.phaseCurrent(1)));
    EXPECT_EQ(PhaseErrorResult.OriginShift[0], 0.25f);

    // The same against the test map held in memory.
    ComputeTestMap();
    float cc2 = 0;
    CorrelateWithTestMap(cc2, 0);
    EXPECT_NEAR(cc2, cc, 1e-4);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), &Riflessi.phaseCurrent(1)));
    SetMovedPhases(std::vector<int>(static_cast<std::size_t>(n_), 0), 1.0f, {0, 0.5, 0});
    CorrelateWithTestMap(cc2, 1);
    EXPECT_NEAR(cc2, 1.0f, 1e-3);
}

TEST_F(ReferenceComparisonTest, MissingFileOrNoTestModeGivesTheSkippedValue) {
    float cc = 0;
    // No .pat file: the message, the skipped value, the program goes on.
    EXPECT_EQ(Calcola_CC_Mappa(n_, cc, 1, 1), -1);
    EXPECT_FLOAT_EQ(cc, -99.9f);
    EXPECT_NE(Listing().find("Errore in Calcola_CC_Mappa"), std::string::npos);
    EXPECT_EQ(Listing().find("COrRELAZIONE"), std::string::npos);
    // Kind 1 lists its own spelling.
    FillFftBox(Riflessi.fObs, Riflessi.phase2, n_, 0, Mappa.MapCurrent, MapFftPlans.Main);
    ASSERT_EQ(Scrivi_Mappa_Vera(1), 0);
    EXPECT_EQ(Calcola_CC_Mappa(n_, cc, 1, 1), 0);
    EXPECT_NEAR(cc, 1.0f, 1e-3);
    EXPECT_NE(Listing().find("    COrRELAZIONE = "), std::string::npos);
    std::filesystem::remove(stem_ + ".pat");
    ReflectionCounts.PhasesPresent = 0;
    cc = 0;
    EXPECT_EQ(Calcola_CC_Mappa(n_, cc, 1, 2), 0);
    CorrelateWithTestMap(cc, 1);
    EXPECT_FLOAT_EQ(cc, -99.9f);
}


// The envelope of the current phases, equal to the reference phases here,
// is the envelope of the reference phases; the radius stays within 10 Å
// and F(000) comes back.
TEST_F(ReferenceComparisonTest, EnvelopeOfTheReferencePhasesMatchesTheCurrentOne) {
    auto& R = Riflessi;
    R.sinTheta2.Allocate(n_);
    R.fCalcWork.Allocate(n_);
    for (int32_t i = 1; i <= n_; ++i) {
        const Vec3i& h = hkl_[static_cast<std::size_t>(i - 1)];
        const float x = h(1) / 9.0f, y = h(2) / 10.0f, z = h(3) / 11.0f;
        R.sinTheta2(static_cast<std::size_t>(i)) = 0.25f * (x * x + y * y + z * z);
    }
    EdmControl.ProteinFraction = 0.5f;
    EdmControl.FZero = 7.0f;
    CompareEnvelopeWithReference();
    EXPECT_GT(EdmControl.EnvelopeSphereRadius, 0.0f);
    EXPECT_LE(EdmControl.EnvelopeSphereRadius, 10.0f);
    EXPECT_FLOAT_EQ(EdmControl.FZero, 7.0f);
    // The mask of the current phases and that of the reference phases agree point for point.
    ASSERT_EQ(Maptest.MaptestMap1.size(), Mappa.MapThird.size());
    for (std::size_t p = 0; p < Mappa.MapThird.size(); ++p) {
        const float v = Mappa.MapThird.data()[p];
        ASSERT_TRUE(v == 50.0f || v == 100.0f) << v;
        ASSERT_EQ(v, Maptest.MaptestMap1.data()[p]);
    }
    R.sinTheta2.Release();
    R.fCalcWork.Release();
}

} // namespace
} // namespace mapstest

namespace mapstest {
namespace {

// Peaks against published coordinates: a peak at a symmetry image of a
// published atom moved by a permitted origin shift lies on it; a free axis
// leaves its coordinate out; light atoms beside a heavy one are ignored.
class PublishedMatchTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        SetCellEdges(9.0f, 10.0f, 11.0f);
        InterpretGroup("P 21 21 21");
        OriginShiftTable.Reset();
        FillGeneralOriginShifts();
        ReflectionCounts.PhasesPresent = 1;
        ReferenceComparisonInputs.Reset();
        ReferenceAtoms.Reset();
        ReferenceAtoms.Loaded = 1;
        ReferenceAtoms.Labels = {"FE1", "C1"};
        ReferenceAtoms.Element = {0, 0};
        ReferenceAtoms.Position = {Vec3f(0.1f, 0.2f, 0.3f), Vec3f(0.4f, 0.1f, 0.8f)};
        AtomCounts.AtomCapacity = 20;
        AllocAtomi(1);
    }
    void TearDown() override {
        if (Atomi.Exists()) AllocAtomi(2);
        AtomCounts.Reset();
        ReferenceAtoms.Reset();
        PublishedMatch.Reset();
        MapsTest::TearDown();
    }
    static void SetPeaks(const std::vector<Vec3f>& peaks) {
        AtomCounts.AtomCount = static_cast<int32_t>(peaks.size());
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            for (int c = 1; c <= 3; ++c) Atomi.AtPosition(static_cast<std::size_t>(c), i + 1) = peaks[i](c);
            Atomi.AtPosition(4, i + 1) = 100.0f - static_cast<float>(i);
        }
    }
};

TEST_F(PublishedMatchTest, PeaksOnImagesOfPublishedAtomsAreListed) {
    // A peak whose image (-x + 1/2, -y, z + 1/2), moved by the origin shift
    // (0, 1/2, 0), is C1, a peak 0.5 Å along a from FE1, and one on nothing.
    SetPeaks({Vec3f(0.1f, 0.4f, 0.3f), Vec3f(0.1555556f, 0.2f, 0.3f), Vec3f(0.7f, 0.7f, 0.05f)});
    MatchPeaksWithFragmentFile(0);
    ASSERT_EQ(PublishedMatch.Matched.size(), 3u);
    EXPECT_EQ(PublishedMatch.Matched[0], 2);
    EXPECT_NEAR(PublishedMatch.Distance[0], 0.0f, 1e-4);
    EXPECT_EQ(PublishedMatch.Matched[1], 1);
    EXPECT_NEAR(PublishedMatch.Distance[1], 0.5f, 1e-3);
    EXPECT_EQ(PublishedMatch.Matched[2], 0);
    const std::string listing = Listing();
    EXPECT_NE(listing.find("  ------ Vek peaks  ------------         --------- publ. coord. ---------    distance   intensity"),
              std::string::npos);
    EXPECT_NE(listing.find("     1   0.100 0.400 0.300       C1                   2   0.400 0.100 0.800   0.00000   100.000"),
              std::string::npos)
        << listing;

    // A free z: a peak that differs from FE1 in z only lies on it.
    SetPeaks({Vec3f(0.1f, 0.2f, 0.6f)});
    MatchPeaksWithFragmentFile(0);
    EXPECT_EQ(PublishedMatch.Matched[0], 0);
    MatchPeaksWithFragmentFile(3);
    EXPECT_EQ(PublishedMatch.Matched[0], 1);
    EXPECT_NEAR(PublishedMatch.Distance[0], 0.0f, 1e-4);

    // Beside iron the carbon atom is not matched.
    ReferenceAtoms.Element = {26, 6};
    SetPeaks({Vec3f(0.4f, 0.1f, 0.8f)});
    MatchPeaksWithFragmentFile(0);
    EXPECT_EQ(PublishedMatch.Matched[0], 0);
    ReferenceAtoms.Element = {8, 6};
    MatchPeaksWithFragmentFile(0);
    EXPECT_EQ(PublishedMatch.Matched[0], 2);
}

TEST_F(PublishedMatchTest, NothingInATriclinicGroupOrWithoutTheFile) {
    SetPeaks({Vec3f(0.1f, 0.2f, 0.3f)});
    InterpretGroup("P 1");
    MatchPeaksWithFragmentFile(0);
    EXPECT_TRUE(PublishedMatch.Matched.empty());
    InterpretGroup("P 21 21 21");
    ReferenceAtoms.Reset();
    ReferenceSettings.ReferenceStructureFile = Padded(::testing::TempDir() + "no_such_fragment.fra", 256);
    MatchPeaksWithFragmentFile(0);
    EXPECT_TRUE(PublishedMatch.Matched.empty());
    EXPECT_NE(Listing().find("Match between model and fragment is not possible !!!"), std::string::npos);
    ReferenceSettings.Reset();
}

} // namespace
} // namespace mapstest

namespace mapstest {
namespace {

// The map of the reference phases: its peaks lie on the atoms of the
// structure that gave the phases.
class ReferenceFourierTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        FourierSetup.Reset();
        PeakSearchSettings.Reset();
        PhaseComparisonSwitches.Reset();
        ReferenceSettings.Reset();
        ReferenceSettings.ComparisonOff = 1;
        AllocPeakTable(200);
        SetCellEdges(6.9f, 7.8f, 6.9f);
        InterpretGroup("P 21 21 21");
        std::vector<Op> ops;
        for (int n = 1; n <= SymmetryData.opCount; ++n) ops.push_back({SymmetryData.rot(n), SymmetryData.trans(n)});
        atoms_ = {{0.11, 0.23, 0.37, 8}, {0.42, 0.13, 0.71, 7}};
        const std::vector<Atom> cell = Expand(atoms_, ops, false);
        std::vector<Vec3i> reps;
        for (const Vec3i& h : UniqueIndices(ops, 10)) {
            const Vec3f hf(static_cast<float>(h(1)), static_cast<float>(h(2)), static_cast<float>(h(3)));
            const Vec3f g = CrystalData.metricGstar * hf;
            if (hf(1) * g(1) + hf(2) * g(2) + hf(3) * g(3) <= 1.0f / (0.9f * 0.9f)) reps.push_back(h);
        }
        std::vector<std::complex<double>> f;
        Array1<float> amp;
        Array1<int32_t> phase;
        LoadReflections(reps, f, cell, amp, phase);
        n_ = static_cast<int32_t>(reps.size());
        auto& R = Riflessi;
        for (auto* col : {&R.fObs, &R.fCalc, &R.phaseWeight, &R.eObs}) col->Allocate(n_);
        for (auto* col : {&R.phaseCurrent, &R.phaseCode, &R.phase2}) col->Allocate(n_);
        for (int32_t i = 1; i <= n_; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const Vec3f hf(static_cast<float>(reps[ii - 1](1)), static_cast<float>(reps[ii - 1](2)), static_cast<float>(reps[ii - 1](3)));
            const Vec3f g = CrystalData.metricGstar * hf;
            R.fObs(ii) = amp(ii) * std::exp(-1.5f * (hf(1) * g(1) + hf(2) * g(2) + hf(3) * g(3)) / 4.0f);
            R.fCalc(ii) = 0.0f;
            R.phase2(ii) = phase(ii);
            R.phaseCurrent(ii) = (phase(ii) + 97) % 360;
            R.phaseWeight(ii) = 0.5f;
            R.phaseCode(ii) = 1;
        }
        ReflectionCounts.nrefl = n_;
        ReflectionCounts.PhasesPresent = 1;
        for (int k = 0; k < 3; ++k) ReflectionCounts.HklMax[k] = 10;
        MapModule.GridStep = -0.3f;
        ChooseFftGrid();
        AllocMappa(2);
        AllocMappa(1);
        MapModule.MapGridMode = 1;
        int32_t control = 0;
        SetUpFourier(control);
        MapModule.MapGridMode = 0;
        FourierSetup.AtomsPerAsymUnit = 2.0f;
        PeakSearchSettings.StructureSizeClass = 2;
    }
    void TearDown() override {
        ReleasePeakTable();
        PeakSearchSettings.Reset();
        ReferenceSettings.Reset();
        for (auto* col : {&Riflessi.fObs, &Riflessi.eObs}) col->Release();
        Riflessi.phase2.Release();
        ReflectionCounts.PhasesPresent = 0;
        MapsTest::TearDown();
    }
    std::vector<Atom> atoms_;
    int32_t n_ = 0;
};

TEST_F(ReferenceFourierTest, PeaksOfTheReferenceMapLieOnTheAtoms) {
    // No calculated amplitudes: only the heading and the notice.
    Calcola_Fourier_Vera(2);
    EXPECT_NE(Listing().find(" Subroutine Calcola_Fourier_Vera:      *** Fcalc not available! ***"), std::string::npos);
    EXPECT_EQ(Riflessi.phaseCurrent(1), (Riflessi.phase2(1) + 97) % 360);
    EXPECT_FLOAT_EQ(Riflessi.phaseWeight(1), 0.5f);

    Calcola_Fourier_Vera(1);
    const std::string listing = Listing();
    EXPECT_NE(listing.find("      ---  MAPPA FOURIER con Fobs e ipub  ---"), std::string::npos);
    ASSERT_GE(AtomCounts.AtomCount, 2);
    for (int e = 1; e <= 2; ++e) {
        const auto ee = static_cast<std::size_t>(e);
        const Vec3f p(Atomi.AtPosition(1, ee), Atomi.AtPosition(2, ee), Atomi.AtPosition(3, ee));
        std::size_t which = 0;
        EXPECT_LT(NearestAtomImage(p, atoms_, which), 0.1f) << "peak " << e;
    }
    EXPECT_NE(listing.find("PICCO      1"), std::string::npos);
    EXPECT_NE(listing.find("  Picchi con intensit\u00e0 > 2 * stden ="), std::string::npos);
    // The reference phases and unit weights stay.
    EXPECT_EQ(Riflessi.phaseCurrent(1), Riflessi.phase2(1));
    EXPECT_FLOAT_EQ(Riflessi.phaseWeight(1), 1.0f);
}

TEST(PositiveFirstIndexTest, TheFirstNonZeroIndexBecomesPositive) {
    struct Case {
        std::array<int32_t, 3> in, out;
    } cases[] = {{{0, 0, -3}, {0, 0, 3}}, {{-1, 2, 0}, {1, -2, 0}}, {{0, 0, 0}, {0, 0, 0}}, {{2, -1, -1}, {2, -1, -1}},
                 {{0, -2, 5}, {0, 2, -5}}};
    for (const Case& c : cases) {
        std::array<int32_t, 3> out{};
        EXPECT_EQ(PositiveFirstIndex(c.in, out), c.out[0]);
        EXPECT_EQ(out, c.out);
    }
}

} // namespace
} // namespace mapstest

namespace mapstest {
namespace {

// A real structure (fixtures/make_reference_cc.py): phases with errors of
// up to 40 degrees at another origin and hand give the map correlation
// cctbx finds for the maps at the reference origin.
TEST_F(MapsTest, MapCorrelationOfAPublishedStructureAgreesWithCctbx) {
    const std::string stem = ::testing::TempDir() + "vek_refcc";
    PublishedReferenceSet set;
    LoadPublishedReferenceSet(stem, set);
    if (HasFatalFailure()) return;
    const auto& rows = set.rows;
    const double cctbxCc = set.cctbxCc;
    const int32_t n = set.n;
    auto& R = Riflessi;
    for (int32_t i = 1; i <= n; ++i) R.phaseCurrent(static_cast<std::size_t>(i)) = rows[static_cast<std::size_t>(i - 1)][4];
    float cc = 0;
    EXPECT_EQ(Calcola_CC_Mappa(n, cc, 0, 2), 0);
    EXPECT_NEAR(cc, cctbxCc, 0.003);
    std::filesystem::remove(stem + ".mpt");
    DataSectionContext.ProjectStem.clear();
    for (auto* col : {&R.fObs}) col->Release();
    R.phase2.Release();
    ReflectionCounts.PhasesPresent = 0;
}

} // namespace
} // namespace mapstest

namespace mapstest {
namespace {

// The phasing routines reach the comparisons through their service
// entries: the RAT figures of a trial correlate the trial's phases (not
// the store's) with the reference map, and the sigmaA weighting moves the
// store's phases to the reference origin.
TEST_F(ReferenceComparisonTest, PhasingRoutinesReachTheMapCorrelationAndTheOriginShift) {
    WriteReferenceMap();
    SigmaAServices.Reset();
    FomKernelServices.Reset();
    InstallReferenceComparisonServices();
    ASSERT_TRUE(SigmaAServices.ShiftPhasesToReferenceOrigin);
    ASSERT_TRUE(FomKernelServices.ReferenceMapCorrelation);
    const std::vector<int> errors = Errors(40, 5);
    SetMovedPhases(errors, -1.0f, {0.5, 0.5, 0});
    const auto n = static_cast<std::size_t>(n_);
    FomKernelColumns c;
    c.nrefl = n_;
    c.SizeClass = 2;
    c.NormAmplitude.assign(n, 1.5f);
    c.PhaseWeight.assign(n, 0.3f);
    c.SinThetaLambdaSq.assign(n, 0.01f);
    c.PhaseDeg.vec().assign(&Riflessi.phaseCurrent(1), &Riflessi.phaseCurrent(1) + n_);
    // The store holds the reference phases with half weights meanwhile.
    SetMovedPhases(std::vector<int>(n, 0), 1.0f, {0, 0, 0});
    for (int32_t i = 1; i <= n_; ++i) Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 0.5f;
    const std::vector<int32_t> storePhases(&Riflessi.phaseCurrent(1), &Riflessi.phaseCurrent(1) + n_);
    FomKernelServices.ModifiedMap = [](FomKernelColumns& k, int32_t, int32_t, float) {
        for (int32_t i = 1; i <= k.nrefl; ++i) k.ModMapAmplitude(static_cast<std::size_t>(i)) = 1.0f + 0.01f * static_cast<float>(i);
        return true;
    };
    // Unit new weights: the map the comparison builds is the trial's.
    FomKernelServices.NewWeights = [](FomKernelColumns& k, FomWeightRule) {
        for (int32_t i = 1; i <= k.nrefl; ++i) k.NewWeight(static_cast<std::size_t>(i)) = 1.0f;
        return true;
    };
    FomInputs.Reset();
    FomState.Reset();
    TrialFilingInputs.Reset();
    FomInputs.ReferencePhasesFlag = 1;
    FomInputs.CurrentTrial = 7;
    FomInputs.WorkingReflectionCount = n_ / 2;
    TrialFilingInputs.nstr = n_;
    const RelationListView noRelations;
    float cc = 5;
    ASSERT_TRUE(TrialFiguresOfMerit(c, noRelations, cc));
    EXPECT_NEAR(cc, ParsevalCorrelation(errors), 0.005);
    EXPECT_NE(Listing().find(" Trial #     7   RAT-FOMs"), std::string::npos);
    EXPECT_NE(Listing().find("  Initial CC_Map = " + FormatF(cc, 6, 3)), std::string::npos);
    EXPECT_TRUE(std::equal(storePhases.begin(), storePhases.end(), &Riflessi.phaseCurrent(1)));
    EXPECT_EQ(Riflessi.phaseWeight(n), 0.5f);
    EXPECT_EQ(c.PhaseWeight.vec(), std::vector<float>(n, 0.3f));
    // No map comparison asked for, or no reference phases: cc is left alone.
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        FomInputs.NoMapCompare = k == 0 ? 1 : 0;
        FomInputs.ReferencePhasesFlag = k == 0 ? 1 : 0;
        cc = 5;
        ASSERT_TRUE(TrialFiguresOfMerit(c, noRelations, cc));
        EXPECT_FLOAT_EQ(cc, 5.0f);
    }
    // The sigmaA weighting's entry moves the store's phases back.
    SetMovedPhases(std::vector<int>(n, 0), -1.0f, {0, 0.5, 0.5});
    SigmaAServices.ShiftPhasesToReferenceOrigin(n_);
    int worst = 0;
    for (int32_t i = 1; i <= n_; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const int d = std::abs(Riflessi.phaseCurrent(ii) - Riflessi.phase2(ii)) % 360;
        worst = std::max(worst, std::min(d, 360 - d));
    }
    EXPECT_LE(worst, 1);
    SigmaAServices.Reset();
    FomKernelServices.Reset();
    FomInputs.Reset();
    TrialFilingInputs.Reset();
}

} // namespace
} // namespace mapstest

namespace mapstest {
namespace {

// The final correlations of the ab-initio and post-DSR reports: the map of
// the current phases at the reference origin against the map of the
// reference phases, the phases and weights left as they were.
TEST_F(ReferenceComparisonTest, FinalCorrelationsMatchParsevalAndRestoreThePhases) {
    const std::vector<int> errors = Errors(30, 21);
    SetMovedPhases(errors, 1.0f, {0, 0.5, 0.5});
    const std::vector<int32_t> before(&Riflessi.phaseCurrent(1), &Riflessi.phaseCurrent(1) + n_);
    // Observed reflections only: the OBS line alone.
    float cc = 0;
    FinalMapCorrelationObsExt(0, cc, 1);
    EXPECT_NEAR(cc, ParsevalCorrelation(errors), 0.005);
    EXPECT_NE(Listing().find("    CORREL. FINALE OBS. = " + FormatF(cc, 7, 3)), std::string::npos);
    EXPECT_EQ(Listing().find("CORREL. FINALE EXT."), std::string::npos);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), &Riflessi.phaseCurrent(1)));

    // The ab-initio report searches the peaks of the reference map first.
    AtomCounts.AtomCapacity = 200;
    AllocPeakTable(200);
    FourierSetup.Reset();
    PeakSearchSettings.Reset();
    MapModule.MapGridMode = 1;
    int32_t control = 0;
    SetUpFourier(control);
    MapModule.MapGridMode = 0;
    FourierSetup.ExpectedAtoms = 20;
    ReferenceSettings.ComparisonOff = 1;  // no published model to compare the peaks with
    EdmControl.TestMapCC = 0;
    Calcola_CC_Mappa_Finale(0);
    ReferenceSettings.ComparisonOff = 0;
    const std::string listing = Listing();
    EXPECT_NE(listing.find(" Calcola_CC_Mappa_Finale"), std::string::npos);
    EXPECT_NE(listing.find("    CORREL. FINALE = " + FormatF(EdmControl.TestMapCC, 7, 3)), std::string::npos) << listing;
    EXPECT_NEAR(EdmControl.TestMapCC, ParsevalCorrelation(errors), 0.005);
    EXPECT_EQ(listing.find("No HA"), std::string::npos);  // no heavy atoms in the cell content
    EXPECT_TRUE(std::equal(before.begin(), before.end(), &Riflessi.phaseCurrent(1)));
    ReleasePeakTable();

    // Outside test mode nothing is listed and cc is the skipped value.
    ReflectionCounts.PhasesPresent = 0;
    FinalMapCorrelationObsExt(0, cc, 1);
    EXPECT_FLOAT_EQ(cc, -99.9f);
}

TEST_F(PublishedMatchTest, EnvelopeMarksAroundAnAtomAtTheCornerWrap) {
    SetPeaks({Vec3f(0, 0, 0)});
    SymmetryData.opCount = 1;
    SymmetryData.centro = 0;
    MapGrids.MapGrid = {18, 20, 22};
    AllocMappa(1);
    ASSERT_TRUE(Mappa.MapThird.allocated());
    Mappa.MapThird.fill(50.0f);
    float radius = 0;
    MarkEnvelopeAroundAtoms(radius);
    EXPECT_FLOAT_EQ(radius, 5.0f);
    for (int64_t x : {0, 17})
        for (int64_t y : {0, 19})
            for (int64_t z : {0, 21}) EXPECT_FLOAT_EQ(Mappa.MapThird(x, y, z), 100.0f) << x << " " << y << " " << z;
    // 4.5 Å along a from the corners is inside, 5.5 Å along c outside.
    EXPECT_FLOAT_EQ(Mappa.MapThird(9, 0, 0), 100.0f);
    EXPECT_FLOAT_EQ(Mappa.MapThird(0, 0, 11), 50.0f);
}

// A model at another origin and hand is moved onto the published atoms:
// each matched atom ends on the image nearest its published atom.
TEST_F(PublishedMatchTest, ModelAlignedWithTheReferenceLiesOnThePublishedAtoms) {
    struct Case {
        float hand;
        std::array<float, 3> shift;
    } cases[] = {{1.0f, {0, 0, 0}}, {1.0f, {0.5f, 0, 0.5f}}, {-1.0f, {0, 0.5f, 0}}};
    ReferenceAtoms.Kind = {0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hand * (c.shift[0] + 2 * c.shift[1] + 4 * c.shift[2]));
        // FE1 itself, and an image of C1 (-x + 1/2, -y, z + 1/2) one cell along a,
        // both as the comparison found them: x' = s (x + t).
        const Vec3f fe(0.1f, 0.2f, 0.3f), c1(0.5f - 0.4f + 1.0f, -0.1f, 0.8f + 0.5f);
        std::vector<Vec3f> model;
        for (const Vec3f& p : {fe, c1})
            model.emplace_back(c.hand * (p(1) + c.shift[0]), c.hand * (p(2) + c.shift[1]), c.hand * (p(3) + c.shift[2]));
        SetPeaks(model);
        PhaseErrorResult.Reset();
        PhaseErrorResult.HandSign = c.hand;
        PhaseErrorResult.OriginShift = c.shift;
        PhaseComparisonSwitches.ReferenceComparison = 1;
        AlignModelWithReference();
        for (int i = 0; i < 2; ++i) {
            const Vec3f& r = ReferenceAtoms.Position[static_cast<std::size_t>(i)];
            for (int k = 1; k <= 3; ++k) EXPECT_NEAR(Atomi.AtPosition(static_cast<std::size_t>(k), static_cast<std::size_t>(i + 1)), r(k), 1e-4);
        }
        EXPECT_NE(Listing().find("    2"), std::string::npos);
    }
    // Without the comparison switch nothing moves.
    SetPeaks({Vec3f(0.7f, 0.7f, 0.7f)});
    PhaseComparisonSwitches.ReferenceComparison = 0;
    AlignModelWithReference();
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 1), 0.7f);
}

TEST_F(ReferenceComparisonTest, MapAtAnotherOriginAndHandIsFoundOverTheOriginShifts) {
    WriteReferenceMap();
    const std::vector<int> errors = Errors(40, 5);
    SetMovedPhases(errors, -1.0f, {0.5, 0, 0.5});
    // The current map of the moved phases, as a weighting step leaves it.
    FillFftBox(Riflessi.fObs, Riflessi.phaseCurrent, n_, 0, Mappa.MapCurrent, MapFftPlans.Main);
    const std::vector<float> before(Mappa.MapCurrent.data(), Mappa.MapCurrent.data() + Mappa.MapCurrent.size());
    float cc = 0;
    MapOriginShiftCorrelation(cc, 0);
    const auto& R = MapOriginShiftResult;
    // The map back at the reference origin and hand correlates as the
    // phase differences say; at its own origin it does not.
    EXPECT_NEAR(cc, ParsevalCorrelation(errors), 0.01);
    EXPECT_EQ(R.Hand, -1);
    EXPECT_LT(R.Unshifted, cc - 0.3f);
    for (float t : R.Shift) EXPECT_TRUE(t == 0.0f || t == 0.5f) << t;
    EXPECT_NE(Listing().find("    CORRELAZIONE = " + FormatF(R.Unshifted, 7, 3) + FormatF(cc, 7, 3)), std::string::npos);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), Mappa.MapCurrent.data()));
    EXPECT_EQ(Listing().find("Trasla Origine - Shift"), std::string::npos);
    ReferenceComparisonInputs.TraceLevel = 1;
    MapOriginShiftCorrelation(cc, 2);
    EXPECT_NE(Listing().find("Trasla Origine - Shift"), std::string::npos);

    // Along an axis whose origin is free every grid step is tried.
    FillFftBox(Riflessi.fObs, Riflessi.phase2, n_, 0, Mappa.MapCurrent, MapFftPlans.Main);
    {
        // The reference map moved by three grid steps along y.
        auto& m = Mappa.MapCurrent;
        const std::vector<float> copy(m.data(), m.data() + m.size());
        const int64_t nx = m.extent(1), ny = m.extent(2), nz = m.extent(3);
        for (int64_t z = 0; z < nz; ++z)
            for (int64_t y = 0; y < ny; ++y)
                for (int64_t x = 0; x < nx; ++x) m(x, (y + 3) % ny, z) = copy[static_cast<std::size_t>((z * ny + y) * nx + x)];
    }
    auto& O = SymmetryData.originTranslations;
    const auto saved = O;
    O.count = 1;
    O.x(1) = 0.0f;
    O.y(1) = 256.0f;
    O.z(1) = 0.0f;
    MapOriginShiftCorrelation(cc, 2);
    O = saved;
    EXPECT_GT(cc, 0.99f);
    EXPECT_EQ(R.Hand, 1);
    EXPECT_NEAR(std::min(R.Shift[1], 1.0f - R.Shift[1]), 0.15f, 1e-5);

    // Outside test mode, with P 1 data, under the timing switch or without
    // the reference map file: -99.9.
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ReflectionCounts.PhasesPresent = k == 0 ? 0 : 1;
        P1State.P1Working = k == 1 ? 1 : 0;
        PhaseComparisonSwitches.Timing = k == 2 ? 1 : 0;
        if (k == 3) std::filesystem::remove(stem_ + ".mpt");
        MapOriginShiftCorrelation(cc, 0);
        EXPECT_EQ(cc, -99.9f);
    }
}

} // namespace
} // namespace mapstest
