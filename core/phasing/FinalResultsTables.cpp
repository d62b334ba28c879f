// The final results tables of a block of trials.
#include "core/phasing/FinalResultsTables.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSets.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/FiguresOfMeritTrials.h"
#include "core/phasing/PhasingState.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Sorting.h"
#include "core/util/Text.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

std::string RTrim(const std::string& s) { return std::string(Trimmed(s)); }

// Puts text into the line at column col (1-based), widening it as needed.
void Place(std::string& line, int col, const std::string& text) {
    const auto at = U(col - 1);
    if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
    line.replace(at, text.size(), text);
}

struct BlockRows {
    int32_t block = 0, trials = 0, rows = 0;
};

// The current block, its planned trials and the rows of the table to list.
BlockRows CurrentRows() {
    BlockRows b;
    b.block = PhasingDriver.CurrentBlock;
    if (b.block >= 1 && b.block <= MaxTrialBlocks) b.trials = SolvePlan.Trials[U(b.block - 1)];
    const auto& t = RfacMatrix.TrialChartTable;
    if (!t.allocated() || b.block < 1 || b.block > static_cast<int32_t>(t.extent(3))) return b;
    b.rows = std::clamp(PhasingDriver.KeptTrialCapacity, 0, std::min<int32_t>(static_cast<int32_t>(t.extent(2)),
                                                                               MaxExploredTrials));
    return b;
}

std::string Fom6(float v) { return v > -9999.0f ? FormatF(v, 6, 3) : "  n.a."; }
std::string R6(float v) { return v > 0.0f && v < 199.0f ? FormatF(v, 6, 2) : "  n.a."; }

std::string BlockLine(int32_t block) {
    return "+++++++++++++  Final results for block " + FormatI(block, 2) + "  ++++++++++++";
}

} // namespace

void WriteFinalResultsTable(int unit, int32_t html) {
    const BlockRows b = CurrentRows();
    if (b.trials <= 0 || TrialFilingInputs.RecycleUnit != 0) return;
    const auto& t = RfacMatrix.TrialChartTable;
    const bool vld = PhasingDriver.VldStrategy != 0;
    const int32_t dm = SolvePlan.UseDirectMethods;
    const bool patterson = SolvePlan.AutomaticRoute == 2;
    const bool test = ReflectionCounts.PhasesPresent == 1;
    const std::string plus(23, '+');
    const std::string open = html == 1 ? " <b>" : " ";
    const std::string close = html == 1 ? "</b>" : "";
    if (!vld) {
        if (dm == 1) {
            WriteRecord(unit, "");
            WriteRecord(unit, std::string(10, ' ') + BlockLine(b.block));
        } else if (patterson) {
            WriteRecord(unit, "");
            WriteRecord(unit, " " + plus + "  Final results  " + plus);
        }
        const std::string title = dm > 0 ? "Set  (Trial)   eFom    fFom    R%" : "Set  (Trial)   fFom    R%";
        WriteRecord(unit, "");
        WriteRecord(unit, open + title + std::string(11, ' ') + title + std::string(11, ' ') + close);
        WriteRecord(unit, "");
    } else {
        WriteRecord(unit, "");
        WriteRecord(unit, " " + plus + "  Final results  " + plus);
        if (html != 1) {
            const std::string title = test ? "Trial  Fom    R%    MPE" : "Trial  Fom    R%       ";
            std::string line;
            for (int col : {1, 27, 53}) Place(line, col, title);
            WriteRecord(unit, "");
            WriteRecord(unit, "    " + RTrim(line));
            WriteRecord(unit, "");
        } else {
            const std::string title =
                PhasingDriver.AtomicModelSwitch != 0 && SolvePlan.SizeClass <= 3 ? "Trial  R%" : "Trial Fom";
            std::string line = " <b>  ";
            for (int k = 0; k < 4; ++k) line += title + std::string(11, ' ');
            WriteRecord(unit, "");
            WriteRecord(unit, line + "</b>");
            WriteRecord(unit, "");
        }
    }
    const int perLine = vld ? 3 : 2;
    const int second = dm > 0 ? 45 : 37;
    const std::string lead = vld ? "  " : "";
    std::string line;
    int inLine = 0;
    for (int32_t i = 1; i <= b.rows; ++i) {
        const auto trial = static_cast<int32_t>(std::lround(t(1, i, b.block)));
        if (trial == 0) continue;
        const std::string r = R6(t(4, i, b.block));
        const std::string f = Fom6(t(3, i, b.block));
        std::string entry;
        int col = 1;
        if (!vld) {
            entry = FormatI(i, 4) + "  (" + FormatI(trial, 5) + ") ";
            if (dm > 0) entry += FormatF(t(2, i, b.block), 6, 3) + "  ";
            entry += f + "  " + r;
            col = inLine == 0 ? 1 : second;
        } else {
            const std::string mpe = test ? FormatF(t(2, i, b.block), 6, 2) : std::string(6, ' ');
            entry = FormatI(trial, 4) + "  " + f + " " + r + " " + mpe;
            col = 1 + 26 * inLine;
        }
        if (inLine == 0) line.clear();
        Place(line, col, entry);
        if (++inLine == perLine) {
            WriteRecord(unit, lead + RTrim(line));
            inLine = 0;
        }
    }
    if (inLine > 0) WriteRecord(unit, lead + RTrim(line));
    if (vld) WriteRecord(unit, " ");
}

