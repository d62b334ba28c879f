// Starting values of the refinement state and their restoration by Reset.
#include "core/refine/RefineState.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

TEST(RefineState, ResetGivesTheStartingValuesAfterAnyChange) {
    Weighting.nWeight = 12;
    Weighting.RefineOn = 2;
    Weighting.WeightPar(1) = 3.0f;
    Weighting.WeightsInitialised = 1;
    RefinementListsBlock::Append(RefinementLists.DirectiveCodes, RefinementLists.DirectiveLines, 2, "full x y z");
    RefinementLists.DirectiveCount = 1;
    RefinementLists.ConditionsStored = 1;
    DataLimits.LimitsInitialised = 1;
    DataLimits.LimitCode(3) = 1;
    DataLimits.OmitClass(33) = 1;
    DataLimits.OmitCount = 1;
    DataLimits.OmitList.assign(3, 1, 4);

    Weighting.Reset();
    RefinementLists.Reset();
    DataLimits.Reset();

    EXPECT_EQ(Weighting.nWeight, -100);
    EXPECT_EQ(Weighting.RefineOn, 1);
    EXPECT_EQ(Weighting.WeightsInitialised, 0);
    EXPECT_EQ(Weighting.WeightPar.size(), WeightingBlock::ParameterSlots);
    EXPECT_EQ(Weighting.WeightPar(1), 0.0f);
    EXPECT_EQ(RefinementLists.DirectiveCount, -1);
    EXPECT_EQ(RefinementLists.ConditionsStored, 0);
    EXPECT_TRUE(RefinementLists.DirectiveLines.empty());
    EXPECT_EQ(DataLimits.LimitsInitialised, 0);
    EXPECT_EQ(DataLimits.OmitCount, 0);
    EXPECT_TRUE(DataLimits.OmitList.empty());
    for (std::size_t q = 1; q <= LimitRangeSet::Quantities; ++q) EXPECT_EQ(DataLimits.LimitCode(q), -1) << q;
    for (std::size_t c = 1; c <= DataLimitsBlock::OmitClasses; ++c) EXPECT_EQ(DataLimits.OmitClass(c), -1) << c;
}

TEST(RefineState, AppendedLinesAreEightyCharactersBlankPadded) {
    RefinementListsBlock b;
    RefinementListsBlock::Append(b.RestraintCodes, b.RestraintLines, 11, "dist c1 c2 1.54 0.02");
    RefinementListsBlock::Append(b.RestraintCodes, b.RestraintLines, 11, std::string(100, 'x'));
    ASSERT_EQ(b.RestraintLines.size(), 2u);
    EXPECT_EQ(b.RestraintLines(1).size(), 80u);
    EXPECT_EQ(b.RestraintLines(1).substr(0, 20), "dist c1 c2 1.54 0.02");
    EXPECT_EQ(b.RestraintLines(1).back(), ' ');
    EXPECT_EQ(b.RestraintLines(2), std::string(80, 'x'));
    EXPECT_EQ(b.RestraintCodes(2), 11);
}

} // namespace
} // namespace vek
