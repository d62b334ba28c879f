// Hermann–Mauguin symbol interpreter. The generation works in integer
// translations of 1/24 of the cell edges so that closure and origin
// shifts stay exact; reals appear only in the stored result.
#include "core/crystal/SpaceGroupSymbol.h"

#include "core/crystal/OperatorText.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/crystal/Seminvariants.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/util/Errors.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/SpaceGroupList.h"
#include "core/util/Text.h"

namespace vek {

namespace {

std::string& LastMessage() {
    static std::string m;
    return m;
}

// The message routine of the symmetry code: a boxed block in the listing;
// the text is kept for the caller's dialog.
void ShowSymmetryError(const std::string& text) {
    LastMessage() = text;
    ShowMessage("ERROR", text, MessageKinds.MsgError);
}


const char* const kCubicSet[24] = {"x,y,z",   "x,-y,-z",  "-x,y,-z", "-x,-y,z", "z,x,y",    "-z,x,-y",
                                   "-z,-x,y", "z,-x,-y",  "y,z,x",   "-y,-z,x", "y,-z,-x",  "-y,z,-x",
                                   "-y,-x,-z", "y,-x,z",  "-y,x,z",  "y,x,-z",  "-x,-z,-y", "-x,z,y",
                                   "x,z,-y",  "x,-z,y",   "-z,-y,-x", "z,y,-x", "z,-y,x",   "-z,y,x"};
const char* const kHexSet[12] = {"x,y,z",   "x-y,x,z",   "-y,x-y,z",  "-x,-y,z", "-x+y,-x,z",  "y,-x+y,z",
                                 "y,x,-z", "x,x-y,-z", "x-y,-y,-z", "-y,-x,-z", "-x,-x+y,-z", "-x+y,y,-z"};

const std::vector<std::vector<int>>& Blocks() {
    static const std::vector<std::vector<int>> b = [] {
        std::vector<std::vector<int>> v = {
            {1}, {1, -2}, {1, -3}, {1, -4}, {1, 2}, {1, 3}, {1, 4}, {1, 2, -3, -4}, {1, 3, -2, -4}, {1, 4, -2, -3},
            {1, 4, 2, 3}, {1, 4, -15, -14}, {1, 4, 15, 14}, {1, 4, 15, 14, -2, -3, -13, -16},
            {1, 4, 2, 3, -13, -16, -14, -15}, {1, 4, 13, 16, -2, -3, -14, -15}, {1, 4, 2, 3, 13, 16, 14, 15},
            {1, 3, 5}, {1, 3, 5, -9, -11, -7}, {1, 3, 5, -10, -8, -12}, {1, 3, 5, 9, 11, 7}, {1, 3, 5, 10, 8, 12},
            {1, 3, 5, -4, -2, -6}, {1, 4, 3, 5, 2, 6}, {1, 4, 3, 5, 2, 6, -9, -11, -7, -10, -8, -12},
            {1, 3, 5, 10, 8, 12, -9, -11, -7, -4, -2, -6}, {1, 3, 5, 9, 11, 7, -10, -8, -12, -4, -2, -6},
            {1, 4, 3, 5, 2, 6, 9, 11, 7, 10, 8, 12}, {1, 4, 2, 3, 5, 9, 7, 12, 8, 10, 6, 11}};
        std::vector<int> b30 = v[28], b31 = v[28];
        for (int k : {13, 16, 14, 15, 17, 21, 19, 24, 20, 22, 18, 23}) {
            b30.push_back(-k);
            b31.push_back(k);
        }
        v.push_back(b30);
        v.push_back(b31);
        return v;
    }();
    return b;
}

struct PointGroupEntry {
    int code, block, gen[3];
};
const PointGroupEntry kPointGroups[45] = {
    {111, 1, {1, 0, 0}},     {711, 2, {2, 0, 0}},    {171, 3, {2, 0, 0}},    {117, 4, {2, 0, 0}},
    {211, 5, {2, 0, 0}},     {121, 6, {2, 0, 0}},    {112, 7, {2, 0, 0}},    {277, 8, {3, 4, 0}},
    {727, 9, {3, 4, 0}},     {772, 10, {3, 4, 0}},   {222, 11, {3, 4, 0}},   {-389, 12, {3, 0, 0}},
    {411, 13, {3, 0, 0}},    {477, 14, {5, 7, 0}},   {-373, 15, {5, 3, 0}},  {-328, 16, {5, 3, 0}},
    {422, 17, {3, 5, 0}},    {311, 18, {2, 0, 0}},   {371, 19, {4, 2, 0}},   {317, 20, {4, 2, 0}},
    {321, 21, {4, 2, 0}},    {312, 22, {4, 2, 0}},   {-589, 23, {5, 0, 0}},  {611, 24, {5, 0, 0}},
    {677, 25, {7, 10, 0}},   {-528, 26, {7, 4, 0}},  {-573, 27, {7, 4, 0}},  {622, 28, {7, 10, 0}},
    {231, 29, {2, 5, 0}},    {-363, 30, {14, 5, 0}}, {432, 31, {5, 14, 0}},  {-89, 1, {2, 0, 0}},
    {218, 5, {4, 2, 0}},     {128, 6, {4, 2, 0}},    {119, 7, {4, 2, 0}},    {777, 11, {7, 8, 6}},
    {-289, 18, {5, 0, 0}},   {418, 13, {6, 3, 0}},   {484, 17, {10, 11, 13}}, {-229, 21, {10, 8, 0}},
    {-283, 22, {10, 8, 0}},  {684, 28, {14, 19, 22}}, {618, 24, {8, 5, 0}},  {737, 31, {26, 37, 5}},
    {731, 29, {14, 5, 0}}};

// Translation table (1/24 units), numbers 1..34.
const int kTransTable[34][3] = {{0, 0, 0},   {12, 0, 0},  {0, 12, 0},  {0, 0, 12},  {0, 12, 12}, {12, 0, 12},
                                {12, 12, 0}, {12, 12, 12}, {0, 6, 6},  {6, 0, 6},   {6, 6, 0},   {6, 6, 6},
                                {18, 6, 6},  {0, 0, 4},   {0, 0, 6},   {0, 0, 8},   {0, 0, 12},  {0, 0, 16},
                                {0, 0, 18},  {0, 0, 20},  {18, 6, 0},  {18, 12, 6}, {18, 6, 3},  {18, 6, 9},
                                {0, 18, 0},  {0, 6, 0},   {0, 6, 3},   {6, 0, 0},   {0, 12, 6},  {9, 9, 0},
                                {9, 0, 9},   {0, 9, 9},   {6, 18, 18}, {0, 18, 9}};

// Glide codes by letter (m a b c n d) and direction; systems 1-3 / 4-6.
const int kGlideLow[6][3] = {{1, 1, 1}, {0, 2, 2}, {3, 0, 3}, {4, 4, 0}, {5, 6, 7}, {9, 10, 11}};
const int kGlideHigh[6][3] = {{1, 1, 1}, {2, 0, 0}, {3, 3, 0}, {0, 4, 4}, {7, 5, 8}, {11, 0, 12}};

const int kSpecialOrigins[][2] = {
    {2, 26},      {6, 11},      {5, 15},      {7, 26},      {435, 28},    {603, 1},     {453, 28},    {645, 15},
    {747, 26},    {771, 15},    {2287, 30},   {2383, 32},   {2299, 31},   {1622, 11},   {899, 9},     {1319, 10},
    {1209, 10},   {1749, 11},   {954, 9},     {1601, 11},   {898, 9},     {1221, 10},   {1770, 11},   {955, 9},
    {1307, 10},   {2401, 13},   {2547, 13},   {2421, 13},   {5105, 16},   {7303, 15},   {7205, 15},   {29187, 12},
    {29687, 12},  {31662, 12},  {13721, 21},  {13202, 11},  {13210, 21},  {13691, 22},  {17219, 21},  {17221, 15},
    {17223, 23},  {17227, 13},  {17229, 15},  {17231, 24},  {17721, 24},  {14137, 21},  {14147, 11},  {14164, 21},
    {14170, 21},  {14638, 3},   {14689, 25},  {14692, 26},  {15183, 15},  {15160, 21},  {15185, 13},  {16229, 15},
    {16228, 11},  {16230, 12},  {16729, 15},  {15708, 34},  {17122, 3},   {17149, 3},   {17102, 21},  {17129, 21},
    {17120, 11},  {17148, 11},  {17155, 3},   {17132, 3},   {17135, 21},  {17112, 11},  {17153, 11},  {17131, 11},
    {17603, 3},   {17659, 29},  {17662, 15},  {5204, 14},   {5104, 14},   {5205, 16}};

int SpecialOrigin(int code) {
    int v = 0;
    for (const auto& p : kSpecialOrigins)
        if (p[0] == code) v = p[1]; // a later pair wins
    return v;
}

int CharCode(char c, bool& known) {
    known = true;
    switch (c) {
    case 'm': return -7;
    case 'a': return -6;
    case 'b': return -5;
    case 'c': return -4;
    case 'n': return -3;
    case 'd': return -2;
    case '-': return -1;
    case '/': return 7;
    default:
        if (c >= '0' && c <= '6') return c - '0';
        known = false;
        return 0;
    }
}

int Mod24(int v) {
    v %= 24;
    return v < 0 ? v + 24 : v;
}
Vec3i Mod24(const Vec3i& v) { return {Mod24(v(1)), Mod24(v(2)), Mod24(v(3))}; }
Vec3i MulI(const Mat3i& r, const Vec3i& t) { return r * t; }
Mat3i Neg(const Mat3i& r) {
    Mat3i m;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) m(i, j) = -r(i, j);
    return m;
}

std::string ApplyMinusThreeRule(std::string t) {
    t = Padded(t, 16);
    if (t[4] == '-' && t[5] == '3') t = t.substr(0, 4) + "3" + t.substr(6, 10) + " ";
    return t;
}

// Per-run state of the parser that the entry routines read back.
struct ParseState {
    std::string working; // the text parsed (first letter upper-cased)
    int parserLattice = 0;
};
ParseState gParse;

void ProblemsHandling(const std::string& text) {
    std::string shown = text;
    if (!shown.empty()) shown[0] = UpperCaseCharOf(shown[0]);
    ShowSymmetryError("Problems handling space group symbol:\n" + std::string(Trimmed(shown)) + "\nPlease check it !!!");
}

} // namespace

