// Placement by internal coordinates and the new atom of the dialog.
#include "core/geometry/GeometryPlacement.h"

#include "core/geometry/GeometryCommon.h"
#include "core/geometry/GeometryObjects.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/CrystalGeometry.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vek {

ZMatrixTableBlock ZMatrixTable;

namespace {

using namespace geometry;
using Z = std::size_t;

constexpr float kRadians = 0.017453294f;

float Length(const Vec3f& v) { return std::sqrt(v.dot(v)); }
Vec3f Cross(const Vec3f& a, const Vec3f& b) {
    return {a(2) * b(3) - a(3) * b(2), a(3) * b(1) - a(1) * b(3), a(1) * b(2) - a(2) * b(1)};
}
bool Valid(const std::vector<Vec3f>& x, int k) { return k >= 1 && static_cast<Z>(k) <= x.size(); }
Vec3f Axis(char letter) {
    switch (letter) {
    case 'x': return {1, 0, 0};
    case 'y': return {0, 1, 0};
    case 'z': return {0, 0, 1};
    default: return {};
    }
}

} // namespace

void PlaceByDistanceAngleTorsion(std::vector<Vec3f>& x, int added, int b, int r, int a, float d, float angle,
                                 float torsion) {
    if (!Valid(x, added))
        return;
    Vec3f& p = x[static_cast<Z>(added - 1)];
    p = {};
    if (!Valid(x, b) || !Valid(x, r) || !Valid(x, a))
        return;
    const Vec3f& xb = x[static_cast<Z>(b - 1)];
    const Vec3f& xr = x[static_cast<Z>(r - 1)];
    const Vec3f& xa = x[static_cast<Z>(a - 1)];
    Vec3f e = xr - xb;
    if (!(Length(e) > 1e-9f))
        return;
    e = e * (1.0f / Length(e));
    Vec3f n = Cross(xa - xr, e);
    if (!(Length(n) > 1e-9f))
        return;
    n = n * (1.0f / Length(n));
    const Vec3f m = Cross(e, n);
    const float ca = std::cos(angle * kRadians), sa = std::sin(angle * kRadians);
    const float ct = std::cos(torsion * kRadians), st = std::sin(torsion * kRadians);
    p = xb + e * (d * ca) + m * (d * sa * ct) + n * (d * sa * st);
}

