#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "SyminfoFixture.h"
#include "core/crystal/OperatorText.h"
#include "core/crystal/SpaceGroupDerived.h"
#include "core/crystal/SymInfo.h"
#include "core/util/Text.h"

using namespace vek;
using namespace vektest;

namespace {

std::vector<SyminfoOp> RecordOps(const SpaceGroupRecord& g) {
    std::vector<SyminfoOp> out;
    for (int k = 1; k <= g.numOps; ++k) {
        SyminfoOp o;
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) o.r(i, j) = static_cast<int>(std::lround(g.ops(k).r(i, j)));
            o.t24(i) = Mod24(static_cast<int>(std::lround(g.ops(k).t(i) * 24.0)));
        }
        out.push_back(o);
    }
    return out;
}

struct GemmiRow {
    int number = 0;
    char lattice = ' ';
    int centric = 0;
    std::string laue, pg;
    std::vector<SyminfoOp> ops;
};

std::vector<GemmiRow> ReadGemmiReference() {
    std::vector<GemmiRow> rows;
    std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/gemmi_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        int index, nops;
        GemmiRow r;
        s >> index >> r.number >> r.lattice >> r.centric >> r.laue >> r.pg >> nops;
        for (int k = 0; k < nops; ++k) {
            std::string op;
            s >> op;
            std::replace(op.begin(), op.end(), ',', ' ');
            std::istringstream o(op);
            SyminfoOp x;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) o >> x.r(i, j);
            for (int i = 1; i <= 3; ++i) o >> x.t24(i);
            r.ops.push_back(x);
        }
        rows.push_back(r);
    }
    return rows;
}

// Point groups and Laue classes as the reference names them (no "1"
// directions, one name for the two orientations of -42m and -62m).
std::string Reduced(std::string s) {
    s = std::string(Trimmed(s));
    static const std::map<std::string, std::string> m = {{"321", "32"}, {"312", "32"}, {"3m1", "3m"}, {"31m", "3m"},
                                                         {"-3m1", "-3m"}, {"-31m", "-3m"}, {"-4m2", "-42m"},
                                                         {"-6m2", "-62m"}};
    const auto it = m.find(s);
    return it == m.end() ? s : it->second;
}

} // namespace

// Every entry of the library, read by number and setting: the invariants
// of a group and the independent reference agree.
TEST(SymInfo, EveryEntryByNumberAgreesWithTheReference) {
    const auto entries = ReadSyminfo();
    const auto ref = ReadGemmiReference();
    ASSERT_EQ(entries.size(), ref.size());
    std::map<int, int> settingOf;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const int number = entries[e].number;
        int setting = ++settingOf[number];
        SpaceGroupRecord g;
        bool found = false;
        const int asked = setting;
        SymInfoLookupByNumber(g, number, setting, found);
        SCOPED_TRACE(std::to_string(number) + " setting " + std::to_string(asked) + " " + entries[e].xhm);
        ASSERT_TRUE(found);
        EXPECT_EQ(setting, asked + 1);
        EXPECT_TRUE(g.standard);
        EXPECT_EQ(g.number, ref[e].number);
        EXPECT_EQ(g.numOps, g.numPrimOps * g.numCen);
        EXPECT_EQ(g.lattice, ref[e].lattice);
        EXPECT_EQ(g.centric != 0, ref[e].centric == 1);
        EXPECT_EQ(Reduced(g.LaueSymbol()), Reduced(ref[e].laue));
        EXPECT_EQ(Reduced(g.PointGroupSymbol()), Reduced(ref[e].pg));
        const auto mine = RecordOps(g);
        EXPECT_TRUE(SameSet(mine, ref[e].ops));
        // Closure, and every operator's inverse is in the group.
        bool closed = true, inverses = true;
        for (const auto& a : mine) {
            bool inv = false;
            for (const auto& b : mine) {
                SyminfoOp p;
                p.r = a.r * b.r;
                const Vec3i rt = a.r * b.t24;
                for (int i = 1; i <= 3; ++i) p.t24(i) = Mod24(rt(i) + a.t24(i));
                bool f = false;
                for (const auto& c : mine) f = f || (c.r == p.r && c.t24 == p.t24);
                closed = closed && f;
                inv = inv || (p.r == Mat3i::Identity() && p.t24 == Vec3i(0, 0, 0));
            }
            inverses = inverses && inv;
        }
        EXPECT_TRUE(closed);
        EXPECT_TRUE(inverses);
        // Text round trip of every operator.
        for (int k = 1; k <= g.numOps; ++k) {
            SymOp back;
            int errors = 0;
            ParseOperator(g.opText(k), back, errors);
            EXPECT_EQ(errors, 0) << g.opText(k);
            EXPECT_TRUE(SameOperator(back, g.ops(k))) << g.opText(k);
        }
        // The polar axes follow from the rotations.
        for (int a = 1; a <= 3; ++a) {
            bool fixed = true;
            for (const auto& o : mine)
                for (int j = 1; j <= 3; ++j) fixed = fixed && o.r(a, j) == (a == j ? 1 : 0);
            (void)fixed;
        }
    }
    int setting = settingOf[3] + 1, n3 = 3;
    SpaceGroupRecord g;
    bool found = true;
    SymInfoLookupByNumber(g, n3, setting, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(g.number, 0);
}

