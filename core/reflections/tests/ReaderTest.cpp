#include <algorithm>
#include <cmath>
#include <fstream>
#include <unistd.h>

#include "ReflTestSupport.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/Merging.h"
#include "core/reflections/ReflectionReader.h"
#include "core/reflections/WorkFile.h"
#include "core/util/FortranFormat.h"
#include "core/util/Text.h"

using namespace vek;
using namespace refltest;

namespace {

class Reader : public QuietListing {
protected:
    void SetUp() override {
        QuietListing::SetUp();
        DataSettings.Reset();
        ReadingStatistics.Reset();
        ReflectionWorkFile.Clear();
        // One file per process: ctest runs the cases of this suite in parallel.
        path_ = std::string(::testing::TempDir()) + "refl_reader_test_" + std::to_string(::getpid()) + ".hkl";
    }
    void Write(const std::string& text) {
        std::ofstream out(path_);
        out << text;
        DataSettings.ReflectionFileName = Padded(path_, 256);
    }
    int Read(const std::string& format = "(3i4,2f8.2)", int mode = 0) {
        std::string f = Padded(format, 80);
        int count = 0, status = 0;
        ReadReflectionFile(f, count, status, mode);
        return status;
    }
    const WorkEntry& Entry(std::size_t i) const { return ReflectionWorkFile.entries.at(i); }
    std::string path_;
};

} // namespace

