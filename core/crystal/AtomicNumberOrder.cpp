#include "core/crystal/AtomicNumberOrder.h"

#include "core/crystal/CrystalData.h"

#include <algorithm>
#include <cstddef>

namespace vek {

namespace {

int SpeciesCount() { return std::clamp(CrystalData.nSpecies, 0, kMaxSpecies); }

} // namespace

std::vector<int> SpeciesHeaviestFirst(const std::vector<int>& atomicNumbers) {
    const int ns = static_cast<int>(atomicNumbers.size());
    std::vector<int> order(static_cast<std::size_t>(ns) + 1, 0);
    for (int k = 1; k <= ns; ++k)
        order[static_cast<std::size_t>(k)] = ns - k + 1;
    // Stable on the reversed index: equal atomic numbers keep the later
    // species first, as the plain reversed order does.
    auto z = [&](int s) { return atomicNumbers[static_cast<std::size_t>(s - 1)]; };
    std::stable_sort(order.begin() + 1, order.end(), [&](int a, int b) { return z(a) > z(b); });
    return order;
}

std::vector<int> SpeciesHeaviestFirst() {
    const CrystalDataBlock& cd = CrystalData;
    const int ns = SpeciesCount();
    std::vector<int> z(static_cast<std::size_t>(ns));
    for (int k = 1; k <= ns; ++k)
        z[static_cast<std::size_t>(k - 1)] = cd.speciesZ(k);
    return SpeciesHeaviestFirst(z);
}

std::vector<int> SpeciesRanks() {
    const std::vector<int> order = SpeciesHeaviestFirst();
    std::vector<int> rank(order.size(), 0);
    for (std::size_t k = 1; k < order.size(); ++k)
        rank[static_cast<std::size_t>(order[k])] = static_cast<int>(k);
    return rank;
}

int HeaviestSpecies() {
    const std::vector<int> order = SpeciesHeaviestFirst();
    return order.size() > 1 ? order[1] : 0;
}

int LightestSpecies(bool skipHydrogen) {
    const CrystalDataBlock& cd = CrystalData;
    const int ns = SpeciesCount();
    int best = 0;
    for (int j = 1; j <= ns; ++j) {
        if (skipHydrogen && cd.speciesZ(j) == 1)
            continue;
        if (best == 0 || cd.speciesZ(j) < cd.speciesZ(best))
            best = j;
    }
    return best;
}

int HydrogenSpecies() {
    const CrystalDataBlock& cd = CrystalData;
    const int ns = SpeciesCount();
    for (int j = 1; j <= ns; ++j)
        if (cd.speciesZ(j) == 1)
            return j;
    return 0;
}

} // namespace vek
