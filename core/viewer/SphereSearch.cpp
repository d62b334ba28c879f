#include "core/viewer/SphereSearch.h"

#include "core/model/Neighbours.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/ViewerServices.h"

namespace vek {

SphereAtoms FindSphereAtoms(int n, int c, float r) {
    SphereAtoms out;
    if (n < 1 || n > ModelSlotTable::kSlots || c < 1) return out;
    const CoreModelSlot& slot = ViewerModelSlots(n);
    const ViewerState state = GetViewerState(n);
    const bool expanded = state(2) == 1 || c > static_cast<int>(slot.Atoms.size());
    const CoreModelSlot& searched = expanded ? DisplayModelSlot(n) : slot;
    if (c > static_cast<int>(searched.Atoms.size())) return out;
    for (const NeighbourHit& h : AtomsWithinDistance(searched.Atoms, c, r, expanded ? 1 : 2)) {
        if (h.Atom == c && h.SymCode == 1555) continue;
        int32_t code = h.SymCode;
        if (expanded) {
            const auto k = static_cast<std::size_t>(h.Atom - 1);
            code = k < searched.Images.size() ? searched.Images[k].SymCode : 1555;
        }
        out.Atoms.push_back(h.Atom);
        out.Distances.push_back(h.Distance);
        out.SymCodes.push_back(code);
    }
    return out;
}

void ListAtomsInSphere(int c, float r, int n) {
    const SphereAtoms found = FindSphereAtoms(n, c, r);
    ShowSphereAtoms(static_cast<int>(found.Atoms.size()), found.Atoms.data(), found.Distances.data(), found.SymCodes.data());
}

} // namespace vek
