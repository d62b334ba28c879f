#include "core/refine/ModelAtoms.h"

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"

#include <algorithm>

namespace vek {

int ModelAtomCount() {
    if (!Atomi.Exists()) return 0;
    return static_cast<int>(std::clamp<int64_t>(AtomCounts.AtomCount, 0, Atomi.Columns()));
}

} // namespace vek
