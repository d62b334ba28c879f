// Geometry editing of bond lengths, bond angles and torsions.
#include "core/model/GeometryEditing.h"

#include "core/model/BondArrays.h"
#include "core/model/BondGraph.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/SymmetryImages.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vek {

namespace {
constexpr float kDegToRad = 0.017453294f;

void SetCellMatrices(const CellRecord& cell) {
    ModelCellMatrices.Orth = cell.OrthMatrixOfCell();
    ModelCellMatrices.Frac = cell.FracMatrixOfCell();
}

// Turns the listed atoms (from 1) in place.
void RotateListed(AtomArray& atoms, const std::vector<int32_t>& list, const Vec3f& p, const Vec3f& u, float phi) {
    AtomArray copies;
    for (int32_t i : list) copies.push_back(atoms[static_cast<std::size_t>(i - 1)]);
    RotateAtomsAboutAxis(copies, p, u, phi);
    for (std::size_t m = 0; m < list.size(); ++m) atoms[static_cast<std::size_t>(list[m] - 1)] = copies[m];
}
} // namespace

float WrapAngle180(float angle) {
    float w = std::fmod(angle + 36000.0f, 360.0f);
    if (w > 180.0f) w -= 360.0f;
    else if (w < -180.0f) w += 360.0f;
    return w;
}

AtomRecord AtomToCartesian(const AtomRecord& source) {
    AtomRecord r = source;
    SetPosition(r, ModelCellMatrices.Orth * PositionOf(source));
    return r;
}

void RotateAtomsAboutAxis(AtomArray& atoms, const Vec3f& p, const Vec3f& u, float phi, bool cartesian) {
    // The transpose of the right-handed rotation: points turn by -phi.
    const Mat3f m = AxisAngleRotation(u, phi);
    for (AtomRecord& a : atoms) {
        Vec3f v = cartesian ? PositionOf(a) : ModelCellMatrices.Orth * PositionOf(a);
        v = m * (v - p) + p;
        SetPosition(a, cartesian ? v : ModelCellMatrices.Frac * v);
    }
}

std::vector<int32_t> CollectRingSide(int32_t a, int32_t b, const BondArray& bonds, const ConnectivityTable& table) {
    std::set<int32_t> marked;
    if (a < 1 || static_cast<std::size_t>(a) > table.size()) return {};
    for (int32_t e : table[static_cast<std::size_t>(a - 1)].Neighbours) {
        if (e == b) continue;
        const int k = FindBond(bonds, a, e);
        std::vector<int32_t> s1, s2;
        bool inRing = false;
        SplitAtBond(k, bonds, table, s1, s2, inRing);
        if (inRing) continue;
        const std::vector<int32_t>& beyond = std::find(s1.begin(), s1.end(), b) != s1.end() ? s2 : s1;
        marked.insert(beyond.begin(), beyond.end());
    }
    return {marked.begin(), marked.end()};
}

void UpdateBondLengthsAtAtom(int32_t a, const AtomArray& atoms, BondArray& bonds, const Mat3f& g) {
    for (BondRecord& b : bonds)
        if (b.Atom1 == a || b.Atom2 == a) b.Length = MetricDistance(PositionOf(atoms, b.Atom1), PositionOf(atoms, b.Atom2), g);
}

void UpdateAnglesAtVertex(int32_t a, const AtomArray& atoms, AngleArray& angles, const Mat3f& g) {
    for (BondAngle& e : angles)
        if (e.Centre == a)
            e.Angle = 57.29577951308232f * MetricAngle(PositionOf(atoms, e.Atom1), PositionOf(atoms, a), PositionOf(atoms, e.Atom3), g);
}

bool SetBondLength(AtomArray& atoms, BondArray& bonds, int k, float c, const Mat3f& g) {
    if (k < 1 || static_cast<std::size_t>(k) > bonds.size()) return false;
    const int32_t i = bonds[static_cast<std::size_t>(k - 1)].Atom1, j = bonds[static_cast<std::size_t>(k - 1)].Atom2;
    const int n = static_cast<int>(atoms.size());
    if (i < 1 || j < 1 || i > n || j > n) return false;
    // The bond as it stands now, through the nearest lattice image.
    float d = 0;
    Vec3f ji;
    MinimumImageDistance(PositionOf(atoms, j), PositionOf(atoms, i), g, d, ji); // from j to i
    if (!(d >= 1e-4f)) return false;
    const Vec3f s = ji * ((c - d) / d);
    ConnectivityTable table;
    ConnectivityFromBonds(n, bonds, table);
    std::vector<int32_t> sideI, sideJ;
    bool inRing = false;
    SplitAtBond(k, bonds, table, sideI, sideJ, inRing);
    if (inRing) {
        sideI = CollectRingSide(i, j, bonds, table);
        sideI.push_back(i);
        sideJ = CollectRingSide(j, i, bonds, table);
        sideJ.push_back(j);
    }
    int32_t moved = 0;
    if (sideI.size() >= sideJ.size()) {
        for (int32_t m : sideJ) SetPosition(atoms[static_cast<std::size_t>(m - 1)], PositionOf(atoms, m) - s);
        moved = j;
    } else {
        for (int32_t m : sideI) SetPosition(atoms[static_cast<std::size_t>(m - 1)], PositionOf(atoms, m) + s);
        moved = i;
    }
    UpdateBondLengthsAtAtom(moved, atoms, bonds, g);
    return true;
}

