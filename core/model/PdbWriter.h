// The PDB writer of the core: every model held in the model slots
// (ZubiModel) as one PDB coordinate file on an open unit: HEADER, the
// caller's title lines, CRYST1, ORIGX, SCALE, ATOM/HETATM (with ANISOU for
// anisotropic atoms) and END.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// What the writer reads beside the model slots and the crystal data.
struct PdbWriterInputsBlock {
    std::string JobName = std::string(80, ' '); // the HEADER text
    // Title lines (780 characters each) that callers fill; line i is
    // TitleLines[i - 1].
    std::vector<std::string> TitleLines;
    // Set by the molecular-replacement and ligand procedures: a residue
    // number 0 is then written as 0 (else as the atom's index in its model).
    int32_t KeepZeroResidueNumbers = 0;
    // Copy selection of an import: with SelectionFlag 1, a negative
    // CopySelection[model - 1][copy - 1] leaves that copy out (entries
    // beyond the table select the copy).
    int32_t SelectionFlag = 0;
    std::vector<std::vector<int32_t>> CopySelection;

    void Reset() { *this = PdbWriterInputsBlock{}; }
};
extern PdbWriterInputsBlock PdbWriterInputs;

// Writes the models to the open formatted unit. Anisotropic terms of a
// record (11 12 13 22 23 33) are taken as the cell's beta terms with the
// cross terms doubled (U11 = b11 / (2 pi^2 a*^2), ..., U23 = b23 /
// (4 pi^2 b* c*): CrystalData.betaToUFactors); an ANISOU record follows an
// atom whose first term is positive. The second and third
// arguments are not read. titleCount: how many title lines follow the
// header. selection 1 leaves out every atom whose hetero flag is negative.
void WritePdbFile(int32_t& unit, int32_t& unused1, int32_t& unused2, int32_t& titleCount, int32_t& selection);

// The models of the model slots as a new PDB file, with the file's name as
// the header text and no title lines; atoms with a negative hetero flag
// are left out. false when the file cannot be written.
bool WritePdbModelFile(const std::string& file);

} // namespace vek
