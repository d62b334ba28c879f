// Fenske-Hall Z-matrix files of the current model, one per fragment.
#include "core/geometry/FenskeHallExport.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/geometry/GeometrySorting.h"
#include "core/geometry/GeometryTool.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace vek {

namespace {

using Z = std::size_t;
constexpr int kMaxRows = 500;
constexpr float kDegrees = 57.29578f;

Vec3f Cross(const Vec3f& a, const Vec3f& b) {
    return {a(2) * b(3) - a(3) * b(2), a(3) * b(1) - a(1) * b(3), a(1) * b(2) - a(2) * b(1)};
}
float Length(const Vec3f& a) { return std::sqrt(a.dot(a)); }

// The fragment's bonds walked into a path of edges (from, to).
std::vector<std::pair<int32_t, int32_t>> WalkBonds(int32_t n, const std::vector<std::pair<int32_t, int32_t>>& bonds) {
    struct Link {
        int32_t To = 0;
        std::size_t Bond = 0;
    };
    std::vector<std::vector<Link>> links(static_cast<Z>(n) + 1);
    std::vector<int32_t> open(static_cast<Z>(n) + 1, 0);
    for (std::size_t k = 0; k < bonds.size(); ++k) {
        const auto [a, b] = bonds[k];
        links[static_cast<Z>(a)].push_back({b, k});
        links[static_cast<Z>(b)].push_back({a, k});
        ++open[static_cast<Z>(a)];
        ++open[static_cast<Z>(b)];
    }
    std::vector<char> walked(bonds.size(), 0);
    std::vector<std::pair<int32_t, int32_t>> path;
    // Takes the first unwalked bond of atom a; its far end, 0 for none.
    auto step = [&](int32_t a) -> int32_t {
        for (const Link& l : links[static_cast<Z>(a)])
            if (!walked[l.Bond]) {
                walked[l.Bond] = 1;
                --open[static_cast<Z>(a)];
                --open[static_cast<Z>(l.To)];
                path.emplace_back(a, l.To);
                return l.To;
            }
        return 0;
    };
    for (;;) {
        // Start at the atom with the fewest (but some) unwalked bonds.
        int32_t a = 0;
        for (int32_t i = 1; i <= n; ++i)
            if (open[static_cast<Z>(i)] > 0 && (a == 0 || open[static_cast<Z>(i)] < open[static_cast<Z>(a)]))
                a = i;
        if (a == 0)
            break;
        for (;;) {
            if (open[static_cast<Z>(a)] > 0) {
                a = step(a);
                continue;
            }
            // A dead end: go on from the first atom up to a that still has
            // a bond to walk, else start afresh.
            int32_t from = 0;
            for (int32_t i = 1; i <= a && from == 0; ++i)
                if (open[static_cast<Z>(i)] > 0)
                    from = i;
            if (from == 0)
                break;
            a = step(from);
        }
    }
    return path;
}

} // namespace

