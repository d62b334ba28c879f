// Coordination polyhedron lists.
#include "core/model/Polyhedra.h"

#include "core/model/AtomDeletion.h"
#include "core/model/AtomSetGeometry.h"
#include "core/model/BondAngles.h"
#include "core/model/BondArrays.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/Growth.h"
#include "core/model/SymmetryImages.h"
#include "core/model/SiteFactors.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

namespace vek {

namespace {
bool Belongs(const CoordinationPolyhedron& q, int32_t a) {
    if (q.Centre == a) return true;
    for (int f = 0; f < q.FaceCount(); ++f)
        for (int32_t v : q.Faces[static_cast<std::size_t>(f)])
            if (v == a) return true;
    return false;
}
} // namespace

void ResizePolyhedronArray(PolyhedronArray& p, int n, bool keep) {
    if (n == 0) {
        PolyhedronArray().swap(p);
        return;
    }
    const std::size_t m = static_cast<std::size_t>(std::max(n, 0));
    if (p.Allocated() && p.size() == m && n > 0) return;
    if (keep || !p.Allocated()) p.resize(m);
    else PolyhedronArray(m).swap(p);
    p.SetAllocated(true);
}

void AssignPolyhedronArray(PolyhedronArray& target, const PolyhedronArray& source) {
    ResizePolyhedronArray(target, static_cast<int>(source.size()), false);
    std::copy(source.begin(), source.end(), target.begin());
}

void DeletePolyhedra(PolyhedronArray& p, const std::vector<int32_t>& list) {
    if (p.empty() || list.empty()) return;
    const std::set<int32_t> gone(list.begin(), list.end());
    std::vector<CoordinationPolyhedron> kept;
    for (std::size_t k = 0; k < p.size(); ++k)
        if (!gone.count(static_cast<int32_t>(k + 1))) kept.push_back(p[k]);
    ResizePolyhedronArray(p, static_cast<int>(kept.size()), false);
    std::copy(kept.begin(), kept.end(), p.begin());
}

void RemapPolyhedra(PolyhedronArray& p, const std::vector<int32_t>& map) {
    for (std::size_t t = 1; t < map.size(); ++t)
        if (map[t] == 0) DeletePolyhedra(p, PolyhedraOfAtom(p, static_cast<int32_t>(t)));
    auto mapped = [&](int32_t x) { return x >= 0 && static_cast<std::size_t>(x) < map.size() ? map[static_cast<std::size_t>(x)] : 0; };
    for (CoordinationPolyhedron& q : p) {
        q.Centre = mapped(q.Centre);
        for (int f = 0; f < q.FaceCount(); ++f)
            for (int32_t& v : q.Faces[static_cast<std::size_t>(f)]) v = mapped(v);
    }
}

bool AtomInPolyhedra(const PolyhedronArray& p, int32_t a) {
    return std::any_of(p.begin(), p.end(), [&](const CoordinationPolyhedron& q) { return Belongs(q, a); });
}

std::vector<int32_t> PolyhedraOfAtom(const PolyhedronArray& p, int32_t a) {
    std::vector<int32_t> positions;
    for (std::size_t k = 0; k < p.size(); ++k)
        if (Belongs(p[k], a)) positions.push_back(static_cast<int32_t>(k + 1));
    return positions;
}

void PrintPolyhedra(int unit, const PolyhedronArray& p, const AtomArray& atoms, const AtomImageArray& images) {
    if (p.empty()) return;
    auto label = [&](int32_t i) {
        return i >= 1 && static_cast<std::size_t>(i) <= atoms.size() ? std::string(Trimmed(atoms[static_cast<std::size_t>(i - 1)].Label))
                                                                       : std::string();
    };
    auto asym = [&](int32_t i) {
        return i >= 1 && static_cast<std::size_t>(i) <= images.size() ? images[static_cast<std::size_t>(i - 1)].AtomNumber : 0;
    };
    WriteRecord(unit, "Tutti i poliedri");
    for (const CoordinationPolyhedron& q : p)
        WriteRecord(unit, "nvert=" + FormatI(q.VertexCount, 5) + " cent=" + FormatI(q.Centre, 5) + " at=" + label(q.Centre) +
                              " asym=" + FormatI(asym(q.Centre), 5));
    WriteRecord(unit, "Poliedri distinti");
    std::set<int32_t> printed;
    for (const CoordinationPolyhedron& q : p) {
        if (!printed.insert(asym(q.Centre)).second) continue;
        WriteRecord(unit, "nvert=" + FormatI(q.VertexCount, 5) + " cent=" + FormatI(q.Centre, 5) + " at=" + label(q.Centre));
    }
}

void KSubsetIterator::Next(int n, int k, std::vector<int>& a, bool& more) {
    if (k < 1) {
        more = false;
        return;
    }
    if (a.size() < static_cast<std::size_t>(k)) a.resize(static_cast<std::size_t>(k), 0);
    if (!more) {
        m = 0;
        h = k;
    } else {
        if (m < n - h) h = 0;
        ++h;
        m = a[static_cast<std::size_t>(k - h)];
    }
    for (int j = 1; j <= h; ++j) a[static_cast<std::size_t>(k - h + j - 1)] = m + j;
    more = a[0] != n - k + 1;
}

std::vector<std::array<int, 3>> AllTriples(int n) {
    std::vector<std::array<int, 3>> list;
    if (n < 3) return list;
    KSubsetIterator it;
    std::vector<int> a(3);
    bool more = false;
    do {
        it.Next(n, 3, a, more);
        list.push_back({a[0], a[1], a[2]});
    } while (more);
    return list;
}

int CheckPolyhedronCentre(int32_t centre, const NeighbourList& entry, const AtomArray& cartesianAtoms) {
    std::vector<int32_t> ligands(entry.Neighbours.begin(),
                                 entry.Neighbours.begin() + std::min<std::ptrdiff_t>(entry.Count, static_cast<std::ptrdiff_t>(entry.Neighbours.size())));
    if (CountBadPolyhedronAngles(centre, ligands, cartesianAtoms) != 0) return CountBadPolyhedronAngles(centre, ligands, cartesianAtoms);
    auto metal = [&](int32_t i) { return IsMetalAtom(cartesianAtoms[static_cast<std::size_t>(i - 1)]); };
    const bool allMetal = std::all_of(ligands.begin(), ligands.end(), metal);
    return !metal(centre) && allMetal ? 1 : 0;
}

void FindCoordinationPolyhedra(const AtomArray& atoms, const BondArray& bonds, const CellRecord& cell, PolyhedronArray& poly) {
    if (bonds.empty()) {
        ResizePolyhedronArray(poly, 0);
        return;
    }
    const auto t4 = AllTriples(4), t6 = AllTriples(6);
    const int n = static_cast<int>(atoms.size());
    ConnectivityTable table;
    ConnectivityFromBonds(n, bonds, table);
    AtomArray cart;
    TransformedAtomCopy(atoms, cart, cell.OrthMatrixOfCell());
    std::vector<CoordinationPolyhedron> found;
    for (int32_t t = 1; t <= n; ++t) {
        const NeighbourList& e = table[static_cast<std::size_t>(t - 1)];
        if ((e.Count != 4 && e.Count != 6) || e.Neighbours.size() < static_cast<std::size_t>(e.Count)) continue;
        if (CheckPolyhedronCentre(t, e, cart) != 0) continue;
        CoordinationPolyhedron q;
        q.VertexCount = e.Count;
        q.Centre = t;
        auto vertex = [&](int p) { return e.Neighbours[static_cast<std::size_t>(p - 1)]; };
        if (e.Count == 4) {
            for (std::size_t f = 0; f < 4; ++f) q.Faces[f] = {vertex(t4[f][0]), vertex(t4[f][1]), vertex(t4[f][2])};
            found.push_back(q);
            continue;
        }
        // Octahedron: faces by decreasing sum of the vertices' distances
        // from their plane, each vertex in at most four faces.
        std::vector<float> score(t6.size());
        for (std::size_t j = 0; j < t6.size(); ++j) {
            const Plane4f pl = PlaneThroughThreePoints(PositionOf(cart, vertex(t6[j][0])), PositionOf(cart, vertex(t6[j][1])),
                                                       PositionOf(cart, vertex(t6[j][2])));
            float sum = 0;
            for (int v = 1; v <= 6; ++v) {
                const Vec3f x = PositionOf(cart, vertex(v));
                sum += std::fabs(pl[0] * x(1) + pl[1] * x(2) + pl[2] * x(3) + pl[3]);
            }
            score[j] = sum;
        }
        std::vector<std::size_t> order(t6.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return score[x] < score[y]; });
        std::reverse(order.begin(), order.end());
        std::array<int, 7> used{};
        std::size_t faces = 0;
        for (std::size_t j : order) {
            const auto& tr = t6[j];
            if (used[static_cast<std::size_t>(tr[0])] >= 4 || used[static_cast<std::size_t>(tr[1])] >= 4 ||
                used[static_cast<std::size_t>(tr[2])] >= 4)
                continue;
            q.Faces[faces++] = {vertex(tr[0]), vertex(tr[1]), vertex(tr[2])};
            for (int v : tr) ++used[static_cast<std::size_t>(v)];
            if (faces == 8) break;
        }
        if (faces == 8) found.push_back(q);
    }
    ResizePolyhedronArray(poly, static_cast<int>(found.size()), false);
    std::copy(found.begin(), found.end(), poly.begin());
}

