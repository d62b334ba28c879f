#include "core/model/HydrogenGeometry.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/model/CrystalGeometry.h"

namespace vek {
namespace {

constexpr float kRadiansToDegrees = 57.295776f;
constexpr float kTiny = 1e-4f; // Å: shorter directions count as undefined

constexpr std::array<float, 13> kPlacement{0.969f, 0.98f,  0.98f, 0.93f, 0.93f, 0.93f, 0.82f,
                                           0.865f, 0.898f, 1.20f, 1.10f, 0.98f, 0.88f};
constexpr std::array<float, 13> kNormalisedStart{1.10f, 1.10f, 1.10f, 1.08f, 1.08f, 1.08f, 0.95f,
                                                 1.01f, 1.01f, 1.31f, 1.10f, 1.10f, 1.01f};
std::array<float, 13> normalised = kNormalisedStart;

int BondWeight(int32_t code) {
    switch (code) {
    case 1:
    case 4:
        return 1;
    case 2:
    case 5:
        return 2;
    case 3:
        return 3;
    default:
        return 0;
    }
}

float Length(const Vec3f& v) {
    return std::sqrt(v.dot(v));
}

const AtomRecord* AtomAt(const AtomArray& atoms, int32_t i) {
    return i >= 1 && static_cast<std::size_t>(i) <= atoms.size()
               ? &atoms[static_cast<std::size_t>(i - 1)]
               : nullptr;
}

bool IsAmideNeighbour(const AtomArray& atoms, const BondArray& bonds, int32_t c) {
    const AtomRecord* carbon = AtomAt(atoms, c);
    if (carbon == nullptr || AtomicNumberOf(*carbon) != 6)
        return false;
    IntArray list;
    int count = 0;
    NeighboursOfAtom(bonds, c, list, count);
    if (count != 2 && count != 3)
        return false;
    for (int k = 0; k < count; ++k) {
        const int32_t o = list[static_cast<std::size_t>(k)];
        const AtomRecord* oxygen = AtomAt(atoms, o);
        if (oxygen == nullptr || AtomicNumberOf(*oxygen) != 8)
            continue;
        const int b = FindBond(bonds, c, o);
        if (b > 0 && bonds[static_cast<std::size_t>(b - 1)].Flag == 2)
            return true;
    }
    return false;
}

// The Cartesian positions of the atoms a construction reads.
struct Frame {
    const AtomArray& atoms;
    const NeighbourListArray& lists;
    bool orthogonalise;
    Mat3f orth;
    Vec3f At(int32_t i) const {
        const Vec3f p = PositionOf(atoms, i);
        return orthogonalise ? Vec3f(orth * p) : p;
    }
    const NeighbourList* ListOf(int32_t i) const {
        return i >= 1 && static_cast<std::size_t>(i) <= lists.size()
                   ? &lists[static_cast<std::size_t>(i - 1)]
                   : nullptr;
    }
    // The neighbours of atom i when it has exactly n of them.
    bool Neighbours(int32_t i, int n, std::vector<int32_t>& out) const {
        const NeighbourList* l = ListOf(i);
        if (l == nullptr || l->Count != n || static_cast<int>(l->Neighbours.size()) < n)
            return false;
        out.assign(l->Neighbours.begin(), l->Neighbours.begin() + n);
        for (int32_t a : out)
            if (AtomAt(atoms, a) == nullptr)
                return false;
        return true;
    }
};

Frame MakeFrame(const AtomArray& atoms, const NeighbourListArray& lists, const CellRecord& cell,
                bool orthogonalise) {
    return Frame{atoms, lists, orthogonalise, cell.OrthMatrixOfCell()};
}

void Emit(const Vec3f& x, int32_t parent, int k, float d, int n, AtomRecord& h, BondRecord& bond) {
    h = AtomRecord{};
    SetPosition(h, x);
    bond = MakeBond(parent, n + k, d, 0);
}

Vec3f Place(float d, float theta, float tau, const Vec3f& a, const Vec3f& b, const Vec3f& c) {
    Vec3f p;
    PlaceAtomByInternalCoordinates(Vec3f(d, theta, tau), p, a, b, c);
    return p;
}

// Defined when b differs from a and c does not lie on the line a-b.
bool TorsionFrameDefined(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
    const Vec3f ab = b - a;
    const float lab = Length(ab);
    if (lab < kTiny)
        return false;
    return Length(CrossProduct(ab, c - b)) > 1e-3f * lab * std::max(Length(c - b), kTiny);
}

bool Linear(const Frame& f, int32_t x, float d, Vec3f& h) {
    std::vector<int32_t> nb;
    if (!f.Neighbours(x, 1, nb))
        return false;
    const Vec3f px = f.At(x), v = f.At(nb[0]) - px;
    const float len = Length(v);
    if (len < kTiny)
        return false;
    h = px - v * (d / len);
    return true;
}

// The external bisector of N1-X-N2 at distance d from X.
bool Bisector(const Frame& f, int32_t x, float d, Vec3f& h) {
    std::vector<int32_t> nb;
    if (!f.Neighbours(x, 2, nb))
        return false;
    const Vec3f px = f.At(x), p1 = f.At(nb[0]), p2 = f.At(nb[1]);
    if (!TorsionFrameDefined(px, p1, p2))
        return false;
    const float alpha = CartesianAngle(p1, px, p2) * kRadiansToDegrees;
    h = Place(d, (360.0f - alpha) / 2.0f, 180.0f, px, p1, p2);
    return true;
}

bool Tertiary(const Frame& f, int32_t x, float d, Vec3f& h) {
    std::vector<int32_t> nb;
    if (!f.Neighbours(x, 3, nb))
        return false;
    const Vec3f px = f.At(x), p1 = f.At(nb[0]), p2 = f.At(nb[1]), p3 = f.At(nb[2]);
    const Plane4f plane = PlaneThroughThreePoints(p1, p2, p3);
    const float normal = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    if (normal < 0.5f)
        return false; // the neighbours lie on one line
    const float dist = plane[0] * px(1) + plane[1] * px(2) + plane[2] * px(3) + plane[3];
    if (std::fabs(dist) <= 0.1f)
        return false;
    const Vec3f c = (p1 + p2 + p3) * (1.0f / 3.0f), v = px - c;
    h = px + v * (d / Length(v));
    return true;
}

int Methylene(const Frame& f, int32_t x, float d, Vec3f h[2]) {
    std::vector<int32_t> nb;
    if (!f.Neighbours(x, 2, nb))
        return 0;
    Vec3f p;
    if (!Bisector(f, x, 0.5f, p))
        return 0;
    const Vec3f px = f.At(x), p2 = f.At(nb[1]);
    h[0] = Place(d, 54.735f, 90.0f, px, p, p2);
    h[1] = Place(d, 54.735f, -90.0f, px, p, p2);
    return 2;
}

// Y's neighbours other than X, in the order of its list.
std::vector<int32_t> OtherNeighbours(const Frame& f, int32_t y, int32_t x) {
    std::vector<int32_t> beyond;
    if (const NeighbourList* l = f.ListOf(y))
        for (int k = 0; k < l->Count && k < static_cast<int>(l->Neighbours.size()); ++k) {
            const int32_t z = l->Neighbours[static_cast<std::size_t>(k)];
            if (z != x && AtomAt(f.atoms, z) != nullptr)
                beyond.push_back(z);
        }
    return beyond;
}

// The reference point and torsion of the first methyl hydrogen on X-Y:
// staggered against Y's first two other neighbours, anti to a single one,
// or from the fixed point (0.5, 0.5, 0.5) when Y has none.
bool StaggeredReference(const Frame& f, int32_t x, int32_t y, Vec3f& r, float& tau) {
    const Vec3f px = f.At(x), py = f.At(y);
    const std::vector<int32_t> beyond = OtherNeighbours(f, y, x);
    r = Vec3f(0.5f, 0.5f, 0.5f);
    tau = 180.0f;
    if (beyond.size() == 1) {
        r = f.At(beyond[0]);
    } else if (beyond.size() >= 2) {
        r = f.At(beyond[0]);
        const float tau0 = TorsionAngle(r, py, px, f.At(beyond[1]));
        tau = std::fabs(std::fabs(tau0) - 180.0f) >= 2.0f ? tau0 / 2.0f : tau0;
    }
    return TorsionFrameDefined(px, py, r);
}

int Methyl(const Frame& f, int32_t x, float d, Vec3f h[3]) {
    std::vector<int32_t> nb;
    if (!f.Neighbours(x, 1, nb))
        return 0;
    const Vec3f px = f.At(x), py = f.At(nb[0]);
    Vec3f r;
    float tau = 0;
    if (!StaggeredReference(f, x, nb[0], r, tau))
        return 0;
    h[0] = Place(d, 109.47f, tau, px, py, r);
    h[1] = Place(d, 109.47f, 120.0f, px, py, h[0]);
    h[2] = Place(d, 109.47f, -120.0f, px, py, h[0]);
    return 3;
}

using OneBuilder = bool (*)(const Frame&, int32_t, float, Vec3f&);
using ManyBuilder = int (*)(const Frame&, int32_t, float, Vec3f*);

void RunOne(OneBuilder build, int32_t parent, AtomRecord& h, BondRecord& bond,
            const AtomArray& atoms, const NeighbourListArray& lists, float d,
            const CellRecord& cell, bool orthogonalise, int& failed) {
    h = AtomRecord{};
    bond = BondRecord{};
    failed = 1;
    Vec3f x;
    if (!build(MakeFrame(atoms, lists, cell, orthogonalise), parent, d, x))
        return;
    Emit(x, parent, 1, d, CountAtoms(atoms), h, bond);
    failed = 0;
}

void RunMany(ManyBuilder build, bool cellVariant, int32_t parent, AtomArray& h, BondArray& bonds,
             const AtomArray& atoms, const NeighbourListArray& lists, float d,
             const CellRecord& cell, bool orthogonalise, int& failed) {
    std::size_t reach = 3;
    if (cellVariant) {
        if (h.empty())
            h.resize(1);
        if (bonds.empty())
            bonds.resize(1);
        for (auto& a : h)
            a = AtomRecord{};
        for (auto& b : bonds)
            b = BondRecord{};
        reach = std::min(h.size(), bonds.size());
    } else {
        if (h.size() < 3)
            h.resize(3);
        if (bonds.size() < 3)
            bonds.resize(3);
        for (std::size_t k = 0; k < 3; ++k) {
            h[k] = AtomRecord{};
            bonds[k] = BondRecord{};
        }
    }
    failed = 1;
    Vec3f x[3];
    const int made = build(MakeFrame(atoms, lists, cell, orthogonalise), parent, d, x);
    if (made == 0)
        return;
    const int n = CountAtoms(atoms);
    for (int k = 0; k < made && static_cast<std::size_t>(k) < reach; ++k)
        Emit(x[k], parent, k + 1, d, n, h[static_cast<std::size_t>(k)],
             bonds[static_cast<std::size_t>(k)]);
    failed = 0;
}

} // namespace

int HydrogenTypeCode(const AtomArray& atoms, const BondArray& bonds, int32_t i) {
    const AtomRecord* atom = AtomAt(atoms, i);
    if (atom == nullptr)
        return 0;
    const int32_t z = AtomicNumberOf(*atom);
    IntArray positions;
    int n = 0;
    BondsOfAtom(bonds, i, positions, n);
    int v = 0, code4 = 0, high = 0;
    std::vector<int32_t> codes;
    for (int k = 0; k < n; ++k) {
        const int32_t c =
            bonds[static_cast<std::size_t>(positions[static_cast<std::size_t>(k)] - 1)].Flag;
        codes.push_back(c);
        v += BondWeight(c);
        if (c == 4)
            ++code4;
        if (c >= 4)
            ++high;
    }
    const bool bothAromatic = n == 2 && code4 == 2;
    if (z == 6) {
        if (n == 1)
            return v == 1 ? 1 : v == 2 ? 6 : v == 3 ? 4 : 0;
        if (n == 2)
            return bothAromatic ? 5 : v == 2 ? 2 : v == 3 ? 5 : 0;
        if (n == 3)
            return v == 3 && high == 0 ? 3 : 0;
        return 0;
    }
    if (z == 7) {
        if (n == 0)
            return 0;
        if (bothAromatic)
            return 5;
        if (!((n == 1 && v == 1) || (n == 2 && v == 2)))
            return 0;
        IntArray list;
        int count = 0;
        NeighboursOfAtom(bonds, i, list, count);
        for (int k = 0; k < count; ++k)
            if (IsAmideNeighbour(atoms, bonds, list[static_cast<std::size_t>(k)]))
                return n == 1 ? 6 : 5;
        return 0;
    }
    if (z == 8) {
        if (n != 1 || codes[0] != 1)
            return 0;
        const BondRecord& b = bonds[static_cast<std::size_t>(positions[0] - 1)];
        const AtomRecord* other = AtomAt(atoms, b.Atom1 == i ? b.Atom2 : b.Atom1);
        return other != nullptr && AtomicNumberOf(*other) == 6 ? 7 : 0;
    }
    return 0;
}

const std::array<float, 13>& XHPlacementDistances() {
    return kPlacement;
}
std::array<float, 13>& XHNormalisedDistances() {
    return normalised;
}
void ResetXHNormalisedDistances() {
    normalised = kNormalisedStart;
}

int XHDistanceEntry(int32_t atomicNumber, int code) {
    switch (atomicNumber) {
    case 6:
        return code >= 1 && code <= 6 ? code : 12;
    case 7:
        return code == 1 ? 8 : (code == 2 || code == 3 || code == 6) ? 9 : 13;
    case 8:
        return 7;
    case 16:
        return 10;
    case 5:
        return 11;
    default:
        return 12;
    }
}

float XHDistance(const AtomRecord& atom, int code, bool placement) {
    const std::size_t e = static_cast<std::size_t>(XHDistanceEntry(AtomicNumberOf(atom), code) - 1);
    return placement ? kPlacement[e] : normalised[e];
}

bool PlaceTerminalMethyleneHydrogens(int32_t x, const AtomArray& cartesian,
                                     const NeighbourListArray& lists, float d, Vec3f& h1,
                                     Vec3f& h2) {
    const Frame f = MakeFrame(cartesian, lists, CellRecord{}, false);
    std::vector<int32_t> nb;
    if (!f.Neighbours(x, 1, nb))
        return false;
    const int32_t y = nb[0];
    const Vec3f px = f.At(x), py = f.At(y);
    Vec3f r(0.5f, 0.5f, 0.5f);
    const NeighbourList* l = f.ListOf(y);
    const std::vector<int32_t> beyond = OtherNeighbours(f, y, x);
    if (l != nullptr && l->Count != 1 && !beyond.empty())
        r = f.At(beyond[0]);
    if (!TorsionFrameDefined(px, py, r))
        return false;
    h1 = Place(d, 120.0f, 0.0f, px, py, r);
    h2 = Place(d, 120.0f, 180.0f, px, py, h1);
    return true;
}

bool PlaceHydroxylHydrogen(int32_t x, const AtomArray& cartesian, const NeighbourListArray& lists,
                           float d, const Vec3f* acceptor, Vec3f& h) {
    const Frame f = MakeFrame(cartesian, lists, CellRecord{}, false);
    std::vector<int32_t> nb;
    if (!f.Neighbours(x, 1, nb))
        return false;
    const int32_t y = nb[0];
    const Vec3f px = f.At(x), py = f.At(y);
    Vec3f r;
    float tau = 0;
    if (acceptor != nullptr) {
        const std::vector<int32_t> beyond = OtherNeighbours(f, y, x);
        const int32_t z = beyond.empty() ? 0 : beyond.back();
        // The hydrogen takes the acceptor's torsion about X-Y: towards it.
        r = z != 0 ? f.At(z) : *acceptor;
        tau = z != 0 ? TorsionAngle(*acceptor, px, py, r) : 0.0f;
        if (z != 0 && !TorsionFrameDefined(px, py, *acceptor))
            return false;
    } else if (!StaggeredReference(f, x, y, r, tau)) {
        return false;
    }
    if (!TorsionFrameDefined(px, py, r))
        return false;
    h = Place(d, 109.47f, tau, px, py, r);
    return true;
}

bool PlaceBoronCageHydrogen(int32_t x, const AtomArray& cartesian, const NeighbourListArray& lists,
                            float d, Vec3f& h) {
    const Frame f = MakeFrame(cartesian, lists, CellRecord{}, false);
    const NeighbourList* l = f.ListOf(x);
    if (l == nullptr || (l->Count != 4 && l->Count != 5))
        return false;
    std::vector<int32_t> nb;
    if (!f.Neighbours(x, l->Count, nb))
        return false;
    Vec3f c(0, 0, 0);
    for (int32_t a : nb)
        c = c + f.At(a);
    c = c * (1.0f / static_cast<float>(nb.size()));
    const Vec3f px = f.At(x);
    const float r = CartesianDistance(c, px);
    if (r < kTiny)
        return false;
    h = px - (c - px) * (d / r);
    return true;
}

#define VEK_ONE_HYDROGEN(Name, Builder)                                                            \
    void Name(int32_t parent, AtomRecord& h, BondRecord& bond, const AtomArray& atoms,             \
              const NeighbourListArray& lists, float d, const CellRecord& cell, bool,              \
              int& failed) {                                                                       \
        RunOne(Builder, parent, h, bond, atoms, lists, d, cell, false, failed);                    \
    }                                                                                              \
    void Name##Cell(int32_t parent, AtomRecord& h, BondRecord& bond, const AtomArray& atoms,       \
                    const NeighbourListArray& lists, float d, const CellRecord& cell,              \
                    bool cartesian, int& failed) {                                                 \
        RunOne(Builder, parent, h, bond, atoms, lists, d, cell, !cartesian, failed);               \
    }
