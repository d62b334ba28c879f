// Growing the model store (ZubiModel with its per-slot values, and the
// bond tables of Connectivity) to more slots while keeping every slot it
// holds: the records, their bond tables and the overall values stay where
// they are, the new slots start empty with the start values of the store.
#pragma once

#include <cstdint>

namespace vek {

// At least `slots` slots in every part of the store that exists; parts not
// yet created are left for AllocZubiModel/AllocConnectivity mode 0, which
// then create them at the new count (ImportState.ModelSlotCount). False
// when the storage cannot be had; no slot's content is lost then.
bool GrowModelStore(int32_t slots);

} // namespace vek
