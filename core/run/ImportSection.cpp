// The import section: a structure file becomes the current model of the
// run, or is added to the model of the import section just before it.
#include "core/model/ModelRecords.h"
#include "core/model/StructureFiles.h"
#include "core/run/RunDriver.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"
#include "core/viewer/ViewerInterface.h"

namespace vek {

void ImportSectionFile(const std::string& file, int& status, int mode) {
    status = 0;
    const std::string name(Trimmed(file));
    if (FileKindFromExtension(name) == KindUnknown) {
        ShowRunMessage("ERROR", "File:" + name + "\nUnrecognized file type", 8);
        status = -1;
        return;
    }
    AtomArray atoms;
    BondArray bonds;
    // The file's cell and space group become the run's unless the run has
    // them from the user.
    if ((mode & 1) == 0) {
        ImportStructureFile(name, 0, atoms, bonds, false, status);
    } else {
        AtomArray current;
        BondArray currentBonds;
        PackSharedAtoms(current);
        PackSharedBonds(currentBonds);
        CopyAtomArray(current, atoms);
        CopyBondArray(currentBonds, bonds);
        AppendStructureFile(name, atoms, bonds, status);
        if (status == 0) RenameDuplicateLabels(atoms);
    }
    // The import has reported its failure; the section ends the run in
    // error.
    if (status != 0) {
        status = -1;
        return;
    }
    SyncMainModelToCore(atoms, bonds);
    // With a window the structure is shown in the viewer (a run without
    // a viewer installed answers "no window").
    if (RunFlags.GuiUp == 1) {
        OpenViewerWindow(name);
        ShowStructureInViewer(atoms, &bonds);
    }
}

} // namespace vek
