// File handles, the unit routines and the small file-name and record
// routines, on files in a fresh temporary directory.
#include "core/util/FileHandle.h"
#include "core/util/Listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vek {
namespace {

namespace fs = std::filesystem;

void CloseAll() {
    for (int u = 0; u <= MaxUnit; ++u) CloseUnit(u);
}

class FileHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        CloseAll();
        char templ[] = "/tmp/vek_units_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        CloseAll();
        fs::remove_all(dir_);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    void WriteFile(const std::string& name, const std::string& contents) const {
        std::ofstream(Path(name), std::ios::binary) << contents;
    }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void ConnectScratch(int unit) {
        int32_t status = -9;
        ASSERT_EQ(OpenUnit(unit, " ", 1, 1, status), 0);
        ASSERT_EQ(status, 0);
    }
    fs::path dir_;
};

TEST_F(FileHandleTest, FreeUnitOrderSkipsReservedUnits) {
    WriteFile("a.txt", "x\n");
    for (int u = 1; u <= 4; ++u) ConnectScratch(u);
    FILE_HANDLE h;
    EXPECT_EQ(h.FileOpen(Path("a.txt")), 0);
    EXPECT_EQ(h.FileUnit(), 7);
    h.FileClose();
    ConnectScratch(7);
    ConnectScratch(8);
    EXPECT_EQ(FindFreeUnit(), 10);
    EXPECT_EQ(h.FileOpen(Path("a.txt") + "   "), 0);
    EXPECT_EQ(h.FileUnit(), 10);
    EXPECT_TRUE(h.FileOk());
    EXPECT_EQ(h.FileErrorText(), std::string(200, ' '));
}

TEST_F(FileHandleTest, NoFreeUnitLeavesUnitZero) {
    for (int u = 1; u <= MaxUnit; ++u)
        if (u != 5 && u != 6 && u != 9) ConnectScratch(u);
    EXPECT_EQ(FindFreeUnit(), 0);
    FILE_HANDLE h;
    h.unit = 33;
    EXPECT_GT(h.FileOpen(Path("a.txt"), "w"), 0);
    EXPECT_EQ(h.FileUnit(), 0);
    EXPECT_FALSE(h.FileOk());
}

TEST_F(FileHandleTest, OpenModes) {
    WriteFile("keep.txt", "old contents\n");
    FILE_HANDLE h;
    // Missing file, no "w": file-not-found status, the unit tried is kept.
    EXPECT_EQ(h.FileOpen(Path("missing.txt")), IostatFileNotFound);
    EXPECT_EQ(h.FileUnit(), 1);
    EXPECT_FALSE(h.FileOk());
    EXPECT_EQ(h.FileStatus(), IostatFileNotFound);
    EXPECT_NE(h.FileErrorText().find("missing.txt"), std::string::npos);
    EXPECT_EQ(h.FileErrorText().size(), 200u);
    EXPECT_FALSE(UnitConnected(1));
    // Upper-case "W" reads: the missing file still fails, the existing one
    // is not touched.
    EXPECT_EQ(h.FileOpen(Path("missing.txt"), "W"), IostatFileNotFound);
    EXPECT_EQ(h.FileOpen(Path("keep.txt"), "W"), 0);
    std::string line(20, ' ');
    EXPECT_EQ(ReadRecord(h.FileUnit(), line), 0);
    EXPECT_EQ(line, "old contents        ");
    h.FileClose();
    EXPECT_EQ(ReadFile("keep.txt"), "old contents\n");
    // "w" creates, "wb" writes unformatted.
    EXPECT_EQ(h.FileOpen(Path("new.txt"), "w"), 0);
    EXPECT_TRUE(UnitIsFormatted(h.FileUnit()));
    WriteRecord(h.FileUnit(), "written");
    EXPECT_EQ(h.FileClose(), 0);
    EXPECT_EQ(ReadFile("new.txt"), "written\n");
    EXPECT_EQ(h.FileOpen(Path("new.bin"), "wb"), 0);
    EXPECT_FALSE(UnitIsFormatted(h.FileUnit()));
    h.FileClose();
    EXPECT_TRUE(FileExists(Path("new.bin") + "  "));
    EXPECT_FALSE(FileExists(Path("none")));
}

