// Structure factors of a heavy-atom fragment file against python3-cctbx's
// (fixtures/fragment_fh_make.py): the four Xe sites of the gamma-crystallin
// derivative in P 21 21 21, and a Xe on the 2-fold axis of P 1 2 1; the
// file's name, its comment and foreign lines, the defaults of short lines,
// and the cases that must leave Ecalc and PhiCalc alone.
#include "ReflTestSupport.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/FragmentStructureFactors.h"
#include "core/reflections/HeavyAtomData.h"
#include "core/util/Text.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace vek;

namespace {

struct RefRow {
    int h, k, l;
    float s2;
    float amplitude, phase, e;
};

class FragmentFhTest : public refltest::ListingCapture {
protected:
    void SetUp() override {
        ResetSymmetryState();
        CrystalData.Reset();
        ResetReflectionBlocks();
        HeavyAtomData.Reset();
        SetSpaceGroupTablePath(refltest::InstalledData("Vek.spg"));
        ListingCapture::SetUp();
        cwd_ = fs::current_path();
        dir_ = fs::path(::testing::TempDir()) / ("fragfh" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(cwd_);
        fs::remove_all(dir_);
        ListingCapture::TearDown();
    }
    // Cell, space group, a cell content with Xe as the derivative's species
    // and the reflections of a reference file.
    std::vector<RefRow> Load(const std::string& refName, const std::string& symbol) {
        std::ifstream in(refltest::Fixture(refName));
        EXPECT_TRUE(in.good());
        std::string line;
        std::getline(in, line);
        // "# <symbol> a b c alpha beta gamma; ...": the cell is the last six words before ';'.
        std::istringstream words(line.substr(0, line.find(';')));
        std::vector<std::string> w;
        for (std::string t; words >> t;) w.push_back(t);
        float p[13] = {};
        for (int i = 0; i < 6 && w.size() >= 6; ++i) p[i] = std::stof(w[w.size() - 6 + static_cast<std::size_t>(i)]);
        SetCell(p);
        EXPECT_EQ(refltest::UseSpaceGroup(symbol), 0);
        EXPECT_EQ(InstallCellContent({{"C", 40}, {"XE", 4}}), "");
        std::vector<RefRow> rows;
        while (std::getline(in, line)) {
            RefRow r{};
            int eps = 0;
            std::istringstream s(line);
            s >> r.h >> r.k >> r.l >> r.s2 >> eps >> r.amplitude >> r.phase >> r.e;
            rows.push_back(r);
        }
        auto& d = HeavyAtomData;
        d.Allocate(static_cast<int>(rows.size()), 1);
        for (int i = 1; i <= d.nrefl; ++i) {
            const RefRow& r = rows[static_cast<std::size_t>(i - 1)];
            d.H(i) = r.h, d.K(i) = r.k, d.L(i) = r.l;
            d.Rho(i) = r.s2;
        }
        d.NDeriv = 1;
        d.IDeriv = 1;
        d.DerivSpecies(1) = 2;
        return rows;
    }
    static void CopyFixture(const std::string& name, const std::string& as) {
        fs::copy_file(refltest::Fixture(name), as, fs::copy_options::overwrite_existing);
    }
    static float PhaseGap(float a, float b) {
        const float d = std::fabs(std::fmod(a - b + 540.0f, 360.0f) - 180.0f);
        return d;
    }
    fs::path cwd_, dir_;
};

} // namespace

TEST_F(FragmentFhTest, FileNameFromTheStructureName) {
    struct Case {
        const char* structure;
        const char* file;
    };
    const Case cases[] = {{"gamma", "gamma.coor"},           {"gamma.vek", "gamma.coor"},
                          {"gamma_task2.vek", "gamma.coor"}, {"gamma.x_task2", "gamma.coor"},
                          {"struct", "struct.coor"},         {"  ", ".coor"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.structure);
        EXPECT_EQ(FragmentFileName(Padded(c.structure, 80)), c.file);
    }
}

TEST_F(FragmentFhTest, XenonSitesOfGammaMatchTheReference) {
    const auto rows = Load("fragment_gamma.ref", "p 21 21 21");
    ASSERT_GT(rows.size(), 500u);
    CopyFixture("fragment_gamma.coor", "gamma.coor");
    EXPECT_EQ(FhFromFragment(Padded("gamma_task1.vek", 80)), 4) << Listing(); // the S line is no Xe atom
    const auto& d = HeavyAtomData;
    int strong = 0;
    for (int i = 1; i <= d.nrefl; ++i) {
        const RefRow& r = rows[static_cast<std::size_t>(i - 1)];
        SCOPED_TRACE(testing::Message() << r.h << " " << r.k << " " << r.l);
        if (r.e < 0.2f) {
            EXPECT_NEAR(d.Ecalc(i), r.e, 0.015f);
            continue;
        }
        ++strong;
        // The phase angles go through the sines of whole degrees: about
        // 0.01 in E, 1 % of |F| for the strong reflections.
        EXPECT_NEAR(d.Ecalc(i), r.e, std::max(0.01f * r.e, 0.01f));
        // Whole degrees: within 1 degree for the strong, 2.5 for the middling.
        EXPECT_LE(PhaseGap(static_cast<float>(d.PhiCalc(i)), r.phase), r.e >= 0.5f ? 1.0f : 2.5f);
        EXPECT_GE(d.PhiCalc(i), 1);
        EXPECT_LE(d.PhiCalc(i), 360);
    }
    EXPECT_GT(strong, 300);
    const std::string listing = Listing();
    EXPECT_NE(listing.find(" FH from fragment: gamma.coor"), std::string::npos);
    EXPECT_NE(listing.find("\n xe\n"), std::string::npos);
}

TEST_F(FragmentFhTest, SiteOnATwofoldAxisCountsHalf) {
    const auto rows = Load("fragment_p2.ref", "p 1 2 1");
    CopyFixture("fragment_p2.coor", "p2.coor");
    EXPECT_EQ(FhFromFragment(Padded("p2", 80)), 2);
    const auto& d = HeavyAtomData;
    for (int i = 1; i <= d.nrefl; ++i) {
        const RefRow& r = rows[static_cast<std::size_t>(i - 1)];
        SCOPED_TRACE(testing::Message() << r.h << " " << r.k << " " << r.l);
        EXPECT_NEAR(d.Ecalc(i), r.e, std::max(0.01f * r.e, 0.01f));
        if (r.e >= 0.2f) {
            EXPECT_LE(PhaseGap(static_cast<float>(d.PhiCalc(i)), r.phase), r.e >= 0.5f ? 1.0f : 2.5f);
        }
    }
}

TEST_F(FragmentFhTest, ShortAndLongLinesAndAbsentReflections) {
    SetCell(std::array<float, 13>{20, 20, 20, 90, 90, 90}.data());
    ASSERT_EQ(refltest::UseSpaceGroup("p 21 21 21"), 0);
    ASSERT_EQ(InstallCellContent({{"C", 40}, {"XE", 4}}), "");
    auto& d = HeavyAtomData;
    d.Allocate(3, 1);
    const int hkl[3][3] = {{1, 0, 0}, {1, 2, 3}, {2, 1, 1}};
    for (int i = 1; i <= 3; ++i) {
        d.H(i) = hkl[i - 1][0], d.K(i) = hkl[i - 1][1], d.L(i) = hkl[i - 1][2];
        d.Rho(i) = ReflectionS2Of(d.H(i), d.K(i), d.L(i));
    }
    d.NDeriv = d.IDeriv = 1;
    d.DerivSpecies(1) = 2;
    ReflectionCounts.WilsonB = 8.0f;
    // Xe1 with three numbers (B from the counts, occupancy 1); Xe2 with a
    // sixth number that must not reach the next atom; Xe3 too short.
    {
        std::ofstream out("struct.coor");
        out << "Xe1 0.1 0.2 0.3\n"
            << "xe2 0.3 0.1 0.05 8.0 1.0 0.77\n"
            << "XE3 0.5\n"
            << "   ! indented comment\n";
    }
    EXPECT_EQ(FhFromFragment(Padded("struct", 80)), 2);
    EXPECT_NE(Listing().find("line 3 of struct.coor does not give x, y and z of atom XE3"), std::string::npos);
    // The same two atoms written in full give the same values.
    const float e2 = d.Ecalc(2), e3 = d.Ecalc(3);
    const int p2 = d.PhiCalc(2), p3 = d.PhiCalc(3);
    {
        std::ofstream out("struct.coor");
        out << "XE1 0.1 0.2 0.3 8.0 1.0\nXE2 0.3 0.1 0.05 8.0 1.0\n";
    }
    EXPECT_EQ(FhFromFragment(Padded("struct", 80)), 2);
    EXPECT_FLOAT_EQ(d.Ecalc(2), e2);
    EXPECT_FLOAT_EQ(d.Ecalc(3), e3);
    EXPECT_EQ(d.PhiCalc(2), p2);
    EXPECT_EQ(d.PhiCalc(3), p3);
    // h 0 0 with h odd vanishes under the 2-fold screw along a.
    EXPECT_EQ(d.Ecalc(1), 0.0f);
    EXPECT_EQ(d.PhiCalc(1), 360);

    // No atom of the species, or no file: the values stay as they are.
    {
        std::ofstream out("struct.coor");
        out << "C1 0.1 0.2 0.3\n";
    }
    EXPECT_EQ(FhFromFragment(Padded("struct", 80)), 0);
    EXPECT_FLOAT_EQ(d.Ecalc(2), e2);
    EXPECT_EQ(d.PhiCalc(3), p3);
    EXPECT_NE(Listing().find("no atom of the derivative's species in struct.coor"), std::string::npos);
    fs::remove("struct.coor");
    EXPECT_EQ(FhFromFragment(Padded("struct", 80)), 0);
    EXPECT_FLOAT_EQ(d.Ecalc(2), e2);
}
