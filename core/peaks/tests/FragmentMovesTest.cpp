// The fragments grown over the kept bonds with their symmetry moves, on
// hand-made contact tables: moves, fixed peaks, repeated partners, short
// contacts only and the statuses of rejected peaks.
#include <gtest/gtest.h>

#include "PeaksTestSupport.h"

#include <string>
#include <vector>

#include "core/data/ModelSets.h"

using namespace vek;
using namespace vek::peaks_test;

namespace {

class FragmentMovesTest : public PeaksTest {
  protected:
    // Peaks of species 1 at the given positions; contacts (p, o, class, d)
    // listed for both peaks.
    struct Link {
        int32_t P, O, Class;
        float D;
    };
    PeakList Setup(const std::vector<Vec3f>& positions, const std::vector<Link>& links) {
        PeakList peaks;
        const int n = static_cast<int>(positions.size());
        peaks.Resize(n);
        peaks.Position = positions;
        for (int p = 1; p <= n; ++p)
            peaks.SpeciesCode[static_cast<std::size_t>(p - 1)] = 10000 + p;
        PeakInterpretation.Reset();
        BuildSizes.Reset();
        auto& st = PeakInterpretation;
        st.PeakClass.assign(static_cast<std::size_t>(n), 1);
        st.Neighbours.assign(static_cast<std::size_t>(n), {});
        for (const Link& l : links) {
            for (const auto& [a, b] : {std::pair{l.P, l.O}, std::pair{l.O, l.P}}) {
                PeakContact c;
                c.P = a;
                c.O = b;
                c.Class = l.Class;
                c.D = l.D;
                st.Contacts.push_back(c);
                const auto number = static_cast<int32_t>(st.Contacts.size());
                st.Neighbours[static_cast<std::size_t>(a - 1)].push_back(l.Class == -1 ? -number : number);
                if (a == b)
                    break;
            }
        }
        return peaks;
    }
    static std::vector<int32_t> Record(int p, int words) {
        const auto& r = PeakInterpretation.Connections[static_cast<std::size_t>(p - 1)];
        return {r.begin(), r.begin() + words};
    }
};

TEST_F(FragmentMovesTest, PeaksMoveToTheImageThatRealisesTheBond) {
    Crystal("p 1 21 1", {10, 10, 10, 90, 90, 90}, {{"c", 6, 4, 0.77f}});
    // Peak 2 is the screw image of (0.25, 0.2, 0.3), 1.5 A from peak 1.
    const Vec3f p1{0.1f, 0.2f, 0.3f}, p2{-0.25f, 0.7f, -0.3f};
    struct Case {
        const char* Name;
        float D;     // bond length of the contact table
        int32_t Fix; // fixed flag of both peaks
        Vec3f Want2; // position of peak 2 afterwards
        int32_t Moved, Status1, Status2, Bonds;
        std::vector<int32_t> Record1;
        int32_t Fragments;
    };
    const Case cases[] = {
        {"moved by the screw", 1.5f, 0, {0.25f, 0.2f, 0.3f}, 2, 30001, 30001, 1, {1, 1, 200, 1500}, 1},
        // No operator gives 1.7 A: peak 2 stays queued where it is, unlisted,
        // both end alone and the fragment opened for them is taken back.
        {"no image fits", 1.7f, 0, p2, 0, -30001, -30001, 0, {0, 1, 0, 0}, 0},
        // A fixed peak is listed without being moved; seen from where it
        // stands, its own partner lies too far away, so it ends alone.
        {"fixed peaks stay", 1.5f, 1, p2, 0, 30001, -30001, 1, {1, 1, 200, 1500}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PeakList peaks = Setup({p1, p2}, {{1, 2, 2, c.D}});
        peaks.Fixed = {c.Fix, c.Fix};
        std::vector<int32_t> bonds;
        BuildFragmentsWithMoves(peaks, bonds, {10000, 10000});
        for (int k = 1; k <= 3; ++k) {
            EXPECT_NEAR(peaks.Position[1](k), c.Want2(k), 1e-5f) << k;
            EXPECT_EQ(peaks.Position[0](k), p1(k)) << k;
        }
        EXPECT_EQ(peaks.MovedBy[1], c.Moved);
        EXPECT_EQ(PeakInterpretation.FragmentCode, (std::vector<int32_t>{c.Status1, c.Status2}));
        EXPECT_EQ(bonds[0], c.Bonds);
        if (c.Bonds == 1)
            EXPECT_EQ(std::vector<int32_t>(bonds.begin() + 1, bonds.end()), (std::vector<int32_t>{1, 2, 0}));
        EXPECT_EQ(Record(1, 4), c.Record1);
        EXPECT_EQ(PeakInterpretation.FragmentCount, c.Fragments);
    }
}

TEST_F(FragmentMovesTest, TwoBondsToOnePeakGiveTwoCodesAndOneBondRecord) {
    // Peaks half a 3 A cell apart are bonded at 1.5 A on either side; peak 3
    // is bonded to its own image 1.5 A along b only, which the growth never
    // lists (a reached peak is compared where it stands): it ends alone.
    Crystal("p 1", {3, 1.5f, 10, 90, 90, 90}, {{"c", 6, 4, 0.77f}});
    PeakList peaks = Setup({{0.0f, 0.0f, 0.5f}, {0.5f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.0f}},
                           {{1, 2, 2, 1.5f}, {1, 2, 2, 1.5f}, {3, 3, 2, 1.5f}});
    std::vector<int32_t> bonds;
    BuildFragmentsWithMoves(peaks, bonds, {10000, 10000, 10000});
    EXPECT_EQ(Record(1, 6), (std::vector<int32_t>{2, 1, 200, 1500, 201, 1500}));
    EXPECT_EQ(Record(2, 6), (std::vector<int32_t>{2, 1, 100, 1500, 101, 1500}));
    EXPECT_EQ(Record(3, 4), (std::vector<int32_t>{0, 2, 0, 0}));
    EXPECT_EQ(bonds, (std::vector<int32_t>{1, 1, 2, 0}));
    EXPECT_EQ(PeakInterpretation.FragmentCode, (std::vector<int32_t>{30001, 30001, -30002}));
    EXPECT_EQ(PeakInterpretation.FragmentPeakCount, (std::vector<int32_t>{2}));
}

TEST_F(FragmentMovesTest, LonePeaksAndRejectedPeaksEndNegative) {
    Crystal("p 1", {10, 10, 10, 90, 90, 90}, {{"c", 6, 6, 0.77f}});
    // 1-2 bonded; 3 has a short contact with 4 only; 5 rejected by a fixed
    // rule, 6 by the weakest-peak choice (both bonded to 1).
    PeakList peaks = Setup({{0.1f, 0.1f, 0.1f}, {0.25f, 0.1f, 0.1f}, {0.5f, 0.5f, 0.5f}, {0.55f, 0.5f, 0.5f},
                            {0.1f, 0.25f, 0.1f}, {0.1f, 0.1f, 0.25f}},
                           {{1, 2, 2, 1.5f}, {3, 4, -1, 0.5f}, {1, 5, 2, 1.5f}, {1, 6, 2, 1.5f}});
    std::vector<int32_t> bonds;
    BuildFragmentsWithMoves(peaks, bonds, {10000, 10000, 10000, 10000, -10000, -20000});
    EXPECT_EQ(PeakInterpretation.FragmentCode,
              (std::vector<int32_t>{30001, 30001, -30002, -30003, -30004, -20000}));
    // The lone peaks' numbers of the second pass are taken back once (no
    // seed), and every never-reached peak takes a number of its own, the
    // -20000 one too.
    EXPECT_EQ(PeakInterpretation.FragmentCount, 5);
    EXPECT_EQ(PeakInterpretation.FragmentPeakCount, (std::vector<int32_t>{2, 0, 0, 0, 0}));
    EXPECT_EQ(bonds, (std::vector<int32_t>{1, 1, 2, 0}));
    EXPECT_EQ(Record(1, 4), (std::vector<int32_t>{1, 1, 200, 1500}));
    for (const int p : {3, 4, 5, 6})
        EXPECT_EQ(Record(p, 1)[0], 0) << p;
}

TEST_F(FragmentMovesTest, RecordsHoldAtMostTheNeighbourCapacity) {
    // A centre bonded to four peaks with room for two neighbours: the first
    // two are listed and bonded; the others still join the fragment.
    Crystal("p 1", {10, 10, 10, 90, 90, 90}, {{"c", 6, 5, 0.77f}});
    PeakList peaks = Setup({{0.5f, 0.5f, 0.5f}, {0.65f, 0.5f, 0.5f}, {0.35f, 0.5f, 0.5f}, {0.5f, 0.65f, 0.5f},
                            {0.5f, 0.35f, 0.5f}},
                           {{1, 2, 2, 1.5f}, {1, 3, 2, 1.5f}, {1, 4, 2, 1.5f}, {1, 5, 2, 1.5f}});
    BuildSizes.BuildNeighbourMax = 2;
    std::vector<int32_t> bonds;
    BuildFragmentsWithMoves(peaks, bonds, std::vector<int32_t>(5, 10000));
    EXPECT_EQ(PeakInterpretation.Connections[0], (std::vector<int32_t>{2, 1, 200, 1500, 300, 1500}));
    EXPECT_EQ(PairsOf(bonds), (std::set<std::pair<int, int>>{{1, 2}, {1, 3}}));
    EXPECT_EQ(PeakInterpretation.FragmentPeakCount, (std::vector<int32_t>{5}));
    BuildSizes.Reset();
}

} // namespace
