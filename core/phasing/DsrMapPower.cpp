#include "core/phasing/DsrMapPower.h"

#include <algorithm>
#include <cmath>

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

void ChooseMapPower(DsrContext& ctx, float* map, int64_t points, bool keepFirstSigma) {
    const auto& S = ctx.Settings;
    auto& C = ctx.Cycle;
    if (S.SizeClass <= 3) {
        ctx.MapPower = 1.3f;
        return;
    }
    const int32_t h = S.HeaviestZ;
    const int32_t cls = S.SizeClass;
    // The supercycle is the first of its stage (never with no cycles per stage).
    const bool firstOfStage = C.CyclesPerStage >= 1 && C.SupercycleNumber % C.CyclesPerStage == 1;
    float p = 1.3f;
    if (S.MadFlag == 0) {
        if (S.LowResolution == 0) p = (h <= 20 && cls == 4) ? 1.5f : 1.3f;
        else if (S.LowResolution == 1 && S.HeavyAtomCount > 0 && h <= 20 && firstOfStage) p = 2.0f;
    } else if (S.LowResolution == 0) {
        p = h <= 20 ? 1.5f : 1.3f;
    } else if (h <= 20 && (firstOfStage || S.ProteinFraction > 0.8f)) {
        const float r = S.SecondHeaviestZ > 0 ? static_cast<float>(h) / static_cast<float>(S.SecondHeaviestZ) : 2.0f;
        p = r < 2.0f ? 2.0f : std::min(r, 2.5f);
    }
    ctx.MapPower = p;
    // Statistics of the current map.
    double sum = 0, sum2 = 0;
    float top = points > 0 ? map[0] : 0.0f;
    for (int64_t i = 0; i < points; ++i) {
        sum += map[i];
        sum2 += static_cast<double>(map[i]) * map[i];
        top = std::max(top, map[i]);
    }
    const double mean = points > 0 ? sum / static_cast<double>(points) : 0.0;
    const float sigma =
        points > 0 ? static_cast<float>(std::sqrt(std::max(0.0, sum2 / static_cast<double>(points) - mean * mean))) : 0.0f;
    const float q = sigma > 0 ? top / sigma : 0.0f;
    const float e = h <= 20 ? (cls < 6 ? 100.0f : 150.0f) : (S.MadFlag != 0 ? 50.0f : (cls < 6 ? 75.0f : 50.0f));
    if (ctx.DsrIteration == 1) {
        const int32_t L = h >= 20 ? C.CyclesPerStage : 1;
        if (C.SupercycleNumber <= L && S.MadFlag == 0) {
            if (S.RecomputeTrial == 0 && q > e) ctx.MapPower = 0.5f;
            if (S.RecomputeTrial > 0 && S.LowResolution == 1 && q > e) ctx.MapPower = 0.5f;
        }
    }
    if (S.RecomputeTrial > 0 && h < 20 && ctx.DsrIteration == 1 && firstOfStage && cls >= 5) ctx.MapPower = 2.0f;
    float sigma1 = 0;
    if (ctx.DsrIteration == 1 && C.SupercycleNumber == 1) {
        C.FirstSigma = q;
        ctx.FirstSigmaValue = sigma;
        sigma1 = sigma;
    } else if (keepFirstSigma) {
        sigma1 = ctx.FirstSigmaValue;
    }
    // Clipping switch and the iteration from which it applies.
    const int32_t usual = ((cls >= 5 && h < 20) || S.HeavyAtomCount == 0) ? 0 : 1;
    int32_t k = 3;
    if (S.LowResolution == 0 && sigma1 > 175.0f) {
        k = 1;
        C.ClipSwitch = usual;
    } else if (S.LowResolution == 1) {
        C.ClipSwitch = ((cls <= 5 || h >= 20) && S.HeavyAtomCount != 0) ? 1 : 0;
    } else {
        C.ClipSwitch = usual;
    }
    if (S.RecomputeTrial > 0) C.ClipSwitch = 0;
    if (ctx.DsrIteration > 20) C.ClipSwitch = 1;
    if (h >= 20 && C.SupercycleNumber == 8 && ctx.DsrIteration < 8) {
        C.ClipSwitch = 1;
        k = 1;
    }
    if (S.TraceDsr > 0)
        WriteListing(" STD =" + FormatF(ctx.MapPower, 7, 2) + FormatF(q, 7, 2) + FormatF(sigma, 7, 2));
    const float power = ctx.MapPower;
    const bool clip = C.ClipSwitch == 1 && k <= ctx.DsrIteration && sigma > 0;
    const float A = S.AtomsPerAsu;
    for (int64_t i = 0; i < points; ++i) {
        const float v = map[i];
        if (v < 1e-8f) {
            map[i] = 0.0f;
            continue;
        }
        float w = std::pow(v, power);
        if (clip && w / sigma > 50.0f)
            w = sigma1 < 150.0f ? 150.0f * sigma : std::sqrt((A / 125.0f) * 3.0f * 50.0f * sigma * w);
        map[i] = w;
    }
}

} // namespace vek
