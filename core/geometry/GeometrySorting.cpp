// Record sorts and molecule numbering.
#include "core/geometry/GeometrySorting.h"

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"

#include <algorithm>
#include <cstdlib>

namespace vek {

void SortIntegerRecords(std::vector<int32_t>& table, int first, int n, int m, int& key) {
    if (n <= 1 || m < 1 || first < 1)
        return;
    const bool descending = key < 0;
    if (descending)
        key = -key - 1;
    if (key >= m || static_cast<long long>(first - 1) + static_cast<long long>(n) * m > static_cast<long long>(table.size()))
        return;
    auto item = [&](int record) -> int32_t& {
        return table[static_cast<std::size_t>(first - 1 + record * m + key)];
    };
    for (int d = 2;; d *= 2) {
        const int gap = std::max(1, n / d);
        for (bool exchanged = true; exchanged;) {
            exchanged = false;
            for (int i = 0; i + gap < n; ++i) {
                const int32_t a = item(i), b = item(i + gap);
                if (descending ? a < b : a > b) {
                    for (int k = 0; k < m; ++k)
                        std::swap(table[static_cast<std::size_t>(first - 1 + i * m + k)],
                                  table[static_cast<std::size_t>(first - 1 + (i + gap) * m + k)]);
                    exchanged = true;
                }
            }
        }
        if (gap <= 1)
            break;
    }
}

MoleculeNumbering NumberMolecules(const std::vector<int32_t>& parentSpeciesCodes,
                                  const std::vector<std::pair<int32_t, int32_t>>& bonds) {
    MoleculeNumbering r;
    const int n = static_cast<int>(parentSpeciesCodes.size());
    r.codes.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        r.codes[static_cast<std::size_t>(i)] = parentSpeciesCodes[static_cast<std::size_t>(i)] / 10000 * 10000;
    auto code = [&](int atom) -> int32_t& { return r.codes[static_cast<std::size_t>(atom - 1)]; };
    auto molecule = [&](int atom) { return code(atom) % 10000; };
    auto raise = [&](int atom, int by) { code(atom) += code(atom) < 0 ? -by : by; };
    auto valid = [&](int atom) { return atom >= 1 && atom <= n; };
    if (bonds.empty()) {
        for (int i = 1; i <= n; ++i)
            raise(i, i);
        r.sizes.assign(static_cast<std::size_t>(n), 1);
        r.count = n;
        return r;
    }
    int m = 1;
    bool seeded = false;
    for (const auto& [a, b] : bonds) {
        for (int atom : {a, b})
            if (!seeded && valid(atom) && code(atom) != 0) {
                raise(atom, 1);
                seeded = true;
            }
    }
    for (;;) {
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& [a, b] : bonds) {
                // An atom with a negative code is matched by neither test:
                // it stays a molecule of its own.
                if (!valid(a) || !valid(b) || code(a) <= 0 || code(b) <= 0)
                    continue;
                if (molecule(a) == m && molecule(b) == 0) {
                    code(b) += m;
                    changed = true;
                } else if (molecule(a) == 0 && molecule(b) == m) {
                    code(a) += m;
                    changed = true;
                }
            }
        }
        int next = 0;
        for (int i = 1; i <= n && next == 0; ++i)
            if (code(i) != 0 && molecule(i) == 0)
                next = i;
        if (next == 0)
            break;
        if (m == 9999) {
            // The molecule number would run into the species part.
            for (auto& c : r.codes)
                c = c / 10000 * 10000;
            r.count = -1;
            return r;
        }
        ++m;
        raise(next, m);
    }
    r.count = m;
    r.sizes.assign(static_cast<std::size_t>(m), 0);
    for (int i = 1; i <= n; ++i)
        if (const int k = molecule(i); k > 0)
            ++r.sizes[static_cast<std::size_t>(k - 1)];
    return r;
}

MoleculeNumbering NumberModelMolecules() {
    using Z = std::size_t;
    const int n = static_cast<int>(std::min<int64_t>(std::max(0, AtomCounts.AtomCount), Atomi.Columns()));
    std::vector<int32_t> parentCodes(static_cast<Z>(n), 0);
    for (int i = 1; i <= n; ++i) {
        int parent = i;
        if (Molcom.McParent.allocated() && static_cast<Z>(i) <= Molcom.McParent.size()) {
            const int p = std::abs(Molcom.McParent(static_cast<Z>(i)));
            if (p >= 1 && p <= n)
                parent = p;
        }
        parentCodes[static_cast<Z>(i - 1)] = Atomi.AtCode(static_cast<Z>(parent));
    }
    std::vector<std::pair<int32_t, int32_t>> bonds;
    const auto& list = Atomi.AtBondList;
    if (list.allocated() && list.size() >= 1) {
        const int64_t b = std::min<int64_t>(std::max(0, list(1)), (static_cast<int64_t>(list.size()) - 1) / 3);
        bonds.reserve(static_cast<Z>(b));
        for (int64_t k = 1; k <= b; ++k)
            bonds.emplace_back(list(static_cast<Z>(3 * k - 1)), list(static_cast<Z>(3 * k)));
    }
    MoleculeNumbering r = NumberMolecules(parentCodes, bonds);
    if (Atomi.AtMoleculeCode.allocated())
        for (int i = 1; i <= n && static_cast<Z>(i) <= Atomi.AtMoleculeCode.size(); ++i)
            Atomi.AtMoleculeCode(static_cast<Z>(i)) = r.codes[static_cast<Z>(i - 1)];
    return r;
}

} // namespace vek
