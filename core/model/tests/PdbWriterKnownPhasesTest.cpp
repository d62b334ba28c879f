// A SHELX model on the outside refinement program's route of the known
// phases: the PDB writer makes the copy the program reads (a stand-in
// keeps it for gemmi), the program's phases come back; without a writer
// the phases are computed here.
#include "core/model/PdbWriter.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/data/ZubiModel.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/KnownPhases.h"
#include "core/reflections/Normalisation.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/StoredList.h"
#include "core/reflections/Wilson.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <vector>

namespace vek {
namespace {

namespace fs = std::filesystem;
const std::string kReflFixtures = std::string(VEK_SOURCE_DIR) + "/core/reflections/tests/fixtures/";

class ShelxModelRoute : public ::testing::Test {
protected:
    void SetUp() override {
        ThrowOnFatalStop();
        ResetSymmetryState();
        CrystalData.Reset();
        ResetReflectionBlocks();
        ReflLimits.Reset();
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
        AllocRiflessi(2);
        AllocRiflessiNew(2);
        ReflectionStoreSize.Reset();
        DataSettings.Reset();
        LoaderResults.Reset();
        WilsonResults.Reset();
        NormalisationSwitches.Reset();
        KnownPhases.Reset();
        // The model slots are free whatever the tests before left in them.
        AllocZubiModel(2);
        ModelCopyCount.Reset();
        ImportState.Reset();
        std::vector<std::string> lines;
        std::ifstream in(kReflFixtures + "known_p212121.truth");
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        lines.push_back("refl " + kReflFixtures + "known_p212121.hkl");
        int status = 0;
        RunDataSection(lines, status);
        ASSERT_EQ(status, 0);
        dir_ = fs::path(::testing::TempDir()) / "vek_shelx_refmac";
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", ((dir_ / "bin").string() + ":" + oldPath_).c_str(), 1);
        // The stand-in keeps the model it was given and answers with the
        // refined phases of the fixture.
        const fs::path exe = dir_ / "bin" / "refmac5";
        std::ofstream s(exe);
        s << "#!/bin/sh\ncat > /dev/null\n[ -f \"$4\" ] || exit 8\ncp \"$4\" '" << (dir_ / "seen.pdb").string() << "'\n"
          << "cp '" << kReflFixtures << "known_refined.mtz' \"$8\"\n"
          << "echo ' $TEXT:Result: $$ Final results $$'\necho '           R factor    0.2345  0.2345'\n";
        s.close();
        fs::permissions(exe, fs::perms::owner_all);
        DataSectionContext.ProjectStem = (dir_ / "proj").string();
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        DataSectionContext.ProjectStem.clear();
        SetPdbModelFileWriter(nullptr);
        AllocRiflessi(2);
        AllocRiflessiNew(2);
        AttachUnit(6, nullptr);
        std::fclose(listing_);
    }
    std::string Listing() const {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string s;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, listing_)) > 0;) s.append(buf, n);
        std::fseek(listing_, 0, SEEK_END);
        return s;
    }
    fs::path dir_;
    std::string oldPath_;
    std::FILE* listing_ = nullptr;
};

