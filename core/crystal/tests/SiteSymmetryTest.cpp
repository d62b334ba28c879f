#include "GroupTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "SyminfoFixture.h"
#include "core/crystal/SpaceGroupRecord.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymOps.h"
#include "core/util/Text.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryData.h"
#include "core/util/Errors.h"
#include "core/util/Listing.h"

using namespace vek;

namespace {

class SpecialPositionsTest : public GroupListingTest {
protected:
    void SetUp() override {
        GroupListingTest::SetUp();
        SpecialPositionTolerance = 0.6f;
    }
    static int Site(float x, float y, float z, std::array<float, 11>& out, std::array<int, 10>& codes,
                    SiteSymmetryList& list, int mode = 3) {
        std::array<float, 11> in{x, y, z, 1, 2, 3, 4, 5, 6, 7, 8};
        return SpecialPositionConstraints(list, in, out, codes, "C1  ", 1, 0, mode);
    }
};

} // namespace

TEST_F(SpecialPositionsTest, SitesAndTheirConstraints) {
    struct Case {
        const char* symbol;
        std::array<float, 6> cell;
        float x, y, z;
        int n;
        std::array<int, 9> codes;
        std::array<float, 3> averaged;
    };
    const Case cases[] = {
        // General position.
        {"p -1", {5, 6, 7, 80, 85, 95}, 0.11f, 0.23f, 0.37f, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0.11f, 0.23f, 0.37f}},
        // Inversion centre.
        {"p -1", {5, 6, 7, 80, 85, 95}, 0.f, 0.f, 0.f, 2, {0, 0, 0, 4, 5, 6, 7, 8, 9}, {0, 0, 0}},
        // Six-fold axis along z: U22 = U11, U12 = U11/2.
        {"p 6", {8, 8, 6, 90, 90, 120}, 0.f, 0.f, 0.3f, 6, {0, 0, 3, 4, 4, 6, 0, 0, 14}, {0, 0, 0.3f}},
        // Two-fold axis along [110] of a tetragonal group: x, x, 0; U13 = -U23.
        {"p 4 2 2", {8, 8, 6, 90, 90, 90}, 0.2f, 0.2f, 0.f, 2, {1, 1, 0, 4, 4, 6, 7, -7, 9}, {0.2f, 0.2f, 0}},
        // Three-fold axis along [111] of a cubic group.
        {"p 2 3", {9, 9, 9, 90, 90, 90}, 0.1f, 0.1f, 0.1f, 3, {1, 1, 1, 4, 4, 4, 7, 7, 7}, {0.1f, 0.1f, 0.1f}},
        // Mirror normal to b in P 21/m: y = 1/4.
        {"p 21/m", {5, 6, 7, 90, 100, 90}, 0.3f, 0.25f, 0.6f, 2, {1, 0, 3, 4, 5, 6, 0, 8, 0}, {0.3f, 0.25f, 0.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " at " + std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z));
        Group(c.symbol, c.cell);
        std::array<float, 11> out{};
        std::array<int, 10> codes{};
        SiteSymmetryList list;
        const int r = Site(c.x, c.y, c.z, out, codes, list);
        EXPECT_EQ(r, c.n == 1 ? 1 : -1);
        EXPECT_EQ(codes[9], c.n);
        EXPECT_FLOAT_EQ(out[10], 1.f / c.n);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(codes[static_cast<std::size_t>(k)], c.codes[static_cast<std::size_t>(k)]) << "parameter " << k + 1;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[static_cast<std::size_t>(k)], c.averaged[static_cast<std::size_t>(k)], 1e-5f);
        for (int k = 3; k < 10; ++k) EXPECT_EQ(out[static_cast<std::size_t>(k)], static_cast<float>(k - 2));
        EXPECT_EQ(list.rows, std::max(1, c.n - 1));
    }
}

TEST_F(SpecialPositionsTest, InversionCentreListRow) {
    Group("p -1", {5, 6, 7, 80, 85, 95});
    std::array<float, 11> out{};
    std::array<int, 10> codes{};
    SiteSymmetryList list;
    Site(0, 0, 0, out, codes, list);
    ASSERT_EQ(list.rows, 1);
    EXPECT_EQ(list.at(1, 1), -1);
    EXPECT_EQ(list.at(1, 2), 33);
    EXPECT_EQ(list.at(1, 3), -1);
}