std::vector<FenskeHallRow> FenskeHallRows(int32_t n, const std::vector<std::pair<int32_t, int32_t>>& bonds) {
    std::vector<FenskeHallRow> rows;
    if (n < 1)
        return rows;
    const auto path = WalkBonds(n, bonds);
    std::vector<int32_t> position(static_cast<Z>(n) + 1, 0); // last row of each atom
    auto add = [&](int32_t atom, int32_t bond, int32_t angle, int32_t torsion) {
        if (static_cast<int>(rows.size()) >= kMaxRows)
            return;
        FenskeHallRow r;
        r.Atom = atom;
        r.BondRef = bond;
        r.AngleRef = angle;
        r.TorsionRef = torsion;
        rows.push_back(r);
        position[static_cast<Z>(atom)] = static_cast<int32_t>(rows.size());
    };
    auto order = [&](int32_t p) { return rows[static_cast<Z>(p - 1)].Atom; };
    std::vector<char> used(path.size(), 0);
    if (path.empty()) {
        // An atom without bonds: one row without references.
        add(1, 0, 0, 0);
    } else {
        // The first three edges give the first rows.
        const auto [a1, b1] = path[0];
        add(a1, 0, 0, 0);
        add(b1, a1, 0, 0);
        used[0] = 1;
        if (path.size() >= 2) {
            const auto [a2, b2] = path[1];
            if (b2 != a1 && b2 != b1)
                add(b2, b1, a1, 0);
            else if (!position[static_cast<Z>(a2)])
                add(a2, a1, b1, 0);
            used[1] = 1;
        }
        if (path.size() >= 3 && rows.size() == 3) {
            // A third edge that does not go on from the third atom, or
            // ends on a placed atom, is left to the passes below: no atom
            // gets a second row, every bond reference is a bonded atom.
            const auto [a3, b3] = path[2];
            if (a3 == order(3) && rows[2].BondRef == b1 && !position[static_cast<Z>(b3)]) {
                add(b3, order(3), b1, a1);
                used[2] = 1;
            }
        }
    }
    for (int pass = 0; pass < 10 && static_cast<int32_t>(rows.size()) < n; ++pass) {
        for (std::size_t e = 0; e < path.size(); ++e) {
            if (used[e])
                continue;
            const auto [x, y] = path[e];
            int32_t p = 0, atom = 0;
            if (position[static_cast<Z>(x)]) {
                p = position[static_cast<Z>(x)];
                atom = y;
            } else if (position[static_cast<Z>(y)]) {
                p = position[static_cast<Z>(y)];
                atom = x;
            } else {
                continue;
            }
            used[e] = 1;
            if (position[static_cast<Z>(atom)])
                continue; // a ring closure
            const int32_t bond = order(p);
            const int32_t o = static_cast<int32_t>(rows.size());
            int32_t angle = 0, torsion = 0;
            if (p == 1) {
                angle = o >= 2 ? order(2) : 0;
                torsion = o >= 3 ? order(3) : 0;
            } else {
                const FenskeHallRow& at = rows[static_cast<Z>(p - 1)];
                angle = at.BondRef;
                if (angle != order(1)) {
                    torsion = at.AngleRef;
                } else {
                    // The bond atom hangs on the first atom: take an atom
                    // placed from it and one placed from that.
                    int32_t last = 0;
                    bool found = false;
                    for (int32_t i = 1; i <= o && !found; ++i) {
                        if (rows[static_cast<Z>(i - 1)].BondRef != bond)
                            continue;
                        last = order(i);
                        for (int32_t j = 1; j <= o; ++j)
                            if (rows[static_cast<Z>(j - 1)].BondRef == order(i)) {
                                angle = order(i);
                                torsion = order(j);
                                found = true;
                                break;
                            }
                    }
                    if (!found && last != 0)
                        angle = last;
                }
            }
            add(atom, bond, angle, torsion);
        }
    }
    return rows;
}

void ZMatrixRow(const std::vector<Vec3f>& x, FenskeHallRow& r) {
    auto at = [&](int32_t k) { return x[static_cast<Z>(k - 1)]; };
    if (r.BondRef <= 0)
        return;
    const Vec3f a = at(r.Atom), b = at(r.BondRef);
    r.Distance = Length(a - b);
    if (r.AngleRef <= 0)
        return;
    const Vec3f c = at(r.AngleRef);
    const Vec3f u = a - b, w = c - b;
    const float lu = Length(u), lw = Length(w);
    const float cosine = lu > 0 && lw > 0 ? std::clamp(u.dot(w) / (lu * lw), -1.0f, 1.0f) : 1.0f;
    r.Angle = std::acos(cosine) * kDegrees;
    if (r.TorsionRef <= 0)
        return;
    const Vec3f d = at(r.TorsionRef);
    const Vec3f b1 = b - a, b2 = c - b, b3 = d - c;
    const float l1 = Length(b1), l2 = Length(b2), l3 = Length(b3);
    if (l1 <= 0 || l2 <= 0 || l3 <= 0)
        return;
    const float lim = 0.999999f;
    const float c12 = std::clamp(b1.dot(b2) / (l1 * l2), -lim, lim);
    const float c23 = std::clamp(b2.dot(b3) / (l2 * l3), -lim, lim);
    const float s1 = std::sin(std::acos(c12)), s2 = std::sin(std::acos(c23));
    const Vec3f p = Cross(b1, b2), q = Cross(b2, b3);
    const float cphi = std::clamp(p.dot(q) / (l1 * l2 * l2 * l3 * s1 * s2), -lim, lim);
    const float phi = std::acos(cphi) * kDegrees;
    r.Torsion = b1.dot(q) < 0 ? -phi : phi;
}