void PlaceInAxisPlane(std::vector<Vec3f>& x, int added, int b, int r, float d, float angle, char letter) {
    if (!Valid(x, added))
        return;
    Vec3f& p = x[static_cast<Z>(added - 1)];
    p = {};
    const Vec3f axis = Axis(static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
    if (axis == Vec3f{} || !Valid(x, b) || !Valid(x, r))
        return;
    const Vec3f& xb = x[static_cast<Z>(b - 1)];
    Vec3f e = x[static_cast<Z>(r - 1)] - xb;
    if (!(Length(e) > 1e-9f))
        return;
    e = e * (1.0f / Length(e));
    Vec3f n = Cross(axis, e);
    if (!(Length(n) > 1e-9f))
        return;
    n = n * (1.0f / Length(n));
    const Vec3f m = Cross(e, n);
    p = xb + e * (d * std::cos(angle * kRadians)) + m * (d * std::sin(angle * kRadians));
}

void PlaceAlongAxis(std::vector<Vec3f>& x, int added, int b, float d, char letter) {
    if (!Valid(x, added))
        return;
    Vec3f& p = x[static_cast<Z>(added - 1)];
    p = {};
    const Vec3f axis = Axis(static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
    if (axis == Vec3f{} || !Valid(x, b))
        return;
    p = x[static_cast<Z>(b - 1)] + axis * d;
}

namespace {

// The points of the table's lines from `start` on, placed from those
// before them; the work table indexed by point number.
void PlaceLines(std::size_t start, std::vector<Vec3f>& x) {
    auto& lines = ZMatrixTable.Lines;
    for (Z k = start; k < lines.size(); ++k) {
        ZMatrixLine& l = lines[k];
        if (l.Point < 1)
            continue;
        if (static_cast<Z>(l.Point) > x.size())
            x.resize(static_cast<Z>(l.Point));
        if (k == 0) {
            x[static_cast<Z>(l.Point - 1)] = {};
        } else if (k == 1) {
            x[static_cast<Z>(l.Point - 1)] = (Valid(x, l.BondRef) ? x[static_cast<Z>(l.BondRef - 1)] : Vec3f{}) +
                                             Vec3f{l.Distance, 0, 0};
        } else if (k == 2) {
            PlaceInAxisPlane(x, l.Point, l.BondRef, l.AngleRef, l.Distance, l.Angle, 'y');
        } else {
            PlaceByDistanceAngleTorsion(x, l.Point, l.BondRef, l.AngleRef, l.TorsionRef, l.Distance, l.Angle, l.Torsion);
        }
        l.Placed = true;
    }
}

} // namespace

void ZMatrixToCartesian(int32_t& status) {
    status = 0;
    for (auto& l : ZMatrixTable.Lines)
        l.Placed = false;
    std::vector<Vec3f> x;
    PlaceLines(0, x);
    ZMatrixTable.Cartesian = x;
}

void RebuildZMatrixFrom(int start, int& count) {
    const int n = static_cast<int>(ZMatrixTable.Lines.size());
    start = std::max(1, start);
    count = std::max(0, n - start + 1);
    std::vector<Vec3f> x = ZMatrixTable.Cartesian;
    PlaceLines(static_cast<Z>(start - 1), x);
    ZMatrixTable.Cartesian = x;
}

bool LocalFrameFromAtoms(const Vec3f& o, const Vec3f& a, const Vec3f& b, Mat3f& frame, Mat3f& inverse) {
    const Mat3f& g = CrystalData.metricG;
    const Mat3f& gs = CrystalData.metricGstar;
    auto normalise = [&](const Vec3f& v) {
        const float q = v.dot(g * v);
        return q > 0 ? v * (1.0f / std::sqrt(q)) : Vec3f{};
    };
    const Vec3f e1 = normalise(a - o);
    const Vec3f e3 = normalise(gs * MetricCrossProduct(g, a - o, b - o));
    const Vec3f e2 = gs * MetricCrossProduct(g, e3, e1);
    frame = Mat3f::FromRows(e1(1), e2(1), e3(1), e1(2), e2(2), e3(2), e1(3), e2(3), e3(3));
    const float det = frame.Determinant();
    if (!(std::fabs(det) > 0.0f) || e1 == Vec3f{} || e3 == Vec3f{})
        return false;
    inverse = frame.Inverse();
    return true;
}

void GenerateNewAtom(const std::string& name, const NewAtomRequest& q, int32_t& status) {
    status = 0;
    const int n = AtomCount();
    auto refuse = [&](const std::string& text) {
        ShowMessage("Warning", text, 7);
        status = -1;
    };
    for (int r : {q.Ref1, q.Ref2, q.Ref3})
        if (r < 1 || r > n) {
            refuse("The new atom needs three atoms of the model.");
            return;
        }
    if (n + 1 > std::min<int64_t>(AtomCounts.AtomCapacity, static_cast<int64_t>(Atomi.Columns()))) {
        refuse("The model is full: no new atom can be added.");
        return;
    }
    // The frame of the three atoms: the third picked atom at the origin,
    // the second on x, the first in the x-y plane.
    const Vec3f origin = Position(q.Ref3);
    Mat3f frame, inverse;
    if (!LocalFrameFromAtoms(origin, Position(q.Ref2), Position(q.Ref1), frame, inverse)) {
        refuse("The three atoms define no plane: no new atom.");
        return;
    }
    std::vector<Vec3f> local = {inverse * (Position(q.Ref3) - origin), inverse * (Position(q.Ref2) - origin),
                                inverse * (Position(q.Ref1) - origin), Vec3f{}};
    // The new atom at the asked distance, angle and torsion from atoms 3,
    // 2, 1 of the work list.
    PlaceByDistanceAngleTorsion(local, 4, 3, 2, 1, q.Distance, q.Angle, q.Torsion);
    const Vec3f x = origin + frame * local[3];
    const int k = n + 1;
    const auto c = static_cast<Z>(k), r1 = static_cast<Z>(q.Ref1);
    AtomCounts.AtomCount = k;
    Atomi.AtLabel.Set(c, name.substr(0, std::min<Z>(name.size(), 8)));
    for (int i = 1; i <= 3; ++i)
        Atomi.AtPosition(static_cast<Z>(i), c) = x(i);
    const int species = q.Species >= 1 && q.Species <= std::min(CrystalData.nSpecies, kMaxSpecies) ? q.Species : 0;
    // Row 4 holds the atomic number x 10000 of the atom's species.
    Atomi.AtPosition(4, c) = species > 0 ? static_cast<float>(CrystalData.speciesZ(species)) * 10000.0f
                                         : Atomi.AtPosition(4, r1);
    Atomi.AtPosition(5, c) = Atomi.AtPosition(5, r1);
    if (Atomi.AtXyzSu.allocated())
        for (Z i = 1; i <= 3; ++i)
            Atomi.AtXyzSu(i, c) = 0;
    if (Atomi.AtBiso.allocated())
        Atomi.AtBiso(c) = Atomi.AtBiso(r1);
    if (Atomi.AtAniso.allocated())
        for (Z i = 1; i <= 6; ++i)
            Atomi.AtAniso(i, c) = 0;
    Atomi.AtCode(c) = species * 10000;
    if (Atomi.AtLabelNumber.allocated())
        Atomi.AtLabelNumber(c) = q.SerialNumber;
    // Refined as a new atom by the least squares; its own parent in the
    // display set.
    if (Atomi.AtLsqCode.allocated() && c <= Atomi.AtLsqCode.size())
        Atomi.AtLsqCode(c) = 2;
    if (Molcom.McParent.allocated() && c <= Molcom.McParent.size())
        Molcom.McParent(c) = k;
    // Bonded to the first picked atom when the distance is a bond of the
    // two species.
    const int s1 = std::abs(Atomi.AtCode(r1)) / 10000;
    auto& list = Atomi.AtBondList;
    if (species > 0 && s1 >= 1 && s1 <= kMaxSpecies && q.Distance >= CrystalData.BondMin(species, s1) &&
        q.Distance <= CrystalData.BondMax(species, s1) && list.allocated() && list.size() >= 1) {
        const int64_t count = std::max<int64_t>(0, list(1));
        if (3 * (count + 1) + 1 <= static_cast<int64_t>(list.size())) {
            list(static_cast<Z>(3 * count + 2)) = q.Ref1;
            list(static_cast<Z>(3 * count + 3)) = k;
            list(static_cast<Z>(3 * count + 4)) = 0;
            list(1) = static_cast<int32_t>(count + 1);
        }
    }
    WriteListing("");
    WriteListing(std::string(70, '-'));
    WriteListing(" A new atom was generated");
    const std::string symbol = species > 0 ? CrystalData.speciesSymbol(species) : std::string();
    WriteListing(" " + Padded(name.substr(0, std::min<Z>(name.size(), 8)), 8) + " " + Padded(symbol.substr(0, 4), 4) +
                 FormatI(q.SerialNumber, 5) + FormatF(x(1), 10, 5) + FormatF(x(2), 10, 5) + FormatF(x(3), 10, 5) +
                 FormatF(Atomi.AtBiso.allocated() ? Atomi.AtBiso(c) : 0.0f, 10, 3) + FormatF(Atomi.AtPosition(5, c), 10, 3));
    WriteListing(std::string(70, '-'));
    WriteListing("");
}

} // namespace vek
