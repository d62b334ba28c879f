#include <gtest/gtest.h>

#include "PeaksTestSupport.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/TensorRotation.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/peaks/AngleSelection.h"
#include "core/peaks/FragmentGathering.h"
#include "core/peaks/SharedPeaks.h"
#include "core/peaks/PeakInterpretation.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

using namespace vek;
using namespace vek::peaks_test;

class PeakInterpretationTest : public PeaksTest {};

namespace {

// Three carbon peaks of decreasing height at the given positions.
PeakList ThreePeaks(std::vector<Vec3f> positions) {
    PeakList peaks;
    peaks.Resize(3);
    peaks.Position = std::move(positions);
    peaks.Height = {10, 9, 8};
    return peaks;
}

} // namespace

TEST(PeakCodes, CentralCellTranslationAndBondFlag) {
    struct Case {
        Vec3f In, Out, T;
    };
    for (const Case& c : {Case{{0.5f, -0.7f, 1.2f}, {0.5f, 0.3f, 0.2f}, {0, -1, 1}},
                          Case{{-0.5f, 2.6f, 0.0f}, {-0.5f, -0.4f, 0.0f}, {0, 3, 0}}}) {
        Vec3f v = c.In, t;
        ReduceToCentralCell(v, t);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_NEAR(v(i), c.Out(i), 1e-6f);
            EXPECT_EQ(t(i), c.T(i));
        }
    }
    EXPECT_EQ(TranslationCode({0, -1, 1}), 546);
    EXPECT_EQ(TranslationCode({0, 0, 0}), 555);
    EXPECT_EQ(BondListFlag({1, 2, 5, 2}, 5, 2), 2);
    EXPECT_EQ(BondListFlag({2, 2, 5, 1, 2, 5, -1}, 2, 5), -1); // the last occurrence wins
    EXPECT_EQ(BondListFlag({0}, 1, 2), 0);
    EXPECT_EQ(BondListFlag({1, 2, 5, 2}, 1, 5), 0);
    EXPECT_EQ(FragmentOfCode(-30007), 7);
    EXPECT_EQ(FragmentOfCode(9999), 0);
}

TEST_F(PeakInterpretationTest, HeavySpeciesFormsItsOwnClassOnAHeightDrop) {
    Crystal("p 1", {20, 20, 20, 90, 90, 90}, {{"c", 6, 40, 0.77f}, {"fe", 26, 2, 1.17f}});
    PeakList peaks;
    peaks.Resize(42);
    for (int p = 1; p <= 42; ++p) {
        const auto i = static_cast<std::size_t>(p - 1);
        peaks.Position[i] = Vec3f{0.02f * static_cast<float>(p), 0.5f, 0.5f};
        peaks.Height[i] = p <= 2 ? 900.0f : 300.0f - static_cast<float>(p);
        peaks.Weight[i] = 1.0f;
    }
    PeakInterpretation.Reset();
    UnitCellContentCheck(peaks);
    const auto& cl = PeakInterpretation.Classes;
    ASSERT_EQ(cl.size(), 2u);
    EXPECT_EQ(cl[0].Kind, 1);
    EXPECT_EQ(cl[0].LastRecord, 1);
    EXPECT_EQ(cl[0].LastPeak, 2);
    EXPECT_EQ(cl[1].Kind, 2);
    EXPECT_EQ(cl[1].FirstPeak, 3);
    EXPECT_EQ(cl[1].LastPeak, 42);
    EXPECT_EQ(PeakInterpretation.Heavy[1], 1);
    EXPECT_EQ(PeakInterpretation.Heavy[2], 0);

    // A drop below 0.222 x 26/6 + 1.167 keeps a single undivided list.
    peaks.Height[2] = 900.0f / 2.0f;
    UnitCellContentCheck(peaks);
    EXPECT_NE(PeakInterpretation.Classes[0].Kind, 1);
}

