// Real-space free R: depth map, free spheres, their marks and the six
// residuals.
#include <random>

#include "DensityTestSupport.h"
#include "core/data/EdmControl.h"
#include "core/density/RealSpaceFreeR.h"

namespace densitytest {
namespace {

class FreeRTest : public DensityTest {
protected:
    // 20 x 20 x 20 Å cell on a 1 Å grid. P1: protein in the slab x < 10 Å;
    // otherwise in the slab |z| < 5 Å, which 2-fold axes along y keep.
    static bool Protein(bool p1, int x, int z) { return p1 ? x < 10 : (z < 5 || z >= 15); }
    void Slab(const std::vector<Op>& ops) {
        const bool p1 = ops.size() == 1;
        Grid(20, 20, 20, 20, 20, 20);
        SetOperators(ops, 0);
        for (int z = 0; z < 20; ++z)
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x) Mappa.MapThird(x, y, z) = Protein(p1, x, z) ? (y % 2 ? 100.0f : 150.0f) : (y % 3 ? 50.0f : 0.0f);
        auto& E = EdmControl;
        E.ProteinSphereRadius = E.SolventSphereRadius = 3.0f;
        E.ProteinSphereCentre[0] = E.SolventSphereCentre[0] = -1.0e6f;
        E.ProteinFraction = 0.5f;
        std::mt19937 gen(3);
        std::normal_distribution<float> g(0.0f, 1.0f);
        const float V = CrystalData.volume;
        for (int z = 0; z < 20; ++z)
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    Mappa.MapCurrent(x, y, z) = V * (Protein(p1, x, z) ? 0.43f + 0.2f * g(gen) : 0.32f + 0.05f * g(gen));
    }
};

TEST_F(FreeRTest, DepthMapPlacesTheSpheresDeepInTheirRegions) {
    Slab(OpsP1());
    DensityInputs.ReferencePhases = 1;
    SelectFreeSpheres(Mappa.MapThird, Mappa.MapSecond, 20, 20, 20);
    const auto& E = EdmControl;
    // Deepest protein points lie on x = 4.5 +- 0.5 Å, solvent on x = 14.5.
    EXPECT_NEAR(E.ProteinSphereCentre[0], 4.5f, 0.6f);
    EXPECT_NEAR(E.SolventSphereCentre[0], 14.5f, 0.6f);
    // The first point of largest depth in storage order: y = z = 0.
    EXPECT_EQ(E.ProteinSphereCentre[1], 0.0f);
    EXPECT_EQ(E.ProteinSphereCentre[2], 0.0f);
    float top = -1e9f, bottom = 1e9f;
    for (std::size_t p = 0; p < Points(); ++p) {
        top = std::max(top, Mappa.MapSecond.data()[p]);
        bottom = std::min(bottom, Mappa.MapSecond.data()[p]);
    }
    EXPECT_NEAR(top, 5.0f, 0.6f);
    EXPECT_NEAR(bottom, -5.0f, 0.6f);
    EXPECT_NE(Listing().find("\n REAL/FREE protein sphere at "), std::string::npos);
    // Centres already chosen: nothing printed, nothing moved.
    const auto before = E.ProteinSphereCentre;
    const std::size_t length = Listing().size();
    SelectFreeSpheres(Mappa.MapThird, Mappa.MapSecond, 20, 20, 20);
    EXPECT_EQ(E.ProteinSphereCentre, before);
    EXPECT_EQ(Listing().size(), length);
}

TEST_F(FreeRTest, FreestatMeasuresAndGivesEveryMaskValueBack) {
    struct Case {
        const char* what;
        std::vector<Op> ops;
    };
    const Case cases[] = {{"P1", OpsP1()}, {"P21: marks reach the symmetry mates", OpsP21()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Slab(c.ops);
        DensityInputs.ReferencePhases = 1;
        Grid3 before = Mappa.MapThird;
        float previous = 1.0e6f;
        EXPECT_FALSE(FREESTAT(Mappa.MapCurrent, Mappa.MapSecond, Mappa.MapThird, 2.0f, previous));
        for (std::size_t p = 0; p < Points(); ++p) ASSERT_EQ(Mappa.MapThird.data()[p], before.data()[p]) << p;
        // Residuals against direct sums.
        const float V = CrystalData.volume;
        auto spread = [&](bool proteinSide) {
            double s = 0, s2 = 0, n = 0;
            for (int z = 0; z < 20; ++z)
                for (int y = 0; y < 20; ++y)
                    for (int x = 0; x < 20; ++x)
                        if (Protein(c.ops.size() == 1, x, z) == proteinSide) {
                            const double v = Mappa.MapCurrent(x, y, z);
                            s += v;
                            s2 += v * v;
                            n += 1;
                        }
            return std::sqrt(s2 * n - s * s) / n / V;
        };
        EXPECT_NEAR(EdmControl.FreeSolventResidual, 0.05, 0.02);
        EXPECT_NEAR(EdmControl.FreeProteinResidual, 0.2, 0.05);
        EXPECT_FLOAT_EQ(EdmControl.SolventFraction, 0.5f);
        const std::string out = Listing();
        EXPECT_NE(out.find(" REAL/FREE-R MASKS:\n   1.00 of free solvent sphere lies in solvent\n   1.00 of free protein sphere lies in protein\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(" WARNING: Solvent mask has changed significantly."), std::string::npos);
        // The whole-region residuals exclude the spheres; close to the direct
        // spread of each side.
        const std::size_t at = out.rfind("* Solvent Resid : ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_NEAR(std::stof(out.substr(at + 18, 6)), spread(false), 0.002);
        EXPECT_NEAR(std::stof(out.substr(out.rfind("* Protein Resid : ") + 18, 6)), spread(true), 0.005);
        // A second call keeps the spheres and compares with the residual held.
        previous = 0.0f;
        EXPECT_TRUE(FREESTAT(Mappa.MapCurrent, Mappa.MapSecond, Mappa.MapThird, 2.0f, previous));
        EXPECT_NEAR(previous, 0.5f * (EdmControl.FreeSolventResidual + EdmControl.FreeProteinResidual), 1e-6f);
        for (std::size_t p = 0; p < Points(); ++p) ASSERT_EQ(Mappa.MapThird.data()[p], before.data()[p]) << p;
    }
}

TEST_F(FreeRTest, SpheresThatMustBeChosenAgainOrCannotBePlaced) {
    struct Case {
        const char* what;
        float proteinRadius;
        bool allProtein;
        const char* message;
    };
    const Case cases[] = {
        {"a sphere without a grid point is chosen again", 0.2f, false, " Recalculating free spheres."},
        {"no solvent region", 3.0f, true, " FREESTAT - not enough solv/prot for REALFREE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Slab(OpsP1());
        if (c.allProtein) Mappa.MapThird.fill(100.0f);
        DensityInputs.ReferencePhases = 1;
        auto& E = EdmControl;
        E.ProteinSphereRadius = c.proteinRadius;
        // The grid point nearest the centre lies 0.87 Å away.
        E.ProteinSphereCentre = {4.5f, 0.5f, 0.5f};
        E.SolventSphereCentre = {14.5f, 0.5f, 0.5f};
        Grid3 before = Mappa.MapThird;
        float previous = 1.0e6f;
        EXPECT_FALSE(FREESTAT(Mappa.MapCurrent, Mappa.MapSecond, Mappa.MapThird, 2.0f, previous));
        EXPECT_NE(Listing().find(c.message), std::string::npos);
        if (c.allProtein) {
            EXPECT_EQ(previous, 0.0f);
            EXPECT_EQ(E.FreeProteinResidual, 0.0f);
        } else {
            // Chosen again on a grid point: a one-point sphere, no spread.
            EXPECT_EQ(E.FreeProteinResidual, 0.0f);
            EXPECT_NE(E.ProteinSphereCentre[0], 4.5f);
        }
        for (std::size_t p = 0; p < Points(); ++p) ASSERT_EQ(Mappa.MapThird.data()[p], before.data()[p]);
    }
}

} // namespace
} // namespace densitytest
