// Cell set-up: reciprocal cell, metric tensors, orthogonalisation matrices
// and the coefficients of sin²θ/λ² (International Tables vol. B, 1.1).
#include "core/crystal/CellSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/crystal/CrystalData.h"
#include "core/util/MathHelpers.h"

namespace vek {

PackingRangeBlock PackingRange;

namespace {

float Clamp1(float c) { return std::max(-1.f, std::min(1.f, c)); }

// Fractionalisation matrix, X along a, Z along c*, and its inverse.
void SetAXMatrices(const float cell[6], float cg, float sg) {
    auto& D = CrystalData;
    Mat3f f;
    f(1, 1) = 1.f / cell[0];
    f(1, 2) = -cg / (cell[0] * sg);
    f(1, 3) = D.recipCell(1) * std::cos(D.recipAnglesFromCos(2));
    f(2, 2) = 1.f / (cell[1] * sg);
    f(2, 3) = D.recipCell(2) * std::cos(D.recipAnglesFromCos(1));
    f(3, 3) = D.recipCell(3);
    D.fracMatrixAX = f;
    D.orthMatrixAX = f.Inverse();
}

} // namespace

std::string CellFault(const float cell[6]) {
    static const char* const kNames[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
    auto number = [](float x) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(x));
        return std::string(text);
    };
    auto shown = [&](int j) { return std::string(kNames[j]) + " = " + number(cell[j]); };
    for (int j = 0; j < 3; ++j) {
        if (!std::isfinite(cell[j]) || cell[j] <= 0.0f) return "cell edge " + shown(j) + " is not a positive number";
        if (cell[j] > kLargestCellEdge)
            return "cell edge " + shown(j) + " is beyond the largest cell a map can hold (" +
                   std::to_string(static_cast<int>(kLargestCellEdge)) + " A)";
    }
    for (int j = 3; j < 6; ++j)
        if (!std::isfinite(cell[j]) || cell[j] <= 0.0f || cell[j] >= 180.0f)
            return "cell angle " + shown(j) + " is not between 0 and 180 degrees";
    const double r = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(cell[3] * r), cb = std::cos(cell[4] * r), cg = std::cos(cell[5] * r);
    if (1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg <= 1.0e-6)
        return "cell angles " + number(cell[3]) + " " + number(cell[4]) + " " + number(cell[5]) +
               " enclose no volume";
    return {};
}

void SetCell(const float p[13]) {
    auto& D = CrystalData;
    for (int k = 1; k <= 6; ++k) D.cellEsd(k) = p[5 + k];
    D.volumeEsd = p[12];
    const float r = MathConstants.DegToRad;
    const float ca = std::cos(p[3] * r), cb = std::cos(p[4] * r), cg = std::cos(p[5] * r);
    const float sa = std::sin(p[3] * r), sb = std::sin(p[4] * r), sg = std::sin(p[5] * r);
    const float cas = (cb * cg - ca) / (sb * sg);
    const float cbs = (ca * cg - cb) / (sa * sg);
    const float cgs = (ca * cb - cg) / (sa * sb);
    const float sas = std::sqrt(1.f - cas * cas), sbs = std::sqrt(1.f - cbs * cbs), sgs = std::sqrt(1.f - cgs * cgs);
    D.recipCell(4) = std::atan2(sas, cas);
    D.recipCell(5) = std::atan2(sbs, cbs);
    D.recipCell(6) = std::atan2(sgs, cgs);
    D.cosRecipAngles(1) = cas;
    D.cosRecipAngles(2) = cbs;
    D.cosRecipAngles(3) = cgs;
    for (int k = 1; k <= 6; ++k) D.cell(k) = p[k - 1];
    const float a = p[0], b = p[1], c = p[2];
    const float as = 1.f / (a * sb * sgs), bs = 1.f / (b * sg * sas), cs = 1.f / (c * sa * sbs);
    D.recipCell(1) = as;
    D.recipCell(2) = bs;
    D.recipCell(3) = cs;
    for (int k = 1; k <= 3; ++k) {
        D.cosRecipClamped(k) = Clamp1(D.cosRecipAngles(k));
        D.recipAnglesFromCos(k) = std::acos(D.cosRecipClamped(k));
    }
    D.volume = 1.f / (as * bs * cs * sas * sbs * sg);
    SetAXMatrices(p, cg, sg);
    // X along a*, Z along c: columns are a, b, c.
    Mat3f o;
    o(1, 1) = a * sb * sgs;
    o(2, 1) = -a * sb * cgs;
    o(3, 1) = a * cb;
    o(2, 2) = b * sa;
    o(3, 2) = b * ca;
    o(3, 3) = c;
    D.orthMatrix = o;
    const Mat3f ot = o.Transposed();
    D.metricG = ot * o;
    Mat3f rb;
    rb(1, 1) = as;
    rb(1, 2) = bs * cgs;
    rb(2, 2) = bs * sgs;
    rb(1, 3) = cs * cbs;
    rb(2, 3) = -cs * sbs * ca;
    rb(3, 3) = 1.f / c;
    D.recipBasis = rb;
    D.metricGstar = rb.Transposed() * rb;
    const Mat3f& gs = D.metricGstar;
    const Mat3f& g = D.metricG;
    D.s2Coefficients(1) = gs(1, 1) / 4;
    D.s2Coefficients(2) = gs(2, 2) / 4;
    D.s2Coefficients(3) = gs(3, 3) / 4;
    D.s2Coefficients(4) = gs(1, 2) / 2;
    D.s2Coefficients(5) = gs(1, 3) / 2;
    D.s2Coefficients(6) = gs(2, 3) / 2;
    D.s2CoefficientsRowOrder(1) = gs(1, 1) / 4;
    D.s2CoefficientsRowOrder(2) = gs(1, 2) / 2;
    D.s2CoefficientsRowOrder(3) = gs(1, 3) / 2;
    D.s2CoefficientsRowOrder(4) = gs(2, 2) / 4;
    D.s2CoefficientsRowOrder(5) = gs(2, 3) / 2;
    D.s2CoefficientsRowOrder(6) = gs(3, 3) / 4;
    const float f43 = 4.f / 3.f;
    D.betaEqFactors(1) = f43 * g(1, 1);
    D.betaEqFactors(2) = f43 * g(1, 2);
    D.betaEqFactors(3) = f43 * g(1, 3);
    D.betaEqFactors(4) = f43 * g(2, 2);
    D.betaEqFactors(5) = f43 * g(2, 3);
    D.betaEqFactors(6) = f43 * g(3, 3);
    D.invEightPiSquared = 1.f / (MathConstants.TwoPi * 2.f * MathConstants.TwoPi);
    const float tp2 = MathConstants.TwoPiSquared;
    D.uToBetaFactors(1) = tp2 * gs(1, 1);
    D.uToBetaFactors(2) = tp2 * gs(2, 2);
    D.uToBetaFactors(3) = tp2 * gs(3, 3);
    D.uToBetaFactors(4) = 2 * tp2 * bs * cs;
    D.uToBetaFactors(5) = 2 * tp2 * as * cs;
    D.uToBetaFactors(6) = 2 * tp2 * as * bs;
    for (int k = 1; k <= 6; ++k) D.betaToUFactors(k) = 1.f / D.uToBetaFactors(k);
    D.cellSetFlag = 1;
}