TEST_F(PeakInterpretationTest, SucroseModelGivesOneFragmentWithTheReferenceBonds) {
    const SucroseFixture f = ReadSucrose();
    Crystal("p 1 21 1", f.Cell, {{"h", 1, 44, 0.37f}, {"c", 6, 24, 0.77f}, {"o", 8, 22, 0.73f}});
    // Unlabelled peaks (mode 2) and the same sites with their species (mode 5).
    for (const int mode : {2, 5}) {
        SCOPED_TRACE(mode);
        PeakList peaks;
        peaks.Resize(static_cast<int>(f.Position.size()));
        for (std::size_t i = 0; i < f.Position.size(); ++i) {
            peaks.Position[i] = f.Position[i];
            peaks.Height[i] = 500.0f - static_cast<float>(i);
            if (mode == 5)
                peaks.SpeciesCode[i] =
                    (f.Element[i] == "C" ? 2 : 3) * 10000 + static_cast<int32_t>(i + 1);
        }
        // Move a few sites to symmetry images far from the molecule.
        const std::vector<Vec3f> original = peaks.Position;
        for (const std::size_t i : {3u, 10u, 17u}) {
            const Vec3f x = peaks.Position[i];
            peaks.Position[i] = Vec3f{-x(1) + 1.0f, x(2) + 0.5f, -x(3) - 1.0f};
        }
        ASSERT_EQ(Maincl(peaks, mode, 2), 0);
        EXPECT_EQ(PeakInterpretation.FragmentCount, 1);
        EXPECT_EQ(PairsOf(peaks.BondList), f.Pairs);
        // Every atom's connection record lists its reference partners, with
        // their distances, and the one fragment holds all 23 atoms.
        EXPECT_EQ(PeakInterpretation.FragmentPeakCount, std::vector<int32_t>{23});
        for (std::size_t i = 0; i < original.size(); ++i) {
            const auto atom = static_cast<int>(i + 1);
            std::set<int> want, got;
            for (const auto& [a, b] : f.Pairs)
                if (a == atom || b == atom)
                    want.insert(a == atom ? b : a);
            const std::vector<int32_t>& record = PeakInterpretation.Connections[i];
            EXPECT_EQ(record[0], static_cast<int32_t>(want.size())) << "atom " << atom;
            for (int32_t e = 0; e < record[0]; ++e) {
                const int q = record[static_cast<std::size_t>(2 + 2 * e)] / 100;
                got.insert(q);
                const float d = DirectDistance(original[i], original[static_cast<std::size_t>(q - 1)]);
                EXPECT_NEAR(static_cast<float>(record[static_cast<std::size_t>(3 + 2 * e)]), 1000.0f * d, 1.0f);
            }
            EXPECT_EQ(got, want) << "atom " << atom;
        }
        for (std::size_t i = 0; i < original.size(); ++i) {
            EXPECT_NEAR(DirectDistance(peaks.Position[i], original[i]), 0.0f, 1e-3f)
                << "peak " << i + 1;
            EXPECT_EQ(FragmentOfCode(peaks.LabelCode[i]), 1);
            EXPECT_GT(peaks.LabelCode[i], 0);
            const int32_t species = SpeciesOfLabel(peaks.LabelCode[i]);
            if (mode == 5)
                EXPECT_EQ(species, f.Element[i] == "C" ? 2 : 3);
            else
                EXPECT_EQ(species,
                          2); // without angles every peak starts as the lightest class member
        }
    }
}

TEST_F(PeakInterpretationTest, ListingLinesAndLonePeaks) {
    Crystal("p 1", {10, 10, 10, 90, 90, 90}, {{"c", 6, 3, 0.77f}});
    PeakList none;
    ASSERT_EQ(Maincl(none, 1, 2), 0);
    ASSERT_EQ(Maincl(none, 5, 2), 0);
    // Two bonded peaks and a lone one, listed at detail level 3.
    PeakList peaks = ThreePeaks({{0.1f, 0.1f, 0.1f}, {0.25f, 0.1f, 0.1f}, {0.6f, 0.6f, 0.6f}});
    ASSERT_EQ(Maincl(peaks, 1, 2), 0);
    const std::string text = Listing();
    EXPECT_EQ(text.find(" No peaks to be interpretated Maincl can not run"),
              text.rfind(" No peaks to be interpretated"));
    EXPECT_NE(text.find(" No peaks to be interpretated Maincl can not run"), std::string::npos);
    EXPECT_NE(text.find("  accepted distances in this interpretation "), std::string::npos);
    EXPECT_NE(text.find("   1)    2(  1555)  1.50"), std::string::npos);
    EXPECT_NE(text.find("\n  C     0.770       1.19      1.95      80.00    145.00         6\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n Tentative of peak labelling in terms of atomic species\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n    1            3    C                   C         80. - 145.\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n     1    ( 1.19- 1.95)\n"), std::string::npos);
    EXPECT_EQ(peaks.LabelCode[0], 10001);
    EXPECT_EQ(peaks.LabelCode[1], 10001);
    EXPECT_EQ(peaks.LabelCode[2], -10002); // alone: a fragment of its own, negative
    EXPECT_EQ(PairsOf(peaks.BondList), (std::set<std::pair<int, int>>{{1, 2}}));
}

TEST_F(PeakInterpretationTest, CallerBondsSurviveWithTheirFlags) {
    Crystal("p 1", {10, 10, 10, 90, 90, 90}, {{"c", 6, 3, 0.77f}});
    // Peaks 1 and 3 are 3 A apart: only the imposed flag 2 bonds them.
    PeakList peaks = ThreePeaks({{0.1f, 0.1f, 0.1f}, {0.25f, 0.1f, 0.1f}, {0.4f, 0.1f, 0.1f}});
    peaks.BondList = {2, 1, 3, 2, 1, 2, -1};
    ASSERT_EQ(Maincl(peaks, 4, 1), 0);
    std::map<std::pair<int, int>, int> flags;
    for (int k = 1; k <= peaks.BondList[0]; ++k)
        flags[{peaks.BondList[static_cast<std::size_t>(3 * k - 2)],
               peaks.BondList[static_cast<std::size_t>(3 * k - 1)]}] =
            peaks.BondList[static_cast<std::size_t>(3 * k)];
    EXPECT_EQ(flags[std::make_pair(1, 3)], 2);
    EXPECT_EQ(flags[std::make_pair(1, 2)], -1);
}

