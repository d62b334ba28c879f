#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/data/PlotSets.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSets.h"
#include "core/phasing/PhasingState.h"
#include "core/phasing/TrialChartSnapshot.h"
#include "core/plot/GraphicsArea.h"
#include "core/plot/ProgressPlots.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

namespace vek {
namespace {

// Row r of block b: trial number, eFom, fFom, R% and four further figures.
void SetRow(int32_t r, int32_t b, float trial, float efom, float ffom, float rpc) {
    auto& t = RfacMatrix.TrialChartTable;
    const float v[8] = {trial, efom, ffom, rpc, 5.0f, 6.0f, 7.0f, 8.0f};
    for (int f = 1; f <= 8; ++f) t(static_cast<std::size_t>(f), static_cast<std::size_t>(r), static_cast<std::size_t>(b)) = v[f - 1];
}

float Chart(int32_t f, int32_t r, int32_t b) {
    return RfacMatrix.TrialChartTable(static_cast<std::size_t>(f), static_cast<std::size_t>(r), static_cast<std::size_t>(b));
}
float Saved(int32_t f, int32_t r, int32_t b) {
    return RfacMatrix.SavedChartTable(static_cast<std::size_t>(f), static_cast<std::size_t>(r), static_cast<std::size_t>(b));
}

void AllocTables(int32_t trials, int32_t blocks) {
    RfacMatrix.ntrial = trials;
    RfacMatrix.nblock = blocks;
    AllocRfacMatrix(1);
}

class TrialChartSnapshot : public ::testing::Test {
protected:
    void SetUp() override {
        ThrowOnFatalStop();
        RfacMatrix = RfacMatrixSet{};
        PhasingDriver.Reset();
        SavedChart.Reset();
        TextCopyUnits.Reset();
        ProgressPlotInputs.Reset();
        ProgressPlotHooks.Reset();
        GraphicsArea.Reset();
        ReflectionCounts.Reset();
        MessageText = std::string(MessageTextLength, ' ');
    }
    void TearDown() override {
        RfacMatrix = RfacMatrixSet{};
        ProgressPlotHooks.Reset();
        ProgressPlotInputs.Reset();
    }
};

TEST_F(TrialChartSnapshot, ASaveWithoutRowsKeepsTheRowsOfTheLastSave) {
    AllocTables(10, 1);
    auto& d = PhasingDriver;
    SetRow(1, 1, 1, 0.5f, 0.6f, 30.0f);
    SetRow(2, 1, 2, 0.7f, 0.8f, 25.0f);
    d.ChartRowCount = 2;
    d.ChartBestFom = 0.8f;
    d.ChartBestFomTrial = 2;
    SaveTrialChartData(1);
    // A second save without rows: rows and count stay, bests are the new ones.
    d.ChartRowCount = 0;
    d.ChartBestFom = 0.9f;
    d.ChartBestRPercent = 12.0f;
    d.ChartBestRTrial = 4;
    SaveTrialChartData(1);
    SetRow(1, 1, 9, 9, 9, 9);
    d.ChartBestFom = 0.1f;
    SaveTrialChartData(2);
    EXPECT_EQ(d.ChartRowCount, 2);
    EXPECT_FLOAT_EQ(Chart(1, 1, 1), 1.0f);
    EXPECT_FLOAT_EQ(Chart(2, 1, 1), 0.5f);
    EXPECT_FLOAT_EQ(Chart(8, 2, 1), 8.0f);
    EXPECT_FLOAT_EQ(d.ChartBestFom, 0.9f);
    EXPECT_FLOAT_EQ(d.ChartBestRPercent, 12.0f);
    EXPECT_FLOAT_EQ(d.ChartBestRTrial, 4.0f);
}

TEST_F(TrialChartSnapshot, ARestoreBeforeAnySaveClearsTheCountAndTheBests) {
    AllocTables(4, 1);
    SetRow(1, 1, 3, 0.4f, 0.5f, 20.0f);
    PhasingDriver.ChartRowCount = 1;
    SaveTrialChartData(2);
    EXPECT_EQ(PhasingDriver.ChartRowCount, 0);
    EXPECT_EQ(PhasingDriver.ChartBestFom, 0.0f);
    EXPECT_EQ(PhasingDriver.ChartBestFomTrial, 0.0f);
    EXPECT_EQ(PhasingDriver.ChartBestRPercent, 0.0f);
    EXPECT_FLOAT_EQ(Chart(1, 1, 1), 3.0f); // no row copied
    // Without the tables at all nothing is copied either.
    RfacMatrix = RfacMatrixSet{};
    SavedChart.SavedChartRowCount = 5;
    SaveTrialChartData(2);
    EXPECT_EQ(PhasingDriver.ChartRowCount, 5);
}

TEST_F(TrialChartSnapshot, OnlyBlockOneTakesPart) {
    AllocTables(5, 2);
    auto& d = PhasingDriver;
    for (int32_t r = 1; r <= 5; ++r) {
        SetRow(r, 1, static_cast<float>(r), 0.1f * r, 0.2f, 40.0f);
        SetRow(r, 2, static_cast<float>(10 + r), 0.5f, 0.6f, 20.0f);
    }
    d.CurrentBlock = 2;
    d.ChartRowCount = 3; // rows of the current block, block 2
    d.AtomicModelSwitch = 1;
    SaveTrialChartData(1);
    EXPECT_EQ(SavedChart.SavedChartRowCount, 3);
    EXPECT_EQ(SavedChart.SavedAtomicModelSwitch, 1);
    EXPECT_FLOAT_EQ(Saved(1, 3, 1), 3.0f);
    EXPECT_EQ(Saved(1, 4, 1), 0.0f); // beyond the row count
    EXPECT_EQ(Saved(1, 1, 2), 0.0f); // block 2 never saved
    // The restore leaves the switch and block 2 alone.
    d.AtomicModelSwitch = 0;
    SetRow(2, 2, 99, 0, 0, 0);
    SaveTrialChartData(2);
    EXPECT_EQ(d.AtomicModelSwitch, 0);
    EXPECT_FLOAT_EQ(Chart(1, 2, 2), 99.0f);
}

TEST_F(TrialChartSnapshot, RowsBeyondTheTablesAreNotCopied) {
    AllocTables(3, 1);
    for (int32_t r = 1; r <= 3; ++r) SetRow(r, 1, static_cast<float>(r), 0.3f, 0.4f, 33.0f);
    PhasingDriver.ChartRowCount = 40; // more rows than the table holds
    SaveTrialChartData(1);
    EXPECT_EQ(SavedChart.SavedChartRowCount, 40);
    EXPECT_FLOAT_EQ(Saved(1, 3, 1), 3.0f);
    // Tables allocated again, smaller, for a new run; the restore copies
    // what fits.
    AllocTables(2, 1);
    SaveTrialChartData(2);
    EXPECT_EQ(PhasingDriver.ChartRowCount, 40);
    EXPECT_EQ(Chart(1, 2, 1), 0.0f); // the new SavedChartTable holds zeros
}

TEST_F(TrialChartSnapshot, TheProgressPlotsRebuildTheTrialChartsFromTheSnapshot) {
    InstallTrialChartHooks();
    ASSERT_EQ(ProgressPlotHooks.SaveTrialChartData, &SaveTrialChartData);
    AllocTables(6, 1);
    SetRow(1, 1, 1, 0.25f, 0.3f, 40.0f);
    SetRow(2, 1, 2, 0.5f, 0.6f, 35.0f);
    SetRow(3, 1, 3, 0.75f, 0.7f, 30.0f);
    PhasingDriver.ChartRowCount = 3;
    // Nothing kept yet: the rebuild finds nothing.
    RedrawTrialPlots();
    EXPECT_EQ(ProgressPlotInputs.StoredTrialCount, 0);
    SaveTrialChartData(1);
    EXPECT_EQ(ProgressPlotInputs.TrialChartsSaved, 1);
    // A later run overwrites the live table; the rebuild uses the snapshot.
    SetRow(1, 1, 1, 0.9f, 0.9f, 90.0f);
    PhasingDriver.ChartRowCount = 1;
    RedrawTrialPlots();
    const auto& in = ProgressPlotInputs;
    EXPECT_EQ(in.StoredTrialCount, 3);
    EXPECT_EQ(in.BlockTrialCount, 3);
    EXPECT_FLOAT_EQ(in.TrialSeries[4][0], 0.25f);
    EXPECT_FLOAT_EQ(in.TrialSeries[4][2], 0.75f);
    EXPECT_FLOAT_EQ(in.RfacMatrix.Get(4, 2, 1), 35.0f);
    EXPECT_EQ(PlotPanels.PlotPointCount, 3);
}

class UnitOutput : public TrialChartSnapshot {
protected:
    void SetUp() override {
        TrialChartSnapshot::SetUp();
        out_ = std::tmpfile();
        ASSERT_NE(out_, nullptr);
        AttachUnit(kUnit, out_);
    }
    void TearDown() override {
        AttachUnit(kUnit, nullptr);
        std::fclose(out_);
        TrialChartSnapshot::TearDown();
    }
    std::string Written() {
        std::fflush(out_);
        std::rewind(out_);
        std::string s;
        for (int c; (c = std::fgetc(out_)) != EOF;) s += static_cast<char>(c);
        return s;
    }
    static constexpr int kUnit = 47;
    std::FILE* out_ = nullptr;
};

TEST_F(UnitOutput, TextFileCopiedWithoutTrailingBlanks) {
    const std::string name = ::testing::TempDir() + "copy_source.log";
    {
        std::ofstream f(name, std::ios::binary);
        f << "first line   \n\n   \n  indented\ttab \t\n" << std::string(300, 'x') << "\nlast";
    }
    MessageText = Padded(name, MessageTextLength);
    CopyTextFileToUnit(kUnit);
    const std::string expected = "first line\n\n\n  indented\ttab \t\n" + std::string(256, 'x') + "\nlast\n";
    EXPECT_EQ(Written(), expected);
    // The input unit is closed again: a second copy gives the same text.
    CopyTextFileToUnit(kUnit);
    EXPECT_EQ(Written(), expected + expected);
}

TEST_F(UnitOutput, MissingFileCopiesNothing) {
    MessageText = Padded(::testing::TempDir() + "no_such_file.log", MessageTextLength);
    CopyTextFileToUnit(kUnit);
    EXPECT_EQ(Written(), "");
}

TEST_F(UnitOutput, DirectMethodsBlockResults) {
    AllocTables(4, 2);
    auto& d = PhasingDriver;
    SetRow(1, 2, 17, 1.234f, 0.567f, 23.45f);
    SetRow(2, 2, 3, 0.9f, 0.0f, 199.0f);
    SetRow(3, 2, 250, 0.5f, -1.0f, 0.0f);
    d.CurrentBlock = 2;
    d.ChartRowCount = 3;
    d.KeptTrialCapacity = 3;
    PrintBlockResults(kUnit, 1);
    const std::string first = Written();
    const std::string title = "Set  (Trial)   eFom    fFom    R%           ";
    EXPECT_EQ(first, "\n"
                         "          +++++++++++++  Final results for block  2  ++++++++++++\n"
                         "<b>" + title + title + "</b>\n"
                         "   1  (   17)  1.234   0.567   23.45   2  (    3)  0.900    n.a.    n.a.\n"
                         "   3  (  250)  0.500    n.a.    n.a.\n");
    // No rows in the block: nothing.
    d.ChartRowCount = 0;
    PrintBlockResults(kUnit, 0);
    EXPECT_EQ(Written(), first);
}

TEST_F(UnitOutput, VldBlockResults) {
    AllocTables(6, 1);
    auto& d = PhasingDriver;
    SetRow(1, 1, 4, 0, 0.512f, 31.5f);
    SetRow(2, 1, 0, 0, 0.3f, 40.0f);
    SetRow(3, 1, 9, 0, -9999.0f, 250.0f);
    SetRow(4, 1, 12, 0, 0.25f, 18.25f);
    SetRow(5, 1, 13, 0, 0.125f, 17.0f);
    SetRow(6, 1, 14, 0, 0.75f, 16.0f);
    d.ChartRowCount = 6;
    d.KeptTrialCapacity = 6;
    d.VldStrategy = 1;
    struct Case {
        int32_t atomic, sizeClass;
        std::string text;
    };
    const std::string head = "\n          +++++++++++++  Final results  ++++++++++++\n";
    const Case cases[] = {
        {1, 3,
         head +
             "Trial  R%           Trial  R%           Trial  R%           Trial  R%\n"
             "   4   31.50           9    n.a.          12   18.25          13   17.00\n"
             "  14   16.00\n\n"},
        {0, 5,
         head +
             "Trial Fom           Trial Fom           Trial Fom           Trial Fom\n"
             "   4   0.512           9    n.a.          12   0.250          13   0.125\n"
             "  14   0.750\n\n"},
        {1, 5,
         head +
             "Trial Fom           Trial Fom           Trial Fom           Trial Fom\n"
             "   4   31.50           9    n.a.          12   18.25          13   17.00\n"
             "  14   16.00\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atomic * 10 + c.sizeClass);
        std::fflush(out_);
        AttachUnit(kUnit, nullptr);
        std::fclose(out_);
        out_ = std::tmpfile();
        AttachUnit(kUnit, out_);
        d.AtomicModelSwitch = c.atomic;
        d.ProcedureSizeClass = c.sizeClass;
        PrintBlockResults(kUnit, 0);
        EXPECT_EQ(Written(), c.text);
    }
}

} // namespace
} // namespace vek
