// The core side of the viewer's "Normalise Hydrogens" dialog: the
// normalised X-H distances handed out, applied to the model's hydrogens,
// accepted as one undo step or taken back.
#pragma once

#include <array>

namespace vek {

// operation 0 open (the thirteen distances handed out and saved), 2 apply,
// 1 apply and accept, 3 cancel (the saved distances and, after an apply,
// the hydrogens as they were). An apply normalises the model's hydrogens
// only when the first eleven distances changed or nothing was applied yet.
void EditHydrogenDistances(int operation, std::array<float, 13>& distances, int model);

} // namespace vek
