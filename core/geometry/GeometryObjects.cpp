// Named planes and lines, and the distances and angles computed with them.
#include "core/geometry/GeometryObjects.h"

#include "core/geometry/GeometryCommon.h"

#include "core/crystal/CrystalData.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>

namespace vek {

namespace {

using namespace geometry;
using Z = std::size_t;

constexpr int kShiftedEvaluations = 200;
constexpr float kShiftFactor = 0.001f;
constexpr double kSuFactor = 70.71067811865476; // 1 / (f sqrt(N))
constexpr float kDegrees = 57.29578f;

GeometryStateBlock& S = GeometryState;

// The shifted value of one input of an s.u. estimate.
float Shifted(float value, float su) {
    const float sign = SignGeneratorDraw() >= 50000000.0 ? 1.0f : -1.0f;
    return value + sign * kShiftFactor * su;
}

// The s.u. from the sum of squared deviations of the shifted evaluations.
float SuFromSum(double sum) { return sum > 1e-16 ? static_cast<float>(kSuFactor * std::sqrt(sum)) : 0.0f; }

void AddDeviation(double& sum, float value, float value0) {
    const double d = std::fabs(static_cast<double>(value) - value0);
    if (d > 1e-7)
        sum += d * d;
}

std::string Text(const std::string& s, Z width) {
    std::string t = s.substr(0, std::min(s.size(), width));
    t.resize(width, ' ');
    return t;
}

std::string F10(const Vec3f& v, int d) { return FormatF(v(1), 10, d) + FormatF(v(2), 10, d) + FormatF(v(3), 10, d); }

std::string Comment(const std::string& comment) {
    const std::string c = RightTrimmed(comment);
    return " " + (c.empty() ? std::string(" ") : c);
}

std::vector<Vec3f> SelectedPositions() {
    std::vector<Vec3f> p;
    for (const auto& e : S.Selection)
        p.push_back(e.Position);
    return p;
}
void RestorePositions(const std::vector<Vec3f>& p) {
    for (Z i = 0; i < p.size() && i < S.Selection.size(); ++i)
        S.Selection[i].Position = p[i];
}
// Every selected coordinate at its copied value shifted by its s.u.
void ShiftPositions(const std::vector<Vec3f>& copy) {
    for (Z i = 0; i < copy.size(); ++i)
        for (int k = 1; k <= 3; ++k)
            S.Selection[i].Position(k) = Shifted(copy[i](k), S.Selection[i].Su(k));
}

Vec3f MeanSquaredSu() {
    Vec3f m;
    const auto n = static_cast<float>(S.Selection.size());
    if (n <= 0)
        return m;
    for (const auto& e : S.Selection)
        for (int k = 1; k <= 3; ++k)
            m(k) += e.Su(k) * e.Su(k);
    return m * (1.0f / n);
}

// The eigenvalues of the moment matrix (ascending) from its characteristic
// cubic, in double precision; false when the cubic has no three real
// roots.
bool CubicRoots(const Mat3f& m, std::array<double, 3>& roots) {
    auto M = [&](int i, int j) { return static_cast<double>(m(i, j)); };
    const double a = -(M(1, 1) + M(2, 2) + M(3, 3));
    const double b = M(1, 1) * M(2, 2) - M(1, 2) * M(2, 1) + M(1, 1) * M(3, 3) - M(1, 3) * M(3, 1) + M(2, 2) * M(3, 3) -
                     M(2, 3) * M(3, 2);
    const double det = M(1, 1) * (M(2, 2) * M(3, 3) - M(2, 3) * M(3, 2)) -
                       M(1, 2) * (M(2, 1) * M(3, 3) - M(2, 3) * M(3, 1)) +
                       M(1, 3) * (M(2, 1) * M(3, 2) - M(2, 2) * M(3, 1));
    const double c0 = -det;
    const double p = (3 * b - a * a) / 3;
    const double h = (2 * a * a * a - 9 * a * b + 27 * c0) / 27 * 0.5;
    const double q3 = -p * p * p / 27;
    const double discriminant = h * h - q3;
    // A double eigenvalue (a regular ring, a line of atoms) puts the
    // discriminant at zero, where the rounding of the single-precision
    // moments can push it a little above: that is still three real roots.
    if (discriminant > 1e-6 * (h * h + std::fabs(q3)) && discriminant > 0)
        return false;
    double cosine = q3 > 0 ? -h / std::sqrt(q3) : 1.0;
    cosine = std::clamp(cosine, -1.0, 1.0);
    const double phi = std::acos(cosine) / 3;
    const double r = p < 0 ? 2 * std::sqrt(-p / 3) : 0.0;
    const double pi = 3.14159265358979323846;
    std::array<double, 3> x{r * std::cos(phi) - a / 3, r * std::cos(phi + 2 * pi / 3) - a / 3,
                            r * std::cos(phi + 4 * pi / 3) - a / 3};
    const double lo = std::min({x[0], x[1], x[2]}), hi = std::max({x[0], x[1], x[2]});
    roots = {lo, x[0] + x[1] + x[2] - lo - hi, hi};
    return true;
}

// The eigenvector of eigenvalue l: the vector product of two rows of
// M - l I (rows 2, 3 for the first value, 3, 1 for the second, 1, 2 for
// the third; where those rows are dependent, the pair that gives the
// longest product), 1 Å long in G; zero when every pair is dependent.
Vec3f EigenVector(const Mat3f& m, float l, int k, const Mat3f& g) {
    Mat3f d = m;
    for (int i = 1; i <= 3; ++i)
        d(i, i) -= l;
    auto row = [&](int i) { return Vec3f{d(i, 1), d(i, 2), d(i, 3)}; };
    auto cross = [](const Vec3f& u, const Vec3f& v) {
        return Vec3f{u(2) * v(3) - u(3) * v(2), u(3) * v(1) - u(1) * v(3), u(1) * v(2) - u(2) * v(1)};
    };
    const int first[3][2] = {{2, 3}, {3, 1}, {1, 2}};
    Vec3f e = cross(row(first[k - 1][0]), row(first[k - 1][1]));
    float length2 = e.dot(g * e);
    float scale = 0;
    for (int i = 1; i <= 3; ++i)
        scale = std::max(scale, row(i).dot(row(i)));
    if (!(length2 > 1e-10f * scale * scale)) {
        for (const auto& pair : first) {
            const Vec3f f = cross(row(pair[0]), row(pair[1]));
            const float l2 = f.dot(g * f);
            if (l2 > length2) {
                e = f;
                length2 = l2;
            }
        }
    }
    if (!(length2 > 0.0f))
        return {};
    return e * (1.0f / std::sqrt(length2));
}

// The three principal axes of the moment matrix; an axis of a double
// eigenvalue left undetermined by the rows is completed as the vector
// product of the other two.
void PrincipalAxes(const Mat3f& m, const std::array<double, 3>& roots, const Mat3f& g, const Mat3f& gStar,
                   std::array<Vec3f, 3>& e, std::array<Vec3f, 3>& r) {
    for (int k = 1; k <= 3; ++k)
        e[static_cast<Z>(k - 1)] = EigenVector(m, static_cast<float>(roots[static_cast<Z>(k - 1)]), k, g);
    for (int k = 0; k < 3; ++k) {
        if (!(e[static_cast<Z>(k)] == Vec3f{}))
            continue;
        const Vec3f& u = e[static_cast<Z>((k + 1) % 3)];
        const Vec3f& v = e[static_cast<Z>((k + 2) % 3)];
        if (u == Vec3f{} || v == Vec3f{})
            continue;
        const Vec3f w = gStar * MetricCrossProduct(g, u, v);
        const float l2 = w.dot(g * w);
        if (l2 > 0)
            e[static_cast<Z>(k)] = w * (1.0f / std::sqrt(l2));
    }
    for (Z k = 0; k < 3; ++k)
        r[k] = g * e[k];
}

GeometryPlane& NewPlane(const std::string& name, const std::string& comment) {
    S.Planes.push_back({Text(name, 16), Text(comment, 60), {}, {}});
    return S.Planes.back();
}

void AtomHeadingLines(const char* first, const char* second) {
    WriteListing("");
    WriteListing(first);
    WriteListing(second);
}

} // namespace

double SignGeneratorDraw() {
    auto& s = S.SignState;
    double t = s[0] + s[1] + s[2];
    if (s[1] < 50000000.0)
        t += 1357.0;
    if (t >= 100000000.0)
        t -= 100000000.0;
    if (t >= 100000000.0)
        t -= 100000000.0;
    s = {s[1], s[2], t};
    return t;
}

void ResetSignGenerator() { S.SignState = {32007779.0, 23717810.0, 52636370.0}; }

Vec3f MetricCrossProduct(const Mat3f& g, const Vec3f& u, const Vec3f& v) {
    const float volume = std::sqrt(std::max(0.0f, g.Determinant()));
    return Vec3f{u(2) * v(3) - u(3) * v(2), u(3) * v(1) - u(1) * v(3), u(1) * v(2) - u(2) * v(1)} * volume;
}

void CentroidAndMoments(Mat3f& moments, Vec3f& centroid, int flag, Mat3f& meanSu) {
    moments = Mat3f{};
    meanSu = Mat3f{};
    centroid = {};
    const Z n = S.Selection.size();
    if (n < 1)
        return;
    for (const auto& e : S.Selection)
        centroid = centroid + e.Position;
    centroid = centroid * (1.0f / static_cast<float>(n));
    if (flag > 0) {
        const Vec3f m = MeanSquaredSu();
        for (int k = 1; k <= 3; ++k)
            meanSu(k, k) = m(k);
    }
    const Mat3f& g = CrystalData.metricG;
    for (auto& e : S.Selection) {
        e.Position = e.Position - centroid;
        const Vec3f gv = g * e.Position;
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 3; ++k)
                moments(j, k) += e.Position(j) * gv(k);
    }
}

