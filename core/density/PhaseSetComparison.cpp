#include "core/density/PhaseSetComparison.h"

#include "core/data/Riflessi.h"
#include "core/density/EdmCycleState.h"
#include "core/density/FoFcScaling.h"
#include "core/density/OriginShift.h"
#include "core/phasing/PhaseError.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

struct Binned {
    std::vector<int32_t> members;       // reflection numbers, by increasing key
    std::vector<int32_t> binOf;         // bin of each member (0-based)
    std::vector<float> lower, upper;    // key range of each bin
};

// The selected reflections put into bins of their key.
Binned MakeBins(const Array1<float>& key, int32_t n, int32_t start, const Array1<float>& weights, int32_t bins,
                float minWeight) {
    Binned b;
    n = std::min<int32_t>(n, static_cast<int32_t>(std::min(key.size(), weights.size())));
    for (int32_t i = std::max(start, 1); i <= n; ++i)
        if (weights(U(i)) >= minWeight && key(U(i)) != 0.0f) b.members.push_back(i);
    std::stable_sort(b.members.begin(), b.members.end(), [&](int32_t x, int32_t y) { return key(U(x)) < key(U(y)); });
    const auto m = static_cast<int32_t>(b.members.size());
    const int32_t count = bins > 0 ? bins : std::max(-bins, 1);
    b.lower.assign(U(count), 0.0f), b.upper.assign(U(count), 0.0f);
    b.binOf.assign(U(m), 0);
    if (m == 0) return b;
    const float lo = key(U(b.members.front())), hi = key(U(b.members.back()));
    for (int32_t j = 0; j < m; ++j) {
        int32_t k = 0;
        if (bins > 0) {
            const float width = (hi - lo) / static_cast<float>(count);
            k = width > 0 ? static_cast<int32_t>((key(U(b.members[U(j)])) - lo) / width) : 0;
        } else {
            k = static_cast<int32_t>(static_cast<int64_t>(j) * count / m);
        }
        b.binOf[U(j)] = std::clamp(k, 0, count - 1);
    }
    for (int32_t k = 0; k < count; ++k) b.lower[U(k)] = hi, b.upper[U(k)] = lo;
    for (int32_t j = 0; j < m; ++j) {
        const auto k = U(b.binOf[U(j)]);
        const float v = key(U(b.members[U(j)]));
        b.lower[k] = std::min(b.lower[k], v), b.upper[k] = std::max(b.upper[k], v);
    }
    return b;
}

// |a - b| folded into 0..180.
float Folded(float e) {
    e = std::fabs(std::fmod(e, 360.0f));
    return e > 180.0f ? 360.0f - e : e;
}

} // namespace

void ComparePhaseSets(const std::string& title, int32_t /*mode*/, const Array1<float>& key, const Array2<int32_t>& hkl,
                      int32_t n, int32_t start, const Array1<int32_t>& reference, const Array1<int32_t>& phases,
                      const OriginShiftRecord& origin, const Array1<float>& weights, const Array1<float>* aux,
                      int32_t bins, float /*factor*/) {
    const Binned b = MakeBins(key, std::min<int32_t>(n, static_cast<int32_t>(std::min(reference.size(), phases.size()))),
                              start, weights, bins, 1e-8f);
    const auto count = static_cast<int32_t>(b.lower.size());
    std::vector<double> cnt(U(count)), se(U(count)), swe(U(count)), sw(U(count)), sa(U(count));
    for (std::size_t j = 0; j < b.members.size(); ++j) {
        const int32_t i = b.members[j];
        const auto k = U(b.binOf[j]);
        const float shift = 360.0f * (static_cast<float>(hkl(1, U(i))) * origin.x0 + static_cast<float>(hkl(2, U(i))) * origin.y0 +
                                      static_cast<float>(hkl(3, U(i))) * origin.z0);
        const float psi = static_cast<float>(reference(U(i))) + shift;
        const float phi = static_cast<float>(phases(U(i)));
        const float e = origin.hand >= 0 ? Folded(psi - phi) : Folded(psi + phi);
        const float w = weights(U(i));
        cnt[k] += 1, se[k] += e, swe[k] += w * e, sw[k] += w;
        if (aux != nullptr && U(i) <= aux->size()) sa[k] += (*aux)(U(i));
    }
    WriteListing("");
    WriteListing(" " + title);
    WriteListing(FortranWrite("(' Origin: ',3F8.4,F5.1)", {origin.x0, origin.y0, origin.z0, origin.hand}));
    WriteListing("        from        to       N   <err> <w-err>   <aux> |    CUM   <err> <w-err>");
    double cc = 0, cse = 0, cswe = 0, csw = 0;
    for (int32_t k = count - 1; k >= 0; --k) {
        const auto u = U(k);
        cc += cnt[u], cse += se[u], cswe += swe[u], csw += sw[u];
        if (cnt[u] == 0) continue;
        WriteListing(FortranWrite("(2F10.4,I8,3F8.2,' |',I8,2F8.2)",
                                  {b.lower[u], b.upper[u], static_cast<int32_t>(cnt[u]), static_cast<float>(se[u] / cnt[u]),
                                   static_cast<float>(sw[u] > 0 ? swe[u] / sw[u] : 0.0), static_cast<float>(sa[u] / cnt[u]),
                                   static_cast<int32_t>(cc), static_cast<float>(cse / cc),
                                   static_cast<float>(csw > 0 ? cswe / csw : 0.0)}));
    }
}

