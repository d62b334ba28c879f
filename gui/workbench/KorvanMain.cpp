// korvan: the workbench program.
#include "gui/viewer/GlWindow.h"
#include "gui/workbench/Startup.h"
#include "platform/EntryPoint.h"

int main(int argc, char** argv) {
    // The core reaches the 3D viewer through the services installed here.
    vek::InstallViewer();
    return vek::RunProgramEntry(argc, argv, vek::WorkbenchMain);
}
