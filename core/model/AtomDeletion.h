// Deleting atoms: the atom array stays dense, the bonds of deleted atoms go
// and the others are renumbered, and an expanded model's image list keeps
// one entry per atom. An atom is marked for deletion by SpeciesCode -999.
#pragma once

#include <vector>

#include "core/model/ModelRecords.h"

namespace vek {

inline constexpr int32_t kDeleteMark = -999;

// Deletes every atom whose flag (one per atom) equals v. map (when given)
// receives the new number of every old atom, 0 for a deleted one; with
// nothing to delete it holds 1, 2, 3, ... over its length.
void DeleteFlaggedAtoms(AtomArray& atoms, const std::vector<int32_t>& flags, int32_t v, BondArray* bonds = nullptr,
                        std::vector<int32_t>* map = nullptr);
// Deletes the listed atoms (numbers from 1), or with keepListed every atom
// not listed.
void DeleteListedAtoms(AtomArray& atoms, BondArray& bonds, const std::vector<int32_t>& list,
                       std::vector<int32_t>* map = nullptr, bool keepListed = false);
// Deletes the atoms of A behind the selected images of B (positions in B)
// and every image of them in B; the image list is renumbered to the
// compacted A and map receives B's new numbers.
void DeleteAtomsWithImages(AtomArray& a, AtomArray& b, BondArray& bondsA, BondArray& bondsB, AtomImageArray& images,
                           const std::vector<int32_t>& selection, std::vector<int32_t>& map);

} // namespace vek