int PlaneFitCore(PlaneFitResult& result) {
    CentroidAndMoments(result.Moments, result.Centroid, S.SuSwitch, result.MeanSu);
    std::array<double, 3> roots{};
    if (!CubicRoots(result.Moments, roots))
        return -1;
    for (Z k = 0; k < 3; ++k)
        result.Values[k] = static_cast<float>(roots[k]);
    PrincipalAxes(result.Moments, roots, CrystalData.metricG, CrystalData.metricGstar, result.Vectors,
                  result.Reciprocal);
    S.Verbosity = 0;
    return 0;
}

bool PlaneThroughThreePoints(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Mat3f& g, const Mat3f& gStar,
                             std::array<float, 4>& plane) {
    const Vec3f u = p3 - p2, w = p1 - p2;
    const Vec3f r = MetricCrossProduct(g, w, u);
    const float l2 = r.dot(gStar * r);
    if (std::fabs(l2) < 1e-4f) {
        ShowMessage("Warning", " The 3 points chosen can not define a plane ", 7);
        return false;
    }
    const Vec3f n = r * (1.0f / std::sqrt(l2));
    plane = {n(1), n(2), n(3), n.dot(p2)};
    return true;
}

void ShowLine(int k) {
    if (k < 1 || k > static_cast<int>(S.Lines.size()))
        return;
    const GeometryLine& l = S.Lines[static_cast<Z>(k - 1)];
    WriteListing("");
    WriteListing(Comment(l.Comment));
    WriteListing("     " + Text(l.Name, 4) + " xg(i) = " + F10(l.Centre, 5));
    WriteListing(std::string(18, ' ') + F10(l.CentreSu, 5));
    WriteListing("         " + std::string(" u(i)  = ") + F10(l.Direction, 5));
    WriteListing(std::string(18, ' ') + F10(l.DirectionSu, 5));
}

