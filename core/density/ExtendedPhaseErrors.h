// The phase errors of the extended reflection set by resolution, with the
// bins split at the resolution of the measured data.
#pragma once

#include <cstdint>
#include <string>

#include "core/util/Array.h"

namespace vek {

// Reflections first+1..last of positive weight, binned by key (bins 1..200,
// 10 when below 1): the lower half of the bins from the smallest key of the
// generated reflections to the smallest key of the measured ones, the upper
// half on to the top. flag < 0 does nothing; 0 compares the phases with the
// reference phases first (the origin and hand of the table); set to 0 after
// a table. Prints only with reference phases and the reference comparison on.
void PherrDisNewExt(const std::string& title, const Array1<float>& key, const Array2<int32_t>& hkl,
                    const Array1<int32_t>& codes, int32_t last, int32_t first, const Array1<int32_t>& reference,
                    const Array1<int32_t>& phases, const Array1<float>& weights, int32_t bins, float range, int32_t& flag);

} // namespace vek
