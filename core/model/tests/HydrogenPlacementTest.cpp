// Hydrogen labels and riding hydrogens over a whole model, on sucrose
// stripped of its hydrogens.
#include "core/model/HydrogenPlacement.h"

#include "ImportTestSupport.h"
#include "ModelTestSupport.h"
#include "core/crystal/CellContents.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/BondSearch.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/ChemicalIdentity.h"
#include "core/util/Text.h"

#include <cctype>
#include <cmath>
#include <set>
#include <vector>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";

std::string Named(HydrogenNameTables& t, int number, bool always, int* reduced = nullptr) {
    AtomRecord a;
    NameHydrogen(a, number, t, always);
    if (reduced != nullptr)
        *reduced = number;
    EXPECT_EQ(a.Label.size(), 16u);
    return std::string(Trimmed(a.Label));
}

TEST(HydrogenNamesTest, PlainNameThenLettersAndReducedNumbers) {
    HydrogenNameTables t;
    EXPECT_EQ(Named(t, 12, false), "H12");
    EXPECT_EQ(Named(t, 12, false), "H12A");
    EXPECT_EQ(Named(t, 12, false), "H12B");
    EXPECT_EQ(Named(t, 7, true), "H7A");
    EXPECT_EQ(t.UsedOf(7), 0);
    EXPECT_EQ(Named(t, 7, false), "H7");
    EXPECT_EQ(Named(t, -1, false), "H");
    EXPECT_EQ(Named(t, -1, false), "HA");
    int reduced = 0;
    EXPECT_EQ(Named(t, 123456, false, &reduced), "H1234");
    EXPECT_EQ(reduced, 1234);
    EXPECT_EQ(Named(t, 10000, false), "H10000");
    EXPECT_EQ(Named(t, 10000, false), "H10000A");
    const std::vector<std::pair<int, int>> reductions = {
        {12345, 1234}, {99999, 9999}, {150000, 1500}, {500000, 5000},
        {1000000, 10000}, {10001, 1000}, {10000, 10000}, {42, 42}};
    for (const auto& [k, r] : reductions) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ReduceHydrogenLabelNumber(k), r);
    }
}

class HydrogenPlacementTest : public ImportFixture {
  protected:
    // Sucrose's fractional non-H atoms with their bonds; the published
    // hydrogens in Cartesian coordinates of the cell.
    void Load() {
        InitBondDistanceTable();
        AtomArray all;
        BondArray importBonds;
        int status = 1;
        ImportStructureFile(kFixtures + "sucrose.res", 0, all, importBonds, false, status);
        ASSERT_EQ(status, 0) << MessageText;
        float c[6];
        for (int k = 0; k < 6; ++k)
            c[k] = CrystalData.cell(k + 1);
        cell_ = NewCellRecord({c[0], c[1], c[2], c[3], c[4], c[5]});
        for (const AtomRecord& a : all) {
            if (AtomicNumberOf(a) == 1)
                published_.push_back(cell_.orthMatrix * PositionOf(a));
            else
                heavy_.push_back(a);
        }
        AtomArray cart = heavy_;
        for (AtomRecord& a : cart)
            SetPosition(a, cell_.orthMatrix * PositionOf(a));
        BondsFromDistanceTable(cart, bonds_);
        for (const BondRecord& b : bonds_)
            ASSERT_EQ(b.Flag, 0); // orders not assigned
    }
    CellRecord cell_;
    AtomArray heavy_;
    BondArray bonds_;
    std::vector<Vec3f> published_;
};