void ShowPlane(int k, int form) {
    if (k < 1 || k > static_cast<int>(S.Planes.size()))
        return;
    GeometryPlane& p = S.Planes[static_cast<Z>(k - 1)];
    WriteListing(" ");
    WriteListing(Comment(p.Comment));
    for (float& su : p.CoefSu)
        su = std::min(su, 9999.0f);
    auto four = [](const std::array<float, 4>& v) {
        std::string s;
        for (float x : v)
            s += FormatF(x, 10, 5);
        return s;
    };
    if (form != 0) {
        WriteListing("     " + Text(p.Name, 4) + "     " + four(p.Coef));
        WriteListing(std::string(14, ' ') + four(p.CoefSu));
    } else {
        std::vector<std::string> texts;
        std::string text = Text(RightTrimmed(p.Name), 6);
        bool first = true;
        for (const auto& e : S.Selection) {
            const Z added = e.Label.size() + (first ? 0 : 1);
            if (!first && text.size() + added >= 34) {
                texts.push_back(text);
                text = std::string(6, ' ') + e.Label;
            } else {
                text += (first ? "" : "-") + e.Label;
            }
            first = false;
        }
        texts.push_back(text);
        for (Z i = 0; i < texts.size(); ++i) {
            if (i == 0)
                WriteListing(" " + Text(texts[i], 34) + four(p.Coef));
            else if (i == 1)
                WriteListing(" " + Text(texts[i], 34) + four(p.CoefSu));
            else
                WriteListing(" " + RightTrimmed(texts[i]));
        }
        if (texts.size() == 1)
            WriteListing(std::string(35, ' ') + four(p.CoefSu));
    }
    WriteListing(" ");
}

void PlaneThroughThreeAtoms(const std::string& name, const std::string& comment, int quiet) {
    ShowStatus("Calculate the coefficients of the plane");
    if (quiet == 0)
        AtomHeadingLines(" Calculation of the plane for three atoms", " (the plane is in the form a*x+b*y+c*z=d)");
    if (S.Selection.size() < 3)
        return;
    std::array<float, 4> plane{};
    if (!PlaneThroughThreePoints(S.Selection[0].Position, S.Selection[1].Position, S.Selection[2].Position,
                                 CrystalData.metricG, CrystalData.metricGstar, plane))
        return;
    NewPlane(name, comment).Coef = plane;
    ShowPlane(static_cast<int>(S.Planes.size()), 0);
}

void PlaneNormalToLine(const std::string& name, const std::string& comment) {
    ShowStatus("Calculate the coefficients of the plane");
    AtomHeadingLines(" Calculation of the plane normal to the line:", " (the plane is in the form a*x+b*y+c*z=d)");
    const int k = S.SelectedLines.empty() ? 0 : S.SelectedLines[0];
    if (k < 1 || S.Selection.empty())
        return;
    ShowLine(k);
    WriteListing(" ... and through the atom:");
    WriteSelectionHeading();
    const Mat3f& g = CrystalData.metricG;
    const Vec3f u = S.Lines[static_cast<Z>(k - 1)].Direction;
    const float length = std::sqrt(std::max(0.0f, u.dot(g * u)));
    if (!(length > 0.0f))
        return;
    const Vec3f n = (g * u) * (1.0f / length);
    NewPlane(name, comment).Coef = {n(1), n(2), n(3), n.dot(S.Selection[0].Position)};
    ShowPlane(static_cast<int>(S.Planes.size()), 1);
}

void LeastSquaresPlane(const std::string& name, const std::string& comment, int quiet) {
    ShowStatus("Calculation of the l.s. plane");
    const Z n = S.Selection.size();
    if (n < 3) {
        if (quiet >= 0) {
            WriteListing("");
            WriteListing("     ***** please enter some more atom ");
            WriteListing("");
        }
        return;
    }
    if (n == 3) {
        PlaneThroughThreeAtoms(name, comment, quiet);
        return;
    }
    if (quiet == 0)
        AtomHeadingLines(" Calculation of the l.s. plane", " (the plane is in the form a*x+b*y+c*z=d)");
    const std::vector<Vec3f> copy = SelectedPositions();
    NewPlane(name, comment);
    const Z k = S.Planes.size();
    std::array<double, 4> sums{};
    std::array<float, 4> first{};
    PlaneFitResult fit;
    for (int e = 0; e <= kShiftedEvaluations; ++e) {
        if (e > 0)
            ShiftPositions(copy);
        if (PlaneFitCore(fit) != 0) {
            if (e > 0)
                break;
            if (quiet == 0)
                WriteListing(" ERROR from the l.s. plane calculation");
            S.Planes.pop_back();
            RestorePositions(copy);
            S.Selection.resize(3);
            PlaneThroughThreeAtoms(name, comment, quiet);
            return;
        }
        Vec3f r = fit.Reciprocal[0];
        // The sign of an eigenvector is arbitrary: a shifted normal that
        // turned over is turned back before it is compared.
        if (e > 0 && r.dot(Vec3f{first[0], first[1], first[2]}) < 0.0f)
            r = r * -1.0f;
        const std::array<float, 4> coef{r(1), r(2), r(3), r.dot(fit.Centroid)};
        if (e == 0)
            first = coef;
        for (Z i = 0; i < 4; ++i)
            AddDeviation(sums[i], coef[i], first[i]);
    }
    GeometryPlane& plane = S.Planes[k - 1];
    plane.Coef = first;
    for (Z i = 0; i < 4; ++i)
        plane.CoefSu[i] = SuFromSum(sums[i]);
    RestorePositions(copy);
    ShowPlane(static_cast<int>(k), 0);
    if (quiet == 0) {
        WriteListing(" Distance(s) from the l.s. plane with e.s.d.:");
        WriteListing("");
    }
    PlaneDistanceTable(static_cast<int>(k));
    WriteListing("");
}

