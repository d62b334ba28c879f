// Cell metric with uncertainties, input centring and Niggli reduction with
// tolerances.
#include "core/reflections/BravaisLattice.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {

BravaisStateBlock BravaisState;

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;

float Sq(float x) { return std::sqrt(std::max(0.0f, x)); }

Mat3f Abs(const Mat3f& m) {
    Mat3f r;
    for (std::size_t k = 0; k < 9; ++k) r.a[k] = std::fabs(m.a[k]);
    return r;
}

Mat3f Root(const Mat3f& m) {
    Mat3f r;
    for (std::size_t k = 0; k < 9; ++k) r.a[k] = Sq(m.a[k]);
    return r;
}

void Apply(const Mat3f& M) {
    ApplyCellTransform(M);
    BravaisState.P = M * BravaisState.P;
}

// A metric whose cell has no volume or no finite parameters.
bool Degenerate(const Mat3f& G) {
    for (float v : G.a)
        if (!std::isfinite(v)) return true;
    const double d = static_cast<double>(G.Determinant());
    return !(G(1, 1) > 0 && G(2, 2) > 0 && G(3, 3) > 0 && d > 0);
}

// R right, A acute, O obtuse, for an angle (radians) and its uncertainty.
char AngleClass(float angleDeg, float sigmaRad) {
    if (std::fabs(angleDeg - 90.0f) <= sigmaRad * kRadToDeg) return 'R';
    return angleDeg < 90.0f ? 'A' : 'O';
}

void WriteMatrixRows(const Mat3f& M) {
    for (int i = 1; i <= 3; ++i)
        WriteListing(std::string(10, ' ') + FormatF(M(i, 1), 10, 4) + FormatF(M(i, 2), 10, 4) + FormatF(M(i, 3), 10, 4));
}

} // namespace

void Transpose3_Bravais(const Mat3f& A, Mat3f& B) { B = A.Transposed(); }
void TransformMetric(const Mat3f& G, const Mat3f& M, Mat3f& R) { R = M * (G * M.Transposed()); }

void CellFromMetric(const Mat3f& G, std::array<float, 6>& cell, float& volume) {
    cell[0] = Sq(G(1, 1));
    cell[1] = Sq(G(2, 2));
    cell[2] = Sq(G(3, 3));
    auto angle = [](float g, float x, float y) { return std::acos(std::clamp(g / std::sqrt(x * y), -1.0f, 1.0f)) * kRadToDeg; };
    cell[3] = angle(G(2, 3), G(2, 2), G(3, 3));
    cell[4] = angle(G(1, 3), G(1, 1), G(3, 3));
    cell[5] = angle(G(1, 2), G(1, 1), G(2, 2));
    volume = Sq(G.Determinant());
}

void PrintCellFromMetric(const Mat3f& G, float& volume, int unit) {
    std::array<float, 6> c{};
    CellFromMetric(G, c, volume);
    WriteRecord(unit, " " + FormatF(c[0], 10, 3) + FormatF(c[1], 10, 3) + FormatF(c[2], 10, 3));
    WriteRecord(unit, " " + FormatF(c[3], 10, 2) + FormatF(c[4], 10, 2) + FormatF(c[5], 10, 2));
    WriteRecord(unit, " Vol = " + FormatF(volume, 8, 2));
}

void CellMetricSetup(std::array<float, 6>& cell, std::array<float, 6>& u, Mat3f& G, Mat3f& U) {
    for (int k = 3; k < 6; ++k) {
        cell[static_cast<std::size_t>(k)] *= kDegToRad;
        u[static_cast<std::size_t>(k)] *= kDegToRad;
    }
    std::array<float, 3> cs{}, sn{};
    for (int k = 0; k < 3; ++k) {
        const float ang = cell[static_cast<std::size_t>(k + 3)];
        if (std::fabs(ang - 90.0f * kDegToRad) <= u[static_cast<std::size_t>(k + 3)]) {
            cs[static_cast<std::size_t>(k)] = 0.0f;
            sn[static_cast<std::size_t>(k)] = 1.0f;
        } else {
            cs[static_cast<std::size_t>(k)] = std::cos(ang);
            sn[static_cast<std::size_t>(k)] = std::sin(ang);
        }
    }
    const float a = cell[0], b = cell[1], c = cell[2];
    const float ca = cs[0], cb = cs[1], cg = cs[2], sa = sn[0], sb = sn[1], sg = sn[2];
    G = Mat3f::FromRows(a * a, a * b * cg, a * c * cb, a * b * cg, b * b, b * c * ca, a * c * cb, b * c * ca, c * c);
    const float u12 = std::fabs(b * cg * u[0] + a * cg * u[1] - a * b * sg * u[5]);
    const float u13 = std::fabs(c * cb * u[0] + a * cb * u[2] - a * c * sb * u[4]);
    const float u23 = std::fabs(c * ca * u[1] + b * ca * u[2] - b * c * sa * u[3]);
    U = Mat3f::FromRows(2 * a * u[0], u12, u13, u12, 2 * b * u[1], u23, u13, u23, 2 * c * u[2]);
}

