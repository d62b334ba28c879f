// Hydrogen bonds and short contacts between a model and its symmetry
// images: the criteria on single pairs, and the whole search on sucrose
// against an exhaustive enumeration made with gemmi (fixtures/README).
#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/BondArrays.h"
#include "core/model/StructureFiles.h"
#include "core/model/TorsionGroups.h"
#include "core/reflections/DataSettings.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"
#include "core/viewer/ContactSearch.h"
#include "core/viewer/FragmentGrowth.h"
#include "core/viewer/ModelContacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <set>
#include <sstream>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/viewer/tests/fixtures/";

class ContactSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        CrystalData = CrystalDataBlock{};
        SymmetryData = SymmetryDataBlock{};
        DataSettings.CellGiven = 0;
        DataSettings.SpaceGroupGiven = 0;
        RunFlags.GuiUp = 0;
        HBondSettings.Reset();
        InitBondDistanceTable();
        if (ElementTable.count == 0)
            ASSERT_EQ(ReadElementConfiguration(std::string(VEK_SOURCE_DIR) + "/data/Vek.xen"), 0);
        RebuildHBondMasks();
    }
};

TEST_F(ContactSearchTest, CriteriaOfSinglePairs) {
    // O-O: van der Waals sum 3.04 Å, covalent sum 1.32 Å.
    struct Case {
        const char* what;
        int zi, zj;
        float d;
        bool hbond, contact;
    } cases[] = {
        {"O..O inside the window", 8, 8, 2.75f, true, true},
        {"O..O at the sum itself", 8, 8, 3.04f, false, false},
        {"O..O within 0.3 of a bond", 8, 8, 1.5f, false, false},
        {"coincident", 8, 8, 0.0f, false, false},
        {"C..O, C not a donor", 6, 8, 3.0f, false, true},
        {"F acceptor disabled", 9, 8, 2.7f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ContactRecord h, s;
        TestHBond(3, 7, Vec3f(0, 0, 0), Vec3f(c.d, 0, 0), c.zi, c.zj, 1, 1, h);
        TestShortContact(3, 7, Vec3f(0, 0, 0), Vec3f(c.d, 0, 0), c.zi, c.zj, s);
        EXPECT_EQ(h.Atom1 > 0, c.hbond);
        EXPECT_EQ(s.Atom1 > 0, c.contact);
        if (c.hbond) {
            EXPECT_EQ(h.Atom2, 7);
            EXPECT_NEAR(h.Length, c.d, 1e-5f);
            EXPECT_FLOAT_EQ(h.Tolerance, 0.3f);
        }
    }
    // Enabling C as donor and F as acceptor; requiring a bonded hydrogen on
    // either atom of the pair.
    HBondSettings.Donors[3].second = 1;
    HBondSettings.Acceptors[3].second = 1;
    RebuildHBondMasks();
    ContactRecord r;
    TestHBond(1, 2, Vec3f(0, 0, 0), Vec3f(3.0f, 0, 0), 6, 8, 1, 1, r);
    EXPECT_GT(r.Atom1, 0);
    TestHBond(1, 2, Vec3f(0, 0, 0), Vec3f(2.7f, 0, 0), 9, 8, 1, 1, r);
    EXPECT_GT(r.Atom1, 0);
    HBondSettings.HPresent = 1;
    TestHBond(1, 2, Vec3f(0, 0, 0), Vec3f(2.9f, 0, 0), 7, 8, 0, 0, r);
    EXPECT_EQ(r.Atom1, 0);
    TestHBond(1, 2, Vec3f(0, 0, 0), Vec3f(2.9f, 0, 0), 7, 8, 0, 1, r);
    EXPECT_GT(r.Atom1, 0);
}

struct RefRecord {
    char kind;
    std::string partner, image;
    double dx, dy, dz, d;
};

std::vector<RefRecord> ReadReference() {
    std::vector<RefRecord> out;
    std::ifstream in(kFixtures + "sucrose_contacts.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        RefRecord r;
        s >> r.kind >> r.partner >> r.image >> r.dx >> r.dy >> r.dz >> r.d;
        out.push_back(r);
    }
    return out;
}

// Every hydrogen bond and short contact of sucrose (with its hydrogen
// atoms) to a symmetry image, as pairs of atom and image position, equals
// the exhaustive enumeration; every found image is added once per partner.
TEST_F(ContactSearchTest, SucroseContactsMatchTheExhaustiveEnumeration) {
    AtomArray model;
    BondArray bonds;
    int status = 1;
    ImportStructureFile(kFixtures + "sucrose.res", 0, model, bonds, false, status);
    ASSERT_EQ(status, 0) << MessageText;
    ASSERT_EQ(model.size(), 45u);
    AtomArray packed{model[0]}; // replaced: prepared false resets to the model
    BondArray packedBonds;
    std::vector<AtomImage> images;
    std::vector<ContactRecord> contacts, hbonds{ContactRecord{9, 9, 1, 0.3f, 0}};
    FindContactsAndHBonds(model, packed, bonds, packedBonds, images, contacts, hbonds, true, false);

    const std::vector<RefRecord> ref = ReadReference();
    ASSERT_EQ(ref.size(), 56u);
    std::vector<bool> used(ref.size(), false);
    ASSERT_EQ(packed.size(), images.size());
    EXPECT_EQ(packed.size(), 45u + hbonds.size() + contacts.size());
    for (std::size_t i = 0; i < 45; ++i) EXPECT_EQ(images[i].SymCode, 1555);
    auto match = [&](const ContactRecord& c, char kind) {
        const AtomRecord& p = packed[static_cast<std::size_t>(c.Atom1 - 1)];
        const AtomRecord& q = packed[static_cast<std::size_t>(c.Atom2 - 1)];
        EXPECT_EQ(c.Flag, 1);
        EXPECT_GT(c.Atom2, 45);
        EXPECT_EQ(Trimmed(q.Label), Trimmed(model[static_cast<std::size_t>(images[static_cast<std::size_t>(c.Atom2 - 1)].AtomNumber - 1)].Label));
        for (std::size_t k = 0; k < ref.size(); ++k) {
            const RefRecord& r = ref[k];
            if (used[k] || r.kind != kind || r.partner != Trimmed(p.Label) || r.image != Trimmed(q.Label)) continue;
            if (std::fabs(r.dx - (q.X - p.X)) > 2e-3 || std::fabs(r.dy - (q.Y - p.Y)) > 2e-3 ||
                std::fabs(r.dz - (q.Z - p.Z)) > 2e-3 || std::fabs(r.d - c.Length) > 2e-3)
                continue;
            used[k] = true;
            return true;
        }
        return false;
    };
    for (const ContactRecord& c : hbonds) EXPECT_TRUE(match(c, 'H')) << Trimmed(packed[c.Atom1 - 1].Label) << " " << c.Length;
    for (const ContactRecord& c : contacts) EXPECT_TRUE(match(c, 'C')) << Trimmed(packed[c.Atom1 - 1].Label) << " " << c.Length;
    for (std::size_t k = 0; k < ref.size(); ++k)
        EXPECT_TRUE(used[k]) << ref[k].kind << " " << ref[k].partner << " " << ref[k].image << " " << ref[k].d;
    EXPECT_EQ(hbonds.size(), 12u);

    // A second, prepared call takes the packed set as it is: the pairs
    // between atoms of different images now appear with flag 0, the first
    // atom the lower number; the images present are not added again.
    const std::size_t before = packed.size();
    FindHBonds(model, packed, bonds, packedBonds, images, hbonds, true);
    int flagZero = 0;
    for (const ContactRecord& c : hbonds)
        if (c.Flag == 0) {
            ++flagZero;
            EXPECT_LT(c.Atom1, c.Atom2);
        }
    EXPECT_GT(flagZero, 0);
    EXPECT_GT(packed.size(), before); // a further shell around the new images
}

TEST_F(ContactSearchTest, EmptyModelAndSymmetryCodes) {
    AtomArray model, packed(3);
    BondArray bonds, packedBonds;
    std::vector<AtomImage> images(3);
    std::vector<ContactRecord> contacts(2), hbonds(2);
    FindContactsAndHBonds(model, packed, bonds, packedBonds, images, contacts, hbonds, false, false);
    EXPECT_TRUE(packed.empty());
    EXPECT_TRUE(images.empty());
    EXPECT_TRUE(contacts.empty());
    EXPECT_TRUE(hbonds.empty());
    EXPECT_EQ(SymmetryCode(1, {0, 0, 0}), 1555);
    EXPECT_EQ(SymmetryCode(2, {-1, 0, 1}), 2456);
}

// Sucrose is molecular: growth by bonds adds nothing; growth with hydrogen
// bonds adds one whole molecule for every image that the per-atom search
// finds hydrogen-bonded, each with the model's bonds, and a second call
// never repeats a symmetry code already present.
TEST_F(ContactSearchTest, SucroseGrowsByWholeHydrogenBondedMolecules) {
    AtomArray model;
    BondArray bonds;
    int status = 1;
    ImportStructureFile(kFixtures + "sucrose.res", 0, model, bonds, false, status);
    ASSERT_EQ(status, 0) << MessageText;
    AtomArray packed;
    BondArray packedBonds;
    std::vector<AtomImage> images;
    GrowFragment(model, packed, bonds, packedBonds, images, nullptr, nullptr, false, GrowthRequest{});
    EXPECT_EQ(packed.size(), model.size());
    EXPECT_EQ(packedBonds.size(), bonds.size());

    std::vector<ContactRecord> perAtom, contacts;
    {
        AtomArray p;
        BondArray pb;
        std::vector<AtomImage> im;
        FindHBonds(model, p, bonds, pb, im, perAtom, false);
        std::set<int32_t> codes;
        for (std::size_t i = model.size(); i < im.size(); ++i) codes.insert(im[i].SymCode);
        std::vector<ContactRecord> hbonds;
        GrowFragment(model, packed, bonds, packedBonds, images, &hbonds, nullptr, false, GrowthRequest{});
        ASSERT_EQ(packed.size() % model.size(), 0u);
        std::set<int32_t> grown;
        for (std::size_t i = model.size(); i < images.size(); ++i) grown.insert(images[i].SymCode);
        EXPECT_EQ(grown, codes);
        EXPECT_EQ(packed.size(), model.size() * (1 + codes.size()));
        EXPECT_EQ(packedBonds.size(), bonds.size() * (1 + codes.size()));
        // Each hydrogen bond joins an added image atom to a model atom.
        EXPECT_EQ(hbonds.size(), perAtom.size());
        for (const ContactRecord& r : hbonds) {
            EXPECT_GT(r.Atom1, static_cast<int32_t>(model.size()));
            EXPECT_LE(r.Atom2, static_cast<int32_t>(model.size()));
        }
    }
    // The next shell: new codes only.
    const std::vector<AtomImage> first = images;
    std::vector<ContactRecord> hbonds;
    GrowFragment(model, packed, bonds, packedBonds, images, &hbonds, nullptr, true, GrowthRequest{});
    EXPECT_GT(images.size(), first.size());
    std::set<int32_t> before;
    for (const AtomImage& im : first) before.insert(im.SymCode);
    for (std::size_t i = first.size(); i < images.size(); ++i) EXPECT_EQ(before.count(images[i].SymCode), 0u);
    // Around one seed atom nothing is bonded to it from another molecule.
    const std::size_t size = packed.size();
    GrowFragment(model, packed, bonds, packedBonds, images, &hbonds, nullptr, true, GrowthRequest{2, 1}, false);
    EXPECT_EQ(packed.size(), size);
}

// A chain along a: the images of an extended fragment (iron and oxygen, no
// carbon, Fe-O 1.7 Å in a 3.4 Å cell) keep only their atoms that bond to
// the set, those of a molecular one (carbon and oxygen, C-O 1.4 Å in a
// 2.8 Å cell: bonds follow the bond-distance table) come whole; a second
// shell goes on from the trimmed atoms.
TEST_F(ContactSearchTest, ExtendedFragmentsGrowByTheirConnectingAtoms) {
    CrystalData.cell(2) = 10.0f;
    CrystalData.cell(3) = 10.0f;
    for (int k = 4; k <= 6; ++k) CrystalData.cell(k) = 90.0f;
    // Species 1 oxygen, 2 iron, 3 carbon.
    CrystalData.nSpecies = 3;
    const int speciesZ[3] = {8, 26, 6};
    for (int k = 1; k <= 3; ++k) CrystalData.speciesZ(k) = speciesZ[k - 1];
    auto atom = [&](const char* label, int z, float x) {
        AtomRecord a;
        a.X = x;
        a.ZCode = static_cast<float>(z) * 10000.0f;
        a.SpeciesCode = 10000 * static_cast<int32_t>(std::find(speciesZ, speciesZ + 3, z) - speciesZ + 1);
        a.Label = Padded(label, 16);
        return a;
    };
    const struct {
        const char* name;
        int metal;
        std::size_t firstShell;
        std::vector<int32_t> imageAtoms; // model atom of each added image atom
    } cases[] = {{"extended Fe-O", 26, 4, {2, 1}}, {"molecular C-O", 6, 6, {1, 2, 1, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CrystalData.cell(1) = c.metal == 26 ? 3.4f : 2.8f;
        // M at x = 0 and O at half the cell: M of the next cell bonds to
        // O, O of the cell before to M.
        const AtomArray model{atom("M1", c.metal, 0.0f), atom("O1", 8, 0.5f)};
        const BondArray bonds{MakeBond(1, 2, 1.7f, 1)};
        AtomArray packed;
        BondArray packedBonds;
        std::vector<AtomImage> images;
        GrowFragment(model, packed, bonds, packedBonds, images, nullptr, nullptr, false, GrowthRequest{});
        ASSERT_EQ(packed.size(), c.firstShell);
        std::vector<int32_t> added;
        for (std::size_t i = model.size(); i < images.size(); ++i) added.push_back(images[i].AtomNumber);
        EXPECT_EQ(added, c.imageAtoms);
        // Every added atom is bonded into the set.
        for (std::size_t i = model.size(); i < packed.size(); ++i) {
            const auto number = static_cast<int32_t>(i + 1);
            EXPECT_TRUE(std::any_of(packedBonds.begin(), packedBonds.end(),
                                    [&](const BondRecord& b) { return b.Atom1 == number || b.Atom2 == number; }))
                << i;
        }
    }
}

// Hydrogen bonds inside the model: a donor and acceptor more than three
// bonds apart (or in separate molecules) qualify, three apart do not; with
// only hydrogen bonds shown and "inter" off, the packed set is the model.
TEST_F(ContactSearchTest, IntramolecularHydrogenBondsNeedTheBondSeparation) {
    for (int k = 1; k <= 3; ++k) CrystalData.cell(k) = 20.0f;
    for (int k = 4; k <= 6; ++k) CrystalData.cell(k) = 90.0f;
    auto atom = [](const char* label, int z, float x) {
        AtomRecord a;
        a.X = x / 20.0f;
        a.ZCode = static_cast<float>(z) * 10000.0f;
        a.Label = Padded(label, 16);
        return a;
    };
    // O1 and O2 four bonds apart, O2 and O3 two, O4 a separate molecule;
    // neighbouring oxygen atoms lie 2.8 Å apart along x.
    const AtomArray model{atom("O1", 8, 0.0f), atom("C1", 6, 1.0f), atom("C2", 6, 1.5f), atom("C3", 6, 2.0f),
                          atom("O2", 8, 2.8f), atom("C4", 6, 4.0f), atom("O3", 8, 5.6f), atom("O4", 8, 8.4f)};
    const BondArray bonds{MakeBond(1, 2, 0.0f, 1), MakeBond(2, 3, 0.0f, 1), MakeBond(3, 4, 0.0f, 1), MakeBond(4, 5, 0.0f, 1), MakeBond(5, 6, 0.0f, 1), MakeBond(6, 7, 0.0f, 1)};
    EXPECT_EQ(BondSeparation(1, 5, bonds, 8), 4);
    EXPECT_EQ(BondSeparation(5, 7, bonds, 8), 2);
    EXPECT_EQ(BondSeparation(1, 8, bonds, 8), 0);
    HBondSettings.Inter = 0;
    AtomArray packed;
    BondArray packedBonds;
    std::vector<AtomImage> images;
    std::vector<ContactRecord> hbonds{ContactRecord{1, 1, 1, 0.3f, 0}}, contacts;
    UpdateModelContacts(model, bonds, hbonds, contacts, packed, packedBonds, images, false, GrowthRequest{}, true, false);
    EXPECT_EQ(packed.size(), model.size());
    ASSERT_EQ(hbonds.size(), 2u);
    EXPECT_EQ(hbonds[0].Atom1, 1);
    EXPECT_EQ(hbonds[0].Atom2, 5);
    EXPECT_NEAR(hbonds[0].Length, 2.8f, 1e-4f);
    EXPECT_EQ(hbonds[1].Atom1, 7);
    EXPECT_EQ(hbonds[1].Atom2, 8);
    // Three bonds apart is too close.
    HBondSettings.NMinBond = 4;
    hbonds.clear();
    FindIntraHBonds(model, bonds, hbonds);
    ASSERT_EQ(hbonds.size(), 1u);
    EXPECT_EQ(hbonds[0].Atom1, 7);
}

// The bond separation as the torsion groups define it, step by step: the
// groups holding neither atom cut out of a copy of the connectivity, the
// shortest path in the copy when a group holds both atoms, else 0.
int LiteralBondSeparation(int32_t a, int32_t b, const AtomArray& atoms, const BondArray& bonds) {
    const int n = static_cast<int>(atoms.size());
    ConnectivityTable table;
    ConnectivityFromBonds(n, bonds, table);
    std::vector<std::vector<int32_t>> groups;
    int count = 0;
    FindTorsionGroups(atoms, table, bonds, count, groups);
    std::vector<char> cut(static_cast<std::size_t>(n) + 1, 0);
    bool together = false;
    for (int g = 0; g < count; ++g) {
        const auto& set = groups[static_cast<std::size_t>(g)];
        const bool hasA = std::find(set.begin(), set.end(), a) != set.end();
        const bool hasB = std::find(set.begin(), set.end(), b) != set.end();
        if (hasA && hasB) together = true;
        if (!hasA && !hasB)
            for (int32_t v : set) cut[static_cast<std::size_t>(v)] = 1;
    }
    if (!together) return 0;
    std::vector<int> depth(static_cast<std::size_t>(n) + 1, -1);
    std::deque<int32_t> queue{a};
    depth[static_cast<std::size_t>(a)] = 0;
    while (!queue.empty()) {
        const int32_t v = queue.front();
        queue.pop_front();
        if (v == b) return depth[static_cast<std::size_t>(v)];
        for (int32_t w : table[static_cast<std::size_t>(v - 1)].Neighbours) {
            if (cut[static_cast<std::size_t>(w)] || depth[static_cast<std::size_t>(w)] >= 0) continue;
            depth[static_cast<std::size_t>(w)] = depth[static_cast<std::size_t>(v)] + 1;
            queue.push_back(w);
        }
    }
    return 0;
}

// The separation of every pair equals the step-by-step one: on sucrose
// with its hydrogens (rings, chains and terminal atoms), and on small
// cases where no group holds both ends (a bare chain), a ring alone, a
// repeated bond and two molecules.
TEST_F(ContactSearchTest, BondSeparationFollowsTheTorsionGroups) {
    AtomArray sucrose;
    BondArray sucroseBonds;
    int status = 1;
    ImportStructureFile(kFixtures + "sucrose.res", 0, sucrose, sucroseBonds, false, status);
    ASSERT_EQ(status, 0) << MessageText;
    const struct {
        const char* name;
        int atoms;
        BondArray bonds;
    } cases[] = {
        {"sucrose", static_cast<int>(sucrose.size()), sucroseBonds},
        {"bare chain", 4, {MakeBond(1, 2), MakeBond(2, 3), MakeBond(3, 4)}},
        {"chain with a branch", 5, {MakeBond(1, 2), MakeBond(2, 3), MakeBond(3, 4), MakeBond(2, 5)}},
        {"ring alone and an atom", 7, {MakeBond(1, 2), MakeBond(2, 3), MakeBond(3, 4), MakeBond(4, 5), MakeBond(5, 6), MakeBond(6, 1)}},
        {"ring with two tails", 8,
         {MakeBond(1, 2), MakeBond(2, 3), MakeBond(3, 4), MakeBond(4, 5), MakeBond(5, 6), MakeBond(6, 1), MakeBond(1, 7), MakeBond(4, 8)}},
        {"repeated bond", 3, {MakeBond(1, 2), MakeBond(2, 1), MakeBond(2, 3)}},
        {"two molecules", 6, {MakeBond(1, 2), MakeBond(2, 3), MakeBond(4, 5), MakeBond(5, 6), MakeBond(6, 4)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AtomArray atoms = c.atoms == static_cast<int>(sucrose.size()) ? sucrose : AtomArray(static_cast<std::size_t>(c.atoms));
        const BondSeparationTables tables = BuildBondSeparationTables(c.bonds, c.atoms);
        int zeros = 0, paths = 0;
        for (int32_t a = 1; a <= c.atoms; ++a)
            for (int32_t b = a + 1; b <= c.atoms; ++b) {
                const int literal = LiteralBondSeparation(a, b, atoms, c.bonds);
                ASSERT_EQ(BondSeparation(a, b, tables), literal) << a << "-" << b;
                ASSERT_EQ(BondSeparation(b, a, tables), literal) << b << "-" << a;
                (literal == 0 ? zeros : paths) += 1;
            }
        EXPECT_GT(paths, 0);
    }
    // The ends of a bare chain share no group: 0, although three bonds
    // apart; a pair with a bond beyond it shares that bond's side.
    const BondArray chain{MakeBond(1, 2), MakeBond(2, 3), MakeBond(3, 4)};
    EXPECT_EQ(BondSeparation(1, 4, chain, 4), 0);
    EXPECT_EQ(BondSeparation(1, 3, chain, 4), 2);
    EXPECT_EQ(BondSeparation(2, 3, chain, 4), 1);
}

} // namespace
} // namespace vek
