#include "core/density/SigmaAShellWeights.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/data/EdmControl.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/DensityInputs.h"
#include "core/density/SigmaACycles.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/SigmaAWeighting.h"
#include "core/reflections/SigmaAShells.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

namespace {

constexpr float kDegToRad = 3.14159265f / 180.0f;

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

float Column(const Array1<float>& a, int32_t i) { return U(i) <= a.size() ? a(U(i)) : 0.0f; }

int ShellOf(int32_t i) {
    const auto& T = SigmaAShells;
    return U(i) <= T.ShellOf.size() ? std::clamp(T.ShellOf(U(i)), 1, std::max(1, T.ShellCount)) : 1;
}

float Clamped(float v) { return std::min(0.999f, std::max(0.001f, v)); }

// Reflections per shell over the whole shell-index array.
std::vector<int> ShellCounts() {
    const auto& T = SigmaAShells;
    std::vector<int> count(SigmaAShellsBlock::MaxShells + 1, 0);
    for (std::size_t k = 1; k <= T.ShellOf.size(); ++k) {
        const int s = T.ShellOf(k);
        if (s >= 1 && s <= SigmaAShellsBlock::MaxShells) ++count[static_cast<std::size_t>(s)];
    }
    return count;
}

float MeanSigmaA() {
    const auto& T = SigmaAShells;
    if (T.ShellCount < 1) return 0.0f;
    float sum = 0;
    for (int j = 1; j <= T.ShellCount; ++j) sum += std::sqrt(T.SigmaAL2[static_cast<std::size_t>(j)]);
    return sum / static_cast<float>(T.ShellCount);
}

float Resolution(int j) {
    const auto& T = SigmaAShells;
    const float s = U(j) <= T.ShellLimit.size() ? T.ShellLimit(U(j)) : 0.0f;
    return s > 0 ? 0.5f / s : 0.0f;
}

// The phase-error reports under the title "weight" with these weights.
void WeightReports(int32_t n, const std::vector<float>& weights) {
    auto& R = Riflessi;
    const int32_t count = std::min<int32_t>(n, static_cast<int32_t>(std::min({R.phaseCode.size(), R.phaseCurrent.size(),
                                                                                R.phase2.size(), weights.size()})));
    if (count < 1 || !R.hkl.allocated()) return;
    PhaseErrorVsReference(1133, R.phaseCode.data(), R.hkl.data(), R.phaseCurrent.data(), R.phase2.data(), count, 0,
                          weights.data(), 1);
    int request = 1;
    PherrDisNew("weight", weights.data(), R.hkl.data(), R.phaseCode.data(), count, 0, R.phaseCurrent.data(),
                R.phase2.data(), weights.data(), 10, 0.0f, request);
}

} // namespace