void ProjectionPlot() {
    const Z n = S.Selection.size();
    if (n < 4) {
        WriteListing("");
        WriteListing("     ***** please enter some more atom ");
        WriteListing("");
        return;
    }
    WriteListing("");
    WriteListing(" Plot projection on the l.s. plane:");
    WriteSelectionHeading();
    const std::vector<Vec3f> copy = SelectedPositions();
    static PlaneFitResult fit; // the axes of the last fit stand in when this one fails
    PlaneFitCore(fit);
    struct Point {
        std::string label;
        float p[3];
    };
    std::vector<Point> points;
    float hi[3] = {-100000, -100000, -100000}, lo[3] = {100000, 100000, 100000}, range[3];
    for (const auto& e : S.Selection) {
        Point q{e.Label, {}};
        for (int k = 0; k < 3; ++k) {
            q.p[k] = fit.Reciprocal[static_cast<Z>(k)].dot(e.Position);
            hi[k] = std::max(hi[k], q.p[k]);
            lo[k] = std::min(lo[k], q.p[k]);
        }
        points.push_back(q);
    }
    RestorePositions(copy);
    for (int k = 0; k < 3; ++k)
        range[k] = hi[k] - lo[k];
    const bool wide = range[1] > 0 && 70.0f / range[1] < 7.874015f;
    const int h = wide ? 2 : 1, v = wide ? 1 : 2;
    const float largest = std::max(range[1], range[2]);
    const float scale = largest > 0 ? std::min(70.0f / largest, 9.84252f) : 9.84252f;
    const float margin = (70.0f - range[h] * scale) * 0.5f + 1.5f;
    // Ascending vertical coordinate, diminishing-gap exchange sort.
    for (Z gap = n / 2; gap >= 1; gap /= 2) {
        for (bool exchanged = true; exchanged;) {
            exchanged = false;
            for (Z i = 0; i + gap < n; ++i)
                if (points[i].p[v] > points[i + gap].p[v]) {
                    std::swap(points[i], points[i + gap]);
                    exchanged = true;
                }
        }
    }
    const std::string frame = " *" + std::string(77, ' ') + "*";
    const std::string border = " " + std::string(79, '*');
    WriteListing("Scale :" + FormatF(0.254f * scale, 6, 2) + " cms/a");
    WriteListing("");
    WriteListing(border);
    for (int i = 0; i < 3; ++i)
        WriteListing(frame);
    int written = 0;
    for (Z i = n; i-- > 0;) {
        const Point& q = points[i];
        const int j = static_cast<int>((hi[v] - q.p[v]) * 0.6f * scale - static_cast<float>(written) + 0.5f);
        for (int f = 0; f < j; ++f)
            WriteListing(frame);
        if (j > 0)
            written += j;
        const int c = std::max(0, static_cast<int>((q.p[h] - lo[h]) * scale + margin));
        std::string row = " *" + std::string(static_cast<Z>(c), ' ') + q.label;
        if (row.size() < 79)
            row.resize(79, ' ');
        WriteListing(row + "*");
    }
    WriteListing(frame);
    WriteListing(frame);
    WriteListing(border);
    WriteListing("");
}

void LeastSquaresLine(const std::string& name, const std::string& comment) {
    ShowStatus("Calculation  of the l.s. line");
    WriteListing("");
    WriteListing(" The least squares line through the atom(s):");
    WriteSelectionHeading();
    const Z n = S.Selection.size();
    if (n < 2)
        return;
    const Mat3f& g = CrystalData.metricG;
    const std::vector<Vec3f> copy = SelectedPositions();
    S.Lines.push_back({Text(name, 16), Text(comment, 60), {}, {}, {}, {}});
    const Z k = S.Lines.size();
    std::array<double, 3> sums{};
    Vec3f centre0, u0;
    std::array<Vec3f, 3> e{}, r{};
    for (int ev = 0; ev <= kShiftedEvaluations; ++ev) {
        if (ev > 0)
            ShiftPositions(copy);
        Vec3f centre, u;
        if (n == 2) {
            const Vec3f d = S.Selection[0].Position - S.Selection[1].Position;
            const float length = std::sqrt(std::max(0.0f, d.dot(g * d)));
            u = length > 0 ? d * (1.0f / length) : Vec3f{};
            centre = S.Selection[0].Position;
        } else {
            Mat3f moments, meanSu;
            CentroidAndMoments(moments, centre, S.SuSwitch, meanSu);
            std::array<double, 3> roots{};
            if (CubicRoots(moments, roots))
                PrincipalAxes(moments, roots, g, CrystalData.metricGstar, e, r);
            if (S.Verbosity > 4 && ev == 0) {
                for (const auto* set : {&e, &r}) {
                    WriteListing("");
                    for (int i = 1; i <= 3; ++i)
                        WriteListing("     " + FormatF((*set)[0](i), 10, 5) + FormatF((*set)[1](i), 10, 5) +
                                     FormatF((*set)[2](i), 10, 5));
                }
            }
            u = e[2];
            // A shifted direction that turned over is turned back.
            if (ev > 0 && u.dot(u0) < 0.0f)
                u = u * -1.0f;
        }
        if (ev == 0) {
            centre0 = centre;
            u0 = u;
        }
        for (int i = 1; i <= 3; ++i)
            AddDeviation(sums[static_cast<Z>(i - 1)], u(i), u0(i));
    }
    RestorePositions(copy);
    GeometryLine& line = S.Lines[k - 1];
    line.Centre = centre0;
    line.Direction = u0;
    for (int i = 1; i <= 3; ++i)
        line.DirectionSu(i) = SuFromSum(sums[static_cast<Z>(i - 1)]);
    if (n == 2) {
        line.CentreSu = S.Selection[0].Su;
    } else {
        for (int i = 1; i <= 3; ++i) {
            float sum = 0;
            for (const auto& a : S.Selection)
                sum += a.Su(i) * a.Su(i);
            line.CentreSu(i) = std::sqrt(sum) / static_cast<float>(n);
        }
    }
    WriteListing("...is (in the form x(i)=xg(i)+u(i)*tau ):");
    ShowLine(static_cast<int>(k));
    if (n > 2) {
        WriteListing(" Distance(s) from the line");
        LineDistanceTable(static_cast<int>(k));
    }
    WriteListing("");
}

