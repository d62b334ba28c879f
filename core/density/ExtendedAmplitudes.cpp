#include "core/density/ExtendedAmplitudes.h"

#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/Wilson.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

int32_t Measured() { return std::max(ReflectionCounts.nrefl, 0); }
int32_t Total() { return Measured() + std::max(ReflectionCounts.numbgen, 0); }
float Lattice() { return std::max(1.0f, SymmetryData.latticeMultiplicity); }

// Sigma(s) eps / (K exp(2 B s^2)) of reflection i: what F^2 / L is divided by
// to give E^2. A scale not determined yet (K <= 0) counts as 1: the
// amplitudes stay unscaled rather than becoming infinite or not a number.
float Normaliser(int32_t i) {
    const auto& R = Riflessi;
    const auto& C = ReflectionCounts;
    const float s2 = std::max(0.0f, R.sinTheta2(i));
    const float curve = InterpolateSumF2(std::sqrt(s2));
    const float k = C.WilsonK > 0 ? C.WilsonK : 1.0f;
    return curve * R.epsilon(i) / (k * std::exp(2.0f * C.WilsonB * s2));
}

} // namespace

float ZeroWeakCalculatedE(Array1<float>& ec, int32_t first, int32_t last) {
    if (last < first) return 0.0f;
    double sum = 0;
    for (int32_t i = first; i <= last; ++i) sum += ec(i);
    const float t = static_cast<float>(0.1 * sum / static_cast<double>(last - first + 1));
    for (int32_t i = first; i <= last; ++i)
        if (ec(i) < t) ec(i) = 0.0f;
    return t;
}

void ReferenceEOfGenerated(const Array1<float>& ec, Array1<float>& eref) {
    const float l = Lattice();
    for (int32_t i = Measured() + 1; i <= Total(); ++i) eref(i) = std::sqrt(ec(i) * ec(i) / l / Normaliser(i));
}

void DenormaliseWithCurve(const Array1<float>& ec, Array1<float>& fo) {
    const float l = Lattice();
    for (int32_t i = Measured() + 1; i <= Total(); ++i) fo(i) = std::sqrt(ec(i) * ec(i) * l * Normaliser(i));
}

void DenormaliseCalculatedE(int32_t n, Array1<float>& ec, const Array1<float>& fScaled) {
    if (n <= 0) return;
    const float l = Lattice();
    double sumF = 0, sumC = 0;
    for (int32_t i = 1; i <= n; ++i) {
        ec(i) = std::sqrt(ec(i) * ec(i) * l * Normaliser(i));
        sumF += fScaled(i);
        sumC += ec(i);
    }
    if (sumC <= 0) return;
    const auto t = static_cast<float>(sumF / sumC);
    for (int32_t i = 1; i <= n; ++i) ec(i) *= t;
}

void ScaleFcalcToFobs(const Array1<float>& fo, const Array1<float>& fc, Array1<float>& fsave, Array1<float>& eref) {
    const auto& R = Riflessi;
    const int32_t nobs = Measured(), ntot = Total();
    const float sqrtK = std::sqrt(std::max(ReflectionCounts.WilsonK, 0.0f));
    double so = 0, sc = 0;
    for (int32_t i = 1; i <= nobs; ++i) so += sqrtK > 0 ? fo(i) / sqrtK : 0.0f, sc += fc(i);
    if (sc < 1.0e-7) return;
    const auto k = static_cast<float>(so / sc);
    const float l = Lattice();
    double m = 0, q = 0;
    for (int32_t i = 1; i <= ntot; ++i) {
        fsave(i) = fc(i);
        const float e2 = (k * fc(i)) * (k * fc(i)) / l / Normaliser(i);
        eref(i) = std::sqrt(e2);
        m += R.multiplicity(i);
        q += static_cast<double>(R.multiplicity(i)) * e2;
    }
    if (m <= 0 || q <= 0) return;
    const auto factor = static_cast<float>(std::sqrt(m / q));
    for (int32_t i = nobs + 1; i <= ntot; ++i) eref(i) *= factor;
}

} // namespace vek
