#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/phasing/AbInitioReports.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/plot/Charts.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"

namespace vek {
namespace {

std::vector<std::string> Statuses, Pngs, Pictures;
std::vector<int32_t> Summaries;

class AbInitioEnd : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("vek_end_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        PhasingReport.Reset();
        PhasingReport.BinName = (dir / "proj.bin").string();
        PhasingReport.DerivedStem = (dir / "proj").string();
        AbInitioHooks.Reset();
        AbInitioHooks.ProjectStem = (dir / "proj").string();
        AbInitioHooks.ShowFinalSummary = [](int32_t kind) { Summaries.push_back(kind); };
        saved = GuiHooks;
        GuiHooks.ProgressService = [](int32_t op, int32_t, int32_t, const char* text) {
            if (op == 4) Statuses.emplace_back(text);
            return 0;
        };
        GuiHooks.WritePlotPng = [](const char* name) { Pngs.emplace_back(name); };
        ChartWindowHooks.ImageWindowService = [](int32_t kind, int32_t&, int32_t&, const char* text) {
            if (kind == -100) Pictures.emplace_back(text);
            return 0;
        };
        Statuses.clear();
        Pngs.clear();
        Pictures.clear();
        Summaries.clear();
        RunFlags.GraphicsWanted = 1;
    }
    void TearDown() override {
        GuiHooks = saved;
        ChartWindowHooks.Reset();
        AbInitioHooks.Reset();
        PhasingReport.Reset();
        RunFlags.GuiUp = 0;
        std::filesystem::remove_all(dir);
    }
    bool Trailer() {
        std::ifstream in(dir / "proj_files.log");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all.find("href=\"#home\"") != std::string::npos;
    }
    GuiHooksBlock saved;
    std::filesystem::path dir;
};

TEST_F(AbInitioEnd, ByTheRunDisplayMode) {
    // Batch: only the summary and, after an error, the status line.
    RunFlags.GuiUp = 0;
    EndOfSolveRun(-1, 0, 100, 0);
    EXPECT_EQ(Statuses, std::vector<std::string>{"Program stopped because of errors"});
    EXPECT_EQ(Summaries, std::vector<int32_t>{0});
    EXPECT_TRUE(Pngs.empty());
    EXPECT_TRUE(Pictures.empty());
    EXPECT_EQ(PhasingReport.MessageText, "");

    // In the window with the whole window for the run: the chart as a
    // picture, no summary, no saved chart.
    RunFlags.GuiUp = 1;
    Summaries.clear();
    EndOfSolveRun(0, 0, 100, 0);
    EXPECT_EQ(Pictures, std::vector<std::string>{(dir / "proj_Foms.png").string()});
    EXPECT_TRUE(Summaries.empty());
    EXPECT_TRUE(Pngs.empty());
    // One trial or VLD: no picture.
    Pictures.clear();
    EndOfSolveRun(0, 0, 1, 0);
    EndOfSolveRun(0, 0, 100, 1);
    EXPECT_TRUE(Pictures.empty());

    // The message panel shows the run: the summary, the end text, the
    // saved chart and the trailer of the files-produced page.
    PhasingReport.DisplayMode = 1;
    EndOfSolveRun(0, 0, 100, 0);
    EXPECT_EQ(Summaries, std::vector<int32_t>{0});
    EXPECT_EQ(PhasingReport.MessageText, "Ab Initio structure determination finished.");
    EXPECT_EQ(Pngs, std::vector<std::string>{(dir / "proj_fPlot.png").string()});
    EXPECT_TRUE(Trailer());
    EXPECT_TRUE(Pictures.empty());
}

TEST_F(AbInitioEnd, EndTextsByProcedureKindAndStatus) {
    RunFlags.GuiUp = 1;
    PhasingReport.DisplayMode = 2;
    struct Case {
        int32_t kind, status;
        const char* text;
        bool summary;
    };
    const Case cases[] = {
        {0, -1, "Ab Initio structure determination finished in error.", false},
        {1, 0, "Anomalous scatterers substructure determination finished.", true},
        {1, -1, "Anomalous scatterers substructure determination finished in error.", false},
        {2, 0, "Derivative substructure determination finished.", true},
        {2, -1, "Derivative substructure determination finished in error.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Summaries.clear();
        EndOfSolveRun(c.status, c.kind, 100, 0);
        EXPECT_EQ(PhasingReport.MessageText, c.text);
        EXPECT_EQ(Summaries.size(), c.summary ? 1u : 0u);
    }
}

} // namespace
} // namespace vek
