#include <ccp4/cmtzlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "ReflTestSupport.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/MtzHeaderCheck.h"
#include "core/reflections/MtzReading.h"
#include "core/reflections/MtzWriting.h"
#include "core/crystal/SymOps.h"
#include "core/util/Text.h"

using namespace vek;
using namespace refltest;

namespace {

class Mtz : public QuietListing {
protected:
    void SetUp() override {
        QuietListing::SetUp();
        DataSettings.Reset();
        FreeRFlags.Reset();
    }
    void TearDown() override {
        AllocRiflessi(2);
        QuietListing::TearDown();
    }
    // Three working reflections (1 2 3), (2 0 1), (0 4 1) with F 10, 20,
    // 30, sigma 1 and phase code 1; the caller sets the phases.
    static constexpr int kThree[3][3] = {{1, 2, 3}, {2, 0, 1}, {0, 4, 1}};
    static void ThreeReflections() {
        ReflectionStoreSize.nreflDim = 3;
        AllocRiflessi(1);
        ReflectionCounts.nrefl = 3;
        for (std::size_t i = 1; i <= 3; ++i) {
            for (std::size_t c = 1; c <= 3; ++c) Riflessi.hkl(c, i) = kThree[i - 1][c - 1];
            Riflessi.fObs(i) = 10.0f * static_cast<float>(i);
            Riflessi.sigmaF(i) = 1.0f;
            Riflessi.phaseCode(i) = 1;
        }
    }
};

} // namespace

// Columns by type, the missing row flagged, values as written by gemmi.
TEST_F(Mtz, ReadsTheColumnsThatGemmiWrote) {
    std::vector<MtzRow> rows;
    int status = 0;
    ReadMtzReflections(Fixture("p21_amplitudes.mtz"), rows, status);
    ASSERT_EQ(status, 0) << Listing();
    std::ifstream ref(Fixture("p21_amplitudes.txt"));
    int h, k, l;
    std::string f;
    float s;
    std::size_t i = 0, missing = 0;
    while (ref >> h >> k >> l >> f >> s) {
        ASSERT_LT(i, rows.size());
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].h, h);
        EXPECT_EQ(rows[i].k, k);
        EXPECT_EQ(rows[i].l, l);
        if (f == "nan") {
            EXPECT_TRUE(rows[i].missing);
            ++missing;
        } else {
            EXPECT_NEAR(rows[i].value, std::stof(f), 1e-3);
            EXPECT_NEAR(rows[i].sigma, s, 1e-3);
        }
        ++i;
    }
    EXPECT_EQ(i, rows.size());
    EXPECT_EQ(missing, 1u);
    EXPECT_EQ(DataSettings.AmplitudeKind, 1);
    // Labels that the file lacks are named in the message.
    DataSettings.MtzLabels = {"H", "K", "L", "FP", "SIGFP"};
    DataSettings.MtzLabelsGiven = 1;
    ReadMtzReflections(Fixture("p21_amplitudes.mtz"), rows, status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Flat().find("Label not found in MTZ file: FP"), std::string::npos) << Listing();
    status = 0;
    ReadMtzReflections(Fixture("no_such_file.mtz"), rows, status);
    EXPECT_EQ(status, -1);
}

