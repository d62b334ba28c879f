// Rigid-group orientation, placement and torsion turns.
#include "core/fourier/RigidGroupPlacement.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/crystal/CrystalData.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/Display2D.h"
#include "core/reflections/Sequence.h"
#include "core/util/Listing.h"

namespace vek {

RigidGroupTableBlock RigidGroupTable;
RigidGroupPlacementBlock RigidGroupPlacement;

void LoadRigidGroupTable() {
    LoadResidueLibrary();
    auto& L = ResidueLibrary;
    RigidGroupTable.Groups.clear();
    for (int32_t g = 1; g <= L.GroupCount; ++g) {
        RigidGroup group;
        group.Code = static_cast<char>(L.GroupData[static_cast<std::size_t>(g - 1)][1]);
        const int32_t n = L.GroupData[static_cast<std::size_t>(g - 1)][0];
        for (int32_t a = 1; a <= n; ++a) {
            auto word = [&](int w) { return L.AtomWord(w, g, a); };
            group.Atoms.push_back({word(1), word(2), word(3), static_cast<int32_t>(word(4)),
                                   static_cast<int32_t>(word(5)), static_cast<int32_t>(word(6))});
        }
        group.BondLength = n >= 2 ? group.Atoms[1].Distance : 0.0f;
        RigidGroupTable.Groups.push_back(std::move(group));
    }
}

namespace {

constexpr double kDeg = 0.017453292519943295;

// The group of a code (from 1), 0 with the listing lines when none.
int32_t FindGroup(char code) {
    if (RigidGroupTable.Groups.empty())
        LoadRigidGroupTable();
    const auto& g = RigidGroupTable.Groups;
    for (std::size_t k = 0; k < g.size(); ++k)
        if (g[k].Code == code) return static_cast<int32_t>(k + 1);
    WriteListing("");
    WriteListing(std::string(" Required group not found for ") + code);
    WriteListing("");
    return 0;
}

Vec3f Unit(const Vec3f& v) {
    const float n = std::sqrt(v.dot(v));
    return n > 0 ? v * (1.0f / n) : v;
}

// Fractional position of a frame position under rotation r.
Vec3f Placed(const Mat3f& r, const Vec3f& frame) {
    return CrystalData.fracMatrixAX * (r * frame) + RigidGroupPlacement.Translation;
}

} // namespace

bool GroupFrameCoordinates(const RigidGroup& group, std::vector<Vec3f>& frame) {
    const auto n = group.Atoms.size();
    frame.assign(n, Vec3f(0, 0, 0));
    for (std::size_t k = 1; k < n; ++k) {
        const RigidGroupAtom& a = group.Atoms[k];
        const auto ref = [&](int32_t r) { return r >= 1 && static_cast<std::size_t>(r) <= k; };
        if (!ref(a.Ref1)) return false;
        const Vec3f A = frame[static_cast<std::size_t>(a.Ref1 - 1)];
        if (k == 1) {
            frame[k] = A + Vec3f(a.Distance, 0, 0);
            continue;
        }
        if (!ref(a.Ref2)) return false;
        const Vec3f B = frame[static_cast<std::size_t>(a.Ref2 - 1)];
        if (k == 2) {
            // The third atom in the xy plane, on the +y side of the first
            // bond (which lies along x).
            const Vec3f e1 = Unit(B - A);
            const double t = a.Angle * kDeg;
            frame[k] = A + (e1 * static_cast<float>(std::cos(t)) + Vec3f(0, 1, 0) * static_cast<float>(std::sin(t))) * a.Distance;
            continue;
        }
        if (!ref(a.Ref3)) return false;
        PlaceAtomByInternalCoordinates(Vec3f(a.Distance, a.Angle, a.Torsion), frame[k], A, B,
                                       frame[static_cast<std::size_t>(a.Ref3 - 1)]);
    }
    return true;
}

Mat3f GroupRotation(const std::array<float, 3>& angles) {
    const double t1 = angles[0] * kDeg, t2 = angles[1] * kDeg, t3 = angles[2] * kDeg;
    const double c1 = std::cos(t1), s1 = std::sin(t1), c2 = std::cos(t2), s2 = std::sin(t2), c3 = std::cos(t3),
                 s3 = std::sin(t3);
    Mat3f r;
    const double cols[3][3] = {{c3 * c2 - s3 * c1 * s2, -s3 * c2 - c1 * s2 * c3, s2 * s1},
                               {c3 * s2 + s3 * c1 * c2, c1 * c2 * c3 - s3 * s2, -s1 * c2},
                               {s1 * s3, c3 * s1, c1}};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) r(i + 1, j + 1) = static_cast<float>(cols[j][i]);
    return r;
}

