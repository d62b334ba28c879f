// Cell content from residue counts, molecular weights, FASTA sequences and
// hetero groups, alone and through the %data directives.
#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ReflTestSupport.h"
#include "core/reflections/DataDirectives.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/Sequence.h"
#include "core/util/Text.h"

using namespace vek;
using namespace refltest;

namespace {

// Free amino acids as the wwPDB component dictionary writes them (H, C,
// N, O, S); checked against gemmi's weights below before use.
const std::map<char, std::array<int, 5>> kAminoAcids = {
    {'A', {7, 3, 1, 2, 0}},   {'R', {15, 6, 4, 2, 0}}, {'N', {8, 4, 2, 3, 0}},  {'D', {7, 4, 1, 4, 0}},
    {'C', {7, 3, 1, 2, 1}},   {'Q', {10, 5, 2, 3, 0}}, {'E', {9, 5, 1, 4, 0}},  {'G', {5, 2, 1, 2, 0}},
    {'H', {10, 6, 3, 2, 0}},  {'I', {13, 6, 1, 2, 0}}, {'L', {13, 6, 1, 2, 0}}, {'K', {15, 6, 2, 2, 0}},
    {'M', {11, 5, 1, 2, 1}},  {'F', {11, 9, 1, 2, 0}}, {'P', {9, 5, 1, 2, 0}},  {'S', {7, 3, 1, 3, 0}},
    {'T', {9, 4, 1, 3, 0}},   {'W', {12, 11, 2, 2, 0}}, {'Y', {11, 9, 1, 3, 0}}, {'V', {11, 5, 1, 2, 0}}};

// Residue in a chain: the free amino acid less one water (C, N, O, S).
std::array<int, 4> ChainResidue(char ch) {
    const auto& f = kAminoAcids.at(ch);
    return {f[1], f[2], f[3] - 1, f[4]};
}

class SequenceContent : public QuietListing {
protected:
    void SetUp() override {
        QuietListing::SetUp();
        DataSettings.Reset();
        SequenceStore.Reset();
        HetGroupList.Reset();
        ResidueLibrary.Reset();
        ResidueFiles.Reset();
        ResidueFiles.HeteroFile = InstalledData("hetero.txt");
        ResidueFiles.GroupsFile = InstalledData("Vek.gru");
    }
    static int Count(const SpeciesTable& t, const std::string& symbol) {
        for (const auto& [s, n] : t)
            if (SameTextNoCase(Trimmed(s), symbol)) return n;
        return -1;
    }
    // The listing opened up, without any blank (long paths wrap in boxes).
    std::string Compact() const {
        std::string out;
        for (char ch : Flat())
            if (ch != ' ') out += ch;
        return out;
    }
    static std::string NoBlanks(std::string s) {
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        return s;
    }
    void FreshListing() {
        vek::AttachUnit(6, nullptr);
        std::fclose(listing_);
        listing_ = std::tmpfile();
        vek::AttachUnit(6, listing_);
    }
    static ContentContext Context(float eq, int nmol) {
        ContentContext c;
        c.EquivalentPositions = eq;
        c.NMolecules = nmol;
        return c;
    }
};

} // namespace

// The composition table against gemmi's tabulated weights and hydrogen
// counts of the free amino acids (each residue plus one water).
TEST_F(SequenceContent, CompositionTableAgreesWithTabulatedAminoAcids) {
    std::ifstream in(Fixture("residue_weights.txt"));
    ASSERT_TRUE(in);
    std::string line;
    std::getline(in, line);
    std::array<double, 5> mass{};
    in >> mass[0] >> mass[1] >> mass[2] >> mass[3] >> mass[4];
    std::getline(in, line);
    std::getline(in, line);
    int compared = 0;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        char code = 0;
        std::string name;
        double weight = 0;
        int hydrogens = 0;
        w >> code >> name >> weight >> hydrogens;
        SCOPED_TRACE(name);
        const auto& f = kAminoAcids.at(code);
        double m = 0;
        for (std::size_t e = 0; e < 5; ++e) m += mass[e] * f[e];
        EXPECT_NEAR(m, weight, 0.01);
        EXPECT_EQ(f[0], hydrogens);
        const auto c = ResidueComposition(code);
        const auto r = ChainResidue(code);
        for (std::size_t e = 0; e < 4; ++e) EXPECT_EQ(c[e], r[e]) << "element " << e;
        ++compared;
    }
    EXPECT_EQ(compared, 20);
    for (char ch : std::string("BJOUXZ@[")) {
        SCOPED_TRACE(std::string(1, ch));
        EXPECT_EQ(ResidueComposition(ch), (std::array<int32_t, 4>{0, 0, 0, 0}));
    }
}

