// The phase set of an MTZ file as the data of the EDM/DEDM refinement:
// the rounding of the file's phases, the phasing-set size, and the rows of
// a P 1 21 1 file loaded at the program's representatives, checked
// against python3-gemmi's reading of the same file.
#include "DensityTestSupport.h"

#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/density/EdmDedmDirectives.h"
#include "core/density/EdmDedmMtz.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataSettings.h"
#include "core/util/Text.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace densitytest {
namespace {

std::string ReflectionFixture(const std::string& name) {
    return std::string(VEK_SOURCE_DIR) + "/core/reflections/tests/fixtures/" + name;
}

TEST(EdmDedmMtzValues, FilePhasesAreRoundedAndReduced) {
    const struct {
        float in;
        int32_t out;
    } cases[] = {{-45.7f, 314}, {-45.5f, 314}, {-45.4f, 315}, {45.5f, 46}, {0.4f, 360},  {-0.4f, 360},
                 {359.6f, 360}, {720.0f, 360}, {180.5f, 181}, {-720.5f, 359}, {3600.2f, 360}, {1.0f, 1},
                 // Beyond int64 (a damaged column): the angle of the value, not garbage.
                 {3.0e20f, 96}, {-3.0e20f, 264}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(PhaseFromFile(c.in), c.out);
    }
}

TEST(EdmDedmMtzValues, PhasingSetSize) {
    // 20 atoms in P 1: v = 90 + 100 + 50 = 240, plus min(100, 3760) / 2.
    EXPECT_EQ(PhasingSetSize(20.0f, 1), 290);
    EXPECT_EQ(PhasingSetSize(20.0f, 4), 240);
    // Near 4000 the addition shrinks; beyond it the size comes back toward 4000.
    EXPECT_EQ(PhasingSetSize(800.0f, 4), 3700 + 100 / 2);
    EXPECT_EQ(PhasingSetSize(870.0f, 4), 4015 - 15 / 2);
}

class EdmDedmMtz : public DensityTest {
protected:
    void SetUp() override {
        DensityTest::SetUp();
        DataSettings.Reset();
        DataStatusFlags.Reset();
        CellAnalysis.Reset();
        EdmDedmInput.Reset();
    }
    void TearDown() override {
        AllocRiflessi(2);
        AllocRiflessiNew(2);
        EdmDedmMtzColumns = MtzColumnSet{};
        DensityTest::TearDown();
    }
};

struct GemmiRow {
    int h, k, l;
    std::vector<float> v; // PUB F SIGF PHI FOM FC
};

std::vector<GemmiRow> ReadRows(const std::string& file) {
    std::vector<GemmiRow> rows;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        GemmiRow r{};
        s >> r.h >> r.k >> r.l;
        std::string w;
        while (s >> w) r.v.push_back(w == "nan" ? NAN : std::stof(w));
        rows.push_back(r);
    }
    return rows;
}

// Angular distance in degrees.
float PhaseDistance(float a, float b) {
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

// The header gives the cell and the group; the rows with F and its sigma
// are loaded at the program's representatives with their phases moved (the
// phases of the two structures there, from their structure factors); a row
// without a phase or without a weight carries none.
TEST_F(EdmDedmMtz, RowsLandOnTheRepresentativesWithTheirPhases) {
    auto& in = DataSettings;
    const std::string mtz = ReflectionFixture("dedm_columns.mtz");
    in.MtzInput = 1;
    in.MtzFileName = Padded(mtz, 256);
    in.MtzLabelsGiven = 1;
    in.MtzLabels = {"H", "K", "L", "PUB", "F", "SIGF", "PHI", "FOM", "FC"};
    bool cell = false, group = false;
    int32_t status = 0;
    ReadEdmDedmMtzHeader(cell, group, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_TRUE(cell && group);
    EXPECT_NEAR(CrystalData.cell(3), 10.86f, 1e-3f);
    EXPECT_EQ(SymmetryData.generalPositionCount, 2);
    ASSERT_EQ(InstallCellContent({{"C", 24}, {"H", 44}, {"O", 22}}), "");
    LoadEdmDedmMtz(status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(ReflectionCounts.PhasesPresent, 1);
    const auto file = ReadRows(ReflectionFixture("dedm_columns.txt"));
    ASSERT_EQ(file.size(), 12u);
    // Row number, h k l, phase of the reference structure and of the other.
    std::vector<std::array<float, 6>> mates;
    {
        std::ifstream m(ReflectionFixture("dedm_columns_mates.txt"));
        std::array<float, 6> x{};
        while (m >> x[0] >> x[1] >> x[2] >> x[3] >> x[4] >> x[5]) mates.push_back(x);
    }
    // Rows 5 and 6 lack F or its sigma.
    EXPECT_EQ(ReflectionCounts.nrefl, 10);
    EXPECT_NE(Listing().find("    10 reflections from MTZ file " + mtz), std::string::npos) << Listing();
    const auto& R = Riflessi;
    for (int row = 1; row <= 12; ++row) {
        SCOPED_TRACE(row);
        const auto& f = file[static_cast<std::size_t>(row - 1)];
        int hits = 0;
        for (int j = 1; j <= ReflectionCounts.nrefl; ++j) {
            const auto jj = static_cast<std::size_t>(j);
            for (const auto& x : mates) {
                if (static_cast<int>(x[0]) != row || R.hkl(1, jj) != static_cast<int>(x[1]) || R.hkl(2, jj) != static_cast<int>(x[2]) ||
                    R.hkl(3, jj) != static_cast<int>(x[3]))
                    continue;
                ++hits;
                EXPECT_NEAR(R.fObs(jj), f.v[1], 1e-3f);
                EXPECT_NEAR(R.fCalc(jj), f.v[5], 1e-3f);
                EXPECT_LE(PhaseDistance(static_cast<float>(R.phase2(jj)), x[4]), 0.51f);
                if (std::isnan(f.v[3]) || std::isnan(f.v[4])) {
                    EXPECT_EQ(R.phaseCurrent(jj), 0);
                    EXPECT_EQ(R.phaseWeight(jj), 0.0f);
                } else {
                    EXPECT_GE(R.phaseCurrent(jj), 1);
                    EXPECT_LE(R.phaseCurrent(jj), 360);
                    EXPECT_LE(PhaseDistance(static_cast<float>(R.phaseCurrent(jj)), x[5]), 0.51f);
                    EXPECT_NEAR(R.phaseWeight(jj), f.v[4], 1e-4f);
                }
            }
        }
        EXPECT_EQ(hits, row == 5 || row == 6 ? 0 : 1);
    }
}

// No row with F and sigma: refused before a resolution is computed.
TEST_F(EdmDedmMtz, NoRowWithAnAmplitudeIsRefused) {
    auto& in = DataSettings;
    const std::string mtz = ReflectionFixture("dedm_columns.mtz");
    in.MtzInput = 1;
    in.MtzFileName = Padded(mtz, 256);
    bool cell = false, group = false;
    int32_t status = 0;
    ReadEdmDedmMtzHeader(cell, group, status);
    ASSERT_EQ(status, 0) << Listing();
    // Every row as one without F or its sigma.
    for (auto& row : EdmDedmMtzColumns.rows) row.amplitudeMissing = true;
    LoadEdmDedmMtz(status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(FlatListing().find("No reflection of the MTZ file " + mtz + " holds an amplitude and its sigma."),
              std::string::npos)
        << Listing();
}

} // namespace
} // namespace densitytest