TEST(PeakBondFlags, RestoredByPairAsStoredAndBySwitch) {
    const std::vector<int32_t> saved{3, 1, 2, 1, 4, 3, -1, 5, 6, 0};
    struct Case {
        int32_t Switch;
        std::vector<int32_t> Expected;
    };
    for (const Case& c : {Case{2, {2, 1, 2, 7, 4, 3, -1}}, Case{1, {2, 1, 2, 1, 4, 3, -1}}}) {
        SCOPED_TRACE(c.Switch);
        std::vector<int32_t> bonds{1, 1, 2, 7};
        RestoreBondFlags(bonds, saved, c.Switch);
        EXPECT_EQ(bonds, c.Expected); // (4, 3) does not match a stored (3, 4): appended
    }
}

TEST_F(PeakInterpretationTest, OverBondedOxygenTakesTheNextLightSpecies) {
    // O and N, no C: an oxygen peak with three partners becomes N; one with two stays.
    Crystal("p 1", {10, 10, 10, 90, 90, 90}, {{"n", 7, 4, 0.75f}, {"o", 8, 4, 0.73f}});
    PeakList peaks;
    peaks.Resize(6);
    peaks.Position = {{0.5f, 0.5f, 0.5f},  {0.64f, 0.5f, 0.5f}, {0.5f, 0.64f, 0.5f},
                      {0.5f, 0.5f, 0.64f}, {0.78f, 0.5f, 0.5f}, {0.1f, 0.1f, 0.1f}};
    peaks.Height = {10, 9, 8, 7, 6, 5};
    peaks.SpeciesCode = {20001, 10001, 10002, 10003, 10004, 20002};
    ASSERT_EQ(Maincl(peaks, 5, 2), 0);
    EXPECT_EQ(peaks.LabelCode[0] / 10000, 2); // record of N (species 1 of 2)
    EXPECT_EQ(FragmentOfCode(peaks.LabelCode[0]), 1);
    EXPECT_EQ(peaks.SpeciesCode[0], 20001);
    EXPECT_EQ(peaks.LabelCode[1], 20001); // bonded to 1 and 5: N stays N
    EXPECT_EQ(SpeciesOfLabel(peaks.LabelCode[5]), 2);

    // Only O among the light species: a warning at detail level 3, no change.
    Crystal("p 1", {10, 10, 10, 90, 90, 90}, {{"o", 8, 4, 0.73f}});
    for (int32_t& code : peaks.SpeciesCode)
        code = 10001;
    ASSERT_EQ(Maincl(peaks, 4, 2), 0);
    EXPECT_EQ(peaks.LabelCode[0], 10001);
    EXPECT_NE(Listing().find(
                  " Warning!! Atom #  1 is bonded to more than two atoms: cannot be an oxigen. "),
              std::string::npos);
}

TEST_F(PeakInterpretationTest, SingleBondedCarbonShortOfOxygenBecomesOxygen) {
    // Two carbon peaks bonded to each other only, in a model short of oxygen:
    // at 1.28 A both become oxygen (the expected content allows it), at 1.50 A neither.
    for (const float d : {1.28f, 1.50f}) {
        SCOPED_TRACE(d);
        Crystal("p 1", {10, 10, 10, 90, 90, 90}, {{"c", 6, 4, 0.77f}, {"o", 8, 4, 0.73f}});
        PeakList peaks;
        peaks.Resize(4);
        peaks.Position = {{0.5f, 0.5f, 0.5f},
                          {0.5f + d / 10.0f, 0.5f, 0.5f},
                          {0.1f, 0.1f, 0.1f},
                          {0.23f, 0.1f, 0.1f}};
        peaks.Height = {10, 9, 8, 7};
        peaks.SpeciesCode = {10001, 10002, 20001, 20002};
        ASSERT_EQ(Maincl(peaks, 5, 2), 0);
        for (std::size_t i : {0u, 1u}) {
            EXPECT_EQ(peaks.SpeciesCode[i] / 10000, d < 1.3f ? 2 : 1);
            EXPECT_EQ(SpeciesOfLabel(peaks.LabelCode[i]), d < 1.3f ? 2 : 1);
            EXPECT_EQ(FragmentOfCode(peaks.LabelCode[i]), FragmentOfCode(peaks.LabelCode[0]));
        }
    }
}

