// Atoms within a distance of an atom.
#include "core/model/Neighbours.h"

#include "ModelTestSupport.h"

namespace vek {
namespace {

TEST(Neighbours, DirectImagesAndShortestContacts) {
    UseCell(10, 10, 10, 90, 90, 90);
    UseGroup("P -1");
    const AtomArray atoms = AtomsAt({{0.1f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f}, {0.35f, 0.1f, 0.1f}, {0.6f, 0.1f, 0.1f}});
    auto hits = AtomsWithinDistance(atoms, 1, 3.0f, 1);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], (NeighbourHit{2, 0.0f, 1555})); // an exact copy under another index
    EXPECT_EQ(hits[1].Atom, 3);
    EXPECT_NEAR(hits[1].Distance, 2.5f, 1e-5f);
    // Mode 2: the centre's inversion partner at (-0.1, -0.1, -0.1) is 3.46 Å
    // away; not the centre itself.
    hits = AtomsWithinDistance(atoms, 1, 3.5f, 2);
    bool partner = false;
    for (const auto& h : hits) {
        EXPECT_FALSE(h.Atom == 1 && h.SymCode == 1555);
        if (h.Atom == 1 && h.SymCode / 1000 == 2) partner = true;
    }
    EXPECT_TRUE(partner);
    for (std::size_t k = 1; k < hits.size(); ++k) EXPECT_LE(hits[k - 1].Distance, hits[k].Distance);
    // Atom 4 half a cell away along a: two entries (shifts 0 and -1).
    hits = AtomsWithinDistance(atoms, 1, 5.0f, 2);
    int atom4 = 0;
    for (const auto& h : hits) atom4 += h.Atom == 4 && h.SymCode / 1000 == 1;
    EXPECT_EQ(atom4, 2);
    EXPECT_TRUE(AtomsWithinDistance(atoms, 1, 0.0f - 1e-3f, 2).empty());
    // Mode 3: one entry per atom, its shortest contact.
    hits = AtomsWithinDistance(atoms, 1, 5.0f, 3);
    std::vector<int> seen(5, 0);
    for (const auto& h : hits) ++seen[static_cast<std::size_t>(h.Atom)];
    for (int a = 2; a <= 4; ++a) EXPECT_EQ(seen[static_cast<std::size_t>(a)], 1);
    EXPECT_TRUE(AtomsWithinDistance(atoms, 1, 5.0f, 7).empty());
}

} // namespace
} // namespace vek
