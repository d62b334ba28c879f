// Six-membered ring completion and regularisation.
#include "core/model/RingCompletion.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/UnitCell.h"
#include "core/model/AtomSetGeometry.h"
#include "core/model/BondArrays.h"
#include "core/model/Connectivity.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/Fragments.h"
#include "core/model/GeometryEditing.h"

#include <cmath>

namespace vek {

namespace {

constexpr float kPi = 3.14159265f;

CellParams CurrentCell() {
    CellParams p{};
    for (int k = 1; k <= 6; ++k) p[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    return p;
}

// The picked atoms, in picking order, in Cartesian Å; false when a number
// lies outside the model.
bool PickedCartesian(const AtomArray& atoms, const std::vector<int32_t>& picked, const Mat3f& orth, AtomArray& work) {
    work.clear();
    for (int32_t i : picked) {
        if (i < 1 || static_cast<std::size_t>(i) > atoms.size()) return false;
        AtomRecord a = atoms[static_cast<std::size_t>(i - 1)];
        SetPosition(a, orth * PositionOf(a));
        work.push_back(a);
    }
    return true;
}

// The atoms of the work set that are new ring atoms, built one by one.
class RingBuilder {
public:
    RingBuilder(const AtomArray& work, float length) : work_(work), length_(length) {}
    // A copy of work atom `from` (from 0) placed at L from a with the given
    // angle X-a-b and torsion X-a-b-c of 0.
    Vec3f Place(int from, const Vec3f& a, const Vec3f& b, const Vec3f& c, float angle) {
        AtomRecord x = work_[static_cast<std::size_t>(from)];
        Vec3f p;
        PlaceAtomByInternalCoordinates(Vec3f(length_, angle, 0.0f), p, a, b, c);
        SetPosition(x, p);
        made_.push_back(x);
        return p;
    }
    Vec3f At(int k) const { return PositionOf(work_[static_cast<std::size_t>(k)]); }
    const AtomArray& Made() const { return made_; }

private:
    const AtomArray& work_;
    float length_;
    AtomArray made_;
};

} // namespace

void CompleteSixRing(AtomArray& atoms, const std::vector<int32_t>& picked, float length, BondArray* bonds) {
    const Mat3f orth = OrthMatrix_AstarX(CurrentCell());
    AtomArray work;
    if (!PickedCartesian(atoms, picked, orth, work)) return;
    const int n = static_cast<int>(work.size());
    RingBuilder ring(work, length);
    if (n == 5) {
        int e = 0;
        float largest = -1;
        for (int k = 0; k < n; ++k) {
            float sum = 0;
            for (int j = 0; j < n; ++j)
                if (j != k) sum += CartesianDistance(ring.At(k), ring.At(j));
            if (sum > largest) {
                largest = sum;
                e = k;
            }
        }
        std::vector<int32_t> order;
        const std::vector<int32_t> notE{e + 1};
        AtomsByDistance(ring.At(e), work, order, nullptr, &notE);
        const int p = order.front() - 1;
        const std::vector<int32_t> notEP{e + 1, p + 1};
        AtomsByDistance(ring.At(p), work, order, nullptr, &notEP);
        const int q = order.front() - 1;
        ring.Place(e, ring.At(e), ring.At(p), ring.At(q), 120.0f);
    } else if (n == 3 || n == 4) {
        BondArray wb;
        FindBondsArgs cart;
        cart.Cartesian = true;
        FindBonds(work, &wb, NewCellRecord(CurrentCell()), cart);
        ConnectivityTable table;
        ConnectivityFromBonds(n, wb, table);
        auto neighbours = [&](int k) -> const std::vector<int32_t>& { return table[static_cast<std::size_t>(k)].Neighbours; };
        int loose = -1; // the last picked atom without a bond
        for (int k = 0; k < n; ++k)
            if (neighbours(k).empty()) loose = k;
        const int nb = static_cast<int>(wb.size());
        if (n == 4 && nb == 2 && loose >= 0) {
            int m = -1;
            for (int k = 0; k < n; ++k)
                if (neighbours(k).size() == 2) m = k;
            const int n1 = neighbours(m)[0] - 1, n2 = neighbours(m)[1] - 1;
            ring.Place(n1, ring.At(n1), ring.At(m), ring.At(n2), 120.0f);
            ring.Place(n1, ring.At(n2), ring.At(m), ring.At(n1), 120.0f);
        } else if (n == 4 && nb == 2) {
            const int a = wb[0].Atom1 - 1, b = wb[0].Atom2 - 1, c = wb[1].Atom1 - 1;
            ring.Place(a, ring.At(a), ring.At(b), ring.At(c), 120.0f);
            ring.Place(a, ring.At(b), ring.At(a), ring.At(c), 120.0f);
        } else if (n == 4 && nb == 3) {
            int s = -1;
            for (int k = 0; k < n && s < 0; ++k)
                if (neighbours(k).size() == 1) s = k;
            if (s >= 0) {
                const int t = neighbours(s)[0] - 1;
                int u = -1;
                for (int32_t x : neighbours(t))
                    if (x - 1 != s) u = x - 1;
                if (u >= 0) {
                    const Vec3f x1 = ring.Place(s, ring.At(s), ring.At(t), ring.At(u), 120.0f);
                    ring.Place(s, x1, ring.At(s), ring.At(t), 120.0f);
                }
            }
        } else if (n == 3 && nb == 1 && loose >= 0) {
            const int v = wb[0].Atom1 - 1, f = wb[0].Atom2 - 1, k = loose;
            const Vec3f x1 = ring.Place(v, ring.At(v), ring.At(f), ring.At(k), 120.0f);
            const Vec3f x2 = ring.Place(v, ring.At(f), ring.At(v), x1, 120.0f);
            if (CartesianDistance(x2, ring.At(k)) < CartesianDistance(x1, ring.At(k)))
                ring.Place(v, x1, ring.At(v), ring.At(f), 120.0f);
            else
                ring.Place(v, x2, ring.At(f), ring.At(v), 120.0f);
        } else if (n == 3 && nb == 2) {
            int m = -1;
            for (int k = 0; k < n && m < 0; ++k)
                if (neighbours(k).size() == 2) m = k;
            const int n1 = neighbours(m)[0] - 1, n2 = neighbours(m)[1] - 1;
            const Vec3f x1 = ring.Place(n1, ring.At(n1), ring.At(m), ring.At(n2), 120.0f);
            const Vec3f x2 = ring.Place(n1, x1, ring.At(n1), ring.At(m), 120.0f);
            ring.Place(n1, x2, x1, ring.At(n1), 120.0f);
        } else if (n == 3 && nb == 0) {
            ring.Place(0, ring.At(0), ring.At(1), ring.At(2), 90.0f);
            ring.Place(0, ring.At(0), ring.At(2), ring.At(1), 90.0f);
            ring.Place(0, ring.At(1), ring.At(0), ring.At(2), 90.0f);
        }
    }
    AtomArray made = ring.Made();
    if (made.empty()) return;
    const Mat3f frac = orth.Inverse();
    for (AtomRecord& a : made) SetPosition(a, frac * PositionOf(a));
    const int32_t first = static_cast<int32_t>(atoms.size()) + 1;
    AppendAtoms(atoms, made);
    if (!bonds) return;
    std::vector<int32_t> added;
    for (int32_t i = first; i <= static_cast<int32_t>(atoms.size()); ++i) added.push_back(i);
    FindBondsArgs args;
    args.Selection = &added;
    FindBonds(atoms, bonds, CurrentCellRecord(), args);
}

void RegularizeRing(AtomArray& atoms, const std::vector<int32_t>& picked, float length, BondArray& bonds, int& result) {
    if (picked.size() < 3) {
        result = 1;
        return;
    }
    result = 0;
    const Mat3f orth = OrthMatrix_AstarX(CurrentCell());
    AtomArray work;
    if (!PickedCartesian(atoms, picked, orth, work)) {
        result = 1;
        return;
    }
    const int m = static_cast<int>(work.size());
    std::vector<Vec3f> points;
    for (const AtomRecord& a : work) points.push_back(PositionOf(a));
    Plane4f plane{};
    FitMeanPlane(points, plane);
    Vec3f normal(plane[0], plane[1], plane[2]);
    const float nl = std::sqrt(normal(1) * normal(1) + normal(2) * normal(2) + normal(3) * normal(3));
    if (nl > 0) normal = normal * (1.0f / nl);
    for (AtomRecord& a : work) {
        const Vec3f p = PositionOf(a);
        const float off = (normal(1) * p(1) + normal(2) * p(2) + normal(3) * p(3)) + plane[3] / (nl > 0 ? nl : 1.0f);
        SetPosition(a, p - normal * off);
    }
    const Vec3f g = ComputeCentroid(work);
    const float radius = (length / 2.0f) / std::sin(kPi / static_cast<float>(m));
    float d0 = 0;
    const int k0 = NearestAtomToPoint(g, work, d0) - 1;
    const Vec3f dir = UnitVectorBetween(g, PositionOf(work[static_cast<std::size_t>(k0)]));
    SetPosition(work[static_cast<std::size_t>(k0)], g + dir * radius);
    std::vector<char> placed(static_cast<std::size_t>(m), 0);
    placed[static_cast<std::size_t>(k0)] = 1;
    const Vec3f axisPoint = g + normal * 0.5f;
    for (int k = 1; k < m; ++k) {
        AtomArray probe{work[static_cast<std::size_t>(k0)]};
        RotateAtomsAboutAxis(probe, axisPoint, normal * -1.0f, static_cast<float>(k) * 2.0f * kPi / static_cast<float>(m), true);
        const Vec3f target = PositionOf(probe[0]);
        int best = -1;
        float bestD = 0;
        for (int j = 0; j < m; ++j) {
            if (placed[static_cast<std::size_t>(j)]) continue;
            const float d = CartesianDistance(target, PositionOf(work[static_cast<std::size_t>(j)]));
            if (best < 0 || d < bestD) {
                best = j;
                bestD = d;
            }
        }
        SetPosition(work[static_cast<std::size_t>(best)], target);
        placed[static_cast<std::size_t>(best)] = 1;
    }
    const Mat3f frac = orth.Inverse();
    for (int k = 0; k < m; ++k)
        SetPosition(atoms[static_cast<std::size_t>(picked[static_cast<std::size_t>(k)] - 1)],
                    frac * PositionOf(work[static_cast<std::size_t>(k)]));
    PruneBonds(bonds, picked, false);
    FindBondsArgs args;
    args.Selection = &picked;
    FindBonds(atoms, &bonds, CurrentCellRecord(), args);
}

} // namespace vek