void SigmaAShellStatistics(int32_t n) {
    auto& T = SigmaAShells;
    auto& R = Riflessi;
    n = std::max(n, 0);
    T.ShellCount = SigmaAShellCountFor(n);
    {
        Array1<float> s(U(n));
        for (int32_t i = 1; i <= n; ++i) s(U(i)) = std::sqrt(std::max(Column(R.sinTheta2, i), 0.0f));
        Array2<float> windows;
        SigmaAByShell(windows, T.ShellLimit, T.ShellOf, s, n, T.ShellCount, 1);
        T.Held = true;
    }
    const int ns = std::max(1, T.ShellCount);
    const int32_t test = DensityInputs.ReferencePhases;
    std::vector<int32_t> savedPhases;
    if (test > 0) {
        savedPhases = R.phaseCurrent.vec();
        if (SigmaAServices.ShiftPhasesToReferenceOrigin) SigmaAServices.ShiftPhasesToReferenceOrigin(ReflectionCounts.nrefl);
    }
    const std::size_t S = SigmaAShellsBlock::MaxShells + 1;
    std::vector<double> eo2(S), eo4(S), ec2(S), ec4(S), eoec(S), cosErr(S);
    for (int32_t i = 1; i <= n; ++i) {
        const auto j = U(ShellOf(i));
        const float eo = Column(R.eObs, i), ec = Column(R.fCalc, i);
        eo2[j] += eo * eo, eo4[j] += eo * eo * eo * eo;
        ec2[j] += ec * ec, ec4[j] += ec * ec * ec * ec;
        eoec[j] += (eo * ec) * (eo * ec);
        if (test == 1 && U(i) <= R.phaseCurrent.size() && U(i) <= R.phase2.size())
            cosErr[j] += std::cos(static_cast<float>(R.phaseCurrent(U(i)) - R.phase2(U(i))) * kDegToRad);
    }
    const std::vector<int> count = ShellCounts();
    std::vector<float> rawEo2(S, 0.0f), rawEc2(S, 0.0f), cosMean(S, 0.0f), crossMean(S, 0.0f);
    for (int j = 1; j <= ns; ++j) {
        const auto u = U(j);
        const double c = count[u];
        if (c > 0) {
            eo2[u] /= c, eo4[u] /= c, ec2[u] /= c, ec4[u] /= c, eoec[u] /= c;
            if (test == 1) cosErr[u] /= c;
        }
        rawEo2[u] = static_cast<float>(eo2[u]), rawEc2[u] = static_cast<float>(ec2[u]);
        cosMean[u] = test == 1 ? static_cast<float>(cosErr[u]) : 0.0f;
        // Moments over the mean square: <Eo^2>' = <Ec^2>' = 1 (0 in an empty shell).
        const double qo = eo2[u], qc = ec2[u];
        T.Eo4[u] = qo > 0 ? static_cast<float>(eo4[u] / (qo * qo)) : 0.0f;
        T.Ec4[u] = qc > 0 ? static_cast<float>(ec4[u] / (qc * qc)) : 0.0f;
        const float cross = qo > 0 && qc > 0 ? static_cast<float>(eoec[u] / (qo * qc)) : 0.0f;
        T.Eo2[u] = qo > 0 ? 1.0f : 0.0f;
        T.Ec2[u] = qc > 0 ? 1.0f : 0.0f;
        const float vo = T.Eo4[u] - T.Eo2[u] * T.Eo2[u], vc = T.Ec4[u] - T.Ec2[u] * T.Ec2[u];
        const float cc = vo > 0 && vc > 0 ? (cross - T.Eo2[u] * T.Ec2[u]) / (std::sqrt(vo) * std::sqrt(vc)) : 0.0f;
        const float c0 = std::max(cc, 0.0001f), p = T.Ec4[u] / 2.0f;
        const float sl = U(j) <= T.ShellLimit.size() ? T.ShellLimit(U(j)) : 0.0f;
        T.SigmaA2[u] = std::pow(c0, p);
        T.SigmaAL2[u] = 0.8f / (1.0f + std::pow(std::max(sl, 0.0f), 0.75f)) * std::pow(c0, p);
        crossMean[u] = cross;
    }
    for (std::size_t u = 0; u < S; ++u) T.SigmaA2[u] = Clamped(T.SigmaA2[u]), T.SigmaAL2[u] = Clamped(T.SigmaAL2[u]);
    T.MeanSigmaA = MeanSigmaA();
    // Weights.
    auto& X = SigmaASettings.SigmaAColumnC;
    if (X.size() < U(n)) X.resize(U(n), 0.0f);
    const float acentricFactor = SigmaAInputs.PhasingSwitch > 5 ? 1.75f : 1.7f;
    std::vector<float> w(U(n), 0.0f);
    for (int32_t i = 1; i <= n; ++i) {
        const auto j = U(ShellOf(i));
        const float a = rawEo2[j] > 0 ? Column(R.eObs, i) / std::sqrt(rawEo2[j]) : 0.0f;
        const float b = rawEc2[j] > 0 ? Column(R.fCalc, i) / std::sqrt(rawEc2[j]) : 0.0f;
        const float s = Clamped(T.SigmaAL2[j]);
        T.SigmaAL2[j] = s;
        const float D = std::sqrt(s) / (1.0f - s);
        const bool acentric = U(i) > R.phaseCode.size() || R.phaseCode(U(i)) == 1;
        const float x = std::max(0.0f, (acentric ? acentricFactor : 1.0f) * a * b * D);
        X(U(i)) = x;
        w[U(i) - 1] = std::min(1.0f, acentric ? BesselRatioPoly(x) : std::tanh(x / 2.0f));
    }
    if (R.phaseWeight.size() < U(n)) R.phaseWeight.resize(U(n), 0.0f);
    std::copy(w.begin(), w.end(), R.phaseWeight.data());
    WeightReports(n, w);
    WriteListing(" Shell res   Nref  <(EoEc)**2> <Eo**2>  <Ec**2> <Eo**4>  <Ec**4>  sigmaA sigmaA_l  cos(err)");
    for (int j = 1; j <= T.ShellCount; ++j) {
        const auto u = U(j);
        WriteListing(FortranWrite("(2X,I2,1X,F6.2,2X,I4,7(2X,F7.2),2X,F7.4)",
                                  {j, Resolution(j), count[u], crossMean[u], T.Eo2[u], T.Ec2[u], T.Eo4[u], T.Ec4[u],
                                   std::sqrt(T.SigmaA2[u]), std::sqrt(T.SigmaAL2[u]), cosMean[u]}));
    }
    if (test > 0) R.phaseCurrent.vec() = savedPhases;
}

