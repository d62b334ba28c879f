// Unit-cell record, cell geometry (International Tables vol. B, 1.1) and
// the lattice-parameter reports.
#include "core/crystal/UnitCell.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/util/Listing.h"
#include "core/util/NumberFormat.h"

namespace vek {

namespace {
constexpr float kDeg = 0.017453294f;
}

std::array<float, 6> ReciprocalCell(const CellParams& p) {
    const float a = p[0], b = p[1], c = p[2];
    const float ca = std::cos(p[3] * kDeg), cb = std::cos(p[4] * kDeg), cg = std::cos(p[5] * kDeg);
    const float sa = std::sin(p[3] * kDeg), sb = std::sin(p[4] * kDeg), sg = std::sin(p[5] * kDeg);
    const float V = CellVolume(p);
    return {b * c * sa / V, a * c * sb / V, a * b * sg / V, (cb * cg - ca) / (sb * sg), (cg * ca - cb) / (sg * sa),
            (ca * cb - cg) / (sa * sb)};
}

Mat3f CellMetricTensor(const CellParams& p) {
    const float a = p[0], b = p[1], c = p[2];
    const float ca = std::cos(p[3] * kDeg), cb = std::cos(p[4] * kDeg), cg = std::cos(p[5] * kDeg);
    return Mat3f::FromRows(a * a, a * b * cg, a * c * cb, a * b * cg, b * b, b * c * ca, a * c * cb, b * c * ca, c * c);
}

Mat3f ReciprocalMetricTensor(const CellParams& p) {
    const auto r = ReciprocalCell(p);
    return Mat3f::FromRows(r[0] * r[0], r[0] * r[1] * r[5], r[0] * r[2] * r[4], r[0] * r[1] * r[5], r[1] * r[1],
                           r[1] * r[2] * r[3], r[0] * r[2] * r[4], r[1] * r[2] * r[3], r[2] * r[2]);
}

float Determinant3(const Mat3f& m) { return m.Determinant(); }

float CellVolume(const CellParams& p) {
    const float a = p[0], b = p[1], c = p[2];
    const float ca = std::cos(p[3] * kDeg), cb = std::cos(p[4] * kDeg), cg = std::cos(p[5] * kDeg);
    const float abg = a * b * cg, bca = b * c * ca, acb = a * c * cb;
    const float d = a * a * b * b * c * c + 2 * abg * bca * acb - b * b * acb * acb - a * a * bca * bca - c * c * abg * abg;
    return std::sqrt(d);
}

Mat3f OrthMatrix_BstarY(const CellParams& p) {
    const auto r = ReciprocalCell(p);
    const float a = p[0], b = p[1], c = p[2];
    const float ca = std::cos(p[3] * kDeg), cb = std::cos(p[4] * kDeg);
    const float sa = std::sin(p[3] * kDeg), sb = std::sin(p[4] * kDeg);
    Mat3f m;
    m(1, 1) = a * sb;
    m(3, 1) = a * cb;
    m(1, 2) = -b * sa * r[5];
    m(2, 2) = 1.f / r[1];
    m(3, 2) = b * ca;
    m(3, 3) = c;
    return m;
}

Mat3f FracMatrix_BstarY(const CellParams& p) { return OrthMatrix_BstarY(p).Inverse(); }

Mat3f OrthMatrix_CstarZ(const CellParams& p) {
    const auto r = ReciprocalCell(p);
    const float a = p[0], b = p[1], c = p[2];
    const float cb = std::cos(p[4] * kDeg), cg = std::cos(p[5] * kDeg);
    const float sb = std::sin(p[4] * kDeg), sg = std::sin(p[5] * kDeg);
    Mat3f m;
    m(1, 1) = a;
    m(1, 2) = b * cg;
    m(2, 2) = b * sg;
    m(1, 3) = c * cb;
    m(2, 3) = -c * sb * r[3];
    m(3, 3) = 1.f / r[2];
    return m;
}

Mat3f OrthMatrix_AstarX(const CellParams& p) {
    const float a = p[0], b = p[1], c = p[2];
    const float ca = std::cos(p[3] * kDeg), cb = std::cos(p[4] * kDeg), cg = std::cos(p[5] * kDeg);
    const float sa = std::sin(p[3] * kDeg), sb = std::sin(p[4] * kDeg);
    // gamma* from the direct angles (International Tables Vol. B, 1.1.3).
    const float cgs = (ca * cb - cg) / (sa * sb);
    const float sgs = std::sqrt(std::max(0.0f, 1.0f - cgs * cgs));
    Mat3f m;
    m(1, 1) = a * sb * sgs;
    m(2, 1) = -a * sb * cgs;
    m(3, 1) = a * cb;
    m(2, 2) = b * sa;
    m(3, 2) = b * ca;
    m(3, 3) = c;
    return m;
}

Mat3f FracMatrixOfParams(const CellParams& p) {
    const auto r = ReciprocalCell(p);
    const float a = p[0], b = p[1];
    const float cg = std::cos(p[5] * kDeg), sg = std::sin(p[5] * kDeg);
    const float cbs = r[4], cas = r[3];
    return Mat3f::FromRows(1.f / a, -cg / (a * sg), r[0] * cbs, 0, 1.f / (b * sg), r[1] * cas, 0, 0, r[2]);
}

std::array<Mat3f, 6> OrthMatrixDerivatives(const CellParams& p) {
    // M = [a, b cg, c cb; 0, b sg, -c sb cos alpha*; 0, 0, c sb sin alpha*]
    // (1/c* = c sb sin alpha*), differentiated by central differences in
    // double precision.
    const double a = p[0], b = p[1], c = p[2];
    const double al = p[3] * kDeg, be = p[4] * kDeg, ga = p[5] * kDeg;
    auto M = [&](double A, double B, double C, double x, double y, double z) {
        const double ca = std::cos(x), cb = std::cos(y), cg = std::cos(z), sb = std::sin(y), sg = std::sin(z);
        const double cas = (cb * cg - ca) / (sb * sg), sas = std::sqrt(std::max(0.0, 1 - cas * cas));
        std::array<double, 9> m{A, 0, 0, B * cg, B * sg, 0, C * cb, -C * sb * cas, C * sb * sas};
        return m;
    };
    std::array<Mat3f, 6> d{};
    const double h = 1e-6;
    for (int k = 0; k < 6; ++k) {
        double q[6] = {a, b, c, al, be, ga};
        double hp = k < 3 ? h * std::max(1.0, q[k]) : h;
        double qp[6], qm[6];
        for (int i = 0; i < 6; ++i) qp[i] = qm[i] = q[i];
        qp[k] += hp;
        qm[k] -= hp;
        const auto mp = M(qp[0], qp[1], qp[2], qp[3], qp[4], qp[5]);
        const auto mm = M(qm[0], qm[1], qm[2], qm[3], qm[4], qm[5]);
        for (int e = 0; e < 9; ++e) d[static_cast<std::size_t>(k)].a[static_cast<std::size_t>(e)] = static_cast<float>((mp[static_cast<std::size_t>(e)] - mm[static_cast<std::size_t>(e)]) / (2 * hp));
    }
    return d;
}

float DistanceWithEsd(const std::array<float, 6>& cellEsd, const Mat3f& m, const std::array<Mat3f, 6>& dm, const Vec3f& x1,
                      const Vec3f& x2, const Vec3f& s1, const Vec3f& s2, float& esd) {
    const Vec3f delta = x2 - x1;
    const Vec3f v = m * delta;
    const float d = std::sqrt(v.dot(v));
    if (d == 0) {
        esd = 0;
        return 0;
    }
    const Vec3f g = m.Transposed() * v * (1.f / d);
    double var = 0;
    for (int i = 1; i <= 3; ++i) var += static_cast<double>(g(i)) * g(i) * (s1(i) * s1(i) + s2(i) * s2(i));
    for (int k = 0; k < 6; ++k) {
        const float dp = v.dot(dm[static_cast<std::size_t>(k)] * delta) / d;
        const float sp = k < 3 ? cellEsd[static_cast<std::size_t>(k)] : cellEsd[static_cast<std::size_t>(k)] * kDeg;
        var += static_cast<double>(dp) * dp * sp * sp;
    }
    esd = static_cast<float>(std::sqrt(var));
    return d;
}

float CellVolumeEsd(float v, const CellParams& p, const std::array<float, 6>& s) {
    const float a = p[0], b = p[1], c = p[2];
    const float ca = std::cos(p[3] * kDeg), cb = std::cos(p[4] * kDeg), cg = std::cos(p[5] * kDeg);
    const float sa = std::sin(p[3] * kDeg), sb = std::sin(p[4] * kDeg), sg = std::sin(p[5] * kDeg);
    const float A = sa * (ca - cb * cg) * s[3] * kDeg, B = sb * (cb - ca * cg) * s[4] * kDeg, C = sg * (cg - ca * cb) * s[5] * kDeg;
    const double abc = static_cast<double>(a) * b * c;
    const double t1 = static_cast<double>(v) * v * ((s[0] / a) * (s[0] / a) + (s[1] / b) * (s[1] / b) + (s[2] / c) * (s[2] / c));
    const double t2 = abc * abc * abc * abc * (A * A + B * B + C * C) / (static_cast<double>(v) * v);
    return static_cast<float>(std::sqrt(t1 + t2));
}

void CellRecord::SetCellRecord(const CellParams& p) {
    cellParams = p;
    metricTensor = CellMetricTensor(p);
    orthMatrix = OrthMatrix_BstarY(p);
    fracMatrix = FracMatrix_BstarY(p);
}

CellRecord NewCellRecord(const CellParams& p) {
    CellRecord r;
    r.SetCellRecord(p);
    return r;
}

void PrintLatticeParameters(const CellParams& p, const std::array<float, 6>* esd, const std::string& code, int unit) {
    static const char* kLabels[6] = {"a    ", "b    ", "c    ", "alpha", "beta ", "gamma"};
    if (!esd) {
        WriteRecord(unit, " Lattice parameters");
        char buf[64];
        for (int k = 0; k < 6; ++k) {
            std::string line = std::string(9, ' ') + kLabels[k];
            line.resize(19, ' ');
            std::snprintf(buf, sizeof buf, k < 3 ? "%.7f" : "%.4f", p[static_cast<std::size_t>(k)]);
            WriteRecord(unit, line + buf);
        }
        return;
    }
    const float v = CellVolume(p);
    const float sv = CellVolumeEsd(v, p, *esd);
    std::vector<int> items;
    if (code == "CU") items = {0, 6};
    else if (code == "TE" || code == "HE") items = {0, 2, 6};
    else if (code == "OR") items = {0, 1, 2, 6};
    else if (code == "MO") items = {0, 1, 2, 4, 6};
    else items = {0, 1, 2, 3, 4, 5, 6};
    static const int kTabs[4] = {5, 30, 50, 70};
    std::string line;
    int slot = 0;
    for (int it : items) {
        std::string label = it == 6 ? "Volume= " : std::string(kLabels[it]) + "= ";
        const std::string value = it == 6 ? FormatWithEsd(v, sv) : FormatWithEsd(p[static_cast<std::size_t>(it)], (*esd)[static_cast<std::size_t>(it)]);
        const std::size_t col = static_cast<std::size_t>(kTabs[slot] - 1);
        if (line.size() < col) line.resize(col, ' ');
        label.resize(8, ' ');
        line += label + value;
        if (++slot == 4) {
            WriteRecord(unit, line);
            line.clear();
            slot = 0;
        }
    }
    if (!line.empty()) WriteRecord(unit, line);
}

void PrintCellParameters() {
    const auto& D = CrystalData;
    char buf[160];
    if (D.cellEsd(1) > 1e-5f) {
        WriteListing("");
        WriteListing(" Direct cell:");
        std::snprintf(buf, sizeof buf, "     %s%8.3f (%6.3f)  %s%8.3f (%6.3f)  %s%8.3f (%6.3f)", "    a =", D.cell(1), D.cellEsd(1),
                      "    b =", D.cell(2), D.cellEsd(2), "    c =", D.cell(3), D.cellEsd(3));
        WriteListing(buf);
        std::snprintf(buf, sizeof buf, "     %s%8.3f (%6.3f)  %s%8.3f (%6.3f)  %s%8.3f (%6.3f)", "alpha =", D.cell(4), D.cellEsd(4),
                      " beta =", D.cell(5), D.cellEsd(5), "gamma =", D.cell(6), D.cellEsd(6));
        WriteListing(buf);
    } else {
        std::snprintf(buf, sizeof buf, "     %s%8.3f     %s%8.3f     %s%8.3f", "    a =", D.cell(1), "    b =", D.cell(2), "    c =", D.cell(3));
        WriteListing(buf);
        std::snprintf(buf, sizeof buf, "     %s%8.3f     %s%8.3f     %s%8.3f", "alpha =", D.cell(4), " beta =", D.cell(5), "gamma =", D.cell(6));
        WriteListing(buf);
    }
    if (D.volumeEsd > 1e-5f) {
        WriteListing("");
        std::snprintf(buf, sizeof buf, "%sCell volume =%13.2f (%6.3f)", std::string(19, ' ').c_str(), D.volume, D.volumeEsd);
    } else {
        std::snprintf(buf, sizeof buf, "%sCell volume =%13.2f", std::string(19, ' ').c_str(), D.volume);
    }
    WriteListing(buf);
}

} // namespace vek
