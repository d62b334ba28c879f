#include "core/density/ExtendSigmaA.h"

#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/SigmaACycles.h"
#include "core/reflections/SigmaAShells.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vek {

void ExtendSigmaA(Array1<float>& ec, int32_t ntot, Array1<float>& denominator) {
    const auto& R = Riflessi;
    const int32_t nobs = ReflectionCounts.nrefl;
    const float lattice = std::max(1.0f, SymmetryData.latticeMultiplicity);
    // Shells of the measured reflections.
    Array1<float> s(static_cast<std::size_t>(std::max(nobs, 1)));
    for (int32_t i = 1; i <= nobs; ++i) s(i) = std::sqrt(std::max(0.0f, R.sinTheta2(i)));
    int shells = SigmaAShellCountFor(nobs);
    Array2<float> windows;
    Array1<float> limits;
    Array1<int> shellOf;
    if (nobs > 0) SigmaAByShell(windows, limits, shellOf, s, nobs, shells, 1);
    else shells = 0;
    const auto ns = static_cast<std::size_t>(std::max(shells, 0)) + 1;
    std::vector<double> count(ns), sumS2(ns), mean(ns), v(ns), eo2(ns), ec2(ns), eoec(ns);
    for (int32_t i = 1; i <= nobs; ++i) {
        const int j = shellOf(i);
        if (j < 1 || j > shells) continue;
        const double c = R.phaseCode(i) <= 1 ? 2.0 : 1.0;
        count[static_cast<std::size_t>(j)] += 1;
        sumS2[static_cast<std::size_t>(j)] += R.sinTheta2(i);
        mean[static_cast<std::size_t>(j)] += c * R.fObs(i) * R.fObs(i) / (std::max(R.epsilon(i), 1.0e-6f) * lattice);
    }
    for (std::size_t j = 1; j < ns; ++j)
        if (count[j] > 0) mean[j] /= count[j];
    for (int32_t i = 1; i <= nobs; ++i) {
        const int j = shellOf(i);
        if (j < 1 || j > shells) continue;
        const auto jj = static_cast<std::size_t>(j);
        const double m = static_cast<double>(std::max(R.epsilon(i), 1.0e-6f)) * lattice * mean[jj];
        const double sigmaE = m > 0 ? R.sigmaF(i) / std::sqrt(m) : 0.0;
        const double o2 = static_cast<double>(R.eObs(i)) * R.eObs(i), c2 = static_cast<double>(ec(i)) * ec(i);
        v[jj] += 1.0 + sigmaE * sigmaE;
        eo2[jj] += o2;
        ec2[jj] += c2;
        eoec[jj] += o2 * c2;
    }
    // SigmaA of the shells that hold reflections, relative to the first of them.
    std::vector<double> x, y;
    double sumSigmaA = 0, v1 = 0;
    for (std::size_t j = 1; j < ns; ++j) {
        if (count[j] <= 0) continue;
        v[j] /= count[j], eo2[j] /= count[j], ec2[j] /= count[j], eoec[j] /= count[j];
        if (v1 == 0) v1 = v[j];
        const double rel = v[j] / v1;
        const double r = eo2[j] > 0 && ec2[j] > 0 ? eoec[j] / (eo2[j] * ec2[j]) : 0.0;
        const double sigmaA = rel < r ? std::sqrt(r - rel) : 0.0;
        sumSigmaA += sigmaA;
        x.push_back(std::sqrt(sumS2[j] / count[j]));
        y.push_back(std::min(sigmaA, 0.8));
    }
    auto& L = SigmaALine;
    const double n = static_cast<double>(x.size());
    double sx = 0, sxx = 0, sy = 0, sxy = 0;
    for (std::size_t j = 0; j < x.size(); ++j) sx += x[j], sxx += x[j] * x[j], sy += y[j], sxy += x[j] * y[j];
    const double d = n * sxx - sx * sx;
    if (x.size() >= 2 && std::fabs(d) > 1.0e-12 * std::max(1.0, n * sxx)) {
        L.Slope = static_cast<float>((n * sxy - sx * sy) / d);
        L.Intercept = static_cast<float>((sy * sxx - sx * sxy) / d);
    } else {
        L.Slope = 0.0f;
        L.Intercept = n > 0 ? static_cast<float>(sy / n) : 0.0f;
    }
    L.MeanSigmaA = n > 0 ? static_cast<float>(sumSigmaA / n) : 0.0f;
    if (ReflectionCounts.PhasesPresent == 1) WriteListing(FortranWrite("(' SIGMAA:  <sigmaa>= ',F5.2)", {L.MeanSigmaA}));
    for (int32_t i = nobs + 1; i <= ntot; ++i) {
        const float sigmaA = std::clamp(L.Intercept + L.Slope * std::sqrt(std::max(0.0f, R.sinTheta2(i))), 0.0f, 0.8f);
        denominator(static_cast<std::size_t>(i - nobs)) = std::sqrt(0.75f * std::numbers::pi_v<float> * (1.0f - sigmaA * sigmaA));
        ec(i) = std::sqrt(std::max(0.0f, sigmaA * sigmaA * (ec(i) * ec(i) - 1.0f) + 1.0f));
    }
}

} // namespace vek