void SigmaAWeightsFromShells(int32_t n, int32_t mode) {
    auto& T = SigmaAShells;
    auto& R = Riflessi;
    n = std::max(n, 0);
    if (mode == 1) {
        const float m2 = T.MeanSigmaA * T.MeanSigmaA;
        T.SigmaAL2.fill(m2);
    } else if (mode == 2) {
        const float f2 = EdmControl.SigmaAScaleFactor * EdmControl.SigmaAScaleFactor;
        for (float& v : T.SigmaAL2) v *= f2;
    }
    std::vector<float> w(U(n), 0.0f);
    for (int32_t i = 1; i <= n; ++i) {
        const auto j = U(ShellOf(i));
        const float s = Clamped(T.SigmaAL2[j]);
        T.SigmaAL2[j] = s;
        const float norm = T.ShellNormaliser[j] > 0 ? T.ShellNormaliser[j] : 1.0f;
        const float D = std::sqrt(s) / ((1.0f - s) * std::sqrt(norm));
        const float x = std::max(0.001f, 2.0f * Column(R.eObs, i) * Column(R.fCalc, i) * D);
        w[U(i) - 1] = std::min(1.0f, BesselRatioPoly(x));
    }
    T.MeanSigmaA = MeanSigmaA();
    if (R.phaseWeight.size() < U(n)) R.phaseWeight.resize(U(n), 0.0f);
    std::copy(w.begin(), w.end(), R.phaseWeight.data());
    WeightReports(n, w);
    const std::vector<int> count = ShellCounts();
    WriteListing(" Shell res   Nref     <Eo>     <Ec>    <Eo**2>  <Ec**2> sigmaA sigmaA_l ");
    for (int j = 1; j <= T.ShellCount; ++j) {
        const auto u = U(j);
        WriteListing(FortranWrite("(2X,I2,1X,F6.2,2X,I4,6(2X,F7.2))",
                                  {j, Resolution(j), count[u], T.MeanEo[u], T.MeanEc[u], T.Eo2[u], T.Ec2[u],
                                   std::sqrt(T.SigmaA2[u]), std::sqrt(T.SigmaAL2[u])}));
    }
}

} // namespace vek
