// Maps from structure factors: the half-complex FFT box of Mappa filled
// from the unique reflections with their symmetry equivalents, and one
// complex-to-real transform into a map on MapGrid.
//
// Box convention: element (h, k, l), h = 0 .. nx/2 along a*, k and l wrapped
// into 0 .. ny-1 and 0 .. nz-1, holds |F| exp(-i phi), the complex
// conjugate of F(h) = |F| exp(i phi); (0, 0, 0) holds (F000, 0). The
// transform of such a box is, at every grid point x,
//     F000 + sum over the full sphere of |F(g)| cos(2 pi g.x - phi(g)),
// not divided by anything: V times the electron density in e/Å^3.
#pragma once

#include <array>
#include <complex>
#include <cstdint>

#include "core/data/Allocation.h"
#include "core/data/Maps.h"
#include "core/util/Array.h"
#include "core/util/Fft.h"

namespace vek {

// A complex-to-real plan (box to map) and a real-to-complex plan (map to
// box), made together for one box and one map array and bound to them. A
// handle of 0 means no plan.
struct FftPlanPair {
    FftPlanHandle ComplexToReal = 0;
    FftPlanHandle RealToComplex = 0;
    // What the plans were made for.
    const float* BoundMap = nullptr;
    const std::complex<float>* BoundBox = nullptr;
    std::array<int32_t, 3> BoundGrid{0, 0, 0};
};

// The three plan pairs of the map module: the main pair (the Mappa box and
// the map of nearly every procedure and of the inversion), the pair of the
// procedures that transform a second map array, and a third pair.
struct MapFftPlansBlock {
    FftPlanPair Main;
    FftPlanPair Second;
    FftPlanPair Third;
};
extern MapFftPlansBlock MapFftPlans;

// Destroys every plan that exists and empties all six handles.
void DestroyFftPlans();
// Destroys the pair when its complex-to-real handle is not empty; empties
// both handles.
void DestroyFftPlanPair(FftPlanPair& plans);

// Fills the Mappa box from reflections 1..n of Riflessi (indices) with the
// amplitudes and phases (whole degrees) given per reflection, expands them
// by the operators of the space group and transforms the box into map.
// phaseless != 0 takes every phase as 0. Plans are made on the first call
// with an empty pair and kept for the next calls.
void FillFftBox(const Array1<float>& amplitudes, const Array1<int32_t>& phases, int32_t n, int32_t phaseless,
                Grid3& map, FftPlanPair& plans);

// A list of P1 coefficients: entry i has the indices Hkl(1..3, i) and the
// coefficient A(i) + i B(i) (cosine and sine parts of F); entries 1..Count.
struct CoefficientList {
    const Array2<int32_t>& Hkl;
    const Array1<float>& A;
    const Array1<float>& B;
    int32_t Count = 0;
};

// As FillFftBox, from a coefficient list expanded by the operators of the
// space group.
void FillFftBoxFromCoefficients(const CoefficientList& list, Grid3& map, FftPlanPair& plans);

// P1 synthesis of a coefficient list on the caller's own grid (nx, ny, nz),
// box and map, without symmetry; entries with |A| and |B| below 1e-5 are
// left out. Plans are made with the caller's flags when the pair is empty
// or was made for other arrays.
void FourierFromCoefficients(const CoefficientList& list, Grid3& map, ComplexGrid3& box, FftPlanPair& plans, int32_t nx,
                             int32_t ny, int32_t nz, unsigned flags);

// Ensures plans that transform between the Mappa box and map on MapGrid
// exist in the pair (made when the complex-to-real handle is empty, or
// made again when the pair was made for other arrays or another grid).
void EnsureMapPlans(Grid3& map, FftPlanPair& plans);

} // namespace vek
