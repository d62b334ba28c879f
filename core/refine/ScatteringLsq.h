// The scattering factor of the least-squares core that the Wilson plot,
// the merging and the reflection expansion use.
#pragma once

#include <cstdint>

namespace vek {

// f of species n (1-based, CrystalData) at s2 = (sin theta / lambda)^2:
// c + sum a_i exp(-b_i s2) without the terms whose b_i s2 exceeds 60. With
// the species' electron switch (electron data whose constants are X-ray
// ones) the Mott-Bethe form 0.023934 (Z - f) / s2; at s2 = 0 its limit
// 0.023934 sum a_i b_i. 0 for a species outside the table.
float ScatteringFactor_Lsq(int32_t n, float s2);

// The current peak list as an interpreted model: a plain species number s
// as an atom's code becomes s x 10000 (codes of 10000 and more stay), the
// peaks are interpreted (Maincl, mode 5 with bonds), the model's R becomes
// the current R and the current model record is initialised.
void InterpretModelPeaks();

} // namespace vek
