// A test with a space group interpreted from its symbol on a cell, the
// small space-group table of the fixtures, and the listing (unit 6) kept
// in a temporary file.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "core/crystal/CellSetup.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/util/Listing.h"

namespace vek {

class GroupListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSymmetryState();
        CrystalData.Reset();
        SetSpaceGroupTablePath(std::string(VEK_TEST_DIR) + "/fixtures/Vek.spg.small");
        out_ = std::tmpfile();
        AttachUnit(6, out_);
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        std::fclose(out_);
        SetSpaceGroupTablePath("");
    }
    static void Group(const char* symbol, std::array<float, 6> cell) {
        float p[13] = {cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]};
        SetCell(p);
        SymmetryData.SetSymbol(symbol);
        int status = 0;
        InterpretSpaceGroupSymbol(status);
        ASSERT_EQ(status, 0);
    }
    std::string Listing() {
        std::fflush(out_);
        std::rewind(out_);
        std::string s;
        char buf[256];
        while (std::fgets(buf, sizeof buf, out_)) s += buf;
        return s;
    }
    std::FILE* out_ = nullptr;
};

} // namespace vek