TEST_F(FileHandleTest, NameRoutines) {
    struct Case {
        std::string in, extension, base;
    };
    const Case cases[] = {
        {"model.cif", "cif", " "},
        {"model.", " ", " "},
        {"model", " ", " "},
        {"a.b.res   ", "res", " "},
        {"/data/x.hkl", "hkl", "x.hkl"},
        {"x.hkl", "hkl", " "},
        {"/data/dir/", " ", " "},
        {"/data/struct.out  ", "out", "struct.out"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.in);
        EXPECT_EQ(FileExtension(k.in), k.extension);
        EXPECT_EQ(BaseNameOf(k.in), k.base);
    }
    EXPECT_EQ(PathSeparator(), "/");
    EXPECT_EQ(PathDirPart("/data/x.hkl"), "/data/");
    EXPECT_EQ(PathDirPart("x.hkl"), " ");
    EXPECT_EQ(StripShortExtension("struct.res  "), "struct");
    EXPECT_EQ(StripShortExtension("struct.mol2x"), "struct.mol2x");
    EXPECT_EQ(StripShortExtension("struct"), "struct");
}

TEST_F(FileHandleTest, StartsWithAnyComparesExactly) {
    EXPECT_TRUE(StartsWithAny("REM comment", "REM"));
    EXPECT_TRUE(StartsWithAny("! note", "REM", "!"));
    EXPECT_TRUE(StartsWithAny("TITL x", "REM", "!", "TITL"));
    EXPECT_FALSE(StartsWithAny("rem comment", "REM", "!"));
    EXPECT_FALSE(StartsWithAny("REMARK", "REM "));
    EXPECT_TRUE(StartsWithAny("REM x", "REM "));
}

TEST_F(FileHandleTest, StripCommentReportsTheCutLine) {
    std::FILE* err = std::tmpfile();
    AttachUnit(0, err);
    EXPECT_EQ(StripComment("AFIX 43 ! riding", "!"), "AFIX 43 " + std::string(8, ' '));
    EXPECT_EQ(StripComment("UNIT 4 8", "!"), "UNIT 4 8");
    AttachUnit(0, nullptr);
    std::rewind(err);
    char buf[100] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, err);
    std::fclose(err);
    EXPECT_EQ(std::string(buf, n), " line=AFIX 43\n");
}

TEST_F(FileHandleTest, WriteTextListRecords) {
    struct Case {
        std::vector<std::string> texts;
        int n;
        std::optional<std::string> prefix;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"C1  ", "C2", "O3   "}, 3, std::string("Atoms: "), "Atoms: C1,C2,O3\n"},
        {{"C1  ", "C2", "O3   "}, 2, std::nullopt, "C1,C2\n"},
        {{"C1  "}, 1, std::string("  P "), "  P C1\n"},
        {{"C1"}, 0, std::string("P"), ""},
        {{"C1"}, -2, std::nullopt, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.expected);
        FILE_HANDLE h;
        ASSERT_EQ(h.FileOpen(Path("list.txt"), "w"), 0);
        if (k.prefix)
            WriteTextList(k.texts, k.n, h.FileUnit(), *k.prefix);
        else
            WriteTextList(k.texts, k.n, h.FileUnit());
        h.FileClose();
        EXPECT_EQ(ReadFile("list.txt"), k.expected);
    }
}