TEST_F(SpecialPositionsTest, ToleranceIsOnTheImageDistance) {
    // Two-fold axis along b at x = z = 0 in P 2 (a = c = 10 Å): the image lies
    // twice as far from the position as the axis does.
    Group("p 2", {10, 10, 10, 90, 90, 90});
    std::array<float, 11> out{};
    std::array<int, 10> codes{};
    SiteSymmetryList list;
    EXPECT_EQ(Site(0.025f, 0.3f, 0.f, out, codes, list), -1); // 0.25 Å from the axis
    EXPECT_NEAR(out[0], 0.f, 1e-6f);
    EXPECT_EQ(Site(0.035f, 0.3f, 0.f, out, codes, list), 1); // 0.35 Å
    // Across the cell edge: x = 0.99 is 0.1 Å from the axis at x = 1.
    EXPECT_EQ(Site(0.99f, 0.3f, 0.f, out, codes, list), -1);
    EXPECT_NEAR(out[0], 1.f, 1e-5f);
}

TEST_F(SpecialPositionsTest, ModeOneLeavesCodesFree) {
    Group("p 6", {8, 8, 6, 90, 90, 120});
    std::array<float, 11> out{};
    std::array<int, 10> codes{};
    SiteSymmetryList list;
    EXPECT_EQ(Site(0, 0, 0.3f, out, codes, list, 1), -1);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(codes[static_cast<std::size_t>(k)], k + 1);
    EXPECT_EQ(codes[9], 6);
}

TEST_F(SpecialPositionsTest, RestrictionTextInTheListingLine) {
    Group("p 6", {8, 8, 6, 90, 90, 120});
    std::array<float, 11> out{};
    std::array<int, 10> codes{};
    SiteSymmetryList list;
    AtomListingLine = std::string(124, ' ');
    Site(0, 0, 0.3f, out, codes, list, 3);
    EXPECT_EQ(AtomListingLine.substr(19, 42), "  0   0   z  11  11   33    0    0  11/2  ");
}

TEST_F(SpecialPositionsTest, RotationTableCodesAreDistinct) {
    for (int a = 1; a <= 64; ++a)
        for (int b = a + 1; b <= 64; ++b) EXPECT_NE(RotationCode(SiteRotation(a)), RotationCode(SiteRotation(b))) << a << " " << b;
    int order = 0;
    EXPECT_EQ(SiteRotationEntry(SiteRotation(47), order), 47);
    EXPECT_EQ(order, -6);
}

// Tables that hold an operator outside the site-rotation table end the
// procedure, not the program.
TEST_F(SpecialPositionsTest, InconsistentTablesAreAnErrorOfTheProcedure) {
    Group("p 2", {10, 10, 10, 90, 90, 90});
    SymmetryData.rot(2) = Mat3i::FromRows(1, 1, 0, 0, 1, 0, 0, 0, 1); // a shear, not a rotation
    SymmetryData.trans(2) = Vec3f(0, 0, 0);
    std::array<float, 11> out{};
    std::array<int, 10> codes{};
    SiteSymmetryList list;
    EXPECT_THROW(Site(0, 0, 0, out, codes, list), ProcedureError);
    const std::string text = Listing();
    EXPECT_NE(text.find("\nstop speclib - xdepac \n   1   0   0\n   1   1   0\n   0   0   1\n"), std::string::npos) << text;
}

namespace {
std::string SymbolCharacters(const std::string& s) {
    std::string t = s.rfind("m ", 0) == 0 ? std::string("m") : s; // "m 011": a mirror normal to [011]
    std::string r;
    for (char c : t)
        if (c != '.' && c != ' ') r += c;
    std::sort(r.begin(), r.end());
    return r;
}
} // namespace

