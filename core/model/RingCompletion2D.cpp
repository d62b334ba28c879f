// Completion of a six-membered ring from the 2D display.
#include "core/model/RingCompletion2D.h"

#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/AtomLabelMaking.h"
#include "core/model/Display2D.h"
#include "core/model/Picking2D.h"
#include "core/util/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace vek {

namespace {

using Z = std::size_t;

constexpr float kCoincident = 1e-4f; // Å

float Length(const Vec3f& v) { return std::sqrt(v.dot(v)); }

// The roles of the picked atoms (indices into the picks, -1 none) and the
// new atoms' bonds; the new atoms are numbered -1, -2, -3.
struct Roles {
    int e1 = -1, e2 = -1, m = -1, a = -1, b = -1, c = -1, s = -1, f = -1;
};

// Roles by the degrees (bonds among the picks) for the case; false when
// the picks are not in the case's arrangement.
bool AssignRoles(int ringCase, const std::vector<int32_t>& picks, const std::vector<int>& degree,
                 const std::vector<std::array<int32_t, 2>>& bonds, const std::vector<Vec3f>& drawn, Roles& r) {
    const int np = static_cast<int>(picks.size());
    auto first = [&](int deg) {
        for (int k = 0; k < np; ++k)
            if (degree[Z(k)] == deg) return k;
        return -1;
    };
    auto last = [&](int deg) {
        for (int k = np - 1; k >= 0; --k)
            if (degree[Z(k)] == deg) return k;
        return -1;
    };
    // The atom among `among` bonded to pick `end` (the last matching bond).
    auto bondedTo = [&](int end, const std::vector<int>& among) {
        int found = -1;
        for (const auto& bd : bonds)
            for (int side = 0; side < 2; ++side)
                if (bd[Z(side)] == picks[Z(end)])
                    for (int k : among)
                        if (picks[Z(k)] == bd[Z(1 - side)]) found = k;
        return found;
    };
    auto others = [&](std::initializer_list<int> used) {
        std::vector<int> o;
        for (int k = 0; k < np; ++k)
            if (std::find(used.begin(), used.end(), k) == used.end()) o.push_back(k);
        return o;
    };
    switch (ringCase) {
    case 1:
        r.e1 = first(1), r.e2 = last(1), r.m = last(2);
        return r.e1 >= 0 && r.m >= 0 && r.e2 != r.e1;
    case 2:
        return std::all_of(degree.begin(), degree.end(), [](int g) { return g == 0; });
    case 3: {
        const int p1 = first(1), p2 = last(1);
        r.s = first(0);
        if (p1 < 0 || p2 == p1 || r.s < 0) return false;
        const Vec3f d1 = drawn[Z(p1)] - drawn[Z(r.s)], d2 = drawn[Z(p2)] - drawn[Z(r.s)];
        // C the nearer to S, the later picked of the pair on a tie.
        if (d1.dot(d1) < d2.dot(d2)) r.c = p1, r.f = p2;
        else r.c = p2, r.f = p1;
        return true;
    }
    case 4: {
        r.e1 = first(1), r.e2 = last(1);
        if (r.e1 < 0 || r.e2 == r.e1) return false;
        const std::vector<int> o = others({r.e1, r.e2});
        r.a = bondedTo(r.e1, o), r.b = bondedTo(r.e2, o);
        return r.a >= 0 && r.b >= 0 && r.a != r.b;
    }
    case 5: {
        r.m = last(2), r.s = last(0);
        if (r.m < 0 || r.s < 0) return false;
        const std::vector<int> o = others({r.m, r.s});
        if (o.size() != 2) return false;
        r.a = o[0], r.b = o[1];
        return degree[Z(r.a)] == 1 && degree[Z(r.b)] == 1;
    }
    case 6: {
        r.e1 = first(1), r.e2 = last(1);
        if (r.e1 < 0 || r.e2 == r.e1) return false;
        const std::vector<int> o = others({r.e1, r.e2});
        r.a = bondedTo(r.e1, o), r.b = bondedTo(r.e2, o);
        if (r.a < 0 || r.b < 0 || r.a == r.b) return false;
        for (int k : o)
            if (k != r.a && k != r.b) r.c = k;
        return r.c >= 0;
    }
    default:
        return false;
    }
}

// The new positions from the picked positions p (with the scale factors
// k); false when a scale factor would divide by a coincidence.
bool ScaleFactors(int ringCase, const Roles& r, const std::vector<Vec3f>& p, float d, std::array<float, 3>& k) {
    auto at = [&](int i) { return p[Z(i)]; };
    std::array<float, 3> den{1, 1, 1};
    switch (ringCase) {
    case 1: {
        const Vec3f o = at(r.e1) + at(r.e2) - at(r.m);
        den = {Length(at(r.e1) - at(r.m)), Length(at(r.e2) - at(r.m)), Length(o - at(r.m))};
        break;
    }
    case 3:
        den[0] = Length(at(r.c) - at(r.f));
        break;
    case 5:
        den = {Length(at(r.m) - at(r.a)), Length(at(r.m) - at(r.b)), 1};
        break;
    default:
        break;
    }
    for (Z i = 0; i < 3; ++i) {
        if (!(den[i] >= kCoincident)) return false;
        k[i] = d / den[i];
    }
    return true;
}

std::vector<Vec3f> Construct(int ringCase, const Roles& r, const std::vector<Vec3f>& p, const std::array<float, 3>& k) {
    auto at = [&](int i) { return p[Z(i)]; };
    switch (ringCase) {
    case 1: {
        const Vec3f e1 = at(r.e1), e2 = at(r.e2), m = at(r.m);
        const Vec3f o = e1 + e2 - m;
        const Vec3f p1 = o + (e1 - m) * k[0], p2 = o + (e2 - m) * k[1], p3 = o + (o - m) * k[2];
        return {(p1 + o + (o - e2) * k[1]) * 0.5f, (p2 + o + (o - e1) * k[0]) * 0.5f, (p3 + p1 + p2 - o) * 0.5f};
    }
    case 2: {
        const Vec3f c = (p[0] + p[1] + p[2]) * (1.0f / 3.0f);
        return {c * 2.0f - p[2], c * 2.0f - p[0], c * 2.0f - p[1]};
    }
    case 3: {
        const Vec3f o = (at(r.f) + at(r.s)) * 0.5f;
        const Vec3f fc = at(r.f) - at(r.c);
        return {o + fc * k[0], o - fc * k[0], o + (o - at(r.c)) * k[0]};
    }
    case 4: {
        const Vec3f o = (at(r.e1) + at(r.e2)) * 0.5f;
        return {o * 2.0f - at(r.a), o * 2.0f - at(r.b)};
    }
    case 5: {
        const Vec3f o = (at(r.m) + at(r.s)) * 0.5f;
        return {(o + (at(r.a) - at(r.m)) * k[0] + o * 2.0f - at(r.b)) * 0.5f,
                (o + (at(r.b) - at(r.m)) * k[1] + o * 2.0f - at(r.a)) * 0.5f};
    }
    case 6: {
        const Vec3f o = (at(r.e1) + at(r.a) + at(r.b) + at(r.e2)) * 0.25f;
        return {o * 2.0f - at(r.c)};
    }
    default:
        return {};
    }
}

// The ring bonds as pairs of pick indices (>= 0) or new atoms (-1 - n).
std::vector<std::array<int, 2>> RingBonds(int ringCase, const Roles& r) {
    constexpr int N1 = -1, N2 = -2, N3 = -3;
    switch (ringCase) {
    case 1: return {{r.e1, N1}, {r.e2, N2}, {N1, N3}, {N2, N3}};
    case 2: return {{0, N1}, {1, N1}, {1, N2}, {2, N2}, {2, N3}, {0, N3}};
    case 3: return {{r.f, N1}, {N1, N3}, {r.s, N3}, {r.s, N2}, {r.c, N2}};
    case 4: return {{r.e1, N2}, {N1, N2}, {r.e2, N1}};
    case 5: return {{r.a, N1}, {r.s, N1}, {r.s, N2}, {r.b, N2}};
    case 6: return {{r.e1, N1}, {r.e2, N1}};
    default: return {};
    }
}

} // namespace

