// The connectivity builder: bonds of real models against an all-pairs
// search, the angle check, the regrouping by symmetry, the report, and the
// model operations built on it.
#include "core/model/Connectivity.h"

#include "ImportTestSupport.h"
#include "ModelTestSupport.h"
#include "core/model/AtomArrays.h"
#include "core/model/BondArrays.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/DofGroups.h"
#include "core/model/SymmetryImages.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <cmath>
#include <cstdio>
#include <set>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";

// Every pair i < j whose Cartesian distance lies in [min + tmin, max + tmax]
// of one range of the table (orders tried while their maximum is positive).
std::vector<std::pair<int, int>> AllPairBonds(const AtomArray& atoms, float tmin = 0, float tmax = 0) {
    const Mat3f orth = CurrentCellRecord().OrthMatrixOfCell();
    std::vector<std::pair<int, int>> out;
    const auto& t = BondDistanceTable;
    for (std::size_t i = 0; i < atoms.size(); ++i)
        for (std::size_t j = i + 1; j < atoms.size(); ++j) {
            const int zi = AtomicNumberOf(atoms[i]), zj = AtomicNumberOf(atoms[j]);
            if (zi == 0 || zj == 0) continue;
            const Vec3f d = orth * (PositionOf(atoms[i]) - PositionOf(atoms[j]));
            const float r = std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
            bool bonded = false;
            for (int m = 1; m <= 3 && t.Max(m, zi, zj) > 0; ++m)
                bonded = bonded || (t.Min(m, zi, zj) + tmin <= r && r <= t.Max(m, zi, zj) + tmax);
            if (bonded) out.emplace_back(static_cast<int>(i + 1), static_cast<int>(j + 1));
        }
    return out;
}

std::vector<std::pair<int, int>> Pairs(const BondArray& bonds) {
    std::vector<std::pair<int, int>> out;
    for (const BondRecord& b : bonds) out.emplace_back(b.Atom1, b.Atom2);
    return out;
}

float CartesianLength(const AtomArray& atoms, int i, int j) {
    const Mat3f orth = CurrentCellRecord().OrthMatrixOfCell();
    const Vec3f d = orth * (PositionOf(atoms, i) - PositionOf(atoms, j));
    return std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
}

// The smallest angle between two bonds that share an atom, degrees.
float SmallestBondAngle(const AtomArray& atoms, const BondArray& bonds) {
    const Mat3f orth = CurrentCellRecord().OrthMatrixOfCell();
    float smallest = 180;
    for (std::size_t p = 0; p < bonds.size(); ++p)
        for (std::size_t q = p + 1; q < bonds.size(); ++q) {
            const BondRecord &a = bonds[p], &b = bonds[q];
            int centre = 0, x = 0, y = 0;
            if (a.Atom1 == b.Atom1) centre = a.Atom1, x = a.Atom2, y = b.Atom2;
            else if (a.Atom1 == b.Atom2) centre = a.Atom1, x = a.Atom2, y = b.Atom1;
            else if (a.Atom2 == b.Atom1) centre = a.Atom2, x = a.Atom1, y = b.Atom2;
            else if (a.Atom2 == b.Atom2) centre = a.Atom2, x = a.Atom1, y = b.Atom1;
            else continue;
            const float angle = CartesianAngle(orth * PositionOf(atoms, x), orth * PositionOf(atoms, centre),
                                               orth * PositionOf(atoms, y)) * 57.295776f;
            smallest = std::min(smallest, angle);
        }
    return smallest;
}

bool SameAtomsInOrder(const AtomArray& a, const AtomArray& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(PositionOf(a[i]) == PositionOf(b[i])) || a[i].Label != b[i].Label) return false;
    return true;
}

bool HasDuplicatePairs(const BondArray& bonds) {
    std::set<std::pair<int, int>> seen;
    for (const BondRecord& b : bonds)
        if (!seen.insert({std::min(b.Atom1, b.Atom2), std::max(b.Atom1, b.Atom2)}).second) return true;
    return false;
}

