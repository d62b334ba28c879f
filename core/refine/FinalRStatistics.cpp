#include "core/refine/FinalRStatistics.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vek {

namespace {

using Z = std::size_t;

constexpr double kShellLimits[25] = {10.0, 8.0, 6.0, 5.0, 4.0, 3.0, 2.5, 2.0, 1.8, 1.6, 1.4, 1.3, 1.2,
                                     1.1,  1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0.001};

double Resolution(float s2) { return s2 > 0 ? 0.5 / std::sqrt(static_cast<double>(s2)) : 1e30; }

double Percent(double num, double den) { return den > 0 ? 100 * num / den : 0.0; }

} // namespace

void FinalRStatisticTables(const std::vector<RStatReflection>& refl, int32_t storedCount, float dMin) {
    const int out = UnitNumbers.Output;
    double sumFo = 0, sumFc = 0;
    for (const auto& r : refl) {
        sumFo += r.fo;
        sumFc += r.fc;
    }
    const double k = sumFo > 0 ? sumFc / sumFo : 1.0;
    double num[5]{}, den[5]{}, totalD = 0, totalF = 0;
    long long count[5]{};
    for (const auto& r : refl) {
        int c = 0;
        for (int t = 5; t >= 1 && c == 0; --t)
            if (r.fo > t * r.sigma) c = t;
        const double f = k * r.fo, d = std::fabs(r.fc - f);
        for (int j = 0; j < c; ++j) {
            num[j] += d;
            den[j] += f;
            ++count[j];
        }
        totalD += d;
        totalF += f;
    }
    const std::string dashes(58, '-');
    WriteListing(dashes);
    WriteListing(std::string(20, ' ') + "Final R% statistic");
    WriteListing(dashes);
    WriteListing("");
    WriteListing(std::string(20, ' ') + "  R% vs Sigma(F)");
    WriteListing("");
    WriteFormatted(out, "(' Sigma  ',5I8,'     All')", {1, 2, 3, 4, 5});
    std::vector<FortranValue> r, n, pc;
    for (int j = 0; j < 5; ++j) {
        r.emplace_back(count[j] > 0 ? Percent(num[j], den[j]) : 0.0);
        n.emplace_back(count[j]);
        pc.emplace_back(storedCount > 0 ? std::llround(100.0 * static_cast<double>(count[j]) / storedCount) : 0LL);
    }
    r.emplace_back(Percent(totalD, totalF));
    n.emplace_back(static_cast<long long>(refl.size()));
    pc.emplace_back(100);
    WriteFormatted(out, "(' R%     ',6F8.2)", r);
    WriteFormatted(out, "(' Number ',6I8)", n);
    WriteFormatted(out, "('  %     ',6I8)", pc);
    WriteListing("");
    WriteListing("                     R% vs Resolution");
    WriteListing("");
    WriteListing("   Rmin     Rmax     R%     R% cum.       Nr    Nr cum.");
    long long n0 = 0;
    double f0 = 0, d0 = 0;
    for (const auto& x : refl)
        if (Resolution(x.s2) >= kShellLimits[0]) {
            ++n0;
            f0 += k * x.fo;
            d0 += std::fabs(k * x.fo - x.fc);
        }
    const double r0 = Percent(d0, f0);
    WriteFormatted(out, "(' up  to',3F9.2,2I10)", {kShellLimits[0], r0, r0, n0, n0});
    int shells = 24;
    for (int m = 1; m <= 24; ++m)
        if (dMin > kShellLimits[m - 1]) {
            shells = m;
            break;
        }
    long long cumulative = n0;
    double cumF = f0, cumD = d0;
    for (int m = 1; m <= shells; ++m) {
        const double hi = kShellLimits[m - 1], lo = kShellLimits[m];
        long long nr = 0;
        double f = 0, d = 0;
        for (const auto& x : refl) {
            const double res = Resolution(x.s2);
            if (res >= lo && res < hi) {
                ++nr;
                f += k * x.fo;
                d += std::fabs(k * x.fo - x.fc);
            }
        }
        cumulative += nr;
        cumF += f;
        cumD += d;
        if (nr == 0) continue;
        WriteFormatted(out, "(F7.2,3F9.2,2I10)",
                       {hi, lo, std::min(100.0, Percent(d, f)), std::min(100.0, Percent(cumD, cumF)), nr, cumulative});
    }
    WriteListing(dashes);
}

void FinalRStatisticTables() {
    const auto& C = ReflectionCounts;
    if (C.SizeClass > 3) return;
    auto& R = Riflessi;
    const int64_t n = std::min<int64_t>(C.nrefl, R.fObs.allocated() ? static_cast<int64_t>(R.fObs.size()) : 0);
    std::vector<RStatReflection> refl;
    for (int64_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<Z>(i);
        refl.push_back({R.fObs(ii), R.sigmaF(ii), R.fCalc(ii), R.sinTheta2(ii)});
        if (R.fCalcWork.allocated() && ii <= R.fCalcWork.size()) R.fCalcWork(ii) = R.fCalc(ii);
    }
    FinalRStatisticTables(refl, C.NStored, C.ResolutionLimit);
}

} // namespace vek