// The work file carries the working set with the program's own operators
// (origin choice 2 of p n n n included) and the same free-R flag for a
// reflection in every file of the data section.
TEST_F(Mtz, WorkFileRoundTripsWithOwnSymmetryAndStableFlags) {
    for (const char* symbol : {"p 1 21 1", "p n n n"}) {
        SCOPED_TRACE(symbol);
        ASSERT_EQ(UseSpaceGroup(symbol), 0);
        FreeRFlags.Reset();
        ReflectionStoreSize.nreflDim = 60;
        AllocRiflessi(2);
        AllocRiflessi(1);
        for (int i = 1; i <= 60; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            Riflessi.hkl(1, ii) = i % 7 + 1;
            Riflessi.hkl(2, ii) = i / 7;
            Riflessi.hkl(3, ii) = 2;
            Riflessi.fObs(ii) = 10.0f + static_cast<float>(i);
            Riflessi.sigmaF(ii) = 0.5f;
        }
        const std::string stem = std::string(::testing::TempDir()) + "vek_mtz_test";
        int status = 0;
        std::string name;
        WriteStartMtz(stem, 0, status, &name);
        ASSERT_EQ(status, 0) << Listing();
        std::vector<float> first(61);
        for (int i = 1; i <= 60; ++i) first[static_cast<std::size_t>(i)] = Riflessi.freeFlag(static_cast<std::size_t>(i));
        // Reversed order: every reflection keeps its flag.
        for (int i = 1; i <= 30; ++i) {
            const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(61 - i);
            for (std::size_t c = 1; c <= 3; ++c) std::swap(Riflessi.hkl(c, a), Riflessi.hkl(c, b));
        }
        WriteStartMtz(stem, 0, status, &name);
        ASSERT_EQ(status, 0);
        for (int i = 1; i <= 60; ++i)
            EXPECT_EQ(Riflessi.freeFlag(static_cast<std::size_t>(i)), first[static_cast<std::size_t>(61 - i)]);
        std::vector<MtzRow> rows;
        ReadMtzReflections(name, rows, status);
        ASSERT_EQ(rows.size(), 60u);
        for (std::size_t i = 0; i < 60; ++i) {
            EXPECT_EQ(rows[i].h, Riflessi.hkl(1, i + 1));
            EXPECT_FLOAT_EQ(rows[i].value, Riflessi.fObs(i + 1));
        }
        CMtz::MTZ* mtz = CMtz::MtzGet(name.c_str(), 0);
        ASSERT_NE(mtz, nullptr);
        ASSERT_EQ(mtz->mtzsymm.nsym, SymmetryData.generalPositionCount);
        for (int i = 0; i < mtz->mtzsymm.nsym; ++i)
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) EXPECT_EQ(mtz->mtzsymm.sym[i][r][c], SymmetryData.rot(i + 1)(r + 1, c + 1));
                EXPECT_EQ(TranslationIn24(mtz->mtzsymm.sym[i][r][3]), TranslationIn24(SymmetryData.trans(i + 1)(r + 1)));
            }
        EXPECT_EQ(std::string(mtz->mtzsymm.spcgrpname), std::string(symbol) == "p n n n" ? "P N N N:2" : "P 1 21 1");
        CMtz::MtzFree(mtz);
        if (!std::getenv("VEK_KEEP_MTZ")) std::remove(name.c_str());
    }
}

TEST_F(Mtz, UnwritableFileIsReportedNotStored) {
    ASSERT_EQ(UseSpaceGroup("p 1"), 0);
    ReflectionStoreSize.nreflDim = 3;
    AllocRiflessi(1);
    int status = 0;
    WriteStartMtz("/nonexistent-dir/x", 0, status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Flat().find("No MTZ file produced"), std::string::npos);
}

// Phases written in another asymmetric unit (symmetry mates and Friedel
// mates, each with its own phase) land on the stored representatives with
// the phase of the representative as cctbx computes it.
TEST_F(Mtz, PhasesFromAnotherUnitLandOnTheRepresentatives) {
    std::ifstream in(Fixture("p21_phases.txt"));
    std::string word;
    float cell[6];
    in >> word >> cell[0] >> cell[1] >> cell[2] >> cell[3] >> cell[4] >> cell[5];
    UseCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
    ASSERT_EQ(UseSpaceGroup("p 1 21 1"), 0);
    struct Expected { int h, k, l; float phi, amp; int missing; };
    std::vector<Expected> ex;
    Expected e{};
    while (in >> e.h >> e.k >> e.l >> e.phi >> e.amp >> e.missing) ex.push_back(e);
    ASSERT_GT(ex.size(), 40u);
    const int n = static_cast<int>(ex.size());
    ReflectionStoreSize.nreflDim = n + 1;
    AllocRiflessi(1);
    ReflectionCounts.nrefl = n + 1;
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        Riflessi.hkl(1, ii) = ex[ii - 1].h;
        Riflessi.hkl(2, ii) = ex[ii - 1].k;
        Riflessi.hkl(3, ii) = ex[ii - 1].l;
    }
    // An entry no row matches keeps what it held.
    Riflessi.hkl(1, static_cast<std::size_t>(n + 1)) = 40;
    Riflessi.fCalc(static_cast<std::size_t>(n + 1)) = 7.0f;
    int status = 0;
    ReadMtzPhases(Fixture("p21_phases.mtz"), {"H", "K", "L", "F", "SIGF", "PHIC", "FOM", "FC"}, status);
    ASSERT_EQ(status, 0) << Listing();
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const Expected& x = ex[ii - 1];
        SCOPED_TRACE(testing::Message() << x.h << " " << x.k << " " << x.l);
        if (x.missing) {
            EXPECT_EQ(Riflessi.phaseCurrent(ii), 0);
            EXPECT_FLOAT_EQ(Riflessi.fCalc(ii), -999.0f);
            continue;
        }
        const int d = std::abs(Riflessi.phaseCurrent(ii) - static_cast<int>(std::lround(x.phi))) % 360;
        EXPECT_LE(std::min(d, 360 - d), 1);
        EXPECT_GE(Riflessi.phaseCurrent(ii), 1);
        EXPECT_LE(Riflessi.phaseCurrent(ii), 360);
        EXPECT_NEAR(Riflessi.fCalc(ii), x.amp, 1e-3);
        EXPECT_NEAR(Riflessi.phaseWeight(ii), 0.8f, 1e-6);
    }
    EXPECT_FLOAT_EQ(Riflessi.fCalc(static_cast<std::size_t>(n + 1)), 7.0f);
}