TEST_F(Reader, FormatIsGuessedFromTheFirstDataLine) {
    struct Case { const char* text; const char* format; int sigma; } cases[] = {
        {">comment\n   1   2   3   123.45    2.30\n", "(3i4,f9.2,f8.2)", 1},
        {"   1   2   3   123.45\n", "(3i4,f9.2)", 0},
        {"   1   2   3  123.45  2.30\n", "(3i4,f8.2,f6.2)", 1},
        {"   1   2   3  123.45    2.30\n", "(3i4,2f8.2)", 1},
        {"  1   2   3 12.5 1.0\n", "(i3,i4,i4,f5.1,f4.1)", 1},
        {">only comments\n", "(3i4,2f8.2)", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DataSettings.SigmaState = 1;
        Write(c.text);
        EXPECT_EQ(GuessReflectionFormat(path_), c.format);
        EXPECT_EQ(DataSettings.SigmaState, c.sigma);
    }
}

TEST_F(Reader, ValuesSigmasAndEndMarkers) {
    UseSpaceGroup("p 1");
    DataSettings.AmplitudeKind = 2;
    Write("   1   0   0  100.00   10.00\n"
          "   2   0   0    4.00   10.00\n"
          "   3   0   0   -5.00    2.00\n"
          "   4   0   0    0.00    0.00\n"
          "   5   0   0   10.00   -1.00\n"
          " 600   0   0   10.00    1.00\n"
          "   0   0   0    0.00    0.00\n"
          "   6   0   0   10.00    1.00\n");
    ASSERT_EQ(Read(), 0);
    ASSERT_EQ(ReflectionWorkFile.entries.size(), 4u);
    EXPECT_FLOAT_EQ(Entry(0).f, 10.0f); // I 100 sigma 10: F 10, sigma(F) 0.5
    EXPECT_FLOAT_EQ(Entry(0).sigF, 0.5f);
    EXPECT_FLOAT_EQ(Entry(1).f, 2.0f);  // I 4 < sigma 10: sigma(F) = 5
    EXPECT_FLOAT_EQ(Entry(1).sigF, 5.0f);
    EXPECT_FLOAT_EQ(Entry(2).f, 0.0f);  // negative: 0 with its own sigma
    EXPECT_FLOAT_EQ(Entry(2).i, 0.0f);
    EXPECT_FLOAT_EQ(Entry(2).sigF, 1.0f); // sigma(I) 2 kept: sigma(F) = 2/2
    EXPECT_FLOAT_EQ(Entry(3).sigI, 1.0f); // zero value: sigma 1
    EXPECT_EQ(ReadingStatistics.NNegative, 1);
    EXPECT_EQ(ReadingStatistics.NRejectedSigma, 1);
    EXPECT_EQ(ReadingStatistics.NRejectedIndex, 1);
    EXPECT_EQ(ReadingStatistics.NInput, 6); // the end marker stops the reading
}

TEST_F(Reader, AbsencesTransformAndLimits) {
    UseSpaceGroup("p 21 21 21");
    DataSettings.AmplitudeKind = 1;
    std::string text;
    for (int l = 1; l <= 25; l += 2) text += "   0   0" + std::string(l < 10 ? "   " : "  ") + std::to_string(l) + "   10.00    1.00\n";
    text += "   1   2   3   10.00    1.00\n";
    Write(text);
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(ReadingStatistics.NAbsent, 13);
    ASSERT_EQ(ReadingStatistics.AbsentList.size(), 11u);
    EXPECT_EQ(ReadingStatistics.AbsentList[10][0], -9999);
    EXPECT_EQ(ReadingStatistics.AbsentSigmaCounts[10], 13); // 10 > 5 sigma
    EXPECT_EQ(ReflectionWorkFile.entries.size(), 1u);
    // Mode 1 keeps the absent ones.
    ASSERT_EQ(Read("(3i4,2f8.2)", 1), 0);
    EXPECT_EQ(ReflectionWorkFile.entries.size(), 14u);
    // The index transformation swaps h and k and negates l.
    UseSpaceGroup("p 1");
    DataSettings.IndexTransform = {0, 1, 0, 1, 0, 0, 0, 0, -1};
    DataSettings.IndexTransformOn = 1;
    Write("   1   2   3   10.00    1.00\n");
    ASSERT_EQ(Read(), 0);
    int h, k, l;
    UnpackHklKey(Entry(0).key, h, k, l);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(k, 1);
    EXPECT_EQ(l, -3);
    // Resolution limits: d = 10/h in a 10 A cubic cell.
    DataSettings.IndexTransformOn = 0;
    UseCell(10, 10, 10, 90, 90, 90);
    DataSettings.ResolutionLimit = 1.0f;
    DataSettings.LowResolutionLimit = 4.0f;
    Write("   2   0   0   10.00    1.00\n   5   0   0   10.00    1.00\n  11   0   0   10.00    1.00\n");
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(ReflectionWorkFile.entries.size(), 1u);
    EXPECT_EQ(ReadingStatistics.NBeyondLimit, 1);
    EXPECT_EQ(ReadingStatistics.NBelowLowLimit, 1);
}

TEST_F(Reader, BadFilesAreReportedWithFileAndLine) {
    UseSpaceGroup("p 1");
    struct Case { const char* text; const char* format; const char* message; } cases[] = {
        {"   1   2   3   10.00    1.00\n   1   x   3   10.00    1.00\n", "(3i4,2f8.2)", "line number 2"},
        {"1 2 3 10.0\n", "free", "line number 1"},
        {">just a comment\n", "(3i4,2f8.2)", "EOF on channel"},
        {"   0   0   0    0.00    0.00\n", "(3i4,2f8.2)", "Problems reading reflections."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Write(c.text);
        EXPECT_EQ(Read(c.format), -1);
        EXPECT_NE(Flat().find(c.message), std::string::npos) << Listing();
    }
}

// Two equivalents in P 1 21 1 merge into one with the weighted mean; the
// second keeps its negative amplitude.
TEST_F(Reader, EquivalentsMergeWithTheirAgreement) {
    UseSpaceGroup("p 1 21 1");
    DataSettings.AmplitudeKind = 1;
    Write("   1   2   3   10.00    1.00\n  -1   2  -3   12.00    1.00\n   2   1   1    5.00    1.00\n");
    std::string f = Padded("(3i4,2f8.2)", 80);
    int count = 0, status = 0, independent = 0;
    ReadAndMergeReflections(f, count, status, independent);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(independent, 2);
    EXPECT_EQ(ReadingStatistics.NEquivalents, 1);
    EXPECT_FLOAT_EQ(Entry(0).f, 11.0f);
    EXPECT_LT(Entry(1).f, 0.0f);
    EXPECT_NEAR(MergeResults.Rint, 100.0 * 2.0 / 22.0, 1e-4);
}

// A negative measurement among the equivalents of a reflection is one weak
// observation: the merged amplitude stays near the plain mean of the group
// instead of being pulled to 0 by a tiny sigma.
TEST_F(Reader, NegativeObservationsKeepTheirWeightInTheMerge) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> obs; // I, sigma(I) of the equivalents
        float lo, hi;                             // range of the merged F
    } cases[] = {
        {"strong group, one negative", {{400, 20}, {360, 20}, {-30, 25}, {420, 25}}, 13.0f, 21.0f},
        {"weak group, one negative", {{9, 6}, {16, 6}, {-4, 6}}, 2.0f, 4.0f},
        {"weak group, two negatives", {{25, 8}, {-6, 8}, {-2, 8}}, 1.0f, 5.0f},
        {"only negatives", {{-6, 8}, {-2, 8}}, 0.0f, 0.001f},
    };
    UseSpaceGroup("p 1 21 1");
    DataSettings.AmplitudeKind = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReflectionWorkFile.Clear();
        std::string text;
        const char* idx[] = {"   1   2   3", "  -1   2  -3", "   1  -2   3", "  -1  -2  -3"};
        double plain = 0;
        for (std::size_t j = 0; j < c.obs.size(); ++j) {
            text += std::string(idx[j]) + FormatF(c.obs[j].first, 8, 2) + FormatF(c.obs[j].second, 8, 2) + "\n";
            plain += std::sqrt(std::max(0.0f, c.obs[j].first));
        }
        plain /= static_cast<double>(c.obs.size());
        text += "   2   1   1  100.00    5.00\n";
        Write(text);
        std::string f = Padded("(3i4,2f8.2)", 80);
        int count = 0, status = 0, independent = 0;
        ReadAndMergeReflections(f, count, status, independent);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(independent, 2);
        EXPECT_GE(Entry(0).f, c.lo) << "plain mean " << plain;
        EXPECT_LE(Entry(0).f, c.hi) << "plain mean " << plain;
        EXPECT_GT(Entry(0).sigF, 0.0f);
    }
}

