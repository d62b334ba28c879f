#include "core/reflections/AbsoluteScale.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"
#include "core/util/RunFlags.h"

namespace vek {

AbsoluteScaleBlock AbsoluteScale;

namespace {

// Shell bounds d (Å) and the density contrast of protein in each shell.
constexpr std::array<float, kScaleShellCount + 1> kShellBounds = {
    999.0f, 10.0f, 8.0f, 7.0f, 6.0f, 5.0f, 4.5f, 4.0f, 3.6f, 3.3f, 3.0f, 2.8f, 2.6f, 2.4f, 2.2f, 2.0f, 1.8f, 1.6f, 1.5f};
constexpr std::array<float, kScaleShellCount> kProteinContrast = {
    0.076f, 0.107f, 0.121f, 0.143f, 0.2f, 0.248f, 0.316f, 0.375f, 0.427f,
    0.476f, 0.512f, 0.552f, 0.599f, 0.654f, 0.718f, 0.783f, 0.85f, 0.89f};
constexpr float kProteinDensity = 0.43f; // e / Å^3
constexpr float kSolventDensity = 0.32f;
constexpr int kMinShellReflections = 26;

// Shell of an observation: the first accepted shell whose limit it does
// not pass, else the last one (0-based).
int ShellOf(const AbsoluteScaleBlock& a, float fourS2) {
    for (int j = 0; j < a.ShellCount - 1; ++j) {
        const float d = a.Limit[static_cast<std::size_t>(j)];
        if (fourS2 < 1.0f / (d * d)) return j;
    }
    return a.ShellCount - 1;
}

// Shell sums of F^2 / (eps M) (F > 0) over the working set, F from amp.
void AccumulateShells(AbsoluteScaleBlock& a, const Array1<float>* amp, std::array<float, kScaleShellCount>& sumF2,
                      bool countToo) {
    const int n = ReflectionCounts.nrefl;
    const float m = static_cast<float>(std::max(1, SymmetryData.generalPositionCount));
    sumF2.fill(0.0f);
    if (countToo) {
        a.Count.fill(0.0f);
        a.Sum4s2.fill(0.0f);
    }
    auto& R = Riflessi;
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const float f = amp ? (*amp)(ii) : R.fObs(ii);
        if (!(f > 0.0f)) continue;
        const float fourS2 = 4.0f * R.sinTheta2(ii);
        const auto j = static_cast<std::size_t>(ShellOf(a, fourS2));
        const float eps = R.epsilon(ii) > 0.0f ? R.epsilon(ii) : 1.0f;
        if (countToo) {
            a.Count[j] += 1.0f;
            a.Sum4s2[j] += fourS2;
        }
        sumF2[j] += f * f / (eps * m);
    }
    if (RunFlags.GuiUp) PumpGuiEvents();
}

} // namespace

void CountUniqueReflections(const float* s2Limits, int nLimits, int64_t* counts) {
    for (int j = 0; j < nLimits; ++j) counts[j] = 0;
    const int H = std::max(0, ReflectionCounts.HklMax[0]);
    const int K = std::max(0, ReflectionCounts.HklMax[1]);
    const int L = std::max(0, ReflectionCounts.HklMax[2]);
    if (nLimits <= 0) return;
    const float top = *std::max_element(s2Limits, s2Limits + nLimits);
    const std::size_t nk = static_cast<std::size_t>(2 * K + 1), nl = static_cast<std::size_t>(2 * L + 1);
    std::vector<unsigned char> taken(static_cast<std::size_t>(2 * H + 1) * nk * nl, 0);
    auto slot = [&](int h, int k, int l) {
        return (static_cast<std::size_t>(h + H) * nk + static_cast<std::size_t>(k + K)) * nl + static_cast<std::size_t>(l + L);
    };
    // The representative must be computed for every reflection however
    // far out: lift the reader's resolution cut for the scan.
    const float keepLimit = ReflLimits.S2Limit;
    ReflLimits.S2Limit = 1.0e8f;
    for (int h = -H; h <= H; ++h) {
        for (int k = -K; k <= K; ++k) {
            for (int l = -L; l <= L; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const float s2 = ReflectionS2Of(h, k, l);
                if (s2 > top) continue;
                int rh = h, rk = k, rl = l, shift = 0, code = 0, sign = 0, same = 0, outside = 0;
                float rs2 = 0;
                ReflectionSymmetryInfo(0, rh, rk, rl, shift, code, sign, same, rs2, outside);
                if (std::abs(rh) > H || std::abs(rk) > K || std::abs(rl) > L) continue;
                unsigned char& t = taken[slot(rh, rk, rl)];
                if (t) continue;
                t = 1;
                if (SystematicAbsenceTest(rh, rk, rl) == 1) continue;
                for (int j = 0; j < nLimits; ++j)
                    if (s2 <= s2Limits[j]) ++counts[j];
            }
        }
    }
    ReflLimits.S2Limit = keepLimit;
}

