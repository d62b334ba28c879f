#include <gtest/gtest.h>

#include <cstdio>

#include "core/crystal/Fractions.h"
#include "core/crystal/SpaceGroupDerived.h"

#include <cmath>
#include "core/crystal/OperatorText.h"
#include "core/crystal/SpaceGroupFromOps.h"
#include "core/crystal/SpaceGroupReport.h"
#include "core/crystal/SymInfo.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

using namespace vek;

namespace {

// Captures what a writer puts on unit 30.
template <class F> std::vector<std::string> Lines(F&& write) {
    std::FILE* f = std::tmpfile();
    AttachUnit(30, f);
    write();
    std::fflush(f);
    std::rewind(f);
    std::vector<std::string> out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) {
        std::string s = buf;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        out.push_back(s);
    }
    AttachUnit(30, nullptr);
    std::fclose(f);
    return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& s) {
    for (const auto& l : lines)
        if (l == s) return true;
    return false;
}

} // namespace

TEST(OperatorText, ParseAndWrite) {
    struct Case {
        const char* text;
        Mat3f r;
        Vec3f t;
        const char* written;
    };
    const Case cases[] = {
        {"x,y,z", Mat3f::Identity(), {0, 0, 0}, "x, y, z"},
        {" X , Y , Z ", Mat3f::Identity(), {0, 0, 0}, "x, y, z"},
        {"-x+1/2,-y,z+1/2", Mat3f::FromRows(-1, 0, 0, 0, -1, 0, 0, 0, 1), {0.5f, 0, 0.5f}, "-x+1/2, -y, z+1/2"},
        {"1/2+x,y,z", Mat3f::Identity(), {0.5f, 0, 0}, "x+1/2, y, z"},
        {"x-y,x,z+1/6", Mat3f::FromRows(1, -1, 0, 1, 0, 0, 0, 0, 1), {0, 0, 1.f / 6}, "x-y, x, z+1/6"},
        {"x,y,z+0.25", Mat3f::Identity(), {0, 0, 0.25f}, "x, y, z+1/4"},
        {"-x,-y,-z-1/2", Mat3f::FromRows(-1, 0, 0, 0, -1, 0, 0, 0, -1), {0, 0, 0.5f}, "-x, -y, -z+1/2"},
        // Several-digit denominators are read as written.
        {"x,y,z+1/12", Mat3f::Identity(), {0, 0, 1.f / 12}, "x, y, z+1/12"},
        {"x,y,z+5/12", Mat3f::Identity(), {0, 0, 5.f / 12}, "x, y, z+5/12"},
        {"y+3/8,x+1/8,-z+7/8", Mat3f::FromRows(0, 1, 0, 1, 0, 0, 0, 0, -1), {0.375f, 0.125f, 0.875f}, "y+3/8, x+1/8, -z+7/8"},
        {"2x,y,z", Mat3f::FromRows(2, 0, 0, 0, 1, 0, 0, 0, 1), {0, 0, 0}, "2x, y, z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SymOp op;
        int errors = -1;
        ParseOperator(c.text, op, errors);
        EXPECT_EQ(errors, 0);
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) EXPECT_FLOAT_EQ(op.r(i, j), c.r(i, j));
            EXPECT_NEAR(op.t(i), c.t(i), 1e-6f);
        }
        EXPECT_EQ(OperatorToText(op), c.written);
    }
}

TEST(OperatorText, ListsAndErrors) {
    std::vector<ParseMatrix> m;
    int index = 1, errors = 0;
    ParseOperatorText("x,y,z*-x,-y,-z", 1, index, m, errors);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(index, 2);
    EXPECT_FLOAT_EQ(m[1](1, 1), -1.f);
    std::vector<ParseMatrix> m2;
    index = 1;
    ParseOperatorText("x,y,z,-x,-y,-z", 1, index, m2, errors);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(m2[1].a, m[1].a);
    struct Bad {
        const char* text;
        int index;
    };
    const Bad bad[] = {{"x,y", 0}, {"x,y,z,", 2}, {"x,,z", 1}, {"x,y,z+1/", 1}, {"x,y+q,z", 1}, {"x,y,z+", 0}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        std::vector<ParseMatrix> mm;
        index = 1;
        ParseOperatorText(b.text, 1, index, mm, errors);
        EXPECT_GT(errors, 0);
        EXPECT_EQ(index, b.index);
    }
}

