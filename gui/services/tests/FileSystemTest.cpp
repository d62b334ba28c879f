#include "core/util/Gateway.h"
#include "core/util/Messages.h"
#include "gui/services/Console.h"
#include "gui/services/FileSystem.h"
#include "gui/services/Shell.h"
#include "platform/Files.h"

#include "TestSupport.h"

#include <glib.h>

#include <cstring>
#include <regex>

using namespace vek;
using namespace vektest;

namespace {
std::string Take(char* s) {
    std::string r = s ? s : "<null>";
    g_free(s);
    return r;
}
} // namespace

TEST(GuiFiles, GetPwdKeepsTheRootAndBlanksAfterTheText) {
    CwdGuard keep;
    TempDir tmp;
    char text[256];
    int length = 0, status = 0;
    ASSERT_EQ(ChangeDirectory("/"), 0);
    getPWD(text, &length, &status);
    EXPECT_STREQ(text, "/");
    EXPECT_EQ(length, 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text[2], ' ');
    EXPECT_EQ(text[255], ' ');

    ASSERT_EQ(ChangeDirectory(tmp.str().c_str()), 0);
    getPWD(text, &length, &status);
    EXPECT_EQ(std::string(text), tmp.str());
    EXPECT_EQ(length, static_cast<int>(tmp.str().size()));
    EXPECT_EQ(Take(CurrentDirectoryCopy()), tmp.str());
}

TEST(GuiFiles, ResolveProgramDirTable) {
    CwdGuard keep;
    EnvGuard env;
    TempDir tmp;
    const fs::path b = tmp.path() / "a" / "b";
    fs::create_directories(b);
    fs::create_directories(tmp.path() / "tools");
    Write(tmp.path() / "tools" / "korvan", "#!/bin/sh\n", true);
    env.Set("PATH", (tmp.path() / "tools").c_str());
    ASSERT_EQ(ChangeDirectory(b.c_str()), 0);
    struct Case {
        const char* program;
        std::string dir;
    };
    const Case cases[] = {
        {"../bin/korvan", (tmp.path() / "a" / "bin").string()},
        {"./korvan", b.string()},
        {"./sub/korvan", (b / "sub").string()},
        {"../korvan", (tmp.path() / "a").string()},
        {"sub/korvan", (b / "sub").string()},
        {"/opt/vek/bin/korvan", "/opt/vek/bin"},
        {"korvan", (tmp.path() / "tools").string()},
        {"nowhere-to-be-found", b.string()},
        {".hidden/korvan", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(Take(ResolveProgramDir(c.program)), c.dir);
    }
    EXPECT_EQ(Take(DirPartOf("a/b\\c.exe")), "a/b");
    EXPECT_EQ(Take(DirPartOf("plain")), "<null>");
}

TEST(GuiFiles, ShareDataPathPrefersTheSharedTree) {
    TempDir tmp;
    fs::create_directories(tmp.path() / "share" / "qandor" / "examples");
    fs::create_directories(tmp.path() / "bin");
    const std::string bin = (tmp.path() / "bin").string();
    EXPECT_EQ(Take(ShareDataPath(bin.c_str(), "examples")), (tmp.path() / "share/qandor/examples").string());
    char buf[300];
    int cap = 300;
    DataDirWithSeparator(buf, &cap);
    EXPECT_EQ(std::string(buf), (tmp.path() / "share/qandor/examples").string() + "/");
    EXPECT_EQ(cap, static_cast<int>(std::strlen(buf)));
    EXPECT_EQ(Take(ShareDataPath(bin.c_str(), "pixmaps")), bin + "/pixmaps");
    EXPECT_EQ(StoredDataDirectory(), bin + "/pixmaps");
    SetStoredDataDirectory("");
}

TEST(GuiFiles, CopyToTheSameFileUnderAnotherNameLosesNothing) {
    CwdGuard keep;
    TempDir tmp;
    ASSERT_EQ(ChangeDirectory(tmp.str().c_str()), 0);
    Write("a", "the only copy\n");
    CopyFileUtf8("a", "./a");
    EXPECT_EQ(Slurp("a"), "the only copy\n");
    CopyFileUtf8("a", "b");
    EXPECT_EQ(Slurp("b"), "the only copy\n");

    struct Case {
        char mode;
        int expected;
    };
    fs::permissions("b", fs::perms::owner_read);
    for (const Case c : {Case{'r', 1}, Case{'e', 1}, Case{'x', 0}}) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(FileAccess("b", c.mode), c.expected);
    }
    EXPECT_EQ(FileAccess("missing", 'e'), 0);
    EXPECT_EQ(FileAccess(nullptr, 'r'), 0);
    EXPECT_EQ(MakeDirectory("d"), 0);
    EXPECT_EQ(MakeDirectory("d"), -1);
    EXPECT_EQ(RemoveFile("a"), 0);
    EXPECT_EQ(RemoveFile("a"), -1);
    EXPECT_EQ(RemoveFile(nullptr), -1);
    EXPECT_EQ(OpenFileLocale("missing", "r"), nullptr);
}

