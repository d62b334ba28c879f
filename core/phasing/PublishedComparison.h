// Test mode with a known structure: the observed amplitudes and normalised
// values against those of the published model, which the data section
// stores as the calculated amplitudes of every reflection. The comparison
// only writes to the listing.
#pragma once

#include <cstdint>

#include "core/data/Allocation.h"

namespace vek {

// The published model's amplitudes and normalised values, one per
// reflection of the store.
struct PublishedReflectionsSet {
    AllocArray1<float> FPub;
    AllocArray1<float> EPub;
};
extern PublishedReflectionsSet Riflessi_Pub;

// Mode 1 allocates both arrays with the store's capacity; other modes free
// them (each only when allocated).
void AllocPublishedReflections(int32_t mode);

// Does nothing outside the known-structure test mode or when the published
// amplitudes add up to 1e-5 or less. The independent (measured)
// reflections are 1..nrefl, the added ones follow up to the stored count.
// The published amplitudes are put on the scale of the observed ones and
// normalised with each reflection's own factor of the normalisation
// (E / F of the store); the agreement indices, then the tables by
// resolution and by E of the independent and the added reflections.
void ComparePublishedModel();

} // namespace vek
