#include "core/density/WeightChannelling.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/density/DensityInputs.h"
#include "core/phasing/PhaseError.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Sorting.h"

namespace vek {

TargetHistogramBlock TargetHistogram;

namespace {

struct Collected {
    std::vector<float> values;   // ascending
    std::vector<int32_t> tags;   // reflection numbers
    std::array<float, 32> L{};
    std::array<int32_t, 32> C{}, cum{};
    int g = 10;
    bool ok = false;
};

Collected Collect(const Array1<float>& w, const Array1<float>& w2, int32_t nLast, int32_t first, int g, float upper) {
    Collected c;
    c.g = g;
    if (nLast < 1) {
        WriteListing(ListWrite({" nrif = 0"}));
        return c;
    }
    nLast = std::min<int32_t>(nLast, static_cast<int32_t>(std::min(w.size(), w2.size())));
    float lo = 99999.0f, hi = -99999.0f;
    for (int i = std::max(first, 0) + 1; i <= nLast; ++i)
        if (w2(i) > 0) {
            c.values.push_back(w(i)), c.tags.push_back(i);
            lo = std::min(lo, w(i)), hi = std::max(hi, w(i));
        }
    if (lo == hi) {
        WriteListing(ListWrite({" rmax = rmin "}));
        return c;
    }
    if (!c.values.empty()) SortRealsWithInts(1, c.values, 1, static_cast<int>(c.values.size()), c.tags);
    c.L[0] = 0;
    for (int b = 1; b <= g; ++b) c.L[static_cast<size_t>(b)] = c.L[static_cast<size_t>(b) - 1] + 0.1f;
    c.L[static_cast<size_t>(g) + 1] = upper > 0 ? upper : hi;
    int total = 0;
    for (float v : c.values) {
        if (!(v > 0)) continue;
        int b = 1;
        while (b <= g && !(c.L[static_cast<size_t>(b)] >= v)) ++b;
        ++c.C[static_cast<size_t>(std::min(b, g + 1))];
        ++total;
    }
    for (int b = g + 1; b >= 1; --b) c.cum[static_cast<size_t>(b)] = c.C[static_cast<size_t>(b)] + (b <= g ? c.cum[static_cast<size_t>(b) + 1] : 0);
    if (total == 0) {
        WriteListing(ListWrite({" itot = 0"}));
        return c;
    }
    c.ok = true;
    return c;
}

} // namespace

void RecordTargetHistogram(const Array1<float>& keys, int32_t last, int32_t first, const Array1<float>& weights, int32_t bins,
                           float range) {
    const int g = bins < 1 ? 10 : std::min(bins, 30);
    Collected c = Collect(keys, weights, last, first, g, range);
    if (!c.ok) return;
    auto& t = TargetHistogram;
    // The table holds entries 0..30: with 30 bins the top bin (above the
    // grid) is not recorded.
    for (int b = 0; b <= std::min(g + 1, 30); ++b) {
        t.Limits[static_cast<size_t>(b)] = t.LimitsCopy[static_cast<size_t>(b)] = c.L[static_cast<size_t>(b)];
        t.Counts[static_cast<size_t>(b)] = b == 0 ? 0 : c.C[static_cast<size_t>(b)];
    }
    t.nBins = g;
    t.nCounted = static_cast<int32_t>(c.values.size());
}

void ObservedWeightHistogram(const Array1<float>& weight, int32_t n) { RecordTargetHistogram(weight, n, 0, weight, 10, 0.0f); }

namespace {

// The bin pass and the count cap over the collected values.
void Channel(Collected& c, Array1<float>& w) {
    const auto& t = TargetHistogram;
    const int nv = static_cast<int>(c.values.size());
    int kept = 0;
    for (int b = t.nBins - 1; b >= 2; --b) {
        const int cb = c.C[static_cast<size_t>(b)], tb = t.Counts[static_cast<size_t>(b)];
        if (cb == 0) continue;
        if (tb >= cb) {
            kept += cb;
            continue;
        }
        kept += tb;
        const int from = nv - c.cum[static_cast<size_t>(b)] + 1, to = nv - kept;
        for (int pos = std::max(from, 1); pos <= to; ++pos) {
            w(c.tags[static_cast<size_t>(pos) - 1]) = c.L[static_cast<size_t>(b) - 1] - 0.000001f;
            ++c.C[static_cast<size_t>(b) - 1], --c.C[static_cast<size_t>(b)];
        }
    }
    if (nv > t.nCounted)
        for (int pos = 1; pos <= nv - t.nCounted; ++pos) w(c.tags[static_cast<size_t>(pos) - 1]) = 0;
}

float FoldedError(float e) {
    e = std::fabs(std::fmod(e, 360.0f));
    return e > 180.0f ? 360.0f - e : e;
}

// The table of Canalizzazione over the collected reflections.
void ChannelTable(const Collected& c, const std::string& label, const Array1<float>& w, const Array2<int32_t>& hkl,
                  const Array1<int32_t>& refPhase, const Array1<int32_t>& phase) {
    if (DensityInputs.ReferencePhases <= 0) return;
    std::vector<float> limits(c.L.begin(), c.L.begin() + c.g + 2), values;
    std::vector<int32_t> tags;
    for (std::size_t k = 0; k < c.values.size(); ++k)
        if (c.values[k] > 0) values.push_back(c.values[k]), tags.push_back(c.tags[k]);
    PhaseErrorBinTable(label, limits, values, tags, w, hkl, refPhase, phase, DensityInputs.ReferencePhases == 1);
}

} // namespace

// The phase errors of the collected reflections by weight bin, with the
// cumulative values from the top, at the origin and hand of the last
// comparison with the reference phases.
void PhaseErrorBinTable(const std::string& label, const std::vector<float>& L, const std::vector<float>& values,
                        const std::vector<int32_t>& tags, const Array1<float>& w, const Array2<int32_t>& hkl,
                        const Array1<int32_t>& refPhase, const Array1<int32_t>& phase, bool header) {
    const auto& P = PhaseErrorResult;
    const bool first = P.HandSign > 0;
    const int g = static_cast<int>(L.size()) - 2;
    if (g < 1) return;
    const int top = g + 1;
    std::vector<int> count(static_cast<size_t>(top) + 2, 0);
    std::vector<double> se(count.size(), 0.0), swe(count.size(), 0.0), sw(count.size(), 0.0);
    for (size_t k = 0; k < values.size(); ++k) {
        const float v = values[k];
        int b = 1;
        while (b <= g && !(L[static_cast<size_t>(b)] >= v)) ++b;
        b = std::min(b, top);
        const int32_t i = tags[k];
        const auto ii = static_cast<std::size_t>(i);
        if (ii < 1 || ii > phase.size() || ii > refPhase.size() || ii > w.size() || hkl.cols() < ii) continue;
        const float psi = (static_cast<float>(hkl(1, ii)) * P.OriginShift[0] + static_cast<float>(hkl(2, ii)) * P.OriginShift[1] +
                           static_cast<float>(hkl(3, ii)) * P.OriginShift[2]) * 360.0f + static_cast<float>(refPhase(ii));
        const float phi = static_cast<float>(phase(ii));
        const float e = first ? FoldedError(psi - phi) : FoldedError(psi + phi);
        const float wi = w(ii);
        ++count[static_cast<size_t>(b)];
        se[static_cast<size_t>(b)] += e, swe[static_cast<size_t>(b)] += wi * e, sw[static_cast<size_t>(b)] += wi;
    }
    auto mean = [](double s, double n) { return n > 0 ? static_cast<float>(s / n) : 0.0f; };
    if (header) {
        WriteListing("");
        WriteListing(std::string(11, ' ') + label + std::string(6, ' ') + " HIS" + "  <err> <w-err>" + " | " + "    CUM" +
                     "  <err> <w-err>");
    }
    int cumN = 0;
    double cumE = 0, cumWE = 0, cumW = 0;
    std::vector<int> cn(count.size(), 0);
    std::vector<double> ce(count.size(), 0.0), cwe(count.size(), 0.0), cw(count.size(), 0.0);
    for (int b = top; b >= 1; --b) {
        const auto u = static_cast<size_t>(b);
        cumN += count[u], cumE += se[u], cumWE += swe[u], cumW += sw[u];
        cn[u] = cumN, ce[u] = cumE, cwe[u] = cumWE, cw[u] = cumW;
    }
    for (int b = 1; b <= top; ++b) {
        const auto u = static_cast<size_t>(b);
        if (count[u] == 0) continue;
        WriteListing(FortranWrite("(F10.4,'  - ',F10.4,I8,2F7.2,'  |',I8,2F7.2)",
                                  {L[u - 1], L[u], count[u], mean(se[u], count[u]), mean(swe[u], sw[u]), cn[u],
                                   mean(ce[u], cn[u]), mean(cwe[u], cw[u])}));
    }
    WriteListing(std::string(24, ' ') + std::string(42, '.'));
    WriteListing(FortranWrite("(34X,I8,2F7.2)", {cumN, mean(cumE, cumN), mean(cumWE, cumW)}));
    WriteListing("");
}

void ChannelWeights(Array1<float>& w, const Array1<float>& w2, int32_t nLast, int32_t first, int32_t nBinsArg, float upper) {
    const int g = nBinsArg < 1 ? 10 : std::min(nBinsArg, 30);
    Collected c = Collect(w, w2, nLast, first, g, upper);
    if (!c.ok) return;
    Channel(c, w);
}

void ChannelWeightsWithTable(const std::string& label, Array1<float>& w, const Array2<int32_t>& hkl,
                             const Array1<int32_t>& codes, int32_t nLast, int32_t first, const Array1<int32_t>& refPhase,
                             const Array1<int32_t>& phase, const Array1<float>& w2, int32_t nBins, float upper,
                             int32_t printFlag) {
    const auto n = static_cast<std::size_t>(std::max(nLast, 0));
    if (nLast >= 1 && w.size() >= n && w2.size() >= n && codes.size() >= n && refPhase.size() >= n && phase.size() >= n &&
        hkl.cols() >= n) {
        int request = printFlag;
        PherrDisNew(label, w.data(), hkl.data(), codes.data(), nLast, first, phase.data(), refPhase.data(), w2.data(),
                    nBins, upper, request);
    }
    ChannelWeights(w, w2, nLast, first, nBins, upper);
}

void Canalizzazione(const std::string& label, Array1<float>& w, const Array2<int32_t>& hkl, int32_t nLast, int32_t first,
                    const Array1<int32_t>& refPhase, const Array1<int32_t>& phase, const Array1<float>& w2) {
    Collected c = Collect(w, w2, nLast, first, 10, 0.0f);
    if (!c.ok) return;
    ChannelTable(c, label, w, hkl, refPhase, phase);
    Channel(c, w);
}

void CanalizzazioneNbin(const std::string& label, Array1<float>& keys, const Array2<int32_t>& hkl, const Array1<int32_t>& codes,
                        int32_t last, int32_t first, const Array1<int32_t>& refPhase, const Array1<int32_t>& phase,
                        const Array1<float>& weights, int32_t bins, float range, int32_t& flag) {
    const auto n = static_cast<std::size_t>(std::max(last, 0));
    if (flag == 0 && ReflectionCounts.PhasesPresent == 1 && last >= 1 && codes.size() >= n && phase.size() >= n &&
        refPhase.size() >= n && weights.size() >= n && hkl.cols() >= n)
        PhaseErrorVsReference(-444, codes.data(), hkl.data(), phase.data(), refPhase.data(), last, first, weights.data(), 0);
    const int g = bins < 1 ? 10 : std::min(bins, 30);
    Collected c = Collect(keys, weights, last, first, g, range);
    if (!c.ok) return;
    if (ReflectionCounts.PhasesPresent == 1) {
        std::vector<float> limits(c.L.begin(), c.L.begin() + g + 2);
        PhaseErrorBinTable(label, limits, c.values, c.tags, weights, hkl, refPhase, phase, true);
    }
    Channel(c, keys); // below 3 recorded bins only the surplus step acts
    flag = 0;
}

} // namespace vek