namespace {

// Cells of 25 characters, three to a line.
void WriteCells(const std::vector<std::string>& cells) {
    std::string line;
    int placed = 0;
    for (const std::string& cell : cells) {
        line += Text(cell, 25);
        if (++placed == 3) {
            WriteListing(RightTrimmed(line));
            line.clear();
            placed = 0;
        }
    }
    if (placed > 0)
        WriteListing(RightTrimmed(line));
}

float QuadraticForm(const Vec3f& v, const Vec3f& diagonal) {
    return v(1) * v(1) * diagonal(1) + v(2) * v(2) * diagonal(2) + v(3) * v(3) * diagonal(3);
}

float VarianceToSu(float var) {
    if (var > -0.1f && var < 0.0f)
        var = 0.0f;
    return var > 0.0f ? std::sqrt(var) : 0.0f;
}

} // namespace

void PlaneDistanceTable(int k) {
    if (k < 1 || k > static_cast<int>(S.Planes.size()))
        return;
    const GeometryPlane& p = S.Planes[static_cast<Z>(k - 1)];
    const Mat3f& gStar = CrystalData.metricGstar;
    const Vec3f r{p.Coef[0], p.Coef[1], p.Coef[2]};
    const float length = std::sqrt(std::max(0.0f, r.dot(gStar * r)));
    const Vec3f rh = length > 0 ? r * (1.0f / length) : r;
    const Vec3f mean = MeanSquaredSu();
    std::vector<std::string> cells;
    for (const auto& a : S.Selection) {
        const float dist = rh.dot(a.Position) - p.Coef[3];
        float su = 0;
        const float norm = rh.dot(gStar * rh);
        if (S.SuSwitch > 0 && norm > 0) {
            const Vec3f t{a.Su(1) * a.Su(1), a.Su(2) * a.Su(2), a.Su(3) * a.Su(3)};
            su = VarianceToSu((QuadraticForm(rh, mean) + QuadraticForm(rh, t)) / norm);
        }
        std::string text = ValueSuTrimmed(dist, su, 3);
        auto point = text.find('.');
        if (point == std::string::npos)
            point = text.find('(');
        const int position = point == std::string::npos ? 5 : static_cast<int>(point) + 1;
        if (position <= 4)
            text = std::string(static_cast<Z>(5 - position), ' ') + text;
        cells.push_back(Text(a.Label, 8) + text);
    }
    WriteCells(cells);
}

void LineDistanceTable(int k) {
    if (k < 1 || k > static_cast<int>(S.Lines.size()))
        return;
    const GeometryLine& l = S.Lines[static_cast<Z>(k - 1)];
    const Mat3f& g = CrystalData.metricG;
    const Mat3f& gStar = CrystalData.metricGstar;
    const Vec3f mean = MeanSquaredSu();
    const Vec3f& u = l.Direction;
    std::vector<std::string> cells;
    for (const auto& a : S.Selection) {
        const Vec3f w = a.Position - l.Centre;
        const float t = w.dot(g * u);
        const float dist = std::sqrt(std::fabs(w.dot(g * w) - t * t));
        float su = 0;
        const float norm = u.dot(gStar * u);
        if (S.SuSwitch > 0 && norm > 0) {
            const Vec3f s{a.Su(1) * a.Su(1), a.Su(2) * a.Su(2), a.Su(3) * a.Su(3)};
            su = VarianceToSu((QuadraticForm(u, mean) + QuadraticForm(u, s)) / norm);
        }
        cells.push_back(Text(a.Label, 8) + "   " + ValueSuTrimmed(dist, su, 3));
    }
    WriteCells(cells);
}

void AtomPlaneDistances() {
    ShowStatus("Calculate distance(s) of the atom(s) from the plane");
    WriteListing("");
    WriteListing(" Distance(s) of the atom(s):");
    WriteSelectionHeading();
    WriteListing(" ... from the plane:");
    const int k = S.SelectedPlanes.empty() ? 0 : S.SelectedPlanes[0];
    ShowPlane(k, 1);
    WriteListing(" ... are the following:");
    WriteListing("");
    PlaneDistanceTable(k);
    WriteListing("");
}

void AtomLineDistances() {
    ShowStatus("Calculate distance(s) of the atom(s) from the line");
    WriteListing("");
    WriteListing(" Distance(s) of the atom(s):");
    WriteSelectionHeading();
    WriteListing(" ... from the line:");
    const int k = S.SelectedLines.empty() ? 0 : S.SelectedLines[0];
    ShowLine(k);
    WriteListing(" ... are the following:");
    LineDistanceTable(k);
    WriteListing("");
}

