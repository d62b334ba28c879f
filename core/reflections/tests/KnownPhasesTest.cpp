// Known phases from a PDB model: structure factors against python3-gemmi's
// for the same file, the statistics block, and the failures.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "ReflTestSupport.h"
#include "core/data/Allocation.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/KnownPhases.h"
#include "core/reflections/Normalisation.h"
#include "core/reflections/StoredList.h"
#include "core/reflections/Wilson.h"

using namespace vek;
using namespace refltest;

namespace {

using Hkl = std::tuple<int, int, int>;

class KnownPhasesFromModel : public DataStoreTest {
protected:
    void SetUp() override {
        DataStoreTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(ReadKnownStructure());
        std::ifstream sf(Fixture("known_p212121.sf"));
        int h, k, l;
        float f, p;
        while (sf >> h >> k >> l >> f >> p) gemmi_[{h, k, l}] = {f, p};
    }
    static double PhaseGap(double a, double b) {
        const double d = std::fmod(std::fabs(a - b), 360.0);
        return std::min(d, 360.0 - d);
    }
    std::map<Hkl, std::pair<float, float>> gemmi_;
};

} // namespace

// Every stored reflection gets gemmi's amplitude and phase; centric phases
// keep their allowed values; the model that made the data agrees with them.
TEST_F(KnownPhasesFromModel, StructureFactorsAgreeWithAnIndependentCalculation) {
    std::string file = Fixture("known_p212121.pdb");
    int status = 0;
    PhasesFromModel(file, 0, 0, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(ReflectionCounts.PhasesPresent, 1);
    const int n = ReflectionCounts.nrefl;
    ASSERT_GT(n, 150);
    int compared = 0;
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const Hkl h{Riflessi.hkl(1, ii), Riflessi.hkl(2, ii), Riflessi.hkl(3, ii)};
        const auto it = gemmi_.find(h);
        ASSERT_NE(it, gemmi_.end()) << std::get<0>(h) << " " << std::get<1>(h) << " " << std::get<2>(h);
        const auto [f, p] = it->second;
        SCOPED_TRACE(std::to_string(std::get<0>(h)) + " " + std::to_string(std::get<1>(h)) + " " + std::to_string(std::get<2>(h)));
        EXPECT_NEAR(Riflessi.fCalc(ii), f, 2e-3 * f + 0.02);
        EXPECT_NEAR(RiflessiNew.RnFCalc(ii), f, 2e-3 * f + 0.02);
        EXPECT_FLOAT_EQ(Riflessi.phaseWeight(ii), 1.0f);
        if (f > 0.5f) {
            EXPECT_LE(PhaseGap(Riflessi.phase2(ii), p), 1.0);
        }
        EXPECT_GE(Riflessi.phase2(ii), 1);
        EXPECT_LE(Riflessi.phase2(ii), 360);
        if (Riflessi.phaseCode(ii) != 1) {
            const int b = ((std::abs(Riflessi.phaseCode(ii)) - 1) % 12) * 15;
            EXPECT_TRUE(PhaseGap(Riflessi.phase2(ii), b) < 0.5 || PhaseGap(Riflessi.phase2(ii), b + 180) < 0.5);
        }
        ++compared;
    }
    EXPECT_EQ(compared, n);
    EXPECT_LT(KnownPhases.RFactor, 5.0f);
    const std::string L = Listing();
    EXPECT_NE(L.find("     Computing phases from " + file), std::string::npos);
    EXPECT_NE(L.find("     Structure Factor Calculation Statistics"), std::string::npos);
    EXPECT_NE(L.find("     Observed        : "), std::string::npos);
    EXPECT_NE(L.find("     Fo/sigma(Fo) > 4: "), std::string::npos);
    EXPECT_EQ(L.find("All  (obs+extr)"), std::string::npos); // no generated reflections
    EXPECT_NE(L.find("     R Factor = "), std::string::npos);
}

// With calc the calculated amplitudes stand in for the observed ones.
TEST_F(KnownPhasesFromModel, CalculatedDataReplaceTheObservedAmplitudes) {
    std::string file = Fixture("known_p212121.pdb");
    int status = 0;
    PhasesFromModel(file, 1, 0, status);
    ASSERT_EQ(status, 0) << Listing();
    for (int i = 1; i <= ReflectionCounts.nrefl; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        EXPECT_FLOAT_EQ(RiflessiNew.RnFObs(ii), RiflessiNew.RnFCalc(ii));
        EXPECT_NEAR(RiflessiNew.RnSigmaF(ii), std::sqrt(RiflessiNew.RnFCalc(ii)), 1e-4);
    }
}