TEST_F(HydrogenPlacementTest, SucroseGetsItsPublishedHydrogens) {
    if (!haveElements_)
        GTEST_SKIP() << "no element table";
    Load();
    const int n = CountAtoms(heavy_);
    ASSERT_EQ(n, 23);
    ASSERT_EQ(published_.size(), 22u);
    AtomArray atoms = heavy_;
    BondArray bonds = bonds_;
    const std::size_t nb = bonds.size();
    int failures = -1;
    PlaceHydrogens(atoms, bonds, cell_, nullptr, nullptr, failures);
    ASSERT_EQ(CountAtoms(atoms), n + 22);
    EXPECT_EQ(failures, 4); // the quaternary carbon and the three ether oxygens
    ASSERT_EQ(bonds.size(), nb + 22);
    // Parents keep their order, each followed by its hydrogens.
    int heavySeen = 0;
    int32_t lastParent = 0;
    std::set<std::string> labels;
    for (int i = 1; i <= CountAtoms(atoms); ++i) {
        const AtomRecord& a = atoms[static_cast<std::size_t>(i - 1)];
        if (AtomicNumberOf(a) != 1) {
            EXPECT_EQ(a, heavy_[static_cast<std::size_t>(heavySeen)]);
            ++heavySeen;
            lastParent = i;
            continue;
        }
        SCOPED_TRACE(Trimmed(a.Label));
        const AtomRecord& x = atoms[static_cast<std::size_t>(lastParent - 1)];
        // One bond per hydrogen from the parent standing before it.
        bool bonded = false;
        for (std::size_t k = nb; k < bonds.size(); ++k)
            if (bonds[k].Atom1 == lastParent && bonds[k].Atom2 == i) {
                bonded = true;
                EXPECT_FLOAT_EQ(bonds[k].Tolerance, 0.3f);
                EXPECT_EQ(bonds[k].Flag, 0);
            }
        EXPECT_TRUE(bonded);
        const Vec3f ph = cell_.orthMatrix * PositionOf(a), px = cell_.orthMatrix * PositionOf(x);
        const std::string parentLabel(Trimmed(x.Label));
        // Named after the parent's number, a letter when the plain name is taken.
        std::string name(Trimmed(a.Label));
        if (std::isalpha(static_cast<unsigned char>(name.back())))
            name.pop_back();
        EXPECT_EQ(name, "H" + parentLabel.substr(1));
        EXPECT_TRUE(labels.insert(std::string(Trimmed(a.Label))).second);
        EXPECT_NEAR(a.ZCode, 10000.0f, 1e-3f);
        EXPECT_NEAR(a.Biso, x.Biso * 1.2f, 1e-5f);
        float nearest = 1e9f;
        for (const Vec3f& p : published_)
            nearest = std::min(nearest, CartesianDistance(ph, p));
        if (AtomicNumberOf(x) == 6) {
            // Sucrose's carbons are sp3: methine and methylene C-H 0.98 Å.
            EXPECT_NEAR(CartesianDistance(ph, px), 0.98f, 1e-3f);
            EXPECT_LT(nearest, 0.25f);
        } else {
            ASSERT_EQ(AtomicNumberOf(x), 8);
            EXPECT_NEAR(CartesianDistance(ph, px), 0.82f, 1e-3f);
            // The bonded carbon: the only heavy neighbour of the hydroxyl.
            for (const BondRecord& hb : bonds)
                if ((hb.Atom1 == lastParent || hb.Atom2 == lastParent) && hb.Atom1 != i && hb.Atom2 != i) {
                    const int32_t y = hb.Atom1 == lastParent ? hb.Atom2 : hb.Atom1;
                    const Vec3f py = cell_.orthMatrix * PositionOf(atoms, y);
                    EXPECT_NEAR(CartesianAngle(py, px, ph) * 57.295776f, 109.47f, 0.1f);
                }
        }
    }
    EXPECT_EQ(heavySeen, n);

    // A second call adds nothing: every parent already has its hydrogens.
    PlaceHydrogens(atoms, bonds, cell_, nullptr, nullptr, failures);
    EXPECT_EQ(CountAtoms(atoms), n + 22);
    EXPECT_EQ(failures, n + 22);
}