TEST(GuiFiles, EnvironmentAndProgramSearch) {
    EnvGuard env;
    TempDir tmp;
    env.Set("VEK_TEST_VALUE", "abc");
    EXPECT_EQ(Take(GetEnvCopy("VEK_TEST_VALUE")), "abc");
    env.Set("VEK_TEST_VALUE", nullptr);
    EXPECT_EQ(Take(GetEnvCopy("VEK_TEST_VALUE")), "<null>");
    env.Set("PROCESSOR_ARCHITECTURE", "AMD64");
    EXPECT_EQ(BitsText(), "Compiled on 64 bit");
    env.Set("PROCESSOR_ARCHITECTURE", "x86");
    EXPECT_EQ(BitsText(), "Compiled on 32 bit");
    env.Set("NUMBER_OF_PROCESSORS", "6");
    EXPECT_EQ(NumberOfProcessors(), 6);
    env.Set("NUMBER_OF_PROCESSORS", nullptr);
    EXPECT_GE(NumberOfProcessors(), 1);

    Write(tmp.path() / "coot", "#!/bin/sh\n", true);
    env.Set("PATH", ("/nonexistent:" + tmp.str()).c_str());
    EXPECT_EQ(Take(FindOnPath("coot")), (tmp.path() / "coot").string());
    EXPECT_EQ(ProgramOnPath("coot"), 1);
    EXPECT_EQ(ProgramOnPath("refmac5"), 0);

    // CCP4's python: the first python* directory of CCP4_MASTER.
    fs::create_directories(tmp.path() / "ccp4" / "Python3.11");
    char cbin[256], python[256];
    env.Set("CCP4_MASTER", nullptr);
    EXPECT_EQ(FindCcp4Python(cbin, python, 256), 0);
    env.Set("CCP4_MASTER", (tmp.path() / "ccp4").c_str());
    env.Set("CBIN", "/ccp4/bin");
    EXPECT_EQ(FindCcp4Python(cbin, python, 256), 1);
    EXPECT_STREQ(cbin, "/ccp4/bin");
    EXPECT_EQ(std::string(python), (tmp.path() / "ccp4" / "Python3.11" / "python").string());

    env.Set("BROWSER", "/usr/bin/stand-in-browser");
    EXPECT_EQ(Take(DefaultBrowserPath()), "/usr/bin/stand-in-browser");
}

TEST(GuiFiles, MatchingSubdirectoryIsADirectoryMatchedWithoutCase) {
    TempDir tmp;
    Write(tmp.path() / "python-notes", "a file, not a directory\n");
    fs::create_directories(tmp.path() / "lib");
    EXPECT_EQ(Take(FindMatchingSubdir(tmp.str().c_str(), "python*")), "<null>") << "a file does not count";
    fs::create_directories(tmp.path() / "PyThon3.11");
    EXPECT_EQ(Take(FindMatchingSubdir(tmp.str().c_str(), "python*")), (tmp.path() / "PyThon3.11").string());
    EXPECT_EQ(Take(FindMatchingSubdir((tmp.path() / "missing").c_str(), "python*")), "<null>");
    EXPECT_EQ(Take(FindMatchingSubdir(nullptr, "python*")), "<null>");
    EXPECT_EQ(Take(FindMatchingSubdir(tmp.str().c_str(), nullptr)), "<null>");
}

TEST(GuiFiles, InstallationDateIsWrittenOnceThenRead) {
    TempDir tmp;
    const std::string path = (tmp.path() / ".instdate").string();
    const std::string first = InstallDateText(path.c_str());
    const std::regex date("Created on \\d{4} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{2}");
    EXPECT_TRUE(std::regex_match(first, date)) << first;
    const std::string lines = Slurp(path);
    EXPECT_TRUE(std::regex_match(lines, std::regex("\\d{4} \\w{3} \\d{2}\n\\d{4} \\d{3}\n"))) << lines;

    Write(path, "2017 Oct 05\r\n2017 277\n");
    EXPECT_EQ(InstallDateText(path.c_str()), "Created on 2017 Oct 05");
}