namespace {

// The angle of two vectors through a metric (radians), the cosine
// clamped.
float VectorAngle(const Vec3f& u, const Mat3f& gu, const Vec3f& v, const Mat3f& gv, const Mat3f& between) {
    const float nu = std::sqrt(std::max(0.0f, u.dot(gu * u))), nv = std::sqrt(std::max(0.0f, v.dot(gv * v)));
    if (!(nu > 0.0f) || !(nv > 0.0f))
        return 0.0f;
    return std::acos(std::clamp(u.dot(between * v) / (nu * nv), -1.0f, 1.0f));
}

// The Monte Carlo s.u. of the angle of two vectors whose components are
// shifted in turn (first vector, then second, component by component).
void AngleWithSu(const Vec3f& u0, const Vec3f& su, const Vec3f& v0, const Vec3f& sv,
                 const std::function<float(const Vec3f&, const Vec3f&)>& angle, float& theta, float& sigma) {
    theta = angle(u0, v0);
    double sum = 0;
    for (int e = 1; e <= kShiftedEvaluations; ++e) {
        Vec3f u = u0, v = v0;
        for (int j = 1; j <= 3; ++j) {
            u(j) = Shifted(u0(j), su(j));
            v(j) = Shifted(v0(j), sv(j));
        }
        AddDeviation(sum, angle(u, v), theta);
    }
    sigma = SuFromSum(sum);
}

Vec3f NormalOf(const GeometryPlane& p) { return {p.Coef[0], p.Coef[1], p.Coef[2]}; }
Vec3f NormalSuOf(const GeometryPlane& p) { return {p.CoefSu[0], p.CoefSu[1], p.CoefSu[2]}; }

} // namespace

void LinePlaneAngle() {
    const int kl = S.SelectedLines.empty() ? 0 : S.SelectedLines[0];
    const int kp = S.SelectedPlanes.empty() ? 0 : S.SelectedPlanes[0];
    if (kl < 1 || kp < 1)
        return;
    WriteListing("");
    WriteListing(" The angle between the line:");
    ShowLine(kl);
    WriteListing(" ... and the plane:");
    ShowPlane(kp, 1);
    const GeometryLine& l = S.Lines[static_cast<Z>(kl - 1)];
    const GeometryPlane& p = S.Planes[static_cast<Z>(kp - 1)];
    const Mat3f& g = CrystalData.metricG;
    const Mat3f& gStar = CrystalData.metricGstar;
    // u holds direct and r reciprocal components: their plain product is
    // the scalar product whatever the cell.
    const Mat3f identity = Mat3f::Identity();
    float theta = 0, sigma = 0;
    AngleWithSu(l.Direction, l.DirectionSu, NormalOf(p), NormalSuOf(p),
                [&](const Vec3f& u, const Vec3f& r) { return VectorAngle(u, g, r, gStar, identity); }, theta, sigma);
    const std::string text = ValueSuTrimmed(theta * kDegrees, sigma * kDegrees, 1);
    S.ResultText = text;
    WriteListing(" ... is = " + text + " degrees");
    WriteListing("");
    ShowStatus("Angle between the line and the plane = " + text + " degrees");
}

void PlanePlaneAngle() {
    if (S.SelectedPlanes.size() < 2)
        return;
    WriteListing("");
    WriteListing(" The angle between the two planes:");
    const GeometryPlane& p1 = S.Planes[static_cast<Z>(S.SelectedPlanes[0] - 1)];
    const GeometryPlane& p2 = S.Planes[static_cast<Z>(S.SelectedPlanes[1] - 1)];
    ShowPlane(S.SelectedPlanes[0], 1);
    ShowPlane(S.SelectedPlanes[1], 1);
    const Mat3f& gStar = CrystalData.metricGstar;
    float theta = 0, sigma = 0;
    AngleWithSu(NormalOf(p1), NormalSuOf(p1), NormalOf(p2), NormalSuOf(p2),
                [&](const Vec3f& u, const Vec3f& v) { return VectorAngle(u, gStar, v, gStar, gStar); }, theta, sigma);
    const std::string text = ValueSuTrimmed(theta * kDegrees, sigma * kDegrees, 1);
    S.ResultText = text;
    WriteListing(" is..." + text.substr(0, 10) + "degrees");
    ShowStatus("Angle between the two planes = " + text + " degrees");
}

void LineLineAngle() {
    if (S.SelectedLines.size() < 2)
        return;
    WriteListing("");
    WriteListing(" The angle between the two lines:");
    ShowLine(S.SelectedLines[0]);
    ShowLine(S.SelectedLines[1]);
    const GeometryLine& l1 = S.Lines[static_cast<Z>(S.SelectedLines[0] - 1)];
    const GeometryLine& l2 = S.Lines[static_cast<Z>(S.SelectedLines[1] - 1)];
    const Mat3f& g = CrystalData.metricG;
    float theta = 0, sigma = 0;
    AngleWithSu(l1.Direction, l1.DirectionSu, l2.Direction, l2.DirectionSu,
                [&](const Vec3f& u, const Vec3f& v) { return VectorAngle(u, g, v, g, g); }, theta, sigma);
    const std::string text = ValueSuTrimmed(theta * kDegrees, sigma * kDegrees, 1);
    S.ResultText = text;
    WriteListing(" ... is = " + text + " degrees");
    WriteListing("");
    ShowStatus("Angle between the two lines = " + text + " degrees");
}

void MeanPoint(const std::string& name, Vec3f& point, Vec3f& su) {
    ShowStatus("Calculate the coordinates of mean point");
    WriteListing("");
    WriteListing(" The coordinates of mean point through the atoms:");
    WriteSelectionHeading();
    WriteListing(" ... is :");
    point = {};
    su = {};
    const Z n = S.Selection.size();
    if (n > 0) {
        for (const auto& a : S.Selection) {
            point = point + a.Position;
            for (int k = 1; k <= 3; ++k)
                su(k) += a.Su(k) * a.Su(k);
        }
        point = point * (1.0f / static_cast<float>(n));
        for (int k = 1; k <= 3; ++k)
            su(k) = std::sqrt(su(k) / static_cast<float>(n));
    }
    WriteListing(" " + Text(name, 4) + F10(point, 5));
    WriteListing("     " + F10(su, 5));
}