void CorrelateByShell(const std::string& title, const Array1<float>& key, const Array1<float>& valuesO,
                      const Array1<float>& valuesC, int32_t n, int32_t start, const Array1<float>& weights, int32_t bins,
                      float /*factor*/) {
    n = std::min<int32_t>(n, static_cast<int32_t>(std::min(valuesO.size(), valuesC.size())));
    const Binned b = MakeBins(key, n, start, weights, bins, std::nextafter(0.0f, 1.0f));
    const auto count = static_cast<int32_t>(b.lower.size());
    struct Sums {
        double n = 0, so = 0, sc = 0, soo = 0, scc = 0, soc = 0, d = 0;
        std::vector<std::pair<float, float>> pairs;
    };
    std::vector<Sums> s(U(count));
    for (std::size_t j = 0; j < b.members.size(); ++j) {
        const int32_t i = b.members[j];
        Sums& t = s[U(b.binOf[j])];
        const double o = valuesO(U(i)), c = valuesC(U(i));
        t.n += 1, t.so += o, t.sc += c, t.soo += o * o, t.scc += c * c, t.soc += o * c, t.d += std::fabs(o - c);
        t.pairs.emplace_back(static_cast<float>(o), static_cast<float>(c));
    }
    auto figures = [](const Sums& t, float& r, float& rs, float& cc) {
        r = t.so > 0 ? static_cast<float>(t.d / t.so) : 0.0f;
        const double k = t.sc > 0 ? t.so / t.sc : 0.0;
        double ds = 0;
        for (const auto& p : t.pairs) ds += std::fabs(p.first - k * p.second);
        rs = t.so > 0 ? static_cast<float>(ds / t.so) : 0.0f;
        const double vo = t.n * t.soo - t.so * t.so, vc = t.n * t.scc - t.sc * t.sc;
        cc = vo > 0 && vc > 0 ? static_cast<float>((t.n * t.soc - t.so * t.sc) / std::sqrt(vo * vc)) : 0.0f;
    };
    WriteListing("");
    WriteListing(" " + title);
    WriteListing("        from        to       N  R(O,C)     Rs      CC |    CUM  R(O,C)     Rs      CC");
    Sums cum;
    for (int32_t k = count - 1; k >= 0; --k) {
        const Sums& t = s[U(k)];
        cum.n += t.n, cum.so += t.so, cum.sc += t.sc, cum.soo += t.soo, cum.scc += t.scc, cum.soc += t.soc, cum.d += t.d;
        cum.pairs.insert(cum.pairs.end(), t.pairs.begin(), t.pairs.end());
        if (t.n == 0) continue;
        float r = 0, rs = 0, cc = 0, cr = 0, crs = 0, ccc = 0;
        figures(t, r, rs, cc);
        figures(cum, cr, crs, ccc);
        WriteListing(FortranWrite("(2F10.4,I8,3F8.3,' |',I8,3F8.3)", {b.lower[U(k)], b.upper[U(k)], static_cast<int32_t>(t.n), r,
                                                                      rs, cc, static_cast<int32_t>(cum.n), cr, crs, ccc}));
    }
}

