// The low densities of the current map reshaped: reflected about 2 sigma
// above the minimum at high resolution, flattened onto 1 sigma above it at
// lower resolution, left alone late in the refinement.
#pragma once

namespace vek {

// With u = rho + |rho_min| and d = 2 (effective resolution at or below the
// flip threshold), 1 (above it) or 0 (DSR macro-cycle above 16 or the
// least-squares stage): every point with u - d sigma < d sigma becomes
// rho - d (u - d sigma). Mappa.MapCurrent on MapGrid.
void DenminFlip();

// The same statistics and line; every point with u - sigma < sigma changes
// sign, whatever the resolution or the stage.
void DenminSignFlip();

} // namespace vek
