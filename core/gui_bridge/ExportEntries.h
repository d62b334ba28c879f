// The core side of File > Export: the current model written in the format
// of an export code, and the questions the GUI asks before it.
#pragma once

#include <string>

namespace vek {

// Export codes of the menu: 1 SHELX .res, 2 CRYSTALS .cry, 3 Xtal phases
// and map, 4 CCP4 map, 5 PDB, 6 Pirn fragment, 7 PostScript (8 HPGL),
// 9 Schakal, 10 Moldraw, 11 XYZ, 12 POV-Ray scene, 13 CIF, 14 Z-matrix.
// Writes the current model to "<structure name><extension>" in the
// project's directory and leaves the file's name in fileName (empty when
// nothing was written); the formats this build has no writer for say so.
// Returns 0 when the file was written.
int ExportStructure(int code, int option, std::string& fileName);

// The 2D display draws the model in the ellipsoid style.
bool HasEllipsoidAtoms();
// The core holds a structural model / phases to export.
bool HasModelToExport();
bool HasPhasesToExport();

} // namespace vek