void GroupOrientationAngles(char code, const std::vector<Vec3f>& atoms, std::vector<RigidGroupPoint>& result,
                            std::array<float, 3>& angles, int32_t& group, int32_t& error) {
    error = 1;
    group = FindGroup(code);
    if (group == 0 || atoms.size() < 3) return;
    std::vector<Vec3f> frame;
    if (!GroupFrameCoordinates(RigidGroupTable.Groups[static_cast<std::size_t>(group - 1)], frame)) return;
    RigidGroupPlacement.Translation = atoms[0];
    // The frame of the three atoms in the crystal's Cartesian axes.
    const Mat3f& m = CrystalData.orthMatrixAX;
    const Vec3f p1 = m * atoms[0], p2 = m * atoms[1], p3 = m * atoms[2];
    const Vec3f e1 = Unit(p2 - p1);
    const Vec3f e3 = Unit(CrossProduct(e1, p3 - p1));
    const Vec3f e2 = CrossProduct(e3, e1);
    Mat3f f;
    for (int i = 1; i <= 3; ++i) {
        f(i, 1) = e1(i);
        f(i, 2) = e2(i);
        f(i, 3) = e3(i);
    }
    result.clear();
    for (const Vec3f& g : frame) {
        const Vec3f x = Placed(f, g);
        result.push_back({x(1), x(2), x(3), g(1), g(2), g(3)});
    }
    // The angles of f: f(3,3) = c1, f(3,1) = s2 s1, f(3,2) = -s1 c2,
    // f(1,3) = s1 s3, f(2,3) = c3 s1. With s1 = 0 the turn about z is the
    // second angle alone (the third 0): setting both to 0 would lose it.
    const double c1 = std::clamp(static_cast<double>(f(3, 3)), -1.0, 1.0);
    const double s1 = std::hypot(static_cast<double>(f(3, 1)), static_cast<double>(f(3, 2)));
    const double t1 = std::atan2(s1, c1);
    double t2 = 0, t3 = 0;
    if (s1 > 1e-5) {
        t2 = std::atan2(static_cast<double>(f(3, 1)), -static_cast<double>(f(3, 2)));
        t3 = std::atan2(static_cast<double>(f(1, 3)), static_cast<double>(f(2, 3)));
    } else {
        // (1,1) = c2, (2,1) = -c1 s2.
        t2 = std::atan2(-static_cast<double>(f(2, 1)) * (c1 < 0 ? -1.0 : 1.0), static_cast<double>(f(1, 1)));
    }
    angles = {static_cast<float>(t1 / kDeg), static_cast<float>(t2 / kDeg), static_cast<float>(t3 / kDeg)};
    error = 0;
}

void PlaceGroupFromAngles(char code, const std::array<float, 3>& angles, std::vector<RigidGroupPoint>& atoms,
                          int32_t& error) {
    error = 1;
    const int32_t group = FindGroup(code);
    if (group == 0) return;
    std::vector<Vec3f> frame;
    if (!GroupFrameCoordinates(RigidGroupTable.Groups[static_cast<std::size_t>(group - 1)], frame)) return;
    const Mat3f r = GroupRotation(angles);
    atoms.clear();
    for (const Vec3f& g : frame) {
        const Vec3f x = Placed(r, g);
        atoms.push_back({x(1), x(2), x(3), g(1), g(2), g(3)});
    }
    error = 0;
}

void RotateGroupTorsion(char code, const std::array<float, 3>& angles, std::vector<RigidGroupPoint>& atoms, float angle,
                        int32_t& error) {
    error = 1;
    const int32_t group = FindGroup(code);
    if (group == 0) return;
    const RigidGroup& g = RigidGroupTable.Groups[static_cast<std::size_t>(group - 1)];
    if (atoms.size() < 2 || !(g.BondLength > 0)) return;
    const auto framePos = [&](std::size_t k) { return Vec3f(atoms[k][3], atoms[k][4], atoms[k][5]); };
    const Vec3f axis = (framePos(1) - framePos(0)) * (1.0f / g.BondLength);
    const double t = angle * kDeg;
    Mat3f q;
    RotationAboutUnitAxis(axis, static_cast<float>(std::cos(t)), static_cast<float>(std::sin(t)), q);
    const Vec3f pivot = framePos(1);
    for (std::size_t k = 5; k < atoms.size(); ++k) {
        const Vec3f v = q * (framePos(k) - pivot) + pivot;
        atoms[k][3] = v(1);
        atoms[k][4] = v(2);
        atoms[k][5] = v(3);
    }
    const Mat3f r = GroupRotation(angles);
    for (auto& a : atoms) {
        const Vec3f x = Placed(r, Vec3f(a[3], a[4], a[5]));
        a[0] = x(1);
        a[1] = x(2);
        a[2] = x(3);
    }
    error = 0;
}

} // namespace vek
