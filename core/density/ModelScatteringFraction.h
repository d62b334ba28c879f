// The share of the scattering the current model explains: calculated over
// observed intensities (each over epsilon and the lattice multiplicity),
// shell means summed over the resolution shells of the sigmaA estimates.
// Also the normalised calculated amplitudes of the cycles.
#pragma once

#include "core/util/Array.h"

namespace vek {

// |E| of the calculated amplitudes of Riflessi (Wilson scale and B, the
// scattering sum of the cell contents, epsilon and the lattice
// multiplicity), rescaled to a multiplicity-weighted mean of 0.886 and
// capped at 5. Without calculated amplitudes (mean 0) every value is 0 and
// "NormaliseFcalc: no calculated amplitudes" is reported.
void NormaliseFcalc(Array1<float>& ecalc);
// The same for any amplitudes of the store's reflections.
void NormaliseAmplitudes(const Array1<float>& amplitudes, Array1<float>& ecalc);

// Over the reflections of Riflessi (fObs, fCalc, sinTheta2, epsilon,
// phaseCode). Every shell counts alike; centric reflections weigh half.
// A set without observed intensity gives 0 and reports
// "sigPsigN: no observed intensity".
void EstimateSigPSigN(float& result);

} // namespace vek