TEST_F(PeakInterpretationTest, FragmentReportSectionsBySize) {
    // A zigzag chain of five peaks (1.5 A, 120 degrees), one of four, and
    // two isolated peaks.
    Crystal("p 1", {30, 30, 30, 90, 90, 90}, {{"c", 6, 11, 0.77f}});
    PeakList peaks;
    peaks.Resize(11);
    const float dx = 1.299038f / 30.0f, dy = 0.75f / 30.0f;
    for (int p = 0; p < 5; ++p)
        peaks.Position[static_cast<std::size_t>(p)] = {0.1f + dx * static_cast<float>(p),
                                                       0.1f + dy * static_cast<float>(p % 2), 0.1f};
    for (int p = 0; p < 4; ++p)
        peaks.Position[static_cast<std::size_t>(5 + p)] = {0.1f + dx * static_cast<float>(p),
                                                           0.5f + dy * static_cast<float>(p % 2), 0.5f};
    peaks.Position[9] = {0.8f, 0.8f, 0.8f};
    peaks.Position[10] = {0.8f, 0.3f, 0.8f};
    for (int p = 0; p < 11; ++p)
        peaks.Height[static_cast<std::size_t>(p)] = 100.0f - static_cast<float>(p);
    ASSERT_EQ(Maincl(peaks, 1, 2), 0);
    const std::string text = Listing();
    EXPECT_NE(text.find(" fragment number   1 ,    5 peaks included"), std::string::npos) << text;
    EXPECT_NE(text.find("  fragments with less than five peaks"), std::string::npos);
    EXPECT_NE(text.find(" The following peaks are isolated :    10   11"), std::string::npos);
    EXPECT_NE(text.find("      peak   1    2    3    4    5"), std::string::npos);
    EXPECT_NE(text.find(" linked to   2    1    2    3    4 "), std::string::npos) << text;
    EXPECT_EQ(PeakInterpretation.FragmentCount,
              4); // the isolated peaks count as fragments of their own
}

TEST_F(PeakInterpretationTest, SpecialPositionImagesAreScannedOnceAndRepeatedPartnersMarked) {
    // Peak 1 on the two-fold axis, peak 2 1.5 A from it: peak 1 sees both
    // images of peak 2, peak 2 sees peak 1 once; one bond record.
    Crystal("p 1 2 1", {10, 10, 10, 90, 90, 90}, {{"c", 6, 4, 0.77f}});
    PeakList peaks;
    peaks.Resize(2);
    peaks.Position = {{0.0f, 0.25f, 0.0f}, {0.15f, 0.25f, 0.0f}};
    peaks.Height = {10, 9};
    ASSERT_EQ(Maincl(peaks, 1, 2), 0);
    const auto& st = PeakInterpretation;
    ASSERT_EQ(st.Neighbours.size(), 2u);
    EXPECT_EQ(st.Neighbours[0].size(), 2u);
    EXPECT_EQ(st.Neighbours[1].size(), 1u);
    EXPECT_EQ(PairsOf(peaks.BondList), (std::set<std::pair<int, int>>{{1, 2}}));
    ASSERT_EQ(st.Linked[0].size(), 2u);
    EXPECT_NE(Listing().find(" linked to   2    1 \n             2'     \n"), std::string::npos);

    // Fixed peaks are scanned with the identity only: each sees the other once.
    peaks.Fixed = {1, 1};
    peaks.BondList = {1, 1, 2, 1};
    ASSERT_EQ(Maincl(peaks, 1, 1), 0);
    EXPECT_EQ(PeakInterpretation.Neighbours[0].size(), 1u);
    EXPECT_EQ(PeakInterpretation.Neighbours[1].size(), 1u);
}

TEST_F(PeakInterpretationTest, ListsBeyondAThousandPeaksTakeTheDistanceOnlyLabelling) {
    // Zigzag chains of peaks 1.5 A apart (120 degrees) along lines of a grid
    // 3 A apart, labelled carbon: 1000 peaks take the angle-based route,
    // 1001 the distance-only one.
    Crystal("p 1", {100, 100, 100, 90, 90, 90}, {{"c", 6, 2000, 0.77f}});
    for (const int n : {1000, 1001}) {
        SCOPED_TRACE(n);
        PeakList peaks;
        peaks.Resize(n);
        for (int p = 0; p < n; ++p) {
            const auto pi = static_cast<std::size_t>(p);
            peaks.Position[pi] = Vec3f{0.01299038f * static_cast<float>(p % 50),
                                       0.03f * static_cast<float>((p / 50) % 20) + 0.0075f * static_cast<float>(p % 2),
                                       0.03f * static_cast<float>(p / 1000)};
            peaks.Height[pi] = 100.0f;
            peaks.SpeciesCode[pi] = 10000 + p + 1;
        }
        ASSERT_EQ(Maincl(peaks, 4, 2), 0);
        EXPECT_EQ(PeakInterpretation.FragmentCode[0], n > 1000 ? 10001 : 30001);
        const std::string text = Listing();
        EXPECT_EQ(text.find(" Connectivity with distances ") != std::string::npos, n > 1000);
        // 20 chains of 49 bonds, and the lone peak 1001 its own fragment.
        EXPECT_EQ(peaks.BondList[0], 20 * 49);
        EXPECT_EQ(PeakInterpretation.FragmentCount, n > 1000 ? 21 : 20);
        EXPECT_EQ(peaks.LabelCode[0], 10001);
        EXPECT_EQ(peaks.LabelCode[999], 10020);
        // Both window limits are inclusive.
        if (n > 1000)
            EXPECT_NE(text.find("        1    2   1.500"), std::string::npos);
    }
}

