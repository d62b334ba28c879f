// The ranked trial table of a block (RfacMatrix) and the best-trial list.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSets.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/PhaseRefinement.h"
#include "core/phasing/PhasingState.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/RunFlags.h"

namespace vek {

BestTrialListBlock BestTrialList;

void PrintTrialTable(int32_t summary, int32_t sort, int32_t stage) {
    auto& t = RfacMatrix.TrialChartTable;
    const int32_t block = PhasingDriver.CurrentBlock;
    if (!t.allocated() || block < 1 || block > static_cast<int32_t>(t.extent(3))) return;
    const int32_t columns = static_cast<int32_t>(t.extent(2));
    const bool substructure = RunFlags.AnomalousMode != 0;
    const bool patterson = SolvePlan.AutomaticRoute == 2;
    // The used columns in column order with their ranking value.
    std::vector<std::array<float, 9>> rows;
    for (int32_t c = 1; c <= columns; ++c) {
        if (!(t(1, c, block) > 0)) continue;
        std::array<float, 9> r{};
        for (int32_t v = 1; v <= 8; ++v) r[static_cast<std::size_t>(v - 1)] = t(v, c, block);
        if (substructure && stage == 3) r[8] = r[2] != 0 ? r[3] / r[2] : 0.0f;
        else r[8] = r[static_cast<std::size_t>(std::clamp(stage, 1, 8) - 1)];
        rows.push_back(r);
    }
    if (rows.empty()) return;
    const int32_t explored = block <= SolvePlan.BlockCount ? SolvePlan.Explored[static_cast<std::size_t>(block - 1)] : 0;
    const int32_t n = std::min(explored > 0 ? explored : static_cast<int32_t>(rows.size()), static_cast<int32_t>(rows.size()));
    const bool testMode = ReflectionCounts.PhasesPresent == 1;
    const bool compare = SolvePlan.ReferenceComparison != 0;
    if (!(RunFlags.AnomalousMode == 1 && summary == 1)) {
        if (sort == 1)
            std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[8] > b[8]; });
        const bool efom = !substructure || patterson;
        if (compare || testMode) {
            WriteListing("");
            if (efom)
                WriteListing(std::string(7, ' ') + (compare ? "Trial   eFom      Fom    R%       Correl.      Mean Phase Errors"
                                                            : "Trial   eFom      Fom    R%   "));
            else
                WriteListing(std::string(7, ' ') + (compare ? "Trial   cFom     Fom    R%/Fom    Correl.      Mean Phase Errors"
                                                            : "Trial   cFom      Fom   R%/Fom"));
            WriteListing("");
        }
        const int32_t destination = summary == 1 ? 1 : block;
        for (int32_t c = 1; c <= columns; ++c) {
            for (int32_t v = 1; v <= 8; ++v) t(v, c, destination) = 0.0f;
            t(2, c, destination) = -9999.9f;
            t(3, c, destination) = -9999.9f;
        }
        for (int32_t k = 1; k <= n; ++k)
            for (int32_t v = 1; v <= 8; ++v)
                t(v, k, destination) = rows[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(v - 1)];
        PhaseRefinement.BestFinalFomTrial = t(1, 1, block);
        if (testMode) {
            for (int32_t k = 1; k <= n; ++k) {
                const float r4 = t(4, k, block), r3 = t(3, k, block);
                std::string rText = "   n.a.   ";
                if (r4 > 0 && r4 < 99.9f) rText = FormatF(substructure && r3 != 0 ? r4 / r3 : r4, 8, 3) + " ";
                rText = rText.substr(0, 9);
                const std::string fText = r3 > -9000.0f ? FormatF(r3, 9, 3) : std::string("     n.a. ").substr(0, 9);
                std::string line = FormatI(k, 5) + ")" + FormatI(static_cast<int32_t>(std::lround(t(1, k, block))), 6) +
                                   FormatF(t(2, k, block), 8, 3) + fText + rText;
                if (compare)
                    for (int32_t v : {8, 5, 6, 7}) line += FormatF(t(v, k, block), 9, 3);
                WriteListing(line);
            }
        }
    }
    if (summary == 1) {
        auto& B = BestTrialList;
        PhaseRefinement.ListedTrials = n;
        B.Rows.clear();
        for (int32_t k = 1; k <= n; ++k) {
            std::array<float, 8> r{};
            for (int32_t v = 1; v <= 8; ++v) r[static_cast<std::size_t>(v - 1)] = t(v, k, 1);
            B.Rows.push_back(r);
        }
        B.AtomicModelSwitch = PhasingDriver.AtomicModelSwitch;
        B.BestFinalFom = PhaseRefinement.BestFinalFom;
        B.BestFinalFomTrial = PhaseRefinement.BestFinalFomTrial;
        B.BestR = PhasingDriver.ChartBestRPercent;
        B.BestRTrial = PhasingDriver.ChartBestRTrial;
    }
}

} // namespace vek
