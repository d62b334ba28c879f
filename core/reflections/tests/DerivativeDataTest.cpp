// Native and derivative data through a whole data section: reading (free
// format, a given format, MTZ columns by label), merging, the stored list,
// the working set and the heavy-atom section, against a derivative with a
// known heavy atom made by python3-cctbx.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "ReflTestSupport.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/DataDirectives.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/ReflectionReader.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/HeavyAtomData.h"
#include "core/reflections/Normalisation.h"
#include "core/reflections/StoredList.h"
#include "core/reflections/Wilson.h"
#include "core/reflections/WorkFile.h"

using namespace vek;
using namespace refltest;

namespace {

struct DerivTruth {
    std::vector<std::string> directives;
    int unique = 0, rows = 0, heavyPerAu = 0;
    float occupancy = 0;
};

DerivTruth ReadDerivTruth() {
    DerivTruth t;
    std::ifstream in(Fixture("deriv_p212121.truth"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("N ", 0) == 0) t.unique = std::stoi(line.substr(2));
        else if (line.rfind("R ", 0) == 0) t.rows = std::stoi(line.substr(2));
        else if (line.rfind("H ", 0) == 0) t.heavyPerAu = std::stoi(line.substr(2));
        else if (line.rfind("Q ", 0) == 0) t.occupancy = std::stof(line.substr(2));
        else t.directives.push_back(line);
    }
    return t;
}

struct FileRow {
    int h, k, l;
    float fn, sn, fd, sd;
};

std::vector<FileRow> ReadRows() {
    std::vector<FileRow> rows;
    std::ifstream in(Fixture("deriv_p212121.hkl"));
    FileRow r{};
    while (in >> r.h >> r.k >> r.l >> r.fn >> r.sn >> r.fd >> r.sd) rows.push_back(r);
    return rows;
}

class DerivativeData : public DataStoreTest {
protected:
    void SetUp() override {
        DataStoreTest::SetUp();
        HeavyAtomData.Reset();
    }
    void TearDown() override {
        ReflectionDataState = 0;
        DataStoreTest::TearDown();
    }
    std::string WriteText(const std::string& name, const std::string& text) {
        const std::string path = std::string(::testing::TempDir()) + name;
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(DerivativeData, WholeSectionEstimatesTheKnownHeavyAtom) {
    const DerivTruth t = ReadDerivTruth();
    ASSERT_GT(t.unique, 2000);
    const std::vector<FileRow> file = ReadRows();
    ASSERT_EQ(static_cast<int>(file.size()), t.rows);
    struct Case {
        const char* name;
        std::vector<std::string> source;
    } cases[] = {
        {"free format", {"fobs", "form free", "refl " + Fixture("deriv_p212121.hkl")}},
        {"given format", {"fobs", "form (3i5,f11.3,f9.3,f11.3,f9.3)", "refl " + Fixture("deriv_p212121.hkl")}},
        {"MTZ by label", {"mtz " + Fixture("deriv_p212121.mtz"), "lab H K L FP SIGFP FPH SIGFPH"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {
            TearDown();
            SetUp();
        }
        std::vector<std::string> lines = t.directives;
        lines.insert(lines.end(), c.source.begin(), c.source.end());
        lines.push_back("noex");
        int status = 0;
        RunDataSection(lines, status);
        ASSERT_EQ(status, 0) << Listing();
        const auto& C = ReflectionCounts;
        EXPECT_EQ(C.DerivativeKind, 2);
        EXPECT_EQ(ReadingStatistics.NInput, t.rows);
        EXPECT_EQ(ReadingStatistics.NEquivalents, t.rows - t.unique);
        EXPECT_EQ(C.nrefl, t.unique);

        // The stored list and the working set hold the derivative columns.
        EXPECT_GE(ReflectionStoreSize.ExtraColumnCount, 1);
        EXPECT_EQ(C.DataSetCount, 2);
        ASSERT_TRUE(RiflessiNew.RnDerivative1.allocated());
        ASSERT_TRUE(Riflessi.GroupBAllocated());
        ASSERT_TRUE(RiflessiHoldsDerivatives(C.nrefl, 1));

        // The heavy-atom section ran on them: the derivative's scale and B
        // against the native (observed scales 4 and 2.5, B 2 higher), one Hg
        // per asymmetric unit at occupancy 0.8.
        const auto& d = HeavyAtomData;
        ASSERT_EQ(d.nrefl, t.unique);
        ASSERT_EQ(d.NDeriv, 1);
        EXPECT_NEAR(d.KDeriv / d.KNative, 2.5f / 4.0f, 0.1f * 2.5f / 4.0f);
        EXPECT_NEAR(d.BDeriv - d.BNative, 2.0f, 1.0f);
        EXPECT_GE(d.NHeavyAU, t.heavyPerAu / 1.5f);
        EXPECT_LE(d.NHeavyAU, t.heavyPerAu * 1.5f);
        EXPECT_LE(d.OccHeavy, 1.0f);
        EXPECT_NE(Listing().find("Derivative"), std::string::npos);
        // No Wilson plot of the native alone.
        EXPECT_EQ(Listing().find("WILSON PLOT"), std::string::npos);

        // Every derivative amplitude is the first measurement of its
        // reflection in the file, on the derivative's scale: one ratio for
        // all; a reflection without a derivative value stays unmeasured.
        std::map<int32_t, float> firstDeriv;
        for (const auto& r : file) {
            int h = r.h, k = r.k, l = r.l, shift, code, sign, same, outside;
            float s2;
            ReflectionSymmetryInfo(0, h, k, l, shift, code, sign, same, s2, outside);
            firstDeriv.emplace(HklKey(h, k, l), r.fd);
        }
        const float rootKd = std::sqrt(d.KDeriv);
        int unmeasured = 0, expectedUnmeasured = 0;
        for (const auto& [key, fd] : firstDeriv) expectedUnmeasured += fd < 0 ? 1 : 0;
        for (int i = 1; i <= d.nrefl; ++i) {
            const auto it = firstDeriv.find(HklKey(d.H(i), d.K(i), d.L(i)));
            ASSERT_NE(it, firstDeriv.end()) << d.H(i) << " " << d.K(i) << " " << d.L(i);
            if (it->second < 0) {
                EXPECT_LT(d.FDeriv(i, 1), 0.0f);
                ++unmeasured;
            } else {
                ASSERT_NEAR(d.FDeriv(i, 1), it->second * rootKd, 2e-3f * it->second * rootKd + 1e-3f) << i;
            }
        }
        EXPECT_EQ(unmeasured, expectedUnmeasured);
        EXPECT_GT(unmeasured, 0);

        // A selection load of the derivative: its |FH|, sigma and E_H in
        // place of the native values, every reflection selected (70 % in
        // the leading block), and the counts of its heavy-atom plot.
        std::map<int32_t, int> byKey;
        for (int i = 1; i <= d.nrefl; ++i) byKey[HklKey(d.H(i), d.K(i), d.L(i))] = i;
        int loaded = 0;
        LoadReflectionArrays(loaded, 3);
        ASSERT_EQ(loaded, 0);
        EXPECT_EQ(LoaderResults.NSelected, static_cast<int>(0.7 * C.NStored));
        EXPECT_EQ(C.WilsonK, d.DerivStats(1)[4]);
        EXPECT_EQ(C.WilsonB, d.DerivStats(1)[3]);
        EXPECT_EQ(C.NPhasing, static_cast<int>(d.DerivStats(1)[0]));
        for (int p = 1; p <= C.nrefl; ++p) {
            const auto pp = static_cast<std::size_t>(p);
            const auto it = byKey.find(HklKey(Riflessi.hkl(1, pp), Riflessi.hkl(2, pp), Riflessi.hkl(3, pp)));
            ASSERT_NE(it, byKey.end());
            ASSERT_FLOAT_EQ(Riflessi.fObs(pp), d.FhEst(it->second, 1)) << p;
            ASSERT_FLOAT_EQ(Riflessi.sigmaF(pp), d.SigFhEst(it->second, 1)) << p;
            ASSERT_FLOAT_EQ(Riflessi.eObs(pp), d.EhDeriv(it->second, 1)) << p;
        }
    }
}

TEST_F(DerivativeData, FaultsInDerivativeInputAreNamed) {
    const std::string fine = "   1   2   3  100.0  2.0  120.0  3.0\n";
    const std::string shortLine = WriteText("short.hkl", fine + "   1   2   4  100.0  2.0  120.0\n");
    const std::string textLine = WriteText("text.hkl", fine + "   1   2   4  100.0  2.0  abc  3.0\n");
    const std::string nativeOnly = WriteText("native.hkl", "   1   2   3  100.0  2.0\n");
    const std::vector<std::string> head = {"cell 40 50 60 90 90 90", "cont C 100", "der hg 4"};
    struct Case {
        std::vector<std::string> extra;
        std::string text;
    } cases[] = {
        {{"spac p 21 21 21", "form free", "refl " + shortLine}, "derivative columns of file " + shortLine + " line number 2"},
        {{"spac p 21 21 21", "form free", "refl " + textLine}, "derivative columns of file " + textLine + " line number 2"},
        {{"spac p 21 21 21", "form (3i4,2f7.1)", "refl " + nativeOnly}, "has no fields for the value and sigma of 1 derivative"},
        {{"spac p 21 21 21", "mtz " + Fixture("deriv_p212121.mtz")}, "Derivative data need a lab line"},
        {{"spac p 21 21 21", "mtz " + Fixture("deriv_p212121.mtz"), "lab H K L FP SIGFP FPHX SIGFPH"}, "Label not found in MTZ file: FPHX"},
        {{"form free", "refl " + nativeOnly}, "Derivative data need the space group symbol"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> lines = head;
        lines.insert(lines.end(), c.extra.begin(), c.extra.end());
        int status = 0;
        RunDataSection(lines, status);
        EXPECT_EQ(status, -1);
        EXPECT_NE(Flat().find(c.text), std::string::npos) << Listing();
        TearDown();
        SetUp();
    }
}

TEST_F(DerivativeData, ReaderKeepsDerivativeWordsAndDropsNegativeNative) {
    // Work-file words of derivative data: value, sigma, 0 per derivative.
    // A negative native value drops the reflection; a negative derivative
    // value stays (unmeasured in that derivative); squared amplitudes of
    // the derivatives become amplitudes as the native ones do.
    const std::string path = WriteText("neg.hkl",
                                       "   1   2   3  100.0  2.0  120.0  3.0   50.0  1.0\n"
                                       "   2   2   3   -5.0  2.0  120.0  3.0   60.0  1.0\n"
                                       "   3   2   3   80.0  2.0   -1.0  0.0   70.0  1.0\n");
    struct Case {
        const char* kind;
        float der1, sig1, der2;
    } cases[] = {{"fobs", 120.0f, 3.0f, 50.0f}, {"fosq", std::sqrt(120.0f), 3.0f / (2.0f * std::sqrt(120.0f)), std::sqrt(50.0f)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        int status = 0;
        const int state = ReadDataDirectives({"cell 40 50 60 90 90 90", "spac p 21 21 21", "cont C 100", "der hg 4", "der pt 2", "form free",
                            c.kind, "refl " + path},
                           status);
        ASSERT_EQ(status, 0) << Listing();
        ASSERT_EQ(state, 2);
        std::string format = DataSettings.ReflectionFormat;
        int count = 0;
        status = 0;
        ReadReflectionFile(format, count, status, 0);
        ASSERT_EQ(status, 0) << Listing();
        EXPECT_EQ(ReflectionWorkFile.wordsPerEntry, 14);
        EXPECT_EQ(ReflectionWorkFile.EntriesPerRecord(), 36);
        ASSERT_EQ(ReflectionWorkFile.entries.size(), 2u);
        EXPECT_EQ(ReadingStatistics.NNegative, 0);
        const auto& a = ReflectionWorkFile.entries[0];
        EXPECT_FLOAT_EQ(a.der[0], c.der1);
        EXPECT_FLOAT_EQ(a.der[1], c.sig1);
        EXPECT_EQ(a.der[2], 0.0f);
        EXPECT_FLOAT_EQ(a.der[3], c.der2);
        EXPECT_EQ(ReflectionWorkFile.entries[1].der[0], -1.0f);
        TearDown();
        SetUp();
    }
}

TEST_F(DerivativeData, GuessedFormatCoversTheDerivativeColumns) {
    const std::string path = WriteText("guess.hkl", ">comment\n   1   2   3   100.00    2.00   120.00    3.00\n"
                                                    "   1   2   4    90.00    1.00   110.00    2.50\n");
    int status = 0;
    ASSERT_EQ(ReadDataDirectives({"cell 40 50 60 90 90 90", "spac p 21 21 21", "cont C 100", "der hg 4", "fobs", "refl " + path},
                                 status),
              2);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(GuessReflectionFormat(path), "(3i4,f9.2,f8.2,f9.2,f8.2)");
    DataSettings.FormatGuess = 1;
    std::string format = DataSettings.ReflectionFormat;
    int count = 0;
    ReadReflectionFile(format, count, status, 0);
    ASSERT_EQ(status, 0) << Listing();
    ASSERT_EQ(ReflectionWorkFile.entries.size(), 2u);
    EXPECT_FLOAT_EQ(ReflectionWorkFile.entries[1].der[0], 110.0f);
    EXPECT_FLOAT_EQ(ReflectionWorkFile.entries[1].der[1], 2.5f);
}

} // namespace
