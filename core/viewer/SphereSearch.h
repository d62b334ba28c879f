// The sphere tool's search: the atoms within a radius of a centre atom of a
// viewer model, with the symmetry code of each, handed to the viewer's
// sphere dialog.
#pragma once

#include <cstdint>
#include <vector>

namespace vek {

struct SphereAtoms {
    std::vector<int32_t> Atoms;     // from 1, among the displayed atoms
    std::vector<float> Distances;   // Å
    std::vector<int32_t> SymCodes;  // operator x 1000 + 100 (ta + 5) + 10 (tb + 5) + (tc + 5)
};

// Model n (1..5), centre atom c (from 1), radius r (Å). With symmetry shown
// or a centre beyond the model's own atoms, the expanded atoms of the
// display slot are searched by plain distances and each hit takes its
// image's code; otherwise the model's atoms and all their symmetry images.
// The centre itself is not listed. Nothing for a model or centre out of
// range.
SphereAtoms FindSphereAtoms(int n, int c, float r);

// FindSphereAtoms, handed to the viewer (ShowSphereAtoms).
void ListAtomsInSphere(int c, float r, int n);

} // namespace vek
