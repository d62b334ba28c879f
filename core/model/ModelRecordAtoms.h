// The atoms of the current model record (slot CurrentModel of ZubiModel) as
// atom records, and small accessors of the model records. Position i of the
// model reads its coordinates and packed anisotropic terms at i and its B,
// species code and label at the atom index a(i) of the slot's companion
// list (MrSerial); an index outside the record stands for i itself.
#pragma once

#include <array>
#include <cstdint>

#include "core/model/ModelRecords.h"

namespace vek {

// Fills every record of atoms (sized by the caller) from the current model
// record, copy 1: X, Y, Z; Biso = B(a); Uaniso unpacked from the six packed
// terms; Occupancy 1; SiteFactor and ZCode from the fifth and fourth
// coordinate values; SpeciesCode and Label of a; Image, BParam and
// AnnealFlag 0; Element, SigmaXYZ and Spare as they were. Positions beyond
// the record are left alone.
void CopyTrialModelAtoms(AtomArray& atoms);

// The six packed anisotropic terms stored at index a(i) of the current
// model record (zeros outside it).
void ModelAtomAniso(int32_t i, std::array<float, 6>& terms);

// Model record n becomes the current one.
void SetCurrentModel(int32_t n);

// 4 when the first element is 4, 8 when it is 6, 0 otherwise (and for an
// empty array).
int32_t MapKindCode(const int32_t* values, std::size_t count);

} // namespace vek
