// The model half of a direct-space iteration: the peaks as a scattering
// model (species and occupancies from the heights, weak peaks rejected),
// structure factors and phases of the phasing set, Sim weights of which
// the strongest are kept, and for ordinary models the output section.
#pragma once

#include <cstdint>

namespace vek {

// iteration: the direct-space iteration (above 1 polls the stop code).
// nref: list positions 1..nref. stopCode: 1 from the poll returns at once
// and leaves the working codes and scaled occupancies.
void ModelStructureFactorCycle(int32_t iteration, int32_t nref, int32_t& stopCode);

} // namespace vek
