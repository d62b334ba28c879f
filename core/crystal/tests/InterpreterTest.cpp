#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "SyminfoFixture.h"
#include "core/crystal/CellSetup.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"
#include "core/crystal/SymOps.h"

using namespace vek;
using namespace vektest;

namespace {

class Interpreter : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSymmetryState();
        CrystalData.Reset();
        SetSpaceGroupTablePath(std::string(VEK_TEST_DIR) + "/fixtures/Vek.spg.small");
        float cell[13] = {10, 11, 12, 90, 90, 90};
        SetCell(cell);
        quiet_ = std::tmpfile();
        AttachUnit(6, quiet_);
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        std::fclose(quiet_);
        SetSpaceGroupTablePath("");
    }
    static int Interpret(const std::string& symbol, int rhombohedral = 0) {
        SymmetryData.SetSymbol(symbol);
        SymmetryData.rhombohedralAxes = rhombohedral;
        int status = 0;
        InterpretSpaceGroupSymbol(status);
        return status;
    }
    static std::vector<SyminfoOp> Current() {
        std::vector<SyminfoOp> g;
        for (int k = 1; k <= SymmetryData.generalPositionCount; ++k) {
            SyminfoOp o;
            o.r = SymmetryData.rot(k);
            for (int i = 1; i <= 3; ++i) o.t24(i) = Mod24(static_cast<int>(std::lround(SymmetryData.trans(k)(i) * 24.0)));
            g.push_back(o);
        }
        return g;
    }
    std::FILE* quiet_ = nullptr;
};

std::string SymbolOf(const SyminfoEntry& e, int& rhomb) {
    std::string s = e.xhm;
    rhomb = s.find(":R") != std::string::npos ? 1 : 0;
    const auto c = s.find(':');
    if (c != std::string::npos) s = s.substr(0, c);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

} // namespace

// Every setting that syminfo.lib names: the interpreter's group equals the
// library's up to a change of origin, and the stored list keeps its
// invariants.
TEST_F(Interpreter, EverySyminfoSettingMatchesTheLibraryUpToOrigin) {
    const auto entries = ReadSyminfo();
    ASSERT_GT(entries.size(), 500u) << SyminfoPath();
    int tried = 0;
    std::set<std::string> done;
    for (const auto& e : entries) {
        if (e.xhm.empty()) continue;
        int rhomb = 0;
        const std::string sym = SymbolOf(e, rhomb);
        if (!done.insert(sym + (rhomb ? ":r" : "")).second) continue; // origin choices 1 and 2 share a symbol
        SCOPED_TRACE(e.xhm);
        ++tried;
        ASSERT_EQ(Interpret(sym, rhomb), 0) << LastSymmetryMessage();
        const auto ref = FullGroup(e);
        const auto mine = Current();
        EXPECT_EQ(static_cast<int>(ref.size()), SymmetryData.generalPositionCount);
        EXPECT_TRUE(SameUpToOrigin(mine, ref));
        // Operator 1 is the identity with zero translation.
        EXPECT_EQ(SymmetryData.rot(1), Mat3i::Identity());
        EXPECT_EQ(SymmetryData.trans(1), Vec3f(0, 0, 0));
        // General positions = (centro + 1) x opCount x lattice points.
        EXPECT_EQ(SymmetryData.generalPositionCount,
                  (SymmetryData.centro + 1) * SymmetryData.opCount * SymmetryData.latticePointCount);
        // Centrosymmetric: operator opCount + i is the negation of i, and the
        // centre is at the origin.
        if (SymmetryData.centro == 1)
            for (int i = 1; i <= SymmetryData.opCount; ++i) {
                const int j = SymmetryData.opCount + i;
                for (int a = 1; a <= 3; ++a)
                    for (int b = 1; b <= 3; ++b) ASSERT_EQ(SymmetryData.rot(j)(a, b), -SymmetryData.rot(i)(a, b));
            }
        // Closure of the full list modulo lattice translations.
        bool closed = true;
        for (const auto& a : mine)
            for (const auto& b : mine) {
                SyminfoOp p;
                p.r = a.r * b.r;
                const Vec3i rt = a.r * b.t24;
                for (int i = 1; i <= 3; ++i) p.t24(i) = Mod24(rt(i) + a.t24(i));
                bool found = false;
                for (const auto& c : mine) found = found || (c.r == p.r && c.t24 == p.t24);
                closed = closed && found;
            }
        EXPECT_TRUE(closed) << "a product is not in the group";
    }
    EXPECT_GT(tried, 400);
}

