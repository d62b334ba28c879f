// The phase file of a trial: its name, the store-order layout written and
// read back, the indexed layout with Friedel opposites and lines that name
// no stored reflection, and files that are missing, short or malformed.
#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <filesystem>
#include <fstream>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/PhaseFile.h"

namespace vek {
namespace {

namespace fs = std::filesystem;

class PhaseFile : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        dir_ = fs::temp_directory_path() /
               ("vek_phase_file_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
        stem_ = (dir_ / "struct").string();
        ReflectionCounts.Reset();
        ReflectionCounts.nrefl = 3;
        ReflectionStoreSize.nreflDim = 3;
        AllocRiflessi(1);
        const int hkl[3][3] = {{1, 0, 0}, {0, 2, -1}, {1, 1, 1}};
        for (std::size_t i = 1; i <= 3; ++i) {
            for (std::size_t c = 1; c <= 3; ++c) Riflessi.hkl(c, i) = hkl[i - 1][c - 1];
            Riflessi.phaseCurrent(i) = static_cast<int32_t>(100 * i);
            Riflessi.phaseWeight(i) = 0.25f * static_cast<float>(i);
        }
    }
    void TearDown() override {
        AllocRiflessi(2);
        ReflectionCounts.Reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
        PhasingListingTest::TearDown();
    }
    void Write(int trial, const std::string& text) { std::ofstream(PhaseFileName(stem_, trial)) << text; }
    std::vector<int32_t> Phases() const { return {Riflessi.phaseCurrent(1), Riflessi.phaseCurrent(2), Riflessi.phaseCurrent(3)}; }
    fs::path dir_;
    std::string stem_;
};

TEST_F(PhaseFile, WrittenInStoreOrderAndReadBack) {
    EXPECT_EQ(PhaseFileName("struct", 7), "struct_7_PattVLD.txt");
    int32_t status = 0;
    WritePhaseFile(stem_, 7, status);
    ASSERT_EQ(status, 0);
    std::ifstream in(PhaseFileName(stem_, 7));
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "  100    0.250000000");
    EXPECT_NE(Listing().find("Scritto il file delle fasi " + PhaseFileName(stem_, 7) + " per il trial   7"), std::string::npos);
    for (std::size_t i = 1; i <= 3; ++i) {
        Riflessi.phaseCurrent(i) = 0;
        Riflessi.phaseWeight(i) = 0;
    }
    ReadPhaseFile(stem_, 7, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Phases(), (std::vector<int32_t>{100, 200, 300}));
    EXPECT_FLOAT_EQ(Riflessi.phaseWeight(3), 0.75f);
    EXPECT_NE(Listing().find("Letto il file delle fasi "), std::string::npos);
}

TEST_F(PhaseFile, IndexedLinesReachTheStoredReflectionOrItsOpposite) {
    // -h of the second reflection carries the negated phase; a line of a
    // reflection not in the store is skipped and counted.
    Write(3, "   1   0   0   45    1.000000000\n   0  -2   1   90    0.500000000\n   5   5   5   10    1.000000000\n");
    int32_t status = 0;
    ReadPhaseFile(stem_, 3, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Phases(), (std::vector<int32_t>{45, 270, 300}));
    EXPECT_FLOAT_EQ(Riflessi.phaseWeight(2), 0.5f);
    EXPECT_NE(Listing().find(" 1 lines of "), std::string::npos);
}

TEST_F(PhaseFile, MissingShortOrMalformedFilesLeaveTheStore) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
    } cases[] = {{"missing", nullptr},
                 {"short", "   10    1.0\n   20    1.0\n"},
                 {"malformed", "   10    1.0\n   2x    1.0\n   30    1.0\n"},
                 {"layout changes", "   10    1.0\n   1 0 0 30 1.0\n   30    1.0\n"},
                 {"phase beyond any integer", "   10    1.0\n   1e300    1.0\n   30    1.0\n"},
                 {"index not a number", "   1 0 0 10 1.0\n   nan 2 -1 20 1.0\n   1 1 1 30 1.0\n"},
                 {"weight not finite", "   10    1.0\n   20    inf\n   30    1.0\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text) Write(4, c.text);
        else fs::remove(PhaseFileName(stem_, 4));
        int32_t status = 0;
        ReadPhaseFile(stem_, 4, status);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(Phases(), (std::vector<int32_t>{100, 200, 300}));
        EXPECT_FALSE(c.text == nullptr && fs::exists(PhaseFileName(stem_, 4)));  // never created
        EXPECT_NE(Listing().find("Errore leggi"), std::string::npos);
    }
}

} // namespace
} // namespace vek
