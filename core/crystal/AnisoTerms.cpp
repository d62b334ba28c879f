#include "core/crystal/AnisoTerms.h"

#include "core/crystal/CrystalData.h"

#include <cstddef>

namespace vek {

namespace {
// For each stored beta term: its cell factor (the factors are kept 11, 22,
// 33, 23, 13, 12) and its place among the record's U.
constexpr std::size_t kFactorOfTerm[6] = {1, 6, 5, 2, 4, 3};
constexpr std::size_t kRecordOfTerm[6] = {0, 3, 4, 1, 5, 2};
} // namespace

bool BetaTermsFromU(const std::array<float, 6>& u, std::array<float, 6>& beta) {
    const bool aniso = u[0] > 0 && CrystalData.uToBetaFactors(1) > 0;
    for (std::size_t k = 0; k < 6; ++k)
        beta[k] = aniso ? u[kRecordOfTerm[k]] * CrystalData.uToBetaFactors(kFactorOfTerm[k]) : 0.0f;
    return aniso;
}

std::array<float, 6> UFromBetaTerms(const std::array<float, 6>& beta) {
    std::array<float, 6> u{};
    if (CrystalData.betaToUFactors(1) <= 0) return u;
    for (std::size_t k = 0; k < 6; ++k) u[kRecordOfTerm[k]] = beta[k] * CrystalData.betaToUFactors(kFactorOfTerm[k]);
    return u;
}

} // namespace vek
