// Empirical correction of the observed amplitudes for an error that grows
// with resolution ("fdom"): k Fo / Fc fitted as a straight line in s²,
// every Fo and sigma(Fo) divided by the line, the corrected amplitudes
// stored as the data set's, R reported before and after.
#pragma once

#include <cstdint>

namespace vek {

// The whole correction on the current model (its codes and B values are
// left as they were).
void ModificaFobs();

// Compacts the working columns to the reflections with Fo > 3 sigma(Fo)
// (indices, Fo, E, s², epsilon; list(n) = n) and returns their number.
int32_t FoGTnSigma();

// The working Fo and sigma(Fo) of entries 1..NStored into the stored
// columns, undoing the square root of the stored scale that the refresh
// of the working columns applies.
void StoreObservedAmplitudes();

} // namespace vek