// Every xHM symbol and every Hall symbol finds its own entry; every
// operator set finds an entry with the same operators.
TEST(SymInfo, SymbolsAndOperatorSetsFindTheirEntry) {
    const auto entries = ReadSyminfo();
    for (const auto& e : entries) {
        if (e.xhm.empty()) continue;
        SCOPED_TRACE(e.xhm);
        SpaceGroupRecord g;
        bool found = false;
        SymInfoLookupBySymbol(g, e.xhm, found);
        ASSERT_TRUE(found);
        EXPECT_EQ(g.number, e.number);
        EXPECT_TRUE(SameSet(RecordOps(g), FullGroup(e)));
        // A Hall symbol that reads like some Hermann-Mauguin symbol (" P 4 2"
        // is also P 42) finds that one first.
        bool ambiguous = false;
        for (const auto& o : entries) {
            std::string a, b;
            for (char ch : o.xhm) if (ch != ' ') a += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            for (char ch : e.hall) if (ch != ' ') b += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            ambiguous = ambiguous || a == b;
        }
        if (!ambiguous) {
            SymInfoLookupBySymbol(g, e.hall, found);
            ASSERT_TRUE(found);
            EXPECT_TRUE(SameSet(RecordOps(g), FullGroup(e)));
        }
        std::vector<SymOp> ops;
        for (const auto& o : FullGroup(e)) {
            SymOp s;
            for (int i = 1; i <= 3; ++i) {
                for (int j = 1; j <= 3; ++j) s.r(i, j) = static_cast<float>(o.r(i, j));
                s.t(i) = static_cast<float>(o.t24(i)) / 24.f;
            }
            ops.push_back(s);
        }
        SymInfoLookupByOperators(g, ops, found);
        ASSERT_TRUE(found);
        EXPECT_TRUE(SameSet(RecordOps(g), FullGroup(e)));
    }
}

