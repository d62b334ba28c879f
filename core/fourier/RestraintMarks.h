// The restraints of the active restraint list drawn over the 2D structure
// display, and the marks of atoms chosen by a flag word.
#pragma once

#include <cstdint>
#include <vector>

namespace vek {

// Colour word of MessageColours (one of the configurable colours the GUI
// stores when the main window opens) in which restraint marks are drawn.
inline constexpr int RestraintColourWord = 10;

// Draws the active restraint list (RestraintList) on the display: a line
// per distance, a small triangle at the vertex of an angle, circles on the
// atoms of planes (with a tick), sums (not over the whole structure) and
// sites (with a cross), and an arrow from tail to head of every pair of
// atoms of a record of kind 8 (as the refinement keeps it: the atom count
// N, then N atoms, N + 2 words; atoms 1-2, 3-4, ... are the pairs). Sorts the drawing order of the
// display's atoms and further objects ascending by depth first. Atoms
// hidden in the display (drawing size 0 or less) or outside it take no
// mark. Nothing for an empty list.
void DrawRestraintMarks();

// Redraws the display in its window, then marks displayed atom i by
// flags[i - 1]: mode 1 a cross when the word is 0; modes 2 and 3 a cross
// when it shares a bit with the mask; mode 4, when it shares none, a
// circle of radius 4 for each of the bits 0x10 .. 0x2000 it holds.
void MarkFlaggedAtoms2D(int32_t mode, int32_t mask, const std::vector<int32_t>& flags);

} // namespace vek