void ApplyCellTransform(const Mat3f& M) {
    auto& B = BravaisState;
    B.G = M * (B.G * M.Transposed());
    B.U = Abs(M * (B.U * M.Transposed()));
    B.S = Root(B.U);
    for (const auto& [i, j] : {std::pair{1, 2}, std::pair{1, 3}, std::pair{2, 3}})
        if (std::fabs(B.G(i, j)) <= 3.0f * B.S(i, j)) B.G(i, j) = B.G(j, i) = 0.0f;
    CellFromMetric(B.G, B.cell, B.volume);
}

void CentringTransform() {
    auto& B = BravaisState;
    if (B.centring <= 0) return;
    static const char* const kMessages[] = {"", "Input Cell Type A ", "Input Cell Type B ", "Input Cell Type C ",
                                            "Input Cell Type F ", "Input Cell Type I ", "Input cell Type R "};
    WriteListing(" " + std::string(kMessages[B.centring]));
    if (B.centring == 6 && std::fabs(B.G(1, 1) - B.G(2, 2)) < B.S(1, 1) && std::fabs(B.G(1, 1) - B.G(3, 3)) < B.S(1, 1) &&
        std::fabs(B.G(1, 2) - B.G(1, 3)) < B.S(1, 2) && std::fabs(B.G(1, 2) - B.G(2, 3)) < B.S(1, 2))
        return;
    const float h = 0.5f, t = 1.0f / 3.0f, tt = 2.0f / 3.0f;
    Mat3f M;
    switch (B.centring) {
    case 1: M = Mat3f::FromRows(-1, 0, 0, 0, -h, h, 0, h, h); break;
    case 2: M = Mat3f::FromRows(-h, 0, h, 0, -1, 0, h, 0, h); break;
    case 3: M = Mat3f::FromRows(h, h, 0, h, -h, 0, 0, 0, -1); break;
    case 4: M = Mat3f::FromRows(0, h, h, h, 0, h, h, h, 0); break;
    case 5: M = Mat3f::FromRows(-h, h, h, h, -h, h, h, h, -h); break;
    default: M = Mat3f::FromRows(tt, t, t, -t, t, t, -t, -tt, t); break;
    }
    if (B.centring == 5 || B.centring == 6) WriteMatrixRows(M);
    B.P = M;
    ApplyCellTransform(M);
}

int ShorterAxis(int i, int j) {
    const auto& B = BravaisState;
    return B.G(i, i) - B.G(j, j) > Sq(B.U(i, i) + B.U(j, j)) ? j : i;
}

int CompareMetricElement(int i, int j, float value, float tol) {
    const float x = i <= 0 ? value : BravaisState.G(i, j) - value;
    if (std::fabs(x) <= tol) return 0;
    return x > 0 ? 1 : -1;
}

void ApplyIntTransform(int m11, int m12, int m13, int m21, int m22, int m23, int m31, int m32, int m33) {
    Apply(Mat3f::FromRows(static_cast<float>(m11), static_cast<float>(m12), static_cast<float>(m13), static_cast<float>(m21),
                          static_cast<float>(m22), static_cast<float>(m23), static_cast<float>(m31), static_cast<float>(m32),
                          static_cast<float>(m33)));
}

void PrintIntMatrix3(const Mat3i& M, int unit) {
    for (int i = 1; i <= 3; ++i) WriteRecord(unit, std::string(10, ' ') + FormatI(M(i, 1), 5) + FormatI(M(i, 2), 5) + FormatI(M(i, 3), 5));
}

