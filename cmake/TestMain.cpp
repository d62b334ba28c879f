// Entry of every test program: each process gets its own scratch directory
// (returned by ::testing::TempDir()), because ctest runs the cases of one
// program as parallel processes that would otherwise share file names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/vektest_XXXXXX";
    std::string dir;
    if (char* made = mkdtemp(templ.data())) {
        dir = made;
        setenv("TEST_TMPDIR", (dir + "/").c_str(), 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    return status;
}
