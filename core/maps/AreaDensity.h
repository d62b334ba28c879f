// The density of the current map coefficients at single points by direct
// summation, the printed cube of density around a point and its peaks.
#pragma once

#include <cstdint>

#include "core/util/Array.h"

namespace vek {

// The coefficients of the last map around a point: amplitudes of
// reflections 1..Count of Riflessi, whose phases are Riflessi.phase2.
struct MapCoefficientsBlock {
    Array1<float> Amplitude;
    int32_t Count = 0;
    void Reset() { *this = MapCoefficientsBlock{}; }
};
extern MapCoefficientsBlock MapCoefficients;

// Item 4 of each of the n records of r reals (x, y, z, rho, weight, ...)
// whose weight is not negative becomes the sum over the coefficients and
// their distinct symmetry equivalents of A cos(2 pi h'.x - phi'). mode 1
// sorts the records by item 4, descending.
void DensityAtPoints(float* table, int32_t r, int32_t n, int32_t mode);

// The cube of half-width R (Å) around FourierSettings.RegionCentre on the
// step FourierSettings.RegionStep: statistics, sections in the listing,
// the viewer file on request, and its peaks in the atom table.
void PrintMapArea(float halfWidth);

// Peaks of a cube of n1 x n2 x n3 records of 8 reals (x, y, z, rho, weight,
// gx, gy, gz; z fastest) at or above threshold into the atom table.
void scanRho(const float* area, int32_t n1, int32_t n2, int32_t n3, float threshold, int32_t& count);

} // namespace vek