TEST_F(HydrogenPlacementTest, ListsForcedCodesAndNamesAgainstExistingHydrogens) {
    if (!haveElements_)
        GTEST_SKIP() << "no element table";
    Load();
    const int n = CountAtoms(heavy_);
    auto indexOf = [&](const char* label) {
        for (int i = 1; i <= n; ++i)
            if (Trimmed(heavy_[static_cast<std::size_t>(i - 1)].Label) == label)
                return i;
        return 0;
    };
    // Listed in either order, the hydrogens follow their parents.
    const int c1 = indexOf("C12"), c2 = indexOf("C14");
    ASSERT_GT(c1, 0);
    ASSERT_GT(c2, c1);
    std::vector<AtomArray> results;
    for (const std::vector<int32_t>& list : {std::vector<int32_t>{c2, c1}, std::vector<int32_t>{c1, c2}}) {
        AtomArray atoms = heavy_;
        BondArray bonds = bonds_;
        int failures = -1;
        PlaceHydrogens(atoms, bonds, cell_, &list, nullptr, failures);
        EXPECT_EQ(failures, 0);
        ASSERT_EQ(CountAtoms(atoms), n + 2);
        EXPECT_EQ(Trimmed(atoms[static_cast<std::size_t>(c1)].Label), "H12");
        EXPECT_EQ(atoms[static_cast<std::size_t>(c1 + 1)], heavy_[static_cast<std::size_t>(c1)]);
        EXPECT_EQ(Trimmed(atoms[static_cast<std::size_t>(c2 + 1)].Label), "H14");
        EXPECT_EQ(atoms[static_cast<std::size_t>(c2)], heavy_[static_cast<std::size_t>(c2 - 1)]);
        EXPECT_EQ(bonds.back().Atom1 + bonds[bonds.size() - 2].Atom1, c1 + c2 + 1);
        results.push_back(atoms);
    }
    EXPECT_EQ(results[0], results[1]);
    // A forced methyl code on a parent with three neighbours fails; the
    // plain name taken by an existing hydrogen gives the next letter.
    {
        AtomArray atoms = heavy_;
        BondArray bonds = bonds_;
        AtomRecord existing = atoms[0];
        existing.Label = Padded("H12", 16);
        existing.SpeciesCode = SpeciesCodesFromAtomicNumbers({1})[0];
        atoms.push_back(existing);
        const std::vector<int32_t> list{c1};
        int failures = -1;
        const int methyl = 1;
        PlaceHydrogens(atoms, bonds, cell_, &list, &methyl, failures);
        EXPECT_EQ(failures, 1);
        EXPECT_EQ(CountAtoms(atoms), n + 1);
        const int methine = 3;
        PlaceHydrogens(atoms, bonds, cell_, &list, &methine, failures);
        EXPECT_EQ(failures, 0);
        ASSERT_EQ(CountAtoms(atoms), n + 2);
        EXPECT_EQ(Trimmed(atoms[static_cast<std::size_t>(c1)].Label), "H12A");
    }
    // Without carbon nothing happens, even with a forced code.
    {
        AtomArray atoms;
        for (const AtomRecord& a : heavy_)
            if (AtomicNumberOf(a) == 8)
                atoms.push_back(a);
        BondArray bonds;
        const AtomArray before = atoms;
        int failures = -1;
        const int hydroxyl = 7;
        PlaceHydrogens(atoms, bonds, cell_, nullptr, &hydroxyl, failures);
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(atoms, before);
    }
    // A cell content without hydrogen gains it, counted over the general
    // positions; the species renumbered by atomic number keep every atom's
    // element.
    {
        std::vector<int> z;
        for (const AtomRecord& a : heavy_)
            z.push_back(AtomicNumberOf(a));
        ContentList content;
        CellContentFromCommon(content);
        std::erase_if(content, [](const ElementRecord& e) { return e.atomicNumber == 1; });
        CellContentToCommon(content);
        AtomArray atoms = heavy_;
        const std::vector<int32_t> codes = SpeciesCodesFromAtomicNumbers(z);
        for (std::size_t i = 0; i < atoms.size(); ++i)
            atoms[i].SpeciesCode = codes[i];
        ASSERT_EQ(FindContentEntry(content, 1), 0);
        BondArray bonds = bonds_;
        const std::vector<int32_t> list{c1, c2};
        int failures = -1;
        PlaceHydrogens(atoms, bonds, cell_, &list, nullptr, failures);
        ASSERT_EQ(CountAtoms(atoms), n + 2);
        CellContentFromCommon(content);
        const int h = FindContentEntry(content, 1);
        ASSERT_GT(h, 0);
        EXPECT_EQ(content[static_cast<std::size_t>(h - 1)].countInCell,
                  2.0f * static_cast<float>(SymmetryData.generalPositionCount));
        int k = 0;
        for (const AtomRecord& a : atoms)
            if (AtomicNumberOf(a) != 1)
                EXPECT_EQ(AtomicNumberOf(a), z[static_cast<std::size_t>(k++)]);
        EXPECT_EQ(k, n);
        EXPECT_EQ(AtomicNumberOf(atoms[static_cast<std::size_t>(c1)]), 1);
    }
}

