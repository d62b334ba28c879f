#include "core/gui_bridge/LeastSquaresLaunch.h"

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/refine/GhostAtoms.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"

namespace vek {

LeastSquaresLaunchServices LeastSquaresLaunch;

void LeastSquaresCommand() {
    if (ReflectionCounts.NStored <= 0 || ReflectionCounts.nrefl == 0) {
        ShowMessage("ERROR", "Cannot refine. No reflections supplied", 8);
        return;
    }
    if (AtomCounts.AtomCount > 0 && Atomi.Exists()) {
        const int before = AtomCounts.AtomCount;
        int32_t answer = 0;
        CheckGhostAtomsAlways(answer); // asks, or deletes at once in an automatic run
        if (answer == -1) return;
        if (AtomCounts.AtomCount != before && LeastSquaresLaunch.RefreshViewerStructure)
            LeastSquaresLaunch.RefreshViewerStructure();
    }
    if (!Riflessi.hkl.allocated()) AllocRiflessi(1);
    if (!LeastSquaresLaunch.RunLeastSquares) {
        ShowMessage("Info", "RunLeastSquares: not available in this build.", 1);
        return;
    }
    LeastSquaresLaunch.RunLeastSquares(1, 0, 0, 0);
    RefreshPlot();
    if (LeastSquaresLaunch.SendAtomLabelsToGui) LeastSquaresLaunch.SendAtomLabelsToGui();
}

} // namespace vek
