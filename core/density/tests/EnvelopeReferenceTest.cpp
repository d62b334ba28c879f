// The envelope and one solvent-flattening pass on a cut-down rnase set
// against cctbx (fixtures/make_rnase_envelope.py): the envelope of the
// model map agrees with the cctbx protein mask, and flattening the solvent
// of a map with phase errors brings the map nearer the model's.
#include <fstream>
#include <random>

#include "DensityTestSupport.h"
#include "core/data/EdmControl.h"
#include "core/maps/MapInversion.h"

namespace densitytest {
namespace {

class RnaseEnvelopeTest : public DensityTest {
protected:
    void SetUp() override {
        DensityTest::SetUp();
        std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/rnase_envelope.txt");
        ASSERT_TRUE(in);
        float a = 0, b = 0, c = 0, d = 0;
        int nx = 0, ny = 0, nz = 0;
        in >> a >> b >> c >> nx >> ny >> nz >> d >> fraction_ >> n_ >> f000_;
        SetCellEdges(a, b, c);
        SetOperators(OpsP212121(), 0);
        MapGrids.MapGrid = {nx, ny, nz};
        AllocMappa(2);
        AllocMappa(1);
        auto& R = Riflessi;
        // Columns an earlier test left allocated are sized afresh.
        R.hkl.Release();
        ASSERT_EQ(R.hkl.Allocate(3, n_), 0);
        for (auto* col : {&R.fObs, &R.phaseWeight, &R.fCalcWork, &R.fCalc}) {
            col->Release();
            ASSERT_EQ(col->Allocate(n_), 0);
        }
        for (auto* col : {&R.phaseCurrent, &R.phaseCode}) {
            col->Release();
            ASSERT_EQ(col->Allocate(n_), 0);
        }
        truePhase_.assign(static_cast<std::size_t>(n_), 0);
        for (int i = 1; i <= n_; ++i) {
            const std::size_t ii = static_cast<std::size_t>(i);
            float phi = 0;
            in >> R.hkl(1, ii) >> R.hkl(2, ii) >> R.hkl(3, ii) >> R.fObs(ii) >> phi >> R.phaseCode(ii);
            truePhase_[ii - 1] = static_cast<int>(std::lround(phi)) % 360;
            R.phaseCurrent(ii) = truePhase_[ii - 1];
            R.phaseWeight(ii) = 1.0f;
            for (int k = 0; k < 3; ++k)
                ReflectionCounts.HklMax[k] = std::max(ReflectionCounts.HklMax[k], std::abs(R.hkl(static_cast<std::size_t>(k + 1), ii)));
        }
        std::string line, digits;
        while (in >> line) digits += line;
        ASSERT_EQ(digits.size() * 4, Points());
        for (char ch : digits) {
            const int v = std::stoi(std::string(1, ch), nullptr, 16);
            for (int bit = 3; bit >= 0; --bit) cctbxProtein_.push_back((v >> bit) & 1);
        }
        ReflectionCounts.nrefl = n_;
        ReflLimits.MaxS2 = 0.25f / (d * d);
        ReflectionCounts.SizeClass = 5;
        MapGridInputs.LowResolutionFlag = 1;
        EdmControl.ProteinFraction = fraction_;
    }
    void TearDown() override {
        for (auto* col : {&Riflessi.fObs, &Riflessi.fCalcWork}) col->Release();
        DensityTest::TearDown();
    }
    // Map correlation of two maps over the grid.
    static double Correlation(const Grid3& x, const Grid3& y) {
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        const std::size_t n = x.size();
        for (std::size_t p = 0; p < n; ++p) {
            const double u = const_cast<Grid3&>(x).data()[p], v = const_cast<Grid3&>(y).data()[p];
            sx += u;
            sy += v;
            sxx += u * u;
            syy += v * v;
            sxy += u * v;
        }
        const double m = static_cast<double>(n);
        return (sxy / m - sx * sy / m / m) / std::sqrt((sxx / m - sx * sx / m / m) * (syy / m - sy * sy / m / m));
    }
    // Amplitude-weighted mean phase error (degrees) of phases against the model's.
    double PhaseError(const Array1<int32_t>& phases) const {
        double num = 0, den = 0;
        for (int i = 1; i <= n_; ++i) {
            const std::size_t ii = static_cast<std::size_t>(i);
            int e = std::abs(phases(ii) - truePhase_[ii - 1]) % 360;
            e = std::min(e, 360 - e);
            num += Riflessi.fObs(ii) * e;
            den += Riflessi.fObs(ii);
        }
        return num / den;
    }
    float fraction_ = 0, f000_ = 0;
    int n_ = 0;
    std::vector<int> truePhase_;
    std::vector<int> cctbxProtein_;
};

TEST_F(RnaseEnvelopeTest, EnvelopeOfTheModelMapAgreesWithTheCctbxMask) {
    const float radius = EnvelopeRadius(0);
    EXPECT_GT(radius, 5.0f);
    EXPECT_LE(radius, 10.0f);
    BuildSolventEnvelope(n_, 0, radius);
    std::size_t protein = 0, agree = 0;
    for (std::size_t p = 0; p < Points(); ++p) {
        const float v = Mappa.MapThird.data()[p];
        ASSERT_TRUE(v == 100.0f || v == 50.0f);
        protein += v == 100.0f;
        agree += (v == 100.0f) == (cctbxProtein_[p] == 1);
    }
    EXPECT_NEAR(static_cast<double>(protein) / Points(), fraction_, 0.01);
    // 0.83 at 3.5 Å with the radius of the rule (7.1 Å); the full 2.5 Å set
    // gives 0.84 at its 5.0 Å radius.
    EXPECT_GE(static_cast<double>(agree) / Points(), 0.80);
}

// Phases with errors of about 50 degrees: one pass of solvent flattening
// (envelope from the map, solvent flat at 0.32 e/Å³, inversion) raises the
// correlation with the model map.
TEST_F(RnaseEnvelopeTest, SolventFlatteningImprovesNoisyPhases) {
    EdmControl.FZero = f000_;
    FillFftBox(Riflessi.fObs, Riflessi.phaseCurrent, n_, 0, Mappa.MapSecond, MapFftPlans.Second);
    Grid3 modelMap = Mappa.MapSecond;
    std::mt19937 gen(25);
    std::normal_distribution<float> err(0.0f, 65.0f);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int i = 1; i <= n_; ++i) {
        const std::size_t ii = static_cast<std::size_t>(i);
        int phi = truePhase_[ii - 1];
        if (Riflessi.phaseCode(ii) == 1) {
            phi += static_cast<int>(std::lround(err(gen)));
        } else if (u(gen) < 0.25f) {
            phi += 180;
        }
        Riflessi.phaseCurrent(ii) = ((phi % 360) + 360) % 360;
    }
    const Array1<int32_t> start = Riflessi.phaseCurrent;
    const double errorBefore = PhaseError(start);
    FillFftBox(Riflessi.fObs, Riflessi.phaseCurrent, n_, 0, Mappa.MapCurrent, MapFftPlans.Main);
    const double ccBefore = Correlation(Mappa.MapCurrent, modelMap);
    // Envelope of the noisy map, solvent flattened, map inverted.
    BuildSolventEnvelope(n_, 0, EnvelopeRadius(0));
    ApplySolventMaskWeighted(Mappa.MapCurrent, Mappa.MapThird, 2, 0.0f);
    Array1<int32_t> phases(static_cast<std::size_t>(n_));
    Array1<float> amplitudes(static_cast<std::size_t>(n_));
    const auto& g = MapGrids.MapGrid;
    MapToStructureFactors(phases, amplitudes, n_, g[0], g[1], g[2], MapFftPlans.Main, Mappa.MapCurrent);
    const double errorAfter = PhaseError(phases);
    FillFftBox(Riflessi.fObs, phases, n_, 0, Mappa.MapCurrent, MapFftPlans.Main);
    const double ccAfter = Correlation(Mappa.MapCurrent, modelMap);
    // One pass without phase combination: the strong reflections gain (the
    // map correlation rises), the weak ones take the inverted map's phases
    // and the amplitude-weighted error stays about where it was.
    EXPECT_GT(errorBefore, 45.0);
    EXPECT_LT(errorAfter, errorBefore + 3.0) << errorBefore << " -> " << errorAfter;
    EXPECT_GT(ccAfter, ccBefore + 0.015) << ccBefore << " -> " << ccAfter;
}

} // namespace
} // namespace densitytest

