// Agreement analysis of the last refinement.
#include "core/refine/LsqAgreement.h"

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>

namespace vek {

LsqAgreementSetBlock LsqAgreementSet;

namespace {

using Z = std::size_t;

// The sums of one range, class or zone.
struct Sums {
    int n = 0;
    double fo = 0, wfo2 = 0, d = 0, d2 = 0, wd2 = 0;
    void Add(const AgreementReflection& x) {
        const double dd = std::fabs(static_cast<double>(x.fo) - x.fc);
        const double w = static_cast<double>(x.sqrtW) * x.sqrtW;
        ++n;
        fo += x.fo;
        wfo2 += w * x.fo * x.fo;
        d += dd;
        d2 += dd * dd;
        wd2 += w * dd * dd;
    }
};

// A ratio on its field, "n.a." when the denominator vanishes.
std::string Ratio(double num, double den, int w, int dec) {
    if (!(den > 0) || !std::isfinite(num / den))
        return std::string(static_cast<Z>(w - 4), ' ') + "n.a.";
    return FormatF(num / den, w, dec);
}
std::string RPercent(const Sums& s, int w, int dec) { return Ratio(100.0 * s.d, s.fo, w, dec); }
std::string WrPercent(const Sums& s, int w, int dec) {
    if (!(s.wfo2 > 0))
        return std::string(static_cast<Z>(w - 4), ' ') + "n.a.";
    return FormatF(100.0 * std::sqrt(s.wd2 / s.wfo2), w, dec);
}

std::string DSpacing(float s2) {
    if (!(s2 > 0))
        return std::string(2, ' ') + "n.a.";
    return FormatF(0.5 / std::sqrt(static_cast<double>(s2)), 6, 3);
}

// The range table of one ordering.
void RangeTable(const std::vector<AgreementReflection>& rows, const std::vector<Z>& order,
                const std::vector<int>& starts, const std::vector<float>& limits, bool resolution) {
    const int g = static_cast<int>(starts.size()) - 1;
    const int n = static_cast<int>(order.size());
    std::vector<Sums> groups(static_cast<Z>(std::max(g, 0)));
    Sums all;
    for (int j = 1; j <= g; ++j)
        for (int p = starts[static_cast<Z>(j - 1)]; p < starts[static_cast<Z>(j)] && p <= n; ++p) {
            const auto& x = rows[order[static_cast<Z>(p - 1)]];
            groups[static_cast<Z>(j - 1)].Add(x);
            all.Add(x);
        }
    if (!resolution) {
        WriteListing("");
        WriteListing("  R(F)%....." + RPercent(all, 7, 2));
        WriteListing(" wR(F^2)%..." + WrPercent(all, 7, 2));
        WriteListing(" ");
        WriteListing("  N.refl   Total       Fo range        <d2>      <wd2>     R(F)%   wR(F^2)%");
    } else {
        WriteListing("");
        WriteListing("  N.refl   Total      Resol range      <d2>      <wd2>     R(F)%   wR(F^2)%");
    }
    WriteListing("");
    auto range = [&](int a, int b) {
        const float lo = limits[static_cast<Z>(a - 1)], hi = limits[static_cast<Z>(b - 1)];
        return resolution ? "   " + DSpacing(lo) + " - " + DSpacing(hi)
                          : "  " + FormatF(lo, 6, 1) + " - " + FormatF(hi, 6, 1) + " ";
    };
    const double meanWd2 = all.n > 0 ? all.wd2 / all.n : 0.0;
    double error = 0;
    int total = 0;
    for (int j = 1; j <= g; ++j) {
        const Sums& s = groups[static_cast<Z>(j - 1)];
        total += s.n;
        WriteListing(" " + FormatI(s.n, 5) + FormatI(total, 10) + range(j, j + 1) + Ratio(s.d2, s.n, 10, 3) +
                     Ratio(s.wd2, s.n, 10, 3) + RPercent(s, 10, 3) + WrPercent(s, 10, 3));
        if (s.n > 0 && meanWd2 > 0)
            error += std::fabs((s.wd2 / s.n) / meanWd2 - 1.0);
    }
    WriteListing(" ");
    WriteListing(" " + FormatI(all.n, 5) + FormatI(all.n, 10) + range(1, g + 1) + Ratio(all.d2, all.n, 10, 3) +
                 Ratio(all.wd2, all.n, 10, 3) + RPercent(all, 10, 3) + WrPercent(all, 10, 3));
    WriteListing(" ");
    WriteListing(std::string(18, ' ') + "Average error = " + Ratio(error, g, 10, 3));
    if (resolution)
        WriteListing(" ");
}

// Bins of the class tables: the eight parity classes, the seven zones and
// their eighteen parity sub-classes, in the order they are printed.
constexpr std::array<const char*, 8> kParity = {"ggg", "ggu", "gug", "guu", "ugg", "ugu", "uug", "uuu"};
constexpr std::array<const char*, 7> kZones = {"h00", "0k0", "hk0", "00l", "h0l", "0kl", "hkl"};
constexpr std::array<const char*, 18> kSubClasses = {"g00", "u00", "0g0", "0u0", "gk0", "uk0",
                                                     "hg0", "hu0", "00g", "00u", "g0l", "u0l",
                                                     "h0g", "h0u", "0gl", "0ul", "0kg", "0ku"};

// Zone of a reflection (index into kZones), -1 for 0 0 0.
int ZoneOf(int h, int k, int l) {
    const bool a = h != 0, b = k != 0, c = l != 0;
    if (a && !b && !c) return 0;
    if (!a && b && !c) return 1;
    if (a && b && !c) return 2;
    if (!a && !b && c) return 3;
    if (a && !b && c) return 4;
    if (!a && b && c) return 5;
    if (a && b && c) return 6;
    return -1;
}

void ClassRow(const char* label, const Sums& s) {
    if (s.n <= 0)
        return;
    std::string name(label);
    name.resize(4, ' ');
    WriteListing("   " + name + FormatI(s.n, 8) + "  " + Ratio(s.d2, s.n, 10, 3) + "     " + Ratio(s.wd2, s.n, 10, 3) +
                 "     " + RPercent(s, 9, 3) + "     " + WrPercent(s, 9, 3));
}

void ClassHeader() {
    WriteListing("   Class  N.refl.      <d2>          <wd2>         R(F)%       wR(F^2)%");
    WriteListing("");
}

} // namespace

void EqualCountGroups(int mode, int& groupCount, int maxGroups, int groupSize, int n,
                      const std::vector<float>& sortedValues, std::vector<int>& starts,
                      std::vector<float>& limits) {
    int g = groupCount;
    if (mode == 0 && g == 0) {
        if (maxGroups <= 8) {
            g = 8;
        } else {
            g = maxGroups;
            for (int c = 8; c <= maxGroups - 1; ++c)
                if (n / c <= groupSize) {
                    g = c;
                    break;
                }
        }
        groupCount = g;
    }
    g = std::max(g, 1);
    const int q = n / g, r = n % g;
    if (mode == 0) {
        starts.assign(static_cast<Z>(g) + 1, 0);
        starts[0] = 1;
        starts[static_cast<Z>(g)] = n + 1;
        for (int i = 2; i <= g; ++i)
            starts[static_cast<Z>(i - 1)] = starts[static_cast<Z>(i - 2)] + q + (i <= r ? 1 : 0);
    }
    auto value = [&](int p) {
        if (sortedValues.empty())
            return 0.0f;
        p = std::clamp(p, 1, std::min(n, static_cast<int>(sortedValues.size())));
        return sortedValues[static_cast<Z>(p - 1)];
    };
    limits.assign(static_cast<Z>(g) + 1, 0.0f);
    limits[0] = value(1);
    limits[static_cast<Z>(g)] = value(n);
    for (int i = 2; i <= g; ++i) {
        const int p = mode == 0 ? 2 + (i - 1) * q : starts[static_cast<Z>(i - 1)] + 1;
        limits[static_cast<Z>(i - 1)] = value(p);
    }
}

void AgreementVectors(int32_t& status) {
    status = 0;
    const auto& rows = LsqAgreementSet.Rows;
    WriteListing(" " + std::string(78, '-'));
    WriteListing("");
    WriteListing(" Agreement analysis");
    const int n = static_cast<int>(rows.size());
    if (n < 1) {
        WriteListing(" No reflections of a refinement to analyse: run the least squares first.");
        status = -1;
        return;
    }
    // The two orderings: by Fo and by (sin theta / lambda)^2.
    std::vector<Z> byFo(static_cast<Z>(n)), byS2(static_cast<Z>(n));
    std::iota(byFo.begin(), byFo.end(), Z{0});
    std::iota(byS2.begin(), byS2.end(), Z{0});
    std::stable_sort(byFo.begin(), byFo.end(), [&](Z a, Z b) { return rows[a].fo < rows[b].fo; });
    std::stable_sort(byS2.begin(), byS2.end(), [&](Z a, Z b) { return rows[a].s2 < rows[b].s2; });
    std::vector<float> fo(static_cast<Z>(n)), s2(static_cast<Z>(n));
    for (int p = 0; p < n; ++p) {
        fo[static_cast<Z>(p)] = rows[byFo[static_cast<Z>(p)]].fo;
        s2[static_cast<Z>(p)] = rows[byS2[static_cast<Z>(p)]].s2;
    }
    int g = 0;
    std::vector<int> starts;
    std::vector<float> foLimits, s2Limits;
    EqualCountGroups(0, g, 120, 120, n, fo, starts, foLimits);
    EqualCountGroups(1, g, 120, 120, n, s2, starts, s2Limits);
    RangeTable(rows, byFo, starts, foLimits, false);
    RangeTable(rows, byS2, starts, s2Limits, true);

    // Parity classes, zones and the parity sub-classes of the zones.
    std::array<Sums, 8> parity{};
    std::array<Sums, 7> zones{};
    std::array<Sums, 18> sub{};
    for (Z p : byS2) {
        const auto& x = rows[p];
        const int hu = std::abs(x.h) % 2, ku = std::abs(x.k) % 2, lu = std::abs(x.l) % 2;
        parity[static_cast<Z>(4 * hu + 2 * ku + lu)].Add(x);
        const int z = ZoneOf(x.h, x.k, x.l);
        if (z < 0)
            continue;
        zones[static_cast<Z>(z)].Add(x);
        switch (z) {
        case 0: sub[static_cast<Z>(0 + hu)].Add(x); break;
        case 1: sub[static_cast<Z>(2 + ku)].Add(x); break;
        case 2:
            sub[static_cast<Z>(4 + hu)].Add(x);
            sub[static_cast<Z>(6 + ku)].Add(x);
            break;
        case 3: sub[static_cast<Z>(8 + lu)].Add(x); break;
        case 4:
            sub[static_cast<Z>(10 + hu)].Add(x);
            sub[static_cast<Z>(12 + lu)].Add(x);
            break;
        case 5:
            sub[static_cast<Z>(14 + ku)].Add(x);
            sub[static_cast<Z>(16 + lu)].Add(x);
            break;
        default: break;
        }
    }
    ClassHeader();
    for (Z c = 0; c < parity.size(); ++c)
        ClassRow(kParity[c], parity[c]);
    WriteListing(" ");
    ClassHeader();
    for (Z c = 0; c < zones.size(); ++c)
        ClassRow(kZones[c], zones[c]);
    WriteListing(" ");
    ClassHeader();
    for (Z c = 0; c < sub.size(); ++c)
        ClassRow(kSubClasses[c], sub[c]);
    WriteListing("");
    WriteListing(" d2  =   (Fo-Fc)^2 ");
    WriteListing(" wd2 = w*(Fo-Fc)^2 ");
    WriteListing("");
}

void PrintWeightDistribution(int32_t& status) { AgreementVectors(status); }

} // namespace vek
