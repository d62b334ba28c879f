// Small trial models of the Patterson procedure from map peaks, and the
// figure of merit of a peak pair by the C-map of its two-atom model.
#pragma once

#include <cstdint>
#include <vector>

#include "core/data/Maps.h"
#include "core/util/Matrix3.h"

namespace vek {

// The species of `atoms` model atoms dealt from the last species of the
// cell content backwards: each takes as many atoms as its expected count
// per asymmetric unit, then the one before it (the running count restarts
// with the atom in hand); atoms after the first species has run out get 0.
std::vector<int32_t> DealPeakSpecies(int32_t atoms);

// The peaks of the current map as the CMAP model: as many peaks as the
// atoms heavier than fluorine per asymmetric unit (or the last species'
// share when that is 1 or less), species dealt by DealPeakSpecies.
void ModelFromPeakList();

// The model of the Patterson procedure before its C-map: H < 0 the Fourier
// peak pair model near (x, y, z), H > 0 the model of the peak list, H = 0
// one atom of the last species at (x, y, z).
void SetUpPeakModel(float x, float y, float z, int32_t H);

// 100 x (share of the grid where both maps are positive) x their
// correlation cc (0 when either map has no spread).
float PeakPairFigure(const Grid3& a, const Grid3& c, float& cc);

// The figure of merit of a peak pair: the C-map of their two-atom model
// (the cross Patterson service) against the second Patterson map; the
// "Fom Peak " line. 0 without the service.
float PeakPairFom(const Vec3f& first, const Vec3f& second);

// The second atoms that go with a first peak: the Patterson peak nearest
// to (x1, y1, z1) first, every other peak at least 2 Å from its equivalents
// (and off their axes) scored by PeakPairFom, the peaks above half the
// range of the scores kept after it; the model of those peaks refined by
// least squares (positions back when the refinement is cancelled) and made
// the CMAP model.
void BuildModelFromCmapSecond(float x1, float y1, float z1);

} // namespace vek