int32_t ZMatrixFile(const std::string& binName, const std::string& title, std::vector<std::string>* written) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(std::max(0, AtomCounts.AtomCount), Atomi.Columns()));
    if (!Atomi.AtBondList.allocated() || Atomi.AtBondList.size() < 1 || Atomi.AtBondList(1) < 0)
        return 1;
    const MoleculeNumbering fragments = NumberModelMolecules();
    const auto& list = Atomi.AtBondList;
    const int64_t bondCount = std::min<int64_t>(list(1), (static_cast<int64_t>(list.size()) - 1) / 3);
    std::string stem(Trimmed(binName));
    if (const auto dot = stem.find(".bin"); dot != std::string::npos)
        stem.resize(dot);
    const std::string code = Padded(title.substr(0, std::min<Z>(title.size(), 4)), 4);
    const std::string text = title.size() > 4 ? std::string(Trimmed(title.substr(4))) : std::string();
    const int32_t count = std::max(0, fragments.count);
    std::vector<char> done(static_cast<Z>(count) + 1, 0);
    for (;;) {
        int32_t f = 0;
        for (int32_t k = 1; k <= count; ++k)
            if (!done[static_cast<Z>(k)] &&
                (f == 0 || fragments.sizes[static_cast<Z>(k - 1)] > fragments.sizes[static_cast<Z>(f - 1)]))
                f = k;
        if (f == 0)
            break;
        done[static_cast<Z>(f)] = 1;
        const std::string name =
            (count > 1 ? MakeNumberedLabel(stem, static_cast<float>(f), stem.size() + 12) : stem) + ".fhz";
        std::FILE* file = std::fopen(name.c_str(), "w");
        if (!file) {
            const int32_t error = errno != 0 ? errno : -1;
            WriteListing(" *** error ***  open error, code =" + FormatI(error, 5) + " file is " + name);
            return error;
        }
        // The fragment's atoms in model order, their local bonds.
        std::vector<int32_t> local(static_cast<Z>(n) + 1, 0), model;
        for (int32_t i = 1; i <= n; ++i)
            if (fragments.codes[static_cast<Z>(i - 1)] % 10000 == f) {
                model.push_back(i);
                local[static_cast<Z>(i)] = static_cast<int32_t>(model.size());
            }
        std::vector<std::pair<int32_t, int32_t>> bonds;
        for (int64_t k = 1; k <= bondCount; ++k) {
            const int32_t a = list(static_cast<Z>(3 * k - 1)), b = list(static_cast<Z>(3 * k));
            if (a >= 1 && a <= n && b >= 1 && b <= n && a != b && local[static_cast<Z>(a)] && local[static_cast<Z>(b)])
                bonds.emplace_back(local[static_cast<Z>(a)], local[static_cast<Z>(b)]);
        }
        std::vector<FenskeHallRow> rows = FenskeHallRows(static_cast<int32_t>(model.size()), bonds);
        std::vector<Vec3f> cartesian;
        for (int32_t i : model) {
            const auto c = static_cast<Z>(i);
            cartesian.push_back(CrystalData.orthMatrix *
                                Vec3f{Atomi.AtPosition(1, c), Atomi.AtPosition(2, c), Atomi.AtPosition(3, c)});
        }
        std::vector<int32_t> rowOf(model.size() + 1, 0);
        for (std::size_t r = 0; r < rows.size(); ++r)
            rowOf[static_cast<Z>(rows[r].Atom)] = static_cast<int32_t>(r + 1);
        std::string out = code + FormatI(static_cast<long long>(rows.size()), 5) + "\n";
        for (std::size_t r = 0; r < rows.size(); ++r) {
            FenskeHallRow& row = rows[r];
            ZMatrixRow(cartesian, row);
            const auto atom = static_cast<Z>(model[static_cast<Z>(row.Atom - 1)]);
            const int species = std::abs(Atomi.AtCode(atom)) / 10000;
            const std::string symbol =
                species >= 1 && species <= std::min(CrystalData.nSpecies, kMaxSpecies) ? CrystalData.speciesSymbol(species) : "";
            auto ref = [&](int32_t k) { return k > 0 ? rowOf[static_cast<Z>(k)] : 0; };
            out += FormatI(static_cast<long long>(r + 1), 5) + "  " + Padded(Atomi.AtLabel.Get(atom), 16) + "  " +
                   Padded(symbol, 4) + "    " + FormatF(row.Distance, 10, 3) + FormatF(row.Angle, 10, 3) +
                   FormatF(row.Torsion, 10, 3) + FormatI(ref(row.BondRef), 5) + FormatI(ref(row.AngleRef), 5) +
                   FormatI(ref(row.TorsionRef), 5) + "\n";
        }
        out += text + "\n";
        const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
        if (std::fclose(file) != 0 || !ok) {
            WriteListing(" *** error ***  write error, file is " + name);
            return -1;
        }
        if (written)
            written->push_back(name);
    }
    return 0;
}

} // namespace vek