void PointBetweenAtoms(float t) {
    if (S.Selection.size() < 2)
        return;
    const auto& a = S.Selection[0];
    const auto& b = S.Selection[1];
    WriteListing("");
    WriteListing(" The coordinates of a point between two atoms:");
    WriteListing(" " + a.Label + "-" + b.Label);
    const Vec3f delta = b.Position - a.Position;
    const float d = std::sqrt(std::max(0.0f, delta.dot(CrystalData.metricG * delta)));
    WriteListing(" (having a distance :" + FormatF(d, 10, 3) + ")");
    WriteListing(" at a distance from the first atom of :" + FormatF(t, 10, 3));
    if (!(d > 0.0f)) {
        // Two atoms at one place give no direction to go.
        WriteListing(" The two atoms coincide: no point between them.");
        return;
    }
    const Vec3f p = a.Position + delta * (t / d);
    Vec3f su;
    for (int k = 1; k <= 3; ++k)
        su(k) = std::sqrt((a.Su(k) * a.Su(k) + b.Su(k) * b.Su(k)) / 2);
    WriteListing(" ... is :");
    WriteListing(" P(x,y,z) :" + F10(p, 4));
    WriteListing(std::string(11, ' ') + F10(su, 4));
}

void ResetGeometryObjects() {
    S.Planes.clear();
    S.Lines.clear();
    S.SelectedLines.clear();
    S.SelectedPlanes.clear();
}

namespace {

void VectorAngleWithMetrics(const VectorWithSu& u, const VectorWithSu& v, const Mat3f& gu, const Mat3f& g,
                            float shiftFactor, float& angle, float& esd) {
    const Vec3f u0{u[0], u[1], u[2]}, v0{v[0], v[1], v[2]};
    const Vec3f su{u[4], u[5], u[6]}, sv{v[4], v[5], v[6]};
    auto evaluate = [&](const Vec3f& a, const Vec3f& b) {
        const float la = std::sqrt(std::max(0.0f, a.dot(gu * a))), lb = std::sqrt(std::max(0.0f, b.dot(g * b)));
        if (!(la > 0.0f) || !(lb > 0.0f))
            return 0.0f;
        return std::acos(std::clamp(a.dot(g * b) / (la * lb), -1.0f, 1.0f));
    };
    const float theta0 = evaluate(u0, v0);
    double sum = 0;
    for (int e = 1; e <= kShiftedEvaluations; ++e) {
        Vec3f a = u0, b = v0;
        for (int j = 1; j <= 3; ++j) {
            a(j) = u0(j) + (SignGeneratorDraw() >= 50000000.0 ? 1.0f : -1.0f) * shiftFactor * su(j);
            b(j) = v0(j) + (SignGeneratorDraw() >= 50000000.0 ? 1.0f : -1.0f) * shiftFactor * sv(j);
        }
        AddDeviation(sum, evaluate(a, b), theta0);
    }
    angle = theta0 * kDegrees;
    esd = SuFromSum(sum) * kDegrees;
}

} // namespace

void VectorAngleEsd(const VectorWithSu& u, const VectorWithSu& v, const Mat3f& g, float& angle, float& esd) {
    VectorAngleWithMetrics(u, v, g, g, kShiftFactor, angle, esd);
}

void VectorAngleEsdTwoMetrics(const VectorWithSu& u, const VectorWithSu& v, const Mat3f& g1, const Mat3f& g2,
                              float& angle, float& esd) {
    VectorAngleWithMetrics(u, v, g1, g2, kShiftFactor, angle, esd);
}

void VectorAngleEsdPrescaled(VectorWithSu& u, VectorWithSu& v, const Mat3f& g, float& angle, float& esd) {
    for (std::size_t k = 4; k < 7; ++k) {
        u[k] *= kShiftFactor;
        v[k] *= kShiftFactor;
    }
    VectorAngleWithMetrics(u, v, g, g, 1.0f, angle, esd);
}

void SignGeneratorStep() { SignGeneratorDraw(); }

void EigenInMetric3(const Mat3f& g1, const Mat3f& g2, const Mat3f& a, std::array<float, 3>& values, Mat3f& e, Mat3f& f,
                    int32_t& status) {
    std::array<double, 3> roots{};
    if (!CubicRoots(a, roots)) {
        status = -1;
        return;
    }
    status = 0;
    for (int i = 1; i <= 3; ++i) {
        const float l = static_cast<float>(roots[static_cast<Z>(i - 1)]);
        values[static_cast<Z>(i - 1)] = l;
        Mat3f d = a;
        for (int k = 1; k <= 3; ++k)
            d(k, k) -= l;
        // The cofactors of row i of A - l I.
        const int j = i % 3 + 1, k = (i + 1) % 3 + 1;
        Vec3f c;
        for (int col = 1; col <= 3; ++col) {
            const int c1 = col % 3 + 1, c2 = (col + 1) % 3 + 1;
            c(col) = d(j, c1) * d(k, c2) - d(j, c2) * d(k, c1);
        }
        const float length = std::sqrt(std::max(0.0f, c.dot(g1 * c)));
        const Vec3f unit = length > 0 ? c * (1.0f / length) : Vec3f{};
        Vec3f w = g1 * unit;
        const float lw = std::sqrt(std::max(0.0f, w.dot(g2 * w)));
        w = lw > 0 ? w * (1.0f / lw) : Vec3f{};
        for (int col = 1; col <= 3; ++col) {
            e(i, col) = unit(col);
            f(i, col) = w(col);
        }
    }
}

void EigenInMetric3Traced(const Mat3f& g1, const Mat3f& g2, const Mat3f& a, std::array<float, 3>& values, Mat3f& e,
                          Mat3f& f) {
    int32_t status = 0;
    EigenInMetric3(g1, g2, a, values, e, f, status);
    if (status != 0 || S.Verbosity <= 4)
        return;
    for (const Mat3f* m : {&e, &f}) {
        WriteListing("");
        for (int i = 1; i <= 3; ++i)
            WriteListing("     " + FormatF((*m)(i, 1), 10, 5) + FormatF((*m)(i, 2), 10, 5) + FormatF((*m)(i, 3), 10, 5));
    }
}