TEST_F(PeakInterpretationTest, ShortContactsAreListedAndNeverBonded) {
    Crystal("p 1", {10, 10, 10, 90, 90, 90}, {{"c", 6, 3, 0.77f}});
    PeakList peaks = ThreePeaks({{0.1f, 0.1f, 0.1f}, {0.15f, 0.1f, 0.1f}, {0.6f, 0.6f, 0.6f}});
    ASSERT_EQ(Maincl(peaks, 2, 2), 0);
    const auto& shorts = PeakInterpretation.ShortContacts;
    ASSERT_EQ(shorts.size(), 2u); // seen from either peak
    EXPECT_EQ(shorts[0][0], 1);
    EXPECT_EQ(shorts[0][1], 2);
    EXPECT_EQ(peaks.BondList[0], 0);
    for (int32_t l : peaks.LabelCode)
        EXPECT_LT(l, 0);
}

namespace {

// A six-membered ring of carbon peaks (1.39 A) with a spurious peak at its
// centre: the centre's short bonds form the 60/120/180 degree pattern, it
// is a ring-centre candidate with six members and is rejected; the ring
// stays one fragment. Without the centre nothing is rejected.
TEST_F(PeakInterpretationTest, RingCentrePeakIsRejectedByItsAngles) {
    Crystal("p 1", {30, 30, 30, 90, 90, 90}, {{"c", 6, 7, 0.77f}});
    for (const bool centre : {true, false}) {
        SCOPED_TRACE(centre);
        PeakList peaks;
        peaks.Resize(centre ? 7 : 6);
        for (int k = 0; k < 6; ++k) {
            const double a = k * 3.141592653589793 / 3.0;
            peaks.Position[static_cast<std::size_t>(k)] = {0.5f + static_cast<float>(1.39 * std::cos(a) / 30.0),
                                                           0.5f + static_cast<float>(1.39 * std::sin(a) / 30.0), 0.5f};
            peaks.Height[static_cast<std::size_t>(k)] = 100.0f - static_cast<float>(k);
        }
        if (centre) {
            peaks.Position[6] = {0.5f, 0.5f, 0.5f};
            peaks.Height[6] = 50.0f;
        }
        ASSERT_EQ(Maincl(peaks, 1, 2), 0);
        const auto& t = AngleSelection;
        if (centre) {
            ASSERT_EQ(t.Rings.size(), 1u);
            EXPECT_EQ(std::abs(t.Rings[0].Centre), 7);
            EXPECT_EQ(t.Rings[0].Members.size(), 6u);
            EXPECT_LT(t.Status[6], 0);
            EXPECT_LT(peaks.LabelCode[6], 0);
        }
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(t.Status[static_cast<std::size_t>(k)], 10000) << k;
            EXPECT_GT(peaks.LabelCode[static_cast<std::size_t>(k)], 0) << k;
            EXPECT_EQ(FragmentOfCode(peaks.LabelCode[static_cast<std::size_t>(k)]), FragmentOfCode(peaks.LabelCode[0]));
        }
        EXPECT_EQ(PairsOf(peaks.BondList).size(), 6u);
    }
}

// The angle table at a three-peak corner: the angle centred on peak 1 is
// judged against the window of its class kind (both limits inside), and
// filed under that verdict for the centre and both outer peaks.
TEST_F(PeakInterpretationTest, AngleVerdictsAgainstTheWindow) {
    Crystal("p 1", {30, 30, 30, 90, 90, 90}, {{"c", 6, 3, 0.77f}});
    auto corner = [](double degrees) {
        PeakList peaks;
        peaks.Resize(3);
        const double a = degrees * 3.141592653589793 / 180.0;
        peaks.Position = {{0.5f, 0.5f, 0.5f},
                          {0.5f + 1.5f / 30.0f, 0.5f, 0.5f},
                          {0.5f + static_cast<float>(1.5 * std::cos(a) / 30.0), 0.5f + static_cast<float>(1.5 * std::sin(a) / 30.0), 0.5f}};
        peaks.Height = {100, 90, 80};
        EXPECT_EQ(Maincl(peaks, 1, 2), 0);
        const auto& t = AngleSelection;
        for (std::size_t m = 0; m < t.Records.size(); ++m) {
            if (t.Records[m].Centre != 1) continue;
            const auto number = static_cast<int32_t>(m + 1);
            for (int v = 0; v < 2; ++v)
                for (int32_t peak : {1, t.Records[m].A, t.Records[m].B})
                    for (int32_t e : t.Lists[static_cast<std::size_t>(v)][static_cast<std::size_t>(peak - 1)])
                        if (std::abs(e) == number) return v;
        }
        return -1;
    };
    ASSERT_EQ(corner(120.0), 1);
    const auto& st = PeakInterpretation;
    const int kind = st.Classes[static_cast<std::size_t>(st.PeakClass[0] - 1)].Kind;
    const float lo = st.AngleMin[kind - 1], hi = st.AngleMax[kind - 1];
    EXPECT_EQ(corner(lo + 0.5), 1);
    EXPECT_EQ(corner(lo - 0.5), 0);
    if (hi < 179.0f) {
        EXPECT_EQ(corner(hi - 0.5), 1);
        EXPECT_EQ(corner(hi + 0.5), 0);
    }
    // A lone pair of peaks forms no angle.
    PeakList two;
    two.Resize(2);
    two.Position = {{0.5f, 0.5f, 0.5f}, {0.55f, 0.5f, 0.5f}};
    two.Height = {100, 90};
    ASSERT_EQ(Maincl(two, 1, 2), 0);
    EXPECT_TRUE(AngleSelection.Records.empty());
}

} // namespace

