#include "core/density/Perturbation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/density/SigmaAShared.h"
#include "core/reflections/SigmaAShells.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

using namespace sigmaa;

namespace {

int32_t RoundedPhase(float a, float b) {
    return static_cast<int32_t>(std::lround(std::fmod(std::atan2(b, a) * kDeg + 3600.0f, 360.0f)));
}

// Shells of the reflections by the sigmaA rule; shellOf(i) and the limits.
int ShellsOf(const PerturbationArrays& a, Array1<int>& shellOf, Array1<float>& limits) {
    Array1<float> s(static_cast<size_t>(a.n));
    for (int i = 1; i <= a.n; ++i) s(i) = std::sqrt(std::max(0.0f, (*a.S2)(i)));
    int N = SigmaAShellCountFor(a.n);
    Array2<float> windows;
    SigmaAByShell(windows, limits, shellOf, s, a.n, N, 1);
    return N;
}

} // namespace

void PerturbAmplitudes(const PerturbationArrays& a) {
    const int n = a.n;
    Array1<int> shellOf;
    Array1<float> limits;
    const int N = ShellsOf(a, shellOf, limits);
    std::vector<float> count(static_cast<size_t>(N) + 1, 0.0f), sum(count.size(), 0.0f);
    for (int i = 1; i <= n; ++i)
        if ((*a.Code)(i) == 1) {
            const size_t k = static_cast<size_t>(shellOf(i));
            count[k] += 1, sum[k] += (*a.F)(i) * (*a.F)(i) / std::max(1e-6f, (*a.Eps)(i));
        }
    int32_t seed = 67543;
    for (int i = 1; i <= n; ++i) {
        float ap = 0;
        int32_t pp = 0;
        if ((*a.Code)(i) == 1) {
            const size_t k = static_cast<size_t>(shellOf(i));
            const float mean = sum[k] / std::max(count[k], 0.01f);
            ap = 0.1f * std::sqrt(mean * (*a.Eps)(i));
            float r = 0;
            RanduStep(seed, seed, r);
            pp = static_cast<int32_t>(std::lround(r * 360.0f));
        }
        (*a.Ap)(i) = ap, (*a.PhiP)(i) = pp;
        const float f = (*a.W)(i) * (*a.F)(i), ph = static_cast<float>((*a.Phase)(i)) * kRad, pq = static_cast<float>(pp) * kRad;
        const float A = f * std::cos(ph) + ap * std::cos(pq), B = f * std::sin(ph) + ap * std::sin(pq);
        if (A * A + B * B > 0) (*a.Fx)(i) = std::sqrt(A * A + B * B), (*a.PhiX)(i) = RoundedPhase(A, B);
        else (*a.Fx)(i) = 0, (*a.PhiX)(i) = 0;
    }
}

float GammaCorrection(const PerturbationArrays& a, bool byShells) {
    const int n = a.n;
    Array1<int> shellOf;
    Array1<float> limits;
    int N = 1;
    std::vector<float> res;
    if (byShells) {
        N = ShellsOf(a, shellOf, limits);
        for (int k = 1; k <= N; ++k) res.push_back(Quotient(0.5f, limits(k)));
    } else {
        shellOf.assign(static_cast<size_t>(n), 1);
        float smax = 0;
        for (int i = 1; i <= n; ++i) smax = std::max(smax, std::sqrt(std::max(0.0f, (*a.S2)(i))));
        res.push_back(Quotient(0.5f, smax));
    }
    std::vector<double> num(static_cast<size_t>(N) + 1, 0.0), den(num.size(), 0.0);
    for (int i = 1; i <= n; ++i) {
        if ((*a.Code)(i) != 1) continue;
        const float ap = (*a.Ap)(i), pp = static_cast<float>((*a.PhiP)(i)) * kRad;
        const float px = ap * std::cos(pp), py = ap * std::sin(pp);
        const float fx = (*a.Fx)(i), phx = static_cast<float>((*a.PhiX)(i)) * kRad;
        const float fc = (*a.Fc)(i), ph = static_cast<float>((*a.Phase)(i)) * kRad;
        const float dx = fx * std::cos(phx) - fc * std::cos(ph), dy = fx * std::sin(phx) - fc * std::sin(ph);
        const size_t k = static_cast<size_t>(shellOf(i));
        num[k] += dx * px + dy * py, den[k] += px * px + py * py;
        num[0] += dx * px + dy * py, den[0] += px * px + py * py;
    }
    for (int i = 1; i <= n; ++i) {
        const size_t k = static_cast<size_t>(shellOf(i));
        if (!(den[k] > 0)) continue; // no gamma for this shell
        const float gamma = static_cast<float>(num[k] / den[k]);
        const float in = (*a.Ws)(i) * (*a.F)(i), phs = static_cast<float>((*a.PhiS)(i)) * kRad;
        const float fc = (*a.Fc)(i), ph = static_cast<float>((*a.Phase)(i)) * kRad;
        const float cx = fc * std::cos(ph) - gamma * in * std::cos(phs), cy = fc * std::sin(ph) - gamma * in * std::sin(phs);
        if (cx * cx + cy * cy > 0) (*a.Fc)(i) = std::sqrt(cx * cx + cy * cy), (*a.Phase)(i) = RoundedPhase(cx, cy);
        else (*a.Fc)(i) = 0, (*a.Phase)(i) = 0;
    }
    const float overall = den[0] > 0 ? static_cast<float>(num[0] / den[0]) : 0.0f;
    if (!byShells) {
        if (ReflectionStoreSize.ProgramKind == 2) {
            WriteListing("");
            WriteListing(FortranWrite("(2X,'Gamma Correction =',F8.4,' (Res (A):',F8.2,')')",
                                      {den[1] > 0 ? static_cast<float>(num[1] / den[1]) : 0.0f, res[0]}));
        }
    } else {
        WriteListing("");
        WriteListing("=============================");
        WriteListing("    Res (A)       Gamma");
        for (int k = 1; k <= N; ++k) {
            const size_t u = static_cast<size_t>(k);
            WriteListing(FortranWrite("(4X,F8.2,4X,F8.4)", {res[u - 1], den[u] > 0 ? static_cast<float>(num[u] / den[u]) : 0.0f}));
        }
        WriteListing("===========================");
        WriteListing(FortranWrite("('  Overall value ',F8.4)", {overall}));
        WriteListing("");
    }
    return overall;
}

} // namespace vek
