#include "core/model/StructureExport.h"

#include "core/crystal/CellContents.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupFromOps.h"
#include "core/model/ImportCrystalState.h"
#include "core/model/MoleculeFiles.h"
#include "core/model/PovScene.h"
#include "core/model/StructureFiles.h"
#include "core/model/StructureWriters.h"
#include "core/util/Text.h"

namespace vek {

namespace {

// The product text written into CIF and Molfile headers.
constexpr const char* kProgramText = "Qandor 15.07   ";

// The run's cell content with the element names the CIF's atom types show.
ContentList CurrentContent() {
    ContentList content;
    CellContentFromCommon(content);
    for (auto& e : content)
        if (Trimmed(e.name).empty()) e.name = ElementRecordOfNumber(e.atomicNumber).name;
    return content;
}

} // namespace

ERROR_TYPE WriteStructureFile(const std::string& name, const AtomArray& atoms, const BondArray* bonds, int kind,
                              const std::string& structureName, const std::string& comment,
                              const SpaceGroupRecord* group, const PovViewParameters* pov) {
    ERROR_TYPE err;
    err.ClearError();
    const std::string file(Trimmed(name));
    if (kind == 0) kind = FileKindFromExtension(file);
    CellParams cell{};
    std::array<float, 6> cellSu{};
    for (int k = 1; k <= 6; ++k) {
        cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
        cellSu[static_cast<std::size_t>(k - 1)] = CrystalData.cellEsd(k);
    }
    // CIF and SHELX need the group: the one given, else the current one
    // rebuilt from its symbol.
    SpaceGroupRecord built;
    if ((kind == KindCif || kind == KindShelx) && !group) {
        const std::string symbol(Trimmed(SpaceGroupSymbol()));
        built = symbol.empty() ? NewSpaceGroup() : NewSpaceGroup(symbol);
        group = &built;
    }
    const BondArray none;
    const BondArray& bondList = bonds ? *bonds : none;
    const std::string title = "Structure " + std::string(Trimmed(structureName));
    bool written = true;
    switch (kind) {
    case KindCif: {
        CifWriteInputs in;
        in.Cell = cell;
        in.Program = kProgramText;
        in.Group = group;
        in.Content = CurrentContent();
        in.Title = comment;
        in.RadiationKind = CrystalData.radiationKind;
        in.Wavelength = CrystalData.wavelength;
        in.Bonds = bonds;
        written = WriteCifFile(file, atoms, in);
        break;
    }
    case KindPdb: written = SavePdbFile(file, atoms, cell, bondList, SpaceGroupSymbol()); break;
    case KindShelx:
        written = SaveShelxFile(file, atoms, bondList, cell, cellSu, *group, CrystalData.wavelength, CurrentContent(),
                                structureName);
        break;
    case KindFractional: written = WriteFraFile(file, atoms, cell, title); break;
    case KindXyz: written = WriteXyzFile(file, atoms, cell, title); break;
    case KindZMatrix: written = WriteZmtFile(file, atoms, bondList, cell); break;
    case KindMol: written = WriteMolFile(file, cell, atoms, bondList, kProgramText, err); break;
    case KindMopac: written = WriteMopacFile(file, atoms, cell, std::string(Trimmed(structureName))); break;
    case KindPov: {
        const PovViewParameters standard;
        std::vector<float> ball;
        for (int s = 1; s <= CrystalData.nSpecies; ++s) {
            const float cov = CrystalData.speciesCovRadius(s);
            ball.push_back(cov > 0 ? cov : 0.7f);
        }
        written = WriteViewerPovScene(file, atoms, bondList, cell, CurrentContent(), ball, pov ? *pov : standard);
        // The renderer runs on its own; the scene stays written whatever it
        // makes of it.
        std::string why;
        if (written && !StartPovray(file, &why))
            err.SetError("The POV-Ray renderer \"" + std::string(Trimmed(PovraySettings.Program)) +
                         "\" could not be started (" + why + "). The scene is written to " + file);
        break;
    }
    default: err.SetError("Unknown file format. File " + file); break;
    }
    // A file that could not be written is said so: the caller must not take
    // the export for done.
    if (!written) err.SetError("Cannot write the file " + file);
    if (err.error) err.ReportError();
    return err;
}

} // namespace vek
