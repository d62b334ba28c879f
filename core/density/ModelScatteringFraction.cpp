#include "core/density/ModelScatteringFraction.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/SigmaAShells.h"
#include "core/reflections/Wilson.h"
#include "core/util/Listing.h"

namespace vek {

void EstimateSigPSigN(float& result) {
    const auto& R = Riflessi;
    const int n = std::max(ReflectionCounts.nrefl, 0);
    Array1<float> s(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) s(i) = std::sqrt(std::max(R.sinTheta2(i), 0.0f));
    int shells = SigmaAShellCountFor(n);
    Array2<float> windows;
    Array1<float> limits;
    Array1<int> shellOf;
    if (n > 0) SigmaAByShell(windows, limits, shellOf, s, n, shells, 1);
    else shells = 0;
    std::vector<double> W(static_cast<size_t>(shells) + 1, 0.0), A(W), B(W);
    const double c = SymmetryData.latticeMultiplicity > 0 ? SymmetryData.latticeMultiplicity : 1.0;
    for (int i = 1; i <= n; ++i) {
        const int k = shellOf(i);
        if (k < 1 || k > shells) continue;
        const double w = R.phaseCode(i) > 1 ? 1.0 : 2.0;
        const double q = R.epsilon(i) * c;
        W[static_cast<size_t>(k)] += w;
        A[static_cast<size_t>(k)] += w * R.fObs(i) * R.fObs(i) / q;
        B[static_cast<size_t>(k)] += w * R.fCalc(i) * R.fCalc(i) / q;
    }
    double sa = 0, sb = 0;
    for (int k = 1; k <= shells; ++k) {
        const size_t u = static_cast<size_t>(k);
        if (W[u] <= 0) continue; // an empty shell holds 0
        sa += 0.5 * A[u] / W[u], sb += 0.5 * B[u] / W[u];
    }
    if (!(sa > 0)) {
        WriteListing(" sigPsigN: no observed intensity");
        result = 0;
        return;
    }
    result = static_cast<float>(sb / sa);
}

void NormaliseFcalc(Array1<float>& ecalc) { NormaliseAmplitudes(Riflessi.fCalc, ecalc); }

void NormaliseAmplitudes(const Array1<float>& amplitudes, Array1<float>& ecalc) {
    const auto& R = Riflessi;
    const int n = std::max(ReflectionCounts.nrefl, 0);
    const double c = SymmetryData.latticeMultiplicity > 0 ? SymmetryData.latticeMultiplicity : 1.0;
    // The scale only sets the level, which the rescaling below removes; an
    // undetermined (negative) scale is taken as 1.
    const double K = ReflectionCounts.WilsonK > 0 ? ReflectionCounts.WilsonK : 1.0;
    const double B = ReflectionCounts.WilsonB;
    double sumE = 0, sumM = 0;
    for (int i = 1; i <= n; ++i) {
        const double sigma = std::max(InterpolateSumF2(std::sqrt(std::max(R.sinTheta2(i), 0.0f))), 1.0e-20f);
        const double f = amplitudes(i);
        const double e2 = (f * f / c) / (sigma * R.epsilon(i)) * K * std::exp(2.0 * B * R.sinTheta2(i));
        ecalc(i) = static_cast<float>(std::sqrt(std::max(e2, 0.0)));
        const double m = R.multiplicity.allocated() ? R.multiplicity(i) : 1;
        sumE += ecalc(i) * m, sumM += m;
    }
    const double mean = sumM > 0 ? sumE / sumM : 0.0;
    if (!(mean > 0)) {
        for (int i = 1; i <= n; ++i) ecalc(i) = 0;
        if (n > 0) WriteListing(" NormaliseFcalc: no calculated amplitudes");
        return;
    }
    for (int i = 1; i <= n; ++i) ecalc(i) = std::min(static_cast<float>(ecalc(i) * 0.886 / mean), 5.0f);
}

} // namespace vek
