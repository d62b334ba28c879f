#include <cmath>

#include "ReflTestSupport.h"
#include "core/data/Riflessi.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/Normalisation.h"

using namespace vek;
using namespace refltest;

namespace {

class LowAngle : public QuietListing {
protected:
    void SetUp() override {
        QuietListing::SetUp();
        DataSettings.Reset();
        LowAngleFit.Reset();
        ReflectionStoreSize.nreflDim = 3;
        AllocRiflessi(2);
        AllocRiflessi(1);
        ReflectionCounts.nrefl = 3;
        // d = 10 A (s2 0.0025), then two reflections beyond the 5 A limit.
        const float s2[3] = {0.0025f, 0.04f, 0.09f};
        for (std::size_t i = 1; i <= 3; ++i) {
            Riflessi.sinTheta2(i) = s2[i - 1];
            Riflessi.eObs(i) = i == 1 ? 1.0f - 0.6f * std::exp(-150.0f * 0.0025f) : 1.3f;
            Riflessi.multiplicity(i) = 1;
        }
    }
    void TearDown() override {
        AllocRiflessi(2);
        QuietListing::TearDown();
    }
};

} // namespace

TEST_F(LowAngle, GridFitBringsTheRegionToUnitMean) {
    CorrectBassoTeta(1);
    EXPECT_FLOAT_EQ(LowAngleFit.a, 0.6f);
    EXPECT_FLOAT_EQ(LowAngleFit.b, 150.0f);
    EXPECT_NEAR(Riflessi.eObs(1), 1.0f, 1e-5);
    EXPECT_FLOAT_EQ(Riflessi.eObs(2), 1.3f); // outside the region
    const std::string out = Listing();
    EXPECT_NE(out.find(" CorrectBassoTeta "), std::string::npos);
    EXPECT_NE(out.find("999.0000"), std::string::npos); // window 1 starts at infinite d
    EXPECT_NE(out.find(" Fine BassoTeta "), std::string::npos);
}

TEST_F(LowAngle, EmptyRegionLeavesEUnchanged) {
    DataSettings.LowAngleLimit = 100.0f;
    const float before = Riflessi.eObs(1);
    int status = 0;
    LowAngleStatistics(0, status);
    EXPECT_EQ(status, -1);
    CorrectBassoTeta(0);
    EXPECT_FLOAT_EQ(Riflessi.eObs(1), before);
}
