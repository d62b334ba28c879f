// Anomalous, derivative, hetero-atom and user scattering-factor lines of a
// %data section, and the cell content they build.
#include <string>
#include <vector>

#include "ReflTestSupport.h"
#include "core/reflections/Anomalous.h"
#include "core/reflections/DataDirectives.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/HeavyAtomData.h"
#include "core/util/Text.h"

using namespace vek;
using namespace refltest;

namespace {

class Directives : public QuietListing {
protected:
    void SetUp() override {
        QuietListing::SetUp();
        DataSettings.Reset();
    }
    // Runs the lines after a cell and a P 21 21 21 symbol (four general
    // positions); returns the status.
    int Read(std::vector<std::string> extra, std::string group = "spac p 21 21 21") {
        std::vector<std::string> lines = {"cell 10 11 12 90 90 90", group};
        for (auto& l : extra) lines.push_back(l);
        int status = 0;
        ReadDataDirectives(lines, status);
        return status;
    }
    static int Species(const std::string& symbol) {
        for (int t = 1; t <= CrystalData.nSpecies; ++t)
            if (SameTextNoCase(Trimmed(CrystalData.speciesSymbol(t)), symbol)) return t;
        return 0;
    }
    static int InCell(const std::string& symbol) {
        const int t = Species(symbol);
        return t ? CrystalData.speciesInCell(t) : -1;
    }
};

} // namespace

// An anomalous scatterer joins the content per molecule (times the four
// general positions), switches the data to anomalous amplitudes and gives
// its species the f' and f'' of the first wavelength.
TEST_F(Directives, AnomalousTypeJoinsTheContentWithItsDispersion) {
    ASSERT_EQ(Read({"cont C 100 N 30 O 30", "anom se 4 -8.0 4.2 -10.5 3.1"}), 0) << Flat();
    EXPECT_EQ(DataSettings.DataState, 1);
    EXPECT_EQ(DataSettings.AmplitudeKind, 1);
    EXPECT_EQ(DataSettings.Renormalisation, -1);
    EXPECT_EQ(DataSettings.LowAngleCorrection, -1);
    EXPECT_EQ(ReflectionCounts.DerivativeKind, 1);
    EXPECT_EQ(InCell("C"), 100);
    EXPECT_EQ(InCell("SE"), 16);
    const auto& A = AnomalousSettings;
    EXPECT_EQ(A.NWavelengths, 2);
    EXPECT_EQ(A.WavelengthPresent(1), 1);
    EXPECT_EQ(A.WavelengthPresent(2), 1);
    EXPECT_EQ(A.WavelengthPresent(3), 0);
    EXPECT_FLOAT_EQ(A.Fp(1)[1], -10.5f);
    const int se = Species("SE");
    EXPECT_EQ(A.TypeSpecies(1), se);
    EXPECT_FLOAT_EQ(CrystalData.speciesFp(se), -8.0f);
    EXPECT_FLOAT_EQ(CrystalData.speciesFpp(se), 4.2f);
    EXPECT_FLOAT_EQ(CrystalData.speciesFp(Species("C")), 0.0f);
    // No warning about squared amplitudes: anom says what the file holds.
    EXPECT_EQ(Listing().find("FOSQUARE assumed"), std::string::npos);
    // The cell content of anomalous data is analysed here.
    EXPECT_NE(Listing().find("Unit cell contents"), std::string::npos);
}

TEST_F(Directives, NormalisationSelectsAmongTheDeclaredWavelengths) {
    ASSERT_EQ(Read({"cont C 100", "anom se 4 -8 4 -10 3 -6 2", "norm 3 1"}), 0) << Flat();
    const auto& A = AnomalousSettings;
    EXPECT_EQ(A.WavelengthPresent(1), 1);
    EXPECT_EQ(A.WavelengthPresent(2), 0);
    EXPECT_EQ(A.WavelengthPresent(3), 1);
    EXPECT_EQ(A.WavelengthSpecies(1), Species("SE"));
    EXPECT_EQ(A.WavelengthSpecies(2), 0);
}

