// The nearest acceptor image of a hydrogen bond from one donor atom, for
// the orientation of hydroxyl hydrogens.
#pragma once

#include <cstdint>

#include "core/model/ModelRecords.h"

namespace vek {

// Every image (operator of the current space group and the 27 lattice
// translations around the one nearest the donor) of every acceptor atom is
// tested with the hydrogen-bond rule of the contacts display; the closest
// wins. result = (donor, acceptor, d, 0.3, 0) and image the acceptor's
// record at the image position (fractional); result.Atom1 0 when none
// qualifies. An atom in its identity image counts only when more than four
// bonds separate it from the donor.
void NearestAcceptorImage(const AtomArray& atoms, int32_t donor, BondRecord& result, AtomRecord& image,
                          const BondArray& bonds);

// Makes the hydrogen placement ask NearestAcceptorImage for the hydroxyl
// hydrogens.
void InstallAcceptorSearch();

} // namespace vek
