// Rigid groups of atoms (one per connected fragment of a model), the
// gathering of groups next to each other by symmetry, and the bonds of
// one group. Atom numbers are 1-based positions in the model's atom array;
// coordinates are fractional.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/model/BondArrays.h"
#include "core/model/ModelRecords.h"

namespace vek {

struct DofGroup {
    Vec3f centroid{0, 0, 0};
    Vec3f auxiliary{0, 0, 0};
    std::vector<int32_t> atomIndex;
    int32_t atomCount = 0;
    std::array<int32_t, 3> translationCode{};
    std::array<int32_t, 3> rotationCode{};
    AtomArray atoms; // copies of the group's atoms, in atomIndex order
    Vec3f lowerLimit{0, 0, 0};
    Vec3f upperLimit{0, 0, 0};
    float rotationLow = 0;
    float rotationHigh = 0;
};
using DofGroupList = std::vector<DofGroup>; // group g is element g - 1

// Appends one group of the listed atoms (in the order given); an empty
// list adds nothing.
void AddDofGroup(DofGroupList& list, const AtomArray& atoms, const std::vector<int32_t>& indices);
// One group per connected fragment, appended: first every atom without a
// bond (atom order), then the fragments in the order the bond list first
// reaches them; atoms ascend within a group. count = groups appended.
void FragmentGroupsFromConnectivity(const AtomArray& atoms, const BondArray* bonds, const ConnectivityTable& table,
                                    int& count, DofGroupList& list);
void SetupFragmentDofs(const AtomArray& atoms, const BondArray& bonds, int& count, DofGroupList& list);
// The first group holding the atom (from 1); 0 when none.
int32_t FindGroupOfAtom(const DofGroupList& list, int32_t atom);
int32_t GroupSizeOfAtom(const DofGroupList& list, int32_t atom);

// The cluster takes the group's atoms in front of its own.
void MergeGroupInto(const DofGroup& group, DofGroup& cluster);

// The image (operator of the current space group, lattice translation)
// of the group atoms lying closest to the reference atoms; with bit 0 of
// mode contacts of bonding length are preferred (mode < 0: every bit set).
// score, op and t start at the largest real, 1 and (1, 1, 1).
void ClosestGroupImage(const DofGroup& reference, const DofGroup& group, const AtomArray& referenceAtoms,
                       const AtomArray& groupAtoms, float& score, int32_t& op, Vec3f& t, int mode = -1);
// Moves whole groups by operators and lattice translations into one
// compact cluster around the largest (or the first fixed) group. The
// group records are not changed; the atoms are.
void AssembleGroups(const DofGroupList& groups, AtomArray& atoms, int mode = -1);

// The bonds of bonds with both atoms in the group, renumbered to group
// positions (from 1); an empty source leaves the output alone.
void SubsetBonds(const DofGroup& group, const BondArray& bonds, BondArray& subset);

} // namespace vek
