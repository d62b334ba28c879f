#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "LigandTestCell.h"
#include "ListingCapture.h"
#include "core/crystal/CrystalData.h"
#include "core/refine/LigandMerge.h"
#include "core/refine/LigandTemplates.h"

using namespace vek;

namespace {

// A P1 cell of 40 A with carbon, nitrogen, oxygen and iron.
void Cell() { LigandTestCell(40, {{"c   ", 6, 0.77f}, {"n   ", 7, 0.75f}, {"o   ", 8, 0.73f}, {"fe  ", 26, 1.24f}}); }

int32_t SpeciesOf(const std::string& element) {
    return element == "c" ? 1 : element == "n" ? 2 : element == "o" ? 3 : 4;
}

Vec3f Cartesian(const Vec3f& x) {
    Vec3f c;
    for (int i = 1; i <= 3; ++i)
        c(i) = CrystalData.orthMatrix(i, 1) * x(1) + CrystalData.orthMatrix(i, 2) * x(2) +
               CrystalData.orthMatrix(i, 3) * x(3);
    return c;
}

} // namespace

// A heme placed on a host whose first 25 atoms are its peaks (slightly
// off), followed by a peak 1.0 A from a ligand carbon (too close), a peak
// bonded across the ring plane to C1A, which has three bonds already
// (over-bonded),
// and a peak far away.
TEST(LigandMerge, SubstitutesRebuildsAndCleansUp) {
    Cell();
    const auto& heme = HemeTemplateAtoms();
    const Vec3f centre = Cartesian(Vec3f{0.5f, 0.5f, 0.5f});
    LigandSearchModel host;
    std::vector<LigandCopyAtom> copy;
    for (std::size_t i = 0; i < heme.size(); ++i) {
        const Vec3f rel = heme[i].X - heme[0].X;
        const float wobble = i == 0 ? 0.0f : 0.1f;
        host.Host.push_back({rel + centre + Vec3f{wobble, 0, 0}, 1, 50, 1, 12.0f + static_cast<float>(i), "Q   ", "PEAK"});
        copy.push_back({rel, SpeciesOf(heme[i].Element), 0, heme[i].Name, "HEM "});
    }
    // C1A (atom 7) and the normal of the ring plane (from the Fe-N bonds).
    const Vec3f c1a = heme[6].X - heme[0].X + centre;
    const Vec3f na = heme[5].X - heme[0].X, nb = heme[10].X - heme[0].X;
    Vec3f out{na(2) * nb(3) - na(3) * nb(2), na(3) * nb(1) - na(1) * nb(3), na(1) * nb(2) - na(2) * nb(1)};
    const float len = std::sqrt(out(1) * out(1) + out(2) * out(2) + out(3) * out(3));
    out = out * (1.0f / len);
    const Vec3f chd = heme[4].X - heme[0].X + centre;
    host.Host.push_back({chd + Vec3f{0, 0, 1.0f}, 1, 40, 1, 20, "QC  ", "PEAK"});
    host.Host.push_back({c1a + out * 1.45f, 1, 40, 1, 20, "QB  ", "PEAK"});
    host.Host.push_back({centre + Vec3f{9, 0, 0}, 3, 40, 1, 20, "QF  ", "PEAK"});
    const int nh = static_cast<int>(host.Host.size());

    int pivot = 1;
    std::vector<int32_t> bonds;
    LigandMergeCounts counts;
    const std::string text = ListingOf([&]() { counts = MergeLigandIntoModel(host, copy, centre, pivot, 25, bonds); });
    EXPECT_EQ(counts.Substituted, 25);
    EXPECT_EQ(counts.Added, 25);
    EXPECT_EQ(pivot, 26);
    EXPECT_NE(text.find("          25  atomi sostituiti"), std::string::npos) << text;
    // The ligand in front, in template order, taking the B of its peaks.
    ASSERT_GE(host.Host.size(), 25u);
    for (std::size_t k = 0; k < 25; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(host.Host[k].Name, heme[k].Name);
        EXPECT_EQ(host.Host[k].B, 12.0f + static_cast<float>(k));
    }
    // The too-close peak and the peak on the over-bonded carbon are gone;
    // the far one stays, and the host list holds exactly what remains.
    EXPECT_EQ(counts.TooClose, 1) << text;
    EXPECT_GE(counts.OverBonded, 1);
    ASSERT_EQ(host.Host.size(), static_cast<std::size_t>(nh - 2));
    EXPECT_EQ(host.Host.back().Name, "QF  ");
    EXPECT_NE(text.find("troppo vicini"), std::string::npos);
    EXPECT_NE(text.find("eliminato   27  QB  PEAK"), std::string::npos) << text;
    EXPECT_NE(text.find("nats prima e dopo"), std::string::npos);
}

