// The density-histogram library: reading hist.lib and matching the
// protein densities of a map to the library histogram.
#include <fstream>
#include <random>

#include "DensityTestSupport.h"
#include "core/data/EdmControl.h"
#include "core/util/FortranFormat.h"

namespace densitytest {
namespace {

struct Library {
    std::vector<float> res, lo, hi;
    std::vector<std::vector<float>> cols; // cols[k][i-1]
};

// The file in the fixed columns of hist.lib.
std::string LibraryText(const Library& L) {
    const int N = static_cast<int>(L.res.size()), M = static_cast<int>(L.cols[0].size());
    std::string t = "HLIB" + FormatI(N, 4) + FormatI(M, 4) + "\n";
    const std::vector<float>* rows[] = {&L.res, &L.lo, &L.hi, &L.res, &L.res};
    const char* labels[] = {"RESO", "RMIN", "RMAX", "ROW4", "ROW5"};
    for (int r = 0; r < 5; ++r) {
        t += labels[r];
        for (float v : *rows[r]) t += FormatF(v, 7, 3);
        t += "\n";
    }
    t += "NMOD   1" + FormatI(M, 4) + "\n";
    for (int i = 0; i < M; ++i) {
        for (int k = 0; k < N; ++k) t += FormatF(L.cols[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)], 7, 5);
        t += "\n";
    }
    return t;
}

class HistogramTest : public DensityTest {
protected:
    std::string Write(const std::string& text) {
        path_ = ::testing::TempDir() + "hist_test.lib";
        std::ofstream(path_) << text;
        return path_;
    }
    std::string path_;
};

std::vector<float> Shape(int M, int from, int to) {
    std::vector<float> c(static_cast<std::size_t>(M), 0.0f);
    for (int i = from; i <= to; ++i) c[static_cast<std::size_t>(i - 1)] = 1.0f / static_cast<float>(to - from + 1);
    return c;
}

TEST_F(HistogramTest, ReadsTheFixedColumnsWithImpliedDecimals) {
    std::string text = "HLIB   2   3\n"
                       "RESO    600    2.5\n"
                       "RMIN  -0.40 -0.5 0\n"
                       "RMAX   1 50   2.00\n"
                       "ROW4\n"
                       "ROW5      1      2\n"
                       "XXXX   0   0\n"
                       "   0.2    0.5\n"
                       "   0.3    0.5\n"
                       "   0.5      0\n";
    ASSERT_EQ(ReadHistogramLibraryFile(Write(text)), 0);
    const auto& H = HistogramLibrary;
    EXPECT_EQ(H.libResCount, 2);
    EXPECT_EQ(H.libBinCount, 3);
    EXPECT_FLOAT_EQ(H.libResolution[0], 6.0f);   // 600 without a point: 6.00
    EXPECT_FLOAT_EQ(H.libResolution[1], 2.5f);
    EXPECT_FLOAT_EQ(H.libRhoMin[1], -0.5f);       // blanks inside a field ignored: "-0.5 0"
    EXPECT_FLOAT_EQ(H.libRhoMax[0], 1.5f);        // "1 50" reads 150, two implied decimals
    EXPECT_FLOAT_EQ(H.libRow4[0], 0.0f);
    EXPECT_FLOAT_EQ(H.libRow5[1], 0.02f);
    EXPECT_FLOAT_EQ(H.libHist(2, 1), 0.3f);
    EXPECT_FLOAT_EQ(H.libHist(3, 2), 0.0f);
}

TEST_F(HistogramTest, RefusesBadLibrariesNamingFileAndLine) {
    const Library good{{4, 2}, {-0.4f, -0.5f}, {1.5f, 2}, {Shape(4, 1, 4), Shape(4, 1, 4)}};
    const std::string ok = LibraryText(good);
    struct Case {
        const char* what;
        std::string text;
        int line;
    };
    std::string bad = ok;
    bad.replace(bad.find("RMAX") + 4, 7, "  1.x.5");
    std::string truncated = ok.substr(0, ok.rfind('\n', ok.size() - 2) + 1);
    const Case cases[] = {
        {"19 resolutions", "HLIB  19  10\n", 1},
        {"201 bins", "HLIB   2 201\n", 1},
        {"1 bin", "HLIB   2   1\n", 1},
        {"counts unreadable", "HLIB   a   b\n", 1},
        {"unparsable value", bad, 4},
        {"file ends in the bin rows", truncated, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string p = Write(c.text);
        EXPECT_EQ(ReadHistogramLibraryFile(p), -1);
        EXPECT_NE(Listing().find(p + ", line " + std::to_string(c.line) + ":"), std::string::npos) << Listing();
        EXPECT_EQ(HistogramLibrary.libBinCount, 0);
    }
    EXPECT_EQ(ReadHistogramLibraryFile(::testing::TempDir() + "no_such_hist.lib"), -1);
    EXPECT_NE(Listing().find("no_such_hist.lib, line 0: the file cannot be opened"), std::string::npos);
}

// The library column pair and density range chosen for the map's
// resolution, and the matched histogram equal to the interpolated one.
TEST_F(HistogramTest, MatchesTheInterpolatedLibraryHistogram) {
    const int M = 40;
    Library L{{6, 4, 2}, {-0.2f, -0.3f, -0.4f}, {0.8f, 1.0f, 1.2f}, {Shape(M, 1, 20), Shape(M, 1, 39), Shape(M, 20, 39)}};
    struct Case {
        const char* what;
        float X;
        int c1, c2;
        float t;
        int range;
    };
    const Case cases[] = {
        {"coarser than every entry: column 1, range of entry 2", 7, 1, 2, 0, 2},
        {"between entries 1 and 2", 5, 1, 2, 0.5f, 2},
        {"equal to entry 2 moves on to the pair 2, 3", 4, 2, 3, 0, 3},
        {"finer than every entry: column 3 alone", 1, 2, 3, 1, 3},
    };
    Grid(32, 32, 16);
    const float V = CrystalData.volume;
    std::mt19937 gen(7);
    std::normal_distribution<float> noise(0.0f, 50.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ReadHistogramLibraryFile(Write(LibraryText(L))), 0);
        ReflLimits.MaxS2 = 0.25f / (c.X * c.X);
        for (std::size_t p = 0; p < Points(); ++p) {
            Mappa.MapCurrent.data()[p] = noise(gen);
            Mappa.MapThird.data()[p] = p % 4 == 0 ? 50.0f : 100.0f;
        }
        Grid3 before = Mappa.MapCurrent;
        HistogramMatching(Mappa.MapCurrent, Mappa.MapThird);
        EXPECT_FLOAT_EQ(EdmControl.ProteinPointCount, 0.75f * static_cast<float>(Points()));
        // Expected distribution: the interpolated columns on the chosen range.
        const float lo = L.lo[static_cast<std::size_t>(c.range - 1)], hi = L.hi[static_cast<std::size_t>(c.range - 1)];
        const float wc = (hi - lo) / static_cast<float>(M - 1);
        std::vector<double> cum(static_cast<std::size_t>(M) + 1, 0.0);
        double binMax = 0;
        for (int i = 1; i <= M; ++i) {
            const double h = (1 - c.t) * L.cols[static_cast<std::size_t>(c.c1 - 1)][static_cast<std::size_t>(i - 1)] +
                             c.t * L.cols[static_cast<std::size_t>(c.c2 - 1)][static_cast<std::size_t>(i - 1)];
            cum[static_cast<std::size_t>(i)] = cum[static_cast<std::size_t>(i - 1)] + h;
            binMax = std::max(binMax, h);
        }
        std::vector<double> got(static_cast<std::size_t>(M) + 1, 0.0);
        double n = 0;
        for (std::size_t p = 0; p < Points(); ++p) {
            if (Mappa.MapThird.data()[p] != 100.0f) {
                ASSERT_EQ(Mappa.MapCurrent.data()[p], before.data()[p]);
                continue;
            }
            const float rho = Mappa.MapCurrent.data()[p] / V;
            ASSERT_GE(rho, lo - 1e-4f);
            ASSERT_LE(rho, hi + 1e-4f);
            const int b = std::clamp(static_cast<int>((rho - lo) / wc) + 1, 1, M);
            got[static_cast<std::size_t>(b)] += 1;
            n += 1;
        }
        double acc = 0, worst = 0;
        for (int i = 1; i <= M; ++i) {
            acc += got[static_cast<std::size_t>(i)] / n;
            worst = std::max(worst, std::fabs(acc - cum[static_cast<std::size_t>(i)]));
        }
        EXPECT_LE(worst, binMax + 1e-3);
    }
}

// Output level 4: rows of the three histograms every M/10 bins, no heading.
TEST_F(HistogramTest, ListsTheHistogramRowsAtOutputLevelFour) {
    const int M = 25;
    Grid(4, 4, 4);
    ReflLimits.MaxS2 = 0.25f / 9.0f;
    ASSERT_EQ(ReadHistogramLibraryFile(Write(LibraryText({{4, 2}, {-0.4f, -0.5f}, {1.5f, 2}, {Shape(M, 1, 24), Shape(M, 1, 24)}}))), 0);
    for (std::size_t p = 0; p < Points(); ++p) Mappa.MapCurrent.data()[p] = static_cast<float>(p);
    Mappa.MapThird.fill(100.0f);
    DensityInputs.OutputLevel = 4;
    const std::size_t before = Listing().size();
    HistogramMatching(Mappa.MapCurrent, Mappa.MapThird);
    const std::string rows = Listing().substr(before);
    // Values 0..63 in bins of 63/24: bin 1 holds 0, 1, 2. Step 2, (25 + 1) / 2 = 13 rows of 1X F9.3 2X F10.6 3X F9.3 2X F10.6 2X F10.6.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 13);
    EXPECT_EQ(rows.substr(0, 1 + 9 + 2 + 10 + 3 + 9 + 2 + 10 + 2 + 10 + 1),
              " " + FormatF(0.0, 9, 3) + "  " + FormatF(3.0 / 64, 10, 6) + "   " + FormatF(-0.5, 9, 3) + "  " +
                  FormatF(1.0 / 24, 10, 6) + "  " + rows.substr(1 + 9 + 2 + 10 + 3 + 9 + 2 + 10 + 2, 10) + "\n");
}

TEST_F(HistogramTest, LeavesTheMapWhenNothingCanBeMatched) {
    const int M = 10;
    Grid(4, 4, 4);
    ReflLimits.MaxS2 = 0.25f / 9.0f;
    struct Case {
        const char* what;
        Library lib;
        float code;
        const char* message;
    };
    const Case cases[] = {
        {"no protein point", {{4, 2}, {-0.4f, -0.5f}, {1.5f, 2}, {Shape(M, 1, 9), Shape(M, 1, 9)}}, 50,
         "no protein grid point; map unchanged"},
        {"empty library columns",
         {{4, 2}, {-0.4f, -0.5f}, {1.5f, 2}, {std::vector<float>(M, 0.0f), std::vector<float>(M, 0.0f)}}, 100,
         "the library histogram is empty at this resolution; map unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ReadHistogramLibraryFile(Write(LibraryText(c.lib))), 0);
        for (std::size_t p = 0; p < Points(); ++p) Mappa.MapCurrent.data()[p] = static_cast<float>(p);
        Mappa.MapThird.fill(c.code);
        HistogramMatching(Mappa.MapCurrent, Mappa.MapThird);
        for (std::size_t p = 0; p < Points(); ++p) ASSERT_EQ(Mappa.MapCurrent.data()[p], static_cast<float>(p));
        EXPECT_NE(Listing().find(c.message), std::string::npos);
    }
}

} // namespace
} // namespace densitytest
