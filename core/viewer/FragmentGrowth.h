// Growth of the displayed atom set by one shell of symmetry images: every
// image of a model fragment that bonds to the set (or, when asked, forms a
// hydrogen bond or short contact with it), and the molecules bonded to one
// seed atom.
#pragma once

#include "core/model/ModelRecords.h"
#include "core/viewer/ModelContacts.h"
#include "core/viewer/ViewerServices.h"

#include <vector>

namespace vek {

// The fragments of a model: the atom lists of the rigid groups that the
// fragment set-up makes of its atoms and bonds (atoms ascending in a group).
std::vector<std::vector<int32_t>> ModelFragments(const AtomArray& atoms, const BondArray& bonds);

// Kind 2 grows around the seed atom (packed number) only; any other kind
// around the whole set. keepPack false resets the packed set to the model.
// The lists (when given) are emptied first unless clearLists is false.
void GrowFragment(const AtomArray& model, AtomArray& packed, const BondArray& modelBonds, BondArray& packedBonds,
                  std::vector<AtomImage>& images, std::vector<ContactRecord>* hbonds,
                  std::vector<ContactRecord>* contacts, bool keepPack, GrowthRequest growth, bool clearLists = true);

} // namespace vek