TEST_F(Mtz, CalculatedPhasesFileCarriesCoefficientsAndTheSameFlags) {
    ASSERT_EQ(UseSpaceGroup("p 1 21 1"), 0);
    ThreeReflections();
    for (std::size_t i = 1; i <= 3; ++i) {
        Riflessi.fCalc(i) = 9.0f;
        Riflessi.phaseCurrent(i) = 90;
        Riflessi.phaseWeight(i) = 0.8f;
        Riflessi.phaseCode(i) = i == 2 ? 13 : 1;
    }
    Riflessi.fObs(3) = -999.99f;
    const std::string stem = std::string(::testing::TempDir()) + "vek_fc";
    int status = 0;
    std::string start;
    WriteStartMtz(stem, 0, status, &start);
    const std::string name = stem + "_fc.mtz";
    WriteFcalcPhasesMtz(name, stem, "job", 1, status);
    ASSERT_EQ(status, 0) << Listing();
    CMtz::MTZ* a = CMtz::MtzGet(name.c_str(), 1);
    CMtz::MTZ* b = CMtz::MtzGet(start.c_str(), 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(CMtz::MtzNcol(a), 13);
    auto col = [](CMtz::MTZ* m, const char* l) { return CMtz::MtzColLookup(m, l); };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(col(a, "FreeR_flag")->ref[i], col(b, "FreeR_flag")->ref[i]);
        EXPECT_NEAR(col(a, "HLA")->ref[i], 0.0f, 1e-4); // cos 90
        EXPECT_GT(col(a, "HLB")->ref[i], 0.0f);         // X sin 90
    }
    EXPECT_TRUE(CMtz::ccp4_ismnf(a, col(a, "F")->ref[2]));
    EXPECT_TRUE(CMtz::ccp4_ismnf(a, col(a, "SIGF")->ref[2]));
    EXPECT_FLOAT_EQ(col(a, "FC")->ref[2], 9.0f);
    // A centric reflection has the smaller concentration of fom = tanh(X).
    EXPECT_NEAR(col(a, "HLB")->ref[1], std::atanh(0.8f), 2e-3);
    CMtz::MtzFree(a);
    CMtz::MtzFree(b);
    EXPECT_NE(Listing().find(" Fcalc, phases and and weights stored (MTZ format) in file:"), std::string::npos);
    // VEK_KEEP_MTZ=<path> keeps a copy for an outside reader to look at.
    if (const char* keep = std::getenv("VEK_KEEP_MTZ")) std::filesystem::copy_file(name, keep, std::filesystem::copy_options::overwrite_existing);
    std::remove(name.c_str());
    std::remove(start.c_str());
}

// The column query answers for a whole label set and says nothing: a
// caller tries the labels of a refined model, then those of the phasing.
TEST_F(Mtz, ColumnQueryAnswersQuietly) {
    ASSERT_EQ(UseSpaceGroup("p 1 21 1"), 0);
    ThreeReflections();
    const std::string stem = std::string(::testing::TempDir()) + "vek_query";
    const std::string name = stem + "_fc.mtz";
    int status = 0;
    WriteFcalcPhasesMtz(name, stem, "job", 0, status);
    ASSERT_EQ(status, 0) << Listing();
    const std::string before = Listing();
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> labels;
        bool present;
    } cases[] = {
        {"phasing labels", name, {"H", "K", "L", "F", "SIGF", "PHIC", "FOM", "FC"}, true},
        {"one label missing", name, {"H", "K", "L", "F", "SIGF", "PHIC_ALL", "FOM", "FC_ALL"}, false},
        {"labels are case-sensitive", name, {"h"}, false},
        {"no labels", name, {}, true},
        {"missing file", stem + "_none.mtz", {"H"}, false},
        {"damaged header", Fixture("damaged/no_end.mtz"), {"H"}, false},
        {"a directory", std::string(::testing::TempDir()), {"H"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MtzHasColumns(c.file, c.labels), c.present);
    }
    EXPECT_EQ(Listing(), before);
    std::remove(name.c_str());
}