const std::string& LastSymmetryMessage() { return LastMessage(); }

void NormaliseSymbolText(std::string& symbol16) {
    std::string t = Padded(symbol16, 16);
    LowerCase(t);
    symbol16 = ApplyMinusThreeRule(t);
}

void DetectRhombohedralAxes(std::string_view symbol, const float cell[6], int& flag) {
    const std::size_t b = symbol.find_first_not_of(' ');
    if (b == std::string_view::npos) return;
    const char c = symbol[b];
    if ((c == 'r' || c == 'R') && std::fabs(cell[1] - cell[2]) < 0.1f && std::fabs(cell[4] - cell[5]) < 0.1f) flag = 1;
}

void ParseSpaceGroupSymbol(int originShiftFlag, const Vec3i& callerShift, int& status) {
    status = 0;
    auto& S = SymmetryData;
    std::string text = Padded(S.symbol, 16);
    LowerCase(text);
    text = ApplyMinusThreeRule(text);
    gParse.working = text;

    int code[4][5] = {}; // code[d][p], d 1..3, p 1..4
    int axisCode[4] = {0, 1, 1, 1};
    int system = 2;
    static const std::string kLat = "pabcfir";
    const std::size_t lp = kLat.find(text[0]);
    const int lat = lp == std::string::npos ? 0 : static_cast<int>(lp) + 1;
    gParse.parserLattice = lat;

    // Tokens: three directions of at most four characters.
    int d = 1, p = 1;
    for (std::size_t k = 2; k < 16; ++k) {
        const char c = text[k];
        if (c == ' ') {
            ++d;
            p = 1;
            continue;
        }
        bool known = false;
        const int v = CharCode(c, known);
        if (!known || d > 3 || p > 4) {
            ProblemsHandling(text);
            status = -1;
            return;
        }
        code[d][p] = v;
        ++p;
        if (c == '3' || c == '6') system = 5;
    }
    if (code[1][1] == 4 || (code[1][1] == -1 && code[1][2] == 4)) system = 4;
    if (code[2][1] == 3) system = 6;
    else if (code[2][1] == 0 && code[1][1] == 1) system = 1;
    else if (code[1][1] == -1 && code[1][2] == 1) system = 1;
    else if (system == 2) {
        if (code[2][1] == 0) {
            // Short monoclinic symbol: unique axis b.
            for (int q = 1; q <= 4; ++q) {
                code[2][q] = code[1][q];
                code[1][q] = 0;
                code[3][q] = 0;
            }
            code[1][1] = 1;
            code[3][1] = 1;
        } else if (code[1][1] != 1 && code[2][1] != 1 && code[3][1] != 1) {
            system = 3;
        }
    }
    for (int dd = 1; dd <= 3; ++dd) {
        if (code[dd][1] != 0) axisCode[dd] = code[dd][1];
        if (code[dd][1] == -1) axisCode[dd] = -code[dd][2];
        if (code[dd][1] < -1) {
            axisCode[dd] = 7;
            code[dd][4] = code[dd][1];
            code[dd][1] = 1;
        }
        if (code[dd][2] == 7) {
            code[dd][4] = code[dd][3];
            code[dd][3] = 7;
            code[dd][2] = 0;
        }
    }
    // Only a glide or mirror letter may stand in the last place of a direction.
    for (int dd = 1; dd <= 3; ++dd)
        if (code[dd][4] != 0 && (code[dd][4] < -7 || code[dd][4] > -2)) {
            ProblemsHandling(text);
            status = -1;
            return;
        }
    const bool pair = code[3][1] == 2 && (code[2][1] == 2 || code[2][1] == 3);

    // Point group.
    const int pgCode = axisCode[1] * 100 + axisCode[2] * 10 + axisCode[3] + code[1][3] + code[2][3] + code[3][3];
    int entry = 0;
    for (int e = 1; e <= 45; ++e)
        if (kPointGroups[e - 1].code == pgCode) {
            entry = e;
            break;
        }
    if (entry == 0) {
        ProblemsHandling(text);
        status = -1;
        return;
    }
    const PointGroupEntry& pg = kPointGroups[entry - 1];
    const std::vector<int>& block = Blocks()[static_cast<std::size_t>(pg.block - 1)];
    const bool centroEntry = entry >= 32;
    std::vector<Mat3i> R;
    for (int mnum : block) {
        const Mat3i m = TripletMatrix(system == 5 ? kHexSet[std::abs(mnum) - 1] : kCubicSet[std::abs(mnum) - 1]);
        R.push_back(mnum < 0 ? Neg(m) : m);
    }
    if (centroEntry) {
        const std::size_t n = R.size();
        for (std::size_t i = 0; i < n; ++i) R.push_back(Neg(R[i]));
    }
    const int m = static_cast<int>(R.size());

    // Multiplication table of the point operations.
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= m; ++j) {
            const Mat3i prod = R[static_cast<std::size_t>(i - 1)] * R[static_cast<std::size_t>(j - 1)];
            int k = 0;
            for (int q = 1; q <= m; ++q)
                if (R[static_cast<std::size_t>(q - 1)] == prod) k = q;
            if (k == 0) {
                WriteListing(" Programming error in ParseSpaceGroupSymbol: operation table not closed");
                throw ProcedureError("Programming error in ParseSpaceGroupSymbol: operation table not closed for " +
                                     std::string(Trimmed(text)));
            }
            S.productTable[static_cast<std::size_t>((j - 1) * 48 + (i - 1))] = k;
        }
    auto product = [&](int i, int j) { return S.productTable[static_cast<std::size_t>((j - 1) * 48 + (i - 1))]; };

    // Space-group code of the special origins.
    int sgCode = 0;
    if (system == 3)
        sgCode = 49 * code[1][4] + 7 * code[2][4] + code[3][4] + 400 * lat + 399;
    else if (system == 5)
        sgCode = code[1][2] + code[2][1] + code[3][1] + 100 * entry + 3000;
    else if (system >= 4)
        sgCode = 5 * code[1][4] + code[2][4] + 2 * code[2][2] + 4 * code[1][2] + 100 * lat + 1000 * pg.block +
                 25 * ((code[3][4] + 7) / 2) + 42;
    if (entry == 11) sgCode = 2 * code[2][2] + 4 * code[1][2] + code[3][2];

    // Generator translation slots.
    int slots[4] = {0, 1, 1, 1};
    int filled = 0;
    for (int dd = 1; dd <= 3; ++dd) {
        const int L = code[dd][4];
        if (L == 0) continue;
        const int li = L + 7; // m 0, a 1, b 2, c 3, n 4, d 5
        if (filled < 3) slots[++filled] = system <= 3 ? kGlideLow[li][dd - 1] : kGlideHigh[li][dd - 1];
        if (entry == 30 && dd == 3 && L == -2) slots[filled] = 13;
    }
    if (filled < 2) {
        auto push = [&](int v) {
            if (filled < 3) slots[++filled] = v;
        };
        if (axisCode[1] == 2) {
            const int s = code[1][2];
            push(system == 6 ? 5 * s + 1 : s + 1);
        }
        if (axisCode[2] == 2) {
            const int s = code[2][2];
            push(system <= 3 ? 2 * s + 1 : system == 6 ? 5 * s + 1 : s + 1);
        }
        if (axisCode[3] == 2) {
            const int s = code[3][2];
            push(system <= 3 ? 3 * s + 1 : system == 6 ? 5 * s + 1 : s + 1);
        }
        const int n = axisCode[1];
        if ((n == 3 || n == 4 || n == 6) && code[1][2] > 0) {
            const int s = code[1][2];
            push(10 * s / n - 2 * s / n + 13);
        }
    }
    if (entry == 31) {
        const int g = code[1][2];
        slots[3] = ((10 * g - 42) * g + (lat % 5) + 43) * g + 7 * (g / 2) + g / 3 + 1;
    }

    std::vector<Vec3i> t(static_cast<std::size_t>(m) + 1, Vec3i(0, 0, 0));
    std::vector<bool> known(static_cast<std::size_t>(m) + 1, false);
    known[1] = true;
    Vec3i shift(0, 0, 0);
    auto T = [](int n) { return Vec3i(kTransTable[n - 1][0], kTransTable[n - 1][1], kTransTable[n - 1][2]); };
    int generators = 0;
    for (int l = 1; l <= 3; ++l) {
        if (slots[l] <= 0 || slots[l] > 34) {
            ShowSymmetryError("Problematic Space Group Symbol: " + std::string(Trimmed(S.symbol)) + " !!!");
            status = -1;
            return;
        }
        const int gp = pg.gen[l - 1];
        if (gp == 0) continue;
        ++generators;
        Vec3i tv = T(slots[l]);
        if (l == 2 && pair) tv = system == 6 ? tv + T(slots[3]) : tv - T(slots[3]);
        t[static_cast<std::size_t>(gp)] = Mod24(tv);
        known[static_cast<std::size_t>(gp)] = true;
        if (!pair && system < 4 && lat != 5) {
            const Vec3i g = t[static_cast<std::size_t>(gp)];
            shift = shift + Vec3i(g(1) / 2, g(2) / 2, g(3) / 2);
        }
    }
    // Closure: translations of the products of listed operators.
    for (bool changed = true; changed;) {
        changed = false;
        for (int a = 1; a <= m; ++a) {
            if (!known[static_cast<std::size_t>(a)]) continue;
            for (int b = 1; b <= m; ++b) {
                if (!known[static_cast<std::size_t>(b)]) continue;
                const int k = product(a, b);
                if (known[static_cast<std::size_t>(k)]) continue;
                t[static_cast<std::size_t>(k)] =
                    Mod24(MulI(R[static_cast<std::size_t>(a - 1)], t[static_cast<std::size_t>(b)]) + t[static_cast<std::size_t>(a)]);
                known[static_cast<std::size_t>(k)] = true;
                changed = true;
            }
        }
    }
    for (int k = 1; k <= m; ++k)
        if (!known[static_cast<std::size_t>(k)]) {
            WriteListing(" Programming error in ParseSpaceGroupSymbol: generators do not close");
            throw ProcedureError("Programming error in ParseSpaceGroupSymbol: generators of " +
                                 std::string(Trimmed(text)) + " do not generate the point group");
        }

    // Origin.
    if (originShiftFlag == 1) {
        shift = callerShift;
        std::string st = "( origin shift =";
        for (int a = 1; a <= 3; ++a) {
            const int c = Mod24(shift(a));
            if (c == 0) st += "  0  ";
            else {
                char buf[16];
                const int q = 24 / c;
                std::snprintf(buf, sizeof buf, q >= 10 ? "1/%2d " : "1/%1d  ", q);
                st += buf;
            }
        }
        S.originShiftText = st + ")";
    }
    if (const int so = SpecialOrigin(sgCode)) shift = shift + T(so);
    S.originShift = shift;
    for (int k = 1; k <= m; ++k) {
        auto& tk = t[static_cast<std::size_t>(k)];
        tk = Mod24(tk + MulI(R[static_cast<std::size_t>(k - 1)], shift) - shift);
    }
    // Centred lattices: the representative with the smallest component sum.
    if (lat >= 2 && lat <= 6) {
        std::vector<Vec3i> cv;
        if (lat == 2) cv = {{0, 12, 12}};
        else if (lat == 3) cv = {{12, 0, 12}};
        else if (lat == 4) cv = {{12, 12, 0}};
        else if (lat == 5) cv = {{0, 12, 12}, {12, 0, 12}, {12, 12, 0}};
        else cv = {{12, 12, 12}};
        for (int k = 1; k <= m; ++k) {
            Vec3i best = t[static_cast<std::size_t>(k)];
            for (const Vec3i& c : cv) {
                const Vec3i cand = Mod24(t[static_cast<std::size_t>(k)] + c);
                if (cand(1) + cand(2) + cand(3) < best(1) + best(2) + best(3)) best = cand;
            }
            t[static_cast<std::size_t>(k)] = best;
        }
    }
    gParse.working[0] = UpperCaseCharOf(gParse.working[0]);
    ChooseSeminvariantClass(entry, system, lat);
    S.crystalSystem = system;
    S.generatorCount = generators;

    const int count = centroEntry ? m / 2 : m;
    if (centroEntry) {
        // Every operator of the first half must meet its negated rotation
        // with the same translation (modulo the lattice) in the second.
        static const Vec3i kNone(0, 0, 0);
        std::vector<Vec3i> cent = {kNone};
        if (lat == 2) cent.push_back({0, 12, 12});
        else if (lat == 3) cent.push_back({12, 0, 12});
        else if (lat == 4) cent.push_back({12, 12, 0});
        else if (lat == 5) cent.insert(cent.end(), {{0, 12, 12}, {12, 0, 12}, {12, 12, 0}});
        else if (lat == 6) cent.push_back({12, 12, 12});
        else if (lat == 7) cent.insert(cent.end(), {{16, 8, 8}, {8, 16, 16}});
        for (int i = 1; i <= count; ++i) {
            bool found = false;
            const Mat3i negR = Neg(R[static_cast<std::size_t>(i - 1)]);
            for (int j = 1; j <= m && !found; ++j) {
                if (R[static_cast<std::size_t>(j - 1)] != negR) continue;
                for (const Vec3i& c : cent)
                    if (Mod24(t[static_cast<std::size_t>(j)] + c) == t[static_cast<std::size_t>(i)]) found = true;
            }
            if (!found) {
                WriteListing(" Programming error in ParseSpaceGroupSymbol: centre not at the origin");
                throw ProcedureError("Programming error in ParseSpaceGroupSymbol: centre of " +
                                     std::string(Trimmed(text)) + " not at the origin");
            }
        }
    }
    S.opCount = count;
    S.centro = centroEntry ? 1 : 0;
    for (int k = 1; k <= count; ++k) {
        S.rot(k) = R[static_cast<std::size_t>(k - 1)];
        const Vec3i& tk = t[static_cast<std::size_t>(k)];
        S.trans(k) = Vec3f(tk(1) / 24.f, tk(2) / 24.f, tk(3) / 24.f);
    }
    CompactSymmetryRotations();
    S.trigonalMarker = (text[2] == '3' || (text[2] == '-' && text[3] == '3')) ? 1 : 0;
}