TEST(GuiFiles, WritableHomeDirectoryHonoursVekcfgdir) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EnvGuard env;
    TempDir tmp;
    env.Set("VEKCFGDIR", tmp.str().c_str());
    char text[256];
    WritableHomeDirectory(text, sizeof text);
    EXPECT_EQ(std::string(text), tmp.str());
    env.Set("VEKCFGDIR", "/nonexistent/vek-config");
    EXPECT_EXIT(
        {
            (void)!std::freopen("/dev/null", "r", stdin);
            WritableHomeDirectory(text, sizeof text);
        },
        testing::ExitedWithCode(255), "VEKCFGDIR");
}

TEST(ConsoleBoxes, FatalStopsExitWith255AndWaitOnlyAtATerminal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int wait = 0, hidden = 1;
    EXPECT_EXIT(
        {
            (void)!std::freopen("/dev/null", "r", stdin);
            StopConsoleBox("Riflessi Allocation error", &wait);
        },
        testing::ExitedWithCode(255), "^Program Stopped\\.\nRiflessi Allocation error\nCheck Output File\\.\n$");
    EXPECT_EXIT(StopConsoleBox("", &hidden), testing::ExitedWithCode(255),
                "^Program Stopped\\.\n\nCheck Output File\\.\n$");
    EXPECT_EXIT(
        {
            (void)!std::freopen("/dev/null", "r", stdin);
            FatalConsoleBox("The configuration directory cannot be created here, sorry.");
        },
        testing::ExitedWithCode(255),
        "^The configuration directory cannot be\ncreated here, sorry\\.\n\nProgram will be terminated\\.\nPress "
        "<Enter> to continue\n$");
}

TEST(ConsoleBoxes, PauseReturnsAndControlKeepsState) {
    const int hidden = 1;
    testing::internal::CaptureStderr();
    PauseConsoleBox("Symmetry check done", &hidden);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Symmetry check done\nPress <Return> to continue.\n");
    int op = 1;
    ConsoleControl(&op);
    EXPECT_TRUE(ConsoleIsOpen());
    op = 2;
    ConsoleControl(&op);
    EXPECT_FALSE(ConsoleIsOpen());
}

TEST(GuiKeys, KeyValuesAsUtf8Text) {
    struct Case {
        unsigned keyval;
        const char* text;
        int bytes;
    };
    for (const Case c : {Case{0x7e1u /* Greek alpha */, "α", 2}, Case{0x41u, "A", 1},
                         Case{0xffe1u /* Shift */, "", 0}}) {
        SCOPED_TRACE(c.keyval);
        char buf[8];
        EXPECT_EQ(KeyvalToUtf8(&c.keyval, buf, sizeof buf), c.bytes);
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(GuiKeys, CoreReachesTheKeyConversionOnceTheServicesAreInstalled) {
    GuiHooks.Reset();
    std::string text(6, ' ');
    int length = -1;
    KeyvalToUtf8Text(0x7e1, text, length);
    EXPECT_EQ(length, 0) << "no GUI side yet";
    InstallGuiServices();
    KeyvalToUtf8Text(0x7e1, text, length); // Greek alpha
    EXPECT_EQ(text, "α    ");
    EXPECT_EQ(length, 2);
    KeyvalToUtf8Text(0xc5, text, length); // Angstrom sign of the markup
    EXPECT_EQ(text, "Å    ");
    EXPECT_EQ(length, 2);
    GuiHooks.Reset();
    SetDrawCommandHandler({});
}

TEST(GuiTime, AsctimeTextOfTheLocalTime) {
    char buffer[40];
    std::memset(buffer, '#', sizeof buffer);
    OraFormatoasc(buffer);
    const std::string text(buffer);
    EXPECT_EQ(text.size(), 25u);
    EXPECT_TRUE(std::regex_match(text, std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
                                                  "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                  "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n")))
        << text;
    EXPECT_EQ(buffer[26], '#') << "nothing beyond the 26 bytes";

    testing::internal::CaptureStdout();
    OraFormatoasc(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Sorry. No buffer allocated for OraFormatoasc\n");
}
