// Duplicate atoms.
#include "core/model/DuplicateAtoms.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/AtomLabels.h"
#include "core/model/BondArrays.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/SymmetryImages.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace vek {

namespace {

float Reduced(float x) { return x - std::floor(x); }

} // namespace

int FindDuplicateAtoms(const AtomArray& atoms, const BondArray& bonds, float tolerance, std::vector<int32_t>& duplicates,
                       int unit) {
    const int n = static_cast<int>(atoms.size());
    const Mat3f& g = CrystalData.metricG;
    // Every general position of the group (inversion and centring included).
    const int ops = std::max(1, std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions));
    // Candidates through a periodic grid of the reduced positions, each
    // confirmed by the minimum-image distance: the pairs a scan of every
    // pair and operator marks, without its n² work.
    std::array<int, 3> cells{1, 1, 1};
    if (g.Determinant() > 0 && tolerance > 0) {
        const Mat3f gi = g.Inverse();
        for (int k = 0; k < 3; ++k) {
            const float reach = tolerance * std::sqrt(std::max(gi(k + 1, k + 1), 0.0f));
            cells[static_cast<std::size_t>(k)] = reach > 0 ? std::clamp(static_cast<int>(1.0f / reach), 1, 64) : 64;
        }
    }
    auto cellOf = [&](const Vec3f& x) {
        std::array<int, 3> c{};
        for (int k = 0; k < 3; ++k)
            c[static_cast<std::size_t>(k)] = std::min(cells[static_cast<std::size_t>(k)] - 1,
                                                      static_cast<int>(Reduced(x(k + 1)) * cells[static_cast<std::size_t>(k)]));
        return c;
    };
    auto keyOf = [&](const std::array<int, 3>& c) {
        return (static_cast<int64_t>(c[0]) * 64 + c[1]) * 64 + c[2];
    };
    std::unordered_map<int64_t, std::vector<int>> grid;
    for (int j = 0; j < n; ++j) grid[keyOf(cellOf(PositionOf(atoms[static_cast<std::size_t>(j)])))].push_back(j);
    std::set<std::pair<int, int>> marked;
    for (int i = 0; i + 1 < n; ++i) {
        const AtomRecord& ai = atoms[static_cast<std::size_t>(i)];
        std::set<int> tried;
        for (int k = 1; k <= ops; ++k) {
            const Vec3f x = SymmetryImageOfPoint(k, PositionOf(ai));
            const auto c = cellOf(x);
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz) {
                        std::array<int, 3> cc{c[0] + dx, c[1] + dy, c[2] + dz};
                        for (int m = 0; m < 3; ++m)
                            cc[static_cast<std::size_t>(m)] = (cc[static_cast<std::size_t>(m)] + cells[static_cast<std::size_t>(m)]) %
                                                              cells[static_cast<std::size_t>(m)];
                        const auto it = grid.find(keyOf(cc));
                        if (it == grid.end()) continue;
                        for (int j : it->second) {
                            if (j <= i || tried.count(j)) continue;
                            const AtomRecord& aj = atoms[static_cast<std::size_t>(j)];
                            if (aj.SpeciesCode != ai.SpeciesCode) continue;
                            if (MinimumImageLength(PositionOf(aj), x, g) <= tolerance) {
                                marked.insert({i + 1, j + 1});
                                tried.insert(j);
                            }
                        }
                    }
        }
    }
    if (marked.empty()) return 0;
    duplicates.assign(static_cast<std::size_t>(n), 0);
    int nDup = 0;
    ConnectivityTable table;
    ConnectivityFromBonds(n, bonds, table);
    auto b = [&](int32_t m) { return table[static_cast<std::size_t>(m - 1)].Count; };
    std::vector<std::string> labels;
    for (const AtomRecord& a : atoms) labels.push_back(a.Label);
    std::vector<char> listed(static_cast<std::size_t>(n) + 1, 0);
    for (int32_t i = 1; i < n; ++i) {
        if (listed[static_cast<std::size_t>(i)]) continue;
        std::vector<int32_t> group{i};
        for (auto it = marked.lower_bound({i, 0}); it != marked.end() && it->first == i; ++it)
            if (!listed[static_cast<std::size_t>(it->second)]) group.push_back(it->second);
        if (group.size() < 2) continue;
        if (unit >= 0)
            WriteRecord(unit, " WARNING: The atoms " + FormatAtomLabelList(group, labels) + " are in the same position");
        const bool allSame = std::all_of(group.begin(), group.end(), [&](int32_t m) { return b(m) == b(group[0]); });
        std::size_t keep = 0;
        if (!allSame) {
            for (std::size_t m = 1; m < group.size(); ++m)
                if (b(group[m]) > b(group[keep])) keep = m;
        } else {
            int best = -1;
            for (std::size_t m = 0; m < group.size(); ++m) {
                const NeighbourList& e = table[static_cast<std::size_t>(group[m] - 1)];
                if (e.Count <= 0) continue;
                int lowest = 1 << 30;
                for (int32_t v : e.Neighbours)
                    if (v >= 1 && v <= n) lowest = std::min(lowest, b(v));
                if (best < 0 || lowest < best) {
                    best = lowest;
                    keep = m;
                }
            }
        }
        for (std::size_t m = 0; m < group.size(); ++m) {
            if (m == keep) continue;
            duplicates[static_cast<std::size_t>(nDup++)] = group[m];
            listed[static_cast<std::size_t>(group[m])] = 1;
        }
    }
    if (nDup > 0 && unit >= 0) {
        WriteRecord(unit, "");
        WriteRecord(unit, " List of duplicate atoms: " +
                              FormatAtomLabelList(std::vector<int32_t>(duplicates.begin(), duplicates.begin() + nDup), labels));
        WriteRecord(unit, " Choose 'Delete Duplicate Atoms' in the menu Modify to delete these atoms");
    }
    return nDup;
}

} // namespace vek