TEST(Fractions, NearestFractions) {
    struct Case {
        double x;
        const char* text;
    };
    const Case cases[] = {{0.5, "1/2"}, {0.333333, "1/3"}, {0.25, "1/4"}, {1.0, "1"}, {-0.25, "1/4"},
                          {0.75, "3/4"}, {1.f / 6, "1/6"}, {0, "0"}, {0.125, "1/8"}, {5.0 / 6, "5/6"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(std::string(Trimmed(FractionOfReal(c.x).FractionText())), c.text);
    }
    const FractionRecord zero{0, 5}, one{3, 3}, half{1, 2};
    EXPECT_EQ(zero.FractionText(), "0         ");
    EXPECT_EQ(one.FractionText(), "1         ");
    EXPECT_EQ(half.FractionText(), "1/2       ");
    EXPECT_TRUE(IntSubsetOf({6, 8}, {6, 6}));
    EXPECT_FALSE(IntSubsetOf({6}, {6, 8}));
    EXPECT_EQ(LcmOfArray({4, 6, 10}), 60);
    EXPECT_EQ(NearestIndex({1, 2, 3, 4}, 2.5f), 3);
    EXPECT_FLOAT_EQ(TrapezoidIntegral({0, 1, 2}, {0, 1, 2}, 1, 3), 2.f);
}

TEST(Fractions, ConstructorArgumentsAreOptional) {
    struct Case {
        FRACT_TYPE f;
        int num, den;
    };
    const Case cases[] = {{FRACT_TYPE(), 0, 1}, {FRACT_TYPE(3), 3, 1}, {FRACT_TYPE(3, 4), 3, 4}, {FRACT_TYPE{-1, 6}, -1, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.num << '/' << c.den);
        EXPECT_EQ(c.f.num, c.num);
        EXPECT_EQ(c.f.den, c.den);
    }
    EXPECT_EQ(FRACT_TYPE().FractionText(), "0         ");
}

TEST(RecordWriters, P1Report) {
    SpaceGroupRecord g;
    g.SetP1();
    const auto lines = Lines([&] { g.WriteReport(30, false); });
    EXPECT_TRUE(Has(lines, " Space Group Number:     1"));
    EXPECT_TRUE(Has(lines, " Centrosymmetry:         Acentric                  "));
    EXPECT_TRUE(Has(lines, " Lattice Symbol:         tP"));
    EXPECT_TRUE(Has(lines, " List of centering operators:  (0,0,0)+"));
    EXPECT_TRUE(Has(lines, " List of all symmetry operators: "));
    EXPECT_TRUE(Has(lines, " Number of Alternate origins is infinite."));
    EXPECT_TRUE(Has(lines, " This is P1: origin anywhere"));
    EXPECT_TRUE(Has(lines, " Origins:  (x,y,z)"));
    EXPECT_TRUE(Has(lines, "LATT -1"));
    EXPECT_TRUE(Has(lines, "_symmetry_cell_setting              triclinic   "));
    EXPECT_TRUE(Has(lines, "_symmetry_space_group_name_H-M      'P 1'"));
    EXPECT_TRUE(Has(lines, "    1   'x, y, z'"));
    for (const auto& l : lines) EXPECT_EQ(l.find("Table Setting"), std::string::npos);
    EXPECT_EQ(Lines([&] { g.WriteReport(30, true); }).size(), 5u);
}

TEST(RecordWriters, CentredGroupsAndShelx) {
    int setting = 1;
    bool found = false;
    SpaceGroupRecord g;
    SymInfoLookupByNumber(g, 15, setting, found); // C 1 2/c 1
    ASSERT_TRUE(found);
    const auto lines = Lines([&] { g.WriteReport(30, false); });
    EXPECT_TRUE(Has(lines, " List of symmetry operators without centring translation: "));
    EXPECT_TRUE(Has(lines, " List of all symmetry operators: "));
    EXPECT_TRUE(Has(lines, "LATT 7"));
    EXPECT_TRUE(Has(lines, "SYMM -X, Y, -Z+1/2"));
    EXPECT_TRUE(Has(lines, " Lattice Symbol:         mC"));
    setting = 1;
    SymInfoLookupByNumber(g, 2, setting, found);
    const auto p1bar = Lines([&] { WriteShelxSymmetry(g, 30); });
    ASSERT_EQ(p1bar.size(), 1u);
    EXPECT_EQ(p1bar[0], "LATT 1");
    g.SetUnknown();
    const auto unknown = Lines([&] { WriteCifSymmetry(g, 30); });
    EXPECT_EQ(unknown.size(), 3u);
    EXPECT_EQ(unknown[0], "_symmetry_cell_setting              ?");
    SpaceGroupRecord seven;
    seven.SetP1();
    seven.numOps = seven.numPrimOps = 7;
    for (int k = 1; k <= 7; ++k) seven.opText(k) = SpaceGroupRecord::Padded40("x, y, z");
    const auto ops = Lines([&] { seven.WriteOperators(1, 30); });
    EXPECT_EQ(ops.size(), 6u); // blank, heading, blank, three lines
}

TEST(RecordWriters, ConstructorAndSymbolChecks) {
    SpaceGroupRecord g = NewSpaceGroup();
    EXPECT_EQ(g.number, 1);
    EXPECT_FALSE(g.standard);
    g = NewSpaceGroup(std::nullopt, 14);
    EXPECT_EQ(g.number, 14);
    EXPECT_EQ(std::string(Trimmed(g.hm)), "P 1 21/c 1");
    g = NewSpaceGroup(std::nullopt, 14, 2);
    EXPECT_EQ(std::string(Trimmed(g.hm)), "P 1 21/n 1");
    g = NewSpaceGroup("Q 9 9");
    EXPECT_EQ(g.number, 1);
    EXPECT_FALSE(g.standard);
    // Origin choice 1 operators against a symbol whose default is choice 2.
    bool found = false;
    SymInfoLookupBySymbol(g, "P n n n :1", found);
    ASSERT_TRUE(found);
    SpaceGroupRecord ops;
    std::vector<SymOp> list;
    for (int k = 1; k <= g.numOps; ++k) list.push_back(g.ops(k));
    ops.SetFromOperators(list, "", "");
    EXPECT_FALSE(CheckSymbolsAgainstOperators(ops, "", "P n n n").warning);
    EXPECT_FALSE(CheckSymbolsAgainstOperators(ops, "", "").warning);
    EXPECT_TRUE(CheckSymbolsAgainstOperators(ops, "", "P m m m").warning);
    EXPECT_TRUE(CheckSymbolsAgainstOperators(ops, "-P 2 2", "").warning);
    EXPECT_EQ(std::string(Trimmed(CheckSymbolsAgainstOperators(ops, "", "P m m m").message)),
              "Symbol 'P m m m' and symmetry operators are inconsistent");
}

TEST(RecordWriters, FromOperatorsAndCellCompletion) {
    SpaceGroupRecord g;
    std::vector<SymOp> list(2);
    ParseOperator("X,Y,Z", list[0]);
    ParseOperator("-X,1/2+Y,-Z", list[1]);
    SetFromOperatorsFull(g, list, "", "", 4, "");
    EXPECT_EQ(std::string(Trimmed(g.hm)), "Unknown");
    EXPECT_FALSE(g.standard);
    EXPECT_EQ(g.crystalSystem, 2);
    EXPECT_EQ(std::string(Trimmed(g.opText(2))), "-x, y+1/2, -z");
    SetFromOperatorsFull(g, list, "Q 9", " P 2yb", 0, "");
    EXPECT_EQ(g.number, 4);
    SetFromOperatorsFull(g, list, "", "", 231, "");
    EXPECT_EQ(g.crystalSystem, 1);
    struct Case {
        int system;
        std::array<float, 6> in, out;
    };
    const Case cases[] = {
        {5, {10, 0, 20, 0, 0, 120}, {10, 10, 20, 90, 90, 120}},
        {5, {8, 0, 0, 85, 0, 0}, {8, 8, 8, 85, 85, 85}},
        {7, {5, 0, 0, 0, 0, 0}, {5, 5, 5, 90, 90, 90}},
        {4, {5, 0, 7, 0, 0, 0}, {5, 5, 7, 90, 90, 90}},
        {2, {5, 6, 7, 0, 100, 0}, {5, 6, 7, 90, 100, 90}},
    };
    for (const Case& c : cases) {
        auto cell = c.in;
        CompleteCellForSystem(c.system, cell);
        for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(cell[static_cast<std::size_t>(k)], c.out[static_cast<std::size_t>(k)]);
    }
    EXPECT_TRUE(IsHexagonalCell({10, 10, 20, 90, 90, 120.005f}, 0.01f));
    EXPECT_FALSE(IsHexagonalCell({10, 10, 20, 90, 90, 120.5f}, 0.01f));
    int status = 0;
    std::array<int, 6> codes{};
    g.crystalSystem = 5;
    CellConstraintCodes(g, {5, 6, 7, 80, 90, 100}, codes, status);
    EXPECT_EQ(status, 1);
}

TEST(SmallQueries, LaueClassesPointGroupsAndCellFamilies) {
    EXPECT_EQ(LaueClassIndex("2/M"), 2);
    EXPECT_EQ(LaueClassIndex("-3m"), 6);
    EXPECT_EQ(LaueClassIndex("-3"), 7);
    EXPECT_EQ(LaueClassIndex("Unknown"), 0);
    EXPECT_EQ(PointGroupIndex("3m"), 24);
    EXPECT_EQ(PointGroupIndex("3m1"), 22);
    SpaceGroupRecord g;
    g.SetUnknown();
    g.laue = 14;
    EXPECT_EQ(g.LaueSymbol(), "Unknown");
    g.polar = {false, false, true};
    EXPECT_FALSE(g.IsPolarXY());
    Vec3i v(1, 2, 3);
    g.polar = {false, false, false};
    g.ZeroPolarShifts(v);
    EXPECT_EQ(v, Vec3i(1, 2, 3));
    EXPECT_EQ(CrystalSystemOfNumber(0), 0);
    EXPECT_EQ(CrystalSystemOfNumber(231), 0);
    EXPECT_EQ(CrystalSystemOfNumber(143), 5);
    EXPECT_EQ(CrystalSystemOfNumber(168), 6);
    struct Case {
        float cell[6];
        int family;
    };
    const Case cases[] = {{{5, 5, 5, 90, 90, 90}, 7}, {{5, 5, 5, 80, 80, 80}, 5}, {{5, 5, 7, 90, 90, 120}, 5},
                          {{5, 6, 7, 90, 100, 90}, 2}, {{5, 5, 7, 90, 90, 90}, 4}, {{5, 6, 7, 80, 100, 95}, 1}};
    for (const Case& c : cases) EXPECT_EQ(CrystalFamilyOfCell(c.cell), c.family);
    SpaceGroupRecord big;
    bool found = false;
    SymInfoLookupBySymbol(big, "P 4 3 2", found);
    ASSERT_TRUE(found);
    big.SetP1();
    EXPECT_EQ(big.numOps, 1);
    EXPECT_EQ(big.ops(2).r(1, 1), 0.f); // operator 2 left in place
    const float a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 4.00001f};
    EXPECT_FALSE(RealMatricesClose(a, b, 4) && std::fabs(a[3] - b[3]) >= 1e-5f);
}

