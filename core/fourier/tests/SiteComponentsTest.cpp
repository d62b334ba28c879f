// The species sharing an atom's site appended to a caller's lists.
#include <gtest/gtest.h>

#include <string>

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/fourier/SiteComponents.h"

namespace vek {
namespace {

class SiteComponentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AtomCounts.AtomCount = 3;
        AllocAtomi(-1);
        AtomCounts.AtomCount = 3;
        CrystalData.nSpecies = 5;
        const char* names[] = {"C   ", "fe  ", "O   ", "N   ", "mn  "};
        for (int s = 1; s <= 5; ++s) CrystalData.speciesSymbol(static_cast<std::size_t>(s)) = names[s - 1];
        // Atom 2 shares its site between species 2 (0.75) and 5 (0.25).
        Atomi.AtColumn43(2).SetInt(2);
        Atomi.AtColumn44(1, 2).SetReal(20.75f);
        Atomi.AtColumn44(2, 2).SetReal(50.25f);
    }
    void TearDown() override {
        AllocAtomi(2);
        AtomCounts.Reset();
        CrystalData.Reset();
    }
};

TEST_F(SiteComponentsTest, SharedSiteAppendsItsSpeciesAfterTheCallersEntries) {
    struct Case {
        int32_t start;
        std::size_t length;
        const char* first;
        const char* second;
    };
    for (const Case& c : {Case{0, 4, "Fe  ", "Mn  "}, Case{3, 5, "Fe   ", "Mn   "}, Case{0, 1, "F", "M"}}) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.length));
        Array1<float> occ(static_cast<std::size_t>(c.start), -1.0f);
        Array1<std::string> sym(static_cast<std::size_t>(c.start), "Xx");
        int32_t count = c.start;
        ListSiteSpecies(2, count, occ, sym, c.length);
        ASSERT_EQ(count, c.start + 2);
        const auto a = static_cast<std::size_t>(c.start + 1);
        EXPECT_EQ(sym(a), c.first);
        EXPECT_EQ(sym(a + 1), c.second);
        EXPECT_NEAR(occ(a), 0.75f, 1e-5);
        EXPECT_NEAR(occ(a + 1), 0.25f, 1e-5);
        // The caller's own entries stay.
        for (std::size_t k = 1; k < a; ++k) EXPECT_EQ(sym(k), "Xx");
    }
}

TEST_F(SiteComponentsTest, AtomWithoutComponentsAddsNothing) {
    for (int32_t atom : {1, 3, 0, 99}) {
        SCOPED_TRACE(atom);
        Array1<float> occ;
        Array1<std::string> sym;
        int32_t count = 1;
        ListSiteSpecies(atom, count, occ, sym, 4);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(sym.size(), 0u);
    }
}

} // namespace
} // namespace vek
