// Refine > LSQ from the main window: refuses to run without reflections,
// offers to delete the ghost atoms (atoms without a species), then runs the
// least-squares refinement and hands the new model to the GUI side.
#pragma once

namespace vek {

// The least-squares dialog and its refinement (mode, three words), and the
// GUI refreshes after it. Installed by their owners; until the dialog is
// installed the command says "RunLeastSquares: not available in this build."
struct LeastSquaresLaunchServices {
    void (*RunLeastSquares)(int mode, int a, int b, int c) = nullptr;
    void (*RefreshViewerStructure)() = nullptr;
    void (*SendAtomLabelsToGui)() = nullptr;
};
extern LeastSquaresLaunchServices LeastSquaresLaunch;

void LeastSquaresCommand();

} // namespace vek
