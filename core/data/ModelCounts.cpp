#include "core/data/ModelCounts.h"

namespace vek {

AtomCountsBlock AtomCounts;
ImportStateBlock ImportState;

} // namespace vek
