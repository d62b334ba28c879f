// The interpretation of the current peak list (thpp's atoms as peaks with
// plain species numbers).
#include "core/refine/ScatteringLsq.h"

#include "core/data/CurrentModel.h"
#include "core/refine/tests/TrialLsqFixture.h"

namespace vek {
namespace {

using Z = std::size_t;

// Plain species numbers become species codes (a code of 10000 and more
// stays), the peaks keep their species through the interpretation, and
// the model's R is the current R.
TEST(PeakInterpretationEntry, PlainSpeciesNumbersBecomeCodes) {
    ResetLsqCoreBlocks();
    const TrialLsqFile file = ReadTrialLsqFile("lsq_thpp.txt");
    const int na = static_cast<int>(file.atoms.size());
    AtomCounts.AtomCount = na;
    AllocAtomi(-1);
    AtomCounts.AtomCount = na;
    for (int i = 1; i <= na; ++i) {
        const Z ii = static_cast<Z>(i);
        for (Z j = 1; j <= 3; ++j) Atomi.AtPosition(j, ii) = file.atoms[ii - 1][j - 1];
        Atomi.AtPosition(5, ii) = 1.0f;
        Atomi.AtBiso(ii) = file.atoms[ii - 1][3];
        // Negative and positive plain numbers, and one full code.
        Atomi.AtCode(ii) = i == 1 ? file.species[0] * 10000 + 7 : (i % 2 == 0 ? -file.species[ii - 1] : file.species[ii - 1]);
    }
    LsqCycleState.RFactor = 0.2345f;
    InterpretModelPeaks();
    EXPECT_EQ(AtomCounts.AtomCount, na);
    for (int i = 1; i <= AtomCounts.AtomCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(std::abs(Atomi.AtCode(static_cast<Z>(i))), 10000);
    }
    int fluorine = 0, expected = 0;
    for (int i = 1; i <= AtomCounts.AtomCount; ++i) fluorine += std::abs(Atomi.AtCode(static_cast<Z>(i))) / 10000 == 4;
    for (int s : file.species) expected += s == 4;
    EXPECT_EQ(fluorine, expected);
    EXPECT_FLOAT_EQ(CurrentModelState.ModelRFactor, 0.2345f);
    ResetLsqCoreBlocks();
    CurrentModelState.Reset();
}

} // namespace
} // namespace vek