// A user temperature factor for every atom lowers the high-angle amplitudes
// by exp(-(B - 4) s^2) against the model's own B of 4.
TEST_F(KnownPhasesFromModel, UserTemperatureFactorReplacesTheModelsOwn) {
    KnownPhases.PdbB = 10.0f;
    std::string file = Fixture("known_p212121.pdb");
    int status = 0;
    PhasesFromModel(file, 0, 0, status);
    KnownPhases.PdbB = -1.0f;
    ASSERT_EQ(status, 0);
    for (int i = 1; i <= ReflectionCounts.nrefl; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const Hkl h{Riflessi.hkl(1, ii), Riflessi.hkl(2, ii), Riflessi.hkl(3, ii)};
        const float f = gemmi_.at(h).first * std::exp(-6.0f * Riflessi.sinTheta2(ii));
        EXPECT_NEAR(Riflessi.fCalc(ii), f, 2e-3 * f + 0.02);
    }
    EXPECT_NE(Listing().find("     User supplied themal factor:  10.000"), std::string::npos);
}

TEST_F(KnownPhasesFromModel, FaultyModelsEndWithTheirReason) {
    const std::string dir = ::testing::TempDir();
    // Upper-case extension: still a PDB file.
    {
        std::ifstream in(Fixture("known_p212121.pdb"));
        std::ofstream out(dir + "/MODEL.PDB");
        out << in.rdbuf();
    }
    std::string upper = dir + "/MODEL.PDB";
    int status = 0;
    PhasesFromModel(upper, 0, 0, status);
    EXPECT_EQ(status, 0) << Listing();
    {
        std::ofstream out(dir + "/bad.pdb");
        out << "CRYST1    7.312    9.506   12.431  90.00  90.00  90.00 P 21 21 21\n"
            << "ATOM      1  C1  UNK     1       1.000   2.000   3.000  1.00  4.00           C\n"
            << "ATOM      2  C2  UNK     1       1.0x0   2.000   3.000  1.00  4.00           C\n";
        std::ofstream res(dir + "/badtype.res");
        res << "CELL 0.71 7.3 9.5 12.4 90 90 90\nSFAC C N O\nC1 4 0.1 0.2 0.3 11.0 0.05\n";
        std::ofstream xyz(dir + "/frag.xyz");
        xyz << "C 0 0 0\n";
        // Site factors naming free variables that FVAR does not give: a
        // huge one used to come out as variable 0 and read before the table.
        std::ofstream huge(dir + "/hugesof.res");
        huge << "CELL 0.71 7.3 9.5 12.4 90 90 90\nSFAC C N O\nFVAR 1.0 0.5\nC1 1 0.1 0.2 0.3 1e30 0.05\n";
        std::ofstream beyond(dir + "/fvar3.res");
        beyond << "CELL 0.71 7.3 9.5 12.4 90 90 90\nSFAC C N O\nFVAR 1.0 0.5\nC1 1 0.1 0.2 0.3 21.0 0.05\n"
               << "C2 1 0.2 0.2 0.3 31.0 0.05\n";
        // A damaged cell line: an edge of 871 km.
        std::ofstream far(dir + "/farcell.res");
        far << "TITL far\nCELL 0.71073 7.772741 871032.6 10.863736 90 102.9832 90\nSFAC C N O\nC1 1 0.1 0.2 0.3 11.0 0.05\n";
        std::ofstream inf(dir + "/infinite.res");
        inf << "CELL 0.71 7.3 9.5 12.4 90 90 90\nSFAC C N O\nC1 1e39 0.1 0.2 0.3 11.0 0.05\n";
    }
    struct Case {
        std::string file, text;
    } cases[] = {
        {dir + "/absent.pdb", "Coordinate file: " + dir + "/absent.pdb not found"},
        {dir + "/bad.pdb", "line 3: coordinates, occupancy or B unreadable"},
        {dir + "/frag.xyz", "only PDB (.pdb, .ent) and SHELX (.ins, .res) models"},
        {dir + "/badtype.res", "line 3: scattering type 4 not in SFAC"},
        {dir + "/hugesof.res", "hugesof.res, line 4: site factor 1e30 names a free variable beyond the 1 that FVAR gives"},
        {dir + "/fvar3.res", "fvar3.res, line 5: site factor 31.0 names a free variable beyond the 1 that FVAR gives"},
        {dir + "/infinite.res", "infinite.res, line 3: atom line holds a number out of range"},
        {dir + "/farcell.res", "farcell.res, line 2: CELL: cell edge b = 871033 is beyond the largest cell a map can hold (2000 A)"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.file);
        ReflectionCounts.PhasesPresent = 1;
        std::string f = c.file;
        status = 0;
        PhasesFromModel(f, 0, 0, status);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(ReflectionCounts.PhasesPresent, 0);
        EXPECT_NE(Flat().find(c.text), std::string::npos) << Listing();
    }
}

