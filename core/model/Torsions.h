// The torsion list of a structure: every torsion along its bonded chains
// of four atoms.
#pragma once

#include "core/model/ModelRecords.h"

namespace vek {

struct Torsion {
    int32_t Atom1 = 0, Atom2 = 0, Atom3 = 0, Atom4 = 0; // Atom2-Atom3 the central bond
    float Angle = 0;                                    // degrees, -180..180
    bool operator==(const Torsion&) const = default;
};
using TorsionArray = RecordArray<Torsion>;

void ResizeTorsionArray(TorsionArray& torsions, int n, bool keep = true);
inline int CountTorsions(const TorsionArray& t) { return static_cast<int>(t.size()); }

// For every bond (f, e), both ends not terminal: (t, f, e, v) for the other
// neighbours t of f and v of e in list order, the angle on Cartesian copies
// of the fractional atoms (x along a*). No bonds: the list stays as it was.
void BuildTorsionList(const BondArray& bonds, const AtomArray& atoms, TorsionArray& torsions);

} // namespace vek
