// SHELX instruction files turned into directives files.
#include "RunTestSupport.h"

#include "core/crystal/SymmetryData.h"
#include "core/run/RunDriver.h"

namespace vek::testing {
namespace {

constexpr const char* kSucrose =
    "TITL sucrose in P2(1)\n"
    "CELL 0.71073 7.7650 8.7090 10.8670 90 102.950 90\n"
    "ZERR 2 0.0010 0.0010 0.0010 0 0.010 0\n"
    "LATT -1\n"
    "SYMM -X, 1/2+Y, -Z\n"
    "SFAC C H O\n"
    "UNIT 24 44 22\n"
    "HKLF 4\n"
    "END\n";

class Shelx : public TempRun {
protected:
    void SetUp() override {
        TempRun::SetUp();
        const fs::path cnv = fs::path(VEK_SOURCE_DIR) / "data" / "Vek.cnv";
        InstallationFiles.Names[InstCnv] = Padded(cnv.string(), 256);
        AttachUnit(6, std::fopen("listing.txt", "w"));
        SetWorkFileNames("sucrose", true);
        JobTitle.JobName = Padded("Korvan starts", 80);
    }
    void TearDown() override {
        if (std::FILE* f = UnitStream(6); f && f != stdout) std::fclose(f);
        TempRun::TearDown();
    }
    int Convert(const std::string& ins, const char* hkl = "sucrose.hkl") {
        WriteText("sucrose.ins", ins);
        if (hkl) WriteText(hkl, "   1   0   0   10.00    1.00\n");
        int status = 0;
        ConvertShelxInput("sucrose.ins", "sucrose", status);
        std::fflush(UnitStream(6));
        return status;
    }
    std::string ListingText() { return ReadText("listing.txt"); }
};

TEST_F(Shelx, SucroseBecomesDataPhaseEnd) {
    ASSERT_EQ(Convert(kSucrose), 0) << ListingText();
    const std::string vek = ReadText("sucrose_vek.vek");
    EXPECT_NE(vek.find("!  Vek file produced by Korvan on "), std::string::npos);
    EXPECT_NE(vek.find("!  Using the Shelx file \n!  sucrose.ins\n!\n%Job Korvan starts\n%Structure sucrose\n%Data\n"),
              std::string::npos)
        << vek;
    EXPECT_NE(vek.find("\n Cell 7.7650 8.7090 10.8670 90.0000 102.9500 90.0000\n"), std::string::npos) << vek;
    EXPECT_NE(vek.find("\n Errors 0.0010 0.0010 0.0010 0.0000 0.0100 0.0000\n"), std::string::npos) << vek;
    EXPECT_NE(vek.find("\n   SpaceGroup P 1 21 1        \n"), std::string::npos) << vek;
    EXPECT_NE(vek.find("\n Content C 24 H 44 O 22\n"), std::string::npos) << vek;
    EXPECT_NE(vek.find("\n   Reflections sucrose.hkl\n   Fosq\n   Wavelength  0.71073\n%Phase\n%End\n"), std::string::npos)
        << vek;
    EXPECT_EQ(SectionProgram.SectionCount, 3);
    EXPECT_EQ(SectionProgram.SectionCodes(1), SecData);
    EXPECT_EQ(SectionProgram.SectionCodes(2), SecPhase);
    EXPECT_EQ(SectionProgram.SectionCodes(3), SecEnd);
    EXPECT_EQ(SectionProgram.SectionDirectiveCounts(1), 7);
    EXPECT_EQ(SectionProgram.Record(1), "Cell 7.7650 8.7090 10.8670 90.0000 102.9500 90.0000");
    EXPECT_EQ(SectionProgram.Record(3), "SpaceGroup P 1 21 1");
    EXPECT_EQ(SectionProgram.Record(7), "Wavelength  0.71073");
    const std::string l = ListingText();
    EXPECT_NE(l.find(" Creating Vek input from Shelx file: sucrose.ins"), std::string::npos);
    EXPECT_NE(l.find(" Created Vek input file: sucrose_vek.vek"), std::string::npos);
}

TEST_F(Shelx, VariantsOfTheInput) {
    auto replace = [](std::string s, const std::string& from, const std::string& to) {
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    {
        SCOPED_TRACE("HKLF 3 gives Fobs");
        ASSERT_EQ(Convert(replace(kSucrose, "HKLF 4", "HKLF 3")), 0);
        EXPECT_NE(ReadText("sucrose_vek.vek").find("\n   Fobs\n"), std::string::npos);
    }
    {
        SCOPED_TRACE("no uncertainties: the space group is record 2");
        ASSERT_EQ(Convert(replace(kSucrose, "ZERR 2 0.0010 0.0010 0.0010 0 0.010 0\n", "")), 0);
        EXPECT_EQ(ReadText("sucrose_vek.vek").find("Errors"), std::string::npos);
        EXPECT_EQ(SectionProgram.Record(2), "SpaceGroup P 1 21 1");
        EXPECT_EQ(SectionProgram.SectionDirectiveCounts(1), 6);
    }
    {
        SCOPED_TRACE("only the upper-case reflection file");
        fs::remove("sucrose.hkl");
        ASSERT_EQ(Convert(kSucrose, "sucrose.HKL"), 0);
        EXPECT_NE(ReadText("sucrose_vek.vek").find("Reflections sucrose.HKL"), std::string::npos);
        fs::remove("sucrose.HKL");
    }
    {
        SCOPED_TRACE("centrosymmetric monoclinic");
        ASSERT_EQ(Convert(replace(replace(kSucrose, "LATT -1", "LATT 1"), "-X, 1/2+Y, -Z", "-X, 1/2+Y, 1/2-Z")), 0);
        EXPECT_NE(ReadText("sucrose_vek.vek").find("SpaceGroup P 1 21/c 1"), std::string::npos);
    }
    {
        SCOPED_TRACE("triclinic without the table entry still gives P 1");
        InstallationFiles.Names[InstCnv] = Padded("missing.cnv", 256);
        ASSERT_EQ(Convert(replace(kSucrose, "SYMM -X, 1/2+Y, -Z\n", "")), 0);
        EXPECT_NE(ReadText("sucrose_vek.vek").find("SpaceGroup P 1  "), std::string::npos);
    }
}

// Centred and higher-symmetry operator sets are named from the
// installation's operator-code table; the symmetry data stay untouched.
TEST_F(Shelx, OperatorSetsOfSeveralLatticesAreNamed) {
    const struct {
        const char* latt;
        const char* symm;
        const char* symbol;
    } cases[] = {
        {"LATT 7", "SYMM -X, Y, 1/2-Z\n", "C 1 2/c 1"},
        {"LATT -1", "SYMM 1/2-X, -Y, 1/2+Z\nSYMM -X, 1/2+Y, 1/2-Z\nSYMM 1/2+X, 1/2-Y, -Z\n", "P 21 21 21"},
        {"LATT 3", "SYMM -Y, X-Y, Z\nSYMM -X+Y, -X, Z\n", "R -3 :h"}, // hexagonal axes
        {"LATT -2", "SYMM -X, -Y, Z\nSYMM -Y, X, Z\nSYMM Y, -X, Z\n", "I 4"},
    };
    SymmetryData.SetSymbol("p 1 21 1");
    SymmetryData.opCount = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        std::string ins = kSucrose;
        ins.replace(ins.find("LATT -1"), 7, c.latt);
        ins.replace(ins.find("SYMM -X, 1/2+Y, -Z\n"), 19, c.symm);
        ASSERT_EQ(Convert(ins), 0) << ListingText();
        EXPECT_NE(ReadText("sucrose_vek.vek").find("SpaceGroup " + Padded(c.symbol, 16) + "\n"), std::string::npos)
            << ReadText("sucrose_vek.vek");
        EXPECT_EQ(SymmetryData.SymbolTrimmed(), "p 1 21 1");
        EXPECT_EQ(SymmetryData.opCount, 2);
    }
}

TEST_F(Shelx, FaultsStopTheConversion) {
    auto replace = [](std::string s, const std::string& from, const std::string& to) {
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const struct {
        std::string ins;
        const char* hkl;
        const char* message;
    } cases[] = {
        {replace(kSucrose, "7.7650", "0"), "sucrose.hkl", " Wrong or missing CELL card"},
        {replace(kSucrose, "SFAC C H O\n", ""), "sucrose.hkl", " Wrong or missing SFAC or UNIT card"},
        {replace(kSucrose, "UNIT 24 44 22", "UNIT 0 44 22"), "sucrose.hkl", " Wrong or missing SFAC or UNIT card"},
        {replace(kSucrose, "1/2+Y", "1/8+Y"), "sucrose.hkl", " Wrong or missing SYMM card"},
        {kSucrose, nullptr, "Open error on sucrose.hkl or sucrose.HKL"},
        // Numbers out of range are refused with the line named.
        {replace(kSucrose, "7.7650", "12345.6789"), "sucrose.hkl",
         "sucrose.ins, line 2: Wrong or missing CELL card (cell edge a = 12345.7 is beyond the largest cell a map can hold"},
        {replace(kSucrose, "7.7650", "1e999"), "sucrose.hkl", "sucrose.ins, line 2: CELL holds a number that cannot be read"},
        {replace(kSucrose, "0.71073", "-1"), "sucrose.hkl", "sucrose.ins, line 2: CELL: wavelength -1 out of range"},
        {replace(kSucrose, "ZERR 2 0.0010", "ZERR 2 1234.0"), "sucrose.hkl", "sucrose.ins, line 3: ZERR: uncertainty 1234 out of range"},
        {replace(kSucrose, "LATT -1", "LATT 2147483648"), "sucrose.hkl", "sucrose.ins, line 4: LATT holds a number that cannot be read or is out of range: 2147483648"},
        {replace(kSucrose, "UNIT 24", "UNIT 2147483648"), "sucrose.hkl", "sucrose.ins, line 7: UNIT holds a number that cannot be read or is out of range"},
        {replace(kSucrose, "UNIT 24", "UNIT -24"), "sucrose.hkl", "sucrose.ins, line 7: UNIT: count -24 out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        fs::remove("sucrose.hkl");
        fs::remove("sucrose_vek.vek");
        EXPECT_EQ(Convert(c.ins, c.hkl), -1);
        const std::string l = ListingText();
        EXPECT_NE(l.find(c.message), std::string::npos) << l;
        EXPECT_NE(l.find("Error processing Shelx file sucrose.ins"), std::string::npos);
        EXPECT_FALSE(fs::exists("sucrose_vek.vek"));
    }
}

} // namespace
} // namespace vek::testing
