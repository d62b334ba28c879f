// Writing an atom set in the structure-file format its kind selects (the
// kind table of the import; kind 0 takes the file name's extension).
#pragma once

#include "core/crystal/SpaceGroupRecord.h"
#include "core/model/ModelRecords.h"
#include "core/model/PovScene.h"
#include "core/util/ErrorRecord.h"

#include <string>

namespace vek {

// Writes the atoms (and bonds where the format keeps them) to the file
// with the run's cell, cell content, radiation and space group (the group
// given, else the current one rebuilt from its symbol). The comment is the
// CIF's title line. Kinds the system cannot write (mol2, log, out, none)
// fail with "Unknown file format. File " and the name; a file that cannot
// be created or written fails with "Cannot write the file " and the name.
// A POV-Ray scene (kind 10) takes the viewer's colours, cell and rotation
// (grey atoms, no cell and no rotation without them) and the renderer is
// started on it without waiting; a renderer that cannot be started is an
// error, the scene staying written.
// The error record is shown with ReportError and handed back.
ERROR_TYPE WriteStructureFile(const std::string& name, const AtomArray& atoms, const BondArray* bonds, int kind,
                              const std::string& structureName = "", const std::string& comment = "",
                              const SpaceGroupRecord* group = nullptr, const PovViewParameters* pov = nullptr);

} // namespace vek
