#include "core/density/LuDecomposition.h"

#include "core/util/Messages.h"

#include <cmath>
#include <utility>
#include <vector>

namespace vek {

void LuDecomposition(float* a, int32_t n, int32_t lda, int32_t* pivot, float& parity, int32_t& status) {
    status = 0;
    parity = 1.0f;
    if (n < 1) return;
    auto at = [&](int32_t i, int32_t j) -> float& { return a[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(lda)]; };
    std::vector<float> scale(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        float big = 0;
        for (int32_t j = 0; j < n; ++j) big = std::max(big, std::fabs(at(i, j)));
        if (big == 0.0f) {
            ShowMessage("ERROR", "Singular least squares matrix ", MessageKinds.MsgError);
            status = -1;
            return;
        }
        scale[static_cast<std::size_t>(i)] = 1.0f / big;
    }
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < j; ++i) {
            float sum = at(i, j);
            for (int32_t k = 0; k < i; ++k) sum -= at(i, k) * at(k, j);
            at(i, j) = sum;
        }
        float big = 0;
        int32_t imax = j;
        for (int32_t i = j; i < n; ++i) {
            float sum = at(i, j);
            for (int32_t k = 0; k < j; ++k) sum -= at(i, k) * at(k, j);
            at(i, j) = sum;
            const float figure = scale[static_cast<std::size_t>(i)] * std::fabs(sum);
            // The last of equal candidates.
            if (figure >= big) big = figure, imax = i;
        }
        if (imax != j) {
            for (int32_t k = 0; k < n; ++k) std::swap(at(imax, k), at(j, k));
            parity = -parity;
            scale[static_cast<std::size_t>(imax)] = scale[static_cast<std::size_t>(j)];
        }
        pivot[j] = imax;
        if (at(j, j) == 0.0f) at(j, j) = 1.0e-20f;
        if (j < n - 1) {
            const float inv = 1.0f / at(j, j);
            for (int32_t i = j + 1; i < n; ++i) at(i, j) *= inv;
        }
    }
}

} // namespace vek
