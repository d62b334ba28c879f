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