class ConnectivityTest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        InitBondDistanceTable();
    }
    void TearDown() override {
        if (listing_) {
            AttachUnit(6, nullptr);
            std::fclose(listing_);
        }
        ImportFixture::TearDown();
    }
    AtomArray Import(const std::string& name) {
        AtomArray atoms;
        BondArray bonds;
        int status = 1;
        ImportStructureFile(kFixtures + name, 0, atoms, bonds, false, status);
        EXPECT_EQ(status, 0) << name;
        return atoms;
    }
    void CaptureListing() {
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
    }
    std::string Listing() const {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string s;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, listing_)) > 0) s.append(buf, n);
        std::fseek(listing_, 0, SEEK_END);
        return s;
    }
    std::FILE* listing_ = nullptr;
};

TEST_F(ConnectivityTest, RealModelsGetExactlyTheAllPairBondsInTheirOrder) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    for (const char* name : {"sucrose.res", "co110.res"}) {
        SCOPED_TRACE(name);
        ImportFixture::SetUp();
        InitBondDistanceTable();
        AtomArray atoms = Import(name);
        ASSERT_GT(atoms.size(), 40u);
        const AtomArray before = atoms;
        BondArray bonds{MakeBond(1, 2)};
        FindBonds(atoms, &bonds, CurrentCellRecord());
        EXPECT_EQ(Pairs(bonds), AllPairBonds(atoms));
        EXPECT_GT(bonds.size(), atoms.size() / 2);
        for (const BondRecord& b : bonds) {
            EXPECT_NEAR(b.Length, CartesianLength(atoms, b.Atom1, b.Atom2), 1e-4f);
            EXPECT_FLOAT_EQ(b.Tolerance, 0.3f);
            EXPECT_EQ(b.Flag, 0);
        }
        EXPECT_TRUE(SameAtomsInOrder(atoms, before));
        // With tolerances the window widens or narrows the same way.
        FindBondsArgs wide;
        wide.TolMin = -0.1f;
        wide.TolMax = 0.25f;
        FindBonds(atoms, &bonds, CurrentCellRecord(), wide);
        EXPECT_EQ(Pairs(bonds), AllPairBonds(atoms, -0.1f, 0.25f));
    }
}

TEST_F(ConnectivityTest, TheAngleCheckLeavesNoAngleBelowTheLimit) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    for (const char* name : {"sucrose.res", "co110.res"}) {
        SCOPED_TRACE(name);
        ImportFixture::SetUp();
        InitBondDistanceTable();
        AtomArray atoms = Import(name);
        // Wide windows make spurious bonds (H...H, 1-3 contacts) at small angles.
        FindBondsArgs args;
        args.TolMax = 0.6f;
        BondArray loose;
        FindBonds(atoms, &loose, CurrentCellRecord(), args);
        ASSERT_LT(SmallestBondAngle(atoms, loose), 38.0f);
        args.AngleCheck = true;
        BondArray checked;
        FindBonds(atoms, &checked, CurrentCellRecord(), args);
        EXPECT_GE(SmallestBondAngle(atoms, checked), 38.0f);
        EXPECT_LT(checked.size(), loose.size());
        // At the table's own windows the real bonds pass the check whole.
        args.TolMax = 0;
        BondArray plain;
        FindBonds(atoms, &plain, CurrentCellRecord(), args);
        EXPECT_EQ(Pairs(plain), AllPairBonds(atoms));
    }
}

// The fragments of a model touch when every fragment has an atom within
// 4 Å of an atom of another one, and they form one cluster of contacts.
bool FragmentsTouch(const AtomArray& atoms, const BondArray& bonds, int& fragments) {
    DofGroupList groups;
    int count = 0;
    SetupFragmentDofs(atoms, bonds, count, groups);
    fragments = static_cast<int>(groups.size());
    std::vector<int> reached(groups.size(), 0);
    reached[0] = 1;
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (reached[g]) continue;
            for (std::size_t h = 0; h < groups.size() && !reached[g]; ++h) {
                if (!reached[h]) continue;
                for (int i : groups[g].atomIndex)
                    for (int j : groups[h].atomIndex)
                        if (CartesianLength(atoms, i, j) < 4.0f) reached[g] = 1;
            }
            grew = grew || reached[g];
        }
    }
    return std::all_of(reached.begin(), reached.end(), [](int r) { return r == 1; });
}

