// Directive lines that other procedures write through the least-squares
// scratch file (unit 57) and load as the refinement's directive lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// The matrix mode of directive lines (-1 when a "diag" line is present, 1
// for "full", the later line winning; 0 otherwise), their restraint lines
// (dist, angl, tors, plan, sum, limi, site, diso) and whether a "grou" line
// is present.
void CountDirectiveLines(const std::vector<std::string>& lines, int32_t& matrixMode, int32_t& restraintLines,
                         int32_t& groupFlag);

// Stores lines as the directive lines of the refinement (RefinementLists),
// coded by their keywords: MatrixMode -1 after "diag", 1 after "full";
// RestraintLineCount counts dist, angl, tors, plan, sum, limi, site and diso
// lines; GroupFlag 1 with a "grou" line; ConditionsStored 1.
void StoreDirectiveLines(const std::vector<std::string>& lines);

// Opens the scratch file (a scratch unit, formatted): lineCount 0, or
// " error in open scratch file " on the listing and status -1.
void OpenLsqScratch(int32_t& lineCount, int32_t& status);

// Appends "end" to the scratch file, reads its lines back (80 characters
// each) into the directive lines (StoreDirectiveLines) and closes it.
void LoadDirectiveLines(int32_t lineCount);

// One directive line on the open scratch file: the keyword (lower-cased,
// known to the directive table), for dist, angl and tors the target and the
// sigma (sigma 0 becomes 0.001 for dist and plan, 0.01 for angl and tors),
// for plan the sigma alone (target set to 0), each F8.3, then the atoms and
// the extra words. A blank keyword: " (List 12) card nn  error: no argument"
// and status -1; an unknown one: " (List 62) card nn error: Directive <kw>
// not valid!" and status -1 (the counter counts it, no line is written).
void WriteDirectiveLine(int32_t& lineCount, const std::string& keyword, float& target, float& sigma,
                        const std::string& atoms, const std::string& extra, int32_t& status);

// The directive lines of a rigid-group refinement of one selection: "full"
// and "group" with the selection, then "end".
void LoadRigidGroupDirectives(const std::string& selection);

} // namespace vek
