// The connectivity of a structure in the listing: the ICONN table, the
// table of connectivity and tables of bonds, bond angles and torsions; and
// the table-row writer they use (cells of 10 characters side by side).
#pragma once

#include <string>
#include <vector>

#include "core/model/BondAngles.h"
#include "core/model/BondArrays.h"
#include "core/model/Torsions.h"

namespace vek {

// One row: for every column whose shown flag is not 0 a cell of 10
// characters: kind 1 the integer, kind 3 the text centred ((10 - L) / 2
// blanks in front), kind >= 20 the real with kind mod 20 decimals (in 14
// positions, scientific from 999999.5 on, then left-adjusted and cut).
// Nothing is written when no cell was made. Returns the row.
std::string FormatRealFree(const std::vector<int>& shown, const std::vector<int>& kinds, const std::vector<long>& ints,
                           const std::vector<double>& reals, const std::vector<std::string>& texts, int unit = 6);

struct ConnectivitySections {
    const IconnTable* Iconn = nullptr;
    const ConnectivityTable* Table = nullptr;
    const AngleArray* Angles = nullptr;
    const BondArray* Bonds = nullptr;
    const TorsionArray* Torsions = nullptr;
    const std::vector<int>* Mask = nullptr; // shown columns of the tables
};
// The sections given, in the order ICONN, connectivity, bonds, angles,
// torsions; labels indexed by atom number - 1.
void PrintConnectivity(const std::vector<std::string>& labels, const ConnectivitySections& s, int unit = 6);

} // namespace vek