namespace {

// A peak brought next to its fragment by the two-fold screw of P 1 21 1
// takes its displacement tensor along: beta' = R beta R^T, so beta12 and
// beta23 change sign (the shared column keeps the cross terms doubled).
TEST_F(PeakInterpretationTest, MovedPeaksTakeTheirAnisotropicTensorAlong) {
    Crystal("p 1 21 1", {10, 10, 10, 90, 90, 90}, {{"c", 6, 4, 0.77f}});
    AtomCounts.Reset();
    ImportState.Reset();
    AllocAtomi(2);
    ImportState.AtomsPerAsu = 4;
    ReflectionCounts.SizeClass = 2;
    AllocAtomi(1);
    AtomCounts.AtomCount = 2;
    const float p1[3] = {0.1f, 0.2f, 0.3f};
    const float p2[3] = {-0.25f, 0.7f, -0.3f}; // the screw image of (0.25, 0.2, 0.3), 1.5 A from peak 1
    const float beta[6] = {0.01f, 0.004f, 0.006f, 0.02f, 0.008f, 0.03f};
    for (std::size_t k = 1; k <= 3; ++k) {
        Atomi.AtPosition(k, 1) = p1[k - 1];
        Atomi.AtPosition(k, 2) = p2[k - 1];
    }
    for (std::size_t i = 1; i <= 2; ++i) {
        Atomi.AtPosition(4, i) = 100.0f - static_cast<float>(i);
        Atomi.AtPosition(5, i) = 1.0f;
        Atomi.AtCode(i) = 10000 + static_cast<int32_t>(i);
        Atomi.AtThermalKind(i) = 1;
        for (std::size_t q = 1; q <= 6; ++q) Atomi.AtAniso(q, i) = beta[q - 1];
    }
    ASSERT_EQ(MainclOnCurrentModel(1, 2), 0);
    EXPECT_NEAR(Atomi.AtPosition(1, 2), 0.25f, 1e-5f);
    EXPECT_NEAR(Atomi.AtPosition(2, 2), 0.2f, 1e-5f);
    const float want[6] = {beta[0], -beta[1], beta[2], beta[3], -beta[4], beta[5]};
    for (std::size_t q = 1; q <= 6; ++q) {
        EXPECT_FLOAT_EQ(Atomi.AtAniso(q, 2), want[q - 1]) << q;
        EXPECT_FLOAT_EQ(Atomi.AtAniso(q, 1), beta[q - 1]) << q; // not moved
    }
    AllocAtomi(2);
}

// R U R^T of a general rotation against the matrix product.
TEST(TensorRotation, MatchesTheMatrixProduct) {
    Mat3f r;
    const float m[3][3] = {{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}; // a threefold of a hexagonal cell
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) r(i, j) = m[i - 1][j - 1];
    std::array<float, 6> u = {1, 0.2f, 0.3f, 2, 0.4f, 3}, out{};
    RotateSymmetricTensor(r, u, out);
    const float full[3][3] = {{1, 0.2f, 0.3f}, {0.2f, 2, 0.4f}, {0.3f, 0.4f, 3}};
    float want[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) want[i][j] += m[i][k] * full[k][l] * m[j][l];
    const float expect[6] = {want[0][0], want[0][1], want[0][2], want[1][1], want[1][2], want[2][2]};
    for (std::size_t q = 0; q < 6; ++q) EXPECT_FLOAT_EQ(out[q], expect[q]) << q;
    RotateSymmetricTensor(r, u, u); // in place
    for (std::size_t q = 0; q < 6; ++q) EXPECT_FLOAT_EQ(u[q], expect[q]) << q;
}

} // namespace