// Derivatives: one more per line, at most four, each heavy atom a species
// with its count; use selects one of them.
TEST_F(Directives, DerivativesAreDeclaredAndSelected) {
    ASSERT_EQ(Read({"cont C 400 N 100 O 100", "der hg 2 -5.0 7.7", "deranom pt 3", "use pt"}), 0) << Flat();
    EXPECT_EQ(DataSettings.DataState, 2);
    EXPECT_EQ(DataSettings.AmplitudeKind, 1);
    EXPECT_EQ(HeavyAtomData.NDeriv, 2);
    EXPECT_EQ(Trimmed(HeavyAtomData.DerivAtom(1)), "hg");
    EXPECT_EQ(Trimmed(HeavyAtomData.DerivAtom(2)), "pt");
    EXPECT_EQ(InCell("HG"), 2);
    EXPECT_EQ(InCell("PT"), 3);
    EXPECT_EQ(HeavyAtomData.DerivSpecies(1), Species("HG"));
    EXPECT_EQ(HeavyAtomData.DerivSpecies(2), Species("PT"));
    EXPECT_FLOAT_EQ(CrystalData.speciesFp(Species("HG")), -5.0f);
    EXPECT_EQ(AnomalousSettings.DerivativeFpGiven, 1);
    EXPECT_EQ(AnomalousSettings.SelectedType, 2);
    // A new section starts without derivatives.
    ASSERT_EQ(Read({"cont C 400", "der hg 2"}), 0) << Flat();
    EXPECT_EQ(HeavyAtomData.NDeriv, 1);
}

