// The PDB file of the ligand procedure: the merged host list (ligand
// copies in front, residue numbers per copy) written as model 1 of the
// model slots, under the project's stem followed by "_vek.pdb".
#pragma once

#include <cstdint>
#include <string>

#include "core/refine/LigandSearch.h"

namespace vek {

// Writes <stem>_vek.pdb; model slot 1 takes the host list (fractional
// coordinates, the last "_" run of each name back to blanks), other slots
// are left out of the file. Returns the file name, or an empty text with
// a line on the listing (status negative) when the file cannot be opened.
std::string WriteLigandPdb(const LigandSearchModel& host, const std::string& stem, int32_t& status);

} // namespace vek
