// Classifying the chemical content.
#include "core/model/ContentClass.h"

#include "core/crystal/CellContents.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vek {

namespace {

bool Organic(int z) {
    static constexpr int kOrganic[] = {6, 1, 5, 7, 8, 15, 16, 9, 17, 35, 53};
    return std::find(std::begin(kOrganic), std::end(kOrganic), z) != std::end(kOrganic);
}

} // namespace

int ContentClass(const std::vector<int>& z, const std::vector<int>& n) {
    const std::size_t k = std::min(z.size(), n.size());
    bool carbon = false;
    long other = 0, total = 0;
    for (std::size_t i = 0; i < k; ++i) {
        carbon = carbon || z[i] == 6;
        if (!Organic(z[i])) other += n[i];
        total += n[i];
    }
    if (!carbon) return 0;
    if (other == 0) return 1;
    for (std::size_t i = 0; i < k; ++i) {
        if (z[i] != 8) continue;
        const long oxygen = n[i];
        if (oxygen >= 1) {
            long x = 0;
            for (std::size_t j = 0; j < k; ++j)
                if (!Organic(z[j]) || z[j] == 15) x += std::lround(0.7 * DefaultOxidationState(z[j])) * n[j];
            other += std::min(oxygen, x);
        }
        break;
    }
    if (total <= 0) return 0;
    const long percent = 100 * other / total;
    return percent <= 20 ? 2 : 0;
}

int AtomSetContentClass(const AtomArray& atoms) {
    std::vector<int> positions;
    positions.reserve(atoms.size());
    for (const AtomRecord& a : atoms) {
        const int s = std::abs(a.SpeciesCode) / 10000;
        std::string symbol = s >= 1 && s <= kMaxSpecies ? CrystalData.speciesSymbol(s).substr(0, 4) : std::string("Q");
        positions.push_back(FindElementBySymbol(Padded(symbol, 8)));
    }
    ContentList list;
    ContentFromAtomElements(list, positions);
    if (list.empty()) return 0;
    std::vector<int> z, n;
    for (const ElementRecord& e : list) {
        z.push_back(e.atomicNumber);
        n.push_back(static_cast<int>(std::lround(e.countInCell)));
    }
    return ContentClass(z, n);
}

bool SpeciesPresent(int z) {
    for (int s = 1; s <= CrystalData.nSpecies && s <= kMaxSpecies; ++s)
        if (CrystalData.speciesZ(s) == z) return true;
    return false;
}

} // namespace vek