TEST_F(ShelxModelRoute, PdbCopyGoesToTheRefinementProgram) {
    SetPdbModelFileWriter(WritePdbModelFile);
    std::string file = kReflFixtures + "known_p212121.res";
    int status = 0;
    PhasesFromModel(file, 0, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(file, (dir_ / "proj").string() + "_copy_refmac.pdb");
    EXPECT_FALSE(fs::exists(file));
    ASSERT_TRUE(fs::exists(dir_ / "seen.pdb"));
    // The program's phases and weights (0.8 in the fixture).
    for (int i = 1; i <= ReflectionCounts.nrefl; ++i) ASSERT_NEAR(Riflessi.phaseWeight(static_cast<std::size_t>(i)), 0.8f, 1e-5f) << i;
    // The model slots are as they were.
    EXPECT_FALSE(ZubiModel.RecordsAllocated);
    EXPECT_EQ(ImportState.ModelSlotCount, 1);

    if (std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-gemmi not installed";
    const std::string out = (dir_ / "atoms.txt").string(), script = (dir_ / "read_copy.py").string();
    std::ofstream(script) << "import sys, gemmi\n"
                             "st = gemmi.read_structure(sys.argv[1])\n"
                             "o = open(sys.argv[2], 'w')\n"
                             "o.write(st.find_spacegroup().hm + '\\n')\n"
                             "for r in st[0].all():\n"
                             "    f = st.cell.fractionalize(r.atom.pos)\n"
                             "    o.write('%s %s %.5f %.5f %.5f %.3f\\n' % (r.atom.name, r.atom.element.name, f.x, f.y, f.z, r.atom.b_iso))\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + (dir_ / "seen.pdb").string() + " " + out).c_str()), 0);
    std::ifstream in(out);
    std::string group;
    std::getline(in, group);
    EXPECT_EQ(group, "P 21 21 21");
    // The atoms of the result file (U 0.05066 is B 4.0); the Q peak after
    // END is no atom.
    std::ifstream res(kReflFixtures + "known_p212121.res");
    std::vector<std::string> want;
    for (std::string l; std::getline(res, l);) {
        if (l.rfind("HKLF", 0) == 0) break;
        if (l.size() > 5 && (l[0] == 'C' || l[0] == 'N' || l[0] == 'O') && std::isdigit(static_cast<unsigned char>(l[1])))
            want.push_back(l);
    }
    ASSERT_EQ(want.size(), 12u);
    for (const std::string& w : want) {
        std::istringstream ws(w);
        std::string label;
        int sfac = 0;
        float x, y, z;
        ws >> label >> sfac >> x >> y >> z;
        SCOPED_TRACE(label);
        std::string line;
        ASSERT_TRUE(static_cast<bool>(std::getline(in, line)));
        std::istringstream gs(line);
        std::string name, element;
        float gx, gy, gz, b;
        gs >> name >> element >> gx >> gy >> gz >> b;
        EXPECT_EQ(name, label);
        EXPECT_EQ(element, std::string(1, label[0]));
        EXPECT_NEAR(gx, x, 2e-4f);
        EXPECT_NEAR(gy, y, 2e-4f);
        EXPECT_NEAR(gz, z, 2e-4f);
        EXPECT_NEAR(b, 8.0f * 3.14159265f * 3.14159265f * 0.05066f, 0.01f);
    }
}

TEST_F(ShelxModelRoute, WithoutWriterThePhasesAreComputedHere) {
    std::string file = kReflFixtures + "known_p212121.res";
    int status = 0;
    PhasesFromModel(file, 0, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_FALSE(fs::exists(dir_ / "seen.pdb"));
    EXPECT_NE(Listing().find("     The SHELX model cannot go to the refinement program (no PDB writer is installed): the phases are computed here."),
              std::string::npos)
        << Listing();
    EXPECT_FLOAT_EQ(Riflessi.phaseWeight(1), 1.0f);
}

// A copy that cannot be written, an element outside the cell content and
// model slots in use each leave the phases to the calculation here.
TEST_F(ShelxModelRoute, CasesWithoutACopy) {
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> writer;
        bool slotsInUse;
        bool dropOxygen;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"writer fails", [](const std::string&) { return false; }, false, false, "cannot be written"},
        {"directory missing", [](const std::string&) { return WritePdbModelFile("/nonexistent-dir/x.pdb"); }, false, false,
         "cannot be written"},
        {"slots in use", WritePdbModelFile, true, false, "the model slots are in use"},
        {"element outside the content", WritePdbModelFile, false, true, "the element of O11 is not in the cell content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetPdbModelFileWriter(c.writer);
        const int32_t keepSpecies = CrystalData.nSpecies;
        if (c.dropOxygen) CrystalData.nSpecies = 2; // C and N only
        if (c.slotsInUse) {
            ImportState.ModelSlotCount = 1;
            AllocZubiModel(0);
        }
        std::string file = kReflFixtures + "known_p212121.res";
        int status = 0;
        PhasesFromModel(file, 0, 1, status);
        CrystalData.nSpecies = keepSpecies;
        EXPECT_EQ(status, 0);
        EXPECT_NE(Listing().find(c.reason), std::string::npos) << Listing();
        EXPECT_FALSE(fs::exists(dir_ / "seen.pdb"));
        EXPECT_FALSE(fs::exists((dir_ / "proj").string() + "_copy_refmac.pdb"));
        EXPECT_FLOAT_EQ(Riflessi.phaseWeight(1), 1.0f);
        EXPECT_EQ(ZubiModel.RecordsAllocated, c.slotsInUse);
        AllocZubiModel(2);
    }
}

} // namespace
} // namespace vek
