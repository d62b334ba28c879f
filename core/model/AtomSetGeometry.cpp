// Geometry of sets of atoms.
#include "core/model/AtomSetGeometry.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/UnitCell.h"
#include "core/model/AtomArrays.h"
#include "core/model/BondArrays.h"

#include <algorithm>
#include <cfloat>
#include <numeric>

namespace vek {

Vec3f ComputeCentroid(const AtomArray& atoms) {
    Vec3f c(0, 0, 0);
    if (atoms.empty()) return c;
    for (const AtomRecord& a : atoms) c = c + PositionOf(a);
    return c * (1.0f / static_cast<float>(atoms.size()));
}

float EnclosingSphere(const AtomArray& atoms, Vec3f* centre) {
    const Vec3f c = ComputeCentroid(atoms);
    if (centre) *centre = c;
    float r = 0;
    for (const AtomRecord& a : atoms) r = std::max(r, CartesianDistance(c, PositionOf(a)));
    return r;
}

bool CentroidOutsideCell(const AtomArray& atoms) {
    const Vec3f c = ComputeCentroid(atoms);
    for (int k = 1; k <= 3; ++k)
        if (c(k) < 0 || c(k) >= 1) return true;
    return false;
}

bool AllAtomsOutsideCell(const AtomArray& atoms) {
    constexpr float kSlack = 4.76837158e-7f; // 2^-21
    return std::all_of(atoms.begin(), atoms.end(), [](const AtomRecord& a) {
        const Vec3f x = PositionOf(a);
        for (int k = 1; k <= 3; ++k)
            if (x(k) < -kSlack || x(k) >= 1 + kSlack) return true;
        return false;
    });
}

namespace {
bool Outside(const Vec3f& x, const Vec3f& lo, const Vec3f& hi) {
    for (int k = 1; k <= 3; ++k)
        if (x(k) < lo(k) || x(k) > hi(k)) return true;
    return false;
}
} // namespace

bool AtomsOutsideBox(const AtomArray& atoms, const Vec3f& lo, const Vec3f& hi, int mode) {
    switch (mode) {
    case 1: return Outside(ComputeCentroid(atoms), lo, hi);
    case 2: return std::all_of(atoms.begin(), atoms.end(), [&](const AtomRecord& a) { return Outside(PositionOf(a), lo, hi); });
    case 3: return std::any_of(atoms.begin(), atoms.end(), [&](const AtomRecord& a) { return Outside(PositionOf(a), lo, hi); });
    default: return false;
    }
}

int NearestAtomToPoint(const Vec3f& p, const AtomArray& atoms, float& distance) {
    int best = 0;
    distance = 0;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const float d = CartesianDistance(p, PositionOf(atoms[i]));
        if (best == 0 || d < distance) {
            best = static_cast<int>(i + 1);
            distance = d;
        }
    }
    return best;
}

void AtomsByDistance(const Vec3f& p, const AtomArray& atoms, std::vector<int32_t>& order, std::vector<float>* distances,
                     const std::vector<int32_t>* excluded) {
    std::vector<int32_t> candidates;
    std::vector<float> d;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const auto n = static_cast<int32_t>(i + 1);
        if (excluded && std::find(excluded->begin(), excluded->end(), n) != excluded->end()) continue;
        candidates.push_back(n);
        d.push_back(CartesianDistance(p, PositionOf(atoms[i])));
    }
    if (candidates.empty()) return;
    std::vector<std::size_t> idx(candidates.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) { return d[a] < d[b]; });
    if (order.size() < idx.size()) order.resize(idx.size());
    if (distances && distances->size() < idx.size()) distances->resize(idx.size());
    for (std::size_t m = 0; m < idx.size(); ++m) {
        order[m] = candidates[idx[m]];
        if (distances) (*distances)[m] = d[idx[m]];
    }
}

void BondToNearestAtom(const AtomArray& atoms, BondArray& bonds, int32_t p) {
    if (atoms.size() < 2 || p < 1 || static_cast<std::size_t>(p) > atoms.size()) return;
    int32_t nearest = 0;
    float best = FLT_MAX;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (static_cast<int32_t>(i + 1) == p) continue;
        const float d = MetricDistance(PositionOf(atoms, p), PositionOf(atoms[i]), CrystalData.metricG);
        if (d < best) {
            best = d;
            nearest = static_cast<int32_t>(i + 1);
        }
    }
    if (nearest == 0 || FindBond(bonds, p, nearest) > 0) return;
    bonds.push_back(MakeBond(p, nearest, best));
}

Plane4f PlaneThroughAtoms(const AtomArray& atoms, const std::vector<int32_t>* list, bool cartesian) {
    std::vector<int32_t> chosen;
    if (list) chosen = *list;
    else
        for (std::size_t i = 0; i < atoms.size(); ++i) chosen.push_back(static_cast<int32_t>(i + 1));
    if (chosen.size() <= 2) return {0, 0, 0, 0};
    Mat3f m = Mat3f::Identity();
    if (!cartesian) {
        CellParams cell{};
        for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
        m = OrthMatrix_AstarX(cell);
    }
    std::vector<Vec3f> points;
    for (int32_t i : chosen) points.push_back(m * PositionOf(atoms, i));
    if (points.size() == 3) return PlaneThroughThreePoints(points[0], points[1], points[2]);
    Plane4f plane;
    FitMeanPlane(points, plane);
    return plane;
}

void TransformedAtomCopy(const AtomArray& source, AtomArray& target, const Mat3f& m) {
    ResizeAtomArray(target, static_cast<int>(source.size()), false);
    std::copy(source.begin(), source.end(), target.begin());
    TransformAtoms(target, m);
}

} // namespace vek
