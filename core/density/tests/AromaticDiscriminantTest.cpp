// The aromatic discriminant trained on the MDM2 model (4HG7, P 65 2 2):
// its weights solve the covariance equations of the signal class, it tells
// the phenylalanine and tyrosine side chains from the rest better than
// chance, and the failure paths (no signal, a singular covariance).
#include "DensityTestSupport.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/density/AromaticDiscriminant.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

namespace densitytest {
namespace {

class AromaticTraining : public DensityTest {
protected:
    void SetUp() override {
        DensityTest::SetUp();
        DiscriminantTraining.Reset();
        DiscriminantTraining.ReferenceModelFile = std::string(VEK_TEST_DIR) + "/fixtures/mdm2_4hg7_atoms.pdb";
        DataStatusFlags(FlagSpecies) = 1;
        // The classified atoms go to the structure's file 43.
        DensityInputs.StructureName = ::testing::TempDir() + "vek_aromatic";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove(DiagnosticFileName(43), ec);
        AllocAtomi(2);
        AtomCounts.Reset();
        DiscriminantTraining.Reset();
        DataStatusFlags.Reset();
        DensityTest::TearDown();
    }
    // The count and percentage of a line "<text>  count  percent".
    int Count(const std::string& text) {
        const std::string out = Listing();
        const auto at = out.rfind(text);
        if (at == std::string::npos) return -1;
        return std::stoi(out.substr(at + text.size(), 8));
    }
};

TEST_F(AromaticTraining, WeightsSolveTheSignalCovarianceAndSeparateTheClasses) {
    const std::string classified = ::testing::TempDir() + "vek_aromatic_43.txt";
    std::vector<float> w(9, -7.0f), m(9, -7.0f);
    TrainAromaticDiscriminant(9, w.data(), m.data());
    // The model is the atom list, in the file's cell and group.
    ASSERT_EQ(AtomCounts.AtomCount, 932);
    EXPECT_NEAR(CrystalData.cell(1), 71.45f, 1e-3f);
    EXPECT_EQ(SymmetryData.opCount, 12);
    for (int i = 1; i <= 932; ++i)
        for (int c = 1; c <= 3; ++c) {
            ASSERT_GE(Atomi.AtPosition(c, i), 0.0f);
            ASSERT_LT(Atomi.AtPosition(c, i), 1.0f);
        }
    // Signal: the PHE and TYR atoms beyond CB (3 x 6 + 7 x 7).
    const auto& D = DiscriminantTraining;
    float signal = 0;
    for (float s : D.SignalLabel) signal += s;
    EXPECT_EQ(signal, 67.0f);
    // The weights against the class means and the covariance of the
    // featured signal atoms, formed again here in double precision.
    std::vector<Vec3f> positions;
    std::ifstream in(D.ReferenceModelFile);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0) {
            const Vec3f x{std::stof(line.substr(30, 8)), std::stof(line.substr(38, 8)), std::stof(line.substr(46, 8))};
            positions.push_back(CrystalData.fracMatrixAX * x);
        }
    ASSERT_EQ(positions.size(), 932u);
    // The signal atoms' features formed again: their mean with the
    // midpoint gives the noise mean (m = (signal + noise) / 2), and the
    // weights solve C w = signal mean - noise mean.
    std::vector<std::vector<double>> sig;
    std::vector<float> f;
    int featuredNoise = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (D.SignalLabel[i] <= 0) {
            featuredNoise += D.FeatureMark[i] > 0;
            continue;
        }
        const bool featured = NeighbourhoodFeatures(positions, i, 9, 1.5f, 0.8f, f);
        ASSERT_EQ(featured, D.FeatureMark[i] > 0.0f) << i;
        if (featured) sig.emplace_back(f.begin(), f.end());
    }
    ASSERT_GT(sig.size(), 20u);
    std::vector<double> ms(9, 0);
    for (const auto& v : sig)
        for (int k = 0; k < 9; ++k) ms[k] += v[k] / static_cast<double>(sig.size());
    for (int a = 0; a < 9; ++a) {
        double cw = 0, scale = 0;
        for (int b = 0; b < 9; ++b) {
            double cab = 0;
            for (const auto& v : sig) cab += (v[a] - ms[a]) * (v[b] - ms[b]) / static_cast<double>(sig.size());
            cw += cab * w[b];
            scale += std::fabs(cab * w[b]);
        }
        EXPECT_NEAR(cw, 2.0 * (ms[a] - m[a]), 1e-3 * (1 + scale + std::fabs(ms[a]))) << a;
    }
    // Better than chance on both classes.
    const int total = Count("Totale Segnale-Rumore ");
    ASSERT_EQ(total, static_cast<int>(sig.size()));
    const int rightSignal = Count("Segnale corretto "), rightNoise = Count("Rumore  corretto ");
    EXPECT_GT(rightSignal, static_cast<int>(sig.size()) / 2);
    EXPECT_GT(rightNoise, featuredNoise / 2);
    // One line per classified atom.
    std::ifstream lines(classified);
    int rows = 0;
    for (std::string line; std::getline(lines, line);) ++rows;
    EXPECT_EQ(rows, static_cast<int>(sig.size()) + featuredNoise);
}

TEST_F(AromaticTraining, NoSignalOrASingularCovarianceLeaveTheWeights) {
    const struct {
        int mode, n;
        bool midpoint;  // m written
        const char* message;
    } cases[] = {
        {4, 9, false, "No signal in Training routine"},
        // Feature 10 is 0 for every atom: a zero row of the covariance.
        {2, 10, true, "error in inverting correlation matrix "},
        // A histidine discriminant on the eigenvalues only.
        {1, 3, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<float> w(10, -7.0f), m(10, -7.0f);
        const std::size_t mark = Listing().size();
        TrainAromaticDiscriminantByMode(c.mode, c.n, w.data(), m.data());
        const std::string out = Listing().substr(mark);
        if (c.message) {
            EXPECT_NE(out.find(c.message), std::string::npos);
            EXPECT_EQ(w[0], -7.0f);
        } else {
            EXPECT_NE(w[0], -7.0f);
        }
        EXPECT_EQ(m[0] != -7.0f, c.midpoint);
    }
    // Without valid crystal data nothing happens.
    DataStatusFlags(FlagSpecies) = 0;
    AllocAtomi(2);
    std::vector<float> w(3, -7.0f), m(3, -7.0f);
    TrainAromaticDiscriminant(3, w.data(), m.data());
    EXPECT_EQ(m[0], -7.0f);
    EXPECT_EQ(AtomCounts.AtomCount, 0);
}

} // namespace
} // namespace densitytest