TEST_F(FileHandleTest, BracketContentCases) {
    struct Case {
        std::string text, content;
        int end, error;
    };
    const Case cases[] = {
        {"(a(b)c)d", "a(b)c", 7, 0},
        {"[x,y] rest", "x,y", 5, 0},
        {"{}", "", 2, 0},
        {"(a[b)c", "a[b", 5, 0},
        {"(abc", "", 0, 1},
        {"abc)", "", 0, 1},
        {"(   ", "", 0, 1},
        {"", "", 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        std::string content(12, 'z');
        int32_t end = -5, error = -5;
        BracketContent(k.text, content, end, error);
        EXPECT_EQ(content.size(), 12u);
        EXPECT_EQ(content.substr(0, content.find_last_not_of(' ') + 1), k.content);
        EXPECT_EQ(end, k.end);
        EXPECT_EQ(error, k.error);
    }
}

TEST_F(FileHandleTest, OpenUnitModesAndRewind) {
    int32_t status = -9;
    // Mode 2 on a missing file fails.
    EXPECT_EQ(OpenUnit(20, Path("missing"), 2, 1, status), -1);
    EXPECT_EQ(status, IostatFileNotFound);
    // Mode 0 creates; reopening the same file rewinds it.
    EXPECT_EQ(OpenUnit(20, Path("work.txt"), 0, 1, status), 0);
    EXPECT_EQ(status, 0);
    WriteRecord(20, "first");
    WriteRecord(20, "second");
    EXPECT_EQ(OpenUnit(20, Path("work.txt") + "  ", 0, 1, status), 0);
    std::string line;
    EXPECT_EQ(ReadRecord(20, line), 0);
    EXPECT_EQ(line, "first");
    // Another mode opens nothing, keeps the status and still rewinds.
    status = 77;
    line.clear();
    EXPECT_EQ(ReadRecord(20, line), 0);
    EXPECT_EQ(OpenUnit(20, Path("other"), 9, 1, status), 0);
    EXPECT_EQ(status, 77);
    EXPECT_FALSE(FileExists(Path("other")));
    line.clear();
    EXPECT_EQ(ReadRecord(20, line), 0);
    EXPECT_EQ(line, "first");
    CloseUnit(20);
    // Mode 3 appends and is not rewound.
    EXPECT_EQ(OpenUnit(21, Path("work.txt"), 3, 1, status), 0);
    WriteRecord(21, "third");
    CloseUnit(21);
    EXPECT_EQ(ReadFile("work.txt"), "first\nsecond\nthird\n");
    // Opening a unit on another file closes the first connection.
    EXPECT_EQ(OpenUnit(22, Path("a.txt"), 0, 1, status), 0);
    EXPECT_EQ(OpenUnit(22, Path("b.txt"), 0, 2, status), 0);
    EXPECT_EQ(UnitFileName(22), Path("b.txt"));
    EXPECT_FALSE(UnitIsFormatted(22));
}

TEST_F(FileHandleTest, CloseWorkUnitReleasesTheUnit) {
    int32_t status = -9;
    ASSERT_EQ(OpenUnit(31, Path("work.txt"), 0, 1, status), 0);
    WriteRecord(31, "kept");
    EXPECT_EQ(CloseWorkUnit(31), 0);
    EXPECT_FALSE(UnitConnected(31));
    EXPECT_EQ(ReadFile("work.txt"), "kept\n");
    // A closed unit takes another file; closing an unconnected unit is harmless.
    ASSERT_EQ(OpenDirectUnit(31, " ", 16, 1, status), 0);
    EXPECT_TRUE(UnitIsDirect(31));
    EXPECT_EQ(CloseWorkUnit(31), 0);
    EXPECT_FALSE(UnitConnected(31));
    EXPECT_EQ(CloseWorkUnit(31), 0);
    EXPECT_EQ(FindFreeUnit(), 1);
}

TEST_F(FileHandleTest, ListingUnitIsNotRewound) {
    int32_t status = 0;
    ASSERT_EQ(OpenUnit(6, Path("struct.out"), 0, 1, status), 0);
    WriteRecord(6, "line one");
    ASSERT_EQ(OpenUnit(6, Path("struct.out"), 0, 1, status), 0);
    WriteRecord(6, "line two");
    CloseUnit(6);
    EXPECT_EQ(ReadFile("struct.out"), "line one\nline two\n");
}

TEST_F(FileHandleTest, DirectAccessUnits) {
    int32_t status = -9;
    EXPECT_EQ(OpenDirectUnit(30, Path("d.bin"), 8, 7, status), 0);
    EXPECT_EQ(status, -9);
    EXPECT_FALSE(UnitConnected(30));
    EXPECT_EQ(OpenDirectUnit(30, Path("missing.bin"), 8, 2, status), -1);
    EXPECT_EQ(status, IostatFileNotFound);
    ASSERT_EQ(OpenDirectUnit(30, Path("d.bin"), 8, 0, status), 0);
    EXPECT_TRUE(UnitIsDirect(30));
    EXPECT_EQ(UnitRecordLength(30), 8);
    const double a = 1.5, c = -2.25;
    EXPECT_EQ(WriteDirectRecord(30, 3, &c), 0);
    EXPECT_EQ(WriteDirectRecord(30, 1, &a), 0);
    double got = 0;
    EXPECT_EQ(ReadDirectRecord(30, 3, &got), 0);
    EXPECT_EQ(got, c);
    EXPECT_EQ(ReadDirectRecord(30, 1, &got), 0);
    EXPECT_EQ(got, a);
    EXPECT_EQ(ReadDirectRecord(30, 4, &got), IostatEndOfFile);
    EXPECT_EQ(ReadDirectRecord(30, 0, &got), IostatBadRecord);
    CloseUnit(30);
    EXPECT_EQ(fs::file_size(Path("d.bin")), 24u);
    ASSERT_EQ(OpenDirectUnit(31, " ", 4, 1, status), 0);
    const int32_t v = 42;
    int32_t w = 0;
    EXPECT_EQ(WriteDirectRecord(31, 2, &v), 0);
    EXPECT_EQ(ReadDirectRecord(31, 2, &w), 0);
    EXPECT_EQ(w, 42);
}

TEST_F(FileHandleTest, ReadUntilMarker) {
    WriteFile("m.mol2", "# header\n\n@<TRIPOS>MOLECULE\nname\n@<TRIPOS>ATOM\n1 C1\n");
    FILE_HANDLE h;
    ASSERT_EQ(h.FileOpen(Path("m.mol2")), 0);
    int32_t count = 0, status = 9;
    std::string line;
    ReadUntilMarker(h.FileUnit(), "@<TRIPOS>ATOM", count, line, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(line, "@<TRIPOS>ATOM");
    ReadUntilMarker(h.FileUnit(), "@<TRIPOS>BOND", count, line, status);
    EXPECT_EQ(status, IostatEndOfFile);
    EXPECT_EQ(count, 6);
    h.FileClose();
    // A line of declared length keeps it.
    ASSERT_EQ(h.FileOpen(Path("m.mol2")), 0);
    count = 0;
    line.assign(20, ' ');
    ReadUntilMarker(h.FileUnit(), "MOLECULE", count, line, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(line, "@<TRIPOS>MOLECULE   ");
}

TEST_F(FileHandleTest, ReadUntilMarkerGivesUpOnAFailingUnit) {
    // A directory opened as a stream fails every read.
    std::FILE* f = std::fopen(dir_.c_str(), "r");
    ASSERT_NE(f, nullptr);
    AttachUnit(40, f);
    int32_t count = 0, status = 0;
    std::string line;
    ReadUntilMarker(40, "@", count, line, status);
    AttachUnit(40, nullptr);
    std::fclose(f);
    EXPECT_GT(status, 0);
    EXPECT_EQ(count, ReadUntilMarkerErrorLimit);
}

TEST_F(FileHandleTest, SmallFileRoutines) {
    WriteFile("gone.txt", "x");
    EXPECT_EQ(DeleteFileByName(Path("gone.txt")), 0);
    EXPECT_FALSE(FileExists(Path("gone.txt")));
    EXPECT_EQ(DeleteFileByName(Path("gone.txt")), IostatFileNotFound);

    WriteFile("lf.txt", "a\nb\n");
    WriteFile("crlf.txt", "a\r\nb\r\n");
    WriteFile("cr.txt", "a\rb\r");
    WriteFile("none.txt", "abc");
    EXPECT_EQ(DetectStreamRecordType(Path("lf.txt")), "STREAM_LF  ");
    EXPECT_EQ(DetectStreamRecordType(Path("crlf.txt")), "STREAM_CRLF");
    EXPECT_EQ(DetectStreamRecordType(Path("cr.txt")), "STREAM_CR  ");
    EXPECT_EQ(DetectStreamRecordType(Path("none.txt")), std::string(11, ' '));
    EXPECT_EQ(DetectStreamRecordType(Path("missing.txt")), std::string(11, ' '));
    EXPECT_FALSE(UnitConnected(1));

    EXPECT_EQ(OpenErrorText(IostatFileNotFound, "a.hkl  "), "Cannot find file a.hkl");
    EXPECT_EQ(OpenErrorText(IostatBadFileName, "a.hkl"), "File a.hkl was bad");
    EXPECT_EQ(OpenErrorText(1013, "a.hkl"), "Error on opening file a.hkl");
    ERROR_TYPE e;
    e.ClearError();
    SetOpenError(e, IostatFileNotFound, "a.hkl");
    EXPECT_TRUE(e.error);
    EXPECT_EQ(e.message.substr(0, 23), "Cannot find file a.hkl ");
}

TEST_F(FileHandleTest, RunCommandWaitTakesAnArgumentVector) {
    EXPECT_EQ(RunCommandWait({"true"}), 0);
    EXPECT_EQ(RunCommandWait({"sh", "-c", "exit 3"}), 3);
    // A name with shell characters is one argument, never a command line.
    const std::string odd = Path("x; touch pwned");
    EXPECT_NE(RunCommandWait({"ls", odd}), 0);
    EXPECT_FALSE(FileExists(Path("pwned")));
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_EQ(RunCommandWait({Path("no-such-program")}), -1);
    EXPECT_EQ(RunCommandWait({}), -1);
}

} // namespace
} // namespace vek