TEST_F(ConnectivityTest, RegroupingGathersScatteredFragmentsAndCentresTheModel) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    AtomArray atoms = Import("co110.res");
    // Without the cobalt's species its ligands are separate fragments.
    for (AtomRecord& a : atoms)
        if (AtomicNumberOf(a) == 27) a.SpeciesCode = 0;
    BondArray bonds;
    FindBonds(atoms, &bonds, CurrentCellRecord());
    DofGroupList groups;
    int count = 0;
    SetupFragmentDofs(atoms, bonds, count, groups);
    ASSERT_GE(groups.size(), 2u);
    const std::size_t nBonds = bonds.size();
    // Scatter: every fragment but the largest by the inversion and a few cells.
    std::size_t largest = 0;
    for (std::size_t g = 1; g < groups.size(); ++g)
        if (groups[g].atomCount > groups[largest].atomCount) largest = g;
    int k = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (g == largest) continue;
        ++k;
        for (int i : groups[g].atomIndex) {
            AtomRecord& a = atoms[static_cast<std::size_t>(i - 1)];
            SetPosition(a, Vec3f(-a.X + 2.0f * k, -a.Y - 1.0f, -a.Z + 3.0f));
        }
    }
    int fragments = 0;
    ASSERT_FALSE(FragmentsTouch(atoms, bonds, fragments));
    FindBondsArgs args;
    args.AngleCheck = true;
    args.Regroup = true;
    FindBonds(atoms, &bonds, CurrentCellRecord(), args);
    EXPECT_EQ(bonds.size(), nBonds);
    EXPECT_EQ(Pairs(bonds), AllPairBonds(atoms));
    EXPECT_TRUE(FragmentsTouch(atoms, bonds, fragments));
    EXPECT_EQ(fragments, static_cast<int>(groups.size()));
    Vec3f c(0, 0, 0);
    for (const AtomRecord& a : atoms) c = c + PositionOf(a);
    c = c * (1.0f / static_cast<float>(atoms.size()));
    for (int x = 1; x <= 3; ++x) {
        EXPECT_GE(c(x), 0.0f);
        EXPECT_LT(c(x), 1.0f);
    }
}

TEST_F(ConnectivityTest, TheReportListsTheSettingsAndTheBonds) {
    UseGroup("P 1");
    UseCell(10, 10, 10, 90, 90, 90);
    const SpeciesList species({6, 8});
    AtomArray atoms = AtomsAt({{0.1f, 0.1f, 0.1f}, {0.24f, 0.1f, 0.1f}});
    atoms[0].SpeciesCode = 10000;
    atoms[1].SpeciesCode = 20000;
    atoms[0].Label = Padded("C1", 16);
    atoms[1].Label = Padded("O1", 16);
    CaptureListing();
    FindBondsArgs args;
    args.Verbosity = 1;
    args.TolMin = -0.05f;
    args.TolMax = 0.1f;
    BondArray bonds;
    FindBonds(atoms, &bonds, CurrentCellRecord(), args);
    const std::string rule = " " + std::string(79, '=') + "\n";
    const std::string expected = rule + std::string(30, ' ') + "Creating Connectivity\n" +
                                 "  Bond distance range\n"
                                 "    distance >= mindist - 0.050\n"
                                 "    distance <= maxdist + 0.100\n"
                                 "  Angle checking            : disabled\n"
                                 "  Regroup                   : disabled\n"
                                 "\n"
                                 "  1 bonds were found\n";
    const std::string text = Listing();
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_NE(text.find("C1"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - rule.size() - 1), "\n" + rule);
    args.AngleCheck = true;
    args.Regroup = true;
    args.AngleLimit = 40.5f;
    FindBonds(atoms, &bonds, CurrentCellRecord(), args);
    EXPECT_NE(Listing().find("  Angle checking            : angle < 40.50 will be rejected\n"
                             "  Regroup                   : enabled\n"),
              std::string::npos);
}