void SetRhombohedralAxesGroup() {
    auto& S = SymmetryData;
    std::string u = Padded(S.symbol, 16);
    for (char& c : u) c = UpperCaseCharOf(c);
    const int len = LastNonBlank(u);
    const std::string head = u.substr(0, 4);
    std::vector<Mat3i> ops = {TripletMatrix("x,y,z"), TripletMatrix("z,x,y"), TripletMatrix("y,z,x")};
    std::vector<Vec3f> tr(3, Vec3f(0, 0, 0));
    const Vec3f half(0.5f, 0.5f, 0.5f);
    if (head == "R -3") {
        S.centro = 1;
        if (len != 4) {
            for (const char* s : {"-y,-x,-z", "-x,-z,-y", "-z,-y,-x"}) {
                ops.push_back(TripletMatrix(s));
                tr.push_back(u.substr(0, 6) == "R -3 C" ? half : Vec3f(0, 0, 0));
            }
        }
        StoreSeminvariantClass(12);
        S.seminvariantText = " h k lh+k+l=2n  ";
    } else {
        S.centro = 0;
        const bool r32 = u.substr(0, 5) == "R 3 2";
        if (len != 3) {
            for (const char* s : {"y,x,z", "x,z,y", "z,y,x"}) {
                const Mat3i mm = TripletMatrix(s);
                ops.push_back(r32 ? Neg(mm) : mm);
                tr.push_back(u.substr(0, 5) == "R 3 C" ? half : Vec3f(0, 0, 0));
            }
        }
        if (r32) {
            StoreSeminvariantClass(12);
            S.seminvariantText = " h k lh+k+l=2n  ";
        } else {
            StoreSeminvariantClass(13);
            S.seminvariantText = " h k lh+k+l= 0  ";
            // h+k+l = 0: the components must vanish together.
            for (int k = 1; k <= 9; ++k) S.seminvariantMatrix(k) = 0;
            S.seminvariantMatrix(1) = S.seminvariantMatrix(2) = S.seminvariantMatrix(3) = 1;
            S.seminvariantRows = Mat3i::FromRows(1, 1, 1, 0, 0, 0, 0, 0, 0);
        }
    }
    S.opCount = static_cast<int>(ops.size());
    for (int k = 1; k <= S.opCount; ++k) {
        S.rot(k) = ops[static_cast<std::size_t>(k - 1)];
        S.trans(k) = tr[static_cast<std::size_t>(k - 1)];
    }
    S.crystalSystem = 7;
    S.trigonalMarker = 1;
    S.generatorCount = S.opCount > 3 ? 2 : 1;
    gParse.parserLattice = 7;
    CompactSymmetryRotations();
}