// The phases file names its dataset "<job>: Ab Initio"; our reader takes
// the file back, and gemmi reads the same columns, values and names (the
// libraries keep the first word of a name).
TEST_F(Mtz, PhasesFileOfAJobReadsBackThroughOurReaderAndGemmi) {
    ASSERT_EQ(UseSpaceGroup("p 21 21 21"), 0);
    UseCell(10, 11, 12, 90, 90, 90);
    ThreeReflections();
    for (std::size_t i = 1; i <= 3; ++i) {
        Riflessi.fCalc(i) = 9.0f + static_cast<float>(i);
        Riflessi.phaseCurrent(i) = 40 * static_cast<int32_t>(i);
        Riflessi.phaseWeight(i) = 0.5f;
    }
    const std::string stem = std::string(::testing::TempDir()) + "vek_job";
    const std::string name = stem + "_fc.mtz";
    int status = 0;
    WriteFcalcPhasesMtz(name, stem, "sucrose", 0, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(MtzFileFault(name), "");
    MtzHeader header;
    ReadMtzHeader(name, header, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_FLOAT_EQ(header.cell[1], 11.0f);
    MtzColumnSet set;
    ReadMtzColumns(name, {"H", "K", "L", "F", "SIGF", "PHIC", "FOM", "FC"}, false, set, status);
    ASSERT_EQ(status, 0) << Listing();
    ASSERT_EQ(set.rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(set.rows[i].h, kThree[i][0]);
        ASSERT_EQ(set.rows[i].values.size(), 5u);
        EXPECT_FLOAT_EQ(set.rows[i].values[2], 40.0f * static_cast<float>(i + 1));
        EXPECT_FLOAT_EQ(set.rows[i].values[4], 10.0f + static_cast<float>(i));
    }
    if (std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-gemmi not installed";
    const std::string script = stem + "_read.py", out = stem + "_gemmi.txt";
    std::ofstream(script) << "import sys, gemmi\n"
                             "m = gemmi.read_mtz_file(sys.argv[1])\n"
                             "with open(sys.argv[2], 'w') as f:\n"
                             "    for d in m.datasets: print(d.id, d.project_name, d.crystal_name, d.dataset_name, file=f)\n"
                             "    print(' '.join(c.label for c in m.columns), file=f)\n"
                             "    print(' '.join('%g' % v for v in m.column_with_label('PHIC')), file=f)\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + name + " " + out).c_str()), 0);
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "0 HKL_base HKL_base HKL_base");
    std::getline(in, line);
    EXPECT_EQ(line, "1 Vek VEK_JOB sucrose:");
    std::getline(in, line);
    EXPECT_EQ(line, "H K L F SIGF FreeR_flag FC PHIC FOM HLA HLB HLC HLD");
    std::getline(in, line);
    EXPECT_EQ(line, "40 80 120");
    CMtz::MTZ* m = CMtz::MtzGet(name.c_str(), 1);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(CMtz::MtzIsetInXtal(CMtz::MtzIxtal(m, 1), 0)->dname, "sucrose:");
    CMtz::MtzFree(m);
    for (const std::string& f : {name, script, out}) std::remove(f.c_str());
}

TEST_F(Mtz, LibrarySymmetryIsTheProgramsOwn) {
    ASSERT_EQ(UseSpaceGroup("p n n n"), 0);
    std::string name;
    int number = 0, nsymp = 0, nsym = 0;
    std::vector<std::array<float, 16>> ops;
    char lattice = ' ';
    GetLibrarySymmetry(name, number, nsymp, nsym, ops, lattice);
    EXPECT_EQ(name, "P N N N:2");
    EXPECT_EQ(lattice, 'P');
    EXPECT_EQ(nsym, 8);
    EXPECT_EQ(nsymp, 8);
    ASSERT_EQ(ops.size(), 8u);
    for (int i = 0; i < nsym; ++i)
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) EXPECT_EQ(ops[static_cast<std::size_t>(i)][static_cast<std::size_t>((r - 1) * 4 + c - 1)], SymmetryData.rot(i + 1)(r, c));
    ASSERT_EQ(UseSpaceGroup("c 1 2/c 1"), 0);
    GetLibrarySymmetry(name, number, nsymp, nsym, ops, lattice);
    EXPECT_EQ(lattice, 'C');
    EXPECT_EQ(nsym, 8);
    EXPECT_EQ(nsymp, 4);
}

namespace {
// The fixed content of the work file whose reading by gemmi is recorded in
// fixtures/vek_written.gemmi.txt (generate/mtz_readback.py).
void FillGemmiCheckSet() {
    ReflectionStoreSize.nreflDim = 12;
    AllocRiflessi(2);
    AllocRiflessi(1);
    for (int i = 1; i <= 12; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        Riflessi.hkl(1, ii) = i % 4 + 1;
        Riflessi.hkl(2, ii) = i / 4;
        Riflessi.hkl(3, ii) = i % 3;
        Riflessi.fObs(ii) = 5.0f + 1.5f * static_cast<float>(i);
        Riflessi.sigmaF(ii) = 0.25f * static_cast<float>(i);
    }
}
} // namespace

// gemmi read a work file of this writer (the same content, written when the
// fixture was made) as: space group "P n n n:2" with the program's eight
// operators, columns H K L F SIGF FreeR_flag of types H H H F Q I, and the
// rows below; the file written now carries the same.
TEST_F(Mtz, WorkFileAsGemmiReadsIt) {
    UseCell(10, 11, 12, 90, 90, 90);
    ASSERT_EQ(UseSpaceGroup("p n n n"), 0);
    FillGemmiCheckSet();
    const std::string stem = std::string(::testing::TempDir()) + "vek_written";
    int status = 0;
    std::string name;
    WriteStartMtz(stem, 0, status, &name);
    ASSERT_EQ(status, 0);
    if (const char* keep = std::getenv("VEK_KEEP_MTZ")) std::filesystem::copy_file(name, keep, std::filesystem::copy_options::overwrite_existing);
    std::ifstream ref(Fixture("vek_written.gemmi.txt"));
    ASSERT_TRUE(ref.good());
    std::string word, sg;
    ref >> word >> sg;
    EXPECT_EQ(sg, "P_n_n_n:2");
    int nops = 0;
    ref >> word >> nops;
    ASSERT_EQ(nops, SymmetryData.generalPositionCount);
    std::set<std::array<int, 12>> gemmiOps, ownOps;
    for (int i = 0; i < nops; ++i) {
        std::array<int, 12> o{};
        for (int& x : o) ref >> x;
        gemmiOps.insert(o);
        std::array<int, 12> m{};
        for (int r = 1; r <= 3; ++r) {
            for (int c = 1; c <= 3; ++c) m[static_cast<std::size_t>((r - 1) * 3 + c - 1)] = SymmetryData.rot(i + 1)(r, c);
            m[static_cast<std::size_t>(8 + r)] = TranslationIn24(SymmetryData.trans(i + 1)(r));
        }
        ownOps.insert(m);
    }
    EXPECT_EQ(gemmiOps, ownOps);
    CMtz::MTZ* m = CMtz::MtzGet(name.c_str(), 1);
    ASSERT_NE(m, nullptr);
    int ncol = 0;
    ref >> word >> ncol;
    ASSERT_EQ(ncol, CMtz::MtzNcol(m));
    std::vector<CMtz::MTZCOL*> cols;
    for (int c = 0; c < ncol; ++c) {
        std::string label, type;
        ref >> label >> type;
        CMtz::MTZCOL* col = CMtz::MtzColLookup(m, label.c_str());
        ASSERT_NE(col, nullptr) << label;
        EXPECT_EQ(std::string(col->type), type);
        cols.push_back(col);
    }
    int nrows = 0;
    ref >> word >> nrows;
    ASSERT_EQ(nrows, CMtz::MtzNref(m));
    for (int i = 0; i < nrows; ++i)
        for (int c = 0; c < ncol; ++c) {
            float v;
            ref >> v;
            EXPECT_NEAR(cols[static_cast<std::size_t>(c)]->ref[i], v, 1e-4f) << "row " << i << " column " << c;
        }
    CMtz::MtzFree(m);
    std::remove(name.c_str());
}

// Expanded: a general reflection of P 2 2 2 gives four rows that differ
// only in their indices, a Friedel mate never a row of its own.
TEST_F(Mtz, ExpandedWorkFileHasOneRowPerEquivalent) {
    ASSERT_EQ(UseSpaceGroup("p 2 2 2"), 0);
    ReflectionStoreSize.nreflDim = 2;
    AllocRiflessi(2);
    AllocRiflessi(1);
    Riflessi.hkl(1, 1) = 1;
    Riflessi.hkl(2, 1) = 2;
    Riflessi.hkl(3, 1) = 3;
    Riflessi.fObs(1) = 7.0f;
    Riflessi.hkl(1, 2) = 0;
    Riflessi.hkl(2, 2) = 0;
    Riflessi.hkl(3, 2) = 4;
    Riflessi.fObs(2) = 3.0f;
    const std::string stem = std::string(::testing::TempDir()) + "vek_expand";
    int status = 0;
    std::string name;
    WriteStartMtz(stem, 1, status, &name);
    ASSERT_EQ(status, 0);
    CMtz::MTZ* m = CMtz::MtzGet(name.c_str(), 1);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(CMtz::MtzNref(m), 4 + 1); // (0 0 4): its images are itself or its mate
    std::set<std::array<int, 3>> seen;
    CMtz::MTZCOL* h = CMtz::MtzColLookup(m, "H");
    CMtz::MTZCOL* k = CMtz::MtzColLookup(m, "K");
    CMtz::MTZCOL* l = CMtz::MtzColLookup(m, "L");
    CMtz::MTZCOL* f = CMtz::MtzColLookup(m, "F");
    for (int i = 0; i < 4; ++i) {
        seen.insert({static_cast<int>(h->ref[i]), static_cast<int>(k->ref[i]), static_cast<int>(l->ref[i])});
        EXPECT_FLOAT_EQ(f->ref[i], 7.0f);
    }
    EXPECT_EQ(seen.size(), 4u);
    CMtz::MtzFree(m);
    std::remove(name.c_str());
}

// Given labels beyond those the data kind takes are refused, naming the
// labels and the file, instead of being dropped; a free-R flag column is
// no extra.
TEST_F(Mtz, LabelsBeyondTheDataKindAreAnError) {
    const struct {
        std::vector<std::string> labels;
        const char* dropped; // nullptr: accepted
    } cases[] = {
        {{"H", "K", "L", "Iplus", "SIGIplus", "Iminus", "SIGIminus"}, "gives Iminus SIGIminus beyond"},
        {{"H", "K", "L", "F", "SIGF", "F2", "SIGF2", "FreeR_flag"}, "gives F2 SIGF2 beyond"},
        {{"H", "K", "L", "F", "SIGF", "FreeR_flag"}, nullptr},
        {{"H", "K", "L", "F", "SIGF"}, nullptr},
    };
    const std::string file = Fixture("p21_amplitudes.mtz");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labels.size());
        DataSettings.MtzLabels = c.labels;
        DataSettings.MtzLabelsGiven = 1;
        std::vector<MtzRow> rows;
        int status = 0;
        ReadMtzReflections(file, rows, status);
        if (!c.dropped) {
            EXPECT_EQ(status, 0) << Listing();
            EXPECT_FALSE(rows.empty());
            continue;
        }
        EXPECT_EQ(status, -1);
        const std::string flat = Flat();
        EXPECT_NE(flat.find("More MTZ labels than the data take"), std::string::npos) << flat;
        EXPECT_NE(flat.find(c.dropped), std::string::npos) << flat;
        EXPECT_NE(flat.find(file), std::string::npos) << flat;
    }
}

