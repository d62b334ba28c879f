// Conversions of the amplitudes of the extended reflection set.
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/ExtendedAmplitudes.h"
#include "core/reflections/Wilson.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

TEST(ExtendedAmplitudes, WeakCalculatedValuesGoToZero) {
    Array1<float> e(5);
    e(1) = 1, e(2) = 2, e(3) = 3, e(4) = 0.05f, e(5) = 7;
    EXPECT_NEAR(ZeroWeakCalculatedE(e, 1, 4), 0.15125f, 1e-6f);
    EXPECT_EQ(e(4), 0.0f);
    EXPECT_EQ(e(1), 1.0f);
    EXPECT_EQ(e(5), 7.0f);
    // A value equal to the threshold stays; an empty range changes nothing.
    Array1<float> f(2);
    f(1) = 0.1f, f(2) = 1.9f; // mean 1, threshold 0.1
    EXPECT_NEAR(ZeroWeakCalculatedE(f, 1, 2), 0.1f, 1e-7f);
    EXPECT_EQ(f(1), 0.1f);
    EXPECT_EQ(ZeroWeakCalculatedE(f, 2, 1), 0.0f);
    EXPECT_EQ(f(2), 1.9f);
}

class ExtendedSet : public ::testing::Test {
protected:
    void SetUp() override {
        ReflectionCounts.Reset();
        ReflectionStoreSize.nreflDim = 6;
        AllocRiflessi(1);
        ReflectionCounts.nrefl = 4;
        ReflectionCounts.numbgen = 2;
        ReflectionCounts.WilsonK = 2.5f;
        ReflectionCounts.WilsonB = 3.0f;
        SymmetryData.latticeMultiplicity = 2;
        for (std::size_t k = 0; k < WilsonResults.SumF2Table.size(); ++k)
            WilsonResults.SumF2Table[k] = 500.0f * std::exp(-0.8f * 0.0001f * static_cast<float>(k * k));
        for (int i = 1; i <= 6; ++i) {
            Riflessi.sinTheta2(i) = 0.02f * static_cast<float>(i);
            Riflessi.epsilon(i) = i == 5 ? 2.0f : 1.0f;
            Riflessi.multiplicity(i) = 2;
        }
    }
    void TearDown() override {
        AllocRiflessi(2);
        ReflectionStoreSize.Reset();
        ReflectionCounts.Reset();
        SymmetryData.latticeMultiplicity = 1;
        WilsonResults.Reset();
    }
};

TEST_F(ExtendedSet, NormalisationAndItsInverse) {
    Array1<float> fc(6), eref(6), fo(6);
    for (int i = 1; i <= 6; ++i) fc(i) = 10.0f * static_cast<float>(i), eref(i) = -1, fo(i) = -1;
    ReferenceEOfGenerated(fc, eref);
    // The measured reflections are not touched.
    EXPECT_EQ(eref(4), -1.0f);
    const float s2 = 0.1f;
    const float curve = InterpolateSumF2(std::sqrt(s2));
    EXPECT_NEAR(eref(5), std::sqrt(50.0f * 50.0f / 2.0f / (curve * 2.0f) * 2.5f * std::exp(2.0f * 3.0f * s2)), 1e-4f);
    DenormaliseWithCurve(eref, fo);
    EXPECT_NEAR(fo(5), 50.0f, 1e-3f);
    EXPECT_NEAR(fo(6), 60.0f, 1e-3f);
    EXPECT_EQ(fo(1), -1.0f);
}

TEST_F(ExtendedSet, CalculatedAmplitudesScaledToTheObservedOnes) {
    Array1<float> fo(6), fc(6), fsave(6), eref(6);
    for (int i = 1; i <= 6; ++i) fo(i) = 20.0f + static_cast<float>(i), fc(i) = 0, fsave(i) = -1, eref(i) = -1;
    ScaleFcalcToFobs(fo, fc, fsave, eref);
    EXPECT_EQ(fsave(1), -1.0f);
    EXPECT_EQ(eref(1), -1.0f);
    for (int i = 1; i <= 6; ++i) fc(i) = 3.0f * static_cast<float>(i);
    ScaleFcalcToFobs(fo, fc, fsave, eref);
    EXPECT_EQ(fsave(6), 18.0f);
    // Mean square of the multiplicity-weighted normalised amplitudes: the
    // generated ones are brought so that the whole set has mean e^2 = 1
    // before their rescaling.
    double so = 0, sc = 0;
    for (int i = 1; i <= 4; ++i) so += fo(i) / std::sqrt(2.5), sc += fc(i);
    const double k = so / sc;
    std::vector<double> e2(7);
    double q = 0;
    for (int i = 1; i <= 6; ++i) {
        const double s2 = 0.02 * i;
        const double curve = InterpolateSumF2(static_cast<float>(std::sqrt(s2)));
        e2[static_cast<std::size_t>(i)] = (k * fc(i)) * (k * fc(i)) / 2.0 / (curve * Riflessi.epsilon(i)) * 2.5 * std::exp(6.0 * s2);
        q += 2 * e2[static_cast<std::size_t>(i)];
    }
    EXPECT_NEAR(eref(2), std::sqrt(e2[2]), 1e-4);
    EXPECT_NEAR(eref(6), std::sqrt(e2[6]) * std::sqrt(12.0 / q), 1e-4);
}

TEST_F(ExtendedSet, CalculatedEDenormalisedInPlace) {
    Array1<float> ec(6), fs(6);
    for (int i = 1; i <= 6; ++i) ec(i) = 1.0f + 0.1f * static_cast<float>(i), fs(i) = 10.0f * static_cast<float>(i);
    const float sixth = ec(6);
    DenormaliseCalculatedE(4, ec, fs);
    double sum = 0;
    for (int i = 1; i <= 4; ++i) sum += ec(i);
    EXPECT_NEAR(sum, 100.0, 1e-3);
    EXPECT_EQ(ec(6), sixth);
    // The shape follows the curve: the ratio of two converted amplitudes.
    const float r = std::sqrt(Riflessi.epsilon(1) * InterpolateSumF2(std::sqrt(0.02f)) / std::exp(6.0f * 0.02f)) * 1.1f /
                    (std::sqrt(Riflessi.epsilon(2) * InterpolateSumF2(std::sqrt(0.04f)) / std::exp(6.0f * 0.04f)) * 1.2f);
    EXPECT_NEAR(ec(1) / ec(2), r, 1e-4f);
    Array1<float> before = ec;
    DenormaliseCalculatedE(0, ec, fs);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(ec(i), before(i));
}

} // namespace
} // namespace vek
