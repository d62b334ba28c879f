// One cycle of the substructure strategy after its peak search: the peaks
// the expected heavy-atom content can hold get their species, close and
// kept atoms are handled, weaker peaks get occupancies from their heights,
// the substructure B values are refined, the model is interpreted and Sim
// weights are left for the next map.
#pragma once

#include <cstdint>

namespace vek {

// cycleNumber: the strategy's cycle (the B cycles' poll switch);
// reflectionCount: reflections of the B cycles and the weights; stopCode:
// 1 from the poll returns at once.
void SubstructureLsqStep(int32_t cycleNumber, int32_t reflectionCount, int32_t& stopCode);

} // namespace vek
