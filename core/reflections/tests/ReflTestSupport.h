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
#include "core/reflections/DataSettings.h"
#include "core/reflections/Normalisation.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/StoredList.h"
#include "core/reflections/Wilson.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace refltest {

inline std::string Fixture(const std::string& name) { return std::string(VEK_TEST_DIR) + "/fixtures/" + name; }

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
