// Whole runs whose data section names a model file: the phases of the
// model (P 21 21 21, 12 atoms, the structure that made the data) become
// the known phases of the data, checked against python3-gemmi's structure
// factors of the same model; the refinement program's route is taken only
// when the run found refmac5 on the PATH.
#include "RunTestSupport.h"

#include "core/reflections/DataDirectives.h"
#include "core/reflections/PhaseSetMtz.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "platform/Process.h"

#include <cmath>
#include <map>
#include <tuple>

namespace vek::testing {
namespace {

using Hkl = std::tuple<int, int, int>;

constexpr const char* kDataLines = "cell 7.3121 9.5057 12.4305 90.000 90.000 90.000\n"
                                   "spac p 21 21 21\n"
                                   "cont C 32 N 8 O 8\n"
                                   "fosq\n"
                                   "form free\n"
                                   "refl known_p212121.hkl\n";

std::string Job(const std::string& extra) { return "%structure known\n%data\n" + std::string(kDataLines) + extra + "%end\n"; }

double PhaseGap(double a, double b) {
    const double d = std::fmod(std::fabs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

struct PhasedRow {
    float f = 0, second = 0, phase = 0;
};

// Rows "h k l a b phase" of a .hkp (a = F, b = sigma) or .fc file (a = b = Fcalc).
std::map<Hkl, PhasedRow> ReadPhasedRows(const fs::path& p) {
    std::map<Hkl, PhasedRow> rows;
    std::ifstream in(p);
    int h, k, l;
    PhasedRow r;
    while (in >> h >> k >> l >> r.f >> r.second >> r.phase) rows[{h, k, l}] = r;
    return rows;
}

class KnownPhasesRun : public InstalledDataRun {
protected:
    void SetUp() override {
        InstalledDataRun::SetUp();
        if (IsSkipped()) return;
        SaveEnv("PATH");
        const fs::path fixtures = fs::path(VEK_SOURCE_DIR) / "core" / "reflections" / "tests" / "fixtures";
        for (const char* f : {"known_p212121.hkl", "known_p212121.pdb", "known_p212121.res"}) fs::copy_file(fixtures / f, dir_ / f);
        refined_ = fixtures / "known_refined.mtz";
        std::ifstream sf(fixtures / "known_p212121.sf");
        int h, k, l;
        float f, p;
        while (sf >> h >> k >> l >> f >> p) gemmi_[{h, k, l}] = {f, p};
        ASSERT_GT(gemmi_.size(), 500u);
    }
    void TearDown() override {
        DataDirectiveReports = DataDirectiveReportsBlock{};
        InstalledDataRun::TearDown();
    }
    // A stand-in refinement program in bin/ that records its arguments
    // and gives back the fixture's refined file as its output MTZ file.
    void InstallRefinementStandIn() {
        fs::create_directories(dir_ / "bin");
        const fs::path exe = dir_ / "bin" / "refmac5";
        std::ofstream s(exe);
        s << "#!/bin/sh\ncat > /dev/null\necho \"$@\" > " << (dir_ / "refmac_args.txt").string() << "\n"
          << "[ -f \"$4\" ] || exit 8\ncp '" << refined_.string() << "' \"$8\"\n"
          << "echo ' $TEXT:Result: $$ Final results $$'\necho '           R factor    0.2345  0.2345'\n";
        s.close();
        fs::permissions(exe, fs::perms::owner_all);
    }
    void PathWithBin(bool withBin) {
        setenv("PATH", ((withBin ? (dir_ / "bin").string() + ":" : std::string()) + "/usr/bin:/bin").c_str(), 1);
    }
    fs::path refined_;
    std::map<Hkl, std::pair<float, float>> gemmi_;
};

// know: the model's phases for every stored reflection, written with the
// data (phas) to the phase exchange file and the data MTZ file.
TEST_F(KnownPhasesRun, ModelPhasesBecomeTheKnownPhasesOfTheData) {
    WriteText("known.vek", Job("know known_p212121.pdb\nphas\n"));
    ASSERT_EQ(Run({"known.vek"}, true), 0) << ReadText(dir_ / "known.out");
    const std::string out = ReadText(dir_ / "known.out");
    const auto banner = out.find("\n\n\n +++++  KNOWN PHASES FROM EXTERNAL FILE  +++++\n\n");
    ASSERT_NE(banner, std::string::npos) << out;
    // After the Wilson plot, then the calculation and its statistics.
    EXPECT_LT(out.find("Overall temperature factor B ="), banner);
    const auto computing = out.find("     Computing phases from known_p212121.pdb", banner);
    ASSERT_NE(computing, std::string::npos);
    EXPECT_NE(out.find("     Structure Factor Calculation Statistics", computing), std::string::npos);
    const auto r = out.find("     R Factor = ", computing);
    ASSERT_NE(r, std::string::npos);
    EXPECT_LT(std::stof(out.substr(r + 16, 6)), 5.0f) << out.substr(r, 30);
    EXPECT_EQ(ReflectionCounts.PhasesPresent, 1);
    EXPECT_NE(out.find("Korvan ends OK on: known"), std::string::npos);

    // Every phase against gemmi's for the same index (centric phases are
    // brought to their allowed values, hence the tolerance for weak ones).
    const auto rows = ReadPhasedRows(dir_ / "known.hkp");
    ASSERT_GT(rows.size(), 150u);
    int strong = 0;
    for (const auto& [hkl, row] : rows) {
        const auto [h, k, l] = hkl;
        SCOPED_TRACE(std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l));
        ASSERT_TRUE(gemmi_.count(hkl));
        const auto [f, p] = gemmi_.at(hkl);
        if (f < 2.0f) continue;
        ++strong;
        EXPECT_LE(PhaseGap(row.phase, p), 2.0);
    }
    EXPECT_GT(strong, 100);
    // The calculated amplitudes beside them are gemmi's.
    for (const auto& [hkl, row] : ReadPhasedRows(dir_ / "known.fc")) {
        const float f = gemmi_.at(hkl).first;
        EXPECT_NEAR(row.f, f, 2e-3f * f + 0.01f);
    }
    EXPECT_GT(fs::file_size(dir_ / "known_0_vek.mtz"), 0u);
    // The closing line of a data section with known phases: B, K and the
    // E of the first reflection.
    EXPECT_NE(out.find("\nRATNFG  ; "), std::string::npos);
}

// The other ways a model file can be named or not used.
TEST_F(KnownPhasesRun, CalcSubstitutesAmplitudesAndUnknownCancelsTheModel) {
    const struct {
        const char* extra;
        bool ok;
        const char* listed;   // expected in the listing
        bool phasesWritten;   // the .hkp file of phas
        bool calc;            // the model's amplitudes replace the measured ones
    } cases[] = {
        // A SHELX result file; calc puts the model's amplitudes in place of
        // the measured ones.
        {"calc known_p212121.res\nphas\n", true, "     Computing phases from known_p212121.res", true, true},
        // calc without a file beside the model named by know: the same.
        {"know known_p212121.pdb\ncalc\nphas\n", true, "     Computing phases from known_p212121.pdb", true, true},
        // bpdb: one temperature factor for every atom of the model.
        {"know known_p212121.pdb\nbpdb 10\nphas\n", true, "     User supplied themal factor:  10.000", true, false},
        // unkn wins over the model named before it: no phases at all.
        {"know known_p212121.pdb\nunkn\nphas\n", true, nullptr, false, false},
        // A model file that is not there ends the run in error.
        {"know missing.pdb\n", false, "Coordinate file: missing.pdb not found", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        fs::remove(dir_ / "known.hkp");
        WriteText("known.vek", Job(c.extra));
        const int rc = Run({"known.vek"}, true);
        const std::string out = ReadText(dir_ / "known.out");
        EXPECT_EQ(rc == 0, c.ok) << out;
        if (c.listed) {
            EXPECT_NE(out.find(c.listed), std::string::npos) << out;
        }
        const bool banner = out.find("KNOWN PHASES FROM EXTERNAL FILE") != std::string::npos;
        EXPECT_EQ(banner, c.listed != nullptr);
        EXPECT_EQ(fs::exists(dir_ / "known.hkp"), c.phasesWritten);
        EXPECT_NE(out.find(c.ok ? "Korvan ends OK on: known" : "Korvan ends in error"), std::string::npos);
        if (!c.ok) continue;
        EXPECT_EQ(ReflectionCounts.PhasesPresent, c.phasesWritten ? 1 : 0);
        if (!c.phasesWritten || !c.calc) continue;
        // calc: F of every row is the model's calculated amplitude, with
        // its square root as sigma; the model (the SHELX copy of gemmi's
        // PDB atoms) gives gemmi's amplitudes within rounding.
        const auto hkp = ReadPhasedRows(dir_ / "known.hkp");
        const auto fc = ReadPhasedRows(dir_ / "known.fc");
        ASSERT_GT(hkp.size(), 150u);
        ASSERT_EQ(fc.size(), hkp.size());
        double gap = 0, sum = 0;
        for (const auto& [hkl, row] : hkp) {
            EXPECT_NEAR(row.f, fc.at(hkl).f, 0.006f);
            EXPECT_NEAR(row.second, std::sqrt(row.f), 1e-3f + 1e-4f * row.f);
            gap += std::fabs(row.f - gemmi_.at(hkl).first);
            sum += gemmi_.at(hkl).first;
        }
        EXPECT_LT(gap / sum, 0.01);
    }
}

// refm: with refmac5 on the PATH at the start of the run its phases and
// weights are taken (a stand-in here); without it the model's structure
// factors are computed in the program and the stand-in never runs.
TEST_F(KnownPhasesRun, RefinementProgramIsUsedOnlyWhenTheRunFoundIt) {
    InstallRefinementStandIn();
    for (const bool onPath : {true, false}) {
        SCOPED_TRACE(onPath ? "refmac5 on the PATH" : "refmac5 not on the PATH");
        fs::remove(dir_ / "refmac_args.txt");
        PathWithBin(onPath);
        WriteText("known.vek", Job("refm known_p212121.pdb\nphas\n"));
        ASSERT_EQ(Run({"known.vek"}, true), 0) << ReadText(dir_ / "known.out");
        const std::string out = ReadText(dir_ / "known.out");
        EXPECT_EQ(DataDirectiveReports.RefinementProgramAvailable, onPath ? 1 : 0);
        EXPECT_EQ(DataDirectiveReports.RefineRequested, onPath ? 1 : 0);
        EXPECT_EQ(fs::exists(dir_ / "refmac_args.txt"), onPath);
        EXPECT_EQ(out.find("     Computing phases from known_p212121.pdb") != std::string::npos, !onPath) << out;
        if (onPath) {
            // The program read a copy of the model, which is gone again,
            // as is its output file.
            const std::string args = ReadText(dir_ / "refmac_args.txt");
            EXPECT_NE(args.find("xyzin known_copy_refmac.pdb"), std::string::npos) << args;
            EXPECT_FALSE(fs::exists(dir_ / "known_copy_refmac.pdb"));
            EXPECT_FALSE(fs::exists(dir_ / "known_refmac0.mtz"));
        }
        // Either way the phases are the model's.
        int strong = 0;
        for (const auto& [hkl, row] : ReadPhasedRows(dir_ / "known.hkp")) {
            const auto [f, p] = gemmi_.at(hkl);
            if (f < 2.0f) continue;
            ++strong;
            EXPECT_LE(PhaseGap(row.phase, p), 2.0);
        }
        EXPECT_GT(strong, 100);
        EXPECT_NE(out.find("Korvan ends OK on: known"), std::string::npos);
    }
}

// The switches the phase-set files are written by: the model-building
// program in use (the run found it and refmac5 on the PATH), phased input
// (phas); molecular replacement and the phantom derivative do not run.
TEST_F(KnownPhasesRun, PhaseSetSwitchesFollowTheRun) {
    fs::create_directories(dir_ / "bin");
    for (const char* name : {"refmac5", "cbuccaneer"}) {
        std::ofstream s(dir_ / "bin" / name);
        s << "#!/bin/sh\nexit 0\n";
        s.close();
        fs::permissions(dir_ / "bin" / name, fs::perms::owner_all);
    }
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "builder installed" : "builder missing");
        PathWithBin(installed);
        WriteText("known.vek", "%amb buccaneer\n" + Job("know known_p212121.pdb\nphas\n"));
        ASSERT_EQ(Run({"known.vek"}, true), 0) << ReadText(dir_ / "known.out");
        EXPECT_EQ(PhaseSetSwitches.AmbProgram, installed ? 1 : 0);
        EXPECT_EQ(PhaseSetSwitches.PhasedInput, 1);
        EXPECT_EQ(PhaseSetSwitches.ZubiRun, 0);
        EXPECT_EQ(PhaseSetSwitches.PhantomRun, 0);
    }
}

// The same job through the korvan program as the launcher starts it.
TEST_F(KnownPhasesRun, KorvanProgramComputesTheKnownPhases) {
    if (!fs::exists(KorvanProgram())) GTEST_SKIP() << "korvan is not built in " << VEK_BINARY_DIR;
    WriteText("known.vek", Job("know known_p212121.pdb\nphas\n"));
    WriteText(cfg_ / "Vek.gru", "x\n");
    EXPECT_EQ(RunKorvanProgram(data_, {"--sub", "--nocfg", "known.vek", "known.out"}), 0) << console_;
    const std::string out = ReadText(dir_ / "known.out");
    EXPECT_NE(out.find(" +++++  KNOWN PHASES FROM EXTERNAL FILE  +++++"), std::string::npos) << out;
    EXPECT_NE(out.find("     Computing phases from known_p212121.pdb"), std::string::npos);
    EXPECT_NE(out.find("Korvan ends OK on: known"), std::string::npos);
    EXPECT_NE(out.find("\nRATNFG  ; "), std::string::npos);
    EXPECT_GT(ReadPhasedRows(dir_ / "known.hkp").size(), 150u);
}

} // namespace
} // namespace vek::testing
