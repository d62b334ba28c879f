#include "core/util/FortranFormat.h"

#include "core/util/Errors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace vek;

namespace {
std::string Bracketed(std::string_view fmt) {
    // "(F8.3)" -> "("[",F8.3,"]")" so that trailing blanks stay visible.
    return "(\"[\"," + std::string(fmt.substr(1, fmt.size() - 2)) + ",\"]\")";
}
} // namespace

// Every field against texts written by an independent Fortran run time
// (see fixtures/README).
TEST(FortranWrite, FieldsMatchReferenceRunTime) {
    std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/fortran_edit_cases.txt");
    ASSERT_TRUE(in) << "fixture missing";
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        SCOPED_TRACE(line);
        std::size_t a = line.find('|'), b = line.find('|', a + 1), c = line.find('|', b + 1);
        std::string kind = line.substr(0, a), fmt = line.substr(a + 1, b - a - 1), value = line.substr(b + 1, c - b - 1);
        std::string expected = line.substr(c + 1);
        std::string got;
        if (kind == "R8") got = FortranWrite(Bracketed(fmt), {std::stod(value)});
        else if (kind == "R4") got = FortranWrite(Bracketed(fmt), {static_cast<float>(std::stod(value))});
        else if (kind == "I4") got = FortranWrite(Bracketed(fmt), {std::stoi(value)});
        else if (kind == "L4") got = ListWrite({static_cast<float>(std::stod(value))});
        else if (kind == "L8") got = ListWrite({std::stod(value)});
        if (kind[0] != 'L') expected = "[" + expected + "]";
        EXPECT_EQ(got, expected);
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

TEST(FortranWrite, RecordsGroupsReversionAndTermination) {
    struct Case { const char* format; std::vector<FortranValue> values; const char* expected; } cases[] = {
        {"(3I3)", {1, 2, 3, 4, 5}, "  1  2  3\n  4  5"},
        {"(1X,'a',2(I2,'b'))", {1, 2, 3}, " a 1b 2b\n 3b"},
        {"(I3,' cm')", {7}, "  7 cm"},
        {"(I3/I3)", {1, 2}, "  1\n  2"},
        {"(2(I2,:,','))", {1, 2, 3}, " 1, 2,\n 3"},
        {"('x=',I2,T2,'Y')", {42}, "xY42"},
        {"(I2,5X,I2,TL3,'#')", {1, 2}, " 1    # 2"},
        {"('Start',I3,'End')", {}, "Start"},
        {"(A5,A,A2,L3)", {"abc", "xyz", "long", true}, "  abcxyzlo  T"},
        {"(I2,2(/1X,F4.1))", {1, 2.0f, 3.0f}, " 1\n  2.0\n  3.0"},
        {"(2H#x,I2,'it''s')", {5}, "#x 5it's"},
        {"(I4,3X)", {5}, "   5"},
        {"( 2 ( i 3 ) , \"/\" )", {1, 2}, "  1  2/"},
        {"(F6.2,E10.2)", {3, 1.0}, "  3.00  0.10E+01"},
        {"(G10.3)", {"txt"}, "       txt"},
        {"(G6.1)", {12}, "    12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FortranWrite(c.format, c.values), c.expected);
    }
}

TEST(FortranWrite, ExactTiesRoundAwayFromZero) {
    // 0.125, 2.5 and 0.375 are exact in binary: the tie goes away from zero.
    EXPECT_EQ(FormatF(0.125, 5, 2), " 0.13");
    EXPECT_EQ(FormatF(-0.375, 6, 2), " -0.38");
    EXPECT_EQ(FormatF(2.5, 3, 0), " 3.");
    // 1.005 is below the tie in binary and rounds down.
    EXPECT_EQ(FormatF(1.005, 5, 2), " 1.00");
    // A tie far down the expansion needs the exact digits.
    EXPECT_EQ(FormatF(0.5 + 0x1p-30, 20, 30), std::string(20, '*'));
    EXPECT_EQ(FormatF(1.0 + 0x1p-40, 0, 39), "1.000000000000909494701772928237915039063");
    EXPECT_EQ(FormatF(0x1p-40, 0, 40), "0.0000000000009094947017729282379150390625");
    EXPECT_EQ(FormatF(0x1p-40, 0, 39), "0.000000000000909494701772928237915039063");
    EXPECT_EQ(FormatI(-2147483647LL - 1, 0), "-2147483648");
    // The sign bit is kept, as the reference run time does.
    EXPECT_EQ(FormatF(-0.0, 6, 2), " -0.00");
    EXPECT_EQ(FormatF(-0.001, 6, 2), " -0.00");
    EXPECT_EQ(FormatES(0.000123456, 12, 4), "  1.2346E-04");
    EXPECT_EQ(FormatG(999.96, 12, 4), "   1000.    ");
}

TEST(FortranWrite, BadFormatsAndTypeMismatchesAreProgrammingErrors) {
    EXPECT_THROW(FortranWrite("(I5", {1}), ProcedureError);
    EXPECT_THROW(FortranWrite("(Q5)", {1}), ProcedureError);
    EXPECT_THROW(FortranWrite("(F5)", {1.0}), ProcedureError);
    EXPECT_THROW(FortranWrite("(I5)", {1.5}), ProcedureError);
    EXPECT_THROW(FortranWrite("(A)", {3}), ProcedureError);
    EXPECT_THROW(FortranWrite("('open)", {}), ProcedureError);
    // Values left over and nothing to revert to would never end.
    EXPECT_THROW(FortranWrite("(I2,('x'))", {1, 2}), ProcedureError);
}

TEST(ListWrite, ItemsAreSeparatedAsTheRunTimeDoes) {
    // Reference text from the same Fortran run time as the fixture.
    EXPECT_EQ(ListWrite({"N =", 5, "ab", "cd", true, 2.5f, -7}), " N =           5 abcd T   2.50000000              -7");
    EXPECT_EQ(ListWrite({"x"}), " x");
    EXPECT_EQ(ListWrite({}), "");
}

TEST(FortranReader, ReadsFixedColumnsWithImpliedDecimals) {
    FortranReader r("(3I4,2F8.2)");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.ItemCount(), 5);
    std::vector<FortranField> v;
    ASSERT_TRUE(r.Read("   1  -2  13  123456   -1.5", v)) << r.error();
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].integer, 1);
    EXPECT_EQ(v[1].integer, -2);
    EXPECT_EQ(v[2].integer, 13);
    EXPECT_DOUBLE_EQ(v[3].real, 1234.56); // no point: two implied decimals
    EXPECT_DOUBLE_EQ(v[4].real, -1.5);    // short record: blank padding, point wins
}

