// The model as a plain file of fractional coordinates: the project's .fra
// file, and the reading of any file of labelled fractional coordinates
// into the atom table.
#pragma once

#include <cstdint>
#include <string_view>

namespace vek {

// Writes the atoms of the current model, reduced into the cell, to the
// project stem + ".fra": mode 1 the species with Z > 10, 2 those with
// Z > 1, 3 all; any other mode an empty file. Returns 0, or -1 after a
// listing line when the file cannot be written.
int32_t WriteModelFra(int32_t mode);

// Reads "label x y z [B]" lines ("!" and ">" start comments) into the atom
// table: species from the first two characters of the label, height
// species x 100, B the fourth number or the overall B of the data, site
// weights 1/m. A file that cannot be opened leaves the model unchanged
// after " ERROR in file: <name>" in the listing.
void ReadFractionalCoordinates(std::string_view fileName);

} // namespace vek
