#include "core/maps/ShellStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

ShellStatisticsSettingsBlock ShellStatisticsSettings;
ShellSummaryTableBlock ShellSummaryTable;

namespace {

constexpr int kShells = 5;

struct Shell {
    int64_t count = 0;
    float lowest = 9999.0f, highest = -9999.0f;
    double sumObs = 0, sumCalc = 0, sumDiff = 0, scale = 0;
};

// Shell 1..5 of each reflection by increasing key, equal counts of n/5,
// the last shell taking the remainder.
std::vector<int> ShellsByKey(const std::vector<float>& key) {
    const int n = static_cast<int>(key.size());
    std::vector<int> order(key.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&key](int a, int b) { return key[static_cast<std::size_t>(a)] < key[static_cast<std::size_t>(b)]; });
    std::vector<int> shell(key.size(), kShells);
    const int per = n / kShells;
    for (int r = 0; r < n; ++r) shell[static_cast<std::size_t>(order[static_cast<std::size_t>(r)])] = per > 0 ? std::min(kShells, r / per + 1) : kShells;
    return shell;
}

double Ratio(double a, double b) { return b > 0 ? 100.0 * a / b : 0.0; }

// One distribution: the first line (values >= top) and nb bins below it.
// value(i) gives the binned quantity; fine(lower) the width of the next
// bin when it depends on the limit (resolution).
template <class Value, class Width>
void Distribution(const std::vector<int>& used, const std::vector<float>& w1, const std::vector<float>& w2, float top,
                  float step, int maxBins, bool resolution, Value value, Width width) {
    double cumObs = 0, cumDiff = 0, cumR = 0;
    int64_t cumCount = 0;
    auto clampR = [resolution](double r, int64_t c) { return resolution ? (c == 0 ? 0.0 : std::min(r, 100.0)) : r; };
    // Count, sum of W1 and of |W1 - W2| of the reflections in [lower, upper),
    // added to the cumulative sums.
    double so = 0, sd = 0;
    int64_t c = 0;
    auto gather = [&](float lower, float upper) {
        so = sd = 0;
        c = 0;
        for (int i : used) {
            const float v = value(i);
            if (v < lower || v >= upper) continue;
            ++c;
            so += w1[static_cast<std::size_t>(i)];
            sd += std::fabs(w1[static_cast<std::size_t>(i)] - w2[static_cast<std::size_t>(i)]);
        }
        cumObs += so;
        cumDiff += sd;
        cumCount += c;
    };
    {
        gather(top, std::numeric_limits<float>::infinity());
        double r = so > 0 ? 100.0 * sd / so : (resolution ? 101.0 : 0.0);
        cumR = cumObs > 0 ? 100.0 * cumDiff / cumObs : r;
        WriteListing("  inf.  to" + FormatF(top, 10, 3) + FormatF(clampR(r, c), 10, 3) + FormatF(clampR(cumR, c), 10, 3) +
                     FormatI(c, 10) + FormatI(c, 10));
    }
    float upper = top;
    for (int b = 1; b <= maxBins; ++b) {
        const float wdt = width(upper, step);
        float lower = upper - wdt;
        const bool replaced = !resolution && lower < 0.001f;
        if (replaced) lower = -0.0001f;
        gather(lower, upper);
        if (cumObs > 0) cumR = 100.0 * cumDiff / cumObs;
        if (c > 0) {
            const double r = so > 0 ? 100.0 * sd / so : 0.0;
            WriteListing(FormatF(upper, 10, 3) + FormatF(replaced ? 0.0f : lower, 10, 3) + FormatF(clampR(r, c), 10, 3) +
                         FormatF(clampR(cumR, c), 10, 3) + FormatI(c, 10) + FormatI(cumCount, 10));
        }
        upper = lower;
        if (resolution && lower < 0.001f) break;
        if (!resolution && replaced) break;
    }
}

} // namespace