TEST(FortranReader, FieldForms) {
    struct Case { const char* format; const char* text; double expected; } cases[] = {
        {"(F8.3)", "  1.5E2 ", 150.0},
        {"(F8.3)", "  1.5D-2", 0.015},
        {"(F8.3)", " 15-2   ", 0.00015}, // digits 15, implied 3 decimals, exponent -2
        {"(F8.0)", "1 2 3   ", 123.0},   // blanks are ignored
        {"(BZ,F4.0)", "1 2 ", 1020.0},   // BZ: blanks are zeros
        {"(2X,F4.1)", "xx  12", 1.2},
        {"(T3,I2)", "9942", 42},
        {"(E10.3)", "          ", 0.0},
        {"(1P,F6.2)", "   150", 0.15}, // scale factor divides without exponent
        {"(G8.2)", "  -3.25 ", -3.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " [" + c.text + "]");
        FortranReader r(c.format);
        ASSERT_TRUE(r.ok()) << r.error();
        std::vector<FortranField> v;
        ASSERT_TRUE(r.Read(c.text, v)) << r.error();
        ASSERT_EQ(v.size(), 1u);
        EXPECT_NEAR(v[0].number(), c.expected, 1e-12);
    }
}

TEST(FortranReader, TextsSlashAndRepeats) {
    FortranReader r("(A4,2(1X,I2)/F5.1)");
    std::vector<FortranField> v;
    ASSERT_TRUE(r.Read("name  1 22\n  2.5", v)) << r.error();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].text, "name");
    EXPECT_EQ(v[1].integer, 1);
    EXPECT_EQ(v[2].integer, 22);
    EXPECT_DOUBLE_EQ(v[3].real, 2.5);
}

TEST(FortranReader, BadInputIsReportedNotFatal) {
    FortranReader bad("(3I4,F8");
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("bad format"), std::string::npos);
    std::vector<FortranField> v;
    EXPECT_FALSE(bad.Read("1 2 3", v));

    FortranReader zero("(F0.2)");
    EXPECT_FALSE(zero.ok());
    // Formats from a file cannot make the reader run away.
    EXPECT_FALSE(FortranReader("(99999(99999I1))").ok());
    EXPECT_FALSE(FortranReader(std::string(100, '(') + "I1" + std::string(100, ')')).ok());
    EXPECT_TRUE(FortranReader("(2(3(I1)))").ok());

    FortranReader r("(2I4,F8.2)");
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.Read("   1  x2    1.00", v));
    EXPECT_EQ(v.size(), 1u); // the value before the bad field is kept
    EXPECT_NE(r.error().find("column 5"), std::string::npos) << r.error();
    EXPECT_FALSE(r.Read("   1   2   1.0.0", v));
    EXPECT_FALSE(r.Read("   1   2   1.0E ", v));
    EXPECT_TRUE(r.Read("   1   2    1.00", v));
    EXPECT_TRUE(r.error().empty());
}
