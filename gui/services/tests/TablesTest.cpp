#include "TestSupport.h"

#include "gui/services/Tables.h"

#include <cmath>

using namespace vek;
using namespace vektest;

namespace {
void ExpectColour(const Rgba& c, int r, int g, int b, int a) {
    EXPECT_NEAR(c[0] * 255.0f, r, 1e-3);
    EXPECT_NEAR(c[1] * 255.0f, g, 1e-3);
    EXPECT_NEAR(c[2] * 255.0f, b, 1e-3);
    EXPECT_NEAR(c[3] * 255.0f, a, 1e-3);
}

class TablesFixture : public ::testing::Test {
protected:
    void SetUp() override { ResetElementTable(); }
    void TearDown() override { ResetElementTable(); }
};
} // namespace

TEST_F(TablesFixture, BuiltInElements) {
    struct Case {
        int z;
        const char *symbol, *name;
        int r, g, b;
    };
    const Case cases[] = {
        {1, "H", "Hydrogen", 217, 217, 255}, {6, "C", "Carbon", 144, 144, 144}, {7, "N", "Nitrogen", 48, 80, 248},
        {8, "O", "Oxygen", 255, 13, 13},     {15, "P", "Phosphorus", 255, 128, 0}, {16, "S", "Sulphur", 255, 255, 48},
        {26, "Fe", "Iron", 224, 102, 51},    {13, "Al", "Aluminium", 191, 166, 166}, {39, "Y", "Ytrium ", 148, 255, 255},
        {55, "Cs", "Caesium", 87, 23, 143},  {81, "Tl", "Thalium", 166, 84, 77},   {111, "Rg", "Roentgenium", 235, 0, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const ElementEntry& e = ElementAt(c.z);
        EXPECT_STREQ(e.symbol, c.symbol);
        EXPECT_STREQ(e.name, c.name);
        EXPECT_EQ(e.atomicNumber, c.z);
        ExpectColour(e.colour, c.r, c.g, c.b, 255);
    }
    // Every built-in entry is its own atomic number; the rest start empty.
    for (int z = 1; z <= BuiltInElements; ++z) EXPECT_EQ(ElementAt(z).atomicNumber, z);
    EXPECT_STREQ(ElementAt(112).symbol, "");
    ExpectColour(ElementAt(300).colour, 0, 0, 0, 0);
}

TEST_F(TablesFixture, ElementIndexTrimsAndIgnoresCase) {
    EXPECT_EQ(ElementIndex(" fe ", 0), 26);
    EXPECT_EQ(ElementIndex("\tCL\n", 0), 17);
    EXPECT_EQ(ElementIndex("Xx", 0), 0);
    EXPECT_EQ(ElementIndex("Fe", 20), 0) << "only the first count entries";
    EXPECT_EQ(ElementIndex("", 0), 112) << "the first empty entry after the built-in ones";
}

TEST(ColourTables, ColourForIndexRanges) {
    ResetElementTable();
    struct Case {
        int index;
        int r, g, b, a;
    };
    const Case cases[] = {
        {5, 144, 144, 144, 255},   // carbon, entry 6
        {300, 255, 0, 0, 255},     // Ala
        {301, 0, 0, 255, 255},     // Arg
        {320, 0, 0, 180, 255},     // Mse
        {321, 192, 208, 255, 255}, // chain A
        {329, 245, 222, 179, 255}, // chain I
        {346, 178, 34, 34, 255},   // chain Z
        {347, 255, 255, 0, 255},   // DA
        {348, 238, 166, 18, 255},  // DC
        {352, 255, 0, 0, 255},     // helix
        {356, 255, 105, 180, 255}, // other
        {357, 0, 204, 204, 255},
        {358, 0, 0, 0, 0},
        {-1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ExpectColour(ColourForIndex(c.index), c.r, c.g, c.b, c.a);
    }
    const Rgba dg = ColourForIndex(349);
    EXPECT_FLOAT_EQ(dg[0], 0.75f);
    EXPECT_FLOAT_EQ(dg[1], 0.0f);
    ExpectColour(ResidueColour(21), 0, 0, 0, 0);
    ExpectColour(ChainColour(26), 0, 0, 0, 0);
}

TEST(ResidueTables, ResidueAndNucleotideLookups) {
    EXPECT_EQ(ResidueIndex("ALA"), 1);
    EXPECT_EQ(ResidueIndex("mse"), 21);
    EXPECT_EQ(ResidueIndex("HOH"), 0);
    EXPECT_EQ(ResidueIndex(nullptr), 0);
    struct Case {
        const char* name;
        const char* element;
        int code;
    };
    const Case cases[] = {
        {"DA", nullptr, 22}, {"dg", nullptr, 24}, {"u", nullptr, 26}, {"U", "ca", 26},
        {"DU", "c", 26},     {"DU", "ca", 0},     {"RC", nullptr, 23}, {"DU", "C", 0},
        {"X", nullptr, 0},   {nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        EXPECT_EQ(NucleotideIndex(c.name, c.element), c.code);
    }
    EXPECT_EQ(ResidueClassCode("GLY", "c"), 8);
    EXPECT_EQ(ResidueClassCode("DT", "c"), 25);
    EXPECT_EQ(ResidueClassCode("HOH", "o "), 27);
    char name[] = "  arg ", element[] = " n ";
    EXPECT_EQ(ResidueOrNucleotideCode(name, element), 2);
    EXPECT_STREQ(name, "arg");
    EXPECT_STREQ(element, "n");
    char water[] = "HOH", oxygen[] = "O";
    EXPECT_EQ(ResidueOrNucleotideCode(water, oxygen), 0);
}

TEST(SequenceFiles, CompositionOfProteinAndNucleicLines) {
    TempDir tmp;
    EXPECT_EQ(SequenceKind("MKX*"), 1);
    EXPECT_EQ(SequenceKind("ACGTU"), 2);

    const auto path = tmp.path() / "seq.fasta";
    Write(path, ">protein\nMKX*\n");
    int counts[6] = {};
    EXPECT_EQ(ReadSequenceComposition(path.c_str(), counts), 3);
    // H, C, N, O, S, P: M (5,1,1,1) + K (6,2,1,0) + X as A (3,1,1,0), 8 H per residue.
    const int protein[6] = {24, 14, 4, 3, 1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(counts[i], protein[i]) << "element " << i;

    Write(path, ">dna\nAC GT-\n\n>second chain\nux\n");
    int dna[6] = {};
    EXPECT_EQ(ReadSequenceComposition(path.c_str(), dna), 6);
    // A + C + G + T + U (X adds nothing): H 70, C 48, N 17, O 40, P 5.
    const int nucleic[6] = {14 + 14 + 14 + 15 + 13, 10 + 9 + 10 + 10 + 9, 5 + 3 + 5 + 2 + 2, 7 + 8 + 8 + 8 + 9, 0, 5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dna[i], nucleic[i]) << "element " << i;

    Write(path, "MKV\n");
    int untouched[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ReadSequenceComposition(path.c_str(), untouched), -1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(untouched[i], i + 1);

    Write(path, ">bad\nMK1V\n");
    int partial[6] = {};
    EXPECT_EQ(ReadSequenceComposition(path.c_str(), partial), -1);
    EXPECT_GT(partial[1], 0) << "counts added before the bad character stay";
    EXPECT_EQ(ReadSequenceComposition((tmp.path() / "missing").c_str(), partial), 0);
    EXPECT_EQ(ReadSequenceComposition("   ", partial), 0);
}

TEST_F(TablesFixture, ElementFileExtendsTheTable) {
    TempDir tmp;
    const auto path = tmp.path() / "Vek.xen";
    // Header, group length 2, 112 built-in groups, then two new groups.
    std::string text = "Vek element file\n2\n";
    for (int g = 0; g < 112; ++g) text += "built-in " + std::to_string(g) + "\nX Name\n";
    text += "element 112\nscattering data\n";
    text.replace(text.rfind("scattering data"), 15, "cn copernicium");
    text += "atom  113\nnh nihonium\n";
    Write(path, text);
    EXPECT_EQ(LoadElementTable(path.c_str()), 113);
    EXPECT_STREQ(ElementAt(112).symbol, "Cn");
    EXPECT_STREQ(ElementAt(112).name, "Copernicium");
    EXPECT_EQ(ElementAt(112).atomicNumber, 112);
    EXPECT_STREQ(ElementAt(113).symbol, "Nh");
    EXPECT_EQ(ElementAt(113).atomicNumber, 113);
    ExpectColour(ElementAt(113).colour, 0, 0, 0, 255);
    ExpectColour(ElementAt(200).colour, 0, 0, 0, 255); // entries after the last one are cleared
    EXPECT_EQ(ElementIndex("cn", 0), 112);

    EXPECT_EQ(StdoutOf([&] { EXPECT_EQ(LoadElementTable((tmp.path() / "none").c_str()), -1); }),
              "Could not read file: " + (tmp.path() / "none").string() + "\n");
    Write(path, "only one line\n");
    EXPECT_EQ(LoadElementTable(path.c_str()), -1);
}
