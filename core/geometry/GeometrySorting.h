// Diminishing-gap exchange sorts of fixed-length integer records and of
// real keys with a companion table, and the numbering of the molecules
// (connected groups of bonded atoms) of a model.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace vek {

// Sorts the n records of m integers that start at table[first - 1] (first
// is 1-based) on item `key` (0-based): ascending for key >= 0; descending
// on item k for key = -(k + 1), which then leaves k in `key`. Nothing
// happens for n <= 1. Equal keys are not exchanged.
void SortIntegerRecords(std::vector<int32_t>& table, int first, int n, int m, int& key);
// Sorts keys[0..n-1] ascending and moves companion[] with them.
template <class T> void SortKeysWithCompanion(int n, std::vector<T>& companion, std::vector<float>& keys);

// The molecules of a model: codes[i] becomes the species part (a
// multiple of 10000) of the species code of atom i's parent plus its
// molecule number 1..count; bonds are (first, second) atom numbers
// (1-based). Without bonds every atom is a molecule of its own. sizes[r -
// 1] is the number of atoms of molecule r (atoms with a negative code are
// not counted). More than 9999 molecules are refused: count -1, codes
// keep only their species parts.
struct MoleculeNumbering {
    std::vector<int32_t> codes;
    std::vector<int32_t> sizes;
    int32_t count = 0;
};
MoleculeNumbering NumberMolecules(const std::vector<int32_t>& parentSpeciesCodes,
                                  const std::vector<std::pair<int32_t, int32_t>>& bonds);

// The molecules of the current model: every atom's parent (its display
// entry's parent when that names an atom of the model, else the atom
// itself) gives the species part, the model's bond list the connected
// groups; the codes go to the atoms' molecule-code column.
MoleculeNumbering NumberModelMolecules();

template <class T> void SortKeysWithCompanion(int n, std::vector<T>& companion, std::vector<float>& keys) {
    if (n <= 1 || static_cast<int>(keys.size()) < n || static_cast<int>(companion.size()) < n)
        return;
    for (int d = 2;; d *= 2) {
        const int gap = std::max(1, n / d);
        for (bool exchanged = true; exchanged;) {
            exchanged = false;
            for (int i = 0; i + gap < n; ++i)
                if (keys[static_cast<std::size_t>(i)] > keys[static_cast<std::size_t>(i + gap)]) {
                    std::swap(keys[static_cast<std::size_t>(i)], keys[static_cast<std::size_t>(i + gap)]);
                    std::swap(companion[static_cast<std::size_t>(i)], companion[static_cast<std::size_t>(i + gap)]);
                    exchanged = true;
                }
        }
        if (gap <= 1)
            break;
    }
}

} // namespace vek