// A damaged header is refused before the library reads it, with the file
// and the fault named (the library would loop, abort or crash on these).
TEST_F(Mtz, DamagedHeadersAreRefusedBeforeTheLibraryReadsThem) {
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"no_end.mtz", "the header has no END record"},
        {"header_outside.mtz", "header position 100000 lies outside the file"},
        {"header_negative.mtz", "header position -7 lies outside the file"},
        {"not_mtz.mtz", "does not begin with \"MTZ \""},
        {"bad_stamp.mtz", "unknown machine stamp"},
        {"ncol_absurd.mtz", "header record 3 (NCOL) gives 2000000000 columns"},
        {"nref_negative.mtz", "header record 3 (NCOL) gives -3 reflections"},
        {"nref_beyond_file.mtz", "more than the file holds before its header"},
        {"columns_fewer.mtz", "the header lists 5 columns, its NCOL record 6"},
        {"no_project.mtz", "(DATASET) names dataset 0, which no PROJECT record before it opens"},
        {"no_dataset.mtz", "(DCELL) names no dataset listed before it"},
        {"cell_huge.mtz", "header record 4 (CELL) holds a bad cell: cell edge a = 1e+30 is beyond the largest cell"},
        {"cell_nan.mtz", "header record 4 (CELL) holds a bad cell: cell edge a = nan is not a positive number"},
        {"cell_negative.mtz", "cell edge a = -10 is not a positive number"},
        {"dcell_5000.mtz", "(DCELL) holds a bad cell: cell edge a = 5000 is beyond"},
        {"symm_too_many.mtz", "(SYMINF) does not give a count of at most 192 symmetry operators"},
        {"column_type_long.mtz", "(COLUMN) is not a label of up to 30 characters, a column type, the least and greatest value and a dataset number"},
        {"crystal_without_project.mtz", "(CRYSTAL) names dataset 1, which no PROJECT record before it opens"},
        {"no_end_of_headers.mtz", "the header has no MTZENDOFHEADERS record after END"},
        {"history_beyond_file.mtz", "the history record MTZHIST announces more lines than the file holds"},
        {"batch_header_bad.mtz", "batch header 1 does not begin with a BH record of 29 integers and 156 reals"},
        {"not_text.mtz", "header record 7 holds a byte that is not text (181)"},
        {"keyword_lower_case.mtz", "header record 21 does not begin with a keyword"},
        {"record_shifted.mtz", "header record 12 does not begin with a keyword"},
        {"end_with_more.mtz", "header record 25 holds more than END"},
        {"base_renamed.mtz", "header record 17 (PROJECT) names dataset 0 \"HKL_b_se\", not HKL_base"},
        {"project_name_continued.mtz", "header record 21 (PROJECT) ends with \"-\", which the library reads as a continuation onto another line"},
        {"dataset_name_continued.mtz", "header record 23 (DATASET) ends with \"&\", which the library reads as a continuation onto another line"},
        {"symm_before_syminf.mtz", "header record 6 (SYMM) comes before the SYMINF record"},
        {"record_indented.mtz", "header record 3 does not begin with a keyword"},
        {"column_type_quoted.mtz", "header record 15 (COLUMN) holds a quote, '=', ',', '!' or '#'"},
        {"dcell_repeated.mtz", "header record 20 (DCELL) names no dataset listed before it"},
        {"colgrp_empty.mtz", "header record 2 (COLGRP) holds nothing after its keyword"},
        {"symm_garbled.mtz", "header record 7 (SYMM) is not a symmetry operator such as X,Y+1/2,-Z"},
        {"dwavel_not_a_number.mtz", "(DWAVEL) does not hold a dataset number and a wavelength"},
        {"colsrc_unknown_label.mtz", "header record 16 (COLSRC) names column SIGX, which the header does not list"},
        {"sort_missing.mtz", "the header has no SORT record"},
        {"sort_short.mtz", "header record 5 (SORT) does not hold the five column numbers of the sort order"},
        {"sort_beyond_columns.mtz", "header record 5 (SORT) sorts on column 9 of 5"},
        {"version_not_a_number.mtz", "header record 10 (VERS) does not give a version MTZ:V1.n"},
        {"end_of_headers_continued.mtz", "the MTZENDOFHEADERS record ends with \"-\", which the library reads as a continuation onto another line"},
        {"colsrc_words.mtz", "header record 16 (COLSRC) does not hold a column label, its source and its dataset number"},
        {"colsrc_other_dataset.mtz", "header record 16 (COLSRC) gives column SIGF dataset 0, its COLUMN record dataset 1"},
        {"dataset_after_other_project.mtz", "header record 23 (DATASET) names dataset 1, but the PROJECT record before it opens dataset 2"},
        {"after_end_at_file.mtz", "after END begins with \"@\", which the library reads as a file to open"},
        {"syminf_no_point_group.mtz", "header record 6 (SYMINF) does not hold the operator counts, lattice, space-group number and name and point group"},
        {"syminf_quote_joined.mtz", "header record 6 (SYMINF) does not hold the operator counts, lattice, space-group number and name and point group"},
    };
    // The files of other writers pass.
    for (const char* f : {"p21_amplitudes.mtz", "p21_phases.mtz", "p21_refined.mtz", "known_refined.mtz", "deriv_p212121.mtz",
                          "vek_written.mtz", "damaged/sound.mtz", "damaged/names_with_blanks.mtz"})
        EXPECT_EQ(MtzFileFault(Fixture(f)), "") << f;
    std::vector<MtzRow> rows;
    int status = 0;
    ReadMtzReflections(Fixture("damaged/sound.mtz"), rows, status);
    ASSERT_EQ(status, 0) << Listing();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].k, 2);
    EXPECT_FLOAT_EQ(rows[1].value, 20.25f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = Fixture(std::string("damaged/") + c.file);
        const std::string where = "MTZ file " + name + ": ";
        EXPECT_EQ(MtzFileFault(name).rfind(where, 0), 0u) << MtzFileFault(name);
        EXPECT_NE(MtzFileFault(name).find(c.message), std::string::npos) << MtzFileFault(name);
        // Every reader of MTZ files stops with the message.
        status = 0;
        ReadMtzReflections(name, rows, status);
        EXPECT_EQ(status, -1);
        EXPECT_NE(Flat().find(c.message), std::string::npos);
        MtzHeader header;
        status = 0;
        ReadMtzHeader(name, header, status);
        EXPECT_EQ(status, -1);
        status = 0;
        ReadMtzPhases(name, {"H", "K", "L", "F", "SIGF", "PHI", "FOM", "FC"}, status);
        EXPECT_EQ(status, -1);
    }
}