void NewmodWeightTables(EdmCycleArraysSet& a, int32_t n, int32_t mode) {
    auto& R = Riflessi;
    const auto& E = EdmCycleColumns;
    n = std::min<int32_t>(n, static_cast<int32_t>(std::min({a.DiffCoef.size(), a.DiffPhase.size(), R.fObs.size()})));
    if (n < 1) return;
    Array1<float> select(U(n));
    for (int32_t i = 1; i <= n; ++i) select(U(i)) = mode == 1 ? a.FomCycle(U(i)) : a.SelWeight(U(i));
    WriteListing(ListWrite({mode == 1 ? "riflessi totali" : "riflessi selezionati"}));
    const auto& P = PhaseErrorResult;
    const OriginShiftRecord origin{P.OriginShift[0], P.OriginShift[1], P.OriginShift[2], P.HandSign};
    auto errTerm = [&](int32_t i) { return U(i) <= E.errTerm.size() ? E.errTerm(U(i)) : 0.0f; };
    Array1<float> key(U(n));
    auto table = [&](const char* title, const std::function<float(int32_t)>& f) {
        for (int32_t i = 1; i <= n; ++i) key(U(i)) = f(i);
        ComparePhaseSets(title, 1, key, R.hkl, n, 1, a.TrueDiffPhase, a.DiffPhase, origin, select, nullptr, -20, 0.0f);
    };
    table("Fqe", [&](int32_t i) { return a.DiffCoef(U(i)); });
    table("w*Fqe", [&](int32_t i) { return a.ErrScaled(U(i)) * a.DiffCoef(U(i)); });
    table("w*|Fqe|", [&](int32_t i) { return a.ErrScaled(U(i)) * std::fabs(a.DiffCoef(U(i))); });
    table("F2qe", [&](int32_t i) { return a.FobsStart(U(i)); });
    table("w*F2qe", [&](int32_t i) { return a.ErrScaled(U(i)) * a.FobsStart(U(i)); });
    table("w", [&](int32_t i) { return a.ErrScaled(U(i)); });
    table("w_var", [&](int32_t i) { return errTerm(i); });
    table("w_var*|Fqe|", [&](int32_t i) { return errTerm(i) * std::fabs(a.DiffCoef(U(i))); });
    table("fo", [&](int32_t i) { return R.fObs(U(i)); });
    table("Fp", [&](int32_t i) { return a.FcalcScaled(U(i)); });
    CorrelateByShell("newmod", a.DiffCoef, a.TrueDiffAmp, a.DiffAmp, n, 1, select, -20, 0.0f);
    CorrelateByShell("newmod w", a.ErrScaled, a.TrueDiffAmp, a.DiffAmp, n, 1, select, -20, 0.0f);
    // The phase errors of the current phases by resolution (sin theta / lambda).
    for (int32_t i = 1; i <= n; ++i) key(U(i)) = std::sqrt(std::max(R.sinTheta2(U(i)), 0.0f));
    ComparePhaseSets("Resol", 1, key, R.hkl, n, 1, R.phase2, R.phaseCurrent, origin, R.phaseWeight, nullptr, -20, 0.0f);
    // Difference phases that moved towards the true ones.
    int64_t total = 0, right = 0;
    auto direction = [](int32_t d) {
        d %= 360;
        int s = d > 0 ? 1 : (d < 0 ? -1 : 0);
        return std::abs(d) > 180 ? -s : s;
    };
    for (int32_t i = 1; i <= n; ++i) {
        const float fa = a.FomCycle(U(i)) * R.fObs(U(i));
        const float fb = (U(i) <= E.dWeight.size() ? E.dWeight(U(i)) : 0.0f) * a.FcalcScaled(U(i));
        int32_t phi = a.PhaseCalc(U(i));
        if (!(fa >= fb)) phi = (phi + 180 + 3600) % 360;
        const int32_t code = R.phaseCode(U(i));
        if (code > 1) {
            const int32_t alpha = 15 * ((code - 1) % 12);
            auto dist = [&](int32_t p) {
                const int32_t d = std::abs(a.DiffPhase(U(i)) - p) % 360;
                return std::min(d, 360 - d);
            };
            a.DiffPhase(U(i)) = (dist(alpha) < dist(alpha + 180) ? alpha : alpha + 180) % 360;
        }
        const int d1 = direction(a.DiffPhase(U(i)) - phi), d2 = direction(a.TrueDiffPhase(U(i)) - phi);
        if (d1 != 0 && d2 != 0) {
            ++total;
            right += d1 == d2 ? 1 : 0;
        }
    }
    WriteListing(ListWrite({static_cast<float>(total), "giusto=",
                            total > 0 ? static_cast<float>(right) / static_cast<float>(total) : 0.0f}));
}

} // namespace vek
