// The close of a large ab-initio structure: the heavy atoms of the best
// stored phase set as a PDB file, the final EDM recycling and the files
// on the files-produced page.
#include "core/reflections/tests/ReflTestSupport.h"

#include <array>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/data/TrialPhases.h"
#include "core/maps/FftBox.h"
#include "core/maps/FourierSetup.h"
#include "core/phasing/AbInitioReports.h"
#include "core/phasing/FinalHeavyAtoms.h"
#include "core/phasing/tests/StoredListSupport.h"
#include "core/reflections/StoredList.h"

using namespace vek;
using namespace refltest;
namespace fs = std::filesystem;

namespace {

using Point = std::array<double, 3>;

class FinalHeavyAtoms : public DataStoreTest {
protected:
    void SetUp() override {
        DataStoreTest::SetUp();
        ASSERT_EQ(UseSpaceGroup("p 1"), 0);
        CrystalData.cell(1) = 10.0f;
        CrystalData.cell(2) = 11.0f;
        CrystalData.cell(3) = 12.0f;
        for (int i = 4; i <= 6; ++i) CrystalData.cell(i) = 90.0f;
        CrystalData.nSpecies = 2;
        CrystalData.speciesZ(1) = 6;
        CrystalData.speciesInCell(1) = 12;
        CrystalData.speciesZ(2) = 27;
        CrystalData.speciesInCell(2) = 2;
        CrystalData.speciesSymbol(1) = "C   ";
        CrystalData.speciesSymbol(2) = "CO  ";
        FourierSetup.MergeDistance2 = 0.85f * 0.85f;
        ReflectionCounts.SizeClass = 4;
        ReflectionCounts.WilsonB = 2.5f;
        // Two cobalt atoms (weight 27) and twelve carbon atoms (6).
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        heavy_ = {Point{0.12, 0.31, 0.77}, Point{0.58, 0.84, 0.22}};
        for (const auto& x : heavy_) atoms_.push_back({x, 27.0});
        for (int a = 0; a < 12; ++a) atoms_.push_back({Point{u(rng), u(rng), u(rng)}, 6.0});
        std::vector<std::array<int, 3>> hkl;
        for (int h = 0; h <= 5; ++h)
            for (int k = -5; k <= 5; ++k)
                for (int l = -5; l <= 5; ++l) {
                    if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;
                    hkl.push_back({h, k, l});
                }
        std::stable_sort(hkl.begin(), hkl.end(), [&](const auto& p, const auto& q) { return std::abs(F(p)) > std::abs(F(q)); });
        const int n = static_cast<int>(hkl.size());
        double s2 = 0;
        for (const auto& h : hkl) s2 += std::norm(F(h));
        const double scale = std::sqrt(s2 / n);
        std::vector<vek::testing::TestReflection> list;
        for (const auto& h : hkl) list.push_back({h, static_cast<float>(std::abs(F(h)) / scale)});
        const int status = vek::testing::LoadTestReflections(list, n);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(ReflectionCounts.nrefl, n);
        MapGrids.MapGrid = {40, 44, 48};
        AllocMappa(1);
        // The best stored set: the structure's phases, trial 7.
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const auto f = F({Riflessi.hkl(1, ii), Riflessi.hkl(2, ii), Riflessi.hkl(3, ii)});
            Riflessi.phaseCurrent(ii) = static_cast<int32_t>((std::lround(std::arg(f) * 180 / M_PI) % 360 + 360) % 360);
            Riflessi.phaseWeight(ii) = 1.0f;
        }
        AllocFinalPhases(1, n, 1);
        TrialFigures figures{};
        figures[0] = Word4::FromReal(7.0f);
        KeepFinalPhases(1, 1, figures);
        Array1<float> foms(1, 1.5f);
        Array1<int32_t> slots(1, 1);
        StoreKeptList(foms, slots, 1);
        Riflessi.phaseCurrent.fill(0);
        dir_ = fs::temp_directory_path() / ("vek_heavy_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        PhasingReport.Reset();
        PhasingReport.BinName = (dir_ / "proj.bin").string();
        PhasingReport.DerivedStem = (dir_ / "proj").string();
        FinalHeavyAtomsHooks.Reset();
        FinalHeavyAtomsHooks.FinalEdmRefinement = [this](int32_t mode, int32_t&) { edmMode_ = mode; };
        FinalHeavyAtomsHooks.StoreEdmPhases = [this](int32_t trial, int32_t&) { storedTrial_ = trial; };
    }
    void TearDown() override {
        FinalHeavyAtomsHooks.Reset();
        PhasingReport.Reset();
        FourierSetup.Reset();
        AllocFinalPhases(2, 0, 0);
        DestroyFftPlanPair(MapFftPlans.Main);
        AllocMappa(2);
        AllocAtomi(2);
        AtomCounts.AtomCount = 0;
        fs::remove_all(dir_);
        DataStoreTest::TearDown();
    }
    std::complex<double> F(const std::array<int, 3>& h) const {
        std::complex<double> f;
        for (const auto& [x, w] : atoms_) f += w * std::polar(1.0, 2 * M_PI * (h[0] * x[0] + h[1] * x[1] + h[2] * x[2]));
        return f;
    }
    std::vector<std::pair<Point, double>> atoms_;
    std::vector<Point> heavy_;
    fs::path dir_;
    int32_t edmMode_ = -1, storedTrial_ = -1;
};

TEST_F(FinalHeavyAtoms, TheHeavyAtomsOfTheBestSetGoToTheirPdbFile) {
    int32_t status = 0;
    FinalHeavyAtomsAndEdm(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(FinalHeavyAtomsResult.Trial, 7);
    ASSERT_EQ(FinalHeavyAtomsResult.HeavyAtoms, 2) << Listing();
    // The restored phases of the best set are in the store.
    EXPECT_NE(Riflessi.phaseCurrent(1), 0);
    std::ifstream in(dir_ / "proj_heavy.pdb");
    ASSERT_TRUE(in.good());
    std::vector<std::string> atoms;
    std::string titles;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0) atoms.push_back(line);
        if (line.rfind("REM", 0) == 0) titles += line + "\n";
    }
    EXPECT_NE(titles.find("REM Heavy atoms coordinates for   2 atoms"), std::string::npos) << titles;
    EXPECT_NE(titles.find("REM Trial      7"), std::string::npos);
    ASSERT_EQ(atoms.size(), 2u);
    // Each atom at a cobalt site (orthogonal Å of the cell, origin free in P 1
    // only up to the structure's own origin, which the phases fix).
    for (const auto& a : atoms) {
        const double x = std::stod(a.substr(30, 8)), y = std::stod(a.substr(38, 8)), z = std::stod(a.substr(46, 8));
        double best = 99;
        for (const auto& p : heavy_) {
            double d2 = 0;
            const double len[3] = {10, 11, 12}, q[3] = {x, y, z};
            for (int c = 0; c < 3; ++c) {
                double d = q[c] / len[c] - p[static_cast<std::size_t>(c)];
                d -= std::round(d);
                d2 += d * d * len[c] * len[c];
            }
            best = std::min(best, std::sqrt(d2));
        }
        EXPECT_LT(best, 0.3) << a;
        EXPECT_NE(a.find("CO"), std::string::npos) << a;
    }
    // The final EDM recycling (mode 1), its MTZ of the trial, both on the page.
    EXPECT_EQ(edmMode_, 1);
    EXPECT_EQ(storedTrial_, 7);
    std::ifstream page(dir_ / "proj_files.log");
    std::stringstream text;
    text << page.rdbuf();
    EXPECT_NE(text.str().find("Information about   2 heavy atom(s) in PDB format"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("proj_heavy.pdb"), std::string::npos);
    EXPECT_NE(text.str().find("MTZ file containing phases refined by EDM"), std::string::npos);
    EXPECT_NE(text.str().find("proj_edm.mtz"), std::string::npos);
}

// A failed EDM refinement is left in the status; without a stored set
// nothing runs.
TEST_F(FinalHeavyAtoms, EdmFailureAndNoStoredSet) {
    FinalHeavyAtomsHooks.FinalEdmRefinement = [](int32_t, int32_t& st) { st = -1; };
    int32_t status = 0;
    FinalHeavyAtomsAndEdm(status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(storedTrial_, -1);
    AllocFinalPhases(2, 0, 0);
    FinalPhases.nKeptFinal = 0;
    edmMode_ = -1;
    status = 0;
    FinalHeavyAtomsAndEdm(status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(edmMode_, -1);
    EXPECT_NE(Listing().find(" No phase set is stored"), std::string::npos);
}

} // namespace
