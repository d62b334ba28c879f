// Program-wide refinement state and its starting values.
#include "core/refine/RefineState.h"

#include "core/util/Text.h"

namespace vek {

WeightingBlock Weighting;
RefinementListsBlock RefinementLists;
DataLimitsBlock DataLimits;

void WeightingBlock::Reset() {
    nWeight = -100;
    RefineOn = 1;
    WeightParCount = 0;
    WeightPar.assign(ParameterSlots, 0.0f);
    // The scheme table is filled from the data by the weighting defaults.
    SchemeParCount.assign(18, 0);
    SchemeParams.assign(SchemeSlots, PositionsPerScheme, 0.0f);
    WeightsInitialised = 0;
}

void RefinementListsBlock::Reset() {
    DirectiveCount = -1;
    MatrixMode = 0;
    RestraintLineCount = 0;
    DirectiveCodes.clear();
    DirectiveLines.clear();
    UserFixCodes.clear();
    UserFixLines.clear();
    RestraintCodes.clear();
    RestraintLines.clear();
    ConditionsStored = 0;
    DirectiveCountSaved = 0;
    GroupFlag = 0;
}

void RefinementListsBlock::Append(Array1<int32_t>& codes, Array1<std::string>& lines, int32_t code,
                                  const std::string& line) {
    codes.vec().push_back(code);
    lines.vec().push_back(Padded(line, LineLength));
}

void DataLimitsBlock::Reset() {
    LimitsInitialised = 0;
    EquivIndexMin.assign(3, 0);
    EquivIndexMax.assign(3, 0);
    OmitCount = 0;
    OmitClass.assign(OmitClasses, -1);
    LimitCode.assign(LimitRangeSet::Quantities, -1);
    User = Working = Observed = LimitRangeSet{};
    OmitList.clear();
}

} // namespace vek
