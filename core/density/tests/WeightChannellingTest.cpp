#include "DensityTestSupport.h"

#include "core/density/WeightChannelling.h"

#include "core/phasing/PhaseError.h"

namespace densitytest {
namespace {

// Observed weights: n0 values in each bin given by (bin, count) pairs.
void Observed(const std::vector<std::pair<int, int>>& bins) {
    std::vector<float> v;
    for (const auto& [b, count] : bins)
        for (int i = 0; i < count; ++i) v.push_back(0.1f * static_cast<float>(b) - 0.05f + 0.001f * static_cast<float>(i));
    Array1<float> w(v.size());
    for (size_t i = 0; i < v.size(); ++i) w(i + 1) = v[i];
    TargetHistogram.Reset();
    ObservedWeightHistogram(w, static_cast<int32_t>(v.size()));
}

TEST_F(DensityTest, ObservedHistogramLimitsAndBins) {
    Array1<float> w(4);
    w(1) = 0.1f, w(2) = 0.7f, w(3) = 0.95f, w(4) = 0.0f;
    TargetHistogram.Reset();
    ObservedWeightHistogram(w, 4);
    EXPECT_EQ(TargetHistogram.nCounted, 3);
    EXPECT_EQ(TargetHistogram.nBins, 10);
    EXPECT_EQ(TargetHistogram.Counts[1], 1); // exactly 0.1 lies in bin 1
    EXPECT_EQ(TargetHistogram.Counts[7], 1); // 0.7 below L[7] = 0.70000005
    EXPECT_FLOAT_EQ(TargetHistogram.Limits[11], 0.95f);
    // Degenerate inputs leave the histogram as it was.
    Array1<float> same(3, 0.4f);
    ObservedWeightHistogram(same, 3);
    ObservedWeightHistogram(same, 0);
    EXPECT_EQ(TargetHistogram.nCounted, 3);
    EXPECT_NE(Listing().find(" rmax = rmin"), std::string::npos);
    EXPECT_NE(Listing().find(" nrif = 0"), std::string::npos);
}

TEST_F(DensityTest, ChannellingFollowsTheObservedCounts) {
    // Five generated weights in (0.1, 0.2] against 3 observed there: the two
    // lowest move just below 0.1.
    Observed({{2, 3}, {5, 4}});
    Array1<float> w(7, 0.0f);
    w(1) = 0.5f; // observed, outside the channelled range
    for (int i = 3; i <= 7; ++i) w(i) = 0.11f + 0.01f * static_cast<float>(i);
    ChannelWeights(w, w, 7, 2, 10, 0.0f);
    EXPECT_NEAR(w(3), 0.1f - 0.000001f, 1e-7f);
    EXPECT_NEAR(w(4), 0.1f - 0.000001f, 1e-7f);
    for (int i = 5; i <= 7; ++i) EXPECT_FLOAT_EQ(w(i), 0.11f + 0.01f * static_cast<float>(i));
    EXPECT_EQ(w(1), 0.5f);

    // No observed weight in (0.8, 0.9]: everything above L[8] moves just below it.
    Observed({{3, 10}, {8, 5}});
    Array1<float> v(3);
    v(1) = 0.85f, v(2) = 0.95f, v(3) = 0.25f;
    ChannelWeights(v, v, 3, 0, 10, 0.0f);
    EXPECT_NEAR(v(1), 0.8000001f - 0.000001f, 1e-7f);
    EXPECT_NEAR(v(2), 0.8000001f - 0.000001f, 1e-7f);

    // 20 generated positive weights against 12 observed: the 8 lowest become 0.
    Observed({{6, 12}});
    Array1<float> u(20);
    for (int i = 1; i <= 20; ++i) u(i) = 0.5f + 0.004f * static_cast<float>(i);
    ChannelWeights(u, u, 20, 0, 10, 0.0f);
    int zero = 0;
    for (int i = 1; i <= 20; ++i) zero += u(i) == 0.0f;
    EXPECT_EQ(zero, 8);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(u(i), 0.0f);
}

// The channelling of the test-mode table is that of ChannelWeights; before
// it, with reference phases, the phase errors of the selected reflections
// by weight bin: here 20 degrees in the bin (0.2, 0.3], 60 degrees in
// (0.8, 0.9], with the cumulative values from the top.
TEST_F(DensityTest, ChannellingWithThePhaseErrorTable) {
    Observed({{3, 4}, {9, 2}});
    const int32_t n = 10;
    Array1<float> w(n), plain(n);
    Array1<int32_t> ref(n), phase(n);
    Array2<int32_t> hkl(3, n, 1);
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const bool high = i > 6;
        w(ii) = high ? 0.80f + 0.01f * static_cast<float>(i - 6) : 0.21f + 0.01f * static_cast<float>(i);
        ref(ii) = 10 * i;
        phase(ii) = ref(ii) + (high ? 60 : 20);
    }
    plain = w;
    struct Case {
        int32_t test;
        float hand;
        bool table;
    } cases[] = {{0, 1.0f, false}, {1, 1.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.test);
        DensityInputs.ReferencePhases = c.test;
        PhaseErrorResult.OriginShift = {0, 0, 0};
        PhaseErrorResult.HandSign = c.hand;
        Array1<float> a = plain, b = plain;
        const std::size_t at = Listing().size();
        Canalizzazione("Free Lunch ", a, hkl, n, 0, ref, phase, a);
        ChannelWeights(b, b, n, 0, 10, 0.0f);
        EXPECT_EQ(a.vec(), b.vec());
        Array1<float> t = plain;
        Array1<int32_t> codes(n, 1);
        ChannelWeightsWithTable("Free Lunch ", t, hkl, codes, n, 0, ref, phase, t, 10, 0.0f, 1);
        EXPECT_EQ(t.vec(), b.vec());
        const std::string out = Listing().substr(at);
        EXPECT_EQ(out.find("Free Lunch        HIS  <err> <w-err> |     CUM  <err> <w-err>") != std::string::npos, c.table) << out;
        if (c.table) {
            EXPECT_NE(out.find("    0.2000  -     0.3000       6  20.00  20.00  |      10  36.00"), std::string::npos) << out;
            EXPECT_NE(out.find("    0.8000  -     0.9000       4  60.00  60.00  |       4  60.00  60.00"), std::string::npos) << out;
            EXPECT_NE(out.find("                                        10  36.00"), std::string::npos) << out;
        }
    }
    DensityInputs.ReferencePhases = 0;
}

// The recorder of any key with its own weights and bin count, and the
// channelling over the bins of the argument: values beyond the recorded
// counts move below their bin, the lowest surplus becomes 0; without
// reference phases no table is printed, and the flag is cleared.
TEST_F(DensityTest, RecordedTargetAndChannellingByBinCount) {
    const int n = 32;
    Array1<float> keys(n), weights(n, 1.0f);
    for (int i = 1; i <= 12; ++i) keys(i) = 0.15f + 0.001f * static_cast<float>(i); // the recorded set: bin 2
    weights(5) = 0.0f;                                                                  // left out of the record
    TargetHistogram.Reset();
    RecordTargetHistogram(keys, 12, 0, weights, 5, 0.0f);
    EXPECT_EQ(TargetHistogram.nBins, 5);
    EXPECT_EQ(TargetHistogram.nCounted, 11);
    EXPECT_EQ(TargetHistogram.Counts[2], 11);
    EXPECT_FLOAT_EQ(TargetHistogram.Limits[6], 0.162f);
    // Twenty values in bin 2 to channel (reflections 13..32).
    for (int i = 13; i <= n; ++i) keys(i) = 0.15f + 0.001f * static_cast<float>(i - 12);
    Array2<int32_t> hkl(3, n, 0);
    Array1<int32_t> codes(n, 1), phases(n, 0), reference(n, 0);
    int32_t flag = 1;
    CanalizzazioneNbin("Exp. wt    ", keys, hkl, codes, n, 12, reference, phases, weights, 5, 0.0f, flag);
    EXPECT_EQ(flag, 0);
    int zero = 0, kept = 0;
    for (int i = 13; i <= n; ++i) {
        zero += keys(i) == 0.0f ? 1 : 0;
        kept += keys(i) > 0.1f ? 1 : 0;
    }
    EXPECT_EQ(zero, 9);  // 20 values against 11 recorded: the 9 lowest become 0
    EXPECT_EQ(kept, 11); // bin 2 keeps its recorded count
    EXPECT_EQ(Listing().find("HIS"), std::string::npos);
}

} // namespace
} // namespace densitytest
