// Free Lunch in batches on sucrose: the true phases of the reflections to
// 1.1 A extended to the generated reflections to 0.8 A.
#include "SucroseExtension.h"

#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/NewExpand.h"
#include "core/density/WilsonShells.h"
#include "core/maps/MapGrid.h"
#include "core/phasing/PhaseError.h"
#include "core/reflections/ReflectionSymmetry.h"

#include <cmath>
#include <fstream>

namespace densitytest {
namespace {

class NewExpandRun : public SucroseRun {};

TEST_F(NewExpandRun, SucroseExtendedFrom1p1To0p8Angstrom) {
    SucroseExtension set;
    ASSERT_TRUE(LoadSucroseExtension(1.1f, set));
    const int nobs = set.nobs, ntot = set.ntot;
    auto& R = Riflessi;
    PhaseComparisonSwitches.ReferenceComparison = 1;
    NewExpand(nobs, 1.1f, 0.8f);
    EXPECT_EQ(NewExpandState.extensionMode, 1);
    EXPECT_EQ(NewExpandState.cycles, 50);
    int weighted = 0;
    for (int i = nobs + 1; i <= ntot; ++i) weighted += R.phaseWeight(i) > 0 ? 1 : 0;
    EXPECT_GT(weighted, (ntot - nobs) / 3);
    // The weighted mean phase error of the generated reflections.
    PhaseErrorVsReference(9000, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), ntot, nobs, &R.phaseWeight(1), 0);
    EXPECT_GT(PhaseErrorResult.ComparedReflections, 0);
    EXPECT_LE(PhaseErrorResult.WeightedPhaseError, 60.0f) << Listing();
    // The same at the origin the measured phases fix.
    EXPECT_GE(WeightedErrorAtFixedOrigin(nobs, ntot), 0.0);
    EXPECT_LE(WeightedErrorAtFixedOrigin(nobs, ntot), 60.0);
}

} // namespace
} // namespace densitytest
