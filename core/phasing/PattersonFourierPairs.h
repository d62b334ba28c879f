// Map edits of the Patterson-Fourier recycling around pairs of Fourier
// peaks (with the cross-vector list), the Patt+FF map, and the heavy-atom
// peak modification with its neighbourhood scaling.
#pragma once

#include <cstdint>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// The equivalents of p: centring vector outermost, then the sign (+1, and
// -1 in a centrosymmetric group), then the operator.
std::vector<Vec3f> Equivalents(const Vec3f& p);
// Scales (factor > -0.0001) or marks and scales by |factor| the 5 x 5 x 5
// grid boxes around every equivalent of p in the working map; the mark map
// is Mappa.MapSecond (-1 protected).
void ScaleAroundEquivalents(const Vec3f& p, float factor);
// Mean of the 27 working-map values around the grid point of p.
float LocalMeanDensity(const Vec3f& p);
// Raises the working map by 1.5 where the Patterson map and the FF map,
// shifted by the first peak, both exceed 10.
void PattFFMap(const Vec3f& p);
void FourierPairOverlap(int32_t harkerKind);
void FourierPairDensity(int32_t harkerKind, float factor);
void FourierImageSelect(float factor);
// Edits the working map around its strongest peaks (heavy-atom structures);
// status < 0 when the peak search fails.
void HeavyAtomPeakModification(int32_t cycle, int32_t& status);
void ScalePeakNeighbourhood(const Vec3f& p, float height, float factor);

} // namespace vek
