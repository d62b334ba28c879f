#include "core/density/FreeLunchWeights.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/DensityInputs.h"
#include "core/density/ExtendSigmaA.h"
#include "core/density/ExtendedAmplitudes.h"
#include "core/density/WeightChannelling.h"
#include "core/density/WilsonShells.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

void TraceLine(const char* label, int32_t count, float mean) {
    if (DensityInputs.WeightTrace < 1) return;
    WriteListing(FortranWrite("(A,I12,2F8.2)", {std::string(label), count, count > 0 ? 1.0f : 0.0f, mean}));
}

} // namespace

void FreeLunchWeights(int32_t nLast, float chope, int32_t nFirstPass, int32_t cycle, int32_t nInternal) {
    auto& R = Riflessi;
    const int32_t n = std::max(ReflectionCounts.nrefl, 0);
    nLast = std::min<int32_t>(nLast, static_cast<int32_t>(std::min({R.fCalc.size(), R.eObs.size(), R.phaseWeight.size()})));
    if (nLast < 1) return;
    // 1-2. Weak amplitudes cut, the others matched to the Wilson distribution.
    const float tau = ZeroWeakCalculatedE(R.fCalc, 1, nLast);
    std::vector<int32_t> kept;
    for (int32_t i = 1; i <= nLast; ++i)
        if (R.fCalc(U(i)) >= tau) kept.push_back(i);
    const auto m = static_cast<int32_t>(kept.size());
    if (m > 0) {
        auto& H = HistoStuff.HistoE;
        if (!H.allocated()) H.Allocate(m, 0.0f);
        else if (H.size() < U(m)) H.resize(U(m), 0.0f);
        for (int32_t k = 1; k <= m; ++k) H(U(k)) = R.fCalc(U(kept[U(k) - 1]));
        EqualCountShellLimits(m);
        for (int32_t k = 1; k <= m; ++k) R.fCalc(U(kept[U(k) - 1])) = H(U(k));
    }
    // 3-4. The measured reflections.
    const int32_t nMeasured = std::min(n, nLast);
    double sw = 0, swf = 0;
    for (int32_t i = 1; i <= nMeasured; ++i) {
        float w = BesselRatio(chope * R.eObs(U(i)) * R.fCalc(U(i)));
        if (w < 0.001f) w = 0.0f;
        R.phaseWeight(U(i)) = w;
        sw += w, swf += static_cast<double>(w) * R.fCalc(U(i));
    }
    auto& T = TargetHistogram;
    T.sumInt = sw > 0 ? static_cast<float>(swf / sw) : 0.0f;
    TraceLine("Occhio1", nMeasured, T.sumInt);
    if (ReflectionCounts.numbgen == 0 || nLast <= n) return;
    // 6. The generated amplitudes damped; D per generated reflection.
    Array1<float> spread(U(nLast - n), 0.0f);
    ExtendSigmaA(R.fCalc, nLast, spread);
    // 7. Their weights by group.
    if (R.sigmaF.size() < U(nLast)) R.sigmaF.resize(U(nLast), 0.0f);
    auto group = [&](int32_t from, int32_t to, bool boosted) {
        double gw = 0, gwf = 0;
        for (int32_t i = from; i <= to; ++i) {
            const float fc = R.fCalc(U(i));
            const float u = chope * fc * fc, d = spread(U(i - n));
            R.sigmaF(U(i)) = d != 0 ? u / d : 0.0f;
            const float w = boosted ? std::min(1.0f, 1.5f * BesselRatio(u)) : BesselRatio(u);
            R.phaseWeight(U(i)) = w;
            gw += w, gwf += static_cast<double>(w) * fc;
        }
        T.sumExt = gw > 0 ? static_cast<float>(gwf / gw) : 0.0f;
        TraceLine("Occhio2", std::max(to - from + 1, 0), T.sumExt);
    };
    if (cycle > nFirstPass) {
        const int32_t split = std::min(n + std::max(nInternal, 0), nLast);
        group(n + 1, split, false);
        group(split + 1, nLast, true);
    } else {
        group(n + 1, nLast, false);
    }
}

} // namespace vek
