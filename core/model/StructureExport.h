// Writing an atom set in the structure-file format its kind selects (the
// kind table of the import; kind 0 takes the file name's extension).
#pragma once

#include "core/model/ModelRecords.h"
#include "core/util/ErrorRecord.h"

#include <string>

namespace vek {

// Writes the atoms (and bonds where the format keeps them) to the file.
// Kinds the system cannot write fail with "Unknown file format. File "
// and the name; kinds whose writer this build lacks say so. The error
// record is shown with ReportError and handed back.
ERROR_TYPE WriteStructureFile(const std::string& name, const AtomArray& atoms, const BondArray* bonds, int kind,
                              const std::string& structureName = "");

} // namespace vek
