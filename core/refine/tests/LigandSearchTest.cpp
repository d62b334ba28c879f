#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "core/refine/LigandSearch.h"
#include "core/refine/LigandTemplates.h"
#include "ListingCapture.h"

using namespace vek;

namespace {

class LigandSearchTest : public ::testing::Test {
  protected:
    // Runs the call with the listing captured and keeps what it wrote.
    void Capture(const std::function<void()>& run) { text_ += ListingOf(run); }
    const std::string& Listing() const { return text_; }
    std::string text_;
};

float Between(const Vec3f& a, const Vec3f& b) {
    const Vec3f d = a - b;
    return std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
}

Vec3f Rotate(const Mat3f& r, const Vec3f& x) {
    Vec3f y;
    for (int i = 1; i <= 3; ++i)
        y(i) = r(i, 1) * x(1) + r(i, 2) * x(2) + r(i, 3) * x(3);
    return y;
}

const Vec3f kPivot{20.0f, 31.0f, 12.0f};
const Vec3f kDegrees{40.0f, 70.0f, 200.0f};

// A host whose atom 1 is the iron of a heme turned by kDegrees about its
// iron and moved to kPivot, with the heme's other atoms after it (slightly
// off, as peaks are), one peak too close to the iron and one far away.
LigandSearchModel HemeInHost() {
    const auto& heme = HemeTemplateAtoms();
    const float k = static_cast<float>(M_PI / 180.0);
    const Mat3f r = EulerRotationMatrix(kDegrees(1) * k, kDegrees(2) * k, kDegrees(3) * k);
    LigandSearchModel m;
    for (std::size_t i = 0; i < heme.size(); ++i) {
        const float wobble = 0.05f * static_cast<float>(static_cast<int>(i % 3) - 1);
        LigandHostAtom h;
        h.X = Rotate(r, heme[i].X - heme[0].X) + kPivot + Vec3f{wobble, -wobble, 0.0f};
        if (i == 0)
            h.X = kPivot;
        h.Species = 1;
        h.Name = "Q" + std::to_string(i + 1);
        h.Name.resize(4, ' ');
        h.Residue = "PEAK";
        m.Host.push_back(h);
    }
    LigandHostAtom close{kPivot + Vec3f{1.0f, 0.0f, 0.0f}, 1, 0, 1, 0, "QC  ", "PEAK"};
    LigandHostAtom far{kPivot + Vec3f{0.0f, 9.0f, 0.0f}, 2, 0, 1, 0, "QF  ", "PEAK"};
    m.Host.push_back(close);
    m.Host.push_back(far);
    // The copy with its iron already on the pivot.
    for (const LigandTemplateAtom& a : heme) {
        m.Position.push_back(a.X - heme[0].X + kPivot);
        m.Reference.push_back(a.X - heme[0].X + kPivot);
    }
    return m;
}

} // namespace

TEST(LigandTemplates, HemeGeometryAndNames) {
    const auto& heme = HemeTemplateAtoms();
    ASSERT_EQ(heme.size(), 25u);
    for (const int n : {6, 11, 16, 21}) {
        SCOPED_TRACE(n);
        const float d = Between(heme[0].X, heme[static_cast<std::size_t>(n - 1)].X);
        EXPECT_GE(d, 1.95f);
        EXPECT_LE(d, 2.04f);
    }
    const auto& fs4 = Fs4TemplateAtoms();
    ASSERT_EQ(fs4.size(), 8u);
    for (int f = 0; f < 4; ++f) {
        int bonded = 0;
        for (int s = 4; s < 8; ++s) {
            const float d = Between(fs4[static_cast<std::size_t>(f)].X, fs4[static_cast<std::size_t>(s)].X);
            bonded += d >= 2.2f && d <= 2.35f;
        }
        EXPECT_EQ(bonded, 3) << "iron " << f + 1;
    }
    struct Case {
        const char* In;
        int Mode;
        const char* Out;
    };
    for (const Case& c : {Case{"N A ", 1, "N_A_"}, Case{"S1  ", 1, "S1__"}, Case{"HEM ", 0, "HEM "},
                          Case{"N_A_", 2, "N_A "}, Case{"S1__", 2, "S1  "}, Case{"N A ", 7, "N A "}}) {
        SCOPED_TRACE(c.In);
        std::string t = c.In;
        BlanksToChar(t, c.Mode, '_');
        EXPECT_EQ(t, c.Out);
    }
}