void ShowHelpSection(const std::string& topic) {
    std::ifstream in(S.HelpFileName);
    if (!in.good())
        return;
    std::string wanted = topic;
    const auto first = wanted.find_first_not_of(' ');
    wanted = first == std::string::npos ? std::string() : RightTrimmed(wanted.substr(first));
    for (std::string line; std::getline(in, line);) {
        line = line.substr(0, 80);
        if (line.compare(0, 6, "finish") == 0)
            return;
        const auto start = line.find_first_not_of(' ');
        if (start == std::string::npos || RightTrimmed(line.substr(start)) != wanted)
            continue;
        if (S.HelpSwitch >= 0)
            return;
        WriteListing(" ");
        while (std::getline(in, line)) {
            line = line.substr(0, 80);
            if (line.compare(0, 4, "####") == 0) {
                WriteListing(" ");
                break;
            }
            for (char& c : line)
                if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
                    c = ' ';
            WriteListing(" " + RightTrimmed(line));
        }
        return;
    }
}

void TorsionAngleWithSu(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Vec3f& p4, const Vec3f& s1,
                        const Vec3f& s2, const Vec3f& s3, const Vec3f& s4, const Mat3f& g, const Mat3f& gStar,
                        float& angle, float& su) {
    const Vec3f b1 = p1 - p2, b2 = p2 - p3, b3 = p3 - p4;
    const Vec3f n1 = MetricCrossProduct(g, b3, b2), n2 = MetricCrossProduct(g, b2, b1);
    auto square = [](float x) { return x > -0.001f && x < 0.0f ? 0.0f : x; };
    const float l1 = std::sqrt(std::max(0.0f, square(n1.dot(gStar * n1))));
    const float l2 = std::sqrt(std::max(0.0f, square(n2.dot(gStar * n2))));
    float c = 0;
    if (l1 != 0.0f && l2 != 0.0f) {
        c = n2.dot(gStar * n1) / (l1 * l2);
    } else {
        su = 0;
    }
    float tau = std::acos(std::clamp(c, -1.0f, 1.0f));
    if (MetricCrossProduct(g, b1, b3).dot(b2) < 0.0f)
        tau = -tau;
    angle = tau * kDegrees;
    if (!(su > 0.0f))
        return;
    const float volume = std::sqrt(std::max(0.0f, g.Determinant()));
    // J(v): w -> V (v x w).
    auto jacobian = [&](const Vec3f& v) {
        return Mat3f::FromRows(0, -v(3), v(2), v(3), 0, -v(1), -v(2), v(1), 0) * Mat3f::FromRows(volume, 0, 0, 0, volume,
                                                                                                  0, 0, 0, volume);
    };
    auto diag = [](const Vec3f& s) { return Mat3f::FromRows(s(1) * s(1), 0, 0, 0, s(2) * s(2), 0, 0, 0, s(3) * s(3)); };
    auto spread = [&](const Mat3f& j, const Mat3f& d, const Mat3f& k) { return j * d * k.Transposed(); };
    const Mat3f j1p2 = jacobian(b3), j1p3 = jacobian(p4 - p2), j1p4 = jacobian(b2);
    const Mat3f j2p1 = jacobian(b2), j2p2 = jacobian(p3 - p1), j2p3 = jacobian(b1);
    Mat3f c1 = spread(j1p2, diag(s2), j1p2), c2 = spread(j2p1, diag(s1), j2p1);
    const Mat3f c1b = spread(j1p3, diag(s3), j1p3), c1c = spread(j1p4, diag(s4), j1p4);
    const Mat3f c2b = spread(j2p2, diag(s2), j2p2), c2c = spread(j2p3, diag(s3), j2p3);
    const Mat3f c12a = spread(j1p2, diag(s2), j2p2), c12b = spread(j1p3, diag(s3), j2p3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            c1(i, j) += c1b(i, j) + c1c(i, j);
            c2(i, j) += c2b(i, j) + c2c(i, j);
        }
    auto unit = [&](const Vec3f& w) {
        const float l = std::sqrt(std::max(0.0f, w.dot(gStar * w)));
        return l > 0 ? (gStar * w) * (1.0f / l) : Vec3f{};
    };
    const Vec3f e1 = unit(MetricCrossProduct(g, gStar * n1, b2));
    const Vec3f e2 = unit(MetricCrossProduct(g, b2, gStar * n2));
    const float variance = e1.dot(c1 * e1) / (l1 * l1) + e2.dot(c2 * e2) / (l2 * l2) +
                           2 * (e1.dot((c12a * e2)) + e1.dot(c12b * e2)) / (l1 * l2);
    su = variance > 0 ? std::sqrt(variance) * kDegrees : 0.0f;
}

void TorsionChain() {
    const Z n = S.Selection.size();
    if (n < 4) {
        const std::string text = "Error! Increase the number of atoms!";
        ShowStatus(text);
        WriteListing(text.substr(0, 35));
        return;
    }
    ShowStatus("Calculate torsion angle(s) along the chain of atoms");
    WriteListing("");
    WriteListing(" Torsion angle(s) along the chain of atoms:");
    WriteSelectionHeading();
    WriteListing(" ... are the following:");
    for (Z k = 0; k + 3 < n; ++k) {
        std::vector<std::string> labels;
        for (Z i = k; i < k + 4; ++i)
            labels.push_back(S.Selection[i].Label);
        WriteLabelChain(labels);
        const auto& a = S.Selection;
        float angle = 0, su = S.SuSwitch > 0 ? 1.0f : 0.0f;
        TorsionAngleWithSu(a[k].Position, a[k + 1].Position, a[k + 2].Position, a[k + 3].Position, a[k].Su,
                           a[k + 1].Su, a[k + 2].Su, a[k + 3].Su, CrystalData.metricG, CrystalData.metricGstar, angle,
                           su);
        const std::string text = ValueSuTrimmed(angle, su, 1);
        S.ResultText = text;
        WriteListing(" Angle (degree)= " + text);
    }
}

} // namespace vek