void StatErre_perShell(int32_t n) {
    const auto& W = Riflessi;
    const auto& S = ShellStatisticsSettings;
    const auto limit = std::min<int64_t>(n, W.fObs.allocated() ? static_cast<int64_t>(W.fObs.size()) : 0);
    double totalCalc = 0;
    for (int64_t i = 1; i <= limit; ++i) totalCalc += W.fCalc(static_cast<std::size_t>(i));
    if (limit < 1 || (totalCalc < 0.001 && ReflectionCounts.PhasesPresent == 1)) {
        WriteListing(" Subroutine StatErre_perShell:      *** Fcalc not available! ***");
        return;
    }
    WriteListing("");
    WriteListing("      ---  STATISTICHE  su  Rf %  ---");
    const auto nn = static_cast<std::size_t>(limit);
    std::vector<float> w1(nn), w2(nn, 0.0f), w3(nn), d(nn);
    for (std::size_t i = 0; i < nn; ++i) w1[i] = W.fObs(i + 1);
    std::vector<float> sorted = w1;
    std::sort(sorted.begin(), sorted.end(), std::greater<float>());
    const auto m = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(limit) * S.TopFraction));
    const float fmax = sorted[static_cast<std::size_t>(m - 1)];
    // Reflections of weight from 0.0001 count; the others are left out of
    // every table.
    std::vector<int> used;
    double so = 0, sc = 0;
    for (std::size_t i = 0; i < nn; ++i)
        if (W.phaseWeight(i + 1) >= 0.0001f) {
            used.push_back(static_cast<int>(i));
            so += W.fObs(i + 1);
            sc += W.fCalc(i + 1);
        }
    const double k = sc > 0 ? so / sc : 0.0;
    double sd = 0;
    for (int i : used) {
        const auto ii = static_cast<std::size_t>(i);
        w2[ii] = static_cast<float>(k * W.fCalc(ii + 1));
        sd += std::fabs(w1[ii] - w2[ii]);
    }
    WriteListing(" Subr. StatErre_perShell: Rf%" + FormatG(Ratio(sd, so), 15, 7) + " su " + FormatI(limit, 12) + " riflessi");
    const int nb = std::max(1, S.Bins);
    // By Fobs.
    float fmin = *std::min_element(w1.begin(), w1.end());
    WriteListing("");
    WriteListing(" --- Rf % - Distribuzione in f.ne di Fobs ---");
    WriteListing("     Fmax      Fmin      |R_F|   R_F cum.      NR     NR cum.");
    const float fstep = (fmax - fmin) / static_cast<float>(nb);
    Distribution(used, w1, w2, fmax, fstep, nb, false, [&w1](int i) { return w1[static_cast<std::size_t>(i)]; },
                 [](float, float s) { return s; });
    // By Fobs / sigma.
    for (std::size_t i = 0; i < nn; ++i) {
        const float s = W.sigmaF(i + 1);
        w3[i] = W.fObs(i + 1) >= 0.001f && s > 0 ? W.fObs(i + 1) / s : 0.0f;
    }
    const float smin = *std::min_element(w3.begin(), w3.end());
    WriteListing("");
    WriteListing(" --- Rf % - Distribuzione in f.ne di Fo/sigmaFo ---");
    WriteListing("     Smax      Smin      |R_F|   R_F cum.      NR     NR cum.");
    Distribution(used, w1, w2, S.SignalCeiling, (S.SignalCeiling - smin) / static_cast<float>(nb), nb, false,
                 [&w3](int i) { return w3[static_cast<std::size_t>(i)]; }, [](float, float s) { return s; });
    // By resolution.
    for (std::size_t i = 0; i < nn; ++i) {
        const float s2 = W.sinTheta2(i + 1);
        d[i] = s2 > 0 ? 0.5f / std::sqrt(s2) : 9999.0f;
    }
    WriteListing("");
    WriteListing(" --- Rf % - Distribuzione in f.ne di Risoluzione ---");
    WriteListing("     Rmin      Rmax      |R_F|   R_F cum.      NR     NR cum.");
    const float dstep = (S.ResolutionCeiling - ReflectionCounts.ResolutionLimit) / static_cast<float>(nb);
    Distribution(used, w1, w2, S.ResolutionCeiling, dstep, 100, true, [&d](int i) { return d[static_cast<std::size_t>(i)]; },
                 [](float upper, float s) { return upper >= 2.0f && s > 0 ? s : 0.1f; });
    // Shells by resolution, rescaled shell by shell.
    const std::vector<int> shell = ShellsByKey(d);
    std::array<Shell, kShells> sh{};
    for (int i : used) {
        const auto ii = static_cast<std::size_t>(i);
        Shell& s = sh[static_cast<std::size_t>(shell[ii] - 1)];
        ++s.count;
        s.lowest = std::min(s.lowest, d[ii]);
        s.highest = std::max(s.highest, d[ii]);
        s.sumObs += W.fObs(ii + 1);
        s.sumCalc += W.fCalc(ii + 1);
    }
    for (Shell& s : sh) s.scale = s.sumObs > 0 ? s.sumCalc / s.sumObs : 0.0;
    double scaledObs = 0;
    for (int i : used) scaledObs += sh[static_cast<std::size_t>(shell[static_cast<std::size_t>(i)] - 1)].scale * W.fObs(static_cast<std::size_t>(i) + 1);
    const double g = scaledObs > 0 ? sc / scaledObs : 0.0;
    double allObs = 0, allDiff = 0;
    for (Shell& s : sh) s.sumObs = s.sumDiff = 0;
    for (int i : used) {
        const auto ii = static_cast<std::size_t>(i);
        Shell& s = sh[static_cast<std::size_t>(shell[ii] - 1)];
        const double f = s.scale * W.fObs(ii + 1) * g;
        s.sumObs += f;
        s.sumDiff += std::fabs(W.fCalc(ii + 1) - f);
        allObs += f;
        allDiff += std::fabs(W.fCalc(ii + 1) - f);
    }
    WriteListing("");
    WriteListing(" Resolution based scale: R% = " + FormatF(Ratio(allDiff, allObs), 8, 2));
    WriteListing("          Shell    Number        sum(Fo)        sum(Fc)     Scale    R%");
    for (int s = 0; s < kShells; ++s) {
        const Shell& x = sh[static_cast<std::size_t>(s)];
        // A shell without reflections has no scale: it is named, not divided.
        if (x.count == 0) {
            WriteListing(FormatI(s + 1, 5) + ")  no reflections");
            continue;
        }
        WriteListing(FormatI(s + 1, 5) + ")" + FormatF(x.lowest, 6, 2) + FormatF(x.highest, 6, 2) + FormatI(x.count, 7) +
                     FormatF(x.sumObs, 15, 3) + FormatF(x.sumCalc, 15, 3) + FormatF(x.scale, 10, 3) +
                     FormatF(Ratio(x.sumDiff, x.sumObs), 8, 2));
    }
    WriteListing("            All   " + FormatI(static_cast<long long>(used.size()), 7) + std::string(40, ' ') +
                 FormatF(Ratio(allDiff, allObs), 8, 2));
}