// The same atoms as a SHELX result file (fractional coordinates, Uiso, a
// site factor through a free variable, a peak after END that is not an
// atom) give the structure factors of the PDB file.
TEST_F(KnownPhasesFromModel, ShelxResultFileGivesTheSameStructureFactors) {
    std::string pdb = Fixture("known_p212121.pdb"), res = Fixture("known_p212121.res");
    int status = 0;
    PhasesFromModel(pdb, 0, 0, status);
    ASSERT_EQ(status, 0);
    const int n = ReflectionCounts.nrefl;
    std::vector<float> fPdb(static_cast<std::size_t>(n) + 1);
    std::vector<int> pPdb(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) {
        fPdb[static_cast<std::size_t>(i)] = Riflessi.fCalc(static_cast<std::size_t>(i));
        pPdb[static_cast<std::size_t>(i)] = Riflessi.phase2(static_cast<std::size_t>(i));
    }
    PhasesFromModel(res, 0, 0, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(KnownPhases.AtomsRead, 12);
    double num = 0, den = 0;
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        num += std::fabs(Riflessi.fCalc(ii) - fPdb[ii]);
        den += fPdb[ii];
        if (fPdb[ii] > 10.0f) {
            EXPECT_LE(PhaseGap(Riflessi.phase2(ii), pPdb[ii]), 3.0) << i;
        }
    }
    EXPECT_LT(num / den, 0.01);
}

// refm with the refinement program present: its phases and weights (a
// stand-in gives back the refined file of the fixture); the model copy and
// the output MTZ file are gone afterwards. A failing run falls back to the
// calculation, naming the model by the project stem.
TEST_F(KnownPhasesFromModel, RefinementProgramRouteAndItsFallback) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / "vek_known_refmac";
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((dir / "bin").string() + ":" + oldPath).c_str(), 1);
    auto standIn = [&](bool succeed) {
        const fs::path exe = dir / "bin" / "refmac5";
        std::ofstream s(exe);
        s << "#!/bin/sh\ncat > /dev/null\n";
        if (succeed)
            s << "[ -f \"$4\" ] || exit 8\ncp '" << Fixture("known_refined.mtz") << "' \"$8\"\n"
              << "echo ' $TEXT:Result: $$ Final results $$'\necho '           R factor    0.2345  0.2345'\n";
        else
            s << "exit 3\n";
        s.close();
        fs::permissions(exe, fs::perms::owner_all);
    };
    DataSectionContext.ProjectStem = (dir / "proj").string();
    standIn(true);
    std::string file = Fixture("known_p212121.pdb");
    int status = 0;
    PhasesFromModel(file, 0, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(file, (dir / "proj").string() + "_copy_refmac.pdb");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists((dir / "proj").string() + "_refmac0.mtz"));
    EXPECT_EQ(Listing().find("Computing phases from"), std::string::npos);
    int compared = 0;
    for (int i = 1; i <= ReflectionCounts.nrefl; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const Hkl h{Riflessi.hkl(1, ii), Riflessi.hkl(2, ii), Riflessi.hkl(3, ii)};
        const auto [f, p] = gemmi_.at(h);
        EXPECT_NEAR(Riflessi.phaseWeight(ii), 0.8f, 1e-5) << i;
        EXPECT_NEAR(Riflessi.fCalc(ii), f, 2e-3 * f + 0.02) << i;
        if (f > 0.5f) {
            EXPECT_LE(PhaseGap(Riflessi.phase2(ii), p), 1.0) << i;
        }
        ++compared;
    }
    EXPECT_GT(compared, 150);
    // The run fails: the calculation takes over.
    standIn(false);
    file = Fixture("known_p212121.pdb");
    PhasesFromModel(file, 0, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_FLOAT_EQ(Riflessi.phaseWeight(1), 1.0f);
    EXPECT_NE(Listing().find("     Computing phases from " + (dir / "proj").string() + ".pdb"), std::string::npos) << Listing();
    EXPECT_FALSE(fs::exists((dir / "proj").string() + "_copy_refmac.pdb"));
    setenv("PATH", oldPath.c_str(), 1);
    DataSectionContext.ProjectStem.clear();
}