void NormaliseCell() {
    auto& B = BravaisState;
    // 1. Axes by length.
    const int i = ShorterAxis(1, 2);
    int first = 0, second = 0;
    if (B.G(i, i) - B.G(3, 3) <= Sq(B.U(i, i) + B.U(3, 3))) {
        first = i;
        if (i == 1) second = B.G(2, 2) - B.G(3, 3) > Sq(B.U(2, 2) + B.U(3, 3)) ? 3 : 2;
        else second = B.G(1, 1) - B.G(3, 3) > Sq(B.U(1, 1) + B.U(3, 3)) ? 3 : 1;
    } else {
        first = 3;
        second = i;
    }
    const int third = 6 - first - second;
    Mat3f perm;
    perm(1, first) = 1;
    perm(2, second) = 1;
    perm(3, third) = 1;
    if (!(perm == Mat3f::Identity())) Apply(perm);
    // 2, 3. Signs by the classes of gamma, alpha, beta.
    const std::string key{AngleClass(B.cell[5], B.uncertainties[5]), AngleClass(B.cell[3], B.uncertainties[3]),
                          AngleClass(B.cell[4], B.uncertainties[4])};
    struct Row {
        const char* key;
        int invert;
        int type;
    };
    static const Row kTable[] = {{"RRR", 0, 1},  {"RRA", 1, 1}, {"RRO", 0, 1}, {"RAR", 2, 1}, {"RAA", 3, 1}, {"RAO", 2, 1},
                                 {"ROR", 0, 1},  {"ROA", 1, 1}, {"ROO", 0, 1}, {"ARR", 1, 1}, {"ARA", 1, 1}, {"ARO", 2, 1},
                                 {"AAR", 2, 1},  {"AAA", 0, -1}, {"AAO", 2, 1}, {"AOR", 1, 1}, {"AOA", 1, 1}, {"AOO", 3, -1},
                                 {"ORR", 0, 1},  {"ORA", 3, 1}, {"ORO", 0, 1}, {"OAR", 3, 1}, {"OAA", 3, 1}, {"OAO", 1, -1},
                                 {"OOR", 0, 1},  {"OOA", 2, -1}, {"OOO", 0, 1}};
    for (const Row& r : kTable) {
        if (key != r.key) continue;
        if (r.invert != 0) {
            Mat3f M = Mat3f::Identity();
            M(r.invert, r.invert) = -1;
            Apply(M);
        }
        B.cellType = r.type;
        break;
    }
    // 4. Equal lengths.
    B.equalLengths = 0;
    if (std::fabs(B.cell[0] - B.cell[1]) <= std::sqrt(2.0f) * B.uncertainties[0]) B.equalLengths += 1;
    if (std::fabs(B.cell[1] - B.cell[2]) <= std::sqrt(2.0f) * B.uncertainties[1]) B.equalLengths += 2;
}

int ReduceEqualLengths() {
    auto& B = BravaisState;
    const Mat3f& G = B.G;
    const Mat3f& U = B.U;
    if (B.equalLengths == 1) {
        if (std::fabs(G(2, 3)) - std::fabs(G(1, 3)) > Sq(U(2, 3) + U(1, 3))) {
            Apply(Mat3f::FromRows(0, -1, 0, -1, 0, 0, 0, 0, -1));
            return 1;
        }
    } else if (B.equalLengths == 2) {
        if (std::fabs(G(1, 3)) - std::fabs(G(1, 2)) > Sq(U(1, 3) + U(1, 2))) {
            Apply(Mat3f::FromRows(-1, 0, 0, 0, 0, -1, 0, -1, 0));
            return 1;
        }
    } else if (B.equalLengths == 3) {
        std::array<float, 3> x{std::fabs(G(2, 3)), std::fabs(G(1, 3)), std::fabs(G(1, 2))};
        // x1 = |G23| belongs to axis a, x2 = |G13| to b, x3 = |G12| to c.
        std::array<int, 3> axis{1, 2, 3};
        const float t12 = Sq(U(2, 3) + U(1, 3)), t23 = Sq(U(1, 3) + U(1, 2));
        bool exchanged = false;
        for (bool again = true; again;) {
            again = false;
            if (x[0] - x[1] > t12) {
                std::swap(x[0], x[1]);
                std::swap(axis[0], axis[1]);
                again = exchanged = true;
            }
            if (x[1] - x[2] > t23) {
                std::swap(x[1], x[2]);
                std::swap(axis[1], axis[2]);
                again = exchanged = true;
            }
        }
        Mat3f M;
        for (int r = 1; r <= 3; ++r) M(r, axis[static_cast<std::size_t>(r - 1)]) = -1;
        Apply(M);
        return exchanged ? 1 : 0;
    }
    return 0;
}