#define VEK_MANY_HYDROGENS(Name, Builder)                                                          \
    void Name(int32_t parent, AtomArray& h, BondArray& bonds, const AtomArray& atoms,              \
              const NeighbourListArray& lists, float d, const CellRecord& cell, bool,              \
              int& failed) {                                                                       \
        RunMany(Builder, false, parent, h, bonds, atoms, lists, d, cell, false, failed);           \
    }                                                                                              \
    void Name##Cell(int32_t parent, AtomArray& h, BondArray& bonds, const AtomArray& atoms,        \
                    const NeighbourListArray& lists, float d, const CellRecord& cell,              \
                    bool cartesian, int& failed) {                                                 \
        RunMany(Builder, true, parent, h, bonds, atoms, lists, d, cell, !cartesian, failed);       \
    }

VEK_ONE_HYDROGEN(PlaceLinearHydrogen, Linear)
VEK_ONE_HYDROGEN(PlacePlanarHydrogen, Bisector)
VEK_ONE_HYDROGEN(PlaceTertiaryHydrogen, Tertiary)
VEK_MANY_HYDROGENS(PlaceMethyleneHydrogens, Methylene)
VEK_MANY_HYDROGENS(PlaceMethylHydrogens, Methyl)

#undef VEK_ONE_HYDROGEN
#undef VEK_MANY_HYDROGENS

} // namespace vek
