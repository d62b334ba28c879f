// The user's per-atom fixes of the refinement: per row of the refinement
// map (the atoms in list order) the parameter columns that stay fixed
// whatever the directives say, and the bits of the columns the user fixed;
// and the user-fix lines ("fixed ..." and "plus ... occ") that carry them
// from one refinement set-up to the next (RefinementLists.UserFixLines).
#pragma once

#include "core/util/Array.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

struct UserFixesBlock {
    static constexpr std::size_t MaxParams = 15; // columns of a row of the map
    static constexpr std::size_t OccupancyColumn = 11;
    // FixMask(column, row): 1 where the parameter stays fixed.
    Array2<int32_t> FixMask;
    // UserMask(row): bit k-1 set when the user fixed column k (bits 0-3 of
    // an isotropic atom, 0-2 and 4-9 of an anisotropic one).
    Array1<int32_t> UserMask;
    UserFixesBlock() { Reset(); }
    void Reset();
    // Rows for rows objects, every row as the set-up without user lines
    // leaves it (nothing fixed but the occupancy).
    void Defaults(std::size_t rows);
    // Whether column c (1..15) of row r (1..) stays fixed; a row beyond the
    // map keeps its occupancy fixed only.
    bool Fixed(std::size_t c, std::size_t r) const;
};
extern UserFixesBlock UserFixes;

// Mode 1 writes the user-fix lines from the masks: "fixed  " and the
// label for every atom with a non-zero UserMask, followed by the names of
// the fixed columns unless every column of the atom's type is fixed; then
// "plus   ", the label and the occupancy name for every atom whose
// occupancy is free; "end" closes them (no line at all when nothing is
// written). Any other mode applies the lines to the masks: every row is
// reset (occupancy fixed, nothing else); a line names its atom by label,
// "first" or "last"; without further words every column of the atom's type
// is fixed (not the B of an anisotropic atom); a "plus" line names the
// occupancy and frees it; a "fixed" line fixes the columns it names. An
// unknown atom or parameter stops the lines with the message on the
// listing ("Error! Atom not found: ", "Error! Param not found: ", "Error!
// Wrong Param found: ") and status -1; an unrecognised word after the
// first parameter ends that line's list with status 1. names holds the
// parameter word of each column (ParamNameTable()).
void UserFixedParameters(int32_t mode, const Array1<std::string>& names, int32_t& status);

// The user-fix lines (RefinementLists.UserFixLines and their codes) set to
// the given lines.
void StoreUserFixLines(const std::vector<std::string>& lines);

// The masks a refinement set-up starts from: the defaults for the atoms of
// the model when no user-fix line is stored, else the stored lines applied
// (status as UserFixedParameters).
void PrepareUserFixes(int32_t& status);

} // namespace vek