int ReduceBoundary() {
    auto& B = BravaisState;
    const Mat3f& G = B.G;
    const Mat3f& U = B.U;
    const float x5 = std::fabs(std::fabs(G(2, 3)) - G(2, 2) / 2) - Sq(U(2, 2) / 4 + U(2, 3));
    const float x6 = std::fabs(std::fabs(G(1, 3)) - G(1, 1) / 2) - Sq(U(1, 1) / 4 + U(1, 3));
    const float x7 = std::fabs(std::fabs(G(1, 2)) - G(1, 1) / 2) - Sq(U(1, 1) / 4 + U(1, 2));
    const int which = x5 <= 0 ? 5 : (x6 <= 0 ? 6 : (x7 <= 0 ? 7 : 0));
    if (which == 0) return 0;
    if (B.cellType < 0) {
        if (which == 5 && G(1, 2) - 2 * G(1, 3) > Sq(U(1, 2) + 4 * U(1, 3))) {
            Apply(Mat3f::FromRows(-1, 0, 0, 0, -1, 0, 0, -1, 1));
            return 1;
        }
        if (which == 6 && G(1, 2) - 2 * G(2, 3) > Sq(U(1, 2) + 4 * U(2, 3))) {
            Apply(Mat3f::FromRows(-1, 0, 0, 0, -1, 0, -1, 0, 1));
            return 1;
        }
        if (which == 7 && G(1, 3) - 2 * G(2, 3) > Sq(U(1, 3) + 4 * U(2, 3))) {
            Apply(Mat3f::FromRows(-1, 0, 0, -1, 1, 0, 0, 0, -1));
            return 1;
        }
    } else {
        if (which == 5 && std::fabs(G(1, 2)) > B.S(1, 2)) {
            Apply(Mat3f::FromRows(1, 0, 0, 0, -1, 0, 0, -1, -1));
            return 1;
        }
        if (which == 6 && std::fabs(G(1, 2)) > B.S(1, 2)) {
            Apply(Mat3f::FromRows(-1, 0, 0, 0, 1, 0, -1, 0, -1));
            return 1;
        }
        if (which == 7 && std::fabs(G(1, 3)) > B.S(1, 3)) {
            Apply(Mat3f::FromRows(-1, 0, 0, -1, -1, 0, 0, 0, 1));
            return 1;
        }
    }
    return 0;
}

int ReduceSumBoundary() {
    auto& B = BravaisState;
    if (B.cellType < 0) return 0;
    const Mat3f& G = B.G;
    const Mat3f& U = B.U;
    const float sum = std::fabs(G(1, 2)) + std::fabs(G(1, 3)) + std::fabs(G(2, 3));
    if (std::fabs(sum - (G(1, 1) + G(2, 2)) / 2) > Sq(U(1, 2) + U(1, 3) + U(2, 3) + (U(1, 1) + U(2, 2)) / 4)) return 0;
    const float y = 2 * (std::fabs(G(1, 2)) + std::fabs(G(1, 3))) - G(1, 1);
    const float ty = Sq(U(1, 1) + 4 * (U(1, 2) + U(1, 3)));
    if (y < -ty && std::fabs(y) - ty >= ty / 100) {
        Apply(Mat3f::FromRows(-1, 0, 0, 0, -1, 0, -1, -1, -1));
        return 1;
    }
    return 0;
}

