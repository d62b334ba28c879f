#include "core/model/FragmentKind.h"

#include "core/model/SiteFactors.h"

namespace vek {

int FragmentIsMolecular(const AtomArray& atoms) {
    bool carbon = false, metal = false;
    for (const AtomRecord& a : atoms) {
        if (AtomicNumberOf(a) == 6) carbon = true;
        else if (IsMetalAtom(a)) metal = true;
    }
    return (!carbon && metal) ? 0 : 1;
}

} // namespace vek
