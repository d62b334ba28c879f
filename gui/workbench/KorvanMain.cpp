// korvan: the workbench program.
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ViewerInfoText.h"
#include "gui/workbench/HelpAndReports.h"
#include "gui/workbench/HydrogenDialog.h"
#include "gui/workbench/PeakListDialog.h"
#include "gui/workbench/PickTool.h"
#include "gui/workbench/Startup.h"
#include "platform/EntryPoint.h"

int main(int argc, char** argv) {
    // The core reaches the 3D viewer through the services installed here.
    vek::InstallViewer();
    // Peaks chosen in the Fourier peak list are selected in the viewer.
    vek::SetPeakSelectionService(vek::SetSelectionFromList);
    // The "Single" pick tool hands its atom to the hydrogens dialog.
    vek::InstallHydrogenDialog();
    // The 2D display's pick operations show their reports and dialogs here.
    vek::InstallPickToolServices();
    // Help > Keyboard opens the viewer's keyboard help window.
    vek::SetKeyboardHelpService(
        [](const std::string& file, GtkWidget* parent) { vek::ShowKeyboardHelp(file, parent); });
    return vek::RunProgramEntry(argc, argv, vek::WorkbenchMain);
}
