// The Move Atoms tool of the 2D display: the atoms enclosed in the user's
// polygon (Display2D.PolygonX/Y) are collected into the 2D selection list
// after the reference atom (entry 1), and moved as a group to the symmetry
// image that comes closest to the reference atom (MoveGroupToReference);
// the connectivity of the model is then recomputed.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vek {

// The connectivity service run after the move (the peak interpretation
// of the current model with the values 5 and 1); unset: the bonds of the
// model are searched again (FindBonds).
struct MoveAtomsServicesBlock {
    std::function<void()> RecomputeConnectivity;
    void Reset() { *this = MoveAtomsServicesBlock{}; }
};
extern MoveAtomsServicesBlock MoveAtomsServices;

// Whether pixel (x, y) lies inside the closed polygon (even-odd rule).
bool FindPointInPolygon2D(const std::vector<int32_t>& px, const std::vector<int32_t>& py, int32_t x, int32_t y);

// mode 1: collects the atoms inside the polygon (mode becomes -7 when
// there is none); mode 2: collects them again and moves them. Atoms marked
// deleted (marker -10 or below) are never collected; at most 1000 entries.
void MoveAtomsToReference(int32_t& mode);

} // namespace vek
