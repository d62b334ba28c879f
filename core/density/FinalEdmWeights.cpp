#include "core/density/FinalEdmWeights.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/DensityInputs.h"
#include "core/density/EdmWorkArrays.h"
#include "core/density/SigmaAShared.h"
#include "core/maps/Ccp4Maps.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

struct Pearson {
    double n = 0, x = 0, y = 0, xy = 0, xx = 0, yy = 0;
    void Add(double a, double b) { n += 1, x += a, y += b, xy += a * b, xx += a * a, yy += b * b; }
    float Value() const {
        if (n <= 0) return 0;
        const double mx = x / n, my = y / n;
        const double vx = xx / n - mx * mx, vy = yy / n - my * my;
        if (!(vx > 0 && vy > 0)) return 0;
        return static_cast<float>((xy / n - mx * my) / (std::sqrt(vx) * std::sqrt(vy)));
    }
};

} // namespace

void FinalEdmWeightsStep(const FinalEdmCycleArrays& a) {
    auto& ec = EdmControl;
    const int n = a.n;
    const auto& P = *a.P;
    const auto& Fc = *a.Fc;
    double sumP = 0, sumFc = 0;
    for (int i = 1; i <= n; ++i) sumP += P(i), sumFc += Fc(i);
    const double k = sumFc != 0 ? sumP / sumFc : 0.0;
    double dphi = 0, rSum = 0;
    int compared = 0;
    Pearson low;
    for (int i = 1; i <= n; ++i) {
        const float w = (*a.W)(i);
        if (w > 0 && (*a.WPrev)(i) > 0) dphi += sigmaa::AngleDegrees((*a.Phase)(i), (*a.PhasePrev)(i)), ++compared;
        if (w > 0) {
            const double x = std::fabs(P(i)), y = k * std::fabs(Fc(i));
            rSum += std::fabs(x - y);
            const float s2 = (*a.S2)(i);
            if (s2 > 0 && 0.5f / std::sqrt(s2) > 4.0f) low.Add(x, y);
        }
    }
    ec.PhaseShiftMean = compared > 0 ? static_cast<float>(dphi / compared) : 0.0f;
    ec.PhaseShiftCount = compared;
    ec.Rt = sumP != 0 ? static_cast<float>(rSum / sumP) : 0.0f;
    ec.CCAmp = low.Value();

    // Strong (about the largest 80 % of P) and weak reflections.
    double meanEo = 0, meanEc = 0;
    for (int i = 1; i <= n; ++i) meanEo += (*a.EoUsed)(i), meanEc += (*a.EcUsed)(i);
    meanEo = n > 0 ? meanEo / n : 0, meanEc = n > 0 ? meanEc / n : 0;
    std::vector<float> sorted(P.vec().begin(), P.vec().begin() + n);
    std::sort(sorted.begin(), sorted.end(), std::greater<float>());
    const int at = static_cast<int>(0.8 * n);
    const float t = n > 0 ? sorted[static_cast<size_t>(std::clamp(at, 1, n) - 1)] : 0.0f;
    Pearson strong, weak, quality;
    double weakC2 = 0;
    int weakCount = 0;
    for (int i = 1; i <= n; ++i) {
        const double b = meanEo != 0 ? (*a.EoUsed)(i) / meanEo : 0.0, c = meanEc != 0 ? (*a.EcUsed)(i) / meanEc : 0.0;
        if (P(i) >= t) {
            strong.Add(b, c);
            if ((*a.E)(i) > 0.1f) quality.Add(b * b, (*a.W)(i) * (*a.W)(i));
        } else {
            weak.Add(b, c);
            weakC2 += c * c, ++weakCount;
        }
    }
    const double weakMean = weakCount > 0 ? weakC2 / weakCount : 0.0;
    ec.QualityRatio = weakMean != 0 ? static_cast<float>(quality.Value() / weakMean) : 0.0f;
    const float ccStrong = strong.Value(), ccWeak = weak.Value();
    if (ec.EdmCycleIndex == 1) {
        ec.QualityIndex = 0;
        ec.QualityRatioFirst = ec.QualityRatio, ec.CCWeakFirst = ccWeak, ec.CCStrongFirst = ccStrong;
    } else {
        const float den = ec.CCStrongFirst * ec.QualityRatioFirst;
        ec.QualityIndex = den != 0 ? ccStrong * ec.QualityRatio * (ccWeak - ec.CCWeakFirst) / den : 0.0f;
    }
    ec.QualityProduct = ec.Rt != 0 ? ec.QualityRatio * ec.CCAmp / ec.Rt : 0.0f;
}

void FinalEdmWeightsStep(int32_t source) {
    const int n = std::min<int>(ReflectionCounts.nrefl, static_cast<int>(EdmWork.EdmWork2.size()));
    auto& work = EdmWork.EdmWork2; // the amplitude source, copied
    for (int i = 1; i <= n; ++i) work(i) = source == 0 ? Riflessi.fObs(i) : Riflessi.eObs(i);
    FinalEdmCycleArrays a;
    a.P = &work, a.E = &Riflessi.eObs, a.Fc = &Riflessi.fCalc, a.Phase = &Riflessi.phaseCurrent;
    a.PhasePrev = &EdmWork.EdmPhaseCopy, a.W = &Riflessi.phaseWeight, a.WPrev = &EdmWork.DedmRealWork;
    a.S2 = &Riflessi.sinTheta2, a.EoUsed = &EdmWork.EoUsed, a.EcUsed = &EdmWork.EcUsed;
    a.n = n;
    FinalEdmWeightsStep(a);
}

int32_t ReadMrMap() {
    std::string name = DensityInputs.StructureName;
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) name = "struct";
    name += "_mr.map";
    const auto& g = MapGrids.MapGrid;
    WriteListing(ListWrite({static_cast<int>(g[0]), static_cast<int>(g[1]), static_cast<int>(g[2])}));
    std::array<int32_t, 3> fileGrid{};
    std::array<float, 6> cell{};
    int32_t group = 0, failMode = 0, status = 0;
    ccpmapin(name, g, fileGrid, cell, group, failMode, 0, status);
    WriteListing(ListWrite({static_cast<int>(fileGrid[0]), static_cast<int>(fileGrid[1]), static_cast<int>(fileGrid[2])}));
    return status;
}

} // namespace vek
