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

// What the bond separation of many pairs of one atom set needs, built
// once: the neighbours, the connected fragments, the bonds outside rings
// and how many of them each fragment has.
struct BondSeparationTables {
    std::vector<std::vector<int32_t>> next;      // per atom (from 1)
    std::vector<int32_t> fragment, parent;       // per atom: fragment, parent in the search tree
    std::vector<char> bridgeToParent;            // per atom: the bond to its parent lies in no ring
    std::vector<int32_t> fragmentBridges;        // per fragment: bonds outside rings
};
BondSeparationTables BuildBondSeparationTables(const BondArray& bonds, int atomCount);

// The bond separation of atoms a and b (from 1): the bonds on the shortest
// path between them when one of the model's torsion groups (the sides of
// its bonds outside rings, or a ring fragment with no such bond) holds
// both; 0 otherwise, also for atoms of different fragments. A group is one
// side of a bond outside rings: it holds both atoms exactly when that bond
// does not lie between them, so the pair is in one group when its fragment
// has more such bonds than its shortest path crosses (or none at all).
int BondSeparation(int32_t a, int32_t b, const BondSeparationTables& tables);
int BondSeparation(int32_t a, int32_t b, const BondArray& bonds, int atomCount);

} // namespace vek