TEST_F(LigandSearchTest, GridOfAboutHalfAMillionRotations) {
    const std::vector<Vec3f> grid = LigandRotationGrid();
    EXPECT_GT(grid.size(), 500000u);
    EXPECT_LT(grid.size(), 620000u);
    std::set<float> second;
    for (const Vec3f& g : grid)
        second.insert(g(2));
    EXPECT_EQ(second.size(), 60u);
    // The z-x-z matrix is a rotation.
    const Mat3f r = EulerRotationMatrix(0.3f, 1.1f, 2.5f);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            float dot = 0;
            for (int k = 1; k <= 3; ++k)
                dot += r(i, k) * r(j, k);
            EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-6f);
        }
    EXPECT_NEAR(r(3, 3), std::cos(1.1f), 1e-6f);
}

TEST_F(LigandSearchTest, ShellSelection) {
    LigandSearchModel m = HemeInHost();
    Capture([&]() { SelectShellPeaks(m, 1); });
    // The peak 1 A from the iron is deleted, the one 9 A away left out.
    ASSERT_EQ(m.Host.size(), 26u);
    EXPECT_EQ(m.Host[25].Name, "QF  ");
    EXPECT_EQ(m.Host[25].Species, -2);
    const std::string text = Listing();
    EXPECT_NE(text.find(" Target : Q6  PEAK"), std::string::npos);
    EXPECT_NE(text.find("   Starting number :    27"), std::string::npos);
    EXPECT_NE(text.find("   Out of the shell:     1"), std::string::npos);
    EXPECT_NE(text.find("   Too close       :     1"), std::string::npos);
    EXPECT_NE(text.find("   Atoms left      :    25"), std::string::npos);

    // A one-atom ligand has no distances: every other host atom is out.
    LigandSearchModel one = HemeInHost();
    one.Position.resize(1);
    Capture([&]() { SelectShellPeaks(one, 1); });
    EXPECT_EQ(one.Host.size(), 27u);
    for (std::size_t j = 1; j < one.Host.size(); ++j)
        EXPECT_LT(one.Host[j].Species, 0);
}

TEST_F(LigandSearchTest, SearchFindsTheHemeWhateverTheThreadCount) {
    LigandSearchResult first;
    for (const int threads : {1, 5}) {
        SCOPED_TRACE(threads);
        LigandSearchModel m = HemeInHost();
        LigandSearchResult r;
        std::vector<std::pair<int, int>> shown;
        const auto thread = std::this_thread::get_id();
        bool elsewhere = false;
        Capture([&]() {
            SelectShellPeaks(m, 1);
            r = LigandRotationSearch(m, false, Vec3f{}, threads, [&](int current, int total) {
                shown.emplace_back(current, total);
                elsewhere = elsewhere || std::this_thread::get_id() != thread;
            });
        });
        EXPECT_EQ(r.Score, 25);
        EXPECT_GT(r.Rotations, 500000);
        // The progress count: 1 to 100 of 100, in order, on this thread.
        ASSERT_EQ(shown.size(), 100u);
        for (std::size_t k = 0; k < shown.size(); ++k)
            EXPECT_EQ(shown[k], std::make_pair(static_cast<int>(k + 1), 100));
        EXPECT_FALSE(elsewhere);
        // Every atom of the copy, put back at the pivot, lies on its peak.
        for (std::size_t k = 0; k < 25; ++k)
            EXPECT_LT(Between(m.Position[k] + r.Pivot, m.Host[k].X), 0.6f) << "atom " << k + 1;
        if (threads == 1)
            first = r;
        else {
            EXPECT_EQ(r.BestTrial, first.BestTrial);
            EXPECT_EQ(r.DistanceSum, first.DistanceSum);
        }
    }
    EXPECT_NE(Listing().find(" Best fom         =       25 in trial "), std::string::npos);
}

TEST_F(LigandSearchTest, TestOrientationAppliesOneRotation) {
    LigandSearchModel m = HemeInHost();
    LigandSearchResult r;
    Capture([&]() {
        SelectShellPeaks(m, 1);
        // One rotation is no hundredth of the grid count: no progress.
        r = LigandRotationSearch(m, true, kDegrees, 1, [](int, int) { ADD_FAILURE() << "progress"; });
    });
    EXPECT_EQ(r.Rotations, 1);
    EXPECT_EQ(r.BestTrial, 1);
    EXPECT_EQ(r.Score, 25);
    EXPECT_LT(r.DistanceSum, 25 * 0.08f);
    const std::string text = Listing();
    EXPECT_NE(text.find(" Number of rotations applied =        1"), std::string::npos);
    EXPECT_NE(text.find(" Best angles      =    40.00   70.00  200.00"), std::string::npos);
}
