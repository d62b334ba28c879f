#include <ccp4/cmtzlib.h>

#include <cmath>
#include <map>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include "ReflTestSupport.h"
#include "core/data/Allocation.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/MtzWriting.h"
#include "core/reflections/Normalisation.h"
#include "core/reflections/PseudoTranslation.h"
#include "core/reflections/StoredList.h"
#include "core/reflections/Summary.h"
#include "core/reflections/Wilson.h"
#include "core/util/FortranFormat.h"

using namespace vek;
using namespace refltest;

namespace {

struct Truth {
    std::vector<std::string> lines; // cell, spac, cont
    float b = 0, k = 0;
    int generated = 0;
};

Truth ReadTruth(const std::string& name) {
    Truth t;
    std::ifstream in(Fixture(name + ".truth"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("B ", 0) == 0) t.b = std::stof(line.substr(2));
        else if (line.rfind("K ", 0) == 0) t.k = std::stof(line.substr(2));
        else if (line.rfind("G ", 0) == 0) t.generated = std::stoi(line.substr(2));
        else t.lines.push_back(line);
    }
    return t;
}

class DataSection : public DataStoreTest {
protected:
    int Run(const std::string& name, std::vector<std::string> extra) {
        const Truth t = ReadTruth(name);
        std::vector<std::string> lines = t.lines;
        for (auto& l : extra) lines.push_back(l);
        lines.push_back("refl " + Fixture(name + ".hkl"));
        int status = 0;
        RunDataSection(lines, status);
        return status;
    }
    // Mean E^2 of the measured reflections in shells of equal count.
    static std::vector<double> ShellMeansE2(int shells) {
        const int n = ReflectionCounts.nrefl;
        std::vector<std::pair<float, float>> v;
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            v.emplace_back(Riflessi.sinTheta2(ii), Riflessi.eObs(ii));
        }
        std::sort(v.begin(), v.end(), std::greater<>()); // finest first, as the renormalisation divides
        std::vector<double> m;
        const int per = n / shells;
        for (int s = 0; s < shells; ++s) {
            double sum = 0;
            int c = 0;
            for (int i = s * per; i < (s == shells - 1 ? n : (s + 1) * per); ++i, ++c) sum += v[static_cast<std::size_t>(i)].second * v[static_cast<std::size_t>(i)].second;
            m.push_back(sum / c);
        }
        return m;
    }
};

} // namespace

