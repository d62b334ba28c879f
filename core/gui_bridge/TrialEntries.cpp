#include "core/gui_bridge/TrialEntries.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/TrialPhases.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/run/RunMessages.h"
#include "core/util/FortranFormat.h"
#include "core/util/Messages.h"

#include <algorithm>

namespace vek {

TrialListBlock TrialListLines;
StoredTrialListBlock StoredTrialList;
TrialMapServices TrialMapHooks;

namespace {

// The method label of a kept set; an unknown code keeps the previous one.
const char* MethodLabel(int code, const char* previous) {
    switch (code) {
    case 0: return "    VLD   ";
    case 1: return " Patterson";
    case 2: return "   Tangent";
    case 3: return "    Zubi  ";
    default: return previous;
    }
}

// The procedure a re-computation repeats, from the method of the sets and
// the route of the run: 1 MDM, 2 SDM, 3 VLD, 4 Patterson.
float RecomputeKind(int method) {
    if (method == 0) return 3.0f;
    if (method == 1) return 4.0f;
    return SolveOptions.MdmRoute != 0 ? 1.0f : 2.0f;
}

} // namespace

int ListStoredPhaseSets(TrialMapValues& values, TrialBlockPairs& blocks, int code) {
    values.fill(0.0f);
    blocks.clear();
    auto& S = FinalPhases;
    TrialListLines.Reset();
    StoredTrialList.Reset();
    const int n = S.nKeptFinal;
    const char* label = "   Tangent";
    int method = 2, rows = 0;
    const bool stored = DataStatusFlags(FlagKeptFinalPhases) >= 1 && S.allocated;
    for (int k = 1; stored && k <= n && rows < TrialListRows; ++k) {
        const int slot = static_cast<std::size_t>(k) <= S.keptSlot.size() ? S.keptSlot(static_cast<std::size_t>(k)) : 0;
        if (slot < 1 || slot > static_cast<int>(S.finalPhases.size())) continue;
        const auto& f = S.Slot(slot).figures;
        if (f.size() < 7 || f(1).f() < 1.0f) continue; // a slot no trial has filled
        const int m = static_cast<int>(f(7).f());
        if (rows == 0) method = m;
        label = MethodLabel(m, label);
        std::string row = FormatI(static_cast<long long>(f(1).f()), 5) + label + " " + FormatF(f(2).f(), 9, 2) + " " +
                          FormatF(f(3).f(), 9, 2) + std::string(8, ' ');
        row.push_back('\0');
        row.resize(TrialListWidth, ' ');
        TrialListLines.Lines[static_cast<std::size_t>(rows++)] = row;
        StoredTrialList.KeptTrialSlots.push_back(slot);
        StoredTrialList.StoredTrialNumbers.push_back(f(1).f());
    }
    if (rows == 0) {
        ShowMessage("Error", "No phases stored, sorry.", 8);
        return -1;
    }
    if (rows < TrialListRows) TrialListLines.Lines[static_cast<std::size_t>(rows)][0] = '\0';
    // The block plan of the run.
    for (int b = 0; b < std::min(SolvePlan.BlockCount, MaxTrialBlocks); ++b)
        blocks.push_back({SolvePlan.Trials[static_cast<std::size_t>(b)], SolvePlan.Explored[static_cast<std::size_t>(b)]});
    if (code == 5) {
        values[5] = RecomputeKind(method);
        values[6] = -1.0f;
        values[8] = 1.0f;
        values[9] = 9999.0f;
    } else {
        values[4] = static_cast<float>(rows);
        values[5] = static_cast<float>(blocks.size());
        values[6] = 10.0f;
        values[9] = 25.0f;
    }
    return 0;
}

int ComputeTrialMap(int code, const TrialMapValues& values, const TrialBlockPairs& blocks) {
    if (TrialMapHooks.ComputeTrialMap) return TrialMapHooks.ComputeTrialMap(code, values, blocks);
    ShowRunMessage("Info", "ComputeTrialMap: not available in this build.", 1);
    return -1;
}

} // namespace vek