// An iron-sulphur cube has no light atom: no clean-up.
TEST(LigandMerge, HeavyLigandSkipsTheCleanUp) {
    Cell();
    CrystalData.speciesSymbol(3) = "s   ";
    CrystalData.speciesZ(3) = 16;
    const auto& fs4 = Fs4TemplateAtoms();
    LigandSearchModel host;
    std::vector<LigandCopyAtom> copy;
    const Vec3f centre = Cartesian(Vec3f{0.5f, 0.5f, 0.5f});
    for (const auto& a : fs4) {
        host.Host.push_back({a.X - fs4[0].X + centre, 1, 50, 1, 15, "Q   ", "PEAK"});
        copy.push_back({a.X - fs4[0].X, a.Element == "fe" ? 4 : 3, 0, a.Name, "FS4 "});
    }
    host.Host.push_back({centre + Vec3f{0.5f, 0.5f, 0}, 1, 40, 1, 20, "QC  ", "PEAK"});
    int pivot = 1;
    std::vector<int32_t> bonds;
    LigandMergeCounts counts;
    const std::string text = ListingOf([&]() { counts = MergeLigandIntoModel(host, copy, centre, pivot, 8, bonds); });
    EXPECT_EQ(counts.Substituted, 8);
    EXPECT_EQ(counts.OverBonded + counts.TooClose, 0);
    EXPECT_EQ(text.find("cancellati"), std::string::npos);
    EXPECT_EQ(text.find("troppo vicini"), std::string::npos);
    EXPECT_EQ(host.Host.size(), 9u);
}

TEST(LigandMerge, GroupAtomsTakeTheirSpeciesFromTheCellContent) {
    struct Case {
        std::vector<LigandTestSpecies> Content;
        bool Heme;
        int32_t Copies;
        int32_t IronSpecies, CarbonSpecies;
        const char* Residue;
    };
    const std::vector<Case> cases = {
        {{{"C   ", 6, 0.77f}, {"N   ", 7, 0.75f}, {"Fe  ", 26, 1.24f}}, true, 1, 3, 1, "HEM "},
        {{{"CL  ", 17, 0.99f}, {"n   ", 7, 0.75f}}, true, 3, 0, 0, "HEM1"},
        {{{"s   ", 16, 1.02f}, {"fe  ", 26, 1.24f}}, false, 2, 2, 0, "FS4 "},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        LigandTestCell(30, {});
        int s = 0;
        for (const LigandTestSpecies& sp : cases[k].Content) {
            ++s;
            CrystalData.speciesSymbol(s) = sp.Symbol;
            CrystalData.speciesZ(s) = sp.Z;
        }
        CrystalData.nSpecies = s;
        const std::vector<LigandCopyAtom> g = LigandGroupAtoms(cases[k].Heme, cases[k].Copies, 14.5f);
        ASSERT_EQ(g.size(), cases[k].Heme ? 25u : 8u);
        EXPECT_EQ(g[0].Species, cases[k].IronSpecies);
        EXPECT_EQ(g[0].Residue, cases[k].Residue);
        EXPECT_EQ(g[0].B, 14.5f);
        if (cases[k].Heme) {
            EXPECT_EQ(g[1].Species, cases[k].CarbonSpecies);
            EXPECT_EQ(g[5].Name, "N_A_");
            EXPECT_EQ(g[5].Species, 2);
        } else {
            EXPECT_EQ(g[4].Name, "S1__");
            EXPECT_EQ(g[4].Species, 1);
        }
    }
}