void SetCellMetrics(const float cell[6]) {
    auto& D = CrystalData;
    for (int k = 0; k < 3; ++k) {
        const float m = std::min(0.5f, 3.f / cell[k]);
        PackingRange.marginLow[k] = m;
        PackingRange.marginHigh[k] = m;
        PackingRange.cells[k] = 1;
    }
    const float r = MathConstants.Pi / 180.f;
    const float ca = std::cos(cell[3] * r), cb = std::cos(cell[4] * r), cg = std::cos(cell[5] * r);
    const float sa = std::sin(cell[3] * r), sb = std::sin(cell[4] * r), sg = std::sin(cell[5] * r);
    const float cosv[3] = {(cb * cg - ca) / (sb * sg), (ca * cg - cb) / (sa * sg), (ca * cb - cg) / (sa * sb)};
    for (int k = 1; k <= 3; ++k) {
        D.cosRecipClamped(k) = Clamp1(cosv[k - 1]);
        D.recipAnglesFromCos(k) = std::acos(D.cosRecipClamped(k));
    }
    D.volume = cell[0] * cell[1] * cell[2] * std::sqrt(sa * sa + sb * sb + sg * sg - 2.f + 2.f * ca * cb * cg);
    D.recipCell(1) = cell[1] * cell[2] * sa / D.volume;
    D.recipCell(2) = cell[0] * cell[2] * sb / D.volume;
    D.recipCell(3) = cell[0] * cell[1] * sg / D.volume;
    SetAXMatrices(cell, cg, sg);
}

Mat3f FractionalFromOrth() {
    float det = 0;
    Mat3f f;
    Invert3(CrystalData.orthMatrix, det, f);
    return f;
}

float ReflectionS2(int h, int k, int l) {
    const auto& D = CrystalData;
    const float as = D.recipCell(1), bs = D.recipCell(2), cs = D.recipCell(3);
    const float fh = static_cast<float>(h), fk = static_cast<float>(k), fl = static_cast<float>(l);
    return (fh * fh * as * as + fk * fk * bs * bs + fl * fl * cs * cs + 2 * fk * fl * bs * cs * D.cosRecipAngles(1) +
            2 * fh * fl * as * cs * D.cosRecipAngles(2) + 2 * fh * fk * as * bs * D.cosRecipAngles(3)) /
           4.f;
}

void InvertParameterBlock(const std::string& /*name*/, float* out, float* in, int& total) {
    for (int k = 0; k < 6; ++k) out[k] = in[k] != 0.f ? 1.f / in[k] : (k < 4 ? 0.f : in[k]);
    int pos = 12;
    for (int k = 1; k <= 6; ++k) {
        const float gv = in[5 + k];
        out[5 + k] = gv;
        const int g = static_cast<int>(gv);
        total += 5 * g;
        for (int grp = 0; grp < g; ++grp, pos += 5) {
            for (int v = 0; v < 5; ++v) out[pos + v] = in[pos + v];
            if (in[pos + 2] != 0.f) {
                out[pos + 2] = 1.f / in[pos + 2];
                in[pos + 2] = out[pos + 2];
            }
        }
    }
}

} // namespace vek