namespace {

// Zigzag chain of n carbon peaks (1.5 A, 120 degrees) in a 30 A cell
// starting at x0.
void Chain(PeakList& peaks, int first, int n, Vec3f x0) {
    for (int p = 0; p < n; ++p)
        peaks.Position[static_cast<std::size_t>(first + p)] =
            x0 + Vec3f(1.299038f / 30.0f * static_cast<float>(p), 0.75f / 30.0f * static_cast<float>(p % 2), 0.0f);
}

TEST_F(PeakInterpretationTest, FragmentsAreGatheredAroundTheMainOne) {
    {
        SCOPED_TRACE("a screw image far away comes next to the main fragment");
        Crystal("p 1 21 1", {30, 30, 30, 90, 90, 90}, {{"c", 6, 14, 0.77f}});
        PeakList peaks;
        peaks.Resize(7);
        Chain(peaks, 0, 4, {0.1f, 0.1f, 0.1f});
        // The second chain as the screw image of a chain at (0.3, 0.1, 0.1).
        Chain(peaks, 4, 3, {0.3f, 0.1f, 0.1f});
        for (int p = 4; p < 7; ++p) {
            Vec3f& x = peaks.Position[static_cast<std::size_t>(p)];
            x = Vec3f(-x(1), x(2) + 0.5f, -x(3));
        }
        for (int p = 0; p < 7; ++p) peaks.Height[static_cast<std::size_t>(p)] = 100.0f - static_cast<float>(p);
        ASSERT_EQ(Maincl(peaks, 1, 2), 0);
        Vec3f c1(0, 0, 0), c2(0, 0, 0);
        for (int p = 0; p < 4; ++p) c1 = c1 + peaks.Position[static_cast<std::size_t>(p)] * 0.25f;
        for (int p = 4; p < 7; ++p) c2 = c2 + peaks.Position[static_cast<std::size_t>(p)] * (1.0f / 3.0f);
        const Vec3f d = c2 - c1;
        EXPECT_LT(std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3)) * 30.0f, 7.0f);
        EXPECT_EQ(PeakInterpretation.FragmentOfPeak[4], PeakInterpretation.FragmentOfPeak[5]);
        EXPECT_NE(PeakInterpretation.FragmentOfPeak[0], PeakInterpretation.FragmentOfPeak[4]);
    }
    {
        SCOPED_TRACE("a model far from the origin is shifted by whole cells");
        Crystal("p 1", {30, 30, 30, 90, 90, 90}, {{"c", 6, 7, 0.77f}});
        PeakList peaks;
        peaks.Resize(7);
        Chain(peaks, 0, 4, {2.2f, 0.3f, -1.9f});
        Chain(peaks, 4, 3, {2.2f, 0.4f, -1.9f});
        const std::vector<Vec3f> before = peaks.Position;
        for (int p = 0; p < 7; ++p) peaks.Height[static_cast<std::size_t>(p)] = 100.0f - static_cast<float>(p);
        ASSERT_EQ(Maincl(peaks, 1, 2), 0);
        for (std::size_t p = 0; p < 4; ++p) {
            EXPECT_NEAR(peaks.Position[p](1), before[p](1) - 2.0f, 1e-5f);
            EXPECT_NEAR(peaks.Position[p](2), before[p](2), 1e-5f);
            EXPECT_NEAR(peaks.Position[p](3), before[p](3) + 2.0f, 1e-5f);
        }
    }
    int32_t op = 0, t1 = 0, t2 = 0, t3 = 0;
    DecodeSymmetryCode(2546, op, t1, t2, t3);
    EXPECT_EQ(op, 2);
    EXPECT_EQ(t1, 0);
    EXPECT_EQ(t2, -1);
    EXPECT_EQ(t3, 1);
}

} // namespace

namespace {

// The distance-only labelling's last step: a fragment found at a screw
// image of its place is brought into bonding distance of the anchor (the
// larger fragment), its bond recorded and its code made the anchor's; a
// peak without species never moves.
TEST_F(PeakInterpretationTest, FragmentsAreJoinedToTheAnchorBySymmetry) {
    Crystal("p 1 21 1", {10, 10, 10, 90, 90, 90}, {{"c", 6, 8, 0.77f}});
    PeakList peaks;
    peaks.Resize(4);
    peaks.Position = {{0.10f, 0.10f, 0.10f}, {0.25f, 0.10f, 0.10f}, {-0.40f, 0.60f, -0.10f}, {0.8f, 0.8f, 0.8f}};
    peaks.SpeciesCode = {10001, 10002, 10003, 0};
    PeakInterpretation.FragmentCode = {10001, 10001, 10002, 0};
    PeakInterpretation.NewBonds = {1, 1, 2, 1};
    JoinFragmentsBySymmetry(peaks);
    EXPECT_NEAR(peaks.Position[2](1), 0.40f, 1e-5f);
    EXPECT_NEAR(peaks.Position[2](2), 0.10f, 1e-5f);
    EXPECT_NEAR(peaks.Position[2](3), 0.10f, 1e-5f);
    EXPECT_EQ(PeakInterpretation.FragmentCode[2], 10001);
    EXPECT_EQ(PeakInterpretation.NewBonds, (std::vector<int32_t>{2, 1, 2, 1, 2, 3, 1}));
    // The peak without species became a one-peak fragment of its own.
    EXPECT_EQ(PeakInterpretation.FragmentCode[3], -10003);
    EXPECT_FLOAT_EQ(peaks.Position[3](1), 0.8f);
    EXPECT_EQ(peaks.MovedBy[2], 2);
}

} // namespace

