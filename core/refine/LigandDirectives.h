// The directives of a `ligand` section: the refinement mode ("refi diag",
// "refi rigi", "refi rest"), the groups to place ("heme" and "fs4", each
// with an optional copy count) and a single test orientation ("test" and
// three angles in degrees).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

struct LigandDirectives {
    int32_t RefinementMode = 0; // 0 none, 1 diagonal, 2 rigid group, 3 restraints
    int32_t CopyCount = 1;
    int32_t TestFlag = 0;
    Vec3f TestAngles;
    bool Heme = false, Fs4 = false;
};

// Reads the lines in order; the first error ends the reading. Returns 0,
// or -1 after an "ERROR" message: " Error in directive : " and the line for
// a wrong number count (also a copy count above 9, which the residue names
// cannot number, or below 0), " Wrong directive in Ligand modulus:   " and
// the line for an unknown word or numbers that cannot be read, " No
// ligands supplied" when neither group was asked for.
int32_t ReadLigandDirectives(const std::vector<std::string>& lines, LigandDirectives& d);

} // namespace vek