void CompleteCoordinationPolyhedra(const AtomArray& storedAtoms, const BondArray& storedBonds, const CellRecord& cell,
                                   AtomArray& atoms, BondArray& bonds, AtomImageArray& images, PolyhedronArray& poly,
                                   bool keep) {
    if (!keep) {
        CopyAtomArray(storedAtoms, atoms);
        InitSymmetryAtomList(images, static_cast<int>(atoms.size()));
        CopyBondArray(storedBonds, bonds);
    }
    const int n0 = static_cast<int>(atoms.size());
    if (n0 == 0) {
        FreePolyhedra(poly);
        return;
    }
    const int b0 = static_cast<int>(bonds.size());
    GrowBySymmetry(storedAtoms, cell, atoms, images, bonds);
    FindCoordinationPolyhedra(atoms, bonds, cell, poly);
    const int n1 = static_cast<int>(atoms.size());
    if (CountPolyhedra(poly) < 1) {
        if (n1 > n0) {
            ResizeAtomArray(atoms, n0);
            ResizeBondArray(bonds, b0);
            ResizeAtomImageArray(images, n0);
        }
        return;
    }
    bool marked = false;
    for (int i = n0 + 1; i <= n1; ++i)
        if (!AtomInPolyhedra(poly, i)) {
            atoms[static_cast<std::size_t>(i - 1)].SpeciesCode = kDeleteMark;
            if (static_cast<std::size_t>(i) <= images.size()) images[static_cast<std::size_t>(i - 1)].OperatorNumber = 0;
            marked = true;
        }
    if (!marked) return;
    std::vector<int32_t> flags, map;
    for (const AtomRecord& a : atoms) flags.push_back(a.SpeciesCode);
    map.assign(atoms.size(), 0);
    DeleteFlaggedAtoms(atoms, flags, kDeleteMark, &bonds, &map);
    std::vector<int32_t> map1(map.size() + 1, 0);
    std::copy(map.begin(), map.end(), map1.begin() + 1);
    RemapPolyhedra(poly, map1);
    DropDeletedImages(images);
}

} // namespace vek
