#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "core/crystal/CellContents.h"
#include "core/crystal/CrystalPhases.h"
#include "core/crystal/SymmetryData.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

using namespace vek;

namespace {

std::string Xen() { return std::string(VEK_SOURCE_DIR) + "/data/Vek.xen"; }

class ContentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ReadElementConfiguration(Xen()), 0);
        CrystalData.Reset();
        ResetCrystalPhases();
        ResetSymmetryState();
        SetPhaseDataFiles(Xen(), std::string(VEK_SOURCE_DIR) + "/data/Vek.mac", std::string(VEK_SOURCE_DIR) + "/data/Vek.f12");
    }
    void TearDown() override { SetPhaseDataFiles("", "", ""); }
    static float CountOf(const ContentList& l, const char* sym) {
        for (const auto& e : l)
            if (SameTextNoCase(Trimmed(e.symbol), sym)) return e.countInCell;
        return -1;
    }
};

} // namespace

TEST_F(ContentsTest, FormulaeParse) {
    struct Case {
        const char* text;
        std::vector<std::pair<const char*, float>> counts;
        std::size_t species;
    };
    const Case cases[] = {
        {"C6H12O6", {{"C", 6}, {"H", 12}, {"O", 6}}, 3},
        {"C 6 H 12 O 6", {{"C", 6}, {"H", 12}, {"O", 6}}, 3},
        {"Ca(OH)2", {{"Ca", 1}, {"O", 2}, {"H", 2}}, 3},
        {"(OH)2Ca", {{"Ca", 1}, {"O", 2}, {"H", 2}}, 3},
        {"CO", {{"C", 1}, {"O", 1}}, 2},
        {"Co", {{"Co", 1}}, 1},
        {"co", {{"Co", 1}}, 1},
        {"C2o", {{"C", 2}, {"O", 1}}, 2},
        {"NaCl", {{"Na", 1}, {"Cl", 1}}, 2},
        {"C.5", {{"C", 0.5f}}, 1},
        {"C.", {{"C", 1}}, 1},
        // No O2- in the file: the nearest charge, O1-, takes the count.
        {"Fe3+2 O2-3", {{"Fe3+", 2}, {"O1-", 3}}, 2},
        {"[Co(NH3)6]Cl3", {{"Co", 1}, {"N", 6}, {"H", 18}, {"Cl", 3}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int status = -1;
        ContentList list;
        ParseFormula(c.text, status, &list);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(list.size(), c.species);
        for (const auto& [s, n] : c.counts) EXPECT_FLOAT_EQ(CountOf(list, s), n) << s;
        // Table order.
        for (std::size_t k = 1; k < list.size(); ++k) EXPECT_LT(list[k - 1].tableIndex, list[k].tableIndex);
    }
}

TEST_F(ContentsTest, FormulaeRejected) {
    struct Case {
        const char* text;
        int position;
    };
    const Case cases[] = {{"C6 6", 4}, {"C1..2", 4}, {"+C", 1}, {"C(H2", 2}, {"Xy2", 1}, {"Fe10+", 1}, {"C6#", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int status = 0;
        ContentList list;
        ParseFormula(c.text, status, &list);
        EXPECT_EQ(status, c.position);
        EXPECT_TRUE(list.empty());
    }
}

TEST_F(ContentsTest, FormulaTexts) {
    std::string text(40, ' ');
    int status = 0;
    ParseFormula("H12C6O6", status, nullptr, &text);
    EXPECT_EQ(std::string(Trimmed(text)), "H 12 C 6 O 6");
    ContentList list;
    ParseFormula("O6H12C6", status, &list);
    FormulaTextOfList(list, text, 1, true);
    EXPECT_EQ(std::string(Trimmed(text)), "C 6 H 12 O 6");
    FormulaTextOfList(list, text, 2, true);
    EXPECT_EQ(std::string(Trimmed(text)), "C6 H12 O6");
    FormulaText({"C", "N", "S"}, {0.333f, 2.04f, 0.04f}, text, 2, false);
    EXPECT_EQ(std::string(Trimmed(text)), "C0.33 N2 S0.04");
    FormulaText({"Fe", "O"}, {1, 3}, text, 2, true, true);
    EXPECT_EQ(std::string(Trimmed(text)), "Fe O3");
}

TEST_F(ContentsTest, ContentIntoCrystalDataAndPhaseZero) {
    ContentList list;
    int status = 0;
    ParseFormula("O6 C6 H12", status, &list);
    CellContentToCommon(list);
    EXPECT_EQ(CrystalData.nSpecies, 3);
    EXPECT_EQ(CrystalData.speciesZ(1), 1);
    EXPECT_EQ(std::string(Trimmed(CrystalData.speciesSymbol(1))), "H");
    EXPECT_EQ(CrystalData.nonHydrogenTotal, 12);
    EXPECT_EQ(CrystalPhases[0].speciesCount, 3);
    EXPECT_FLOAT_EQ(CrystalData.speciesC(2), ElementRecordOfSymbol("C").xrayC);
    ContentList back;
    CellContentFromCommon(back);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(std::string(Trimmed(back[1].name)), "Carbon");
    // Electron radiation: carbon has electron constants; a species without
    // them has its X-ray constants in phase 0 (fallback 1), zeros in the
    // crystal data.
    CrystalData.radiationKind = 2;
    CellContentToCommon(list);
    EXPECT_EQ(CrystalPhases[0].xrayFallback[1], 0);
    EXPECT_FLOAT_EQ(CrystalPhases[0].scatC[1], ElementRecordOfSymbol("C").electronC);
    ContentList bare = list;
    for (auto& e : bare) {
        e.electronA.fill(0);
        e.electronB.fill(0);
        e.electronC = 0;
    }
    CellContentToCommon(bare);
    EXPECT_EQ(CrystalPhases[0].xrayFallback[1], 1);
    EXPECT_FLOAT_EQ(CrystalPhases[0].scatC[1], ElementRecordOfSymbol("C").xrayC);
    EXPECT_FLOAT_EQ(CrystalData.speciesC(2), 0.f);
    CrystalData.radiationKind = 0;
    CellContentToCommon(bare);
    EXPECT_EQ(CrystalPhases[0].xrayFallback[1], 0);
    // Round trip of the binary list.
    const auto bytes = WriteElementList(list);
    ERROR_TYPE err;
    ContentList read;
    ReadElementList(err, bytes, read);
    EXPECT_FALSE(err.error);
    ASSERT_EQ(read.size(), list.size());
    EXPECT_TRUE(ContentListsEqual(read, list));
    ReadElementList(err, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30), read);
    EXPECT_TRUE(err.error);
    EXPECT_EQ(std::string(Trimmed(err.message)), "Error on reading cell content");
}

TEST_F(ContentsTest, PhaseRecordsFromTheElementFile) {
    CrystalData.nSpecies = 3;
    const char* sy[3] = {"O", "C", "H"};
    const int n[3] = {6, 6, 12};
    for (int k = 1; k <= 3; ++k) {
        CrystalData.speciesSymbol(k) = Padded(sy[k - 1], 4);
        CrystalData.speciesInCell(k) = n[k - 1];
    }
    CrystalData.wavelength = 1.54178f;
    AnomalousSource = 2;
    int error = 0;
    StorePhaseRecord(1, error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(CrystalDataValid, 1);
    const auto& R = CrystalPhases[1];
    // Slots in element-file order: H, C, O.
    EXPECT_EQ(R.atomicNumber[0], 1);
    EXPECT_EQ(R.atomicNumber[1], 6);
    EXPECT_EQ(R.atomicNumber[2], 8);
    EXPECT_EQ(R.nonHydrogenAtoms, 12);
    const float rc = R.covalentRadius[1], ro = R.covalentRadius[2];
    auto& RR = CrystalPhases[1];
    EXPECT_FLOAT_EQ(RR.BondMin(1, 1), 0.8f * 0.64f);
    EXPECT_FLOAT_EQ(RR.BondMax(1, 1), 1.1f * 0.64f);
    EXPECT_FLOAT_EQ(RR.BondMin(2, 1), 0.8f * (rc + 0.18f));
    EXPECT_FLOAT_EQ(RR.BondMax(2, 3), 1.2f * (rc + ro));
    // f' at Cu for oxygen comes from the Cu line of the file.
    EXPECT_FLOAT_EQ(R.fPrime[0][2], ElementRecordOfSymbol("O").dispersion2[0]);
    EXPECT_EQ(std::string(Trimmed(R.speciesName[2])), "Oxygen");
    // Load into the crystal data; the wavelength selects the Cu line.
    CurrentPhase = 1;
    AnomalousSource = -1;
    LoadCrystalPhase();
    EXPECT_EQ(AnomalousSource, 2);
    EXPECT_EQ(CrystalData.speciesZ(3), 8);
    // The project-file bytes round trip.
    const auto bytes = R.ToBytes();
    ASSERT_EQ(bytes.size(), 5860u);
    const auto back = CrystalPhaseRecord::FromBytes(bytes.data());
    EXPECT_EQ(back.ToBytes(), bytes);
    // A species missing from the file: error -1.
    CrystalData.speciesSymbol(3) = Padded("qq", 4);
    StorePhaseRecord(2, error);
    EXPECT_EQ(error, -1);
    EXPECT_EQ(CrystalDataValid, 0);
}

TEST_F(ContentsTest, NeutronPhasesAreOrderedByScatteringLength) {
    CrystalData.nSpecies = 3;
    const char* sy[3] = {"h", "c", "o"};
    for (int k = 1; k <= 3; ++k) {
        CrystalData.speciesSymbol(k) = Padded(sy[k - 1], 4);
        CrystalData.speciesInCell(k) = 4;
    }
    CrystalData.radiationKind = 1;
    int error = 0;
    StorePhaseRecord(1, error);
    ASSERT_EQ(error, 0);
    const auto& R = CrystalPhases[1];
    EXPECT_FLOAT_EQ(R.scatA[0][0], 0.f);
    EXPECT_LT(R.scatC[0], R.scatC[1]);
    EXPECT_LT(R.scatC[1], R.scatC[2]);
    EXPECT_EQ(R.atomicNumber[0], 1); // b(H) < 0
    EXPECT_FLOAT_EQ(R.speciesValue[0], R.scatC[0]);
}

TEST_F(ContentsTest, LoadingAnEmptyPhaseZeroTakesPhaseOne) {
    CrystalPhases[1].speciesCount = 2;
    CrystalPhases[1].atomicNumber[0] = 6;
    CrystalPhases[1].wavelength = 1.5418f;
    CurrentPhase = 0;
    LoadCrystalPhase();
    EXPECT_EQ(CrystalPhases[0].ToBytes(), CrystalPhases[1].ToBytes());
    EXPECT_EQ(CrystalData.nSpecies, 2);
    EXPECT_EQ(AnomalousSource, 2); // 1.5418 is within 0.0001 of the Cu line
    CrystalPhases[1].wavelength = 1.5420f;
    CrystalPhases[0].speciesCount = 0;
    LoadCrystalPhase();
    EXPECT_EQ(AnomalousSource, 3);
}

TEST(Interpolation, MonotoneCubicReproducesLinesAndStaysMonotone) {
    const float x[5] = {0, 1, 2, 3, 4};
    const float y[5] = {1, 3, 5, 7, 9};
    float r = -1;
    MonotoneCubicInterpolate(5, x, y, 2.5f, r);
    EXPECT_NEAR(r, 6.f, 1e-5f);
    r = -1;
    MonotoneCubicInterpolate(5, x, y, 4.f, r);
    EXPECT_EQ(r, -1.f); // the last point is not covered
    MonotoneCubicInterpolate(5, x, y, 1.f, r);
    EXPECT_EQ(r, 3.f);
    const float ys[5] = {0, 0, 1, 1, 1};
    float prev = -1;
    for (float t = 0.05f; t < 3.9f; t += 0.1f) {
        MonotoneCubicInterpolate(5, x, ys, t, r);
        EXPECT_GE(r, prev - 1e-6f);
        EXPECT_LE(r, 1.f + 1e-6f);
        prev = r;
    }
}

TEST_F(ContentsTest, InterpolatedDispersionNearTheCopperLine) {
    // f'' of iron from the f1/f2 tables near Cu K-alpha is close to the tabulated 3.2.
    float f1 = 0, f2 = 0;
    ASSERT_TRUE(DispersionFromF12(26, 1.5420f, f1, f2));
    EXPECT_NEAR(f2, 3.2f, 0.3f);
    EXPECT_NEAR(f1 - 26.f, -1.1f, 0.6f);
}

TEST_F(ContentsTest, ListOperationsAndReport) {
    ContentList list;
    const float two = 2, three = 3;
    bool added = false;
    AddContentEntry(list, 6, &two, &three, &added);
    EXPECT_TRUE(added);
    EXPECT_FLOAT_EQ(list[0].countInCell, 6.f);
    AddContentEntry(list, 6, &three, nullptr, &added);
    EXPECT_FALSE(added);
    EXPECT_FLOAT_EQ(list[0].countInCell, 6.f);
    AddContentEntry(list, 150, nullptr, nullptr, &added); // no such element: atomic number 0
    EXPECT_TRUE(added);
    EXPECT_EQ(list[1].atomicNumber, 0);
    EXPECT_EQ(FindContentEntry(list, 6), 1);
    EXPECT_EQ(FindContentEntry(list, 8), 0);
    ContentList other;
    int status = 0;
    ParseFormula("C2 O3", status, &other);
    ContentList merged = list;
    MergeElementLists(merged, other);
    EXPECT_EQ(merged.size(), 3u); // O is new, C was there
    ContentList fromAtoms;
    const int c = FindElementBySymbol("C"), o = FindElementBySymbol("O");
    ContentFromAtomElements(fromAtoms, {o, c, 0, c, o, o});
    ASSERT_EQ(fromAtoms.size(), 2u);
    EXPECT_FLOAT_EQ(fromAtoms[0].countInCell, 2.f);
    EXPECT_FLOAT_EQ(fromAtoms[1].countInCell, 3.f);
    std::vector<int> counts;
    EXPECT_EQ(ElementHistogram({o, c, 0, c, o, o}, &counts), 2);
    // Skewness of the scattering power: one species gives 1/sqrt(n).
    ParseFormula("C4", status, &other);
    EXPECT_NEAR(ScatteringPowerSkew(other, false), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(ScatteringPowerSkew(ContentList{}, false), 0.f);
    std::FILE* f = std::tmpfile();
    AttachUnit(31, f);
    ParseFormula("C6H12O6", status, &other);
    PrintCellContents(other, 31, false);
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) text += buf;
    AttachUnit(31, nullptr);
    std::fclose(f);
    EXPECT_NE(text.find("               Unit cell contents and scattering factor constants"), std::string::npos);
    EXPECT_NE(text.find("          Carbon        C               6               6"), std::string::npos) << text;
    EXPECT_NE(text.find(" C      2.310  20.844"), std::string::npos) << text;
}

TEST_F(ContentsTest, AbsorptionAtTheCopperLineAgreesBetweenFiles) {
    // mu/rho of iron at Cu K-alpha: the element file's third value and the
    // interpolation in the absorption table (both photoabsorption, cm2/g).
    float mu = 0;
    ASSERT_TRUE(AbsorptionFromMac("fe", 12.398443f / 1.54178f / 1000.f, mu));
    const float fromXen = ElementRecordOfSymbol("Fe").dispersion2[2];
    EXPECT_NEAR(fromXen, mu, 0.05f * mu);
    EXPECT_NEAR(mu, 300.f, 20.f);
}

// The record of a cell content installed by the data section keeps the
// content's species order, symbols and scattering constants; radii come
// from the element file and the bond limits follow from them.
TEST_F(ContentsTest, ContentRecordKeepsTheContentOrderAndConstants) {
    CrystalData.nSpecies = 4;
    const char* sy[4] = {"CO", "O", "C", "H"};
    const int n[4] = {2, 8, 32, 32};
    for (int k = 1; k <= 4; ++k) {
        CrystalData.speciesSymbol(k) = Padded(sy[k - 1], 4);
        CrystalData.speciesInCell(k) = n[k - 1];
        CrystalData.speciesZ(k) = ElementRecordOfSymbol(sy[k - 1]).atomicNumber;
        CrystalData.speciesA(k) = {1.0f * k, 2.0f, 3.0f, 4.0f};
        CrystalData.speciesC(k) = 0.5f * k;
        CrystalData.speciesName(k) = Padded(sy[k - 1], 12);
    }
    CrystalData.wavelength = 0.71073f;
    int error = 0;
    StoreContentPhaseRecord(1, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(CurrentPhase, 1);
    EXPECT_EQ(CrystalDataValid, 1);
    const auto& D = CrystalData;
    ASSERT_EQ(D.nSpecies, 4);
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(sy[k - 1]);
        EXPECT_EQ(std::string(D.speciesSymbol(k)), Padded(sy[k - 1], 4));
        EXPECT_EQ(D.speciesInCell(k), n[k - 1]);
        EXPECT_FLOAT_EQ(D.speciesA(k)[0], 1.0f * k);
        EXPECT_FLOAT_EQ(D.speciesC(k), 0.5f * k);
        EXPECT_FLOAT_EQ(D.speciesCovRadius(k), ElementRecordOfSymbol(sy[k - 1]).covalentRadius);
        EXPECT_GT(D.speciesCovRadius(k), 0.0f);
        EXPECT_EQ(SpeciesMap[static_cast<std::size_t>(k - 1)], k);
    }
    EXPECT_EQ(D.nonHydrogenTotal, 42);
    // Bond windows in content order: C-H, C-O, H-H.
    const float rc = D.speciesCovRadius(3), ro = D.speciesCovRadius(2);
    EXPECT_FLOAT_EQ(D.BondMin(3, 4), 0.8f * (rc + 0.18f));
    EXPECT_FLOAT_EQ(D.BondMax(4, 3), 1.1f * (rc + 0.18f));
    EXPECT_FLOAT_EQ(D.BondMax(3, 2), 1.2f * (rc + ro));
    EXPECT_FLOAT_EQ(D.BondMin(4, 4), 0.8f * 0.64f);
    // Phase 0 holds the same content: loading it changes nothing.
    CurrentPhase = 0;
    LoadCrystalPhase();
    EXPECT_EQ(std::string(CrystalData.speciesSymbol(1)), "CO  ");
    EXPECT_FLOAT_EQ(CrystalData.BondMax(3, 2), 1.2f * (rc + ro));
}