// Random structures with a known overall B and scale: the Wilson plot gets
// both back, and the E values have the moments of their distribution.
TEST_F(DataSection, WilsonPlotRecoversTheKnownScaleAndB) {
    // Random structures with a 1.3 A minimum distance fall below the Wilson
    // expectation at low resolution (no short interatomic vectors), which
    // lifts the fitted scale by 5-19 % depending on the structure; an
    // independent fit from cctbx's form factors gives the same (fixtures
    // README). pm1_random comes out 11 % high, pm1_random2 9 %.
    struct Case { const char* name; bool centric; double kTolerance; } cases[] = {
        {"p1_random", false, 0.10}, {"pm1_random", true, 0.12}, {"pm1_random2", true, 0.10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {
            TearDown();
            SetUp();
        }
        const Truth t = ReadTruth(c.name);
        ASSERT_EQ(Run(c.name, {"fosq", "form free", "reno"}), 0) << Listing();
        EXPECT_GT(ReflectionCounts.nrefl, 2000);
        EXPECT_NEAR(ReflectionCounts.WilsonB, t.b, 0.5);
        EXPECT_NEAR(WilsonResults.firstScale / t.k, 1.0, c.kTolerance);
        // E statistics: <|E|> 0.886 acentric, 0.798 centric; <E^4> 2 and 3.
        const auto& m = EStatistics.moments;
        const double w = EStatistics.totalWeight;
        EXPECT_NEAR(m[1] / w, 1.0, 0.02);
        EXPECT_NEAR(m[0] / w, c.centric ? 0.798 : 0.886, 0.03);
        EXPECT_NEAR(m[3] / w, c.centric ? 3.0 : 2.0, c.centric ? 0.45 : 0.25);
        // Renormalised: <E^2> = 1 in every shell of equal count.
        for (double s : ShellMeansE2(NormalisationSwitches.NShell)) EXPECT_NEAR(s, 1.0, 1e-3);
        // The stored list is sorted by decreasing E and counts the strong ones.
        for (int i = 2; i <= ReflectionCounts.nrefl; ++i)
            ASSERT_GE(RiflessiNew.RnEObs(static_cast<std::size_t>(i - 1)), RiflessiNew.RnEObs(static_cast<std::size_t>(i)));
        EXPECT_GT(ReflectionCounts.NPhasing, 0);
    }
}

// Redundant P21 data in SHELX layout: the systematic absences are dropped,
// equivalents merged (3 % noise gives an Rint of a few %), and B and K come
// back from the merged set.
TEST_F(DataSection, ShelxFileIsReducedMergedAndNormalised) {
    const Truth t = ReadTruth("p21_redundant");
    ASSERT_EQ(Run("p21_redundant", {}), 0) << Listing();
    EXPECT_EQ(ReadingStatistics.NAbsent, 6);
    EXPECT_GT(ReadingStatistics.NEquivalents, 500);
    EXPECT_GT(MergeResults.Rint, 0.5f);
    EXPECT_LT(MergeResults.Rint, 5.0f);
    EXPECT_EQ(ReflectionCounts.nrefl, ReadingStatistics.NIndependent);
    EXPECT_NEAR(ReflectionCounts.WilsonB, t.b, 0.6);
    EXPECT_NEAR(WilsonResults.firstScale / t.k, 1.0, 0.12);
    // Every stored reflection is a representative: no two share indices.
    std::set<std::tuple<int, int, int>> seen;
    for (int i = 1; i <= ReflectionCounts.nrefl; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        EXPECT_TRUE(seen.emplace(RiflessiNew.RnIndices(1, ii), RiflessiNew.RnIndices(2, ii), RiflessiNew.RnIndices(3, ii)).second);
    }
    const std::string out = Listing();
    EXPECT_NE(out.find("Final statistics section"), std::string::npos);
    EXPECT_NE(out.find("largest E-values"), std::string::npos);
}

TEST_F(DataSection, UserTemperatureFactorIsKeptAndScaleFollowsFromMeanE2) {
    ASSERT_EQ(Run("p1_random", {"fosq", "form free", "bfac 5.0"}), 0) << Listing();
    EXPECT_EQ(Listing().find("FOSQUARE assumed"), std::string::npos);
    EXPECT_FLOAT_EQ(ReflectionCounts.WilsonB, 5.0f);
    EXPECT_NE(Listing().find(" *** Overall Thermal Factor set to  5.00 by the user ***"), std::string::npos);
}

TEST_F(DataSection, ErrorsNameTheirCause) {
    struct Case { std::vector<std::string> lines; const char* text; } cases[] = {
        // without a symbol the reflections are read for the determination first
        {{"cell 10 10 10 90 90 90", "cont C 10", "refl /nonexistent/y.hkl"}, "file is /nonexistent/y.hkl"},
        {{"cell 10 10 10 90 90 90"}, "Unit cell content is mandatory"},
        {{"cell 10 10 10 90 90 90", "spac p 1", "rint 1.5"}, "rint 1.5"},
        {{"cell 10 10 10 90 90 90", "spac p 1", "reco 13"}, "reco 13"},
        {{"cell 10 10 10 90 90 90", "spac p 1", "cont C 4 Xx 3"}, "Unknown element symbol Xx"},
        {{"cell 10 10 10 90 90 90", "spac p 1", "cont C 4", "isot Q 3.0"}, "isot: Q"},
        {{"cell 10 10 10 90 90 90", "spac p 1", "frobnicate"}, "unknown directive"},
        {{"cell 10 10 10 90 90 90", "spac p 1", "refl /nonexistent/x.hkl"}, "Open error"},
        {{"cell 10 10 10 90 90 90", "spac p 1", "bias", "noex", "frobnicate"}, "Bias directive and NoExtrapolation directive are incompatible"},
        {{"cell 10 10 10 90 90 90", "spac p 1", "size s", "prot"}, "Size directive and Protein directive are incompatible"},
        {{"cell 10 10 10 90 90 90", "spac p 1", "nore", "corr"}, "NoRenormalize directive and Thermal Factor Correction"},
        {{"cell 10 10 10 90 90 90", "spac p 1", "mtz a.mtz", "refl b.hkl"}, "MTZ directive and reflections directives"},
        {{"cell 10 10 10 90 90 90", "spac p 1", "cont C 4 N 2 C 3"}, "Duplicated information on atomic species"},
        {{"spac p 1", "cont C 4"}, "No cell parameters supplied"},
        {{"cell 10 10 10 90 90 90", "spac p 1", "anom se 4 -8.0 4.2"}, "not available in this build"},
        {{"cell 10 10 10 90 90 90", "spac p 1", "filt 10 2.0"}, "filt 10 2.0"},
        {{"cell 10 10 10 90 90 90", "spac p 1", "filt 1 1 2 2 3 3 4 4 5 5 6 6"}, "at most five pairs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int status = 0;
        RunDataSection(c.lines, status);
        EXPECT_EQ(status, -1);
        EXPECT_NE(Flat().find(c.text), std::string::npos) << Listing();
    }
}

// Measured data (sucrose, SHELX HKLF 4): 13643 records reduce to the 1978
// independent reflections of P 1 21 1, the 0k0 reflections with odd k are
// dropped as absent, and the E statistics are those of an acentric set.
TEST_F(DataSection, SucroseReducesToItsIndependentReflections) {
    const std::vector<std::string> lines = {"cell 7.772741 8.721603 10.863736 90 102.9832 90", "spac p 1 21 1",
                                            "cont C 24 H 44 O 22", "fosq", "refl " + Fixture("sucrose.hkl")};
    int status = 0;
    RunDataSection(lines, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(ReadingStatistics.NInput, 13643);
    EXPECT_EQ(ReflectionCounts.nrefl, 1978);
    EXPECT_GT(ReadingStatistics.NAbsent, 0);
    for (const auto& a : ReadingStatistics.AbsentList) {
        if (a[0] == -9999) continue;
        EXPECT_EQ(a[0], 0);
        EXPECT_EQ(a[2], 0);
        EXPECT_NE(a[1] % 2, 0);
    }
    EXPECT_GT(MergeResults.Rint, 1.0f);
    EXPECT_LT(MergeResults.Rint, 10.0f);
    EXPECT_GT(ReflectionCounts.WilsonB, 1.0f);
    EXPECT_LT(ReflectionCounts.WilsonB, 5.0f);
    const double w = EStatistics.totalWeight;
    EXPECT_NEAR(EStatistics.moments[1] / w, 1.0, 0.02);
    EXPECT_NEAR(EStatistics.moments[0] / w, 0.886, 0.04);
    if (std::getenv("VEK_SHOW_LISTING")) std::puts(Listing().c_str());
}

// An exact pseudo-translation (1/2, 0, 0) of 40 of 46 equal atoms makes the
// class h = 2n strong; a random structure shows none.
TEST_F(DataSection, PseudoTranslationIsFoundOnlyWhereItExists) {
    ASSERT_EQ(Run("pseudo_p1", {"fosq", "form free"}), 0) << Listing();
    EXPECT_EQ(PseudoTranslationInfo.found, 1);
    ASSERT_GE(PseudoTranslationInfo.affectedCount, 1);
    EXPECT_EQ(PseudoTranslationInfo.affectedClass[0], 2); // h = 2n
    EXPECT_NEAR(PseudoTranslationInfo.bestFraction, 40.0 / 46.0, 0.1);
    EXPECT_NE(Listing().find("h = 2n"), std::string::npos);
    EXPECT_EQ(PseudoClassLabel(2), std::string(30, ' ') + "h = 2n");
    EXPECT_EQ(PseudoClassLabel(65), std::string(20, ' ') + "h = 2n &  k = 2n");
    EXPECT_EQ(PseudoClassLabel(59), std::string(26, ' ') + "4k+3l =12n");
    TearDown();
    SetUp();
    ASSERT_EQ(Run("p1_random", {"fosq", "form free"}), 0) << Listing();
    EXPECT_EQ(PseudoTranslationInfo.found, 0);
    EXPECT_NE(Listing().find("No pseudo-translational symmetry has been found"), std::string::npos);
}

// Extending the 1.1 A data to 1.0 A generates exactly the unique
// reflections of that shell (cctbx count); they follow the measured ones in
// the stored list with F 0 and sigma -1, lowest resolution first.
TEST_F(DataSection, ExtensionGeneratesTheMissingShell) {
    const Truth t = ReadTruth("p21_redundant");
    ASSERT_GT(t.generated, 0);
    ASSERT_EQ(Run("p21_redundant", {"gene 1.0"}), 0) << Listing();
    EXPECT_EQ(ReadingStatistics.ExtensionD, 1.0f);
    EXPECT_EQ(ReflectionCounts.numbgen, t.generated);
    const int n = ReflectionCounts.nrefl;
    EXPECT_EQ(n, ReadingStatistics.NIndependent);
    EXPECT_EQ(ReflectionCounts.NStored, n + t.generated);
    float lastS2 = 0;
    for (int i = n + 1; i <= ReflectionCounts.NStored; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        EXPECT_EQ(RiflessiNew.RnFObs(ii), 0.0f);
        EXPECT_EQ(RiflessiNew.RnSigmaF(ii), -1.0f);
        EXPECT_EQ(RiflessiNew.RnEObs(ii), 0.0f);
        EXPECT_GE(RiflessiNew.RnS2(ii), lastS2);
        lastS2 = RiflessiNew.RnS2(ii);
    }
    // Without the extension nothing is generated and nothing is missing.
    TearDown();
    SetUp();
    ASSERT_EQ(Run("p21_redundant", {}), 0);
    EXPECT_EQ(ReflectionCounts.numbgen, 0);
    EXPECT_EQ(ReadingStatistics.NMissing, 0);
}

// Complete data: effective resolution equals d_min and every shell is 100 %
// complete; with the extension the generated shell is reported in pass 2.
TEST_F(DataSection, SummaryReportsCompletenessAndEffectiveResolution) {
    ASSERT_EQ(Run("p21_redundant", {}), 0) << Listing();
    const auto& T = ResolutionStatistics;
    EXPECT_NEAR(T.effectiveResolution / T.dMin, 1.0, 0.03);
    EXPECT_EQ(T.totalMissing, 0);
    EXPECT_EQ(T.totalObserved, ReflectionCounts.nrefl);
    for (int s = 0; s < T.shellsReported; ++s)
        if (T.expected[static_cast<std::size_t>(s)] > 0) {
            EXPECT_EQ(T.completeness[static_cast<std::size_t>(s)], 100);
        }
    const std::string flat = Flat();
    EXPECT_NE(flat.find("6 systematically absent rejected)"), std::string::npos);
    EXPECT_NE(flat.find("% of completeness up to 1.10 Ang. resolution = 100.00"), std::string::npos) << Listing();
    TearDown();
    SetUp();
    const Truth t = ReadTruth("p21_redundant");
    ASSERT_EQ(Run("p21_redundant", {"gene 1.0"}), 0);
    EXPECT_EQ(ResolutionStatistics.totalGenerated, t.generated);
    EXPECT_NE(Flat().find(std::to_string(t.generated) + " reflections (not in input data) have been added"), std::string::npos);
    // Each end line over the range it names: the measured data are complete
    // to their own limit; the generated share is taken to the extension.
    const auto& G = ResolutionStatistics;
    EXPECT_NE(Flat().find("% of completeness up to 1.10 Ang. resolution = 100.00"), std::string::npos) << Listing();
    const std::string generated = FormatF(100.0 * G.totalGenerated / G.totalExpected, 6, 2);
    EXPECT_NE(Flat().find("% of generated up to 1.00 Ang. resolution =" + generated), std::string::npos) << Listing();
}

// omit: a group whose equivalents disagree beyond the Rint limit loses its
// amplitude, and the omit file names it; tolvo adds the two amplitude files.
TEST_F(DataSection, OmitWritesTheBadlyMergedReflections) {
    const std::string dir = std::string(::testing::TempDir());
    const std::string file = dir + "omit_test.hkl";
    {
        std::ifstream in(Fixture("p21_redundant.hkl"));
        std::ofstream out(file);
        std::string line;
        while (std::getline(in, line) && line.rfind("   0   0   0", 0) != 0) out << line << "\n";
        out << "   1   2   3 9999.00    1.00   1\n  -1   2  -3 9999.00    1.00   1\n";
        out << "   1  -2   3    0.01    1.00   1\n  -1  -2  -3    0.01    1.00   1\n";
    }
    DataSectionContext.BinStem = dir + "omit_job";
    const Truth t = ReadTruth("p21_redundant");
    std::vector<std::string> lines = t.lines;
    lines.push_back("omit");
    lines.push_back("tolvo");
    lines.push_back("refl " + file);
    int status = 0;
    RunDataSection(lines, status);
    DataSectionContext.Reset();
    ASSERT_EQ(status, 0) << Listing();
    std::ifstream omit(dir + "omit_job_omit.txt");
    std::string all((std::istreambuf_iterator<char>(omit)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("OMIT    1   2   3\n"), std::string::npos) << all;
    std::ifstream f0(dir + "omit_job_F0.hkc"), kept(dir + "omit_job_omit.hkc");
    const auto lineCount = [](std::ifstream& s) {
        int n = 0;
        std::string l;
        while (std::getline(s, l)) ++n;
        return n;
    };
    const int nAll = lineCount(f0), nKept = lineCount(kept);
    EXPECT_EQ(nAll, ReflectionCounts.nrefl);
    EXPECT_LT(nKept, nAll);
}

// MTZ input with the content only: cell and space group come from the
// header, the missing row is skipped, and the file's free-R flags are the
// ones written again to the work MTZ file.
TEST_F(DataSection, MtzInputTakesHeaderAndKeepsTheFileFlags) {
    const std::string file = Fixture("p21_amplitudes.mtz");
    int status = 0;
    RunDataSection({"cont C 40 N 8 O 8", "mtz " + file}, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(SymmetryData.SymbolTrimmed(), "p 1 21 1");
    EXPECT_NEAR(CrystalData.cell(2), 10.1955f, 1e-3);
    EXPECT_EQ(ReadingStatistics.NInput, 399);
    EXPECT_EQ(FreeRFlags.fromFile, 1);
    // The flags of the file by representative.
    std::map<int32_t, std::set<int>> fileFlags;
    CMtz::MTZ* in = CMtz::MtzGet(file.c_str(), 1);
    ASSERT_NE(in, nullptr);
    CMtz::MTZCOL* c[4] = {CMtz::MtzColLookup(in, "H"), CMtz::MtzColLookup(in, "K"), CMtz::MtzColLookup(in, "L"),
                          CMtz::MtzColLookup(in, "FreeR_flag")};
    for (int i = 0; i < CMtz::MtzNref(in); ++i) {
        int h = static_cast<int>(c[0]->ref[i]), k = static_cast<int>(c[1]->ref[i]), l = static_cast<int>(c[2]->ref[i]);
        int shift, code, sign, same, outside;
        float s2;
        ReflectionSymmetryInfo(0, h, k, l, shift, code, sign, same, s2, outside);
        fileFlags[HklKey(h, k, l)].insert(static_cast<int>(c[3]->ref[i]));
    }
    CMtz::MtzFree(in);
    const std::string stem = std::string(::testing::TempDir()) + "vek_flags";
    std::string written;
    ReflectionStoreSize.nreflDim = ReflectionCounts.nrefl;
    WriteStartMtz(stem, 0, status, &written);
    ASSERT_EQ(status, 0);
    CMtz::MTZ* out = CMtz::MtzGet(written.c_str(), 1);
    ASSERT_NE(out, nullptr);
    CMtz::MTZCOL* d[4] = {CMtz::MtzColLookup(out, "H"), CMtz::MtzColLookup(out, "K"), CMtz::MtzColLookup(out, "L"),
                          CMtz::MtzColLookup(out, "FreeR_flag")};
    int checked = 0;
    for (int i = 0; i < CMtz::MtzNref(out); ++i) {
        const int32_t key = HklKey(static_cast<int>(d[0]->ref[i]), static_cast<int>(d[1]->ref[i]), static_cast<int>(d[2]->ref[i]));
        ASSERT_TRUE(fileFlags.count(key));
        EXPECT_TRUE(fileFlags[key].count(static_cast<int>(d[3]->ref[i])));
        ++checked;
    }
    CMtz::MtzFree(out);
    std::remove(written.c_str());
    EXPECT_EQ(checked, ReflectionCounts.nrefl);
}

// Known phases read with the data (centrosymmetric: 0 or 180, 0 stored as
// 360) go to the exchange files of the phase mode, and the run prints its
// RATNFG line.
TEST_F(DataSection, KnownPhasesReachTheExchangeFiles) {
    const std::string dir = std::string(::testing::TempDir());
    const std::string file = dir + "phased.hkl";
    {
        std::ifstream in(Fixture("pm1_random.hkl"));
        std::ofstream out(file);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) out << line << (n++ % 2 ? " 170.0\n" : " 10.0\n");
    }
    DataSectionContext.BinStem = dir + "phased_job";
    DataSectionContext.ProjectStem = dir + "phased_job";
    const Truth t = ReadTruth("pm1_random");
    std::vector<std::string> lines = t.lines;
    for (const char* l : {"fosq", "form free", "know", "phas"}) lines.emplace_back(l);
    lines.push_back("refl " + file);
    int status = 0;
    RunDataSection(lines, status);
    DataSectionContext.Reset();
    ASSERT_EQ(status, 0) << Listing();
    std::ifstream hkp(dir + "phased_job.hkp");
    std::string line;
    int rows = 0, bad = 0;
    while (std::getline(hkp, line)) {
        ++rows;
        const float phase = std::stof(line.substr(42));
        if (phase != 360.0f && phase != 180.0f) ++bad;
    }
    EXPECT_EQ(rows, ReflectionCounts.NStored);
    EXPECT_EQ(bad, 0);
    // The data file with the known phases in the column PUB.
    CMtz::MTZ* m = CMtz::MtzGet((dir + "phased_job_0_vek.mtz").c_str(), 1);
    ASSERT_NE(m, nullptr);
    CMtz::MTZCOL* pub = CMtz::MtzColLookup(m, "PUB");
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(CMtz::MtzNref(m), ReflectionCounts.NStored);
    for (int i = 0; i < CMtz::MtzNref(m); ++i) EXPECT_TRUE(pub->ref[i] == 360.0f || pub->ref[i] == 180.0f);
    CMtz::MtzFree(m);
    EXPECT_NE(Listing().find("RATNFG  ; "), std::string::npos);
}

// Without a sigma column every sigma is 1: the check finds them all equal
// and the stored list derives them as square roots of the values.
TEST_F(DataSection, EqualSigmasAreRecomputedAsSquareRoots) {
    ASSERT_EQ(Run("p21_redundant", {"nosi", "form (3i4,f8.2)"}), 0) << Listing();
    EXPECT_GT(ReflectionCounts.SigmaState, 0);
    int checked = 0;
    for (int i = 1; i <= ReflectionCounts.nrefl; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const float f = RiflessiNew.RnFObs(ii);
        if (f <= 0.01f) continue;
        EXPECT_NEAR(RiflessiNew.RnSigmaF(ii), std::sqrt(f), 1e-3f * std::sqrt(f));
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

// Electron data: two passes of the plot, the second on data already put on
// the absolute scale, so its scale is close to 1.
TEST_F(DataSection, ElectronDataAreScaledInTwoPasses) {
    ASSERT_EQ(Run("p1_random", {"fosq", "form free", "elec"}), 0) << Listing();
    EXPECT_NEAR(ReflectionCounts.WilsonK, 1.0f, 0.05f);
    EXPECT_NEAR(WilsonResults.preScale, std::sqrt(WilsonResults.firstScale), 1e-5f);
    EXPECT_GT(WilsonResults.firstScale, 0.0f);
    EXPECT_NE(Listing().find("Electron Scattering factor constants"), std::string::npos);
}

// A work array that cannot be had ends the data section with a message;
// the program goes on and the next section runs.
TEST_F(DataSection, WorkArrayFailureEndsOnlyTheSection) {
    AllocationFaults.FailAllocationAt = 1;
    EXPECT_EQ(Run("p21_redundant", {}), -1);
    AllocationFaults.Reset();
    EXPECT_NE(Flat().find("Not enough memory for the work arrays"), std::string::npos);
    EXPECT_EQ(Run("p21_redundant", {}), 0);
}

// Anomalous columns named in lab are not read by the data section: the run
// ends in error instead of going on with the I+ data alone.
TEST_F(DataSection, MtzLabelsTheDataDoNotTakeEndTheSection) {
    int status = 0;
    RunDataSection({"cont C 40 N 8 O 8", "mtz " + Fixture("p21_amplitudes.mtz"), "lab H K L F SIGF Fminus SIGFminus"}, status);
    EXPECT_NE(status, 0);
    EXPECT_NE(Flat().find("gives Fminus SIGFminus beyond"), std::string::npos) << Listing();
}