namespace {

// Steps shared by both entries after the parse: lattice type,
// multiplicity, class, counts, the real-valued record and the expansion.
bool FinishOperators() {
    auto& S = SymmetryData;
    static const std::string kLetters = "pabcifr";
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(S.symbol[0])));
    const std::size_t lp = kLetters.find(letter);
    if (lp == std::string::npos) {
        // Formerly a fatal stop: reported as an error of the procedure.
        ShowSymmetryError("Unknown lattice letter in space group symbol: " + S.SymbolTrimmed());
        return false;
    }
    latticeType = static_cast<int>(lp) + 1;
    static const float kMult[7] = {1, 2, 2, 2, 2, 4, 3};
    S.latticeMultiplicity = kMult[latticeType - 1];
    bool firstRowZ = false, firstRowY = false, unmixedXY = false;
    for (int k = 1; k <= S.opCount; ++k) {
        const auto& c = S.compactRot(k);
        if (std::abs(c[0]) == 3 || std::abs(c[1]) == 3) firstRowZ = true;
        if (std::abs(c[0]) == 2 || std::abs(c[1]) == 2) firstRowY = true;
        if (k > 1 && std::abs(c[0]) == 1 && c[1] == 0 && std::abs(c[2]) == 2 && c[3] == 0) unmixedXY = true;
    }
    if (latticeType == 7 && firstRowZ) S.latticeMultiplicity = 1;
    if (firstRowZ) {
        if (latticeType == 7) {
            S.symmetryClass = 7;
            latticeType = 1;
        } else {
            S.symmetryClass = 8;
        }
    } else if (firstRowY) {
        if (S.opCount == 4 || S.opCount == 8) S.symmetryClass = 4;
        else if (S.opCount == 1) S.symmetryClass = 5;
        else S.symmetryClass = unmixedXY ? 6 : 5;
    } else {
        S.symmetryClass = std::min(S.opCount, 3);
    }
    const int pointOps = (S.centro + 1) * S.opCount;
    S.generalPositionCount = static_cast<int>(S.latticeMultiplicity) * pointOps;
    S.equivalentPositionFactor = static_cast<float>(S.centro + 1) * S.latticeMultiplicity;
    S.savedOpCount = S.opCount;
    S.savedCentro = S.centro;
    return true;
}

