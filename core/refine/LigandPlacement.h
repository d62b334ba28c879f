// The placement loop of the ligand procedure: each copy of the group is put
// with its first atom (iron) on the pivot host atom, turned by the
// orientation search and merged; the pivot then moves to the host atom
// that follows the merged copy. Afterwards the atoms of copy c carry
// residue number c and every other atom a number of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/refine/LigandDirectives.h"
#include "core/refine/LigandMerge.h"

namespace vek {

// group: the template atoms (Cartesian, species, names); the residue names
// of copy c end in the digit c when there is more than one copy. Returns
// the number of copies placed; a pivot beyond the host atoms stops the
// placement with a message on the listing. bonds: the bond list the last
// merge left.
struct LigandPlacementHooks {
    std::function<void(int copy)> AfterMerge;       // after the merge of each copy
    std::function<void(const std::string&)> Status; // "Rotate the ligand" before a search
    std::function<void(int current, int total)> Progress; // the search's progress (of 100)
    bool Show = false; // the copy drawn with the host before and after its search (main window up)
};
int PlaceLigandCopies(LigandSearchModel& host, const std::vector<LigandCopyAtom>& group,
                      const LigandDirectives& d, std::vector<int32_t>& bonds, int threads = 0,
                      const LigandPlacementHooks& hooks = {});

} // namespace vek
