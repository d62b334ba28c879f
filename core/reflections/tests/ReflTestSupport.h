// Shared set-up of the reflection tests: a quiet listing, a cell and a
// space group interpreted from its symbol.
#pragma once

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/Normalisation.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/SgDetermination.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "core/reflections/StoredList.h"
#include "core/reflections/Wilson.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace refltest {

inline std::string Fixture(const std::string& name) { return std::string(VEK_TEST_DIR) + "/fixtures/" + name; }

// The whole text of a file.
inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file of the installation's data folder (space-group table, extinction
// groups).
inline std::string InstalledData(const std::string& name) { return std::string(VEK_SOURCE_DIR) + "/data/" + name; }

inline int UseSpaceGroup(const std::string& symbol) {
    vek::SymmetryData.SetSymbol(symbol);
    vek::SymmetryData.rhombohedralAxes = 0;
    int status = 0;
    vek::InterpretSpaceGroupSymbol(status);
    return status;
}

inline void UseCell(float a, float b, float c, float al, float be, float ga) {
    float p[13] = {a, b, c, al, be, ga, 0, 0, 0, 0, 0, 0, 0};
    vek::SetCell(p);
}

// Captures the listing (unit 6) in a scratch file; the fatal stop throws.
class ListingCapture : public ::testing::Test {
protected:
    void SetUp() override {
        vek::ThrowOnFatalStop();
        listing_ = std::tmpfile();
        vek::AttachUnit(6, listing_);
    }
    void TearDown() override {
        vek::AttachUnit(6, nullptr);
        std::fclose(listing_);
    }
    // Everything written to the listing so far.
    std::string Listing() const {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, listing_)) > 0) s.append(buf, n);
        std::fseek(listing_, 0, SEEK_END);
        return s;
    }
    // The listing with message boxes opened up: '*' frames and line breaks
    // removed, runs of blanks made one (messages wrap inside their box).
    std::string Flat() const {
        std::string out;
        for (char ch : Listing()) {
            if (ch == '*' || ch == '\n') ch = ' ';
            if (ch == ' ' && !out.empty() && out.back() == ' ') continue;
            out += ch;
        }
        return out;
    }
    std::FILE* listing_ = nullptr;
};

// Reflection state reset, a quiet listing and a default orthorhombic cell.
class QuietListing : public ListingCapture {
protected:
    void SetUp() override {
        vek::ResetSymmetryState();
        vek::CrystalData.Reset();
        vek::ResetReflectionBlocks();
        vek::ReflLimits.Reset();
        ListingCapture::SetUp();
        UseCell(10, 11, 12, 90, 90, 90);
    }
};

// A quiet listing with the reflection arrays released and the blocks of
// the data section reset, before and after each test.
class DataStoreTest : public QuietListing {
protected:
    void SetUp() override {
        QuietListing::SetUp();
        vek::AllocRiflessi(2);
        vek::AllocRiflessiNew(2);
        vek::ReflectionStoreSize.Reset();
        vek::DataSettings.Reset();
        vek::LoaderResults.Reset();
        vek::WilsonResults.Reset();
        vek::NormalisationSwitches.Reset();
    }
    void TearDown() override {
        vek::AllocRiflessi(2);
        vek::AllocRiflessiNew(2);
        QuietListing::TearDown();
    }
    // The data section on the known P 21 21 21 structure: the directives of
    // its truth file and its reflections.
    void ReadKnownStructure() {
        std::vector<std::string> lines;
        std::ifstream in(Fixture("known_p212121.truth"));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        lines.push_back("refl " + Fixture("known_p212121.hkl"));
        int status = 0;
        vek::RunDataSection(lines, status);
        ASSERT_EQ(status, 0) << Listing();
    }
};

// The data section with its space-group search: the determination reset,
// the installed space-group table and extinction-group file.
class SpaceGroupSearchTest : public DataStoreTest {
protected:
    void SetUp() override {
        DataStoreTest::SetUp();
        vek::DataSectionContext.Reset();
        vek::SgDet.Reset();
        vek::SetSgDetNormaliser({});
        vek::SetSpaceGroupTablePath(InstalledData("Vek.spg"));
        vek::SetExtinctionGroupFilePath(InstalledData("Vek.egr"));
    }
    void TearDown() override {
        vek::SetExtinctionGroupFilePath({});
        vek::SetSpaceGroupTablePath({});
        DataStoreTest::TearDown();
    }
};

// The run-status lines (code, text) sent while RecordRunStatus is the hook.
using RunStatusCalls = std::vector<std::pair<int, std::string>>;
inline RunStatusCalls RunStatusSent;
inline void RecordRunStatus(int32_t code, const char* text) { RunStatusSent.emplace_back(code, text); }

// The space-group search with the run-status hook recording what it sends.
class RunStatusSearchTest : public SpaceGroupSearchTest {
protected:
    void SetUp() override {
        SpaceGroupSearchTest::SetUp();
        vek::RunStatusHooks.SetRunStatus = RecordRunStatus;
        RunStatusSent.clear();
    }
    void TearDown() override {
        vek::RunStatusHooks.Reset();
        SpaceGroupSearchTest::TearDown();
    }
};

// A quiet listing and a scratch folder (named by the test) whose bin/ leads
// the PATH, for stand-in programs; the reflection arrays are released after
// each test.
class StandInProgramsTest : public QuietListing {
protected:
    explicit StandInProgramsTest(std::string folder) : folder_(std::move(folder)) {}
    void SetUp() override {
        QuietListing::SetUp();
        dir_ = std::filesystem::path(::testing::TempDir()) / folder_;
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "bin");
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", ((dir_ / "bin").string() + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        vek::AllocRiflessi(2);
        QuietListing::TearDown();
    }
    std::filesystem::path dir_;
    std::string oldPath_;

private:
    std::string folder_;
};

// Runs of blanks as one blank, trailing blanks dropped.
inline std::string Collapsed(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

} // namespace refltest