namespace densitytest {
namespace {

// Largest difference between the cumulative distributions of two samples.
double CdfDistance(std::vector<float> a, std::vector<float> b) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    double worst = 0;
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const float x = std::min(a[i], b[j]);
        while (i < a.size() && a[i] <= x) ++i;
        while (j < b.size() && b[j] <= x) ++j;
        worst = std::max(worst, std::fabs(double(i) / a.size() - double(j) / b.size()));
    }
    return worst;
}

// A map with phase errors, matched to a library built without rnase, has
// protein densities nearer those of the model map.
TEST_F(RnaseEnvelopeTest, HistogramMatchingMovesTheProteinDensitiesTowardsTheModel) {
    ASSERT_EQ(ReadHistogramLibraryFile(std::string(VEK_TEST_DIR) + "/fixtures/hist_without_rnase.lib"), 0);
    EdmControl.FZero = f000_;
    for (std::size_t p = 0; p < Points(); ++p) Mappa.MapThird.data()[p] = cctbxProtein_[p] ? 100.0f : 50.0f;
    auto protein = [&](const Grid3& map) {
        std::vector<float> v;
        for (std::size_t p = 0; p < Points(); ++p)
            if (cctbxProtein_[p]) v.push_back(const_cast<Grid3&>(map).data()[p]);
        return v;
    };
    FillFftBox(Riflessi.fObs, Riflessi.phaseCurrent, n_, 0, Mappa.MapSecond, MapFftPlans.Second);
    const std::vector<float> model = protein(Mappa.MapSecond);
    std::mt19937 gen(5);
    std::normal_distribution<float> err(0.0f, 70.0f);
    for (int i = 1; i <= n_; ++i) {
        const std::size_t ii = static_cast<std::size_t>(i);
        if (Riflessi.phaseCode(ii) == 1)
            Riflessi.phaseCurrent(ii) = ((truePhase_[ii - 1] + static_cast<int>(std::lround(err(gen)))) % 360 + 360) % 360;
    }
    FillFftBox(Riflessi.fObs, Riflessi.phaseCurrent, n_, 0, Mappa.MapCurrent, MapFftPlans.Main);
    const double before = CdfDistance(protein(Mappa.MapCurrent), model);
    HistogramMatching(Mappa.MapCurrent, Mappa.MapThird);
    const double after = CdfDistance(protein(Mappa.MapCurrent), model);
    EXPECT_FLOAT_EQ(EdmControl.ProteinPointCount, static_cast<float>(model.size()));
    EXPECT_LT(after, 0.6 * before) << before << " -> " << after;
}

} // namespace
} // namespace densitytest