void SetBondAngle(int k, AngleArray& angles, AtomArray& atoms, const BondArray& bonds, float angle, const CellRecord& cell) {
    if (k < 1 || static_cast<std::size_t>(k) > angles.size()) return;
    BondAngle& e = angles[static_cast<std::size_t>(k - 1)];
    const int32_t a1 = e.Atom1, c = e.Centre, a3 = e.Atom3;
    ConnectivityTable table;
    ConnectivityFromBonds(static_cast<int>(atoms.size()), bonds, table);
    std::vector<int32_t> s11, s12, s21, s22;
    bool ring1 = false, ring2 = false;
    SplitAtBond(FindBond(bonds, a1, c), bonds, table, s11, s12, ring1);
    SplitAtBond(FindBond(bonds, c, a3), bonds, table, s21, s22, ring2);
    SetCellMatrices(cell);
    const Vec3f p1 = PositionOf(AtomToCartesian(atoms[static_cast<std::size_t>(a1 - 1)]));
    const Vec3f pc = PositionOf(AtomToCartesian(atoms[static_cast<std::size_t>(c - 1)]));
    const Vec3f p3 = PositionOf(AtomToCartesian(atoms[static_cast<std::size_t>(a3 - 1)]));
    // n = (c - a1) x (a3 - a1), normalised.
    Vec3f n = CrossProduct(pc - p1, p3 - p1);
    const float len = std::sqrt(n.dot(n));
    if (len > 0) n = n * (1.0f / len);
    const float delta = (e.Angle - angle) * kDegToRad;
    const Mat3f g = cell.MetricTensorOfCell();
    if (ring1 && ring2) {
        RotateListed(atoms, {a1}, pc, n, delta / 2);
        RotateListed(atoms, {a3}, pc, n, -delta / 2);
        e.Angle = angle;
        UpdateAnglesAtVertex(a1, atoms, angles, g);
        UpdateAnglesAtVertex(a3, atoms, angles, g);
        return;
    }
    const std::vector<int32_t>& sideOfA3 = std::find(s21.begin(), s21.end(), a3) != s21.end() ? s21 : s22;
    const std::vector<int32_t>& sideOfA1 = std::find(s11.begin(), s11.end(), a1) != s11.end() ? s11 : s12;
    bool turnA3 = false;
    if (ring1 && !ring2) turnA3 = true;
    else if (!ring1 && ring2) turnA3 = false;
    else turnA3 = sideOfA3.size() < sideOfA1.size();
    if (turnA3) RotateListed(atoms, sideOfA3, pc, n, -delta);
    else RotateListed(atoms, sideOfA1, pc, n, delta);
    UpdateAnglesAtVertex(c, atoms, angles, g);
}

bool SetTorsionAngle(Torsion& torsion, AtomArray& atoms, const BondArray& bonds, float angle, const CellRecord& cell) {
    ConnectivityTable table;
    ConnectivityFromBonds(static_cast<int>(atoms.size()), bonds, table);
    const int k = FindBond(bonds, torsion.Atom2, torsion.Atom3);
    std::vector<int32_t> side1, side2;
    bool inRing = false;
    SplitAtBond(k, bonds, table, side1, side2, inRing);
    if (k == 0 || inRing) return false;
    const bool turnSecond = side2.size() < side1.size();
    const std::vector<int32_t>& side = turnSecond ? side2 : side1;
    SetCellMatrices(cell);
    const Vec3f p2 = PositionOf(AtomToCartesian(atoms[static_cast<std::size_t>(torsion.Atom2 - 1)]));
    const Vec3f p3 = PositionOf(AtomToCartesian(atoms[static_cast<std::size_t>(torsion.Atom3 - 1)]));
    const Vec3f u = UnitVectorBetween(p2, p3);
    // Turning the side of a2 by -phi about a2->a3 (right-handed) raises the
    // torsion a1-a2-a3-a4 by phi; the side of a3 turns the other way.
    const int32_t first = bonds[static_cast<std::size_t>(k - 1)].Atom1;
    const int32_t turnedAtom = turnSecond ? bonds[static_cast<std::size_t>(k - 1)].Atom2 : first;
    const float sense = turnedAtom == torsion.Atom2 ? 1.0f : -1.0f;
    RotateListed(atoms, side, p2, u, sense * (angle - torsion.Angle) * kDegToRad);
    torsion.Angle = WrapAngle180(angle);
    return true;
}

} // namespace vek