void FillRealRecordAndExpand() {
    auto& S = SymmetryData;
    auto& M = SymmetryMatrices;
    M.cenVectors.fill(Vec3f(0, 0, 0));
    S.centringVectors.fill(Vec3f(0, 0, 0));
    const float h = 0.5f;
    switch (latticeType) {
    case 2: M.cenCount = 2; M.cenVectors(2) = {0, h, h}; break;
    case 3: M.cenCount = 2; M.cenVectors(2) = {h, 0, h}; break;
    case 4: M.cenCount = 2; M.cenVectors(2) = {h, h, 0}; break;
    case 5: M.cenCount = 2; M.cenVectors(2) = {h, h, h}; break;
    case 6: M.cenCount = 4; M.cenVectors(2) = {0, h, h}; M.cenVectors(3) = {h, 0, h}; M.cenVectors(4) = {h, h, 0}; break;
    case 7: M.cenCount = 3; M.cenVectors(2) = {0.333333f, 0.666667f, 0.666667f}; M.cenVectors(3) = {0.666667f, 0.333333f, 0.333333f}; break;
    default: M.cenCount = 1; break;
    }
    for (int c = 2; c <= 4; ++c) S.centringVectors(c) = M.cenVectors(c);
    if (latticeType == 7) {
        S.centringVectors(2) = {0.6666f, 0.3333f, 0.3333f};
        S.centringVectors(3) = {0.3333f, 0.6666f, 0.6666f};
    }
    RotationMatricesFromCompact();
    ExpandOperatorList();
    spaceGroupReady = 1;
}

