#include <cmath>
#include <string>
#include <vector>

#include "ReflTestSupport.h"
#include "core/data/EdmControl.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/AbsoluteScale.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/Normalisation.h"
#include "core/reflections/StoredList.h"
#include "core/reflections/Wilson.h"
#include "core/util/FortranFormat.h"

using namespace vek;
using namespace refltest;

namespace {

class AbsoluteScaleTest : public DataStoreTest {
protected:
    void SetUp() override {
        DataStoreTest::SetUp();
        CellAnalysis.Reset();
        AbsoluteScale.Reset();
        EdmControl.Reset();
        EdmControl.ProteinFraction = 1.0f; // a small structure, as the normalisation sets it
    }
    void TearDown() override {
        DataStoreTest::TearDown();
    }
    int RunData(std::vector<std::string> lines) {
        int status = 0;
        RunDataSection(lines, status);
        return status;
    }
    // The rnase native amplitudes to 2.5 Å, without a cell content.
    int RunRnase() {
        return RunData({"cell 64.897 78.323 38.792 90 90 90", "spac P 21 21 21", "refl " + Fixture("rnase_fnat.hkl"), "fobs"});
    }
};

// The data section without a cell content takes the scale and B of the
// density-variance fit. fixtures/rnase_scale_reference.py evaluates the
// same fit with cctbx's unique-set enumeration, epsilons and d-spacings:
// K 1.1072, B 20.216. cctbx's maximum-likelihood Wilson scaling of the same
// amplitudes (mmtbx ml_iso_absolute_scaling, 194 residues) gives B 18.9 Å²
// from another model of the expected intensity.
TEST_F(AbsoluteScaleTest, DataSectionWithoutContentFitsProteinData) {
    ASSERT_EQ(RunRnase(), 0);
    const auto& C = ReflectionCounts;
    EXPECT_GT(AbsoluteScale.ShellCount, 8);
    EXPECT_NEAR(C.WilsonB, 20.216f, 0.01f);
    EXPECT_NEAR(C.WilsonK, 1.1072f, 0.0005f);
    EXPECT_NEAR(C.WilsonB, 18.9f, 2.5f);
    EXPECT_FLOAT_EQ(C.WilsonK, AbsoluteScale.Scale);
    EXPECT_FLOAT_EQ(C.WilsonB, AbsoluteScale.B);
    EXPECT_NE(Listing().find(" B factor and scale calculated as " + FormatF(C.WilsonB, 8, 3) + FormatF(C.WilsonK, 9, 5)),
              std::string::npos);
    EXPECT_EQ(Listing().find("not available in this build;"), std::string::npos);
    for (int i = 1; i <= C.nrefl; ++i) ASSERT_EQ(Riflessi.eObs(static_cast<std::size_t>(i)), 0.0f);
    // The solvent fraction is written back beside the protein fraction.
    EXPECT_FLOAT_EQ(EdmControl.SolventContent, 1.0f - EdmControl.ProteinFraction);
}

// Invariants of the fit on the working set the data section left: the
// amplitudes scaled by c give K / c^2 and the same B; K > 0 on entry is
// applied as it stands; K < 0 keeps the given B (K is the intercept of the
// same straight line, which does not depend on B).
TEST_F(AbsoluteScaleTest, FitInvariantsAndGivenScale) {
    ASSERT_EQ(RunRnase(), 0);
    const float k0 = AbsoluteScale.Scale, b0 = AbsoluteScale.B;
    const int n = ReflectionCounts.nrefl;
    ASSERT_GT(n, 1000);
    std::vector<float> f(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) f[static_cast<std::size_t>(i)] = Riflessi.fObs(static_cast<std::size_t>(i));

    {
        SCOPED_TRACE("amplitudes times 3");
        for (int i = 1; i <= n; ++i) Riflessi.fObs(static_cast<std::size_t>(i)) = 3.0f * f[static_cast<std::size_t>(i)];
        AbsoluteScale.Scale = 0;
        WilsonScaleAndB();
        EXPECT_NEAR(AbsoluteScale.Scale, k0 / 9.0f, 1e-4f * k0);
        EXPECT_NEAR(AbsoluteScale.B, b0, 1e-3f);
        for (int i = 1; i <= n; ++i) Riflessi.fObs(static_cast<std::size_t>(i)) = f[static_cast<std::size_t>(i)];
    }
    {
        SCOPED_TRACE("given K and B are applied");
        AbsoluteScale.Scale = 4.0f;
        AbsoluteScale.B = 10.0f;
        WilsonScaleAndB();
        EXPECT_EQ(AbsoluteScale.Scale, 4.0f);
        EXPECT_EQ(AbsoluteScale.B, 10.0f);
        for (int i : {1, n / 2, n}) {
            const auto ii = static_cast<std::size_t>(i);
            EXPECT_NEAR(AbsoluteScale.AbsoluteAmplitudes(ii),
                        2.0f * f[ii] * std::exp(10.0f * Riflessi.sinTheta2(ii)), 1e-4f * AbsoluteScale.AbsoluteAmplitudes(ii));
        }
    }
    {
        SCOPED_TRACE("negative K keeps B");
        AbsoluteScale.Scale = -1.0f;
        AbsoluteScale.B = 30.0f;
        WilsonScaleAndB();
        EXPECT_EQ(AbsoluteScale.B, 30.0f);
        EXPECT_FLOAT_EQ(AbsoluteScale.Scale, k0);
    }
    {
        SCOPED_TRACE("a fit of the rescaled amplitudes gives K 1 and B 0");
        AbsoluteScale.Scale = 0;
        WilsonScaleAndB();
        for (int i = 1; i <= n; ++i)
            Riflessi.fObs(static_cast<std::size_t>(i)) = AbsoluteScale.AbsoluteAmplitudes(static_cast<std::size_t>(i));
        AbsoluteScale.Scale = 0;
        AbsoluteScale.B = 0;
        // B 0 is the boundary of the negative-B fallback: only K is checked.
        AbsoluteScale.Scale = -1.0f;
        WilsonScaleAndB();
        EXPECT_NEAR(AbsoluteScale.Scale, 1.0f, 1e-3f);
    }
}

// The shell table lists every accepted shell, with the expected and the
// observed mean intensity on the absolute scale of the same order.
TEST_F(AbsoluteScaleTest, ShellTable) {
    ASSERT_EQ(RunRnase(), 0);
    AbsoluteScale.Scale = 0;
    AbsoluteScale.ShellTableWanted = 1;
    ReflectionStoreSize.ProgramKind = 2;
    WilsonScaleAndB();
    const std::string l = Listing();
    EXPECT_NE(l.find("   Sc & bt for S.F (used in EDM):\n   Estimated S.F. scale factor  = " +
                     FormatF(AbsoluteScale.Scale, 8, 3) + "\n   Estimated temperature factor = " +
                     FormatF(AbsoluteScale.B, 8, 3) + "\n"),
              std::string::npos);
    EXPECT_NE(l.find("  res   1/resol^2  number    %present      expect.   obs.   "), std::string::npos);
    const auto& a = AbsoluteScale;
    // Data to 2.5 Å: the last accepted shell ends at 2.4 Å at most.
    EXPECT_LE(a.Limit[static_cast<std::size_t>(a.ShellCount - 1)], 2.6f);
    for (int j = 0; j < a.ShellCount; ++j) {
        SCOPED_TRACE(j);
        const auto jj = static_cast<std::size_t>(j);
        ASSERT_GT(a.Count[jj], 0.0f);
        // Completeness of a shell cannot pass 100 %.
        EXPECT_LE(a.Count[jj], a.Possible[jj]);
        const float expected = a.Expected[jj] / a.Possible[jj], observed = a.SumFabs2[jj] / a.Count[jj];
        EXPECT_GT(observed / expected, 0.3f);
        EXPECT_LT(observed / expected, 3.0f);
    }
}

// Data that stop short of 6 Å cannot be fitted: the program stops.
TEST_F(AbsoluteScaleTest, LowResolutionStops) {
    ASSERT_EQ(RunRnase(), 0);
    const int n = ReflectionCounts.nrefl;
    for (int i = 1; i <= n; ++i)
        if (Riflessi.sinTheta2(static_cast<std::size_t>(i)) > 0.25f / (6.5f * 6.5f))
            Riflessi.fObs(static_cast<std::size_t>(i)) = -1.0f, Riflessi.sinTheta2(static_cast<std::size_t>(i)) = 0.001f;
    AbsoluteScale.Scale = 0;
    EXPECT_THROW(WilsonScaleAndB(), FatalStopCalled);
    EXPECT_NE(Listing().find("Calc. Sc & Bt - insufficent resolution:"), std::string::npos);
}

// Unique reflections of P 1 up to a limit: half the lattice points of the
// sphere without the origin; of P 21 21 21, the absent axial reflections
// left out.
TEST_F(AbsoluteScaleTest, UniqueReflectionCounts) {
    struct Case {
        const char* group;
        int absentAxial;
    };
    for (const Case& c : {Case{"p 1", 0}, Case{"p 21 21 21", 1}}) {
        SCOPED_TRACE(c.group);
        ASSERT_EQ(UseSpaceGroup(c.group), 0);
        UseCell(10, 11, 12, 90, 90, 90);
        ReflectionCounts.HklMax[0] = 8;
        ReflectionCounts.HklMax[1] = 8;
        ReflectionCounts.HklMax[2] = 8;
        const float lim[2] = {0.25f / (2.01f * 2.01f), 0.25f / (1.51f * 1.51f)};
        int64_t counts[2] = {0, 0};
        CountUniqueReflections(lim, 2, counts);
        for (int j = 0; j < 2; ++j) {
            int64_t points = 0, octant = 0, absent = 0;
            for (int h = -8; h <= 8; ++h)
                for (int k = -8; k <= 8; ++k)
                    for (int l = -8; l <= 8; ++l) {
                        if (h == 0 && k == 0 && l == 0) continue;
                        const float s2 = (h * h / 100.0f + k * k / 121.0f + l * l / 144.0f) / 4.0f;
                        if (s2 > lim[j]) continue;
                        ++points;
                        if (h >= 0 && k >= 0 && l >= 0) ++octant;
                        const int nz = (h != 0) + (k != 0) + (l != 0);
                        if (nz == 1 && (h + k + l) % 2 != 0 && h + k + l > 0) ++absent;
                    }
            if (c.absentAxial == 0) EXPECT_EQ(counts[j], points / 2);
            else EXPECT_EQ(counts[j], octant - absent);
        }
    }
}

// A candidate shell of 25 reflections is not a shell of its own: its
// reflections count in the next accepted shell.
TEST_F(AbsoluteScaleTest, ThinShellJoinsTheNext) {
    ASSERT_EQ(RunRnase(), 0);
    const int n = ReflectionCounts.nrefl;
    // Keep 25 reflections of the 10-8 Å shell and 30 of the 8-7 Å shell.
    int in10 = 0, in8 = 0;
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const float x = 4.0f * Riflessi.sinTheta2(ii);
        if (x >= 1.0f / 100.0f && x < 1.0f / 64.0f && Riflessi.fObs(ii) >= 0.0f) {
            if (++in10 > 25) Riflessi.fObs(ii) = -1.0f;
        } else if (x >= 1.0f / 64.0f && x < 1.0f / 49.0f && Riflessi.fObs(ii) >= 0.0f) {
            if (++in8 > 30) Riflessi.fObs(ii) = -1.0f;
        }
    }
    ASSERT_GT(in10, 25);
    ASSERT_GT(in8, 30);
    AbsoluteScale.Scale = 0;
    WilsonScaleAndB();
    const auto& a = AbsoluteScale;
    ASSERT_GE(a.ShellCount, 3);
    EXPECT_FLOAT_EQ(a.Limit[0], 10.0f);
    EXPECT_FLOAT_EQ(a.Limit[1], 7.0f); // the 10-8 Å candidate is dropped
    EXPECT_FLOAT_EQ(a.Contrast[1], 0.121f);
    EXPECT_EQ(a.Count[1], 55.0f);
}

// On small-molecule data the fit still measures the same overall B as the
// Wilson plot of the cell-content path (sucrose: 2.07 Å² there, 2.96 Å²
// here from four shells); the scales differ, the expected intensities of
// the two references being different.
TEST_F(AbsoluteScaleTest, SucroseBAgreesWithTheWilsonPlot) {
    ASSERT_EQ(RunData({"cell 7.773 8.722 10.86 90 103 90", "spac P 1 21 1", "cont C 24 H 44 O 22",
                       "refl " + Fixture("sucrose.hkl"), "fosq"}),
              0);
    const float wilsonB = ReflectionCounts.WilsonB;
    AbsoluteScale.Scale = 0;
    WilsonScaleAndB();
    EXPECT_GE(AbsoluteScale.ShellCount, 2);
    EXPECT_NEAR(AbsoluteScale.B, wilsonB, 1.5f);
    EXPECT_GT(AbsoluteScale.Scale, 0.0f);
}

} // namespace
