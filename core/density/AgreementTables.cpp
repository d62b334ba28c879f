#include "core/density/AgreementTables.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vek {

AgreementCountsBlock AgreementCounts;

namespace {

// One table over the selected reflections: bins of key, R of scale x value
// against reference; cumulative is carried from table to table.
void Table(const std::vector<int32_t>& selected, const std::vector<float>& key, const Array1<float>& value,
           const Array1<float>& reference, float scale, const char* low, const char* high, const char* r, const char* rCum,
           float& cumulative, std::array<int32_t, 10>& counts) {
    float kmin = 999999.0f, kmax = -999999.0f;
    for (float k : key) kmin = std::min(kmin, k), kmax = std::max(kmax, k);
    const float delta = (kmax - kmin) / 10.0f;
    WriteListing(FortranWrite("(5X,3(A,5X),A,4X,A,4X,A)", {low, high, r, rCum, "NR", "NR cum."}));
    double a = 0, rsum = 0;
    for (int b = 1; b <= 10; ++b) {
        const float lo = kmin + static_cast<float>(b - 1) * delta;
        float hi = lo + delta;
        if (hi >= kmax - 1.0e-4f && hi <= kmax + 1.0e-4f) hi = kmax + 1.0e-4f;
        int32_t nb = 0;
        double ab = 0, rb = 0;
        for (std::size_t j = 0; j < selected.size(); ++j) {
            if (key[j] < lo || key[j] >= hi) continue;
            const auto i = static_cast<std::size_t>(selected[j]);
            ++nb;
            ab += std::fabs(reference(i) - scale * value(i));
            rb += reference(i);
        }
        a += ab, rsum += rb;
        counts[static_cast<std::size_t>(b - 1)] = nb + (b > 1 ? counts[static_cast<std::size_t>(b - 2)] : 0);
        if (nb == 0) continue;
        const auto rbin = rb > 0 ? static_cast<float>(100.0 * ab / rb) : 0.0f;
        if (rsum > 0) cumulative = static_cast<float>(100.0 * a / rsum);
        WriteListing(FortranWrite("(4F10.3,2I10)", {lo, hi, rbin, cumulative, nb, counts[static_cast<std::size_t>(b - 1)]}));
    }
}

std::vector<int32_t> Selected() {
    std::vector<int32_t> s;
    const int32_t nobs = ReflectionCounts.nrefl, ntot = nobs + ReflectionCounts.numbgen;
    for (int32_t i = nobs + 1; i <= ntot; ++i)
        if (Riflessi.phaseWeight(i) != 0.0f) s.push_back(i);
    return s;
}

std::vector<float> Resolutions(const std::vector<int32_t>& selected) {
    std::vector<float> s;
    for (int32_t i : selected) s.push_back(std::sqrt(std::max(0.0f, Riflessi.sinTheta2(i))));
    return s;
}

} // namespace

void ExtrapolationAgreementTables(const Array1<float>& eo, const Array1<float>& eref) {
    const auto selected = Selected();
    std::vector<float> key;
    for (int32_t i : selected) key.push_back(eo(i));
    float cumulative = 0;
    auto& counts = AgreementCounts.extrapolated;
    Table(selected, key, eo, eref, 1.0f, "Emin", " Emax", " |R_E|", " R_E cum.", cumulative, counts);
    Table(selected, Resolutions(selected), eo, eref, 1.0f, "Rmin", " Rmax", " |R_E|", " R_E cum.", cumulative, counts);
}

void FobsAgreementTables(const Array1<float>& fo, const Array1<float>& fref) {
    const auto selected = Selected();
    double sr = 0, so = 0;
    std::vector<float> key;
    for (int32_t i : selected) sr += fref(i), so += fo(i), key.push_back(fo(i));
    const auto k = so > 0 ? static_cast<float>(sr / so) : 1.0f;
    float cumulative = 999.0f;
    auto& counts = AgreementCounts.observed;
    Table(selected, key, fo, fref, k, "Fmin", " Fmax", " |R_F|", " R_F cum.", cumulative, counts);
    Table(selected, Resolutions(selected), fo, fref, k, "Rmin", " Rmax", " |R_F|", " R_F cum.", cumulative, counts);
}

} // namespace vek