// A title whose last word is "-" or "&" is a sound file: the library takes
// the mark as a continuation, yet reads every record and row right (it
// leaves a few small blocks of its parser unreleased, under a kilobyte a
// file), so such a file is read, not refused.
TEST_F(Mtz, TitleEndingInAContinuationMarkIsRead) {
    std::vector<MtzRow> sound;
    int status = 0;
    ReadMtzReflections(Fixture("damaged/sound.mtz"), sound, status);
    ASSERT_EQ(status, 0) << Listing();
    for (const char* f : {"damaged/title_continued_dash.mtz", "damaged/title_continued_ampersand.mtz"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(MtzFileFault(Fixture(f)), "");
        MtzHeader header;
        status = 0;
        ReadMtzHeader(Fixture(f), header, status);
        ASSERT_EQ(status, 0) << Listing();
        EXPECT_FLOAT_EQ(header.cell[4], 100.0f);
        std::vector<MtzRow> rows;
        ReadMtzReflections(Fixture(f), rows, status);
        ASSERT_EQ(status, 0) << Listing();
        ASSERT_EQ(rows.size(), sound.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].l, sound[i].l);
            EXPECT_EQ(rows[i].value, sound[i].value);
            EXPECT_EQ(rows[i].sigma, sound[i].sigma);
        }
    }
}

