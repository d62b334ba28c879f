#include "core/refine/BondedNeighbours.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/model/CrystalGeometry.h"

#include <algorithm>

namespace vek {

namespace {

using Z = std::size_t;

// Calls f(first, second, code) for every bond the list holds, in order.
template <class F>
void ForEachBond(F&& f) {
    const auto& list = Atomi.AtBondList;
    if (!list.allocated() || list.size() < 1) return;
    const int64_t held = (static_cast<int64_t>(list.size()) - 1) / 3;
    const int64_t nb = std::min<int64_t>(list(1), held);
    for (int64_t b = 1; b <= nb; ++b) {
        const int32_t i = list(static_cast<Z>(3 * b - 1));
        const int32_t j = list(static_cast<Z>(3 * b));
        if (i < 1 || j < 1) continue;
        f(i, j, list(static_cast<Z>(3 * b + 1)));
    }
}

Vec3f PositionOf(int32_t a) {
    Vec3f p;
    if (Atomi.Exists() && a <= Atomi.Columns())
        for (int c = 1; c <= 3; ++c) p(c) = Atomi.AtPosition(static_cast<Z>(c), static_cast<Z>(a));
    return p;
}

} // namespace

int BondedNeighbours(int atom, std::array<int32_t, 4>& neighbours, std::array<float, 4>& distances,
                     std::array<int32_t, 4>& flags) {
    std::array<int32_t, 4> other{}, code{};
    int q = 0;
    ForEachBond([&](int32_t i, int32_t j, int32_t c) {
        if (i != atom && j != atom) return;
        if (q < 4) {
            other[static_cast<Z>(q)] = i == atom ? j : i;
            code[static_cast<Z>(q)] = c;
        }
        ++q;
    });
    if (q < 1 || q > 4) return q;
    const Vec3f p = PositionOf(atom);
    for (Z k = 0; k < static_cast<Z>(q); ++k) {
        neighbours[k] = other[k];
        distances[k] = MetricDistance(p, PositionOf(other[k]), CrystalData.metricG);
        flags[k] = code[k];
    }
    return q;
}

int ApplyHydrogenDisplacement(std::vector<SfAtom>& atoms, const std::vector<SfSpecies>& species, int radiationKind,
                              double (*equivalentB)(const SfAtom&)) {
    if (radiationKind == 1) return 0;
    const auto n = static_cast<int32_t>(atoms.size());
    auto hydrogen = [&](int32_t a) {
        const int s = atoms[static_cast<Z>(a - 1)].species;
        return s >= 0 && static_cast<Z>(s) < species.size() && species[static_cast<Z>(s)].z == 1;
    };
    int set = 0;
    ForEachBond([&](int32_t i, int32_t j, int32_t) {
        if (i > n || j > n) return;
        SfAtom& ai = atoms[static_cast<Z>(i - 1)];
        SfAtom& aj = atoms[static_cast<Z>(j - 1)];
        if (hydrogen(i)) ai.b = 1.3 * equivalentB(aj);
        else if (hydrogen(j)) aj.b = 1.3 * equivalentB(ai);
        else return;
        ++set;
    });
    return set;
}

} // namespace vek
