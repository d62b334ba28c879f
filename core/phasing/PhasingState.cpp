// Instances of the phasing driver's bookkeeping blocks.
#include "core/phasing/PhasingState.h"

namespace vek {

PhasingDriverBlock PhasingDriver;
SavedChartBlock SavedChart;
TextCopyUnitsBlock TextCopyUnits;

} // namespace vek
