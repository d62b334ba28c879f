// The contacts display of a model: the packed set and the hydrogen-bond and
// short-contact lists the viewer draws, with the hydrogen bonds inside the
// model mapped onto its images.
#pragma once

#include "core/model/ModelRecords.h"
#include "core/viewer/ViewerServices.h"

#include <cstdint>
#include <vector>

namespace vek {

// Growth request: kind 0 none, 1 whole fragments, 2 around the seed atom
// (packed-atom number).
struct GrowthRequest {
    int32_t Kind = 0, Seed = 0;
};

// Fills the lists of the model shown with hydrogen bonds and/or short
// contacts; keepPack false resets the packed set to the model first.
void UpdateModelContacts(const AtomArray& atoms, const BondArray& bonds, std::vector<ContactRecord>& hbonds,
                         std::vector<ContactRecord>& contacts, AtomArray& packed, BondArray& packedBonds,
                         std::vector<AtomImage>& images, bool keepPack, GrowthRequest growth, bool showHBonds,
                         bool showContacts);

// Hydrogen bonds between atoms of one set (no symmetry), donor first, for
// pairs more than HBondSettings.NMinBond bonds apart; appended to `out`
// unless the pair is there already.
void FindIntraHBonds(const AtomArray& atoms, const BondArray& bonds, std::vector<ContactRecord>& out);

// Bonds on the shortest path between atoms a and b (from 1); 0 when they
// are not connected.
int BondSeparation(int32_t a, int32_t b, const BondArray& bonds, int atomCount);

} // namespace vek
