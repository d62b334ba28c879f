// The directive reader, the section-program builder and the pre-scans.
#include "RunTestSupport.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/run/Defaults.h"
#include "core/run/DirectiveOrigins.h"
#include "core/run/RunDriver.h"
#include "core/run/RunText.h"
#include "core/util/Text.h"

#include <cmath>
#include <cstring>

namespace vek::testing {
namespace {

std::vector<int> Codes() {
    std::vector<int> v;
    for (int s = 1; s <= SectionProgram.SectionCount; ++s) v.push_back(SectionProgram.SectionCodes(static_cast<std::size_t>(s)));
    return v;
}

class Reader : public TempRun {
protected:
    void SetUp() override {
        TempRun::SetUp();
        AttachUnit(6, std::fopen("listing.txt", "w"));
    }
    void TearDown() override {
        if (std::FILE* f = UnitStream(6); f && f != stdout) std::fclose(f);
        TempRun::TearDown();
    }
    int Read(const std::string& text) {
        WriteText("in.vek", text);
        int status = 0;
        ReadDirectiveSections("in.vek", status);
        std::fflush(UnitStream(6));
        return status;
    }
    std::string ListingText() { return ReadText("listing.txt"); }
};

TEST(SectionWords, FirstMatchingFieldWins) {
    const struct {
        const char* after;
        int code;
    } cases[] = {{"PHASE", 4}, {"pha", 4}, {"ph", 4}, {"p", 4}, {"d", 23}, {"e", 7}, {"co", 8}, {"in", 3},
                 {"expo", 6}, {"exp", 14}, {" ", 1}, {"stru", 22}, {"cuda", 80}, {"xyz", 0}, {"inva", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        EXPECT_EQ(MatchSectionWord(c.after), c.code);
    }
}

TEST_F(Reader, ContinueAppendsTheStandardSections) {
    const struct {
        const char* file;
        std::vector<int> codes;
    } cases[] = {
        {"%continue\n", {3, 4, 10, 7}},
        {"%phase\n%continue\n", {4, 10, 7}},
        {"%zubi\n%continue\n", {16, 7}},
        {"%analyze\n%continue\n", {51, 7}},
        {"%data\n%continue\n", {23, 4, 10, 7}},
        {"%data\n%invariants\n%phase\n%end\n", {23, 3, 4, 10, 7}},
        {"%phantom\n%end\n", {57, 10, 7}},
        {"%phase\n%phase\n%end\n", {4, 10, 4, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ResetRunState();
        EXPECT_EQ(Read(c.file), 0);
        EXPECT_EQ(Codes(), c.codes);
    }
}

TEST_F(Reader, ErrorsEndTheReadingWithAMessage) {
    std::string many;
    for (int i = 0; i < 101; ++i) many += "line " + std::to_string(i) + "\n";
    std::string sections;
    for (int i = 0; i < 201; ++i) sections += "%lsq\n";
    WriteText("used.vek", "%data\n%fourier extra\n%xyz\n");
    // Every message names the directives file and the line at fault.
    const struct {
        std::string file;
        const char* message;
        const char* where;
    } cases[] = {
        {"> only a comment\n\n", "No %end, %continue or %return command specified!", "(in.vek)"},
        {"cell 1 2 3\n%end\n", "No command specified for directive cell 1 2 3", "(in.vek, line 1)"},
        {"%data\n" + many + "%end\n", "More than 100 directives used.", "(in.vek, line 102)"},
        {sections + "%end\n", "More than   200 commands used.", "(in.vek, line 201)"},
        {"> comment\n%xyz\n%end\n", " Error in command %%xyz", "(in.vek, line 2)"},
        {"%return\n%end\n", "%RETURN command out of sequence", "(in.vek, line 1)"},
        {"%structure\n%end\n", "No structure name specified", "(in.vek, line 1)"},
        {"%structure a/b\n%end\n", "refused", "(in.vek, line 1)"},
        {"%data\n%use used.vek\n%end\n", " Error in command %%xyz", "(used.vek, line 3)"},
        {"%data\n\n%use absent.vek\n%end\n", "Open error, code =    2 file is absent.vek", "(in.vek, line 3)"},
        {"%cancel 3e9\n%end\n", "Error in command %cancel 3e9: the number is out of range", "(in.vek, line 1)"},
        {"%qandor 1e300\n%end\n", "Error in command %qandor 1e300: the number is out of range", "(in.vek, line 1)"},
        {"%data\n%recover 8e27\n%end\n", "Error in command %recover 8e27: the number is out of range", "(in.vek, line 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ResetRunState();
        EXPECT_EQ(Read(c.file), -2);
        const std::string l = ListingText();
        EXPECT_NE(l.find(c.message), std::string::npos) << l;
        EXPECT_NE(l.find(c.where), std::string::npos) << l;
    }
}

TEST_F(Reader, DirectiveRecordsBelongToTheirSections) {
    EXPECT_EQ(Read("%data\n  cell 1 2 3 ! comment\n>skip\nspace P 21\n%lsq\ncycles 3\n%end\n"), 0);
    EXPECT_EQ(Codes(), (std::vector<int>{23, 27, 7}));
    EXPECT_EQ(SectionProgram.SectionDirectiveCounts(1), 2);
    EXPECT_EQ(SectionProgram.SectionDirectiveCounts(2), 1);
    EXPECT_EQ(SectionProgram.Record(1), "cell 1 2 3");
    EXPECT_EQ(SectionProgram.Record(2), "space P 21");
    EXPECT_EQ(SectionProgram.Record(3), "cycles 3");
    EXPECT_EQ(SectionProgram.DirectiveRecords(1).size(), 780u);
}

// Every record keeps the file and line it was read from, a %use file's
// records that file's lines; the sections are asked for theirs.
TEST_F(Reader, RecordsKeepTheirFileAndLine) {
    WriteText("more.vek", "> inserted\nNITE 2\n\nTEMP 0.5\n%return\n");
    EXPECT_EQ(Read("%data\ncell 1 2 3\n> note\n%sannel\nNRUN 1\n\n%use more.vek\nRESM 1.5\n%end\n"), 0);
    EXPECT_EQ(DirectiveOrigins(0, 5),
              (std::vector<std::string>{"in.vek, line 2", "in.vek, line 5", "more.vek, line 2", "more.vek, line 4",
                                        "in.vek, line 8"}));
    SectionProgram.SectionPointer = 2;
    EXPECT_EQ(CurrentSectionOrigins().size(), 4u);
    EXPECT_EQ(CurrentSectionOrigins().back(), "in.vek, line 8");
    SectionProgram.SectionPointer = 0;
    EXPECT_TRUE(CurrentSectionOrigins().empty());
    // A new reading starts from no origins.
    EXPECT_EQ(Read("%lsq\n\n\ncycles 3\n%end\n"), 0);
    EXPECT_EQ(DirectiveOrigins(0, 2), (std::vector<std::string>{"in.vek, line 4", ""}));
}

TEST_F(Reader, EchoOfTheDirectives) {
    SaveEnv("PATH");
    setenv("PATH", dir_.c_str(), 1); // no outside programs here
    EXPECT_EQ(Read("%data\ncell   1  2 3\nspace P 21\n%lsq\n%amb\n%end\n"), 0);
    const std::string l = ListingText();
    EXPECT_NE(l.find("\n           %data" + std::string(12, ' ') + "cell 1 2 3\n" + std::string(28, ' ') + "space P 21\n"), std::string::npos) << l;
    EXPECT_NE(l.find("\n           %lsq" + std::string(13, ' ') + "default\n"), std::string::npos) << l;
    EXPECT_NE(l.find("          Automated Model Building required but non applied:"), std::string::npos);
    EXPECT_EQ(ReaderSettings.ModelBuildingInUse, 0);
}

TEST_F(Reader, SetVariablesAreSubstituted) {
    EXPECT_EQ(Read("%set $dir /data/\n%data\nreflections $dirfile.hkl\n%end\n"), 0);
    EXPECT_EQ(SectionProgram.Record(1), "reflections /data/file.hkl");
    EXPECT_EQ(Trimmed(ReaderSettings.ReflectionFileName), "/data/file.hkl");
    EXPECT_EQ(ReaderSettings.ReflectionSourceKind, 1);
}

TEST_F(Reader, FixedTablesRefuseMoreWithoutLosingData) {
    std::string f;
    for (int i = 1; i <= 12; ++i) f += std::string("%set $") + static_cast<char>('a' + i - 1) + " value" + std::to_string(i) + "\n";
    for (int i = 1; i <= 12; ++i) f += "%cancel " + std::to_string(i) + "\n";
    f += "%data\nx $a\nx $k\n%end\n";
    for (int i = 1; i <= 12; ++i) DataStatusFlags(i) = 1;
    EXPECT_EQ(Read(f), 0);
    EXPECT_EQ(SectionProgram.Record(1), "x value1/");
    EXPECT_EQ(SectionProgram.Record(2), "x $k"); // the eleventh variable was not kept
    const std::string l = ListingText();
    EXPECT_NE(l.find("%set $k value11 ignored"), std::string::npos);
    EXPECT_NE(l.find("%cancel 11 ignored"), std::string::npos);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(DataStatusFlags(i), 0) << i;
    EXPECT_EQ(DataStatusFlags(11), 1);
    EXPECT_EQ(DataStatusFlags(12), 1);
}

TEST_F(Reader, ImportNamesBeyondTenAreDropped) {
    std::string f;
    for (int i = 1; i <= 11; ++i) f += "%import m" + std::to_string(i) + ".pdb\n";
    f += "%end\n";
    EXPECT_EQ(Read(f), 0);
    EXPECT_EQ(ReaderSettings.ImportCount, 11);
    EXPECT_EQ(SectionProgram.SectionCount, 12);
    EXPECT_EQ(Trimmed(ReaderSettings.ImportFiles[9]), "m10.pdb");
}

TEST_F(Reader, InvariantsWithoutReflectionsIsAWarningOnly) {
    EXPECT_EQ(Read("%invariants\n%end\n"), 0);
    const std::string l = ListingText();
    EXPECT_NE(l.find("Invariants need normalized reflections."), std::string::npos);
    EXPECT_EQ(l.find("will be terminated"), std::string::npos);
}

TEST_F(Reader, InvariantsOnNormalisedReflectionsInMemoryPass) {
    DataStatusFlags(FlagReflections) = 1;
    const float scale = 2.5f;
    uint32_t bits = 0;
    std::memcpy(&bits, &scale, 4);
    ReflectionCountsBackup.Word(BackupWordOfCountsWord(15)) = bits;
    EXPECT_EQ(Read("%invariants\n%phase\n%end\n"), 0);
    EXPECT_EQ(ListingText().find("Invariants need normalized reflections."), std::string::npos);
    EXPECT_EQ(Codes(), (std::vector<int>{3, 4, 10, 7}));
}

TEST_F(Reader, ReflectionsInMemoryGetTheirArraysBeforeTheSections) {
    DataStatusFlags(FlagReflections) = 1;
    ReflectionCounts.nrefl = 12;
    WriteText("in.vek", "%end\n");
    int status = 0;
    std::string in = Padded("in.vek", 256);
    RunDirectivesFile(1, status, in);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(Riflessi.sinTheta2.allocated());
    EXPECT_GE(Riflessi.sinTheta2.size(), 12u);
    EXPECT_EQ(Trimmed(in), ""); // the caller must not run it again
    AllocRiflessi(2);
}

TEST_F(Reader, ReflectionsFollowKeepTheFileOpen) {
    EXPECT_EQ(Read("%data\nreflections follow\n%end\n1 2 3 45.0\n"), 0);
    ASSERT_NE(DirectivesStream(), nullptr);
    std::string next;
    std::getline(*DirectivesStream(), next);
    EXPECT_EQ(next, "1 2 3 45.0");
    CloseDirectivesStream();
}

TEST_F(Reader, AnomalousDataWritesTheStatusLine) {
    EXPECT_EQ(Read("%data\nanomalous\n%end\n"), 0);
    EXPECT_EQ(ReaderSettings.PhasingDataKind, 1);
    EXPECT_EQ(StatusFile(), "1 0\n");
}

class Builder : public TempRun {
protected:
    void Program(std::vector<std::pair<int, std::vector<std::string>>> sections) {
        SectionProgram.Reset();
        for (auto& [code, records] : sections) {
            ++SectionProgram.SectionCount;
            SectionProgram.SectionCodes(static_cast<std::size_t>(SectionProgram.SectionCount)) = code;
            for (auto& r : records) {
                SectionProgram.DirectiveRecords(static_cast<std::size_t>(++SectionProgram.DirectivePointer)) = Padded(r, 780);
                ++SectionProgram.SectionDirectiveCounts(static_cast<std::size_t>(SectionProgram.SectionCount));
            }
        }
    }
};

TEST_F(Builder, InsertionKeepsTheRecordsOfLaterSections) {
    Program({{4, {}}, {27, {"a", "b", "c"}}, {7, {}}});
    int status = 0;
    InsertSectionBefore(2, "%gra", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Codes(), (std::vector<int>{4, 10, 27, 7}));
    EXPECT_EQ(SectionProgram.SectionDirectiveCounts(3), 3);
    EXPECT_EQ(SectionProgram.Record(1), "a");
    EXPECT_EQ(SectionProgram.Record(3), "c");
    EXPECT_EQ(SectionProgram.DirectivePointer, 3);
    EXPECT_EQ(SectionProgram.SectionPointer, 0);
}

// Records moved behind an inserted section keep their file lines; lines
// the program adds have none.
TEST_F(Builder, InsertionKeepsTheFileLinesOfLaterRecords) {
    Program({{4, {"x"}}, {54, {"a", "b"}}, {7, {}}});
    NoteDirectiveOrigin(1, "job.vek", 3);
    NoteDirectiveOrigin(2, "job.vek", 5);
    NoteDirectiveOrigin(3, "job.vek", 6);
    SectionProgram.SectionPointer = 1;
    int saved = 0, inserted = 0, status = 0;
    SaveProgramTail(saved, status);
    AddSectionToProgram(inserted, "%lsq", status);
    AddSectionToProgram(inserted, "cycles 2", status);
    RestoreProgramTail(inserted, SectionProgram.DirectivePointer);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Codes(), (std::vector<int>{4, 27, 54, 7}));
    EXPECT_EQ(DirectiveOrigins(0, 4),
              (std::vector<std::string>{"job.vek, line 3", "", "job.vek, line 5", "job.vek, line 6"}));
}

TEST_F(Builder, InsertBeforeOnAnEmptyProgram) {
    SectionProgram.Reset();
    int status = 0;
    InsertSectionBefore(1, "%end", status);
    InsertSectionBefore(1, "%pha", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Codes(), (std::vector<int>{4, 7}));
}

TEST_F(Builder, UnknownWordAndFullRecordsReturnAnError) {
    Program({{4, {}}, {7, {}}});
    int inserted = 0, status = 0;
    AttachUnit(6, std::fopen("listing.txt", "w"));
    AddSectionToProgram(inserted, "%GRA", status); // case is kept: no word matches
    EXPECT_EQ(status, -1);
    EXPECT_EQ(inserted, 0);
    EXPECT_EQ(SectionProgram.SectionCount, 2);

    status = 0;
    SectionProgram.DirectivePointer = SectionProgramBlock::DirectiveCapacity;
    AddSectionToProgram(inserted, "one more line", status);
    EXPECT_EQ(status, -1);
    status = 0;
    SectionProgram.SectionPointer = 2;
    AddSectionToProgram(inserted, "%gra", status); // a section line is still accepted
    EXPECT_EQ(status, 0);
    EXPECT_EQ(inserted, 1);
    std::fclose(UnitStream(6));
    AttachUnit(6, nullptr);
    EXPECT_NE(ReadText("listing.txt").find(" more than 100 directives generated "), std::string::npos);
}

TEST_F(Builder, HighestNumberedMatchAmongFirstFortyWins) {
    SectionProgram.Reset();
    int inserted = 0, status = 0;
    AddSectionToProgram(inserted, "%pha", status);
    AddSectionToProgram(inserted, "%in", status); // "in " matches nothing: three characters as they stand
    EXPECT_EQ(status, -1);
    status = 0;
    AddSectionToProgram(inserted, "%dev", status);
    EXPECT_EQ(Codes(), (std::vector<int>{4, 39}));
}

class Prescan : public TempRun {};

TEST_F(Prescan, StructureNameIsTheFirstWord) {
    WriteText("a.vek", "%structure my cryst\n%con\n");
    int status = 0;
    ScanStructureName("a.vek", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(WorkFileNames.Trimmed(1), "my.bin");
    EXPECT_EQ(WorkFileNames.Trimmed(9), "my.png");
    WriteText("b.vek", "%job x\n%end\n");
    ScanStructureName("b.vek", status);
    EXPECT_EQ(WorkFileNames.Trimmed(2), "struct.hkl");
}

TEST_F(Prescan, WindowSizesAboveTheThresholdsOnly) {
    const struct {
        const char* line;
        int w, h;
    } cases[] = {{"%window 800 600", 0, 0}, {"%window 1200 800", 1200, 800}, {"%window 1200", 0, 0}, {"%hidden 1100 700", 1100, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WriteText("a.vek", std::string(c.line) + "\n%cont\n");
        int w = 0, h = 0, status = 0;
        ScanJobSettings("a.vek", w, h, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

TEST(ProjectStem, TaskSuffixesAreCut) {
    const struct {
        const char* bin;
        const char* stem;
    } cases[] = {{"abc_task1_x.bin", "abc"}, {"abc.bin", "abc"}, {"p_zubi.bin", "p"}, {"q_abi.bin", "q"}, {"plain", "plain"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bin);
        EXPECT_EQ(ProjectStemFromBin(c.bin), c.stem);
    }
}

TEST(Defaults, ConstantsHaveTheirExactBits) {
    SetProgramDefaults();
    auto bits = [](float f) {
        uint32_t b = 0;
        std::memcpy(&b, &f, 4);
        return b;
    };
    EXPECT_EQ(bits(MathConstants.DegToRad), 0x3C8EFA36u);
    EXPECT_EQ(bits(MathConstants.RadToDeg), 0x42652EE0u);
    EXPECT_EQ(bits(SpecialFractions.First[1]), 0x3EAAAA9Fu);
    EXPECT_EQ(SpecialFractions.Second[4], 0.0f);
    EXPECT_EQ(SineOfDegrees(1), 0.0f);
    EXPECT_NEAR(SineOfDegrees(91), 1.0f, 1e-6f);
    EXPECT_NEAR(SineOfDegrees(91 + 90), SineOfDegrees(1 + 90) - 1.0f, 1e-6f); // cos 90 = 0
    EXPECT_EQ(CharacterCodes.Digits[7] & 0xFF, '7');
    EXPECT_EQ((CharacterCodes.Digits[7] >> 8) & 0xFF, ' ');
    EXPECT_EQ(CharacterCodes.Blank, 0x20202020);
    EXPECT_NEAR(SineOfDegrees(450), std::sin(449.0f * 0.017453294f), 1e-7f);
    EXPECT_EQ(SolveOptions.KeptSolutionCount, 5);
    EXPECT_EQ(ReflectionCounts.WilsonK, -99.0f);
    EXPECT_EQ(ReflectionCounts.KeyConstants[2], 134217728);
    // A reset for a new project keeps the start-only constants.
    MathConstants.DegToRad = 0.0f;
    int mode = 1;
    ResetProgramDefaults(mode);
    EXPECT_EQ(MathConstants.DegToRad, 0.0f);
    EXPECT_EQ(SolveOptions.KeptSolutionCount, 5);
}

TEST(EndTime, TimeTextGoesInFront) {
    std::string t = "Korvan x";
    int n = 8;
    StampEndTime(t, n);
    EXPECT_EQ(n, 20);
    EXPECT_EQ(t.substr(0, 3), "At ");
    EXPECT_EQ(t.substr(11), " Korvan x");
}

} // namespace
} // namespace vek::testing