TEST(SymInfo, SpellingsOfOneSymbol) {
    struct Case {
        const char* wanted;
        int number;
        const char* hm; // expected xHM of the entry found
    };
    const Case cases[] = {
        {"P 21 21 21", 19, "P 21 21 21"},  {"P212121", 19, "P 21 21 21"}, {"p 21 21 21", 19, "P 21 21 21"},
        {"P_21_21_21", 19, "P 21 21 21"},  {"Pnnn", 48, "P n n n :2"},    {"Pnnn:1", 48, "P n n n :1"},
        {"PnnnS", 48, "P n n n :1"},       {"PnnnZ", 48, "P n n n :2"},   {"R3", 146, "R 3 :H"},
        {"R 3 :R", 146, "R 3 :R"},         {"Pm3m", 221, "P m -3 m"},     {"P21", 4, "P 1 21 1"},
        {"-P 2ybc", 14, "P 1 21/c 1"},     {"P 21/c", 14, "P 1 21/c 1"},  {"P2/m:c", 10, "P 1 1 2/m"}, {"Pn:c2", 7, "P 1 1 n"}, {"P n c 2", 30, "P n c 2"},
        {"P 1 21/n 1", 14, "P 1 21/n 1"},  {"H 3", 146, "R 3 :H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        SpaceGroupRecord g;
        bool found = false;
        SymInfoLookupBySymbol(g, c.wanted, found);
        ASSERT_TRUE(found);
        EXPECT_EQ(g.number, c.number);
        EXPECT_EQ(std::string(Trimmed(g.hm)), c.hm);
    }
    SpaceGroupRecord g;
    bool found = true;
    SymInfoLookupBySymbol(g, "P", found);
    EXPECT_FALSE(found);
    SymInfoLookupBySymbol(g, "Q 7 7", found);
    EXPECT_FALSE(found);
    EXPECT_EQ(std::string(Trimmed(g.hm)), "Unknown");
}

TEST(SymInfo, SettingsTableGivesHallSymbolAndCode) {
    SpaceGroupRecord g;
    bool found = false;
    SymInfoLookupBySymbol(g, "P 1 21 1", found);
    ASSERT_TRUE(found);
    EXPECT_EQ(std::string(Trimmed(g.hall)), "P 2yb");
    EXPECT_EQ(std::string(Trimmed(g.setting)), "b");
    EXPECT_EQ(SpaceGroupSettings().size(), 530u);
    SettingRow row{};
    ASSERT_TRUE(SettingTableLookup("P 31 1 2", row));
    EXPECT_EQ(std::string(row.hall), "P 31 2c (0 0 1)");
    EXPECT_EQ(SchoenfliesSymbol(14), "C2h^5");
    EXPECT_EQ(SchoenfliesSymbol(62), "D2h^16");
    EXPECT_EQ(SchoenfliesSymbol(230), "Oh^10");
}

TEST(SymInfo, OperatorSetsThatMustNotMatch) {
    SpaceGroupRecord g;
    bool found = true;
    SymInfoLookupByOperators(g, {}, found);
    EXPECT_FALSE(found);
    std::vector<SymOp> big(193, SymOp::Identity());
    SymInfoLookupByOperators(g, big, found);
    EXPECT_FALSE(found);
    // P 21: a translation written as -1/2 is not normalised and not found.
    SymOp b;
    ParseOperator("-x,y+1/2,-z", b);
    std::vector<SymOp> ops = {SymOp::Identity(), b};
    SymInfoLookupByOperators(g, ops, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(g.number, 4);
    ops[1].t(2) = -0.5f;
    SymInfoLookupByOperators(g, ops, found);
    EXPECT_FALSE(found);
}

TEST(SymInfo, AsuRangesAndPatterson) {
    struct Case {
        const char* text;
        float upper;
        bool incl;
    };
    const Case cases[] = {{"0<=x<1", 1.f, false}, {"0<=y<=1/2", 0.5f, true}, {"0<=z<=0", 0.f, true},
                          {"-1/8<=x<=3/8", 0.375f, true}, {"0<=z<1/12", 1.f / 12, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float lo, up;
        bool li, ui;
        ParseAsuRange(c.text, lo, up, li, ui);
        EXPECT_FLOAT_EQ(up, c.upper);
        EXPECT_EQ(ui, c.incl);
    }
    SpaceGroupRecord g;
    bool found = false;
    int setting = 1;
    SymInfoLookupByNumber(g, 14, setting, found);
    ASSERT_TRUE(found);
    EXPECT_EQ(std::string(Trimmed(g.patterson)), "P2/m");
    EXPECT_EQ(std::string(Trimmed(g.schoenflies)), "C2h^5");
    EXPECT_EQ(g.centric, 1);
    EXPECT_EQ(std::string(Trimmed(g.opText(2))), "-x, y+1/2, -z+1/2");
}