TEST_F(SequenceContent, ResidueLibraryLoadsOnceAndKeepsTheLastCaAtom) {
    const std::string path = ::testing::TempDir() + "/groups.gru";
    auto atom = [](const char* name, char element) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "       %-3s       %c       %10.3f%10.3f%10.3f%5d%5d%5d", name, element, 1.5, 109.5,
                      180.0, 1, 2, 3);
        return std::string(buf);
    };
    std::ofstream(path) << "title\ntitle\n"
                        << "GLY     3 G  57.051\n"
                        << atom("N", 'N') << "\n" << atom("CA", 'C') << "\n" << atom("CA2", 'C') << "\n"
                        << "glycine text that is longer\n"
                        << "SER     2 S  87.078\n"
                        << atom("N", 'N') << "\n" << atom("OG", 'O') << "\n"
                        << "serine\n";
    ResidueFiles.GroupsFile = path;
    LoadResidueLibrary();
    auto& L = ResidueLibrary;
    ASSERT_EQ(L.GroupCount, 2);
    EXPECT_EQ(L.MaxAtoms, 3);
    EXPECT_EQ(L.GroupNames[0], "GLY ");
    EXPECT_EQ(L.GroupData[0][0], 3);
    EXPECT_EQ(L.GroupData[0][1], 'G');
    EXPECT_EQ(L.GroupData[0][2], 3);   // the later of CA and CA2
    EXPECT_EQ(L.GroupData[1][2], 0);   // no CA atom
    EXPECT_EQ(L.GroupTexts[0], "glycine text that is");
    EXPECT_EQ(L.AtomName(2, 2, 2), "O  ");
    EXPECT_FLOAT_EQ(L.AtomWord(2, 1, 2), 109.5f);
    EXPECT_FLOAT_EQ(L.AtomWord(6, 1, 2), 3.0f);
    EXPECT_FLOAT_EQ(L.AtomWord(7, 2, 2), static_cast<float>('O'));
    EXPECT_EQ(L.Composition[12][3], 1); // M carries one S
    // A second call reads nothing, even from a changed file.
    std::ofstream(path) << "title\ntitle\n";
    LoadResidueLibrary();
    EXPECT_EQ(ResidueLibrary.GroupCount, 2);
    // A faulty header is reported with the file and line.
    ResidueLibrary.Reset();
    std::ofstream(path) << "title\ntitle\nGLY     x G\n";
    LoadResidueLibrary();
    EXPECT_NE(Compact().find("groups.gru,line3"), std::string::npos) << Flat();
    EXPECT_EQ(ResidueLibrary.GroupCount, 0);
    EXPECT_EQ(ResidueLibrary.Loaded, 1);
}

