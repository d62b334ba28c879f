#include "core/refine/ReflectionLimits.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/RiflessiNew.h"
#include "core/refine/LsqRun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vek {

namespace {

using Z = std::size_t;

bool IndexSlot(Z n) { return n >= 8 && n <= 10; }

} // namespace

void ReflectionIndexLimits(int32_t mode, LimitRangeSet& limits) {
    constexpr Z nq = LimitRangeSet::Quantities;
    for (Z n = 1; n <= nq; ++n) {
        limits.Min(n) = 10000.0f;
        limits.Max(n) = -10000.0f;
    }
    auto& D = DataLimits;
    if (mode == 1)
        for (Z c = 1; c <= 3; ++c) {
            D.EquivIndexMin(c) = 10000;
            D.EquivIndexMax(c) = -10000;
        }
    const auto& N = RiflessiNew;
    const auto& G = SymmetryData;
    const double lambda = CrystalData.wavelength;
    const bool model = LsqRun.RFactor > 0 && LsqRun.RFactor < 100;
    const double k = std::fabs(LsqRun.ScaleFactor);
    const int64_t count = std::min<int64_t>(ReflectionCounts.NStored, N.Capacity());
    double v[nq + 1];
    for (int64_t i = 1; i <= count; ++i) {
        const Z ii = static_cast<Z>(i);
        const int h = N.RnIndices(1, ii), kk = N.RnIndices(2, ii), l = N.RnIndices(3, ii);
        if (mode == 1)
            for (int p = 1; p <= G.generalPositionCount; ++p) {
                const auto& R = G.rot(p);
                for (int c = 1; c <= 3; ++c) {
                    const int32_t e = std::abs(h * R(1, c) + kk * R(2, c) + l * R(3, c));
                    D.EquivIndexMin(static_cast<Z>(c)) = std::min(D.EquivIndexMin(static_cast<Z>(c)), e);
                    D.EquivIndexMax(static_cast<Z>(c)) = std::max(D.EquivIndexMax(static_cast<Z>(c)), e);
                }
            }
        const int32_t flag = N.RnReflTag(ii);
        if ((mode == 2 && flag != 0) || (mode == 3 && flag == 1)) continue;
        const double s2 = N.RnS2(ii);
        const double s = std::sqrt(std::max(0.0, s2));
        const double fo = N.RnFObs(ii);
        const double fcs = model ? k * N.RnFCalc(ii) : 0.0;
        const double x = lambda * s;
        v[1] = s2;
        v[2] = lambda > 0.2 && lambda < 2.5 && x <= 1 ? 2 * std::asin(x) * 180 / M_PI : 0;
        v[3] = s > 0 ? 0.5 / s : 0;
        v[4] = fo;
        v[5] = fcs;
        v[6] = model ? (fcs != 0 ? fo / fcs : NAN) : 0;
        v[7] = model ? (fo != 0 ? std::fabs(fo - fcs) / fo : NAN) : 0;
        v[8] = h;
        v[9] = kk;
        v[10] = l;
        v[11] = model ? (fo + 2 * fcs) / 3 : 0;
        v[12] = model ? (N.RnValue2(ii) + 2 * fcs * fcs) / 3 : 0;
        v[13] = N.RnValue2(ii);
        v[14] = s;
        for (Z n = 1; n <= nq; ++n) {
            if (std::isnan(v[n])) continue;
            limits.Min(n) = std::min(limits.Min(n), static_cast<float>(v[n]));
            limits.Max(n) = std::max(limits.Max(n), static_cast<float>(v[n]));
        }
    }
    for (Z n = 1; n <= nq; ++n) {
        if (IndexSlot(n)) continue;
        limits.Min(n) -= 0.001f * limits.Min(n);
        limits.Max(n) = n == 5 ? 2 * limits.Max(n) : limits.Max(n) + 0.001f * limits.Max(n);
    }
}

void InitialiseDataLimits() {
    auto& D = DataLimits;
    if (D.LimitsInitialised != 0) return;
    D.LimitCode.assign(LimitRangeSet::Quantities, -1);
    D.OmitClass.assign(DataLimitsBlock::OmitClasses, -1);
    D.OmitCount = 0;
    ReflectionIndexLimits(1, D.Observed);
    ReflectionIndexLimits(3, D.User);
    D.LimitsInitialised = 1;
}

void RecomputeDataLimits() {
    ReflectionIndexLimits(1, DataLimits.Observed);
    ReflectionIndexLimits(3, DataLimits.User);
    ReflectionIndexLimits(2, DataLimits.Working);
}

} // namespace vek
