// The tables report of the current model: the weight distribution of the
// last refinement, the atomic parameters and the distance and angle tables,
// collected on a scratch listing and shown in the report window.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vek {

// request: (1)-(4) switches, on when the value rounded to an integer is
// not 0: the weight-distribution tables, the atomic parameters, the
// distance table, the angle table; (8), (9) the two distance limits of the
// distance and angle tables (at least nine values; fewer: nothing runs).
void CreateTables(const std::vector<float>& request);

// The geometry lines the report writes for switches 3 and 4 with the two
// limits: "save", "atom", "dist" or "angle" with the limits, then "end".
std::vector<std::string> TablesGeometryLines(bool distances, bool angles, float lower, float upper);

} // namespace vek