void WriteDsrResultsTable(int unit, int32_t html) {
    const BlockRows b = CurrentRows();
    if (b.trials <= 0) return;
    const auto& t = RfacMatrix.TrialChartTable;
    WriteRecord(unit, "");
    WriteRecord(unit, html == 1 ? " <u>Direct Space Refinement Section</u>" : " Direct Space Refinement Section");
    WriteRecord(unit, "");
    WriteRecord(unit, " The best trials have the lowest R%/fFOM values");
    WriteRecord(unit, "");
    WriteRecord(unit, std::string(16, ' ') + BlockLine(b.block));
    WriteRecord(unit, "");
    if (html == 1) {
        const std::string title = "Trial     R%       fFOM      R%/fFOM" + std::string(10, ' ');
        WriteRecord(unit, "<b>" + title + title + "</b>");
    } else {
        const std::string title = "Trial     R%        fFOM     R%/fFOM" + std::string(9, ' ');
        WriteRecord(unit, title + title);
    }
    WriteRecord(unit, "");
    constexpr int W = 4;
    std::vector<float> rows(U(b.rows) * W);
    for (int32_t i = 1; i <= b.rows; ++i) {
        float* r = &rows[U(i - 1) * W];
        const float fom = t(3, i, b.block);
        r[0] = t(1, i, b.block);
        r[1] = 100.0f * t(4, i, b.block);
        r[2] = fom;
        // A zero figure of merit ranks last rather than dividing by zero.
        r[3] = fom != 0.0f ? 100.0f * t(4, i, b.block) / fom : 1.0e30f;
    }
    if (b.rows > 0) SortRowsByColumn(std::span<float>(rows), 1, b.rows, W, 4);
    std::string line;
    for (int32_t i = 1; i <= b.rows; ++i) {
        const float* r = &rows[U(i - 1) * W];
        const std::string entry = FormatI(std::lround(r[0]), 5) + FormatF(r[1], 10, 3) + FormatF(r[2], 10, 3) +
                                  FormatF(r[3], 10, 3);
        if (i % 2 == 1) {
            line.clear();
            Place(line, 1, entry);
        } else {
            Place(line, 46, entry);
            WriteRecord(unit, RTrim(line));
        }
    }
    if (b.rows % 2 == 1) WriteRecord(unit, RTrim(line));
}

} // namespace vek