namespace {

// A class without a valid kind is an internal inconsistency: the angle
// table says so on the listing and returns a status, the run goes on.
TEST_F(PeakInterpretationTest, AnInvalidClassKindLeavesTheAngleSelectionOut) {
    Crystal("p 1", {30, 30, 30, 90, 90, 90}, {{"c", 6, 3, 0.77f}});
    PeakList peaks;
    peaks.Resize(3);
    peaks.Position = {{0.5f, 0.5f, 0.5f}, {0.55f, 0.5f, 0.5f}, {0.5f, 0.55f, 0.5f}};
    peaks.Height = {100, 90, 80};
    ASSERT_EQ(Maincl(peaks, 1, 2), 0);
    ASSERT_FALSE(AngleSelection.Records.empty());
    PeakInterpretation.Classes[static_cast<std::size_t>(PeakInterpretation.PeakClass[0] - 1)].Kind = 7;
    int32_t counter = 0;
    EXPECT_EQ(CNTANG(counter), -1);
    EXPECT_EQ(counter, 1);
    EXPECT_TRUE(AngleSelection.Records.empty());
    const std::string text = Listing();
    EXPECT_NE(text.find("stop in build cntang"), std::string::npos);
    EXPECT_NE(text.find("Programming error in CNTANG"), std::string::npos);
}

} // namespace

// The content as written in the formula (C H F N): the species records of
// the content check run heaviest first by atomic number (F, N, C) until the
// peaks are covered, hydrogen never among them, and a record read back from
// a label code names that species.
TEST_F(PeakInterpretationTest, RecordsFollowAtomicNumberNotContentOrder) {
    Crystal("p 1", {20, 20, 20, 90, 90, 90},
            {{"c", 6, 40, 0.77f}, {"h", 1, 40, 0.37f}, {"f", 9, 8, 0.71f}, {"n", 7, 16, 0.75f}});
    PeakList peaks;
    peaks.Resize(50);
    for (int p = 1; p <= 50; ++p) {
        const auto i = static_cast<std::size_t>(p - 1);
        peaks.Position[i] = Vec3f{0.02f * static_cast<float>(p), 0.5f, 0.5f};
        peaks.Height[i] = 300.0f - static_cast<float>(p);
        peaks.Weight[i] = 1.0f;
    }
    PeakInterpretation.Reset();
    UnitCellContentCheck(peaks);
    std::vector<int> species;
    for (const auto& r : PeakInterpretation.Records)
        species.push_back(r.Species);
    EXPECT_EQ(species, (std::vector<int>{3, 4, 1}));
    EXPECT_EQ(SpeciesOfLabel(10000), 3);
    EXPECT_EQ(SpeciesOfLabel(20000), 4);
    EXPECT_EQ(SpeciesOfLabel(40000), 2);
}

// An over-bonded oxygen becomes nitrogen whichever order the content was
// written in: the label code carries the record of nitrogen counted from the
// heaviest species.
TEST_F(PeakInterpretationTest, OverBondedOxygenBecomesNitrogenInEitherContentOrder) {
    struct Case {
        const char* what;
        int n, o; // species indices of N and O
    };
    for (const Case c : {Case{"N O", 1, 2}, Case{"O N", 2, 1}}) {
        SCOPED_TRACE(c.what);
        if (c.n == 1)
            Crystal("p 1", {10, 10, 10, 90, 90, 90}, {{"n", 7, 4, 0.75f}, {"o", 8, 4, 0.73f}});
        else
            Crystal("p 1", {10, 10, 10, 90, 90, 90}, {{"o", 8, 4, 0.73f}, {"n", 7, 4, 0.75f}});
        PeakList peaks;
        peaks.Resize(6);
        peaks.Position = {{0.5f, 0.5f, 0.5f},  {0.64f, 0.5f, 0.5f}, {0.5f, 0.64f, 0.5f},
                          {0.5f, 0.5f, 0.64f}, {0.78f, 0.5f, 0.5f}, {0.1f, 0.1f, 0.1f}};
        peaks.Height = {10, 9, 8, 7, 6, 5};
        const int32_t o = c.o * 10000, n = c.n * 10000;
        peaks.SpeciesCode = {o + 1, n + 1, n + 2, n + 3, n + 4, o + 2};
        ASSERT_EQ(Maincl(peaks, 5, 2), 0);
        EXPECT_EQ(peaks.LabelCode[0] / 10000, 2); // record of N (the second heaviest)
        EXPECT_EQ(SpeciesOfLabel(peaks.LabelCode[0]), c.n);
        EXPECT_EQ(SpeciesOfLabel(peaks.LabelCode[5]), c.o);
    }
}