TEST_F(ConnectivityTest, SmallSetsSpeciesLimitsAndTheSelectionModes) {
    UseGroup("P 1");
    UseCell(10, 10, 10, 90, 90, 90);
    const SpeciesList species({6});
    // C-C order 1 is 1.23..1.83 Å; order 2 1.08..1.68, order 3 0.9..1.5.
    AtomArray atoms = AtomsAt({{0, 0, 0}, {0.183f, 0, 0}, {0.366f, 0, 0}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.595f, 0.5f}});
    for (auto& a : atoms) a.SpeciesCode = 10000;
    BondArray bonds{MakeBond(4, 5)};
    AtomArray one(atoms.begin(), atoms.begin() + 1);
    FindBonds(one, &bonds, CurrentCellRecord());
    EXPECT_TRUE(bonds.empty()); // fewer than two atoms: the list is emptied
    FindBonds(atoms, &bonds, CurrentCellRecord());
    // 1.83 Å: the upper end of the window counts; 0.95 Å bonds as a triple bond.
    EXPECT_EQ(Pairs(bonds), (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {4, 5}}));
    atoms[1].SpeciesCode = 0;
    FindBonds(atoms, &bonds, CurrentCellRecord());
    EXPECT_EQ(Pairs(bonds), (std::vector<std::pair<int, int>>{{4, 5}}));
    atoms[1].SpeciesCode = 10000;
    // Selection mode appends: each pair with a selected atom once.
    const std::vector<int32_t> selection{3, 2};
    FindBondsArgs sel;
    sel.Selection = &selection;
    BondArray appended{MakeBond(4, 5)};
    FindBonds(atoms, &appended, CurrentCellRecord(), sel);
    EXPECT_EQ(Pairs(appended), (std::vector<std::pair<int, int>>{{4, 5}, {3, 2}, {2, 1}}));
    // Group mode: different positive groups never bond; group 0 bonds to any.
    const std::vector<int32_t> groupsOf{1, 2, 0, 3, 3};
    FindBondsArgs grouped;
    grouped.Selection = &groupsOf;
    grouped.Mode = 2;
    BondArray g;
    FindBonds(atoms, &g, CurrentCellRecord(), grouped);
    EXPECT_EQ(Pairs(g), (std::vector<std::pair<int, int>>{{2, 3}, {4, 5}}));
    // Cartesian atoms are taken as they stand.
    AtomArray cart = CartesianCopy(atoms);
    FindBondsArgs c;
    c.Cartesian = true;
    FindBonds(cart, &bonds, CurrentCellRecord(), c);
    EXPECT_EQ(Pairs(bonds), (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {4, 5}}));
    // A far-flung atom and one without finite coordinates change nothing.
    AtomRecord far = cart[0], lost = cart[0];
    SetPosition(far, Vec3f(1e30f, -1e30f, 1e30f));
    SetPosition(lost, Vec3f(std::nanf(""), 0, 0));
    cart.push_back(far);
    cart.push_back(lost);
    FindBonds(cart, &bonds, CurrentCellRecord(), c);
    EXPECT_EQ(Pairs(bonds), (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {4, 5}}));
}

TEST_F(ConnectivityTest, LookupsOutsideTheTableAreNoRange) {
    const auto& t = BondDistanceTable;
    struct Case {
        int order, z1, z2;
    } cases[] = {{1, 0, 6}, {1, 6, 112}, {1, 300, 300}, {0, 6, 6}, {4, 6, 6}, {-1, 6, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.order) + " " + std::to_string(c.z1) + " " + std::to_string(c.z2));
        EXPECT_EQ(t.Min(c.order, c.z1, c.z2), 0.0f);
        EXPECT_EQ(t.Max(c.order, c.z1, c.z2), 0.0f);
        EXPECT_EQ(NominalBondDistance(c.order, c.z1, c.z2), 0.0f);
    }
    // Atoms of elements beyond the table (up to 300) bond to nothing.
    UseGroup("P 1");
    UseCell(10, 10, 10, 90, 90, 90);
    const SpeciesList species({6, 300});
    AtomArray atoms = AtomsAt({{0, 0, 0}, {0.15f, 0, 0}, {0.3f, 0, 0}});
    atoms[0].SpeciesCode = atoms[2].SpeciesCode = 10000;
    atoms[1].SpeciesCode = 20000;
    BondArray bonds;
    FindBonds(atoms, &bonds, CurrentCellRecord());
    EXPECT_TRUE(bonds.empty());
}