TEST_F(Directives, FaultyLinesAreRefusedWithTheirReason) {
    struct Case {
        std::vector<std::string> lines;
        const char* text;
    } cases[] = {
        {{"cont C 10", "anom se 4 -8.0"}, "anom se 4 -8.0"},
        {{"cont C 10", "anom se 4 x 2"}, "numbers expected"},
        {{"cont C 10", "anom se 1 1 1 2 2 3 3 4 4 5 5 6 6"}, "at most 5 wavelengths"},
        {{"cont C 10", "anom se 1", "anom s 1", "anom fe 1", "anom zn 1", "anom cu 1", "anom br 1", "anom i 1", "anom hg 1"},
         "at most 7 anomalous or derivative types"},
        {{"cont C 10", "der abc 2"}, "one or two letters"},
        {{"cont C 10", "der hg 2 -5.0"}, "der hg 2 -5.0"},
        {{"cont C 10", "der hg 1", "der pt 1", "der au 1", "der u 1", "der i 1"}, "at most 4 derivatives"},
        {{"cont C 10", "der hg 1", "use pt"}, "pt has not been declared in derivative directive"},
        {{"cont C 10", "use xyz"}, "use xyz"},
        {{"cont C 10", "heta Fe 1"}, "Content directive is incompatible with Sequence, Hetatom, Residues or Weight directives"},
        {{"cont C 10", "nmol 2"}, "Content directive and nMolecules directive are incompatible"},
        {{"cont C 10", "sfac C 1 2 3"}, "an element symbol and 18 values expected"},
        {{"cont C 10", "sfac C 1 2 3 ="}, "sfac C 1 2 3 ="},
        {{"cont C 10", "sfac Xx 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18"}, "Atom type Xx not expected. Check SFAC directive"},
        {{"cont C 10 Qz 2"}, "Scattering factors for Qz not available. Use SFAC directive."},
        {{"seq prot.seq"}, "Open error on sequence file:"},
        {{"heta Fe 1", "hetg HEMES"}, "Check Het Groups definition: HEMES"},
        // Numbers no cell or content can hold.
        {{"cont C 2147483648"}, "cont C 2147483648 (line 3 of the %data section: an atom count out of range (0 to 10000000))"},
        {{"cont C -4"}, "an atom count out of range"},
        {{"cell -10 11 12 90 90 90", "cont C 10"}, "(line 3 of the %data section: cell edge a = -10 is not a positive number)"},
        {{"cell 5000 11 12 90 90 90", "cont C 10"}, "cell edge a = 5000 is beyond the largest cell a map can hold (2000 A)"},
        {{"cell 10 11 12 90 90 200", "cont C 10"}, "cell angle gamma = 200 is not between 0 and 180 degrees"},
        {{"cell 10 11 12 60 60 150", "cont C 10"}, "cell angles 60 60 150 enclose no volume"},
        {{"cont C 10", "filt 1e30 2"}, "filt 1e30 2 (line 4 of the %data section: numbers expected)"},
        {{"cont C 10", "nref 3e9"}, "nref 3e9 (line 4 of the %data section: numbers expected)"},
        {{"cont C 10", "extr 1e30"}, "numbers expected"},
        {{"cont C 10", "extr 500"}, "a resolution of at most 100 A expected"},
        {{"cont C 10", "orie 1 0 0 0 1 0 0 0 1e6"}, "nine integers expected"},
        {{"cont C 10", "anom se 3e35 -8.0 4.2"}, "anom se 3e35 -8.0 4.2 (line 4 of the %data section: the number of atoms must be 0 to 10000000)"},
        {{"cont C 10", "der hg -2"}, "der hg -2 (line 4 of the %data section: the number of atoms must be 0 to 10000000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Read(c.lines), -1);
        EXPECT_NE(Flat().find(c.text), std::string::npos) << Listing();
    }
}

// Hetero atoms count per molecule: Z * nmol = 4 * 2 once, not twice.
TEST_F(Directives, PerMoleculeCountsAreMultipliedOnce) {
    ASSERT_EQ(Read({"heta Fe 1 S 4", "nmol 2"}), 0) << Flat();
    EXPECT_EQ(InCell("FE"), 8);
    EXPECT_EQ(InCell("S"), 32);
    ASSERT_EQ(Read({"heta Fe 1 S 4"}), 0) << Flat();
    EXPECT_EQ(InCell("FE"), 4);
    // A derivative line without a content line in a two-molecule cell.
    ASSERT_EQ(Read({"anom se 2 -8 4", "nmol 2"}), 0) << Flat();
    EXPECT_EQ(InCell("SE"), 16);
}

// User scattering factors: 18 values over two lines; the first nine are
// a1 b1 a2 b2 a3 b3 a4 b4 c. An element the table lacks takes its
// electron count from f at s = 0.
TEST_F(Directives, UserScatteringFactorsReplaceTheTable) {
    ASSERT_EQ(Read({"fobs", "cont C 10 Qz 2", "sfac Qz 10 1.5 8 2.5 6 3.5 4 4.5 =", "2 0 0 0 0 0 0 0 0 0 99 99",
                    "sfac C 2.0 20 1.0 10 1.5 0.5 0.9 50 0.2 0 0 0 0 0 0 0 0 0"}),
              0)
        << Flat();
    const int qz = Species("QZ"), c = Species("C");
    ASSERT_GT(qz, 0);
    EXPECT_FLOAT_EQ(CrystalData.speciesA(qz)[1], 8.0f);
    EXPECT_FLOAT_EQ(CrystalData.speciesB(qz)[3], 4.5f);
    EXPECT_FLOAT_EQ(CrystalData.speciesC(qz), 2.0f);
    EXPECT_EQ(CrystalData.speciesZ(qz), 30);
    EXPECT_EQ(CrystalData.speciesZ(c), 6);
    EXPECT_FLOAT_EQ(CrystalData.speciesA(c)[0], 2.0f);
    EXPECT_FLOAT_EQ(CrystalData.speciesB(c)[0], 20.0f);
    EXPECT_FLOAT_EQ(CrystalData.speciesC(c), 0.2f);
    EXPECT_EQ(AnomalousSettings.NSfac, 2);
}

TEST_F(Directives, FiltersAndNativeReachTheAnomalousReading) {
    ASSERT_EQ(Read({"cont C 100", "anom se 4 -8 4", "filt 1 2.5 3 1.5 7 9", "nati"}), 0) << Flat();
    const auto& A = AnomalousSettings;
    EXPECT_FLOAT_EQ(A.FilterThresholds[0], 2.5f);
    EXPECT_FLOAT_EQ(A.FilterThresholds[1], 0.0f);
    EXPECT_FLOAT_EQ(A.FilterThresholds[2], 1.5f);
    EXPECT_EQ(A.NativePresent, 1);
}

// The phase lines report to the driver; unkn wins wherever it stands.
TEST_F(Directives, PhaseLinesReportToTheDriver) {
    struct Case {
        std::vector<std::string> lines;
        int available, calcFile, refine, unknown, present, fromFile;
    } cases[] = {
        {{"calc model.pdb"}, 0, 1, 0, 0, 1, 1},
        {{"know model.pdb"}, 0, 0, 0, 0, 0, 1},
        {{"refm model.pdb"}, 1, 0, 1, 0, 0, 1},
        {{"refm model.pdb"}, 0, 0, 0, 0, 0, 1},
        {{"know"}, 0, 0, 0, 0, 1, 0},
        {{"unkn", "know model.pdb"}, 0, 0, 0, 1, 0, 0},
        {{"know", "unkn"}, 0, 0, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines[0] + (c.lines.size() > 1 ? " / " + c.lines[1] : std::string()) + " " + std::to_string(c.available));
        DataDirectiveReports.RefinementProgramAvailable = c.available;
        std::vector<std::string> lines = {"cont C 10"};
        for (const auto& l : c.lines) lines.push_back(l);
        ASSERT_EQ(Read(lines), 0) << Flat();
        EXPECT_EQ(DataDirectiveReports.CalcWithFile, c.calcFile);
        EXPECT_EQ(DataDirectiveReports.RefineRequested, c.refine);
        EXPECT_EQ(DataDirectiveReports.Unknown, c.unknown);
        EXPECT_EQ(DataSettings.PhasesPresent, c.present);
        EXPECT_EQ(DataSettings.PhasesFromFile, c.fromFile);
        EXPECT_EQ(Trimmed(DataSettings.PhaseFileName), c.fromFile ? "model.pdb" : "");
    }
    DataDirectiveReports.RefinementProgramAvailable = 0;
}