// Weight 10 870 = 100 residues of 108.7: the average residue H8 C5
// N1.35 O1.5 S0.05, times Z and molecules; the anomalous rules of sulphur.
TEST_F(SequenceContent, ContentFromResiduesAndWeights) {
    struct Case {
        const char* what;
        float size;
        int mode, runMode, dataKind;
        float eq;
        int nmol;
        SpeciesTable start;
        std::vector<std::string> anomalous;
        SpeciesTable expected; // in order
        int residues;
    };
    const std::vector<Case> cases = {
        {"weight, P1", 10870, 1, 1, 0, 1, 1, {}, {}, {{"h", 800}, {"c", 500}, {"n", 135}, {"o", 150}, {"s", 5}}, 100},
        {"weight, no hydrogens", 10870, 1, 2, 0, 1, 1, {}, {}, {{"c", 500}, {"n", 135}, {"o", 150}, {"s", 5}}, 100},
        {"residues, Z 4, 2 molecules", 50, 2, 1, 0, 4, 2, {}, {}, {{"h", 3200}, {"c", 2000}, {"n", 540}, {"o", 600}, {"s", 20}}, 400},
        {"existing content per asymmetric unit", 100, 2, 2, 0, 2, 1, {{"Fe", 1}, {"S", 3}}, {},
         {{"Fe", 2}, {"S", 16}, {"c", 1000}, {"n", 270}, {"o", 300}}, 200},
        {"selenium replaces sulphur", 100, 2, 1, 1, 1, 1, {{"se", 4}}, {"se  "},
         {{"se", 4}, {"h", 800}, {"c", 500}, {"n", 135}, {"o", 150}}, 100},
        {"anomalous sulphur kept when larger", 100, 2, 1, 1, 1, 1, {{"s", 9}}, {"s   "},
         {{"s", 9}, {"h", 800}, {"c", 500}, {"n", 135}, {"o", 150}}, 100},
        {"anomalous sulphur raised when smaller", 100, 2, 1, 1, 1, 1, {{"s", 2}}, {"s   "},
         {{"s", 5}, {"h", 800}, {"c", 500}, {"n", 135}, {"o", 150}}, 100},
        {"selenium without the run mode", 100, 2, 2, 1, 1, 1, {{"se", 4}}, {"se  "},
         {{"se", 4}, {"c", 500}, {"n", 135}, {"o", 150}, {"s", 5}}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ContentContext ctx = Context(c.eq, c.nmol);
        ctx.RunMode = c.runMode;
        ctx.DataKind = c.dataKind;
        ctx.AnomalousTypes = c.anomalous;
        SpeciesTable t = c.start;
        std::vector<int> perMolecule(t.size(), 1);
        float size = c.size;
        ContentFromResidues(ctx, size, c.mode, t, perMolecule);
        EXPECT_FLOAT_EQ(size, c.size * c.eq * static_cast<float>(c.nmol));
        ASSERT_EQ(t.size(), c.expected.size());
        for (std::size_t k = 0; k < t.size(); ++k) {
            EXPECT_TRUE(SameTextNoCase(Trimmed(t[k].first), c.expected[k].first)) << t[k].first;
            EXPECT_EQ(t[k].second, c.expected[k].second) << c.expected[k].first;
        }
        EXPECT_EQ(perMolecule, std::vector<int>(t.size(), 0));
        EXPECT_EQ(SequenceStore.ResidueCount, c.residues);
    }
}

// A protein chain and an RNA chain, two molecules in P 1 21 1: every
// letter's atoms computed here from the free amino acids and from the
// nucleotide formulas of hetero.txt.
TEST_F(SequenceContent, TwoChainFileGivesTheCellContent) {
    const std::string protein = "MKTAYIAKQRQISFVKSHFSRQ";
    const std::string rna = "ACGUACGUGGCC";
    const float eq = 2;
    const int nmol = 2;
    std::map<std::string, long> expected;
    for (char ch : protein) {
        const auto r = ChainResidue(ch);
        expected["c"] += nmol * 2 * r[0];
        expected["n"] += nmol * 2 * r[1];
        expected["o"] += nmol * 2 * r[2];
        expected["s"] += nmol * 2 * r[3];
    }
    expected["h"] = 8L * static_cast<long>(protein.size()) * nmol * 2;
    const std::map<char, std::map<std::string, int>> nucleotide = {
        {'A', {{"c", 10}, {"h", 14}, {"n", 5}, {"o", 7}, {"p", 1}}},
        {'C', {{"c", 9}, {"h", 14}, {"n", 3}, {"o", 8}, {"p", 1}}},
        {'G', {{"c", 10}, {"h", 14}, {"n", 5}, {"o", 8}, {"p", 1}}},
        {'U', {{"c", 9}, {"h", 13}, {"n", 2}, {"o", 9}, {"p", 1}}}};
    for (char ch : rna)
        for (const auto& [e, n] : nucleotide.at(ch)) expected[e] += nmol * 2 * n;

    SequenceStore.FileName = Padded(Fixture("seq_two_chains.fasta"), 256);
    SpeciesTable t;
    std::vector<int> perMolecule;
    int flag = 0, status = 0;
    ReadSequenceFile(Context(eq, nmol), flag, t, perMolecule, status);
    ASSERT_EQ(status, 0) << Flat();
    EXPECT_EQ(flag, 1);
    const auto& Q = SequenceStore;
    ASSERT_EQ(Q.ChainCount, 4);
    EXPECT_EQ(Q.ChainKind, (std::vector<int32_t>{1, 2, 1, 2}));
    EXPECT_EQ(Q.ChainLength, (std::vector<int32_t>{22, 12, 22, 12}));
    EXPECT_EQ(Q.Letters, protein + rna + protein + rna);
    EXPECT_EQ(Q.TotalLetters, 68);
    EXPECT_EQ(Q.NucleicLetters, 24);
    EXPECT_EQ(Q.ProteinLetters, 44);
    EXPECT_EQ(Q.ResidueCount, 68);
    ASSERT_EQ(t.size(), expected.size());
    for (const auto& [e, n] : expected) EXPECT_EQ(Count(t, e), n) << e;
    EXPECT_EQ(perMolecule, std::vector<int>(t.size(), 0));
    const std::string listing = Listing();
    EXPECT_NE(listing.find(" Unit cell content computed using the sequence ( 4 chains):"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" - Chain # 2 (Nucleic acids)"), std::string::npos);
    EXPECT_NE(listing.find("\n   MKTAYIAKQR QISFVKSHFS RQ \n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("\n Stored 44 residues and 24 nucleic acids.\n"), std::string::npos);
    EXPECT_NE(listing.find(" Added the content of the nucleic acids to the unit cell"), std::string::npos);
    EXPECT_NE(listing.find("    A         4 * (C 10 H 14 N 5 O 7 P 1)"), std::string::npos) << listing;
}

// The kind of a chain from its first sequence line, X and * by kind, and
// files without sequence lines.
TEST_F(SequenceContent, ChainKindsAndSkippedLetters) {
    struct Case {
        const char* text;
        int status;
        std::vector<int32_t> kinds;
        std::string letters;
        const char* summary;
    };
    const std::vector<Case> cases = {
        {">a\nACGU\n", 0, {2}, "ACGU", " Stored 4 nucleic acids."},
        {">a\nACDE\n", 0, {1}, "ACDE", " Stored 4 residues."},
        {">a\nGAP\n", 0, {2}, "GAP", nullptr}, // P has no nucleotide formula
        {">a\nGXG-A\n", 0, {1}, "GAGA", " Stored 4 residues."},
        {">a\nACXGU\nA-X\n", 0, {2}, "ACGUA", " Stored 5 nucleic acids."},
        {">a\nACXG-U\n", 0, {1}, "ACAGU", " Stored 5 residues."}, // "-" is no nucleotide letter
        {">a\nACGU\nAC*\n", -1, {2}, "", nullptr},
        {">a\nMK*\nMK1\n", -1, {1}, "", nullptr},
        {"\n  \n\n", 0, {1}, "", " Stored 0 nucleic acids."},
    };
    const std::string path = ::testing::TempDir() + "/kinds.fasta";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(path) << c.text;
        SequenceStore.Reset();
        SequenceStore.FileName = Padded(path, 256);
        SpeciesTable t;
        std::vector<int> perMolecule;
        int flag = 0, status = 0;
        FreshListing();
        ReadSequenceFile(Context(1, 1), flag, t, perMolecule, status);
        if (c.summary) {
            ASSERT_EQ(status, 0) << Flat();
            EXPECT_NE(Listing().find(std::string("\n") + c.summary + "\n"), std::string::npos) << Listing();
        } else {
            EXPECT_EQ(status, -1);
        }
        if (c.status == 0) {
            EXPECT_EQ(SequenceStore.ChainKind, c.kinds);
            EXPECT_EQ(SequenceStore.Letters, c.letters);
        } else {
            EXPECT_NE(Flat().find("Garbage in sequence file:"), std::string::npos) << Flat();
            EXPECT_NE(Compact().find("kinds.fasta(line3"), std::string::npos) << Flat();
        }
    }
}

TEST_F(SequenceContent, FaultyFilesAreReportedWithFileAndLine) {
    struct Case {
        std::string file;
        const char* message;
        const char* where;
    };
    const std::vector<Case> cases = {
        {Fixture("seq_garbage.fasta"), "Garbage in sequence file:", "seq_garbage.fasta (line 3: the character '#')"},
        {Fixture("seq_no_header.fasta"), "Cannot read the sequence file. Maybe not in FASTA format", "seq_no_header.fasta, line 1"},
        {Fixture("no_such_file.fasta"), "Open error on sequence file:", "no_such_file.fasta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SequenceStore.FileName = Padded(c.file, 256);
        SpeciesTable t = {{"fe", 2}};
        std::vector<int> perMolecule = {1};
        int flag = 0, status = 0;
        ReadSequenceFile(Context(1, 1), flag, t, perMolecule, status);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(t, (SpeciesTable{{"fe", 2}})); // the content is untouched
        EXPECT_NE(Compact().find(NoBlanks(c.message)), std::string::npos) << Flat();
        EXPECT_NE(Compact().find(NoBlanks(c.where)), std::string::npos) << Flat();
    }
}

TEST_F(SequenceContent, TooManyLettersOrChainsAreRefused) {
    const std::string path = ::testing::TempDir() + "/long.fasta";
    struct Case {
        std::string text;
        int nmol;
    };
    std::string many;
    for (int c = 0; c < 101; ++c) many += ">c\nG\n";
    const std::vector<Case> cases = {
        {">a\n" + std::string(5001, 'G') + "\n", 1},
        {">a\n" + std::string(2501, 'G') + "\n", 2},
        {many, 1},
        {">a\nG\n>b\nG\n", 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        std::ofstream(path) << c.text;
        SequenceStore.FileName = Padded(path, 256);
        SpeciesTable t;
        std::vector<int> perMolecule;
        int flag = 0, status = 0;
        ReadSequenceFile(Context(1, c.nmol), flag, t, perMolecule, status);
        EXPECT_EQ(status, -1);
        EXPECT_LE(SequenceStore.Letters.size(), static_cast<std::size_t>(kMaxSequenceLetters));
        EXPECT_LE(SequenceStore.ChainCount, kMaxSequenceChains);
    }
    std::ofstream(path) << ">a\n" << std::string(5000, 'G') << "\n";
    SpeciesTable t;
    std::vector<int> perMolecule;
    int flag = 0, status = 0;
    ReadSequenceFile(Context(1, 1), flag, t, perMolecule, status);
    EXPECT_EQ(status, 0) << Flat();
    EXPECT_EQ(SequenceStore.TotalLetters, 5000);
}

TEST_F(SequenceContent, HetGroupListIsParsed) {
    struct Case {
        const char* text;
        int status;
        std::vector<std::string> entries; // first eight columns
    };
    const std::vector<Case> cases = {
        {"ATP 2 MG", 0, {"ATP 2   ", " MG     "}},
        {"SO4 3 K HEM 1.6", 0, {"SO4 3   ", "  K     ", "HEM 1.6 "}},
        {"", -1, {}},
        {"ATPASE 2", -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        HetGroupList.Text = Padded(c.text, 256);
        int count = -5, status = 0;
        ParseHetGroupList(count, status);
        EXPECT_EQ(status, c.status);
        ASSERT_EQ(count, static_cast<int>(c.entries.size()));
        for (std::size_t e = 0; e < c.entries.size(); ++e) {
            EXPECT_EQ(HetGroupList.Entries[e].size(), 60u);
            EXPECT_EQ(HetGroupList.Entries[e].substr(0, 8), c.entries[e]);
        }
    }
}

// Groups times their number, molecules and Z; an unknown group stops the
// adding and keeps the groups before it.
TEST_F(SequenceContent, HetGroupsAddTheirFormulas) {
    HetGroupList.Text = Padded("SO4 2 MG HEM 1.6 XYZ ZN", 256);
    int count = 0, status = 0;
    ParseHetGroupList(count, status);
    ASSERT_EQ(count, 5);
    SpeciesTable t = {{"c", 100}, {"S", 4}};
    AddHetGroups(Context(4, 2), count, 1, t, status);
    EXPECT_EQ(status, -1);
    // 8 x (2 SO4 + MG + 2 HEM); ZN after the unknown XYZ is not added.
    EXPECT_EQ(Count(t, "c"), 100 + 8 * 2 * 34);
    EXPECT_EQ(Count(t, "s"), 4 + 8 * 2);
    EXPECT_EQ(Count(t, "o"), 8 * (2 * 4 + 2 * 4));
    EXPECT_EQ(Count(t, "mg"), 8);
    EXPECT_EQ(Count(t, "fe"), 8 * 2);
    EXPECT_EQ(Count(t, "h"), 8 * 2 * 32);
    EXPECT_EQ(Count(t, "zn"), -1);
    const std::string flat = Flat();
    EXPECT_NE(flat.find("Added 5 Het Group(s) to the unit cell content"), std::string::npos) << flat;
    EXPECT_NE(Listing().find("\n   SO4         4 * (O 4 S 1)\n"), std::string::npos) << Listing();
    EXPECT_NE(Listing().find("\n   HEM         4 * (C 34 H 32 Fe 1 N 4 O 4)\n"), std::string::npos);
    EXPECT_NE(Listing().find("\n    MG         2 * (Mg 1)\n"), std::string::npos);
    EXPECT_NE(flat.find("Nucleic acid XYZ unknown. Check sequence file"), std::string::npos) << flat;
    EXPECT_NE(Compact().find(NoBlanks("(no line of " + ResidueFiles.HeteroFile + " begins with it)")), std::string::npos) << flat;
    // A missing hetero.txt is named.
    ResidueFiles.HeteroFile = ::testing::TempDir() + "/none/hetero.txt";
    status = 0;
    AddHetGroups(Context(1, 1), 1, 1, t, status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(Compact().find(NoBlanks("Open error, files is " + ResidueFiles.HeteroFile)), std::string::npos) << Flat();
}

// The same through the %data directives.
class SequenceDirectives : public SequenceContent {
protected:
    int Read(std::vector<std::string> extra, std::string group = "spac p 1 21 1") {
        std::vector<std::string> lines = {"cell 30 40 50 90 100 90", group, "fobs"};
        for (auto& l : extra) lines.push_back(l);
        int status = 0;
        ReadDataDirectives(lines, status);
        return status;
    }
    static int InCell(const std::string& symbol) {
        for (int t = 1; t <= CrystalData.nSpecies; ++t)
            if (SameTextNoCase(Trimmed(CrystalData.speciesSymbol(t)), symbol)) return CrystalData.speciesInCell(t);
        return -1;
    }
};

TEST_F(SequenceDirectives, ResiduesWeightSequenceAndHetGroupsMakeTheContent) {
    ASSERT_EQ(Read({"weig 10870"}), 0) << Flat();
    EXPECT_EQ(InCell("C"), 1000);
    EXPECT_EQ(InCell("H"), 1600);
    EXPECT_EQ(InCell("S"), 10);
    EXPECT_EQ(SequenceStore.ResidueCount, 200);
    ASSERT_EQ(Read({"nres 100", "nmol 2"}), 0) << Flat();
    EXPECT_EQ(InCell("C"), 2000);
    EXPECT_EQ(InCell("N"), 540);
    // Hetero atoms per molecule are taken per asymmetric unit by the residue content.
    ASSERT_EQ(Read({"heta Zn 1", "nres 100"}), 0) << Flat();
    EXPECT_EQ(InCell("ZN"), 2);
    ASSERT_EQ(Read({"seq " + Fixture("seq_two_chains.fasta"), "nmol 2", "hetg SO4 2 MG"}), 0) << Flat();
    EXPECT_EQ(SequenceStore.ChainCount, 4);
    EXPECT_EQ(InCell("P"), 2 * 2 * 12);                 // one per nucleotide
    EXPECT_EQ(InCell("MG"), 2 * 2);
    EXPECT_EQ(InCell("S"), 2 * 2 * 1 + 2 * 2 * 2);     // one Met, two sulphates
    EXPECT_EQ(InCell("H"), 2 * 2 * (8 * 22) + 2 * 2 * (2 * 14 + 4 * 14 + 4 * 14 + 2 * 13));
    EXPECT_EQ(DataSettings.ContentGiven, 1);
}

TEST_F(SequenceDirectives, FaultsEndTheSection) {
    struct Case {
        std::vector<std::string> lines;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"seq " + Fixture("seq_garbage.fasta")}, "seq_garbage.fasta (line 3"},
        {{"nres 10", "hetg ABCD"}, "Check Het Groups definition: ABCD"},
        {{"nres 10", "hetg so4 qqq"}, "Nucleic acid QQQ unknown."},
        {{"cont C 10", "nres 10"}, "Content directive is incompatible with Sequence, Hetatom, Residues or Weight directives"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Read(c.lines), -1);
        EXPECT_NE(Compact().find(NoBlanks(c.message)), std::string::npos) << Flat();
    }
}
