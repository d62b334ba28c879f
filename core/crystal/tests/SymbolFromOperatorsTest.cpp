#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "SyminfoFixture.h"
#include "core/crystal/CellSetup.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymbolFromOperators.h"
#include "core/crystal/SymmetryData.h"
#include "core/util/Errors.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

using namespace vek;
using namespace vektest;

namespace {

class SymbolFromOps : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSymmetryState();
        CrystalData.Reset();
        SetSpaceGroupTablePath(std::string(VEK_SOURCE_DIR) + "/data/Vek.spg");
        SetConversionFilePath(std::string(VEK_SOURCE_DIR) + "/data/Vek.cnv");
        float cell[13] = {10, 11, 12, 90, 90, 90};
        SetCell(cell);
        out_ = std::tmpfile();
        AttachUnit(6, out_);
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        std::fclose(out_);
        SetSpaceGroupTablePath("");
        SetConversionFilePath("");
    }
    std::string Listing() {
        std::fflush(out_);
        std::rewind(out_);
        std::string s;
        char buf[512];
        while (std::fgets(buf, sizeof buf, out_)) s += buf;
        return s;
    }
    std::FILE* out_ = nullptr;
};

std::vector<SyminfoOp> Current() {
    std::vector<SyminfoOp> g;
    for (int k = 1; k <= SymmetryData.generalPositionCount; ++k) {
        SyminfoOp o;
        o.r = SymmetryData.rot(k);
        for (int i = 1; i <= 3; ++i) o.t24(i) = Mod24(static_cast<int>(std::lround(SymmetryData.trans(k)(i) * 24.0)));
        g.push_back(o);
    }
    return g;
}

} // namespace

TEST_F(SymbolFromOps, OperatorCodes) {
    EXPECT_EQ(OperatorCode(Mat3i::Identity(), Vec3f(0, 0, 0)), 211121112000LL);
    const Mat3i r = Mat3i::FromRows(-1, 0, 0, 0, 1, 0, 0, 0, -1);
    EXPECT_EQ(OperatorCode(r, Vec3f(-0.5f, 1.25f, 0.6667f)), 11121110247LL);
    EXPECT_EQ(OperatorCode(Mat3i::Identity(), Vec3f(0.8333f, 0, 0)), 211121112900LL);
    EXPECT_THROW(OperatorCode(Mat3i::Identity(), Vec3f(0.125f, 0, 0)), ProcedureError);
}

// The symbol found for each interpreted group describes the same operators.
TEST_F(SymbolFromOps, InterpretedGroupsFindTheirSymbol) {
    int found = 0, tried = 0;
    std::set<std::string> done;
    for (const auto& e : ReadSyminfo()) {
        if (e.xhm.empty() || e.xhm.find(':') != std::string::npos) continue;
        std::string sym = LowerCaseCopy(e.xhm);
        if (!done.insert(sym).second) continue;
        SCOPED_TRACE(e.xhm);
        SymmetryData.SetSymbol(sym);
        int status = 0;
        InterpretSpaceGroupSymbol(status);
        ASSERT_EQ(status, 0);
        const auto ops = Current();
        ++tried;
        int f = 0;
        LookUpSpaceGroupSymbol(f);
        if (!f) continue;
        ++found;
        const std::string foundSym = SymmetryData.SymbolTrimmed();
        SymmetryData.SetSymbol(LowerCaseCopy(foundSym));
        InterpretSpaceGroupSymbol(status);
        ASSERT_EQ(status, 0) << foundSym;
        EXPECT_TRUE(SameSet(Current(), ops)) << foundSym;
    }
    EXPECT_GT(found, tried / 2);
}

TEST_F(SymbolFromOps, TriclinicFallbackAndMisses) {
    SetConversionFilePath("/nonexistent/Vek.cnv");
    SymmetryData.SetSymbol("p 1");
    int status = 0, found = 0;
    InterpretSpaceGroupSymbol(status);
    LookUpSpaceGroupSymbol(found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(SymmetryData.SymbolTrimmed(), "P 1");
    SymmetryData.SetSymbol("p 21/c");
    InterpretSpaceGroupSymbol(status);
    LookUpSpaceGroupSymbol(found);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(SymmetryData.symbol, std::string(16, ' '));
}

TEST_F(SymbolFromOps, Printout) {
    SymmetryData.SetSymbol("p 21/c");
    int status = 0;
    InterpretSpaceGroupSymbol(status);
    PrintSymmetryOperators(6);
    const std::string text = Listing();
    EXPECT_NE(text.find(" Crystal family" + std::string(29, ' ') + ":  Monoclinic"), std::string::npos);
    EXPECT_NE(text.find(" Space group (centrosymmetric)" + std::string(14, ' ') + ":  P 21/c"), std::string::npos);
    EXPECT_NE(text.find("   1)    x    ,   y    ,   z        "), std::string::npos);
    EXPECT_NE(text.find("  -x    ,   y+1/2,  -z+1/2"), std::string::npos);
    EXPECT_NE(text.find(" Space Group Number =  14"), std::string::npos);
    EXPECT_NE(text.find(" P-lattice: (0,0,0)"), std::string::npos);
    EXPECT_NE(text.find(" Patterson limits : "), std::string::npos);
    SymmetryData.SetSymbol("p 2/m");
    SetSpaceGroupTablePath("/nonexistent/Vek.spg");
    InterpretSpaceGroupSymbol(status);
    PrintSymmetryOperators(6);
    EXPECT_NE(Listing().find(" Space Group Symbol not found in Vek Data Base"), std::string::npos);
}