void WarnFourierWholeCell() {
    WriteListing(" WARNING: space group not found in the table file; Fourier map limits set to the whole cell");
}

} // namespace

void InterpretSpaceGroupSymbol(int& status) {
    auto& S = SymmetryData;
    status = 0;
    // 1. Normalisation; the stored symbol is the lower-cased designation.
    std::string stored = Padded(S.symbol, 16);
    LowerCase(stored);
    std::string work = ApplyMinusThreeRule(stored);
    // 2. Designation look-up in the space-group list.
    int lookStatus = 0;
    std::string looked = work;
    LookupSpaceGroupText(looked, lookStatus);
    looked = Padded(looked, 16);
    S.spaceGroupNumber = SpaceGroupId.SpaceGroupNumber;
    S.spaceGroupTableLines = SpaceGroupId.SpaceGroupCode;
    // A designation by number takes the list's spelling as the symbol.
    std::string designation = stored;
    {
        const std::string tr(Trimmed(stored));
        bool numeric = !tr.empty();
        for (char c : tr) numeric = numeric && (IsDigit(c) || c == ' ');
        if (numeric) designation = looked;
    }
    S.symbol = ApplyMinusThreeRule(looked);
    // 3.
    metricMarker = -1;
    S.originShift = Vec3i(0, 0, 0);
    // 4.
    int st = 0;
    if (S.rhombohedralAxes == 1) SetRhombohedralAxesGroup();
    else ParseSpaceGroupSymbol(0, Vec3i(0, 0, 0), st);
    if (st < 0 || lookStatus < 0) {
        S.symbol = designation;
        if (st == 0) ShowSymmetryError("Problems handling space group symbol:\n" + S.SymbolTrimmed() + "\nPlease check it !!!");
        status = -1;
        return;
    }
    // 5.-8.
    const bool finished = FinishOperators();
    S.symbol = designation;
    if (!finished) {
        status = -1;
        return;
    }
    // 9.
    if (metricMarker <= 0) SetupCellMetric();
    // 10.
    S.centroPlusOne = static_cast<float>(S.centro + 1);
    S.oneMinusCentro = static_cast<float>(1 - S.centro);
    // 11.-12. Number and limits from the table file.
    const SpaceGroupTableResult tab = FillSpaceGroupTable(S.symbol);
    S.spaceGroupNumber = tab.number;
    S.spaceGroupTableLines = tab.number > 0 ? tab.lineCount : 0;
    S.spaceGroupTable = tab.table;
    S.spaceGroupTableUsed = tab.used;
    if (tab.number > 0) {
        const auto& t = tab.table;
        for (int a = 0; a < 3; ++a) {
            S.pattersonLimits(a + 1) = t[static_cast<std::size_t>(2 * a)];
            S.pattersonLimits(a + 4) = t[static_cast<std::size_t>(2 * a + 1)];
        }
        int planes = 0;
        for (int k = 6; k < 12; ++k) planes += static_cast<int>(t[static_cast<std::size_t>(k)]);
        const std::size_t f = static_cast<std::size_t>(12 + 5 * planes);
        if (tab.lineCount >= 2 && f + 6 <= t.size() && t[f] != 9.9f) {
            for (int a = 0; a < 3; ++a) {
                S.fourierLimits(a + 1) = t[f + static_cast<std::size_t>(2 * a)];
                S.fourierLimits(a + 4) = t[f + static_cast<std::size_t>(2 * a + 1)];
            }
        } else {
            S.fourierLimits = S.pattersonLimits;
        }
    } else {
        float lim[6];
        DefaultPattersonLimits(S.crystalSystem, lim);
        for (int k = 0; k < 6; ++k) S.pattersonLimits(k + 1) = lim[k];
        // The Patterson box covers half the cell; a Fourier map needs the whole.
        for (int k = 1; k <= 3; ++k) {
            S.fourierLimits(k) = 0.f;
            S.fourierLimits(k + 3) = 1.f;
        }
        WarnFourierWholeCell();
    }
    // 13.-14.
    FillRealRecordAndExpand();
}

void DeriveSymmetryOperators(int originShiftFlag, const Vec3i& originShift, int& status) {
    auto& S = SymmetryData;
    status = 0;
    metricMarker = -1;
    int st = 0;
    if (S.rhombohedralAxes == 1) SetRhombohedralAxesGroup();
    else ParseSpaceGroupSymbol(originShiftFlag, originShift, st);
    if (st < 0) {
        status = -1;
        return;
    }
    if (!FinishOperators()) {
        status = -1;
        return;
    }
    S.centroPlusOne = static_cast<float>(S.centro + 1);
    S.oneMinusCentro = static_cast<float>(1 - S.centro);
    FillRealRecordAndExpand();
}

} // namespace vek
