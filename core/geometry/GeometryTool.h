// The geometry tool of the workbench: the requests that define planes,
// lines, barycentres, groups and single atoms from picked atoms and ask for
// distances and angles between them, with the report file they append to;
// the distance and angle tables between two atom lists; the short and
// long distances report; and the small text routines they share.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vek {

// The name followed by the number rounded to a whole number ("P" and 3
// give "P3", 2.6 gives "P3", -4 gives "P-4"); a number too large for ten
// digits gives the name alone. Cut to `length` characters.
std::string MakeNumberedLabel(const std::string& name, float number, std::size_t length = 16);
// Every character outside 32..126 becomes a blank; the trimmed length, 1
// for an all-blank text.
int CleanText(std::string& text);
// Pads the text in front so that its ".(" (else its "(", else `column`)
// stands at `column`; never drops characters.
void AlignOnParenthesis(char pad, std::string& text, int column);
// "Coordinate lista 25" (list 1) or "Coordinate lista 26" (list 2) and a
// line per atom: label and fractional x, y, z.
void ListSelectionCoordinates(int list);

// Distances (kind 0), angles (-1) or both (1) between the atoms of list 1
// and those of list 2 (lists 2) or of list 1 itself (lists 1), without
// limits; pairs closer than 0.1 A are left out.
void TwoListDistances(int lists, int kind);

// One request of the geometry tool (codes 1 plane, 2 line, 3 barycentre,
// 4 group, 5 single atom, 11 distance, 12 angle, 13 plane normal to a
// line, 14 torsions of a group) on GeometryState.PickedAtoms; data and
// extra carry the operands and return the new object's values and s.u.s
// (data(1) is data[0]). The listing of the request is appended to the
// report file. status 0, -1 for a refused request.
void GeometryToolRequest(int32_t code, std::array<float, 16>& data, std::array<float, 8>& extra, int32_t& status);

// The report window's "Short distances" (kind 1) or "Long distances"
// (other kinds) of every atom, written on the current listing unit.
void ShortLongDistances(int kind);

} // namespace vek
