// The kept model's atoms as the previous (old) atom list of Atomi.
#pragma once

#include <cstdint>

namespace vek {

// Copies the kept atom list (codes, B, labels, coordinate records) into the
// old-list columns of Atomi; count receives the kept atom count, figure1
// and figure2 the kept R and the kept trial number rounded to integers.
void LoadKeptAtomList(int32_t& count, int32_t& figure1, int32_t& figure2);

} // namespace vek
