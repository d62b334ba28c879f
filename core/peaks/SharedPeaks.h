// The peak interpretation of the current model of the shared atom arrays:
// peaks 1..AtomCount of Atomi (x, y, z, height, weight of the five-value
// record, species codes) with the shared bond list.
#pragma once

#include <cstdint>
#include <vector>

namespace vek {

// Per atom of the current model: nonzero for a peak of an accepted part of
// the model (set by the callers before the interpretation; missing entries
// count as 0).
extern std::vector<int32_t> PeakFixedFlag;
// Label codes of the last interpretation of the current model, per atom.
extern std::vector<int32_t> PeakLabelCode;

// The six anisotropic parameters of atom (1-based) of the current model
// replaced by those of R U R^T, R the rotation of the operator given as a
// symmetry code (operator x 1000 + translation digits) or as a negative
// operator number; nothing for an isotropic atom or an operator out of range.
void RotateAnisotropicTensor(int32_t atom, int32_t op);

// Maincl on the current model: the peaks moved by symmetry are written
// back (x, y, z only), the bond list is replaced by the one the
// interpretation leaves (bonds beyond the shared list's capacity are
// dropped and counted on the listing) and the label codes go to
// PeakLabelCode. Returns Maincl's status.
int32_t MainclOnCurrentModel(int32_t mode, int32_t bondSwitch);

} // namespace vek
