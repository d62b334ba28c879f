// Duplicate atoms and the label texts that name them.
#include "core/model/DuplicateAtoms.h"

#include "ImportTestSupport.h"
#include "ModelTestSupport.h"
#include "core/crystal/CellSetup.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/model/AtomLabels.h"

namespace vek {
namespace {

void UseCubicP1orPbar1(const char* group) {
    UseCell(10, 10, 10, 90, 90, 90);
    UseGroup(group);
}

AtomRecord Atom(const char* label, int32_t species, float x, float y, float z) {
    AtomRecord a;
    a.Label = std::string(label) + std::string(16 - std::string(label).size(), ' ');
    a.SpeciesCode = species;
    a.X = x;
    a.Y = y;
    a.Z = z;
    return a;
}

TEST(DuplicateAtoms, CasesAndTheMemberKept) {
    UseCubicP1orPbar1("P 1");
    std::vector<int32_t> dup;
    struct Case {
        const char* what;
        AtomArray atoms;
        BondArray bonds;
        float tol;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"a lattice translation apart", {Atom("C1", 10000, 0.1f, 0.2f, 0.3f), Atom("C2", 10000, 1.1f, 0.2f, 0.3f)}, {}, 0.0f, {2}},
        {"other species", {Atom("C1", 10000, 0.1f, 0.2f, 0.3f), Atom("O1", 20000, 0.1f, 0.2f, 0.3f)}, {}, 0.5f, {}},
        {"at the tolerance", {Atom("C1", 10000, 0.25f, 0, 0), Atom("C2", 10000, 0.375f, 0, 0)}, {}, 1.25f, {2}},
        {"beyond the tolerance", {Atom("C1", 10000, 0.25f, 0, 0), Atom("C2", 10000, 0.375f, 0, 0)}, {}, 1.2f, {}},
        {"three together, the most bonded kept",
         {Atom("C1", 10000, 0.5f, 0.5f, 0.5f), Atom("C2", 10000, 0.51f, 0.5f, 0.5f), Atom("C3", 10000, 0.5f, 0.51f, 0.5f),
          Atom("O1", 20000, 0.6f, 0.5f, 0.5f)},
         {MakeBond(2, 4)}, 0.3f, {1, 3}},
        {"isolated pair", {Atom("C1", 10000, 0.5f, 0.5f, 0.5f), Atom("C2", 10000, 0.5f, 0.5f, 0.5f)}, {}, 0.1f, {2}},
        {"one bond each: the neighbour with fewer bonds",
         {Atom("C1", 10000, 0.5f, 0.5f, 0.5f), Atom("C2", 10000, 0.5f, 0.5f, 0.5f), Atom("O1", 20000, 0.6f, 0.5f, 0.5f),
          Atom("O2", 20000, 0.4f, 0.5f, 0.5f), Atom("H1", 30000, 0.7f, 0.5f, 0.5f)},
         {MakeBond(1, 3), MakeBond(2, 4), MakeBond(3, 5)}, 0.1f, {1}},
        {"peaks are compared too", {Atom("Q1", 0, 0.5f, 0.5f, 0.5f), Atom("Q2", 0, 0.5f, 0.5f, 0.51f)}, {}, 0.2f, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dup.assign(1, -7);
        const int n = FindDuplicateAtoms(c.atoms, c.bonds, c.tol, dup);
        ASSERT_EQ(n, static_cast<int>(c.expected.size()));
        if (n == 0) EXPECT_EQ(dup, std::vector<int32_t>{-7}); // not touched
        else EXPECT_EQ(std::vector<int32_t>(dup.begin(), dup.begin() + n), c.expected);
    }
    UseCubicP1orPbar1("P -1");
    const AtomArray inverted{Atom("C1", 10000, 0.1f, 0.2f, 0.3f), Atom("C2", 10000, -0.1f, -0.2f, -0.3f)};
    EXPECT_EQ(FindDuplicateAtoms(inverted, {}, 0.01f, dup), 1);
    EXPECT_EQ(dup[0], 2);
}

class DuplicatesOfRealModels : public ImportFixture {};

TEST_F(DuplicatesOfRealModels, AnInvertedCopyOfCo110IsFound) {
    AtomArray atoms;
    BondArray bonds;
    int status = 1;
    ImportStructureFile(std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/co110.res", 0, atoms, bonds, false,
                        status);
    ASSERT_EQ(status, 0) << MessageText;
    ASSERT_EQ(SymmetryData.centro, 1);
    const int n = static_cast<int>(atoms.size());
    std::vector<int32_t> dup;
    ASSERT_EQ(FindDuplicateAtoms(atoms, bonds, 0.3f, dup), 0);
    AtomArray both = atoms;
    for (const AtomRecord& a : atoms) {
        AtomRecord c = a;
        c.X = 1.0f - a.X;
        c.Y = 2.0f - a.Y;
        c.Z = -a.Z;
        both.push_back(c);
    }
    ASSERT_EQ(FindDuplicateAtoms(both, bonds, 0.01f, dup), n);
    for (int k = 0; k < n; ++k) EXPECT_EQ(dup[static_cast<std::size_t>(k)], n + 1 + k);
}

TEST(AtomLabels, SplitNumberAndLists) {
    struct Case {
        const char* label;
        const char* element;
        int number, error;
        char suffix;
    } const cases[] = {{"C12", "C", 12, 0, ' '}, {"C12A", "C", 12, 0, 'A'}, {"C12AB", "C12AB", 0, 1, ' '},
                       {"12", "12", 0, 1, ' '},  {"C", "C", 0, 1, ' '},      {"", "", 0, 1, ' '}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string element;
        int number = -1, error = -1;
        char suffix = '?';
        SplitAtomLabel(std::string(c.label) + "    ", &element, number, error, &suffix);
        EXPECT_EQ(element, c.element);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(suffix, c.suffix);
    }
    EXPECT_EQ(TextWithNumber("C3  ", 12), "C3(12)" + std::string(8, ' '));
    const std::vector<std::string> labels{"C1              ", "C2              ", "O1              "};
    EXPECT_EQ(FormatAtomLabelList({1, 2, 3}, labels, false, 6), "C1,C2 ...");
    EXPECT_EQ(FormatAtomLabelList({1, 2, 3}, labels), "C1,C2,O1");
    EXPECT_EQ(FormatAtomLabelList({}, labels), " ");
    EXPECT_EQ(FormatAtomLabelList({3}, labels, true), "O1(3)");
}

} // namespace
} // namespace vek
