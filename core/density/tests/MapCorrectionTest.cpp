// The map corrections around light-atom peaks: three atoms (O, C, S) in a
// cubic P 1 cell of 10 A with every reflection to 1 A, whose map carries
// the truncation ripples of the sharp cut; the correction table is that of
// a point atom at the same resolution.
#include "DensityTestSupport.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSets.h"
#include "core/density/MapCorrection.h"
#include "core/density/RippleCorrectionMap.h"
#include "core/maps/FftBox.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/PeakSearch.h"

#include <cmath>
#include <complex>

namespace densitytest {
namespace {

struct TestAtom {
    float x, y, z;
    int species; // 1 C, 2 O, 3 S
    float b;
};
const std::vector<TestAtom> kAtoms{{0.20f, 0.30f, 0.40f, 2, 1.5f}, {0.62f, 0.70f, 0.15f, 1, 1.6f}, {0.35f, 0.80f, 0.78f, 3, 1.7f}};

class MapCorrectionRun : public DensityTest {
protected:
    int n_ = 0;
    void SetUp() override {
        DensityTest::SetUp();
        FourierSetup.Reset();
        PeakSearchSettings.Reset();
        RippleCorrection.Reset();
        CorrectionAtoms.Reset();
        CorrectionPassCounter = 0;
        ImportState.AtomsPerAsu = 30.0f;
        AllocAtomi(1);
    }
    void TearDown() override {
        AllocAtomi(2);
        AtomCounts.Reset();
        ImportState.Reset();
        AllocCorrMod(2);
        AllocMappaCorrezione(2);
        AllocRiflessi(2);
        CorrectionAtoms.Reset();
        SavedAtomList.Reset();
        DensityTest::TearDown();
    }
    // The cell, the species, every reflection of d >= 1 A with the true
    // structure factors of the three atoms (the first n_ of Riflessi), and
    // the correction table of a point atom.
    void Prepare(const char* symbol) {
        const float a = 10.0f;
        const int grid = 40;
        SetCellEdges(a, a, a);
        InterpretGroup(symbol);
        const int z[3] = {6, 8, 16};
        const float radius[3] = {0.77f, 0.73f, 1.02f};
        const char* name[3] = {"C   ", "O   ", "S   "};
        for (int s = 1; s <= 3; ++s) {
            CrystalData.speciesZ(s) = z[s - 1];
            CrystalData.speciesCovRadius(s) = radius[s - 1];
            CrystalData.speciesSymbol(s) = name[s - 1];
            CrystalData.speciesInCell(s) = 1;
        }
        CrystalData.nSpecies = 3;
        std::vector<std::array<int, 3>> hkl;
        const int m = static_cast<int>(a);
        for (int h = -m; h <= m; ++h)
            for (int k = -m; k <= m; ++k)
                for (int l = -m; l <= m; ++l) {
                    const bool half = h > 0 || (h == 0 && (k > 0 || (k == 0 && l > 0)));
                    if (half && static_cast<float>(h * h + k * k + l * l) <= a * a) hkl.push_back({h, k, l});
                }
        n_ = static_cast<int>(hkl.size());
        ReflectionStoreSize.nreflDim = n_;
        AllocRiflessi(1);
        auto& R = Riflessi;
        for (int i = 1; i <= n_; ++i)
            for (int c = 1; c <= 3; ++c) R.hkl(c, i) = hkl[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(c - 1)];
        ReflectionCounts.nrefl = n_;
        ReflectionCounts.ResolutionLimit = 1.0f;
        for (int k = 0; k < 3; ++k) ReflectionCounts.HklMax[k] = m;
        MapGrids.MapGrid = {grid, grid, grid};
        AllocMappa(2);
        AllocMappa(1);
        MapModule.MapGridMode = 1;
        int32_t control = 0;
        SetUpFourier(control);
        MapModule.MapGridMode = 0;
        FourierSetup.ExpectedAtoms = 100;
        int32_t count = 0, status = 0;
        CreaMappaCorrezione(-99, count, status);
        ASSERT_EQ(status, 0) << Listing();
        // The structure factors: Z exp(-B s^2) of each atom (s^2 = 1/4d^2).
        for (int i = 1; i <= n_; ++i) {
            const auto& h = hkl[static_cast<std::size_t>(i - 1)];
            const double s2 = (h[0] * h[0] + h[1] * h[1] + h[2] * h[2]) / (4.0 * a * a);
            std::complex<double> f = 0;
            for (const TestAtom& t : kAtoms)
                f += z[t.species - 1] * std::exp(-t.b * s2) * std::polar(1.0, 2 * M_PI * (h[0] * t.x + h[1] * t.y + h[2] * t.z));
            R.eObs(i) = static_cast<float>(std::abs(f));
            R.phaseCurrent(i) = WholeDegrees(f);
            R.phase2(i) = R.phaseCurrent(i);
            R.phaseWeight(i) = 1.0f;
            R.phaseCode(i) = 1;
            R.sinTheta2(i) = static_cast<float>(s2);
        }
        CorrectionAtoms.atoms.clear();
        for (const TestAtom& t : kAtoms) {
            CorrectionAtom c;
            c.row = {t.x, t.y, t.z, 1.0f, 1.0f};
            c.code = 10000 * t.species;
            c.b = t.b;
            CorrectionAtoms.atoms.push_back(c);
        }
    }
    // The map of the true structure factors.
    void TrueMap() {
        auto& R = Riflessi;
        Array1<float> coef(static_cast<std::size_t>(n_));
        for (int i = 1; i <= n_; ++i) coef(i) = R.eObs(i);
        FillFftBox(coef, R.phase2, n_, 0, Mappa.MapCurrent, MapFftPlans.Main);
    }
    // The lowest value of the current map between 0.75 and 1.15 A of an
    // atom (the first negative ripple lies at 0.92 A at 1 A resolution).
    static float RippleMinimum(const TestAtom& t) {
        const auto& g = MapGrids.MapGrid;
        float low = 1e30f;
        for (int k = 0; k < g[2]; ++k)
            for (int j = 0; j < g[1]; ++j)
                for (int i = 0; i < g[0]; ++i) {
                    const float d = EquivalentDistance({i / float(g[0]), j / float(g[1]), k / float(g[2])}, {t.x, t.y, t.z});
                    if (d >= 0.75f && d <= 1.15f) low = std::min(low, Mappa.MapCurrent(i, j, k));
                }
        return low;
    }
    static float PeakHeight(const TestAtom& t) {
        const auto& g = MapGrids.MapGrid;
        return Mappa.MapCurrent(static_cast<int>(std::lround(t.x * g[0])) % g[0], static_cast<int>(std::lround(t.y * g[1])) % g[1],
                                static_cast<int>(std::lround(t.z * g[2])) % g[2]);
    }
};

TEST_F(MapCorrectionRun, RipplesAroundTheLightAtomsAreTakenOut) {
    Prepare("P 1");
    TrueMap();
    float before[3], peak[3];
    for (int a = 0; a < 3; ++a) before[a] = RippleMinimum(kAtoms[a]), peak[a] = PeakHeight(kAtoms[a]);
    for (int a = 0; a < 3; ++a) ASSERT_LT(before[a], -0.04f * peak[a]) << a; // the ripple is there
    int32_t status = 0;
    MapCorrection_Driver(n_, 3, 3, status);
    ASSERT_EQ(status, 0) << Listing();
    // O and C: the negative ring reduced to under half (about 9 % of the
    // peak to 3 %); S (Z 16) is not corrected.
    for (int a = 0; a < 2; ++a) EXPECT_GT(RippleMinimum(kAtoms[a]), 0.45f * before[a]) << a << " " << before[a];
    EXPECT_NEAR(RippleMinimum(kAtoms[2]), before[2], 0.05f * std::abs(before[2]));
    // The peaks of the corrected map take species and B of the nearest
    // atom of the list; the weights stay.
    // The search keeps at least ten peaks; the three atoms come first.
    ASSERT_GE(AtomCounts.AtomCount, 3);
    for (int i = 1; i <= 3; ++i) {
        const Vec3f p(Atomi.AtPosition(1, i), Atomi.AtPosition(2, i), Atomi.AtPosition(3, i));
        std::size_t which = 0;
        float best = 1e9f;
        for (std::size_t a = 0; a < kAtoms.size(); ++a) {
            const float d = EquivalentDistance({p(1), p(2), p(3)}, {kAtoms[a].x, kAtoms[a].y, kAtoms[a].z});
            if (d < best) best = d, which = a;
        }
        EXPECT_LT(best, 0.2f) << i;
        EXPECT_EQ(Atomi.AtCode(i), 10000 * kAtoms[which].species) << i;
        EXPECT_EQ(Atomi.AtBiso(i), kAtoms[which].b) << i;
    }
    for (int i = 1; i <= n_; ++i) ASSERT_EQ(Riflessi.phaseWeight(i), 1.0f) << i;
    // The radius is back, the work maps are released, the lines written.
    EXPECT_EQ(RippleCorrection.Radius, RippleCorrection.RadiusKept);
    EXPECT_FALSE(MappaCorrezione.CorrectionMap2.allocated());
    const std::string out = Listing();
    EXPECT_NE(out.find(" ***  DOPO MAPCORRECTION  *** "), std::string::npos);
    EXPECT_EQ(out.find("PERFORMING MAP CORRECTION"), std::string::npos); // no reference phases
}

TEST_F(MapCorrectionRun, GaussianPassAfterTheCorrection) {
    Prepare("P 1");
    TrueMap();
    int32_t status = 0;
    MapCorrection_Gauss(n_, 3, 3, status);
    EXPECT_EQ(CorrectionPassCounter, 2);
    // The list holds the peaks of the input map (species 1 from the search).
    ASSERT_EQ(CorrectionAtoms.atoms.size(), 3u);
    for (const CorrectionAtom& c : CorrectionAtoms.atoms) EXPECT_EQ(c.code, 10000);
    EXPECT_GE(AtomCounts.AtomCount, 3);
    const std::string out = Listing();
    EXPECT_NE(out.find("CONSIDERING ATOM"), std::string::npos);
    EXPECT_EQ(out.find("ERROR, ATOM"), std::string::npos);
    EXPECT_FALSE(MappaCorrezione.CorrectionMap1.allocated());
    // The Gaussians keep the peaks where they were.
    for (const TestAtom& t : kAtoms) EXPECT_GT(PeakHeight(t), 0.0f);
}

TEST_F(MapCorrectionRun, GaussianFitOfOnePeak) {
    Prepare("P 1");
    AllocMappaCorrezione(1);
    auto& work = MappaCorrezione.CorrectionMap2;
    auto& model = MappaCorrezione.CorrectionMap1;
    const auto& g = MapGrids.MapGrid;
    // A Gaussian of sigma 0.4 A and centre 7 at (0.5, 0.5, 0.5) on the
    // 0.25 A grid; the profile reaches the first negative ripple distance.
    const float sigma = 0.4f;
    for (int k = 0; k < g[2]; ++k)
        for (int j = 0; j < g[1]; ++j)
            for (int i = 0; i < g[0]; ++i) {
                const float d = EquivalentDistance({i / float(g[0]), j / float(g[1]), k / float(g[2])}, {0.5f, 0.5f, 0.5f});
                work(i, j, k) = 7.0f * std::exp(-d * d / (2 * sigma * sigma));
            }
    ASSERT_GT(RippleCorrection.FirstNegativeDistance, 0.8f);
    std::array<float, 3> position{0.51f, 0.49f, 1.5f};
    float density = 0;
    ASSERT_TRUE(GaussianPeakModification(1, position, density, 0.3f));
    EXPECT_EQ(density, 7.0f);
    EXPECT_FLOAT_EQ(position[0], 0.5f);
    // The fitted width, sharpened by 0.8; the centre 1.125 x the peak.
    EXPECT_NEAR(RippleCorrection.HalfWidth, 0.8f * sigma, 0.01f);
    EXPECT_NEAR(model(20, 20, 20), 1.125f * 7.0f, 1e-4f);
    EXPECT_NEAR(model(21, 20, 20), 1.125f * 7.0f * std::exp(-0.0625f / (2 * 0.32f * 0.32f)), 0.05f);
    EXPECT_EQ(work(21, 20, 20), model(21, 20, 20));
    EXPECT_EQ(model(0, 0, 0), 0.0f); // beyond the reach
    // A radius under one grid step: one profile row, no fit, maps untouched.
    RippleCorrection.FirstNegativeDistance = 0.1f;
    model.fill(0.0f);
    EXPECT_FALSE(GaussianPeakModification(2, position, density, 0.3f));
    EXPECT_EQ(model(20, 20, 20), 0.0f);
    EXPECT_NE(Listing().find("PROBLEM ... isav"), std::string::npos);
    // Nothing positive within three steps: no peak.
    work.fill(0.0f);
    EXPECT_FALSE(GaussianPeakModification(2, position, density, 0.3f));
}

// The model of O and C taken out of the map of all three atoms: the peak
// search of the difference map finds S first; the map comes back as it was.
TEST_F(MapCorrectionRun, ModelMapSubtractionFindsTheMissingAtom) {
    Prepare("P 1");
    for (int s = 1; s <= 3; ++s) {
        CrystalData.speciesA(s) = {static_cast<float>(CrystalData.speciesZ(s)), 0.0f, 0.0f, 0.0f};
        CrystalData.speciesB(s) = {0.0f, 0.0f, 0.0f, 0.0f};
        CrystalData.speciesC(s) = 0.0f;
    }
    ReflectionCounts.WilsonB = 2.5f;
    struct Case {
        int mode, dropped;
    };
    for (const Case& k : {Case{0, 21}, Case{1, 21}, Case{0, 20}}) {
        SCOPED_TRACE(std::to_string(k.mode) + " " + std::to_string(k.dropped));
        TrueMap();
        Grid3 entry = Mappa.MapCurrent;
        // The working map for the Gaussian fits is the current map.
        AllocMappaCorrezione(1);
        std::copy(Mappa.MapCurrent.data(), Mappa.MapCurrent.data() + Mappa.MapCurrent.size(), MappaCorrezione.CorrectionMap2.data());
        const int n0 = 2 + k.dropped;
        for (int i = 1; i <= n0; ++i) {
            const TestAtom& t = i == 1 ? kAtoms[0] : i == 2 ? kAtoms[1] : TestAtom{0.05f * i, 0.9f - 0.03f * i, 0.5f, 1, 3.0f};
            Atomi.AtPosition(1, i) = t.x, Atomi.AtPosition(2, i) = t.y, Atomi.AtPosition(3, i) = t.z;
            Atomi.AtPosition(4, i) = 100.0f, Atomi.AtPosition(5, i) = 1.0f;
            Atomi.AtBiso(i) = t.b, Atomi.AtCode(i) = 10000 * t.species;
        }
        AtomCounts.AtomCount = n0;
        int32_t q = n_;
        const std::size_t start = Listing().size();
        SubtractModelMap(2, q, k.mode, 0.4f);
        for (std::size_t p = 0; p < entry.size(); ++p) ASSERT_EQ(Mappa.MapCurrent.data()[p], entry.data()[p]) << p;
        EXPECT_EQ(Atomi.AtCode(1), 20000);
        EXPECT_EQ(Atomi.AtCode(2), 10000);
        if (k.dropped <= 20) {
            EXPECT_EQ(AtomCounts.AtomCount, 2);
            EXPECT_EQ(Listing().find("sono qui", start), std::string::npos);
        } else {
            ASSERT_GT(AtomCounts.AtomCount, 2);
            EXPECT_LT(EquivalentDistance({Atomi.AtPosition(1, 3), Atomi.AtPosition(2, 3), Atomi.AtPosition(3, 3)},
                                         {kAtoms[2].x, kAtoms[2].y, kAtoms[2].z}),
                      0.3f);
            EXPECT_EQ(Atomi.AtCode(3), 10000);
            EXPECT_EQ(Atomi.AtBiso(3), 2.5f);
            EXPECT_EQ(static_cast<int>(SavedAtomList.atoms.size()), AtomCounts.AtomCount);
        }
        AllocMappaCorrezione(2);
    }
    for (const char* text : {"mappa def     ", "ciclo", "occhio"}) EXPECT_NE(Listing().find(text), std::string::npos) << text;
}

// The correction table from the structure factors of one atom of the list
// (O, B 1.5): its first negative ripple a little beyond that of a point
// atom at 1 A (0.92 A), its widths stored in the atom's row.
TEST_F(MapCorrectionRun, CorrectionTableFromOneAtomOfTheList) {
    Prepare("P 1");
    const float pointAtom = RippleCorrection.FirstNegativeDistance;
    for (int s = 1; s <= 3; ++s) {
        CrystalData.speciesA(s) = {static_cast<float>(CrystalData.speciesZ(s)), 0.0f, 0.0f, 0.0f};
        CrystalData.speciesB(s) = {0.0f, 0.0f, 0.0f, 0.0f};
        CrystalData.speciesC(s) = 0.0f;
    }
    AllocCorrMod(1);
    int32_t count = 0, status = 0;
    CreaMappaCorrezione(1, count, status);
    ASSERT_EQ(status, 0) << Listing();
    const auto& w = CorrectionAtoms.atoms[0].width;
    EXPECT_EQ(w[1], RippleCorrection.FirstNegativeDistance);
    EXPECT_GT(w[0], 0.0f);
    EXPECT_GE(RippleCorrection.FirstNegativeDistance, pointAtom - 0.05f);
    EXPECT_LT(RippleCorrection.FirstNegativeDistance, 1.3f);
    // An atom the list does not hold.
    CreaMappaCorrezione(9, count, status);
    EXPECT_EQ(status, -1);
}

// The nearest own image and the correction radius of a light atom.
TEST_F(MapCorrectionRun, CorrectionRadiusFromTheNearestOwnImage) {
    SetCellEdges(10, 10, 10);
    struct Case {
        const char* group;
        std::array<float, 3> x;
        float dmin;
    };
    for (const Case& k : {Case{"P -1", {0.1f, 0.0f, 0.0f}, 2.0f}, Case{"P -1", {0.35f, 0.5f, 0.5f}, 3.0f},
                          Case{"P -1", {0.0f, 0.0f, 0.0f}, 99999.9f}, Case{"P 1", {0.3f, 0.2f, 0.1f}, 99999.9f}}) {
        SCOPED_TRACE(std::string(k.group) + " " + std::to_string(k.x[0]));
        InterpretGroup(k.group);
        EXPECT_NEAR(NearestOwnImageDistance(k.x), k.dmin, 1e-3f);
    }
    EXPECT_EQ(LightAtomCorrectionRadius(3.0f, 4.0f), 1.5f);
    EXPECT_EQ(LightAtomCorrectionRadius(5.0f, 4.0f), 4.0f);
    EXPECT_EQ(LightAtomCorrectionRadius(99999.9f, 4.0f), 4.0f);
}

} // namespace
} // namespace densitytest