// Faults of reflection files: blank lines are read past (a trailer after
// them stops the reading with a warning), indices must be whole numbers,
// values must stay in range and a stray reflection far beyond the others
// is refused; every message names the file and the line.
TEST_F(Reader, DamagedFilesAreReportedWithFileAndLine) {
    const std::string five = "   1   0   0   10.00    1.00\n   0   1   0   11.00    1.00\n   0   0   1   12.00    1.00\n"
                             "   1   1   0   13.00    1.00\n   0   1   1   14.00    1.00\n";
    std::string many;
    for (int h = 1; h <= 20; ++h) many += "   " + std::to_string(h % 4) + "   " + std::to_string(h / 4) + "   1   10.00    1.00\n";
    const struct {
        const char* name;
        std::string text;
        const char* format;
        int status;
        std::size_t entries;
        const char* message;
    } cases[] = {
        {"blank line inside, fixed format", five.substr(0, 87) + "\n\n" + five.substr(87), "(3i4,2f8.2)", 0, 5, ""},
        {"blank line inside, free format", "1 0 0 10 1\n0 1 0 11 1\n   \n0 0 1 12 1\n", "free", 0, 3, ""},
        {"trailer after a blank line", five + "\nend of the data\n", "(3i4,2f8.2)", 0, 5,
         "reading stopped at line 7, which follows the blank line 6 and holds no reflection; 5 reflections read"},
        {"real numbers as indices", "1 0 0 10 1\n1.5 0 0 10 1\n", "free", -1, 0, ", line 2: the indices h, k, l must be whole numbers"},
        {"index beyond any integer", "1 0 0 10 1\n0 1 0 11 1\n3e12 0 0 10 1\n", "free", -1, 0, ", line 3: the indices"},
        {"huge intensity", "1 0 0 1e38 1\n", "free", -1, 0, ", line 1: value or sigma out of range for reflection 1 0 0"},
        {"infinite sigma", "1 0 0 10 1\n0 1 0 10 1e39\n", "free", -1, 0, ", line 2: value or sigma out of range"},
        {"value beyond single precision", "1 0 0 10 1\n0 1 0 1e300 1\n", "free", -1, 0, ", line 2: value or sigma out of range"},
        {"stray reflection", many + " 511 511 511   10.00    1.00\n", "(3i4,2f8.2)", -1, 0,
         ", line 21: reflection 511 511 511 lies far beyond the resolution of the other 20 reflections"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingStatistics.Reset();
        ReflectionWorkFile.Clear();
        UseCell(10, 10, 10, 90, 90, 90);
        UseSpaceGroup("p 1");
        DataSettings.SigmaState = 1;
        Write(c.text);
        const int status = Read(c.format);
        EXPECT_EQ(status, c.status) << Listing();
        if (c.status == 0) EXPECT_EQ(ReflectionWorkFile.entries.size(), c.entries);
        if (*c.message) {
            EXPECT_NE(Flat().find(c.message), std::string::npos) << Flat();
            EXPECT_NE(Flat().find(path_), std::string::npos);
        }
    }
}