TEST(DerivedProperties, OriginsPolarAxesAndLattice) {
    struct Case {
        const char* symbol;
        std::array<bool, 3> polar;
        int origins, neOrigins;
        char lattice;
    };
    const Case cases[] = {
        {"P 1", {true, true, true}, 1, 1, 'P'},
        {"P -1", {false, false, false}, 8, 8, 'P'},
        {"P 1 21 1", {false, true, false}, 4, 4, 'P'},
        {"C 1 2/c 1", {false, false, false}, 8, 4, 'C'},
        {"F m -3 m", {false, false, false}, 8, 2, 'F'},
        {"R 3 :H", {false, false, true}, 3, 1, 'R'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        SpaceGroupRecord g;
        bool found = false;
        SymInfoLookupBySymbol(g, c.symbol, found);
        ASSERT_TRUE(found);
        EXPECT_EQ(g.polar, c.polar);
        EXPECT_EQ(g.numOrigins, c.origins);
        EXPECT_EQ(g.numNeOrigins, c.neOrigins);
        EXPECT_EQ(g.lattice, c.lattice);
        // Every permissible origin shift maps the group onto itself.
        for (int o = 1; o <= g.numOrigins; ++o)
            for (int k = 1; k <= g.numOps; ++k) {
                SymOp s = g.ops(k);
                s.t = s.t + g.ops(k).r * g.origins(o) - g.origins(o);
                NormaliseTranslation(s);
                bool in = false;
                for (int j = 1; j <= g.numOps && !in; ++j) {
                    bool same = g.ops(j).r == s.r;
                    for (int i = 1; i <= 3 && same; ++i) {
                        const float d = std::fabs(g.ops(j).t(i) - s.t(i));
                        same = d < 1e-4f || std::fabs(d - 1) < 1e-4f;
                    }
                    in = same;
                }
                EXPECT_TRUE(in) << "origin " << o << " operator " << k;
            }
    }
    SpaceGroupRecord g;
    g.numCen = 3;
    g.cenVec(2) = {0, 0.5f, 0.5f};
    g.cenVec(3) = {0.5f, 0, 0.5f};
    char l = ' ';
    LatticeLetterFromCentring(g, l);
    EXPECT_EQ(l, 'F');
    g.numCen = 5;
    LatticeLetterFromCentring(g, l);
    EXPECT_EQ(l, 'Z');
    std::vector<SymOp> list = {SymOp::Identity()};
    ExpandCentring(list, 1, 'C');
    ASSERT_EQ(list.size(), 4u);
    EXPECT_FLOAT_EQ(list[3].t(1), 0.5f);
    EXPECT_FLOAT_EQ(list[3].r(1, 1), -1.f);
}
