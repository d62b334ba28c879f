#include "core/phasing/PublishedComparison.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/Wilson.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {

PublishedReflectionsSet Riflessi_Pub;

namespace {

struct Agreement {
    double dF = 0, sF = 0, dE = 0, sE = 0;
    int32_t n = 0;
    void Add(float fo, float fp, float eo, float ep) {
        dF += std::fabs(fo - fp);
        sF += fo;
        dE += std::fabs(eo - ep);
        sE += eo;
        ++n;
    }
    float RF() const { return sF > 0 ? static_cast<float>(dF / sF) : 0.0f; }
    float RE() const { return sE > 0 ? static_cast<float>(dE / sE) : 0.0f; }
};

// Rows by resolution (ten shells of equal count, lowest resolution first)
// and by ranges of E of the reflections listed.
void AgreementTables(const std::vector<int32_t>& list, const char* kind) {
    const auto& W = Riflessi;
    const auto& P = Riflessi_Pub;
    const std::string label = std::string("RE ") + kind + "-pub";
    WriteListing("");
    WriteListing(std::string(" ***  ") + kind + "-pub vs Resol  ***");
    WriteListing("                d(max)  d(min)   refl.  R(F)   R(E)");
    std::vector<int32_t> byS = list;
    std::stable_sort(byS.begin(), byS.end(), [&](int32_t a, int32_t b) {
        return W.sinTheta2(static_cast<std::size_t>(a)) < W.sinTheta2(static_cast<std::size_t>(b));
    });
    const std::size_t shells = std::min<std::size_t>(10, byS.size());
    auto d = [](float s2) { return s2 > 0 ? 0.5f / std::sqrt(s2) : 99.99f; };
    for (std::size_t s = 0; s < shells; ++s) {
        const std::size_t a = s * byS.size() / shells, b = (s + 1) * byS.size() / shells;
        Agreement g;
        for (std::size_t k = a; k < b; ++k) {
            const auto i = static_cast<std::size_t>(byS[k]);
            g.Add(W.fObs(i), P.FPub(i), W.eObs(i), P.EPub(i));
        }
        WriteListing(" " + label + FormatF(d(W.sinTheta2(static_cast<std::size_t>(byS[a]))), 8, 2) +
                     FormatF(d(W.sinTheta2(static_cast<std::size_t>(byS[b - 1]))), 8, 2) + FormatI(g.n, 8) +
                     FormatF(g.RF(), 7, 3) + FormatF(g.RE(), 7, 3));
    }
    WriteListing("");
    WriteListing(std::string(" ***  ") + kind + "-pub vs E/Fobs  ***");
    WriteListing("                E(min)  E(max)   refl.  R(F)   R(E)");
    const float limits[] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 1.0e9f};
    for (int r = 0; r + 1 < 7; ++r) {
        Agreement g;
        for (int32_t i : list) {
            const float e = W.eObs(static_cast<std::size_t>(i));
            if (e >= limits[r] && e < limits[r + 1]) g.Add(W.fObs(static_cast<std::size_t>(i)), Riflessi_Pub.FPub(static_cast<std::size_t>(i)), e,
                                                       Riflessi_Pub.EPub(static_cast<std::size_t>(i)));
        }
        if (g.n == 0) continue;
        WriteListing(" " + label + FormatF(limits[r], 8, 2) + (r == 5 ? std::string("     ...") : FormatF(limits[r + 1], 8, 2)) +
                     FormatI(g.n, 8) + FormatF(g.RF(), 7, 3) + FormatF(g.RE(), 7, 3));
    }
}

} // namespace

