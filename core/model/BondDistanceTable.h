// The bond-distance table: for every pair of atomic numbers (1..111) up to
// three distance ranges (single, double, triple bond) within which two
// atoms count as bonded. Filled with the built-in entries at start-up.
#pragma once

#include <cstdint>
#include <vector>

namespace vek {

inline constexpr int kBondTableElements = 111;

struct BondTableEntry {
    int32_t z1 = 0, z2 = 0;
    float dmin = 0, dmax = 0;
    int32_t order = 1;
};

// One row of the bond-settings dialog (24 bytes).
struct BondRangeRow {
    int32_t z1 = 0, z2 = 0;
    float dmin = 0, dmax = 0;
    int32_t order = 1;
    int32_t slot = 1;
};

struct BondDistanceTableBlock {
    // (order, z1, z2), order fastest; empty until InitBondDistanceTable.
    std::vector<float> mindist, maxdist;
    bool Allocated() const { return !mindist.empty(); }
    static std::size_t Index(int order, int z1, int z2) {
        return static_cast<std::size_t>((order - 1) + 3 * ((z1 - 1) + kBondTableElements * (z2 - 1)));
    }
    // Whether (order, z1, z2) names an element of the table.
    static bool InRange(int order, int z1, int z2) {
        return order >= 1 && order <= 3 && z1 >= 1 && z1 <= kBondTableElements && z2 >= 1 && z2 <= kBondTableElements;
    }
    // The bounds of a range; 0 (no range) for an order or atomic number
    // outside the table or before the table is filled.
    float Min(int order, int z1, int z2) const {
        return Allocated() && InRange(order, z1, z2) ? mindist[Index(order, z1, z2)] : 0.0f;
    }
    float Max(int order, int z1, int z2) const {
        return Allocated() && InRange(order, z1, z2) ? maxdist[Index(order, z1, z2)] : 0.0f;
    }
};
extern BondDistanceTableBlock BondDistanceTable;

// The 672 built-in entries, z1 <= z2, ordered by (z1, z2, order).
const std::vector<BondTableEntry>& BuiltInBondEntries();
void InitBondDistanceTable();
void ReleaseBondDistanceTable();
// (max + min) / 2 of range `order` of the pair; 0 for no range.
float NominalBondDistance(int order, int z1, int z2);
// status 1 for order <= 0 (distance unchanged) or a zero nominal length.
void LookupBondDistance(int z1, int z2, int order, float& distance, int& status);
// The rows of the species' element pairs for the dialog (z1 >= z2).
void ListBondRanges(const std::vector<int32_t>& species, std::vector<BondRangeRow>& rows, int& count);
void StoreBondRanges(const std::vector<BondRangeRow>& rows);

} // namespace vek
