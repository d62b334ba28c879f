// The current model in internal coordinates: one Fenske-Hall Z-matrix file
// (.fhz) per fragment (connected molecule), each atom given by its
// distance, bond angle and torsion to atoms placed before it along the
// model's bonds.
#pragma once

#include "core/util/Matrix3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// One row of a Z-matrix: the atom, its bond, angle and torsion reference
// atoms (0 = none) and the three values (Å, degrees).
struct FenskeHallRow {
    int32_t Atom = 0;
    int32_t BondRef = 0, AngleRef = 0, TorsionRef = 0;
    float Distance = 0, Angle = 0, Torsion = 0;
};

// The rows of one fragment from its local bonds (pairs of local atom
// numbers 1..n), walked into a path first; at most 500 rows.
std::vector<FenskeHallRow> FenskeHallRows(int32_t n, const std::vector<std::pair<int32_t, int32_t>>& bonds);

// Distance |A - B|; angle A-B-C; torsion A-B-C-D (its cosines limited
// to 0.999999 so collinear atoms stay finite). A value is computed only
// when its references are (the bond, then the angle, then the torsion
// reference positive); the others are left as they are.
void ZMatrixRow(const std::vector<Vec3f>& cartesian, FenskeHallRow& row);

// Writes the files: the name is the project's work-file name up to its
// ".bin", the fragment number when the model has more than one fragment,
// then ".fhz"; the largest fragment first. title: four characters of
// title code, then the title text. Status 0; 1 when the model has no
// connectivity (negative bond count; nothing written); a file that cannot
// be opened: its error code, with a listing line. The names written go to
// `written` in writing order.
int32_t ZMatrixFile(const std::string& binName, const std::string& title, std::vector<std::string>* written = nullptr);

} // namespace vek
