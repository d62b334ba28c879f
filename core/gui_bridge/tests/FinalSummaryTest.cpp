// The closing summary of a procedure: heading, best-model heading and the
// files of a large structure in the listing and the status bar, and the
// result code of the model take-over.
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/gui_bridge/FinalSummary.h"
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

namespace vek {
namespace {

std::vector<std::string> statuses;

class FinalSummary : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / "vek_final_summary";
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
        RunFlags.GraphicsWanted = 1;
    }
    void TearDown() override {
        RunFlags.GraphicsWanted = 0;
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

} // namespace
} // namespace vek
