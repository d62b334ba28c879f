#include "platform/Files.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vek;

namespace {

// Sets or unsets environment variables for one test and restores them.
class EnvGuard {
public:
    void Set(const char* name, const char* value) {
        Save(name);
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvGuard() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    void Save(const char* name) {
        const char* v = std::getenv(name);
        saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Keeps the working directory of the test process.
class CwdGuard {
public:
    CwdGuard() : dir_(fs::current_path()) {}
    ~CwdGuard() { fs::current_path(dir_); }

private:
    fs::path dir_;
};

class TempDir {
public:
    TempDir() {
        std::string t = (fs::temp_directory_path() / "vekplatXXXXXX").string();
        path_ = mkdtemp(t.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const fs::path& p, const std::string& text, bool executable = false) {
    std::ofstream(p) << text;
    if (executable) fs::permissions(p, fs::perms::owner_all);
}

} // namespace

TEST(Directories, ConfigDirectoryHonoursVekcfgdir) {
    EnvGuard env;
    env.Set("HOME", "/home/someone");
    env.Set("VEKCFGDIR", nullptr);
    EXPECT_EQ(UserConfigDirectory(), "/home/someone/.qandor" + MachineArchitecture());
    EXPECT_FALSE(MachineArchitecture().empty());
    EXPECT_EQ(WritableBaseDirectory(), "/home/someone");
    env.Set("VEKCFGDIR", "/srv/vekcfg");
    EXPECT_EQ(UserConfigDirectory(), "/srv/vekcfg");
    EXPECT_EQ(WritableBaseDirectory(), "/srv/vekcfg");
}

TEST(Directories, HomeDirectoryOrderOfPreference) {
    struct Case {
        const char *home, *profile, *drive, *path, *expected;
    };
    const std::string cwd = CurrentDirectory();
    const Case cases[] = {
        {"/h", "/p", "D:", "/x", "/h"},
        {nullptr, "/users/x", nullptr, nullptr, "/users/x"},
        {nullptr, nullptr, "D:", "/home", "D:/home"},
        {nullptr, nullptr, "D:", nullptr, cwd.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EnvGuard env;
        env.Set("HOME", c.home);
        env.Set("USERPROFILE", c.profile);
        env.Set("HOMEDRIVE", c.drive);
        env.Set("HOMEPATH", c.path);
        EXPECT_EQ(HomeDirectoryPath(), c.expected);
    }
}

TEST(Directories, WorkingDirectoryKeepsRootAndPadsWithBlanks) {
    CwdGuard keep;
    TempDir tmp;
    std::string text(256, 'Q');
    int length = -5, status = -5;
    ASSERT_EQ(chdir("/"), 0);
    WorkingDirectory(text, length, status);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, "/" + std::string(255, ' '));

    const std::string dir = fs::canonical(tmp.path()).string();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    WorkingDirectory(text, length, status);
    EXPECT_EQ(text.size(), 256u);
    EXPECT_EQ(text.substr(0, static_cast<std::size_t>(length)), dir);
    EXPECT_EQ(text.find_first_not_of(' ', static_cast<std::size_t>(length)), std::string::npos);
}

TEST(Files, CopyOntoItselfUnderAnotherNameKeepsTheFile) {
    CwdGuard keep;
    TempDir tmp;
    ASSERT_EQ(chdir(tmp.path().c_str()), 0);
    Write("a", "precious contents\n");
    EXPECT_TRUE(SameFile("a", "./a"));
    EXPECT_TRUE(CopyFileContents("a", "./a"));
    EXPECT_EQ(Slurp("a"), "precious contents\n");
    CopyFileCore("a       ", tmp.path().string() + "/a   ");
    EXPECT_EQ(Slurp("a"), "precious contents\n");

    Write("b", "old");
    CopyFileCore("a   ", "b   ");
    EXPECT_EQ(Slurp("b"), "precious contents\n");
    EXPECT_FALSE(SameFile("a", "b"));

    std::string error;
    EXPECT_FALSE(CopyFileContents("missing", "c", &error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    EXPECT_FALSE(fs::exists("c"));
}

TEST(Files, ReplaceAtomicallyWritesOrReportsAndLeavesNoTemporary) {
    TempDir tmp;
    const fs::path target = tmp.path() / "project.vek";
    Write(target, "first version\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::string error;
    ASSERT_TRUE(ReplaceFileAtomically(target.string(), "second version\n", &error)) << error;
    EXPECT_EQ(Slurp(target), "second version\n");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(tmp.path())) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1) << "no temporary file left beside the target";

    EXPECT_FALSE(ReplaceFileAtomically((tmp.path() / "nodir" / "x").string(), "data", &error));
    EXPECT_NE(error.find("nodir"), std::string::npos) << error;
}

TEST(Files, LocateProgramSearchesPathThenTheNamesDirectory) {
    EnvGuard env;
    TempDir tmp;
    const fs::path d1 = tmp.path() / "one", d2 = tmp.path() / "two";
    fs::create_directories(d1);
    fs::create_directories(d2);
    Write(d2 / "refmac5", "#!/bin/sh\n", true);
    Write(d1 / "plainfile", "data");
    env.Set("PATH", (d1.string() + ":" + d2.string()).c_str());
    EXPECT_EQ(LocateProgram("refmac5"), (d2 / "refmac5").string());
    EXPECT_EQ(LocateProgram("plainfile"), (d1 / "plainfile").string()) << "an existing file counts when nothing executable is found";
    EXPECT_EQ(LocateProgram("coot"), "");
    EXPECT_EQ(IsProgramOnPath("refmac5    "), -1);
    EXPECT_EQ(IsProgramOnPath("coot    "), 0);
    env.Set("PATH", nullptr);
    EXPECT_EQ(LocateProgram((d2 / "refmac5").string()), (d2 / "refmac5").string());
}

TEST(Files, CoreEntryPoints) {
    EnvGuard env;
    SetEnvironment("SYMINFO=/usr/share/ccp4/syminfo.lib      ");
    ASSERT_NE(std::getenv("SYMINFO"), nullptr);
    EXPECT_STREQ(std::getenv("SYMINFO"), "/usr/share/ccp4/syminfo.lib");
    env.Set("SYMINFO", nullptr);

    SetStoredDataDirectory("/opt/vek/share");
    std::string text(256, 'Q');
    int length = 0;
    InstallDirPath(text, length);
    EXPECT_EQ(length, 15);
    EXPECT_EQ(text.substr(0, 16), "/opt/vek/share/ ");
    SetStoredDataDirectory("");
    EXPECT_EQ(IsWindowsPlatform(), 0);

    TempDir tmp;
    const fs::path f = tmp.path() / "gone.tmp";
    Write(f, "x");
    EXPECT_EQ(RemoveFileCore(f.string() + "   "), 0);
    EXPECT_FALSE(fs::exists(f));
    EXPECT_EQ(RemoveFileCore(f.string()), -1);
}

TEST(Files, CoreAccessTestAndDirectoryChange) {
    CwdGuard keep;
    TempDir tmp;
    const fs::path f = tmp.path() / "data.hkl";
    Write(f, "1 0 0 10.0\n");
    int status = -1;
    FileAccessCore(f.string() + "    ", status);
    EXPECT_EQ(status, 1);
    FileAccessCore((tmp.path() / "missing.hkl").string(), status);
    EXPECT_EQ(status, 0);
    FileAccessCore("   ", status);
    EXPECT_EQ(status, 0);
    if (::geteuid() != 0) { // the superuser may write a read-only file
        fs::permissions(f, fs::perms::owner_read);
        FileAccessCore(f.string(), status);
        EXPECT_EQ(status, 0) << "read-only: not readable and writable";
    }

    EXPECT_EQ(ChangeDirectoryCore(tmp.path().string() + "  "), 0);
    EXPECT_EQ(fs::current_path(), fs::canonical(tmp.path()));
    EXPECT_EQ(ChangeDirectoryCore((tmp.path() / "nowhere").string()), -1);
    EXPECT_EQ(fs::current_path(), fs::canonical(tmp.path())) << "a failed change stays put";
    EXPECT_EQ(ChangeDirectoryCore("    "), -1);
}

TEST(Process, ArgumentVectorWorkingDirectoryAndStatus) {
    CwdGuard keep;
    TempDir tmp;
    const fs::path work = tmp.path() / "work dir";
    fs::create_directories(work);
    const fs::path script = tmp.path() / "stand-in";
    Write(script, "#!/bin/sh\npwd > args.txt\nfor a in \"$@\"; do echo \"[$a]\" >> args.txt; done\nexit 3\n", true);
    const std::string before = CurrentDirectory();
    const int status = RunProcess({script.string(), "a b", "$(touch pwned)", "'q'"}, work.string());
    EXPECT_EQ(status, 3);
    EXPECT_EQ(CurrentDirectory(), before) << "the parent's directory stays";
    EXPECT_EQ(Slurp(work / "args.txt"),
              fs::canonical(work).string() + "\n[a b]\n[$(touch pwned)]\n['q']\n");
    EXPECT_FALSE(fs::exists(work / "pwned"));

    // Redirected streams.
    Write(tmp.path() / "in.txt", "hello\n");
    const fs::path cat = tmp.path() / "cat-err";
    Write(cat, "#!/bin/sh\nread line\necho \"out:$line\"\necho \"err:$line\" 1>&2\n", true);
    ProcessStreams streams{(tmp.path() / "in.txt").string(), (tmp.path() / "out.txt").string(), "&1"};
    EXPECT_EQ(RunProcess({cat.string()}, {}, streams), 0);
    EXPECT_EQ(Slurp(tmp.path() / "out.txt"), "out:hello\nerr:hello\n");

    std::string error;
    EXPECT_EQ(RunProcess({(tmp.path() / "no-such-program").string()}, {}, {}, &error), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(RunProcess({}, {}, {}, &error), -1);
}

TEST(Process, BrowserFromEnvironmentStartsWithTheAddressAsOneArgument) {
    EnvGuard env;
    TempDir tmp;
    const fs::path browser = tmp.path() / "browser";
    const fs::path out = tmp.path() / "url.txt";
    Write(browser, "#!/bin/sh\necho \"$#:$1\" > '" + out.string() + "'\n", true);
    env.Set("BROWSER", (browser.string() + ":/usr/bin/other").c_str());
    EXPECT_EQ(BrowserProgram(), browser.string());
    const std::string address = "file:///tmp/report with blanks.html;echo x";
    ASSERT_TRUE(OpenUrl(address));
    // The browser runs on its own; wait (bounded) for its answer.
    for (int i = 0; i < 200 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    for (int i = 0; i < 40 && Slurp(out).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(Slurp(out), "1:" + address + "\n");
}