void WilsonScaleAndB() {
    auto& a = AbsoluteScale;
    auto& R = Riflessi;
    const int n = ReflectionCounts.nrefl;

    // 1. Shells of at least 26 reflections; a thinner shell joins the next.
    a.ShellCount = 0;
    a.Limit.fill(0.0f);
    a.Contrast.fill(0.0f);
    {
        std::array<int, kScaleShellCount> inShell{};
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            if (R.fObs(ii) < 0.0f) continue;
            const float x = 4.0f * R.sinTheta2(ii);
            for (int s = 0; s < kScaleShellCount; ++s) {
                const float lo = 1.0f / (kShellBounds[static_cast<std::size_t>(s)] * kShellBounds[static_cast<std::size_t>(s)]);
                const float hi =
                    1.0f / (kShellBounds[static_cast<std::size_t>(s) + 1] * kShellBounds[static_cast<std::size_t>(s) + 1]);
                if (x >= lo && x < hi) {
                    ++inShell[static_cast<std::size_t>(s)];
                    break;
                }
            }
        }
        for (int s = 0; s < kScaleShellCount; ++s) {
            if (inShell[static_cast<std::size_t>(s)] < kMinShellReflections) continue;
            const auto j = static_cast<std::size_t>(a.ShellCount++);
            a.Limit[j] = kShellBounds[static_cast<std::size_t>(s) + 1];
            a.Contrast[j] = kProteinContrast[static_cast<std::size_t>(s)];
        }
    }

    // 2. Solvent fraction.
    const float p = EdmControl.ProteinFraction;
    const float f = 1.0f - p;
    EdmControl.SolventContent = f;

    // 3. Observed shell sums.
    a.Count.fill(0.0f);
    a.Sum4s2.fill(0.0f);
    a.SumF2.fill(0.0f);
    a.SumFabs2.fill(0.0f);
    a.Possible.fill(0.0f);
    a.Expected.fill(0.0f);
    if (a.ShellCount > 0) AccumulateShells(a, nullptr, a.SumF2, true);

    // 4. Possible reflections and expected intensity per shell, from the
    // cumulative values up to each limit.
    {
        const int ns = a.ShellCount;
        std::array<float, kScaleShellCount> lim{};
        std::array<int64_t, kScaleShellCount> cum{};
        for (int j = 0; j < ns; ++j) {
            const float d = a.Limit[static_cast<std::size_t>(j)];
            lim[static_cast<std::size_t>(j)] = 0.25f / (d * d);
        }
        CountUniqueReflections(lim.data(), ns, cum.data());
        const float mu = p * kProteinDensity + f * kSolventDensity;
        const float v = CrystalData.volume;
        const float nOps = static_cast<float>(std::max(1, SymmetryData.opCount));
        const float m = static_cast<float>(std::max(1, SymmetryData.generalPositionCount));
        for (int j = 0; j < ns; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            const float t = a.Contrast[jj];
            const float var = (t * t + (kProteinDensity - mu) * (kProteinDensity - mu)) * p +
                              (t * t / 10.0f + (kSolventDensity - mu) * (kSolventDensity - mu)) * f;
            a.Possible[jj] = static_cast<float>(cum[jj]);
            a.Expected[jj] = var * v * v / (2.0f * nOps * m);
        }
        for (int j = ns - 1; j >= 1; --j) {
            const auto jj = static_cast<std::size_t>(j);
            a.Possible[jj] -= a.Possible[jj - 1];
            a.Expected[jj] -= a.Expected[jj - 1];
        }
    }

    // 5. The fit.
    float k = a.Scale, b = a.B;
    if (k <= 0.0f) {
        float maxS2 = 0.0f;
        for (int i = 1; i <= n; ++i) maxS2 = std::max(maxS2, R.sinTheta2(static_cast<std::size_t>(i)));
        const float resolution = maxS2 > 0.0f ? 0.5f / std::sqrt(maxS2) : 1.0e9f;
        if (resolution > 6.0f) {
            WriteListing("Calc. Sc & Bt - insufficent resolution:");
            FatalStop(" ");
        }
        double points = 0, sx = 0, sx2 = 0, sy = 0, sxy = 0;
        for (int j = 0; j < a.ShellCount; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            if (std::lround(a.Possible[jj]) == 0 || std::lround(a.Count[jj]) == 0) continue;
            if (!(a.SumF2[jj] > 0.0f) || !(a.Expected[jj] > 0.0f) || !(a.Possible[jj] > 0.0f)) continue;
            const double x = static_cast<double>(a.Sum4s2[jj]) / a.Count[jj];
            const double y = std::log(static_cast<double>(a.SumF2[jj]) / a.Count[jj]) -
                             std::log(static_cast<double>(a.Expected[jj]) / a.Possible[jj]);
            points += 1;
            sx += x;
            sx2 += x * x;
            sy += y;
            sxy += x * y;
        }
        const double den = sx * sx - points * sx2;
        bool fallback = false;
        if (points < 2 || std::fabs(den) < 1.0e-12) {
            fallback = true;
        } else {
            if (k == 0.0f) b = static_cast<float>(2.0 * (points * sxy - sx * sy) / den);
            k = static_cast<float>(std::exp((sx2 * sy - sx * sxy) / den));
            if (b < 0.0f) fallback = true;
        }
        if (fallback) {
            b = ReflectionCounts.WilsonB;
            k = ReflectionCounts.WilsonK;
        }
        if (!(k > 0.0f) || !std::isfinite(k) || !std::isfinite(b)) {
            WriteListing(" Scale and B could not be fitted: the amplitudes are left on their own scale.");
            k = 1.0f;
            b = 0.0f;
        }
        a.Scale = k;
        a.B = b;
    }

    // 6. Rescale.
    a.AbsoluteAmplitudes.assign(static_cast<std::size_t>(std::max(0, n)), 0.0f);
    const float root = std::sqrt(k);
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        a.AbsoluteAmplitudes(ii) = R.fObs(ii) * root * std::exp(b * R.sinTheta2(ii));
    }

    // 7. Observed mean intensities on the absolute scale.
    if (a.ShellCount > 0) AccumulateShells(a, &a.AbsoluteAmplitudes, a.SumFabs2, false);

    // 8. Listing.
    if (ReflectionStoreSize.ProgramKind == 2) {
        WriteListing("");
        WriteListing("   Sc & bt for S.F (used in EDM):");
        WriteListing("   Estimated S.F. scale factor  = " + FormatF(k, 8, 3));
        WriteListing("   Estimated temperature factor = " + FormatF(b, 8, 3));
        WriteListing("");
    }
    if (a.ShellTableWanted > 0) {
        WriteListing("  res   1/resol^2  number    %present      expect.   obs.   ");
        WriteListing(" (lim)(4sin2th/l2)(reflns) (completeness)    (mean F^2)     ");
        for (int j = 0; j < a.ShellCount; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            const float c = a.Count[jj];
            const float np = a.Possible[jj];
            WriteListing(" " + FormatF(a.Limit[jj], 5, 2) + "  " + FormatF(c > 0 ? a.Sum4s2[jj] / c : 0.0f, 6, 3) +
                         "    " + FormatF(c, 7, 0) + "      " + FormatF(np > 0 ? 100.0f * c / np : 0.0f, 6, 1) + "  " +
                         FormatF(np > 0 ? a.Expected[jj] / np : 0.0f, 9, 0) +
                         FormatF(c > 0 ? a.SumFabs2[jj] / c : 0.0f, 9, 0));
        }
        WriteListing("   ");
    }
}

} // namespace vek
