#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/UnitCell.h"
#include "core/util/Listing.h"

using namespace vek;

namespace {

// Reference values for the triclinic cell below, computed with python3-gemmi
// 0.5.7 (gemmi.UnitCell: volume, reciprocal cell, orth/frac matrices in the
// convention X along a, Z along c*, calculate_1_d2 of (1, -2, 3)).
const CellParams kTri{7.1f, 8.3f, 9.7f, 78.5f, 96.2f, 104.3f};
constexpr double kVolume = 541.7497506261868;
constexpr double kRecip[6] = {0.14562764058097466, 0.12638155681591895, 0.10540678050299512,
                              100.32680807507764, 86.45246717636117, 76.61812519946103};
constexpr double kOrth[3][3] = {{7.1, -2.050091805598766, -1.0475937503484225},
                                {0.0, 8.042830570677017, 1.728676106572816},
                                {0.0, 0.0, 9.487055720970293}};

constexpr double kInvD2_1m23 = 0.20240898574135352; // 1/d² of (1, -2, 3)

void SetCellOf(const CellParams& p, float esd = 0) {
    float q[13] = {p[0], p[1], p[2], p[3], p[4], p[5], esd, esd, esd, esd, esd, esd, esd};
    SetCell(q);
}

} // namespace

TEST(CellSetup, TenAngstromCube) {
    CrystalData.Reset();
    SetCellOf({10, 10, 10, 90, 90, 90});
    const auto& D = CrystalData;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(D.metricG(i, j), i == j ? 100.f : 0.f, 1e-4f);
            EXPECT_NEAR(D.metricGstar(i, j), i == j ? 0.01f : 0.f, 1e-7f);
            EXPECT_NEAR(D.orthMatrix(i, j), i == j ? 10.f : 0.f, 1e-5f);
            EXPECT_NEAR(D.recipBasis(i, j), i == j ? 0.1f : 0.f, 1e-7f);
        }
    const float s2[6] = {0.0025f, 0.0025f, 0.0025f, 0, 0, 0};
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(D.s2Coefficients(k), s2[k - 1], 1e-8f);
    EXPECT_NEAR(D.volume, 1000.f, 1e-2f);
    EXPECT_NEAR(D.betaEqFactors(1), 133.333f, 1e-3f);
    EXPECT_NEAR(D.betaEqFactors(2), 0.f, 1e-4f);
    EXPECT_NEAR(D.invEightPiSquared, 0.012665f, 1e-6f);
    EXPECT_EQ(D.cellSetFlag, 1);
    EXPECT_NEAR(ReflectionS2(1, 0, 0), 0.0025f, 1e-8f);
}

TEST(CellSetup, MonoclinicCell) {
    CrystalData.Reset();
    SetCellOf({5, 6, 7, 90, 100, 90});
    const float r = 3.14159265f / 180;
    EXPECT_NEAR(CrystalData.orthMatrix(1, 1), 5 * std::sin(100 * r), 1e-5f);
    EXPECT_NEAR(CrystalData.orthMatrix(2, 1), 0.f, 1e-5f);
    EXPECT_NEAR(CrystalData.orthMatrix(3, 1), 5 * std::cos(100 * r), 1e-5f);
    EXPECT_NEAR(CrystalData.metricG(1, 3), 35 * std::cos(100 * r), 1e-4f);
}

TEST(CellSetup, TriclinicCellAgainstTheReference) {
    CrystalData.Reset();
    SetCellOf(kTri);
    const auto& D = CrystalData;
    EXPECT_NEAR(D.volume, kVolume, 2e-3);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(D.recipCell(k + 1), kRecip[k], 1e-6);
    for (int k = 3; k < 6; ++k) EXPECT_NEAR(D.recipCell(k + 1) * 180 / 3.14159265, kRecip[k], 1e-3);
    // The structure-model matrices are the reference's convention.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(D.orthMatrixAX(i, j), kOrth[i - 1][j - 1], 1e-4) << i << j;
    // G from orthMatrix equals G from orthMatrixAX: the conventions differ by a rotation.
    const Mat3f g2 = D.orthMatrixAX.Transposed() * D.orthMatrixAX;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(D.metricG(i, j), g2(i, j), 1e-3f);
    // G G* = 1.
    const Mat3f one = D.metricG * D.metricGstar;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(one(i, j), i == j ? 1.f : 0.f, 1e-5f);
    // 4 s² = 1/d² of (1, -2, 3), from the reciprocal cell and from G*.
    const float s2 = ReflectionS2(1, -2, 3);
    const Vec3f h(1, -2, 3);
    EXPECT_NEAR(4 * s2, kInvD2_1m23, 1e-5);
    EXPECT_NEAR(h.dot(D.metricGstar * h), kInvD2_1m23, 1e-5);
    // The light set-up gives the same volume and matrices.
    CrystalData.Reset();
    const float c6[6] = {kTri[0], kTri[1], kTri[2], kTri[3], kTri[4], kTri[5]};
    SetCellMetrics(c6);
    EXPECT_NEAR(CrystalData.volume, kVolume, 2e-3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(CrystalData.orthMatrixAX(i, j), kOrth[i - 1][j - 1], 1e-4);
}

TEST(CellSetup, PackingMargins) {
    const float c6[6] = {4, 6, 20, 90, 90, 90};
    SetCellMetrics(c6);
    EXPECT_FLOAT_EQ(PackingRange.marginLow[0], 0.5f);
    EXPECT_FLOAT_EQ(PackingRange.marginLow[1], 0.5f);
    EXPECT_FLOAT_EQ(PackingRange.marginHigh[2], 0.15f);
    EXPECT_EQ(PackingRange.cells[2], 1);
}

TEST(UnitCellRecord, ConventionsAgree) {
    const CellParams cases[] = {{10, 10, 10, 90, 90, 90}, {5, 6, 7, 90, 100, 90}, kTri};
    for (const auto& p : cases) {
        SCOPED_TRACE(p[3] + p[4] + p[5]);
        const Mat3f G = CellMetricTensor(p);
        for (const Mat3f& m : {OrthMatrix_BstarY(p), OrthMatrix_CstarZ(p)}) {
            const Mat3f g = m.Transposed() * m;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) EXPECT_NEAR(g(i, j), G(i, j), 2e-3f);
        }
        const Mat3f a = OrthMatrix_BstarY(p) * FracMatrix_BstarY(p);
        const Mat3f b = OrthMatrix_CstarZ(p) * FracMatrixOfParams(p);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                EXPECT_NEAR(a(i, j), i == j ? 1.f : 0.f, 1e-5f);
                EXPECT_NEAR(b(i, j), i == j ? 1.f : 0.f, 1e-5f);
            }
        const Mat3f Gs = ReciprocalMetricTensor(p);
        const Mat3f one = G * Gs;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_NEAR(one(i, j), i == j ? 1.f : 0.f, 1e-4f);
    }
    EXPECT_NEAR(CellVolume(kTri), kVolume, 2e-3);
    const CellRecord fresh;
    EXPECT_EQ(fresh.orthMatrix, Mat3f::Identity());
    EXPECT_EQ(fresh.cellParams[0], 10.f);
    const CellRecord mono = NewCellRecord({5, 6, 7, 90, 100, 90});
    EXPECT_NEAR(mono.orthMatrix(1, 1), 5 * std::sin(100 * 0.017453294f), 1e-5f);
}

