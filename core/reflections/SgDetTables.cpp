#include "core/reflections/SgDetTables.h"

#include <array>

#include "core/util/Text.h"

namespace vek {

ReflectionConditionTablesBlock ReflectionConditionTables;

namespace {

struct GroupEntry {
    int system, lattice, part, number;
};
constexpr GroupEntry kGroupEntries[] = {
#include "core/reflections/SgDetGroupNumbers.inc"
};

const char* const kZoneLabels[kZoneCount] = {" 0  0  l", " 0  k  0", " h  0  0", " 0  k  l", " h  0  l",
                                              " h  k  0", " h  k  l", " h  h  0", " h -h  l", " h  h  l",
                                              " h  h  h", " h  k  h", " h  k  k"};

const char* const kConditions[kZoneCount][kZoneConditions] = {
    {"l=2n", "l=4n", "l=3n", "l=6n", "", "", "", ""},
    {"k=2n", "k=4n", "", "", "", "", "", ""},
    {"h=2n", "h=4n", "", "", "", "", "", ""},
    {"k=2n", "l=2n", "k=2n,l=2n", "k+l=2n", "k=2n,l=2n,k+l=4n", "", "", ""},
    {"h=2n", "l=2n", "h=2n,l=2n", "h+l=2n", "h=2n,l=2n,h+l=4n", "", "", ""},
    {"h=2n", "k=2n", "h=2n,k=2n", "h+k=2n", "h=2n,k=2n,h+k=4n", "", "", ""},
    {"h+k=2n", "k+l=2n", "h+l=2n", "h+k+l=2n", "(h+k,k+l,h+l)=2n", "-h+k+l=3n", "h-k+l=3n", "h-k=3n"},
    {"h=2n", "", "", "", "", "", "", ""},
    {"l=2n", "h+l=3n", "l=2n,h+l=3n", "-h+l=3n", "l=2n,-h+l=3n", "", "", ""},
    {"l=2n", "l=2n,2h+l=4n", "l=3n", "h+l=2n", "h=2n,l=2n", "", "", ""},
    {"h=2n", "", "", "", "", "", "", ""},
    {"k=2n", "k=2n,2h+k=4n", "k=3n", "h+k=2n", "h=2n,k=2n", "", "", ""},
    {"h=2n", "h=2n,2k+h=4n", "h=3n", "h+k=2n", "h=2n,k=2n", "", "", ""},
};

const char* const kSymOpLabelTexts[kSymOpLabels] = {
    "  21 _ _", "  42 _ _", "  41,43 - -", "  _ 21 _", "  _ 42 _", "  _ 41,43 _", "  _ _ 21", "  _ _ 42",
    "  _ _ 41,43", "  _ _ 63", "  _ _ 61,65", "  _ _ 31,32,62,64", "  a _ _", "  b _ _", "  c _ _", "  n _ _",
    "  d _ _", "  _ a _", "  _ b _", "  _ c _", "  _ n _", "  _ d _", "  _ _ a", "  _ _ b",
    "  _ _ c", "  _ _ n", "  _ _ d", "   c", "   d", "   a,n", "   b,n", "   c,n",
    "  Primitive", "  A lattice", "  B lattice", "  C lattice", "  I lattice", "  F lattice",
    "  R (obv.) lattice", "  R (rev.) lattice", "  H lattice", "  ______", "  _ _ a,b", "", "",
    "  P _ c", "  R (obv.) _ c", "  R (rev.) _ c"};

const char* const kLatticeLetters[8] = {" P ", " A ", " B ", " C ", " I ", " F ", " R ", " H "};

const char* const kSymbolPartTexts[kSymbolParts] = {
    "_ 1 1", "1 _ 1", "1 1 _", "1 a 1", "1 1 a", "b 1 1", "1 1 b", "c 1 1", "1 c 1", "n 1 1",
    "1 n 1", "1 1 n", "_ d d", "d _ d", "d d _", "d d d", "21 1 1", "1 21 1", "1 1 21", "21/b 1 1",
    "21/c 1 1", "21/n 1 1", "1 21/a 1", "1 21/c 1", "1 21/n 1", "1 1 21/a", "1 1 21/b", "1 1 21/n", "_ _ _", "21 _ _",
    "_ 21 _", "_ _ 21", "21 21 _", "21 _ 21", "_ 21 21", "21 21 21", "_ a _", "_ _ a", "b _ _", "_ _ b",
    "c _ _", "_ c _", "n _ _", "_ n _", "_ _ n", "b a _", "b c _", "b n _", "c a _", "c c _",
    "c n _", "n a _", "n c _", "n n _", "b _ a", "b _ b", "b _ n", "c _ a", "c _ b", "c _ n",
    "n _ a", "n _ b", "n _ n", "_ a a", "_ a b", "_ a n", "_ c a", "_ c b", "_ c n", "_ n a",
    "_ n b", "_ n n", "b a a", "b a b", "b a n", "b c a", "b c b", "b c n", "b n a", "b n b",
    "b n n", "c a a", "c a b", "c a n", "c c a", "c c b", "c c n", "c n a", "c n b", "c n n",
    "n a a", "n a b", "n a n", "n c a", "n c b", "n c n", "n n a", "n n b", "n n n", "(bc) _ _",
    "_ (ac) _", "_ _ (ab)", "(bc) a _", "(bc) _ a", "(bc) a a", "b (ac) _", "_ (ac) b", "b (ac) b", "c _ (ab)", "_ c (ab)",
    "c c (ab)", "_ 21 _", "41 _ _", "42 _ _", "41 21 c", "42 21 c", "42/n _ _", "41/a _ _", "_ _ d", "_ d d",
    "d _ d", "d d _", "d d d", "a _ d", "_ c d", "a c d", "31 _ _", "61 _ _", "62 _ _", "63 _ _",
    "(obv) _ _", "(rev) _ _", "(obv) _ c", "(rev) _ c", "n n c", "n c c", "n b c", "n b _", "n _ c", "_ n c",
    "_ c c", "_ b c", "_ b _", "_ 21 c", "_ _ c", "41 21 _", "42 21 _", "_  _", "_  c", "d  _ _",
    "d  _ c", "_  _ c", "a  _ d", "a  _ _", "1"};

const char* const kLaueClassNameTexts[kLaueClassNames] = {" 4/m",    " 4/m m m", " -3",  " -3 m 1",  " -3 1 m",
                                                       " 6/m",    " 6/m m m", " m -3", " m -3 m", " 1 2/m 1",
                                                       " m m m",  " -1",      " 2/m 1 1", " 1 1 2/m"};

} // namespace

void FillReflectionConditionTables() {
    auto& t = ReflectionConditionTables;
    for (int z = 1; z <= kZoneCount; ++z) {
        t.ZoneLabel(z) = Padded(kZoneLabels[z - 1], 8);
        for (int c = 1; c <= kZoneConditions; ++c) t.ZoneCondition(z)(c) = Padded(kConditions[z - 1][c - 1], 18);
    }
    for (int i = 1; i <= kSymOpLabels; ++i) t.SymOpLabel(i) = Padded(kSymOpLabelTexts[i - 1], 18);
    for (int i = 1; i <= 8; ++i) t.LatticeLetter(i) = kLatticeLetters[i - 1];
    for (int i = 1; i <= kSymbolParts; ++i) t.ExtinctionSymbolPart(i) = Padded(kSymbolPartTexts[i - 1], 16);
    for (int i = 1; i <= kLaueClassNames; ++i) t.LaueClassName(i) = Padded(kLaueClassNameTexts[i - 1], 12);
    // Reflection-class factors: every entry 1.0 but these (class, system,
    // Laue class, value); a class given as "same as" takes the entries of
    // the class named.
    t.ClassFactors.fill(1.0f);
    struct Entry {
        int c, s, d;
        float v;
    };
    static constexpr Entry kEntries[] = {
        {1, 1, 1, 1.6667f}, {1, 2, 1, 1.6667f}, {1, 3, 1, 1.6667f}, {1, 4, 1, 2.8f}, {1, 5, 1, 3.3333f},
        {1, 6, 1, 3.0f}, {1, 7, 1, 3.0f}, {1, 5, 2, 5.6f}, {1, 6, 2, 5.0f}, {1, 7, 2, 5.3333f}, {1, 8, 2, 1.6667f},
        {1, 6, 3, 5.0f}, {1, 6, 4, 5.0f}, {1, 6, 5, 8.4f},
        {2, 1, 1, 1.6667f}, {2, 2, 1, 1.6667f}, {2, 3, 1, 1.6667f}, {2, 4, 1, 2.8f}, {2, 5, 1, 1.3333f},
        {2, 7, 1, 3.0f}, {2, 5, 2, 2.4f}, {2, 6, 2, 1.6667f}, {2, 7, 2, 5.3333f}, {2, 8, 2, 1.6667f},
        {2, 6, 3, 1.6667f}, {2, 6, 4, 1.6667f}, {2, 6, 5, 2.8f},
        {4, 3, 1, 1.6667f}, {4, 4, 1, 2.6667f}, {4, 5, 1, 1.3333f}, {4, 7, 1, 1.5f}, {4, 5, 2, 1.2f},
        {4, 7, 2, 1.3333f}, {4, 6, 4, 1.6667f}, {4, 6, 5, 1.6f},
        {5, 2, 1, 1.6667f}, {5, 4, 1, 2.6667f}, {5, 7, 1, 1.5f}, {5, 5, 2, 1.6f}, {5, 7, 2, 1.3333f},
        {5, 6, 3, 1.6667f}, {5, 6, 5, 1.6f},
        {6, 1, 1, 1.6667f}, {6, 4, 1, 2.6667f}, {6, 7, 1, 1.5f}, {6, 5, 2, 1.6f}, {6, 7, 2, 1.3333f},
        {6, 6, 3, 1.6667f}, {6, 6, 5, 1.6f},
        {7, 5, 1, 1.3333f}, {7, 7, 1, 1.5f}, {7, 5, 2, 2.4f}, {7, 6, 2, 1.6667f}, {7, 7, 2, 2.6667f},
        {7, 8, 2, 1.6667f}, {7, 6, 3, 1.6667f}, {7, 6, 4, 1.6667f}, {7, 6, 5, 2.8f},
        {9, 7, 1, 1.5f}, {9, 7, 2, 2.6667f}, {9, 8, 2, 1.6667f},
        {13, 6, 2, 1.6667f}, {13, 6, 3, 1.6667f}, {13, 6, 4, 1.6667f}, {13, 6, 5, 2.8f},
        {15, 7, 1, 3.0f}, {15, 8, 1, 3.0f}, {15, 7, 2, 5.0f}, {15, 8, 2, 5.0f},
        {16, 7, 1, 3.0f}, {16, 7, 2, 5.0f}, {16, 8, 2, 1.6667f},
        {19, 7, 2, 1.6667f}, {19, 8, 2, 1.6667f}, {20, 7, 2, 1.6667f}, {21, 7, 2, 1.6667f}, {21, 8, 2, 1.6667f},
        {22, 7, 2, 1.6667f},
        {23, 5, 2, 1.6f}, {23, 6, 2, 1.6667f}, {23, 7, 2, 1.6667f}, {23, 8, 2, 1.6667f}, {23, 6, 5, 1.6f},
        {24, 5, 2, 1.6f}, {24, 7, 2, 1.6667f}, {24, 6, 3, 1.6667f}, {24, 6, 5, 1.6f},
        {25, 6, 2, 1.6667f}, {25, 6, 5, 1.6f},
    };
    static constexpr std::pair<int, int> kSameAs[] = {{3, 2}, {8, 7}, {10, 9}, {11, 9}, {12, 9}, {14, 13},
                                                      {17, 16}, {18, 16}, {26, 25}};
    auto at = [&t](int s, int d, int c) -> float& {
        return t.ClassFactors[static_cast<std::size_t>((s - 1) + 9 * ((d - 1) + 5 * (c - 1)))];
    };
    for (const Entry& e : kEntries) at(e.s, e.d, e.c) = e.v;
    for (const auto& [c, from] : kSameAs)
        for (int s = 1; s <= 9; ++s)
            for (int d = 1; d <= 5; ++d) at(s, d, c) = at(s, d, from);
    t.filled = true;
}

int ExtinctionGroupNumber(int system, int lattice, int part) {
    if (system == 9 && lattice == 1 && part == 1) return kExtinctionGroups;
    for (const auto& e : kGroupEntries)
        if (e.system == system && e.lattice == lattice && e.part == part) return e.number;
    return 15;
}

std::string ExtinctionSymbolText(int lattice, int part) {
    if (!ReflectionConditionTables.filled) FillReflectionConditionTables();
    const auto& t = ReflectionConditionTables;
    if (lattice < 1 || lattice > 8 || part < 1 || part > kSymbolParts) return std::string(20, ' ');
    return Padded(t.LatticeLetter(lattice) + t.ExtinctionSymbolPart(part), 20);
}

std::string CrystalSystemLine(int code) {
    static const char* const kNames[9] = {"                         TRICLINIC  ",
                                          "                        MONOCLINIC Unique axis a ",
                                          "                        MONOCLINIC Unique axis b ",
                                          "                        MONOCLINIC Unique axis c ",
                                          "                        ORTHORHOMBIC  ",
                                          "                        TETRAGONAL  ",
                                          "                    TRIGONAL or HEXAGONAL  ",
                                          "                          CUBIC",
                                          "                        RHOMBOHEDRAL  "};
    return code >= 0 && code <= 8 ? kNames[code] : "";
}

} // namespace vek