TEST_F(Interpreter, EdgeCasesOfTheSymbolTable) {
    struct Case {
        const char* symbol;
        int opCount, centro, gpc, crystalSystem, symmetryClass, polar;
        const char* stored;
    };
    const Case cases[] = {
        {"p 1", 1, 0, 1, 1, 1, 111, "p 1"},
        {"P -1", 1, 1, 2, 1, 1, 0, "p -1"},
        {"p 21/c", 2, 1, 4, 2, 2, 0, "p 21/c"},
        {"c 2/c", 2, 1, 8, 2, 2, 0, "c 2/c"},
        {"p 21 21 21", 4, 0, 4, 3, 3, 0, "p 21 21 21"},
        {"f m -3 m", 24, 1, 192, 6, 8, 0, "f m -3 m"},
        {"r 3", 3, 0, 9, 5, 5, 1, "r 3"},
        {"p 2", 2, 0, 2, 2, 2, 10, "p 2"},
        {"p 6/m m m", 12, 1, 24, 5, 6, 0, "p 6/m m m"},
        {"p -3 m 1", 6, 1, 12, 5, 5, 0, "p -3 m 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        ASSERT_EQ(Interpret(c.symbol), 0) << LastSymmetryMessage();
        EXPECT_EQ(SymmetryData.opCount, c.opCount);
        EXPECT_EQ(SymmetryData.centro, c.centro);
        EXPECT_EQ(SymmetryData.generalPositionCount, c.gpc);
        EXPECT_EQ(SymmetryData.crystalSystem, c.crystalSystem);
        EXPECT_EQ(SymmetryData.symmetryClass, c.symmetryClass);
        EXPECT_EQ(SymmetryData.polarCode, c.polar);
        EXPECT_EQ(SymmetryData.SymbolTrimmed(), c.stored);
        EXPECT_EQ(spaceGroupReady, 1);
    }
}

TEST_F(Interpreter, ShortAndFullMonoclinicSymbolsAgree) {
    ASSERT_EQ(Interpret("p 21/c"), 0);
    const auto shortForm = Current();
    ASSERT_EQ(Interpret("p 1 21/c 1"), 0);
    EXPECT_TRUE(SameSet(shortForm, Current()));
    // -x, y+1/2, -z+1/2 is the second operator of the standard setting.
    ASSERT_EQ(Interpret("p 21/c"), 0);
    EXPECT_EQ(SymmetryData.rot(2), Mat3i::FromRows(-1, 0, 0, 0, 1, 0, 0, 0, -1));
    EXPECT_EQ(TranslationIn24(SymmetryData.trans(2)), Vec3i(0, 12, 12));
}

TEST_F(Interpreter, P212121TakesTheStandardOrigin) {
    ASSERT_EQ(Interpret("p 21 21 21"), 0);
    EXPECT_EQ(SymmetryData.originShift, Vec3i(0, 6, 0));
    // x+1/2, -y+1/2, -z
    bool found = false;
    for (int k = 1; k <= 4; ++k)
        if (SymmetryData.rot(k) == Mat3i::FromRows(1, 0, 0, 0, -1, 0, 0, 0, -1))
            found = TranslationIn24(SymmetryData.trans(k)) == Vec3i(12, 12, 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(SymmetryData.spaceGroupNumber, 19);
}

TEST_F(Interpreter, RhombohedralGroupInBothAxes) {
    ASSERT_EQ(Interpret("r 3"), 0);
    EXPECT_FLOAT_EQ(SymmetryData.latticeMultiplicity, 3.f);
    EXPECT_EQ(SymmetryData.symmetryClass, 5);
    EXPECT_EQ(latticeType, 7);
    ASSERT_EQ(Interpret("r 3", 1), 0);
    EXPECT_FLOAT_EQ(SymmetryData.latticeMultiplicity, 1.f);
    EXPECT_EQ(latticeType, 1);
    EXPECT_EQ(SymmetryData.symmetryClass, 7);
    EXPECT_EQ(SymmetryData.crystalSystem, 7);
}

TEST_F(Interpreter, BadSymbolsFailWithTheirMessages) {
    struct Case {
        const char* symbol;
        const char* message;
    };
    const Case cases[] = {
        {"p 5", "Problems handling space group symbol:"},
        {"p a 1 1", "Problematic Space Group Symbol: "},
        {"p 2 2 2 2", "Problems handling space group symbol:"},
        {"p 21/q", "Problems handling space group symbol:"},
        {"p 21 2112", "Problems handling space group symbol:"},
        {"p 2/3", "Problems handling space group symbol:"},
        {"p 21/2", "Problems handling space group symbol:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(Interpret(c.symbol), -1);
        EXPECT_EQ(LastSymmetryMessage().rfind(c.message, 0), 0u) << LastSymmetryMessage();
    }
}

TEST_F(Interpreter, SymbolWithoutBlankAfterLatticeUsesTheTableSpelling) {
    ASSERT_EQ(Interpret("p21/c"), 0);
    EXPECT_EQ(SymmetryData.SymbolTrimmed(), "p21/c");
    EXPECT_EQ(SymmetryData.opCount, 2);
    EXPECT_EQ(SymmetryData.centro, 1);
}

TEST_F(Interpreter, DesignationByNumber) {
    ASSERT_EQ(Interpret("14"), 0);
    EXPECT_EQ(SymmetryData.SymbolTrimmed(), "p 21/c");
    EXPECT_EQ(SymmetryData.spaceGroupNumber, 14);
}

TEST_F(Interpreter, MapLimitsFromTheTableAndTheirDefaults) {
    ASSERT_EQ(Interpret("p 21/c"), 0);
    EXPECT_FLOAT_EQ(SymmetryData.pattersonLimits(4), 0.5f);
    EXPECT_FLOAT_EQ(SymmetryData.pattersonLimits(5), 0.25f);
    EXPECT_FLOAT_EQ(SymmetryData.pattersonLimits(6), 1.f);
    EXPECT_FLOAT_EQ(SymmetryData.fourierLimits(4), 1.f);
    EXPECT_FLOAT_EQ(SymmetryData.fourierLimits(5), 0.25f);
    // Not in the table: the Patterson default box, the whole cell for Fourier.
    ASSERT_EQ(Interpret("p 2/m"), 0);
    EXPECT_EQ(SymmetryData.spaceGroupNumber, 0);
    EXPECT_FLOAT_EQ(SymmetryData.pattersonLimits(4), 0.5f);
    EXPECT_FLOAT_EQ(SymmetryData.pattersonLimits(5), 0.5f);
    EXPECT_FLOAT_EQ(SymmetryData.pattersonLimits(6), 1.f);
    for (int a = 1; a <= 3; ++a) {
        EXPECT_FLOAT_EQ(SymmetryData.fourierLimits(a), 0.f);
        EXPECT_FLOAT_EQ(SymmetryData.fourierLimits(a + 3), 1.f);
    }
}

TEST_F(Interpreter, SeminvariantsAndOrigins) {
    struct Case {
        const char* symbol;
        const char* text;
        int count;
        int axis;
        float axisCode;
    };
    const Case cases[] = {
        {"p 1", " 0 0 0          ", 1, 3, 128.f},
        {"p -1", " g 0 0          ", 8, 3, 2.f},
        {"p 2", " g 0 g          ", 4, 2, 256.f},
        {"p 4", " h k 0h+k=2n    ", 2, 3, 256.f},
        {"i 4 2 2", " h k gh+k=2n    ", 2, 3, 2.f},
        {"i -4", " h k g2h+2k+g=4n", 2, 3, 2.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        ASSERT_EQ(Interpret(c.symbol), 0);
        if (std::string(c.symbol) != "p -1") {
            EXPECT_EQ(SymmetryData.seminvariantText, c.text);
        }
        EXPECT_EQ(SymmetryData.originTranslations.count, c.count);
        EXPECT_FLOAT_EQ(SymmetryData.originTranslations.axisCode(c.axis), c.axisCode);
    }
    ASSERT_EQ(Interpret("p m m 2"), 0);
    ASSERT_EQ(SymmetryData.originTranslations.count, 4);
    EXPECT_FLOAT_EQ(SymmetryData.originTranslations.z(1), 256.f);
    EXPECT_FLOAT_EQ(SymmetryData.originTranslations.y(2), 0.5f);
}

TEST_F(Interpreter, OperatorTexts) {
    ASSERT_EQ(Interpret("p 21/c"), 0);
    EXPECT_EQ(std::string(Trimmed(SymmetryData.opText(2))), "-x,1/2+y,1/2-z");
    SymmetryData.trans(2) = Vec3f(0.125f, 0.5f, 0.f);
    EXPECT_EQ(OperatorTextOf(2), "   -x,1/2+y,-z");
}

// With the installed table file: the number found for each library
// setting is the library's number.
TEST_F(Interpreter, InstalledTableGivesTheLibraryNumbers) {
    SetSpaceGroupTablePath(std::string(VEK_SOURCE_DIR) + "/data/Vek.spg");
    int found = 0;
    for (const auto& e : ReadSyminfo()) {
        if (e.xhm.empty() || e.xhm.find(":R") != std::string::npos) continue;
        int rhomb = 0;
        const std::string sym = SymbolOf(e, rhomb);
        SCOPED_TRACE(e.xhm);
        ASSERT_EQ(Interpret(sym), 0);
        if (SymmetryData.spaceGroupNumber > 0) {
            ++found;
            EXPECT_EQ(SymmetryData.spaceGroupNumber, e.number);
            for (int a = 1; a <= 3; ++a) {
                EXPECT_LE(SymmetryData.fourierLimits(a), SymmetryData.fourierLimits(a + 3));
                EXPECT_LE(SymmetryData.fourierLimits(a + 3), 1.f);
            }
        }
    }
    EXPECT_GT(found, 400);
    ASSERT_EQ(Interpret("88"), 0);
    EXPECT_EQ(SymmetryData.SymbolTrimmed(), "i 41/a");
    ASSERT_EQ(Interpret("P 21/C"), 0);
    EXPECT_EQ(SymmetryData.spaceGroupNumber, 14);
}

TEST_F(Interpreter, LightEntryOfTheReaders) {
    ASSERT_EQ(Interpret("p 21 21 21"), 0);
    const auto full = Current();
    SymmetryData.SetSymbol("p 21 21 21");
    int status = 0;
    DeriveSymmetryOperators(0, Vec3i(0, 0, 0), status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(SameSet(Current(), full));
    // A caller's origin shift replaces the computed one; the special origin
    // of the group is added to it.
    DeriveSymmetryOperators(1, Vec3i(6, 0, 0), status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(SymmetryData.originShift, Vec3i(6, 6, 0));
    EXPECT_EQ(SymmetryData.originShiftText, "( origin shift =1/4    0    0  )");
    EXPECT_TRUE(SameUpToOrigin(Current(), full));
}

TEST_F(Interpreter, RhombohedralAxesFromTheCell) {
    struct Case {
        const char* symbol;
        float cell[6];
        int flag;
    };
    const Case cases[] = {{"r 3", {7, 7, 7, 80, 80, 80}, 1},
                          {"R -3 m", {7, 7, 7, 80, 80, 80}, 1},
                          {"r 3", {7, 7, 17, 90, 90, 120}, 0},
                          {"p 3", {7, 7, 7, 80, 80, 80}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        int flag = 0;
        DetectRhombohedralAxes(c.symbol, c.cell, flag);
        EXPECT_EQ(flag, c.flag);
    }
}

TEST_F(Interpreter, NormalisedSymbolText) {
    std::string s = "F M -3 M";
    NormaliseSymbolText(s);
    EXPECT_EQ(s, Padded("f m 3 m", 16));
    s = "P 21/C";
    NormaliseSymbolText(s);
    EXPECT_EQ(s, Padded("p 21/c", 16));
}

TEST_F(Interpreter, TableRecordsAndTheirFaults) {
    const std::string dir = ::testing::TempDir();
    const std::string path = dir + "/vek_bad.spg";
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("p 1           1    1  0.0  2.0  0.0  1.0  0.0  1.0  0 0 0 0 0 0\n", f);
        std::fputs("p -1          1    2  0.0  2.x  0.0  1.0  0.0  1.0  0 0 0 0 0 0\n", f);
        std::fputs("$$$$\n", f);
        std::fclose(f);
    }
    SetSpaceGroupTablePath(path);
    // One line without planes fills twelve values; a blank-separated symbol
    // with two blanks finds the same entry.
    auto r = FillSpaceGroupTable("p  1");
    EXPECT_EQ(r.number, 1);
    EXPECT_EQ(r.used, 12);
    EXPECT_FLOAT_EQ(r.table[0], 0.f);
    EXPECT_FLOAT_EQ(r.table[1], 0.5f);
    EXPECT_FLOAT_EQ(r.table[12], 9.9f);
    std::fflush(quiet_);
    r = FillSpaceGroupTable("p -1");
    EXPECT_EQ(r.number, 2);
    std::fflush(quiet_);
    std::rewind(quiet_);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, quiet_)) text += buf;
    EXPECT_NE(text.find("Unreadable number in " + path + ", line 2"), std::string::npos) << text;
    EXPECT_EQ(FillSpaceGroupTable("p 2").number, 0);
    std::remove(path.c_str());
}

// The allowed origin translations of every setting leave the group
// unchanged: t + R s - s equals the translation of the same rotation
// modulo the lattice (free coordinates taken as 0).
TEST_F(Interpreter, AllowedOriginsAreNormaliserTranslations) {
    int groups = 0;
    std::string bad;
    for (const auto& e : ReadSyminfo()) {
        if (e.xhm.empty()) continue;
        int rhomb = 0;
        const std::string sym = SymbolOf(e, rhomb);
        ASSERT_EQ(Interpret(sym, rhomb), 0) << e.xhm;
        const auto ops = Current();
        const auto& o = SymmetryData.originTranslations;
        if (o.computed != 1) continue;
        ++groups;
        for (int k = 1; k <= o.count; ++k) {
            auto comp = [](float v) { return v >= 1.f ? 0 : Mod24(static_cast<int>(std::lround(v * 24))); };
            const Vec3i s(comp(o.x(k)), comp(o.y(k)), comp(o.z(k)));
            bool ok = true;
            for (const auto& a : ops) {
                const Vec3i rs = a.r * s;
                Vec3i t;
                for (int i = 1; i <= 3; ++i) t(i) = Mod24(a.t24(i) + rs(i) - s(i));
                bool found = false;
                for (const auto& b : ops) found = found || (b.r == a.r && b.t24 == t);
                ok = ok && found;
            }
            if (!ok) bad += e.xhm + " (" + std::to_string(s(1)) + "," + std::to_string(s(2)) + "," + std::to_string(s(3)) + ")/24; ";
        }
    }
    EXPECT_GT(groups, 400);
    EXPECT_EQ(bad, "");
}

// The seminvariant class of each type selects the same seminvariant
// reflections as the independent reference, over the reflections the
// lattice allows in a box of indices.
TEST_F(Interpreter, SeminvariantsAgreeWithTheReference) {
    std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/seminvariant_reference.txt");
    std::string line;
    int types = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto bar = line.find('|');
        std::string symbol = line.substr(0, bar);
        SCOPED_TRACE(symbol);
        if (const auto c = symbol.find(':'); c != std::string::npos) symbol = symbol.substr(0, c);
        while (!symbol.empty() && symbol.back() == ' ') symbol.pop_back();
        std::vector<std::array<int, 4>> ref;
        std::istringstream parts(line.substr(bar + 1));
        std::string part;
        while (std::getline(parts, part, ';')) {
            std::istringstream p(part);
            std::array<int, 4> v{};
            p >> v[0] >> v[1] >> v[2] >> v[3];
            ref.push_back(v);
        }
        ASSERT_EQ(Interpret(LowerCaseCopy(symbol)), 0);
        ++types;
        const auto& M = SymmetryData.seminvariantRows;
        for (int h = -6; h <= 6; ++h)
            for (int k = -6; k <= 6; ++k)
                for (int l = -6; l <= 6; ++l) {
                    bool allowed = true;
                    for (int c = 2; c <= 4; ++c) {
                        const Vec3f& cv = SymmetryData.centringVectors(c);
                        const float d = h * cv(1) + k * cv(2) + l * cv(3);
                        allowed = allowed && std::fabs(d - std::round(d)) < 0.01f;
                    }
                    if (!allowed) continue;
                    const int hkl[3] = {h, k, l};
                    bool mine = true;
                    for (int r = 1; r <= 3; ++r) {
                        int ones = 0, sum = 0, nonzero = 0;
                        for (int j = 1; j <= 3; ++j) {
                            if (M(r, j) == 1) ones = j;
                            if (M(r, j) != 0) ++nonzero;
                            sum += M(r, j) * hkl[j - 1];
                        }
                        if (ones != 0 && nonzero == 1) mine = mine && hkl[ones - 1] == 0;
                        else if (nonzero > 0) mine = mine && sum % 192 == 0;
                    }
                    bool theirs = true;
                    for (const auto& v : ref) {
                        const int dot = v[0] * h + v[1] * k + v[2] * l;
                        theirs = theirs && (v[3] == 0 ? dot == 0 : dot % v[3] == 0);
                    }
                    ASSERT_EQ(mine, theirs) << "h k l = " << h << " " << k << " " << l;
                }
    }
    EXPECT_EQ(types, 230);
}

TEST_F(Interpreter, FallbackOriginTranslations) {
    // No row of the table covers an A-centred trigonal group: every
    // combination of 0 and 1/2 on the fixed axes, 256 on the polar one.
    ResetSymmetryState();
    SymmetryData.centro = 0;
    SymmetryData.crystalSystem = 5;
    SymmetryData.polarCode = 1;
    latticeType = 2;
    SetOriginTranslations();
    const auto& o = SymmetryData.originTranslations;
    EXPECT_EQ(o.computed, 0);
    ASSERT_EQ(o.count, 4);
    for (int k = 1; k <= 4; ++k) EXPECT_FLOAT_EQ(o.z(k), 256.f);
    EXPECT_FLOAT_EQ(o.y(2), 0.5f);
    EXPECT_FLOAT_EQ(o.x(3), 0.5f);
    EXPECT_FLOAT_EQ(o.axisCode(1), 2.f);
    EXPECT_FLOAT_EQ(o.axisCode(3), 256.f);
    EXPECT_EQ(SymmetryData.mapOriginAxisCode(3), 2);
    EXPECT_EQ(SymmetryData.mapOriginAxisCode(1), 1);
}
