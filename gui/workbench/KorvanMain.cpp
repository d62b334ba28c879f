// korvan: the workbench program.
#include "gui/viewer/GlWindow.h"
#include "gui/workbench/PeakListDialog.h"
#include "gui/workbench/Startup.h"
#include "platform/EntryPoint.h"

int main(int argc, char** argv) {
    // The core reaches the 3D viewer through the services installed here.
    vek::InstallViewer();
    // Peaks chosen in the Fourier peak list are selected in the viewer.
    vek::SetPeakSelectionService(vek::SetSelectionFromList);
    return vek::RunProgramEntry(argc, argv, vek::WorkbenchMain);
}
