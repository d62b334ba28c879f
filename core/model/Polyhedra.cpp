// Coordination polyhedron lists.
#include "core/model/Polyhedra.h"

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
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

} // namespace vek
