#include "DensityTestSupport.h"

#include "core/density/RippleAndExtrapolation.h"

#include <cmath>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"

namespace densitytest {
namespace {

TEST_F(DensityTest, SecondaryMaximaOfTheTruncationRipple) {
    struct Case {
        float d, m1, m2, m3;
        bool printed;
    };
    for (const Case& c : {Case{1.0f, 1.451f, 2.472f, 3.473f, true}, Case{2.0f, 2.893f, 4.935f, 6.957f, true},
                          Case{3.0f, 4.344f, 7.407f, -1.0f, true}, Case{6.0f, 8.689f, -1.0f, -1.0f, false}}) {
        SCOPED_TRACE(c.d);
        DensityInputs.EffectiveResolution = c.d;
        const size_t at = Listing().size();
        float m1 = -1, m2 = -1, m3 = -1;
        MassimiSecondari(m1, m2, m3);
        EXPECT_NEAR(m1, c.m1, 0.006f);
        EXPECT_NEAR(m2, c.m2, 0.006f);
        EXPECT_NEAR(m3, c.m3, 0.006f); // -1: beyond the grid, left as it was
        EXPECT_EQ(Listing().substr(at).find("Massimi secondari: ") != std::string::npos, c.printed);
    }
    DensityInputs.EffectiveResolution = 2.0f;
    EXPECT_EQ(TruncationRipple(0.0f), 0.0f);
    EXPECT_NEAR(TruncationRipple(1e-4f), 0.0f, 1e-6f);
}

TEST_F(DensityTest, ExtrapolatedWeightsTrimmedAndBoosted) {
    // 8 strong extrapolated reflections 0.9 .. 0.2: the cut is the 7th largest (0.3).
    const int nobs = 2, ntot = 10;
    Array1<float> E(ntot, 2.0f), w(ntot, 0.5f), s2(ntot, 0.01f);
    for (int i = 3; i <= 10; ++i) w(i) = 0.9f - 0.1f * static_cast<float>(i - 3);
    FilterExtrapolatedWeights(0.0f, 1.0f, E, w, s2, nobs, ntot);
    for (int i = 3; i <= 9; ++i) EXPECT_GT(w(i), 0.0f);
    EXPECT_EQ(w(10), 0.0f);
    EXPECT_EQ(w(1), 0.5f); // observed reflections untouched

    // Boost: dlow of 20 Å or more gives 1.39, capped at 1; E = 3 exactly is left alone.
    Array1<float> E2(4, 3.5f), w2(4, 0.9f), s22(4, 0.0001f);
    E2(4) = 3.0f;
    FilterExtrapolatedWeights(0.0f, 1.0f, E2, w2, s22, 2, 4);
    EXPECT_EQ(w2(3), 1.0f);
    EXPECT_FLOAT_EQ(w2(4), 0.9f);

    // No extrapolated reflection, or a list shorter than the counts: nothing changes, nothing overruns.
    Array1<float> w3(3, 0.4f), E3(3, 0.5f), s23(3, 0.01f);
    FilterExtrapolatedWeights(0.5f, 1.0f, E3, w3, s23, 3, 3);
    FilterExtrapolatedWeights(0.5f, 1.0f, E3, w3, s23, 1, 50);
    EXPECT_EQ(w3(1), 0.4f);
}

// The metric forms from the stored matrices agree with those computed from
// the cell parameters (a triclinic cell), except element (4, 4), which
// stays 0: a^2, b^2, c^2 on the diagonal terms and a*^2 = 4 A of the s^2
// coefficients.
TEST_F(DensityTest, MetricFormsFromTheStoredMatrices) {
    const float cell[13] = {7.8f, 8.7f, 10.9f, 101.3f, 96.2f, 89.5f, 0, 0, 0, 0, 0, 0, 0};
    SetCell(cell);
    SetOrthogonalisationMatrices();
    auto& D = CrystalData;
    const auto orth = D.orthMatrix4, frac = D.fracMatrix4;
    const auto direct = D.directQuadCoef, recip = D.recipQuadCoef;
    D.orthMatrix4.fill(9.0f);
    D.fracMatrix4.fill(9.0f);
    MetricFormsFromMatrices();
    for (std::size_t k = 0; k < 15; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(D.orthMatrix4[k], orth[k], 1e-4f * std::max(1.0f, std::fabs(orth[k])));
        EXPECT_NEAR(D.fracMatrix4[k], frac[k], 1e-5f);
    }
    EXPECT_EQ(D.orthMatrix4[15], 0.0f);
    EXPECT_EQ(D.fracMatrix4[15], 0.0f);
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(D.directQuadCoef(k), direct(k), 2e-3f * std::max(1.0f, std::fabs(direct(k))));
        EXPECT_NEAR(D.recipQuadCoef(k), recip(k), 1e-5f);
    }
    EXPECT_NEAR(D.directQuadCoef(1), 7.8f * 7.8f, 1e-3f);
    EXPECT_NEAR(D.directQuadCoef(4), 8.7f * 8.7f, 1e-3f);
    EXPECT_NEAR(D.directQuadCoef(6), 10.9f * 10.9f, 1e-3f);
    EXPECT_NEAR(D.recipQuadCoef(1), 4.0f * D.s2Coefficients(1), 1e-6f);
}

} // namespace
} // namespace densitytest
