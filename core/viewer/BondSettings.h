// The core side of the viewer's "Bond Settings" dialog: the rows of the
// bond-distance table for the elements of the cell content, the three
// bond-search parameters, and the rebuild of the model's bonds with them.
#pragma once

#include <array>
#include <vector>

#include "core/model/BondDistanceTable.h"

namespace vek {

// operation: 0 open, 1 OK, 2 cancel, 3 apply, 4 defaults (other values do
// nothing). rows and count are written by 0 and 4 and read by 1 and 3;
// parameters (tolmin, tolmax, smallest angle) are written by 0, 2 and 4
// and read by 1 and 3. Only OK makes the parameters current; apply stores
// the rows in the table and rebuilds the bonds of the model.
void EditBondDistanceTable(int operation, std::vector<BondRangeRow>& rows, std::array<float, 3>& parameters, int& count,
                           int model);

} // namespace vek
