// Reference values from numpy (run with /usr/bin/python3) unless marked
// analytic.
#include "core/util/Messages.h"
#include "core/util/NumLib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vek;

namespace {

template <class T> Array2<T> FromRows(std::size_t rows, std::size_t cols, std::vector<T> v) {
    Array2<T> a(rows, cols);
    for (std::size_t i = 1; i <= rows; ++i)
        for (std::size_t j = 1; j <= cols; ++j) a(i, j) = v[(i - 1) * cols + (j - 1)];
    return a;
}
template <class T> Array1<T> Vec(std::vector<T> v) {
    Array1<T> a(v.size());
    for (std::size_t i = 1; i <= v.size(); ++i) a(i) = v[i - 1];
    return a;
}
// Column-major reference, as numpy's flatten(order='F') prints it.
template <class T> void ExpectColumns(const Array2<T>& a, const std::vector<double>& want, double tol) {
    ASSERT_EQ(a.rows() * a.cols(), want.size());
    for (std::size_t j = 1; j <= a.cols(); ++j)
        for (std::size_t i = 1; i <= a.rows(); ++i)
            EXPECT_NEAR(a(i, j), want[(j - 1) * a.rows() + i - 1], tol) << i << ',' << j;
}

// Runs f, expecting a fatal stop with the given text and the given line on
// standard output.
template <class F> void ExpectStop(F f, const std::string& stopText, const std::string& line) {
    ThrowOnFatalStop();
    testing::internal::CaptureStdout();
    try {
        f();
        ADD_FAILURE() << "no stop";
    } catch (const FatalStopCalled& s) {
        EXPECT_EQ(s.text, stopText);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
    SetFatalStopHandler(nullptr);
}

const Array2<double> A4 = FromRows<double>(4, 4, {2, -1, 0, 3, 4, 1, -2, 1, -1, 5, 3, 0, 0.5, 2, -1, 6});
const Array2<double> S4 = FromRows<double>(4, 4, {6, 2, -1, 0.5, 2, 5, 1, 0, -1, 1, 4, 1, 0.5, 0, 1, 3});

} // namespace

TEST(LuDecomposition, SolveDeterminantAndInverse) {
    Array2<double> lu = A4;
    Array1<std::int32_t> indx(4);
    double d = 0;
    int status = 9;
    ludcmp(lu, indx, d, status);
    ASSERT_EQ(status, 0);
    double det = d;
    for (std::size_t i = 1; i <= 4; ++i) det *= lu(i, i);
    EXPECT_NEAR(det, 297.0, 1e-10);
    Array1<double> b = Vec<double>({1, -2, 3, 0.5});
    lubksb(lu, indx, b);
    const double x[] = {0.013468013468013525, -0.07912457912457918, 1.1363636363636365, 0.297979797979798};
    for (std::size_t i = 1; i <= 4; ++i) EXPECT_NEAR(b(i), x[i - 1], 1e-13);

    Array2<double> inv;
    lu_inverse(A4, inv, status);
    ASSERT_EQ(status, 0);
    ExpectColumns(inv,
                  {0.22558922558922562, -0.2003367003367003, 0.4090909090909091, 0.11616161616161616,
                   0.1717171717171717, 0.11616161616161616, -0.13636363636363638, -0.07575757575757576,
                   0.06734006734006734, 0.10437710437710439, 0.18181818181818182, -0.010101010101010098,
                   -0.14141414141414144, 0.08080808080808081, -0.18181818181818185, 0.12121212121212122},
                  1e-13);
}

TEST(LuDecomposition, InverseUsesTheFirstNRows) {
    Array2<double> tall(5, 4, 99.0);
    for (std::size_t i = 1; i <= 4; ++i)
        for (std::size_t j = 1; j <= 4; ++j) tall(i, j) = A4(i, j);
    Array2<double> inv, direct;
    int status = 1;
    lu_inverse(tall, inv, status);
    EXPECT_EQ(status, 0);
    lu_inverse(A4, direct, status);
    ExpectColumns(inv, std::vector<double>(direct.data(), direct.data() + 16), 1e-15);
}

TEST(LuDecomposition, ZeroRowAndZeroPivot) {
    Array2<double> z = FromRows<double>(3, 3, {1, 2, 3, 0, 0, 0, 4, 5, 6});
    const Array2<double> before = z;
    Array1<std::int32_t> indx(3);
    double d = 0;
    int status = 0;
    ludcmp(z, indx, d, status);
    EXPECT_EQ(status, -1);
    ExpectColumns(z, std::vector<double>(before.data(), before.data() + 9), 0);
    Array2<double> inv(3, 3, 7.0);
    lu_inverse(before, inv, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(inv(2, 2), 7.0);

    // Singular without a zero row: the zero pivot becomes 1e-20.
    Array2<double> s = FromRows<double>(2, 2, {1, 2, 2, 4});
    Array1<std::int32_t> ix(2);
    ludcmp(s, ix, d, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(s(2, 2), 1e-20);
}

TEST(LuDecomposition, SizeMismatchStops) {
    Array2<double> a = A4;
    Array1<std::int32_t> indx(3);
    double d;
    int status;
    ExpectStop([&] { ludcmp(a, indx, d, status); }, "program terminated by assert_eq3",
               " nrerror: an assert_eq failed with this tag:ludcmp\n");
    Array1<double> b(4);
    ExpectStop([&] { lubksb(a, indx, b); }, "program terminated by assert_eq3",
               " nrerror: an assert_eq failed with this tag:lubksb\n");
}

TEST(Cholesky, FactorSolveAndFactorInverse) {
    Array2<double> a = S4;
    Array1<double> p(4);
    int status = 0;
    choldc(a, p, status);
    ASSERT_EQ(status, 0);
    // L from numpy, column-major; our diagonal lives in p.
    const std::vector<double> l = {2.449489742783178, 0.8164965809277261, -0.4082482904638631, 0.20412414523193154,
                                   0.0, 2.0816659994661326, 0.6405126152203486, -0.0800640769025436,
                                   0.0, 0.0, 1.8501559185854912, 0.6132539280704717,
                                   0.0, 0.0, 0.0, 1.604943206667829};
    for (std::size_t j = 1; j <= 4; ++j) {
        EXPECT_NEAR(p(j), l[(j - 1) * 5], 1e-14);
        for (std::size_t i = j + 1; i <= 4; ++i) EXPECT_NEAR(a(i, j), l[(j - 1) * 4 + i - 1], 1e-14);
        for (std::size_t i = 1; i <= j; ++i) EXPECT_EQ(a(i, j), S4(i, j)) << "upper triangle changed";
    }
    Array1<double> b = Vec<double>({1, -2, 3, 0.5}), x(4);
    cholsl(a, p, b, x);
    const double want[] = {0.7208287895310797, -0.940021810250818, 1.25845147219193, -0.3729552889858233};
    for (std::size_t i = 1; i <= 4; ++i) EXPECT_NEAR(x(i), want[i - 1], 1e-13);
    ExpectColumns(chol_factor_inverse(4, a, p),
                  {0.4082482904638631, -0.1601281538050872, 0.14551788123706116, -0.11551390582342065, 0.0,
                   0.4803844614152614, -0.16630614998521276, 0.0875105347147126, 0.0, 0.0, 0.5404949874519412,
                   -0.20652486192672165, 0.0, 0.0, 0.0, 0.6230750071687536},
                  1e-14);
}

TEST(Cholesky, NotPositiveDefiniteAndUnclearedStatus) {
    Array2<double> a = FromRows<double>(2, 2, {1, 2, 2, 1});
    Array1<double> p(2);
    int status = 0;
    choldc(a, p, status);
    EXPECT_EQ(status, 1);
    Array2<double> ok = S4;
    Array1<double> p4(4);
    status = 5;
    choldc(ok, p4, status);
    EXPECT_EQ(status, 5); // success leaves the caller's value
    // A zero s is accepted.
    Array2<double> z = FromRows<double>(2, 2, {0, 0, 0, 1});
    status = 0;
    choldc(z, p, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(p(1), 0.0);
}

TEST(Cholesky, SizeMismatchStops) {
    Array2<double> a = S4;
    Array1<double> p(3), b(4), x(4);
    int status = 0;
    ExpectStop([&] { choldc(a, p, status); }, "program terminated by assert_eq3",
               " nrerror: an assert_eq failed with this tag:choldc\n");
    Array1<double> p4(4), x3(3);
    ExpectStop([&] { cholsl(a, p4, b, x3); }, "program terminated by assert_eqn",
               " nrerror: an assert_eq failed with this tag:cholsl\n");
}

TEST(NormalEquations, LeastSquaresAgainstNumpy) {
    const Array2<double> m = FromRows<double>(6, 2, {1, 2, 0, 1, 1, -1, 2, 0.5, 3, 1, -1, 2});
    const Array1<double> y = Vec<double>({1, 2, 0, 3, -1, 0.5});
    Array1<double> x(2);
    int status = 3;
    normal_eq_lsq(m, y, x, status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(x(1), 0.1337719298245615, 1e-13);
    EXPECT_NEAR(x(2), 0.4532163742690061, 1e-13);
}

TEST(AugmentedInverse, NonSymmetricRepairedAndSingular) {
    const Array2<float> a = FromRows<float>(3, 3, {2, -1, 0.5f, 1, 3, -2, 0.25f, 4, 1});
    Array2<float> inv;
    int status = 9;
    augmented_inverse_sp(a, inv, 3, status);
    EXPECT_EQ(status, 0);
    ExpectColumns(inv,
                  {0.43781094527363185, -0.05970149253731343, 0.12935323383084577, 0.11940298507462688,
                   0.0746268656716418, -0.3283582089552239, 0.019900497512437818, 0.17910447761194032,
                   0.27860696517412936},
                  1e-6);
    // Zero first pivot: the second row is added to the first.
    const Array2<float> g = FromRows<float>(3, 3, {0, 1, 2, 1, 0, 3, 4, -3, 8});
    augmented_inverse_sp(g, inv, 3, status);
    EXPECT_EQ(status, 0);
    ExpectColumns(inv, {-4.5, -2.0, 1.5, 7.0, 4.0, -2.0, -1.5, -1.0, 0.5}, 1e-5);

    struct Case { const char* name; Array2<float> m; } bad[] = {
        {"repair row zero too", FromRows<float>(2, 2, {0, 1, 0, 2})},
        {"zero diagonal after the forward pass", FromRows<float>(2, 2, {1, 2, 2, 4})},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        Array2<float> out(2, 2, 5.f);
        status = 0;
        testing::internal::CaptureStdout();
        augmented_inverse_sp(c.m, out, 2, status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Matrix is non - invertible\n");
        EXPECT_EQ(status, -1);
        ExpectColumns(out, {0, 0, 0, 0}, 0);
    }
}

// exp on [-1, 2]: the series and its derivative both reproduce exp (analytic).
TEST(Chebyshev, FitEvaluateAndDifferentiate) {
    int calls = 0;
    const std::vector<float> c = cheb_fit(-1, 2, 14, [&](std::span<const float> xs) {
        ++calls;
        std::vector<float> v;
        for (float x : xs) v.push_back(std::exp(x));
        return v;
    });
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(c.size(), 14u);
    const std::vector<float> d = cheb_deriv(-1, 2, c);
    for (float x : {-1.f, -0.3f, 0.f, 0.9f, 1.7f, 2.f}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(cheb_eval(-1, 2, c, x), std::exp(x), 2e-6 * std::exp(x));
        EXPECT_NEAR(cheb_eval(-1, 2, d, x), std::exp(x), 2e-5 * std::exp(x));
    }
    // A short series by hand: c = (2, 3, 4) on [0, 2] is 1 + 3y + 4(2y^2 - 1), derivative 3 + 16y.
    const std::vector<float> s = {2, 3, 4};
    EXPECT_FLOAT_EQ(cheb_eval(0, 2, s, 1.5f), 1 + 1.5f - 4 * 0.5f);
    const std::vector<float> ds = cheb_deriv(0, 2, s);
    EXPECT_FLOAT_EQ(cheb_eval(0, 2, ds, 1.5f), 3 + 16 * 0.5f);
}

TEST(Ridders, DerivativeAndZeroStep) {
    float err = 0;
    const float v = dfridr([](float t) { return std::sin(t); }, 0.7f, 0.4f, err);
    EXPECT_NEAR(v, std::cos(0.7), 1e-5);
    EXPECT_LT(err, 1e-4f);
    const float p = dfridr([](float t) { return t * t * t; }, 2, 0.5f, err);
    EXPECT_NEAR(p, 12, 1e-4);
    ExpectStop([&] { (void)dfridr([](float t) { return t; }, 1, 0, err); }, "program terminated by assert1",
               " nrerror: an assertion failed with this tag:dfridr arg\n");
}

TEST(SmallVectorRoutines, Table) {
    const std::vector<float> f = {3, 1, 4, 1, 5};
    const std::vector<double> g = {2, 7, 1, 7};
    EXPECT_EQ(first_min_index_sp(f), 2);
    EXPECT_EQ(first_max_index_dp(g), 2);
    EXPECT_EQ(first_min_index_sp({}), 1);
    EXPECT_EQ(first_max_index_dp({}), 1);
    EXPECT_EQ(geometric_series_sp(2, 3, 4), (std::vector<float>{2, 6, 18, 54}));
    EXPECT_EQ(arith_series_sp(1, 0.5f, 3), (std::vector<float>{1, 1.5f, 2}));
    EXPECT_EQ(arith_series_dp(-1, 2, 3), (std::vector<double>{-1, 1, 3}));
    EXPECT_EQ(arith_series_int(5, -2, 4), (std::vector<std::int32_t>{5, 3, 1, -1}));
    EXPECT_TRUE(arith_series_int(5, -2, 0).empty());
    const std::vector<std::int32_t> iv = {1, 2, 3};
    EXPECT_EQ(running_sum_int(iv), (std::vector<std::int32_t>{1, 3, 6}));
    EXPECT_EQ(running_sum_int(iv, 10), (std::vector<std::int32_t>{11, 13, 16}));
    EXPECT_EQ(running_sum_sp(f, 0.5f), (std::vector<float>{3.5f, 4.5f, 8.5f, 9.5f, 14.5f}));
    const std::vector<double> a = {1, 2}, b = {3, -1, 0.5};
    const Array2<double> o = outer_product_dp(a, b);
    EXPECT_EQ(o.rows(), 2u);
    EXPECT_EQ(o.cols(), 3u);
    EXPECT_EQ(o(2, 1), 6.0);
    EXPECT_EQ(o(1, 3), 0.5);
    std::int32_t i1 = 1, i2 = 2;
    exchange_int(i1, i2);
    EXPECT_EQ(i1 * 10 + i2, 21);
    float f1 = 1, f2 = 2;
    exchange_sp(f1, f2);
    EXPECT_EQ(f1, 2.f);
    std::vector<std::uint32_t> u = {1, 2}, w = {3, 4};
    exchange_vec4(u, w);
    EXPECT_EQ(u, (std::vector<std::uint32_t>{3, 4}));
    std::vector<std::uint64_t> u8 = {1ull << 40}, w8 = {7};
    exchange_vec8(u8, w8);
    EXPECT_EQ(w8[0], 1ull << 40);
    std::vector<std::uint32_t> shorter = {9};
    ExpectStop([&] { exchange_vec4(u, shorter); }, "program terminated by assert_eq2",
               " nrerror: an assert_eq failed with this tag:swap\n");
}
