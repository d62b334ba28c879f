// Atom arrays as tables in the listing: the fixed-layout table of the
// annealing reports and the peak selection, and the ten-column table the
// viewer's model layer writes after its model summary.
#pragma once

#include <array>
#include <string>

#include "core/crystal/SpaceGroupRecord.h"
#include "core/model/ModelRecords.h"

namespace vek {

struct AtomTableOptions {
    bool Peaks = false;        // height column in front of the coordinates
    bool Occupancy = false;    // site-factor column "Occ" (ignored with Peaks)
    const std::string* Title = nullptr;
};

// Title line (centred in 80 columns, or empty), heading, one row per atom
// in array order, an empty line.
void PrintAtomTable(const AtomArray& atoms, const AtomTableOptions& options = {}, int unit = 6);

// The ten columns Number, Label, Type, Intensity, Xfrac, Yfrac, Zfrac, B (or
// U), s.o.f., Symm.Op. as 10-character cells.
struct AtomColumnTableOptions {
    const std::array<int, 10>* ColumnShowFlags = nullptr; // all shown when absent
    const std::string* Title = nullptr;
    int BOrU = 1;                                        // 1 B, otherwise U = B / 8 pi^2
    const AtomImageArray* Images = nullptr;              // with SpaceGroup: the operator of each atom
    const SpaceGroupRecord* SpaceGroup = nullptr;
};
void PrintAtomColumnTable(const AtomArray& atoms, const AtomColumnTableOptions& options = {}, int unit = 6);

} // namespace vek
