#include "core/model/StructureExport.h"

#include "core/crystal/CrystalData.h"
#include "core/model/MoleculeFiles.h"
#include "core/model/StructureFiles.h"
#include "core/util/Text.h"

namespace vek {

ERROR_TYPE WriteStructureFile(const std::string& name, const AtomArray& atoms, const BondArray* bonds, int kind,
                              const std::string& structureName) {
    (void)bonds;
    ERROR_TYPE err;
    err.ClearError();
    const std::string file(Trimmed(name));
    if (kind == 0) kind = FileKindFromExtension(file);
    CellParams cell{};
    for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    const std::string title = "Structure " + std::string(Trimmed(structureName));
    bool written = true;
    switch (kind) {
    case KindFractional: written = WriteFraFile(file, atoms, cell, title); break;
    case KindXyz: written = WriteXyzFile(file, atoms, cell, title); break;
    case KindMopac: written = WriteMopacFile(file, atoms, cell, std::string(Trimmed(structureName))); break;
    case KindCif: case KindPdb: case KindShelx: case KindZMatrix: case KindMol: case KindPov:
        err.SetError("Writing this structure-file kind is not available in this build. File " + file);
        break;
    default: err.SetError("Unknown file format. File " + file); break;
    }
    if (!written) err.SetError("Cannot write the file " + file);
    if (err.error) err.ReportError();
    return err;
}

} // namespace vek
