// Diagnostic listings of a refinement set-up: every parameter with its
// value, block, weight and ties, and the layout of the refined parameters
// in the blocks of the normal equations. Neither changes anything.
#pragma once

#include "core/refine/LsqRun.h"

#include <string>
#include <utility>

namespace vek {

// The owner and parameter names of column c (0-based, SfColumn) of atom a
// (from 0) of the input, or of overall parameter k (a = -1 - k, k = 0..4:
// scale, overall B, extinction, polarity, twinning; no parameter name).
std::pair<std::string, std::string> ParameterName(int a, int c, const LsqMapInput& in);

// The overall values and blocks, then per atom two groups of five lines
// (values, blocks, weights, master atoms, master columns) for x .. b12 and
// b13 .. occupancy, and the same for each species sharing its site.
void ListRefinementSetup(const SfParamMap& map, const LsqMapInput& in, const LsqRunBlock& run);

// Where each refined parameter goes (block and place), the members of
// every block in place order and the parameters that follow a master;
// step is the number of derivative values kept per parameter.
void ListBlockStructure(const SfParamMap& map, const LsqMapInput& in, int step);

} // namespace vek
