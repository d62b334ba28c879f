#include "core/gui_bridge/GuiActionEntries.h"

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/run/RunMessages.h"
#include "core/util/Text.h"

namespace vek {

void ComputeDefinedItem(int, float[6], float[6], int& error) {
    ShowRunMessage("Info", "ComputeDefinedItem: not available in this build.", 1);
    error = 1;
}

std::string CoreAtomLabel(int n) {
    if (n < 1 || n > AtomCounts.AtomCount || !Atomi.AtLabel.allocated()) return {};
    const auto i = static_cast<std::size_t>(n);
    if (i > Atomi.AtLabel.size()) return {};
    return std::string(Trimmed(Atomi.AtLabel.Get(i)));
}

} // namespace vek

namespace vek {

namespace {
DisplayCommandRunner DisplayRunner = nullptr;
} // namespace

void SetDisplayCommandRunner(DisplayCommandRunner runner) { DisplayRunner = runner; }

int RunDisplayCommand(int code, int step) {
    if (DisplayRunner) return DisplayRunner(code, step);
    ShowRunMessage("Info", "RunDisplayCommand: not available in this build.", 1);
    return -1;
}

} // namespace vek

#include "core/crystal/SymmetryData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymInfo.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace vek {

int SpaceGroupNumberAndAxis(const std::string& text, int diagonal[3]) {
    diagonal[0] = diagonal[1] = diagonal[2] = 0;
    const std::string t(Trimmed(text));
    SpaceGroupRecord g;
    g.SetUnknown();
    bool found = false;
    if (!t.empty() && std::isdigit(static_cast<unsigned char>(t[0]))) {
        const int n = std::atoi(t.c_str());
        int setting = 1;
        if (n >= 1 && n <= 230) SymInfoLookupByNumber(g, n, setting, found);
        if (!found || g.number == 0) {
            ShowRunMessage("ERROR", "Error in SpaceGroup Number " + std::to_string(n), 8);
            return -1;
        }
    } else {
        if (!t.empty()) SymInfoLookupBySymbol(g, t, found);
        if (!found || g.number == 0) {
            ShowRunMessage("ERROR", "Error in SpaceGroup Symbol " + t, 8);
            return -1;
        }
    }
    if (g.numOps >= 2)
        for (int i = 1; i <= 3; ++i) diagonal[i - 1] = static_cast<int>(std::lround(g.ops(2).r(i, i)));
    return g.number;
}

void SetCoreSpaceGroup(int& status, const std::string& symbol) {
    std::string s(Trimmed(symbol));
    if (const auto colon = s.find(':'); colon != std::string::npos) s.resize(colon);
    SymmetryData.symbol = Padded(s, 16);
    status = 0;
    InterpretSpaceGroupSymbol(status);
    if (status != 0) {
        ShowRunMessage("ERROR", "Error in Space Group Symbol: " + s, 8);
        status = -1;
    }
}

} // namespace vek

namespace vek {

PointerDragServices PointerDrag;

int MoveWithPointer(int x, int y, int code) { return PointerDrag.MoveWithPointer ? PointerDrag.MoveWithPointer(x, y, code) : -1; }

void EndPointerDrag(int mode) {
    if (PointerDrag.EndPointerDrag) PointerDrag.EndPointerDrag(mode);
}

} // namespace vek
