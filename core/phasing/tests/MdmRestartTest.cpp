// The MDM restart file: names, the round trip of a run continued by a
// later one, and the files it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/phasing/MdmRestart.h"

namespace vek {
namespace {

namespace fs = std::filesystem;

class MdmRestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vek_mdm_restart_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        name_ = (dir_ / "work.rst").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    std::string name_;
};

TEST(MdmRestartNames, CutBeforeBin) {
    const struct {
        const char* work;
        const char* rst;
    } cases[] = {{"/a/b/proj.bin", "/a/b/proj.rst"}, {"proj.bin.old  ", "proj.rst"}, {"proj", ".rst"}, {"", ".rst"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.work);
        EXPECT_EQ(MdmRestartFile::NameFor(c.work), c.rst);
    }
}

// Trials 1-4 of one run, then trials 5-8 of the next continue the sum.
TEST_F(MdmRestartTest, ALaterRunContinuesTheStoredTrials) {
    std::string message;
    {
        MdmRestartFile f;
        ASSERT_TRUE(f.Open(name_, 1, message)) << message;
        float sum = 0;
        for (int t = 1; t <= 4; ++t) {
            sum += 0.5f * t;
            ASSERT_TRUE(f.Write({t, 41.5f, sum}));
        }
        EXPECT_EQ(f.Count(), 4);
    }
    EXPECT_EQ(fs::file_size(name_), 5u * 20u);
    // The bytes are fixed: record 1 holds the count, little-endian.
    {
        std::ifstream in(name_, std::ios::binary);
        unsigned char b[24];
        in.read(reinterpret_cast<char*>(b), 24);
        EXPECT_EQ(b[0], 4);
        EXPECT_EQ(b[1] | b[2] | b[3], 0);
        EXPECT_EQ(b[20], 1);  // record 2: trial 1
    }
    MdmRestartFile f;
    ASSERT_TRUE(f.Open(name_, 5, message)) << message;
    EXPECT_EQ(f.Count(), 4);
    MdmRestartRecord r;
    ASSERT_TRUE(f.Read(5, r));  // the record of trial 4
    EXPECT_EQ(r.Trial, 4);
    EXPECT_FLOAT_EQ(r.Residual, 41.5f);
    EXPECT_FLOAT_EQ(r.Sum, 5.0f);
    float sum = r.Sum;
    for (int t = 5; t <= 8; ++t) {
        sum += 1.0f;
        ASSERT_TRUE(f.Write({t, 41.5f, sum}));
    }
    EXPECT_EQ(f.Count(), 8);
    ASSERT_TRUE(f.Read(9, r));
    EXPECT_FLOAT_EQ(r.Sum / 8.0f, (5.0f + 4.0f) / 8.0f);  // the mean over all eight trials
    EXPECT_FALSE(f.Read(10, r));
}

TEST_F(MdmRestartTest, MissingShortOrForeignFiles) {
    std::string message;
    // Missing with a later first trial: started afresh.
    {
        MdmRestartFile f;
        ASSERT_TRUE(f.Open(name_, 3, message));
        EXPECT_EQ(f.Count(), 0);
        EXPECT_TRUE(message.empty());
    }
    const struct {
        const char* what;
        std::string bytes;
    } bad[] = {{"short", std::string(7, '\0')},
               {"not whole records", std::string(30, '\0')},
               {"count beyond its records", std::string("\x05\0\0\0", 4) + std::string(36, '\0')},
               {"negative count", std::string("\xff\xff\xff\xff", 4) + std::string(16, '\0')}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        {
            std::ofstream out(name_, std::ios::binary | std::ios::trunc);
            out.write(b.bytes.data(), static_cast<std::streamsize>(b.bytes.size()));
        }
        MdmRestartFile f;
        EXPECT_FALSE(f.Open(name_, 5, message));
        EXPECT_FALSE(f.Active());
        EXPECT_NE(message.find(name_), std::string::npos);
        // Nothing of the refused file is changed.
        EXPECT_EQ(fs::file_size(name_), b.bytes.size());
        EXPECT_FALSE(f.Write({1, 1.0f, 1.0f}));
    }
}

} // namespace
} // namespace vek