bool BravaisLattice() {
    auto& B = BravaisState;
    const auto& X = CrystalData;
    B.Reset();
    B.title = std::string("Bravais lattice determination") + std::string(11, ' ');
    B.cellType = -1;
    // Set-up of the metric.
    static constexpr int kCentring[] = {0, 0, 1, 2, 3, 5, 4, 6};
    B.centring = latticeType >= 1 && latticeType <= 7 ? kCentring[latticeType] : 0;
    for (int k = 0; k < 6; ++k) B.cell[static_cast<std::size_t>(k)] = X.cell(static_cast<std::size_t>(k + 1));
    if (X.cellEsd(1) > 0) {
        for (int k = 0; k < 6; ++k) B.uncertainties[static_cast<std::size_t>(k)] = X.cellEsd(static_cast<std::size_t>(k + 1));
        B.sigmasGiven = 1;
    } else {
        for (int k = 0; k < 6; ++k) B.uncertainties[static_cast<std::size_t>(k)] = B.cell[static_cast<std::size_t>(k)] / 1000.0f;
        B.sigmasGiven = 0;
    }
    std::array<float, 6> cell = B.cell;
    CellMetricSetup(cell, B.uncertainties, B.G, B.U);
    if (Degenerate(B.G)) {
        ShowMessage("ERROR", "The cell has no volume: the Bravais lattice cannot be determined.", 8);
        return false;
    }
    B.S = Root(B.U);
    B.P = Mat3f::Identity();
    B.G0 = B.G;
    CellFromMetric(B.G, B.cell, B.volume);
    WriteListing("");
    CentringTransform();
    // Reduction passes.
    for (int pass = 1;; ++pass) {
        if (pass >= 20) {
            WriteListing(" too many retry!!! solution aborted...");
            return false;
        }
        NormaliseCell();
        const float s = -static_cast<float>(B.cellType);
        const Mat3f& G = B.G;
        const Mat3f& U = B.U;
        if (G(2, 2) / 2 - s * G(2, 3) < -Sq(U(2, 2) / 4 + U(2, 3))) {
            Apply(Mat3f::FromRows(1, 0, 0, 0, 1, 0, 0, -s, 1));
            continue;
        }
        if (G(1, 1) / 2 - s * G(1, 3) < -Sq(U(1, 1) / 4 + U(1, 3))) {
            Apply(Mat3f::FromRows(1, 0, 0, 0, 1, 0, -s, 0, 1));
            continue;
        }
        if (G(1, 1) / 2 - s * G(1, 2) < -Sq(U(1, 1) / 4 + U(1, 2))) {
            Apply(Mat3f::FromRows(1, 0, 0, -s, 1, 0, 0, 0, 1));
            continue;
        }
        if (B.cellType > 0 &&
            (G(1, 1) + G(2, 2)) / 2 - (std::fabs(G(2, 3)) + std::fabs(G(1, 3)) + std::fabs(G(1, 2))) <
                -Sq(U(1, 1) / 4 + U(2, 2) + U(1, 2) + U(1, 3) + U(2, 3))) {
            Apply(Mat3f::FromRows(1, 0, 0, 0, 1, 0, 1, 1, 1));
            continue;
        }
        if (ReduceEqualLengths() != 0) continue;
        if (ReduceBoundary() != 0) continue;
        if (ReduceSumBoundary() != 0) continue;
        break;
    }
    // Report.
    B.reducedCell = B.cell;
    B.reducedP = B.P;
    WriteListing(std::string(22, ' ') + "***   Cell parameters analysis   ***");
    WriteListing("");
    WriteListing("");
    WriteListing(" " + B.title);
    WriteListing("");
    WriteListing(" Primitive Reduced Cell (Niggli Cell):");
    WriteListing(std::string(5, ' ') + "    a =" + FormatF(B.cell[0], 8, 3) + std::string(5, ' ') + "    b =" +
                 FormatF(B.cell[1], 8, 3) + std::string(5, ' ') + "    c =" + FormatF(B.cell[2], 8, 3));
    WriteListing(std::string(5, ' ') + "alpha =" + FormatF(B.cell[3], 8, 3) + std::string(5, ' ') + " beta =" +
                 FormatF(B.cell[4], 8, 3) + std::string(5, ' ') + "gamma =" + FormatF(B.cell[5], 8, 3));
    WriteListing(std::string(5, ' ') + "Cell volume =" + FormatF(B.volume, 13, 2));
    WriteListing(" " + std::string(12, ' '));
    WriteListing(" Transformation Matrix from the Input Cell to the Niggli Cell");
    WriteMatrixRows(B.P);
    HigherSymmetryCells(B.sigmasGiven);
    WriteListing("");
    WriteListing(std::string(78, '+'));
    return true;
}

} // namespace vek