// Two C2 molecules in P -1: one at the origin, one whose inversion image
// lies next to it.
class TwoMolecules : public ConnectivityTest {
protected:
    void SetUp() override {
        ConnectivityTest::SetUp();
        UseGroup("P -1");
        UseCell(10, 10, 10, 90, 90, 90);
        CrystalData.nSpecies = 1;
        CrystalData.speciesZ(1) = 6;
        atoms = AtomsAt({{0.10f, 0.10f, 0.10f}, {0.25f, 0.10f, 0.10f}, {-0.25f, -0.30f, -0.10f},
                         {-0.40f, -0.30f, -0.10f}});
        for (auto& a : atoms) a.SpeciesCode = 10000;
        bonds = {MakeBond(1, 2, 1.5f), MakeBond(3, 4, 1.5f)};
    }
    AtomArray atoms;
    BondArray bonds;
};

TEST_F(TwoMolecules, MovingAFragmentNextToATargetKeepsEachBondOnce) {
    int result = -1;
    // The target in the same fragment as the selection: nothing moves.
    const AtomArray before = atoms;
    MoveFragmentsToTarget(atoms, bonds, {1}, 2, result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(SameAtomsInOrder(atoms, before));
    // Molecule 2 goes to its inversion image next to atom 2 (0.25, 0.30, 0.10
    // and 0.40, 0.30, 0.10: 2 Å from atom 2, bonded to nothing new).
    MoveFragmentsToTarget(atoms, bonds, {3, 4}, 2, result);
    EXPECT_EQ(result, 0);
    EXPECT_NEAR(atoms[2].X, 0.25f, 1e-5f);
    EXPECT_NEAR(atoms[2].Y, 0.30f, 1e-5f);
    EXPECT_NEAR(atoms[2].Z, 0.10f, 1e-5f);
    EXPECT_FALSE(HasDuplicatePairs(bonds));
    EXPECT_EQ(bonds.size(), 2u);
    EXPECT_EQ(FindBond(bonds, 3, 4) > 0, true);
}

TEST_F(TwoMolecules, MovingListedAtomsByAnOperatorRebondsThemOnce) {
    // The inversion with a lattice shift (0, 0, 0): x' = -x.
    const std::array<float, 12> inversion{-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0};
    const int count = 2;
    MoveAtomsBySymmetry(atoms, inversion, {0, 0, 0}, &count, {3, 4}, bonds);
    EXPECT_NEAR(atoms[3].X, 0.40f, 1e-6f);
    EXPECT_FALSE(HasDuplicatePairs(bonds));
    EXPECT_EQ(bonds.size(), 2u);
    // Moved onto atom 2's neighbourhood: 0.25,0.3,0.1 is 2 Å from atom 2,
    // outside the C-C windows, so no new bond.
    EXPECT_EQ(FindBond(bonds, 2, 3), 0);
    // Without a count every atom moves and the bonds stay; the shift is added.
    const BondArray kept = bonds;
    MoveAtomsBySymmetry(atoms, inversion, {1, 0, 0}, nullptr, {}, bonds);
    EXPECT_NEAR(atoms[0].X, 0.90f, 1e-6f);
    EXPECT_EQ(bonds, kept);
}

TEST_F(TwoMolecules, AssembleGathersTheMoleculesOrOnlyCentresOne) {
    // One fragment: the bonds stay, the model is translated into the cell.
    AtomArray single = {atoms[2], atoms[3]};
    BondArray singleBonds{MakeBond(1, 2, 1.5f)};
    RegroupFragments(single, singleBonds, CurrentCellRecord(), true, 0, 0, 38);
    EXPECT_EQ(singleBonds, (BondArray{MakeBond(1, 2, 1.5f)}));
    EXPECT_NEAR(single[0].X, 0.75f, 1e-5f);
    EXPECT_NEAR(single[0].Y, 0.70f, 1e-5f);
    EXPECT_NEAR(single[0].Z, 0.90f, 1e-5f);
    // Two fragments: the second joins the first, and the bonds are found again.
    RegroupFragments(atoms, bonds, CurrentCellRecord(), true, 0, 0, 38);
    int fragments = 0;
    EXPECT_TRUE(FragmentsTouch(atoms, bonds, fragments));
    EXPECT_EQ(fragments, 2);
    EXPECT_EQ(Pairs(bonds), (std::vector<std::pair<int, int>>{{1, 2}, {3, 4}}));
}

} // namespace
} // namespace vek
