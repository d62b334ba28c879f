// Listing tables of how close the amplitudes given to the generated
// reflections (those of nonzero weight, positions nobs+1..ntot of
// Riflessi) are to their reference values: an R factor by ten bins of the
// amplitude and by ten bins of sin(theta)/lambda, with running totals.
#pragma once

#include <array>
#include <cstdint>

#include "core/util/Array.h"

namespace vek {

// The running counts of the last table of each kind.
struct AgreementCountsBlock {
    std::array<int32_t, 10> extrapolated{};
    std::array<int32_t, 10> observed{};
    void Reset() { *this = AgreementCountsBlock{}; }
};
extern AgreementCountsBlock AgreementCounts;

// R_E = 100 sum |Eref - Eo| / sum Eref of the extrapolated normalised
// amplitudes eo against eref.
void ExtrapolationAgreementTables(const Array1<float>& eo, const Array1<float>& eref);

// R_F = 100 sum |Fref - k Fo| / sum Fref of the amplitudes fo scaled by
// k = sum Fref / sum Fo against fref; the running value starts at 999.
void FobsAgreementTables(const Array1<float>& fo, const Array1<float>& fref);

} // namespace vek
