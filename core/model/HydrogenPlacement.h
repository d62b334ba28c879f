// Riding hydrogens over a whole model: the hydrogen labels that follow the
// parent's label number, and the driver that types each parent, places its
// hydrogens, names them and inserts them after their parents with one bond
// each.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/crystal/UnitCell.h"
#include "core/model/ModelRecords.h"

namespace vek {

// Which hydrogen names are taken, per label number from -1 (a parent label
// without a number) to 10000: Used is 1 when the plain name ("H" and the
// number) is taken, LastLetter the code of the last suffix letter given
// (64, the code before A, when none).
struct HydrogenNameTables {
    static constexpr int Lowest = -1, Highest = 10000;
    std::array<int32_t, Highest - Lowest + 1> Used{};
    std::array<int32_t, Highest - Lowest + 1> LastLetter{};
    HydrogenNameTables() { Reset(); }
    void Reset();
    int32_t& UsedOf(int k) { return Used[static_cast<std::size_t>(k - Lowest)]; }
    int32_t& LastLetterOf(int k) { return LastLetter[static_cast<std::size_t>(k - Lowest)]; }
};

// A label number above 10000 brought into the tables' range: 12345 -> 1234,
// 150000 -> 1500, 500000 -> 5000, 1000000 -> 10000. Others unchanged.
int ReduceHydrogenLabelNumber(int k);

// Writes the new hydrogen's label from the parent's label number (reduced
// in place when above 10000): "H" and the number, with the next suffix
// letter when the plain name is taken or alwaysLetter is set.
void NameHydrogen(AtomRecord& atom, int& number, HydrogenNameTables& tables, bool alwaysLetter);

// The nearest acceptor of a hydrogen bond from atom donor (from 1) of the
// model's own atoms and bonds, in any symmetry image: true with its
// fractional position. The viewer model layer installs it; without it a
// hydroxyl hydrogen is placed as when no acceptor is found.
using HydrogenBondAcceptorSearch =
    std::function<bool(const AtomArray& atoms, const BondArray& bonds, int32_t donor, Vec3f& acceptor)>;
void SetHydrogenBondAcceptorSearch(HydrogenBondAcceptorSearch search);

// Adds riding hydrogens to the listed atoms (numbers from 1; nullptr: every
// atom in order), with the type code forced on each (nullptr: the code of
// each parent from its element and bonds). atoms are fractional. The new
// hydrogens stand directly after their parents, each with a bond (parent,
// hydrogen, X-H, 0.3, 0); the bonds are renumbered to the new order. The
// cell content gains a hydrogen species when it has none. failures counts
// the listed atoms that received no hydrogen. A model without atoms or
// without carbon is left as it is with failures 0.
void PlaceHydrogens(AtomArray& atoms, BondArray& bonds, const CellRecord& cell,
                    const std::vector<int32_t>* list, const int* typeCode, int& failures);

} // namespace vek