namespace {

// Leaves the stack below the caller full of a large number, as an earlier
// deeper call may leave it.
[[gnu::noinline]] void FillStack(int value) {
    volatile int filler[96 * 1024];
    for (int i = 0; i < 96 * 1024; ++i) filler[i] = value;
    ASSERT_EQ(filler[96 * 1024 - 1], value);
}

} // namespace

// The library takes its sort columns from the SORT record alone; without
// one it used whatever the stack held as column numbers, and a reader run
// after a deep call crashed (whether it did hung on the earlier calls, not
// on the file). The header check refuses the file before the library reads
// it, whatever the stack holds.
TEST_F(Mtz, HeaderWithoutSortRecordIsRefusedWhateverTheStackHolds) {
    const std::string name = Fixture("damaged/sort_missing.mtz");
    for (int value : {0x7f7f7f7f, -1, 0}) {
        SCOPED_TRACE(value);
        FillStack(value);
        std::vector<MtzRow> rows;
        int status = 0;
        ReadMtzReflections(name, rows, status);
        EXPECT_EQ(status, -1);
        EXPECT_NE(Flat().find("the header has no SORT record"), std::string::npos) << Flat();
        FillStack(value);
        MtzColumnSet set;
        status = 0;
        ReadMtzColumns(name, {}, true, set, status);
        EXPECT_EQ(status, -1);
    }
}

// Rows whose indices are not whole numbers that fit an index stop the
// reading with the file and the row named.
TEST_F(Mtz, RowsWithIndicesThatAreNotWholeNumbersAreRefused) {
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"index_nan.mtz", ", reflection 2: the indices h, k, l must be whole numbers"},
        {"index_fraction.mtz", ", reflection 3: the indices h, k, l must be whole numbers"},
        {"index_huge.mtz", ", reflection 1: the indices h, k, l must be whole numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = Fixture(std::string("damaged/") + c.file);
        EXPECT_EQ(MtzFileFault(name), "");
        std::vector<MtzRow> rows;
        int status = 0;
        ReadMtzReflections(name, rows, status);
        EXPECT_EQ(status, -1);
        EXPECT_TRUE(rows.empty());
        // The box wraps the long path: the message and the file's name.
        EXPECT_NE(Flat().find(c.message), std::string::npos) << Flat();
        EXPECT_NE(Flat().find("ERROR MTZ file "), std::string::npos) << Flat();
    }
}
