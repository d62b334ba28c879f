// Snapshot of the trial charts, copy of a text file into a unit, and the
// final-results printer of a block.
#include "core/phasing/TrialChartSnapshot.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/data/WorkSets.h"
#include "core/phasing/PhasingState.h"
#include "core/plot/ProgressPlots.h"
#include "core/util/CoreBlocks.h"
#include "core/util/FileHandle.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

namespace vek {

namespace {

constexpr int32_t kFigures = 8;

// Rows of block 1 that both tables hold, at most `rows`.
int32_t RowsInBoth(int32_t rows, const AllocArray3<float>& a, const AllocArray3<float>& b) {
    if (!a.allocated() || !b.allocated() || a.extent(3) < 1 || b.extent(3) < 1) return 0;
    const auto fit = static_cast<int32_t>(std::min(a.extent(2), b.extent(2)));
    return std::clamp(rows, 0, fit);
}

void CopyBlockOneRows(const AllocArray3<float>& from, AllocArray3<float>& to, int32_t rows) {
    const int32_t n = RowsInBoth(rows, from, to);
    for (int32_t r = 1; r <= n; ++r)
        for (int32_t f = 1; f <= kFigures; ++f) to(f, r, 1) = from(f, r, 1);
}

// The progress plots read their own copy of the first four figures and the
// number of stored trials.
void PublishToProgressPlots() {
    auto& plots = ProgressPlotInputs;
    plots.StoredTrialCount = PhasingDriver.ChartRowCount;
    const auto& t = RfacMatrix.TrialChartTable;
    if (!t.allocated()) return;
    const auto trials = static_cast<int32_t>(t.extent(2));
    const auto blocks = static_cast<int32_t>(t.extent(3));
    plots.RfacMatrix.Resize(trials, blocks);
    for (int32_t b = 1; b <= blocks; ++b)
        for (int32_t r = 1; r <= trials; ++r)
            for (int32_t f = 1; f <= 4; ++f) plots.RfacMatrix.Set(f, r, b, t(f, r, b));
}

int32_t Nint(float v) { return static_cast<int32_t>(std::lround(v)); }

std::string NotAvailable() { return "  n.a."; }

std::string ResidualText(float r) { return r > 0.0f && r < 199.0f ? FormatF(r, 6, 2) : NotAvailable(); }

std::string RightTrimmed(const std::string& s) { return std::string(Trimmed(s)); }

} // namespace

void SaveTrialChartData(int32_t mode) {
    auto& d = PhasingDriver;
    auto& s = SavedChart;
    auto& tables = RfacMatrix;
    if (mode == 1) {
        if (d.ChartRowCount > 0) {
            CopyBlockOneRows(tables.TrialChartTable, tables.SavedChartTable, d.ChartRowCount);
            s.SavedChartRowCount = d.ChartRowCount;
        }
        s.SavedAtomicModelSwitch = d.AtomicModelSwitch;
        s.SavedChartBestFom = d.ChartBestFom;
        s.SavedChartBestFomTrial = d.ChartBestFomTrial;
        s.SavedChartBestRPercent = d.ChartBestRPercent;
        s.SavedChartBestRTrial = d.ChartBestRTrial;
        if (s.SavedChartRowCount > 0) ProgressPlotInputs.TrialChartsSaved = 1;
        return;
    }
    d.ChartRowCount = s.SavedChartRowCount;
    d.ChartBestFom = s.SavedChartBestFom;
    d.ChartBestFomTrial = s.SavedChartBestFomTrial;
    d.ChartBestRPercent = s.SavedChartBestRPercent;
    d.ChartBestRTrial = s.SavedChartBestRTrial;
    if (s.SavedChartRowCount > 0) CopyBlockOneRows(tables.SavedChartTable, tables.TrialChartTable, s.SavedChartRowCount);
    PublishToProgressPlots();
}

void CopyTextFileToUnit(int32_t unit) {
    const int in = TextCopyUnits.Input;
    int32_t status = 0;
    OpenUnit(in, Trimmed(MessageText), 2, 1, status);
    std::string& line = LineBuffers.line(1);
    while (ReadRecord(in, line) == 0) WriteRecord(unit, Trimmed(line));
    CloseWorkUnit(in);
}

void PrintBlockResults(int32_t unit, int32_t markup) {
    const auto& d = PhasingDriver;
    const auto& t = RfacMatrix.TrialChartTable;
    const int32_t b = d.CurrentBlock;
    if (d.ChartRowCount <= 0 || !t.allocated() || b < 1 || static_cast<std::size_t>(b) > t.extent(3)) return;
    const int32_t rows = std::clamp(d.KeptTrialCapacity, 0, static_cast<int32_t>(t.extent(2)));

    if (d.VldStrategy == 0) {
        WriteRecord(unit, "");
        WriteRecord(unit, std::string(10, ' ') + "+++++++++++++  Final results for block " + FormatI(b, 2) +
                              "  ++++++++++++");
        const std::string title = "Set  (Trial)   eFom    fFom    R%" + std::string(11, ' ');
        WriteRecord(unit, markup != 0 ? "<b>" + title + title + "</b>" : title + title);
        std::string line;
        for (int32_t r = 1; r <= rows; ++r) {
            const float fom = t(3, r, b);
            line += FormatI(r, 4) + "  (" + FormatI(Nint(t(1, r, b)), 5) + ") " + FormatF(t(2, r, b), 6, 3) + "  " +
                    (fom > 0.0f ? FormatF(fom, 6, 3) : NotAvailable()) + "  " + ResidualText(t(4, r, b));
            if (r % 2 == 0 || r == rows) {
                WriteRecord(unit, line);
                line.clear();
            }
        }
        return;
    }

    WriteRecord(unit, "");
    WriteRecord(unit, std::string(10, ' ') + "+++++++++++++  Final results  ++++++++++++");
    const bool showR = d.AtomicModelSwitch != 0;
    const std::string title = showR && d.ProcedureSizeClass <= 3 ? "Trial  R%" : "Trial Fom";
    std::string titles;
    for (int k = 0; k < 4; ++k) titles += Padded(title, 20);
    WriteRecord(unit, RightTrimmed(titles));
    std::string line;
    int entries = 0;
    for (int32_t r = 1; r <= rows; ++r) {
        const int32_t trial = Nint(t(1, r, b));
        if (d.VldStrategy == 1 && trial == 0) continue;
        std::string entry = (trial < 1 ? std::string("   -") : FormatI(trial, 4)) + "  ";
        if (showR) {
            entry += ResidualText(t(4, r, b));
        } else {
            const float fom = t(3, r, b);
            entry += fom > -9999.0f ? FormatF(fom, 6, 3) : NotAvailable();
        }
        line += Padded(entry, 20);
        if (++entries % 4 == 0) {
            WriteRecord(unit, RightTrimmed(line));
            line.clear();
        }
    }
    if (!line.empty()) WriteRecord(unit, RightTrimmed(line));
    WriteRecord(unit, "");
}

void InstallTrialChartHooks() { ProgressPlotHooks.SaveTrialChartData = SaveTrialChartData; }

} // namespace vek