void AllocPublishedReflections(int32_t mode) {
    auto& P = Riflessi_Pub;
    if (mode == 1) {
        AllocPublishedReflections(2);
        const auto n = static_cast<int64_t>(Riflessi.fCalc.size());
        if (P.FPub.Allocate(n, 0.0f) != 0 || P.EPub.Allocate(n, 0.0f) != 0) FatalStop("Riflessi_Pub Allocation error");
        return;
    }
    if (P.FPub.allocated() && P.FPub.Release() != 0) FatalStop("Riflessi_Pub DeAllocation Error");
    if (P.EPub.allocated() && P.EPub.Release() != 0) FatalStop("epub,fpub DeAllocation Error");
}

void ComparePublishedModel() {
    const auto& C = ReflectionCounts;
    const auto& W = Riflessi;
    if (C.PhasesPresent != 1) return;
    const std::size_t size = std::min({W.fCalc.size(), W.fObs.size(), W.eObs.size(), W.sinTheta2.size()});
    const int32_t stored = std::min<int32_t>(std::max(C.NStored, C.nrefl), static_cast<int32_t>(size));
    const int32_t independent = std::min(C.nrefl, stored);
    double pubSum = 0;
    for (int32_t i = 1; i <= stored; ++i) pubSum += W.fCalc(static_cast<std::size_t>(i));
    if (pubSum <= 1.0e-5) return;
    if (stored > independent) {
        // The first added reflection beyond the Wilson limit of the
        // normalisation, and the added ones passed over before it.
        const float limit = WilsonResults.WilsonLimit;
        int32_t first = 0;
        for (int32_t i = independent + 1; i <= stored && first == 0; ++i)
            if (W.sinTheta2(static_cast<std::size_t>(i)) > limit) first = i;
        const int32_t passed = (first > 0 ? first : stored + 1) - independent - 1;
        const float value = first > 0 ? W.sinTheta2(static_cast<std::size_t>(first)) : 0.0f;
        WriteListing(ListWrite({"Interni", first, value, limit, passed}));
    }
    AllocPublishedReflections(1);
    auto& P = Riflessi_Pub;
    // The scale: the observed over the published sums of the independent reflections.
    double so = 0, sp = 0;
    for (int32_t i = 1; i <= independent; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        if (W.fObs(ii) <= 0 || W.fCalc(ii) <= 0) continue;
        so += W.fObs(ii);
        sp += W.fCalc(ii);
    }
    const double k = sp > 0 ? so / sp : 1.0;
    std::vector<int32_t> measured, added;
    double addedE2 = 0, addedW = 0;
    for (int32_t i = 1; i <= stored; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        P.FPub(ii) = static_cast<float>(k * W.fCalc(ii));
        // The store's own normalisation of this reflection.
        P.EPub(ii) = W.fObs(ii) > 0 && W.eObs(ii) >= 0 ? P.FPub(ii) * W.eObs(ii) / W.fObs(ii) : 0.0f;
        if (W.fObs(ii) <= 0 || W.fCalc(ii) <= 0) continue;
        if (i <= independent) {
            measured.push_back(i);
        } else {
            added.push_back(i);
            addedE2 += static_cast<double>(P.EPub(ii)) * P.EPub(ii);
            addedW += 1.0;
        }
    }
    // The added reflections' normalised values to a unit mean square.
    if (addedE2 > 0)
        for (int32_t i : added) P.EPub(static_cast<std::size_t>(i)) *= static_cast<float>(std::sqrt(addedW / addedE2));
    Agreement all;
    for (int32_t i : measured) all.Add(W.fObs(static_cast<std::size_t>(i)), P.FPub(static_cast<std::size_t>(i)), W.eObs(static_cast<std::size_t>(i)),
                                       P.EPub(static_cast<std::size_t>(i)));
    WriteListing(ListWrite({"R(Fobs-Fpub) = ", all.RF(), all.n}));
    WriteListing(ListWrite({"R(Eobs-Epub)  = ", all.RE(), all.n}));
    if (!measured.empty()) AgreementTables(measured, "Obs");
    if (!added.empty()) AgreementTables(added, "Add");
    AllocPublishedReflections(2);
}

} // namespace vek