void ShellRatioTable(int32_t n) {
    const auto& W = Riflessi;
    auto& T = ShellSummaryTable;
    const auto limit = std::min<int64_t>(n, W.fObs.allocated() ? static_cast<int64_t>(W.fObs.size()) : 0);
    const auto nn = static_cast<std::size_t>(std::max<int64_t>(limit, 0));
    std::vector<float> key(nn);
    for (std::size_t i = 0; i < nn; ++i) key[i] = W.sinTheta2(i + 1);
    const std::vector<int> shell = ShellsByKey(key);
    std::array<Shell, kShells> sh{};
    double so = 0, sc = 0;
    for (std::size_t i = 0; i < nn; ++i) {
        Shell& s = sh[static_cast<std::size_t>(shell[i] - 1)];
        ++s.count;
        s.lowest = std::min(s.lowest, key[i]);
        s.highest = std::max(s.highest, key[i]);
        s.sumObs += W.fObs(i + 1);
        s.sumCalc += W.fCalc(i + 1);
        so += W.fObs(i + 1);
        sc += W.fCalc(i + 1);
    }
    T.Reset();
    T.ShellCount = kShells;
    for (int s = 0; s < kShells; ++s) {
        const Shell& x = sh[static_cast<std::size_t>(s)];
        const auto si = static_cast<std::size_t>(s);
        T.Lower[si] = x.count > 0 ? x.lowest : 0.0f;
        T.Upper[si] = x.count > 0 ? x.highest : 0.0f;
        T.Count[si] = static_cast<float>(x.count);
        T.Ratio[si] = static_cast<float>(Ratio(x.sumCalc, x.sumObs));
    }
    T.Count[5] = static_cast<float>(nn);
    T.Ratio[5] = static_cast<float>(Ratio(sc, so));
}

} // namespace vek
