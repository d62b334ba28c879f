// LU factors with scaled partial pivoting.
#include "core/density/LuDecomposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vek {
namespace {

// P A = L U rebuilt from the factors and the pivots.
std::vector<float> Rebuild(const std::vector<float>& lu, const std::vector<int32_t>& pivot, int n) {
    std::vector<float> product(static_cast<std::size_t>(n * n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0;
            for (int k = 0; k <= std::min(i, j); ++k) s += (k == i ? 1.0 : lu[static_cast<std::size_t>(i + k * n)]) * lu[static_cast<std::size_t>(k + j * n)];
            product[static_cast<std::size_t>(i + j * n)] = static_cast<float>(s);
        }
    // Undo the exchanges from the last.
    for (int j = n - 1; j >= 0; --j)
        if (pivot[static_cast<std::size_t>(j)] != j)
            for (int k = 0; k < n; ++k) std::swap(product[static_cast<std::size_t>(j + k * n)], product[static_cast<std::size_t>(pivot[static_cast<std::size_t>(j)] + k * n)]);
    return product;
}

TEST(LuDecomposition, FactorsRebuildTheMatrix) {
    // By columns: rows (2 1 1), (4 -6 0), (-2 7 2).
    const std::vector<float> a = {2, 4, -2, 1, -6, 7, 1, 0, 2};
    std::vector<float> lu = a;
    std::vector<int32_t> pivot(3);
    float parity = 0;
    int32_t status = 5;
    LuDecomposition(lu.data(), 3, 3, pivot.data(), parity, status);
    ASSERT_EQ(status, 0);
    const auto back = Rebuild(lu, pivot, 3);
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(back[k], a[k], 1e-5f) << k;
    // The determinant: parity times the diagonal of U, here -16.
    EXPECT_NEAR(parity * lu[0] * lu[4] * lu[8], -16.0f, 1e-4f);
}

TEST(LuDecomposition, ZeroRowZeroPivotAndTies) {
    // Row 2 (by columns: positions 1, 4, 7) all zero.
    std::vector<float> zero = {1, 0, 2, 3, 0, 4, 5, 0, 6};
    const std::vector<float> kept = zero;
    std::vector<int32_t> pivot(3, -7);
    float parity = 0;
    int32_t status = 0;
    LuDecomposition(zero.data(), 3, 3, pivot.data(), parity, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(zero, kept);
    EXPECT_EQ(pivot[0], -7);
    // Singular without a zero row: the pivot becomes 1e-20, no report.
    std::vector<float> singular = {1, 2, 2, 4};
    LuDecomposition(singular.data(), 2, 2, pivot.data(), parity, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(singular[3], 1.0e-20f);
    // Equal scaled candidates (rows (1, 0.5) and (2, 1), each 1 after its
    // scale): the last row is the pivot.
    std::vector<float> tie = {1, 2, 0.5f, 1};
    LuDecomposition(tie.data(), 2, 2, pivot.data(), parity, status);
    EXPECT_EQ(pivot[0], 1);
    EXPECT_EQ(parity, -1.0f);
    // A leading dimension larger than the order.
    std::vector<float> wide = {2, 4, 99, 1, -6, 99};
    LuDecomposition(wide.data(), 2, 3, pivot.data(), parity, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(wide[2], 99.0f);
    EXPECT_EQ(wide[5], 99.0f);
}

} // namespace
} // namespace vek