TEST(UnitCellRecord, UncertaintiesAgainstFiniteDifferences) {
    // sigma(V) from the closed formula against the numerical gradient of V.
    const std::array<float, 6> esd{0.002f, 0.003f, 0.001f, 0.02f, 0.03f, 0.01f};
    const float v = CellVolume(kTri);
    double var = 0;
    for (int k = 0; k < 6; ++k) {
        CellParams hi = kTri, lo = kTri;
        const float h = k < 3 ? 1e-2f : 1e-1f;
        hi[static_cast<std::size_t>(k)] += h;
        lo[static_cast<std::size_t>(k)] -= h;
        const double d = (CellVolume(hi) - CellVolume(lo)) / (2.0 * h);
        var += d * d * esd[static_cast<std::size_t>(k)] * esd[static_cast<std::size_t>(k)];
    }
    EXPECT_NEAR(CellVolumeEsd(v, kTri, esd), std::sqrt(var), 0.02 * std::sqrt(var));
    // Distance esd: only coordinate errors, along a in a cube.
    const CellParams cube{10, 10, 10, 90, 90, 90};
    const Mat3f m = OrthMatrix_CstarZ(cube);
    float s = 0;
    const float d = DistanceWithEsd({0, 0, 0, 0, 0, 0}, m, OrthMatrixDerivatives(cube), Vec3f(0, 0, 0), Vec3f(0.1f, 0, 0),
                                    Vec3f(0.001f, 0, 0), Vec3f(0.001f, 0, 0), s);
    EXPECT_NEAR(d, 1.f, 1e-5f);
    EXPECT_NEAR(s, 10 * 0.001f * std::sqrt(2.f), 1e-5f);
    // Cell-length error only: d scales with a.
    DistanceWithEsd({0.01f, 0, 0, 0, 0, 0}, m, OrthMatrixDerivatives(cube), Vec3f(0, 0, 0), Vec3f(0.1f, 0, 0), Vec3f(0, 0, 0),
                    Vec3f(0, 0, 0), s);
    EXPECT_NEAR(s, 0.1f * 0.01f, 1e-6f);
}

TEST(UnitCellRecord, Reports) {
    std::FILE* f = std::tmpfile();
    AttachUnit(20, f);
    const std::array<float, 6> esd{0.001f, 0.002f, 0.003f, 0, 0.01f, 0};
    PrintLatticeParameters({5, 6, 7, 90, 100, 90}, &esd, "MO", 20);
    PrintLatticeParameters({5, 6, 7, 90, 100, 90}, &esd, "mo", 20);
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) text += buf;
    AttachUnit(20, nullptr);
    std::fclose(f);
    const auto first = text.substr(0, text.find("Volume") + 20);
    EXPECT_EQ(first.find("alpha"), std::string::npos);
    EXPECT_NE(first.find("beta = "), std::string::npos);
    EXPECT_NE(text.find("alpha= "), std::string::npos);
    EXPECT_NE(text.find("a    = "), std::string::npos);
}

TEST(CellSetup, InvertParameterBlock) {
    // Six cell values, six group counts, then groups of five.
    float in[22] = {2, 4, 0, 5, 0, 8, 1, 0, 0, 0, 0, 1, 1, 2, 4, 5, 6, 1, 2, 0, 5, 6};
    float out[22] = {};
    int total = 0;
    InvertParameterBlock("test            ", out, in, total);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[2], 0.f);
    EXPECT_FLOAT_EQ(out[4], 0.f);
    EXPECT_FLOAT_EQ(out[5], 0.125f);
    EXPECT_EQ(total, 10);
    EXPECT_FLOAT_EQ(out[12 + 2], 0.25f); // third value of the first group
    EXPECT_FLOAT_EQ(in[12 + 2], 0.25f);  // the input group receives it too
    EXPECT_FLOAT_EQ(out[17 + 2], 0.f);   // a zero stays
}
