// The closing summary of a procedure: heading, best-model heading and the
// files of a large structure in the listing and the status bar, and the
// result code of the model take-over.
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/gui_bridge/FinalSummary.h"
#include "core/gui_bridge/RunStatus.h"
#include "core/gui_bridge/TrialModel.h"
#include "core/phasing/AbInitioReports.h"
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace vek {
namespace {

std::vector<std::string> statuses;
int iconRestores = 0;

class FinalSummary : public ::testing::Test {
protected:
    void SetUp() override {
        // One directory per test: ctest runs the tests side by side.
        dir = std::filesystem::temp_directory_path() /
              ("vek_final_summary_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        saved = GuiHooks;
        GuiHooks.ProgressService = [](int32_t op, int32_t, int32_t, const char* text) {
            if (op == 4) statuses.emplace_back(text);
            return 0;
        };
        statuses.clear();
        ReflectionCounts.Reset();
        AtomCounts.Reset();
        FinalSummaryInputs.Reset();
        PhasingReport.Reset();
        RunFlags.GraphicsWanted = 1;
        // A project in the window, its run going on.
        RunFlags.GuiUp = 1;
        RunFlags.RunStage = 0;
        savedStatus = RunStatusServices;
        RunStatusServices.RestoreRunIndicator = [] { ++iconRestores; };
        iconRestores = 0;
    }
    void TearDown() override {
        RunFlags.GraphicsWanted = 0;
        RunFlags.GuiUp = 0;
        RunFlags.RunStage = 0;
        RunStatusServices = savedStatus;
        PhasingReport.Reset();
        GuiHooks = saved;
        ReflectionCounts.Reset();
        AtomCounts.Reset();
        FinalSummaryInputs.Reset();
        std::filesystem::remove_all(dir);
    }
    // The listing of one summary, and its result code (starting at -7).
    std::string Summary(int32_t code, int32_t& result) {
        const auto name = dir / "listing.out";
        std::FILE* f = std::fopen(name.c_str(), "w");
        AttachUnit(6, f);
        result = -7;
        ShowFinalSummary(code, result);
        AttachUnit(6, nullptr);
        std::fclose(f);
        std::ifstream in(name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    GuiHooksBlock saved;
    RunStatusServicesBlock savedStatus;
    std::filesystem::path dir;
};

TEST_F(FinalSummary, HeadingByProcedureAndTheFilesOfALargeStructure) {
    const std::string pdb = (dir / "final.pdb").string();
    std::ofstream(pdb) << "END\n";
    const struct {
        const char* name;
        int32_t code, family, sizeClass, atoms, model;
        std::string pdbName;
        const char* status;
        std::vector<std::string> present;
        std::vector<const char*> absent;
        int32_t result;
    } cases[] = {
        {"small structure, ab initio", 0, 0, 2, 20, 1, "", "Ab-Initio procedure is over. ",
         {"\n Ab-Initio procedure is over.\n"}, {"Best final model", "Files produced"}, -7},
        {"large structure with its final files", 0, 0, 5, 0, 1, pdb, "Ab-Initio procedure is over. ",
         {" ++++++++++ Best final model ++++++++++ ", " Files produced at the end of the run:",
          "     MTZ format             PDB format", "     proj_edm.mtz  " + pdb},
         {}, -7},
        {"large structure without a PDB file", 0, 0, 5, 0, 0, (dir / "none.pdb").string(), "Ab-Initio procedure is over. ",
         {"     proj_edm.mtz  no PDB file created"}, {}, 2},
        {"molecular replacement", 4, 0, 2, 0, 1, "", "Molecular Replacement procedure is over. ",
         {" Molecular Replacement procedure is over."}, {"Files produced"}, -7},
        {"phantom derivative", 5, 0, 2, 0, 1, "", "Phantom Derivative procedure is over. ",
         {" Phantom Derivative procedure is over."}, {}, -7},
        {"a small substructure gives no model", 1, 1, 2, 4, 1, "", "", {}, {"procedure is over"}, 1},
        {"a substructure of eleven atoms does", 1, 1, 2, 11, 1, "", "", {}, {"procedure is over"}, -7},
        {"a derivative substructure never", 2, 2, 2, 30, 1, "", "", {}, {"Files produced"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReflectionCounts.DerivativeKind = c.family;
        ReflectionCounts.SizeClass = c.sizeClass;
        AtomCounts.AtomCount = c.atoms;
        FinalSummaryInputs.ModelAvailable = c.model;
        FinalSummaryInputs.FinalMtzName = "/some/dir/proj_edm.mtz";
        FinalSummaryInputs.FinalPdbName = c.pdbName;
        // The user's own model stays: nothing is taken over here.
        FinalSummaryInputs.CurrentModelLoaded = 1;
        statuses.clear();
        int32_t result = 0;
        const std::string out = Summary(c.code, result);
        for (const auto& line : c.present) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        for (const char* line : c.absent) EXPECT_EQ(out.find(line), std::string::npos) << line;
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(FinalSummaryStatusText(c.code), c.status);
        // The status bar shows the text without its closing blank.
        if (*c.status) EXPECT_EQ(statuses, std::vector<std::string>{std::string(c.status, std::strlen(c.status) - 1)});
    }
}


// The take-over of the procedure's model: the model file named after the
// best trial on the files-produced page, the run-state icon set back while
// the window's run goes on, and the result code when no model is taken.
TEST_F(FinalSummary, ModelTakeOverAndTheRunStateIcon) {
    PhasingReport.BinName = (dir / "proj.bin").string();
    PhasingReport.DerivedStem = (dir / "proj").string();
    const struct {
        const char* name;
        int32_t family, atoms, model, import, building, guiUp, runStage, trial;
        const char* code;
        std::string handOver;  // the model file the summary names ("" none)
        bool filesEntry;       // named on the files-produced page
        int icon;              // restores of the run-state icon
        int32_t result;
        std::vector<std::string> listing;
    } cases[] = {
        {"imported structure", 0, 30, 1, 1, 0, 1, 0, 12, "  ", "proj_12.pdb", true, 1, -7, {}},
        {"substructure of eleven atoms", 1, 11, 1, 0, 0, 1, 0, 3, "  ", "proj_3.pdb", false, 1, -7, {}},
        {"derivative substructure: no take-over", 2, 11, 1, 0, 0, 1, 0, 4, "Hg", "", false, 0, 1, {}},
        {"batch run: no icon to restore", 0, 30, 1, 1, 0, 0, 0, 5, "  ", "proj_5.pdb", true, 0, 1, {}},
        {"the run has ended", 0, 30, 1, 1, 0, 1, 2, 5, "  ", "proj_5.pdb", true, 0, 1, {}},
        {"no model produced", 0, 30, 0, 1, 0, 1, 0, 5, "  ", "", false, 0, 2, {}},
        {"model building recovers its own model", 0, 30, 1, 0, 2, 1, 0, 5, "  ", "", false, 1, -7,
         {" Recovering the AMB model from /x/amb.pdb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "proj_files.log");
        ReflectionCounts.DerivativeKind = c.family;
        ReflectionCounts.SizeClass = 2;
        AtomCounts.AtomCount = c.atoms;
        FinalSummaryInputs.Reset();
        FinalSummaryInputs.ModelAvailable = c.model;
        FinalSummaryInputs.FromImport = c.import;
        FinalSummaryInputs.ModelBuildingMode = c.building;
        FinalSummaryInputs.BestModelHeadingOff = 1;
        FinalSummaryInputs.BestTrial = c.trial;
        FinalSummaryInputs.DerivativeCode = c.code;
        FinalSummaryInputs.FinalPdbName = "/x/amb.pdb";
        PhasingReport.HandOverName.clear();
        RunFlags.GuiUp = c.guiUp;
        RunFlags.RunStage = c.runStage;
        iconRestores = 0;
        int32_t result = 0;
        const std::string out = Summary(0, result);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(iconRestores, c.icon);
        const std::string named = c.handOver.empty() ? "" : (dir / c.handOver).string();
        EXPECT_EQ(PhasingReport.HandOverName, named);
        const bool taken = c.building == 0 && c.model == 1 && (c.family == 0 || (c.family == 1 && c.atoms >= 11));
        EXPECT_EQ(FinalSummaryInputs.BestModelShown, taken ? 1 : 0);
        // The summary leaves the final PDB name as the best model's.
        if (taken) EXPECT_EQ(FinalSummaryInputs.BestModelFile, "/x/amb.pdb");
        std::ifstream in(dir / "proj_files.log");
        std::stringstream files;
        files << in.rdbuf();
        EXPECT_EQ(files.str().find("    Best Model produced by the program in PDB format\n      " + named) != std::string::npos,
                  c.filesEntry)
            << files.str();
        for (const auto& line : c.listing) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
    // A derivative substructure's model file carries the derivative code.
    ReflectionCounts.DerivativeKind = 2;
    FinalSummaryInputs.BestTrial = 4;
    FinalSummaryInputs.DerivativeCode = "Hg";
    ReportBestModelFiles();
    EXPECT_EQ(PhasingReport.HandOverName, (dir / "proj_Hg_4.pdb").string());
}

// An ab-initio run without kept phases: the trial model cannot be made, so
// no model file is named; the best model still counts as shown.
TEST_F(FinalSummary, AbInitioWithoutKeptPhasesNamesNoModel) {
    RunFlags.GraphicsWanted = 0;
    PhasingReport.DerivedStem = (dir / "proj").string();
    ReflectionCounts.SizeClass = 2;
    FinalSummaryInputs.ModelAvailable = 1;
    int32_t result = 0;
    const std::string out = Summary(0, result);
    EXPECT_NE(out.find("No phases available to create a structural model"), std::string::npos) << out;
    EXPECT_EQ(PhasingReport.HandOverName, "");
    EXPECT_EQ(FinalSummaryInputs.BestModelShown, 1);
    EXPECT_EQ(iconRestores, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "proj_files.log"));
}

} // namespace
} // namespace vek