// Every Wyckoff position of the 230 types (python3-cctbx reference): the
// site-symmetry order and the position itself come back, at the origin of
// the interpreter.
TEST_F(SpecialPositionsTest, EveryWyckoffPositionHasItsSiteOrder) {
    std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/wyckoff_reference.txt");
    std::string line;
    int number = 0, sites = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        ++number;
        const auto bar1 = line.find('|'), bar2 = line.find('|', bar1 + 1);
        std::string symbol = line.substr(0, bar1);
        SCOPED_TRACE(symbol);
        if (const auto c = symbol.find(':'); c != std::string::npos) symbol = symbol.substr(0, c);
        while (!symbol.empty() && symbol.back() == ' ') symbol.pop_back();
        std::vector<vektest::SyminfoOp> ref;
        {
            std::istringstream ops(line.substr(bar1 + 1, bar2 - bar1 - 1));
            std::string op;
            while (ops >> op) {
                std::replace(op.begin(), op.end(), ',', ' ');
                std::istringstream o(op);
                vektest::SyminfoOp x;
                for (int i = 1; i <= 3; ++i)
                    for (int j = 1; j <= 3; ++j) o >> x.r(i, j);
                for (int i = 1; i <= 3; ++i) o >> x.t24(i);
                ref.push_back(x);
            }
        }
        const int system = CrystalSystemOfNumber(number);
        std::array<float, 6> cell{20, 21, 22, 80, 85, 95};
        if (system == 2) cell = {20, 21, 22, 90, 100, 90};
        else if (system == 3) cell = {20, 21, 22, 90, 90, 90};
        else if (system == 4) cell = {20, 20, 22, 90, 90, 90};
        else if (system == 5 || system == 6) cell = {20, 20, 22, 90, 90, 120};
        else if (system == 7) cell = {20, 20, 20, 90, 90, 90};
        Group(LowerCaseCopy(symbol).c_str(), cell);
        std::vector<vektest::SyminfoOp> mine;
        for (int k = 1; k <= SymmetryData.generalPositionCount; ++k) {
            vektest::SyminfoOp o;
            o.r = SymmetryData.rot(k);
            o.t24 = TranslationIn24(SymmetryData.trans(k));
            mine.push_back(o);
        }
        Vec3i shift;
        ASSERT_TRUE(vektest::SameUpToOrigin(mine, ref, &shift));
        std::istringstream ws(line.substr(bar2 + 1));
        std::string site;
        while (std::getline(ws, site, ';')) {
            std::istringstream ss(site);
            std::string letter;
            int order = 0;
            float x = 0, y = 0, z = 0;
            std::string pointGroup;
            int freeXyz = 0, freeU = 0;
            ss >> letter >> order >> x >> y >> z >> pointGroup >> freeXyz >> freeU;
            SCOPED_TRACE(letter);
            const Vec3f p(x + shift(1) / 24.f, y + shift(2) / 24.f, z + shift(3) / 24.f);
            std::array<float, 11> pin{p(1), p(2), p(3)}, out{};
            std::array<int, 10> codes{};
            SiteSymmetryList list;
            SpecialPositionConstraints(list, pin, out, codes, "X", 1, 0, 2);
            EXPECT_EQ(codes[9], order);
            // The oriented site symbol names the same point group (compared
            // as the characters of the symbol without its dots).
            int code = 0;
            SiteSymmetrySymbol(codes, false, code, list);
            EXPECT_EQ(SymbolCharacters(SiteSymbol), SymbolCharacters(pointGroup)) << SiteSymbol;
            // The constraint codes leave as many free variables as the site allows.
            auto freeVariables = [&](int from, int to) {
                std::set<int> vars;
                for (int q = from; q < to; ++q)
                    if (codes[static_cast<std::size_t>(q)] != 0) vars.insert(std::abs(codes[static_cast<std::size_t>(q)]) % 10);
                return static_cast<int>(vars.size());
            };
            EXPECT_EQ(freeVariables(0, 3), freeXyz);
            EXPECT_EQ(freeVariables(3, 9), freeU);
            // A shift and a displacement tensor built from the codes are left
            // unchanged by every site operation: R d = d, R B R^T = B.
            const float values[10] = {0, 0.013f, 0.029f, 0.041f, 1.1f, 1.7f, 2.3f, 0.31f, 0.47f, 0.59f};
            auto coded = [&](int q) {
                const int c = codes[static_cast<std::size_t>(q)];
                if (c == 0) return 0.f;
                const int var = std::abs(c) % 10;
                const float f = std::abs(c) > 20 ? 2.f : std::abs(c) > 10 ? 0.5f : 1.f;
                return (c < 0 ? -f : f) * values[var];
            };
            const Vec3f dv(coded(0), coded(1), coded(2));
            Mat3f B;
            B(1, 1) = coded(3); B(2, 2) = coded(4); B(3, 3) = coded(5);
            B(2, 3) = B(3, 2) = coded(6);
            B(1, 3) = B(3, 1) = coded(7);
            B(1, 2) = B(2, 1) = coded(8);
            if (codes[9] > 1)
                for (int r = 1; r <= list.rows; ++r) {
                    const int so = list.at(r, 3);
                    Mat3f R;
                    for (int i = 1; i <= 3; ++i)
                        for (int j = 1; j <= 3; ++j) R(i, j) = static_cast<float>((so > 0 ? 1 : -1) * SymmetryData.rot(std::abs(so))(i, j));
                    const Vec3f rd = R * dv;
                    const Mat3f rb = R * B * R.Transposed();
                    for (int i = 1; i <= 3; ++i) {
                        EXPECT_NEAR(rd(i), dv(i), 1e-5f) << "operation " << so;
                        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(rb(i, j), B(i, j), 1e-4f) << "operation " << so;
                    }
                }
            for (int a = 0; a < 3; ++a) {
                const float d = out[static_cast<std::size_t>(a)] - pin[static_cast<std::size_t>(a)];
                EXPECT_NEAR(d - std::round(d), 0.f, 1e-4f);
            }
            ++sites;
        }
    }
    EXPECT_EQ(number, 230);
    EXPECT_GT(sites, 1700);
}
