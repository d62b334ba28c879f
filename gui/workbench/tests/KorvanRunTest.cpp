// The korvan program run as a process without a display.
#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int status = -1;
    std::string out, err;
};

// With passDataDir false the program finds its installation files on its
// own, as it does when started by hand from the build tree.
RunResult RunKorvan(const fs::path& home, std::vector<std::string> args, bool passDataDir = true) {
    std::vector<std::string> argvS = {std::string(VEK_BINARY_DIR) + "/bin/korvan"};
    for (auto& a : args) argvS.push_back(a);
    std::vector<char*> argv;
    for (auto& a : argvS) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envS = {"HOME=" + home.string(), "VEKCFGDIR=" + (home / "cfg").string(),
                                     "PATH=/usr/bin:/bin"};
    if (const char* d = g_getenv("VEKDATA"); d && passDataDir) envS.push_back(std::string("VEKDATA=") + d);
    std::vector<char*> envp;
    for (auto& e : envS) envp.push_back(e.data());
    envp.push_back(nullptr);
    RunResult r;
    gchar *out = nullptr, *err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    if (g_spawn_sync(home.c_str(), argv.data(), envp.data(), G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr, &out,
                     &err, &status, &error)) {
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = out ? out : "";
        r.err = err ? err : "";
    }
    g_free(out);
    g_free(err);
    if (error) g_error_free(error);
    return r;
}

class KorvanRun : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("korvanrun" + std::to_string(::getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_);
    }
    void TearDown() override { fs::remove_all(home_); }
    fs::path home_;
};

} // namespace

TEST_F(KorvanRun, OverlongArgumentRefused) {
    auto r = RunKorvan(home_, {std::string(300, 'x') + ".vek"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Argument too long (304 characters"), std::string::npos) << r.err;
}

TEST_F(KorvanRun, HeadlessRunCreatesTheConfigurationAndEnds) {
    auto r = RunKorvan(home_, {"--nocfg", "missing.vek"});
    EXPECT_NE(r.status, 0); // the input file does not exist
    EXPECT_NE(r.out.find("missing.vek"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(home_ / "cfg" / "Korvan-17.10.cfg"));
}

// Started without VEKDATA, the program checks its help page and data files
// in the build tree's data directory, where the build has put them, and
// copies the groups file into the new configuration directory.
TEST_F(KorvanRun, FindsItsInstallationFilesUnaided) {
    {
        std::ofstream job(home_ / "tiny.vek");
        job << "%job Tiny\n%end\n";
    }
    auto r = RunKorvan(home_, {"tiny.vek", "tiny.out"}, false);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("Missing files"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(".htm"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Korvan ends OK"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(home_ / "cfg" / "Vek.gru"));
}
