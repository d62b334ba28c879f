// The share of the scattering the current model explains: calculated over
// observed intensities (each over epsilon and the lattice multiplicity),
// shell means summed over the resolution shells of the sigmaA estimates.
#pragma once

namespace vek {

// Over the reflections of Riflessi (fObs, fCalc, sinTheta2, epsilon,
// phaseCode). Every shell counts alike; centric reflections weigh half.
// A set without observed intensity gives 0 and reports
// "sigPsigN: no observed intensity".
void EstimateSigPSigN(float& result);

} // namespace vek
