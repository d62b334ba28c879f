// The site editor of the "Site" pick tool: up to five species sharing the
// picked atom's site, each with its occupancy.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vek {

// Checks the five rows against the cell-content species (compared without
// case) and the occupancy rules; the messages in the order they are shown.
// True when OK may close the dialog.
bool CheckOccupancyRows(const std::array<std::string, 5>& species, const std::array<float, 5>& occupancies,
                        const std::vector<std::string>& cellSpecies, std::vector<std::string>& messages);

// The dialog: 1 when left through OK with valid entries (the tables hold
// them), 0 otherwise or without the window. species: five fields of
// fieldLength characters; row 1 is the picked atom's and cannot be changed.
int EditAtomOccupancies(const char* label, char* species, float* occupancies, int rows, int labelLength,
                        int fieldLength);

} // namespace vek