// A made-up chain C-C-C in a 10 Å cube: the end atom (listed) named after
// each case's label, with the hydrogens already in the model.
TEST(HydrogenPlacementNamesTest, MethylAndTerminalMethyleneNames) {
    const SpeciesList species({6, 1});
    const CellRecord cell = NewCellRecord({10, 10, 10, 90, 90, 90});
    UseCell(10, 10, 10, 90, 90, 90); // the bond orders read the current cell
    struct Case {
        const char* parent;
        std::vector<const char*> existing;
        int code; // 0 automatic
        std::vector<const char*> names;
    };
    const std::vector<Case> cases = {
        {"C12", {}, 0, {"H12", "H12A", "H12B"}},
        {"C12", {"H12A"}, 0, {"H12", "H12B", "H12C"}},
        {"C12", {"H12", "H12A"}, 0, {"H12B", "H12C", "H12D"}},
        {"C12", {"h12a"}, 0, {"H12", "H12B", "H12C"}},
        {"C12", {}, 6, {"H12A", "H12B"}},
        {"C12345", {}, 0, {"H1234", "H1234A", "H1234B"}},
        {"C", {}, 0, {"H", "HA", "HB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parent + std::string(" code ") + std::to_string(c.code));
        AtomArray atoms(3);
        const float xyz[3][3] = {{0.1f, 0.1f, 0.1f}, {0.25f, 0.1f, 0.1f}, {0.3f, 0.23f, 0.1f}};
        for (int i = 0; i < 3; ++i) {
            atoms[static_cast<std::size_t>(i)].SpeciesCode = 10000;
            atoms[static_cast<std::size_t>(i)].Biso = 2.0f;
            atoms[static_cast<std::size_t>(i)].ZCode = 60000;
            SetPosition(atoms[static_cast<std::size_t>(i)], Vec3f(xyz[i][0], xyz[i][1], xyz[i][2]));
            atoms[static_cast<std::size_t>(i)].Label = Padded("C" + std::to_string(90 + i), 16);
        }
        atoms[0].Label = Padded(c.parent, 16);
        for (const char* e : c.existing) {
            AtomRecord h;
            h.SpeciesCode = 20000;
            h.Label = Padded(e, 16);
            SetPosition(h, Vec3f(0.7f, 0.7f, 0.7f));
            atoms.push_back(h);
        }
        BondArray bonds{MakeBond(1, 2, 1.5f, c.code == 6 ? 2 : 1), MakeBond(2, 3, 1.5f, 1)};
        const std::vector<int32_t> list{1};
        int failures = -1;
        PlaceHydrogens(atoms, bonds, cell, &list, c.code == 0 ? nullptr : &c.code, failures);
        EXPECT_EQ(failures, 0);
        const std::size_t k = c.names.size();
        ASSERT_EQ(atoms.size(), 3 + c.existing.size() + k);
        for (std::size_t j = 0; j < k; ++j) {
            const AtomRecord& h = atoms[1 + j];
            EXPECT_EQ(Trimmed(h.Label), c.names[j]);
            EXPECT_EQ(AtomicNumberOf(h), 1);
            EXPECT_NEAR(CartesianDistance(cell.orthMatrix * PositionOf(h), cell.orthMatrix * PositionOf(atoms[0])),
                        c.code == 6 ? 0.93f : 0.969f, 1e-4f); // terminal =CH2 sp2, methyl sp3
            EXPECT_FLOAT_EQ(h.Biso, c.code == 6 ? 2.4f : 3.0f);
            EXPECT_FLOAT_EQ(h.ZCode, 10000.0f);
            EXPECT_EQ(bonds[2 + j], MakeBond(1, static_cast<int32_t>(2 + j), c.code == 6 ? 0.93f : 0.969f));
        }
        EXPECT_EQ(Trimmed(atoms[1 + k].Label), "C91");
        EXPECT_EQ(bonds[0].Atom2, static_cast<int32_t>(2 + k));
    }
}

} // namespace
} // namespace vek