int32_t CompleteRing2D(int32_t ringCase, float length) {
    auto& d = Display2D;
    ClearSelection2D();
    if (ringCase < 1 || ringCase > 6 || !Molcom.Exists() || !Atomi.Exists() || !Atomi.AtBondList.allocated())
        return 1;
    const int m = ringCase <= 3 ? 3 : ringCase <= 5 ? 2 : 1;
    const int np = 6 - m;
    if (std::min<int32_t>(d.SelectionCount, static_cast<int32_t>(d.SelectionList.size())) < np) return 1;
    // The picks must be distinct model atoms.
    const int32_t modelItems = std::min({d.AsymAtomCount > 0 ? d.AsymAtomCount : d.DisplayAtomCount,
                                         AtomCounts.AtomCount, Molcom.MolcomCapacity});
    std::vector<int32_t> picks(d.SelectionList.begin(), d.SelectionList.begin() + np);
    for (int k = 0; k < np; ++k) {
        const int32_t i = picks[Z(k)];
        if (i < 1 || i > modelItems || std::count(picks.begin(), picks.end(), i) > 1) return 1;
    }
    // The drawn bonds among the picks.
    std::vector<int> degree(Z(np), 0);
    std::vector<std::array<int32_t, 2>> bonds;
    const int32_t regular = std::clamp(d.BondCount - d.ExtraBondCount, 0, Molcom.MolcomCapacity2);
    auto indexOf = [&](int32_t item) {
        const auto it = std::find(picks.begin(), picks.end(), item);
        return it == picks.end() ? -1 : static_cast<int>(it - picks.begin());
    };
    for (int32_t b = 1; b <= regular; ++b) {
        if (Molcom.McBonds(3, Z(b)) < 1) continue;
        const int32_t i = Molcom.McBonds(1, Z(b)), j = Molcom.McBonds(2, Z(b));
        const int ki = indexOf(i), kj = indexOf(j);
        if (ki < 0 || kj < 0) continue;
        ++degree[Z(ki)];
        ++degree[Z(kj)];
        bonds.push_back({i, j});
    }
    std::vector<Vec3f> drawn, stored;
    const Mat3f& orth = DisplayOrthMatrix();
    for (int32_t i : picks) {
        drawn.push_back(ItemXYZ(i));
        stored.push_back(orth * Vec3f(Atomi.AtPosition(1, Z(i)), Atomi.AtPosition(2, Z(i)), Atomi.AtPosition(3, Z(i))));
    }
    Roles r;
    if (!AssignRoles(ringCase, picks, degree, bonds, drawn, r)) return 1;
    std::array<float, 3> k{};
    std::array<float, 3> unused{};
    if (!ScaleFactors(ringCase, r, drawn, length, k) || !ScaleFactors(ringCase, r, stored, length, unused)) return 1;
    const std::vector<Vec3f> made = Construct(ringCase, r, stored, k);
    const std::vector<std::array<int, 2>> ring = RingBonds(ringCase, r);
    // Room for the atoms and the bonds.
    const int32_t n = AtomCounts.AtomCount;
    const int64_t capacity = std::min<int64_t>(AtomCounts.AtomCapacity, static_cast<int64_t>(Atomi.Columns()));
    if (n + m > capacity) return 1;
    // The display's bond edits reach the model's list first.
    StoreDisplayBondsInModel2D();
    auto& list = Atomi.AtBondList;
    const int32_t nb = std::max(0, list(1));
    if (Z(3 * (nb + static_cast<int32_t>(ring.size())) + 1) > list.size()) return 1;

    // The new atoms take the first pick's attributes.
    const Z s1 = Z(picks[0]);
    const int32_t code = Atomi.AtCode(s1);
    const int32_t species = std::abs(code) / 10000;
    UpdateLabelCounters();
    const bool record = HasCurrentModelRecord();
    const Mat3f& frac = DisplayFracMatrix();
    for (int q = 0; q < m; ++q) {
        const int32_t atom = n + 1 + q;
        const Z a = Z(atom);
        const Vec3f f = frac * made[Z(q)];
        for (int c = 1; c <= 3; ++c) Atomi.AtPosition(Z(c), a) = f(c);
        Atomi.AtPosition(4, a) = Atomi.AtPosition(4, s1);
        Atomi.AtPosition(5, a) = Atomi.AtPosition(5, s1);
        Atomi.AtCode(a) = code;
        if (Atomi.AtOccupancy.allocated() && a <= Atomi.AtOccupancy.size()) Atomi.AtOccupancy(a) = Atomi.AtOccupancy(s1);
        Atomi.AtBiso(a) = Atomi.AtBiso(s1);
        if (Atomi.AtAniso.allocated())
            for (Z w = 1; w <= Atomi.AtAniso.rows(); ++w) Atomi.AtAniso(w, a) = 0;
        if (Atomi.AtThermalKind.allocated() && a <= Atomi.AtThermalKind.size()) Atomi.AtThermalKind(a) = 2;
        AtomCounts.AtomCount = atom;
        std::string text(16, ' ');
        MakeAtomLabel(atom, 0, species, text);
        Atomi.AtLabel.Set(a, Padded(text, 16));
        if (record)
            ModelArrayAccess(atom, 1, Atomi.AtLabel.Get(a), species,
                             {f(1), f(2), f(3), Atomi.AtPosition(4, a), Atomi.AtPosition(5, a), Atomi.AtBiso(a)});
    }
    // The ring bonds, single.
    auto atomOf = [&](int end) { return end >= 0 ? picks[Z(end)] : n - end; };
    int32_t count = nb;
    for (const auto& bd : ring) {
        ++count;
        list(Z(3 * count - 1)) = atomOf(bd[0]);
        list(Z(3 * count)) = atomOf(bd[1]);
        list(Z(3 * count + 1)) = 1;
    }
    list(1) = count;
    PackBondCoordinates();
    if (record) ModelArrayAccess(0, 100, "", 0, {});
    if (d.Display2DOn) BuildBondTable(1);
    return 0;
}

} // namespace vek
