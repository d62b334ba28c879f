// FFT plan service on single-precision FFTW. The core holds a plan as an
// opaque 8-byte handle (0 = no plan), plans once per pair of grid buffers
// and executes the plan on those buffers as often as it needs.
//
// Grid layout (FftGrid below owns it): the real map is nx * ny * nz floats,
// x varying fastest, then y, then z. The forward r2c transform keeps the
// half-complex grid of (nx/2 + 1) * ny * nz complex values, again with h
// (the x frequency) fastest; FFTW is told the dimensions reversed (nz, ny,
// nx) so that its last, fastest dimension is our x.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace vek {

using FftPlanHandle = std::int64_t;

// FFTW planning flag passed by the core's callers: plan by estimate.
inline constexpr unsigned FftEstimate = 64;

// Index arithmetic of a real grid and its half-complex transform.
//
//   real value (ix, iy, iz), 0 <= ix < nx ...      at ix + nx * (iy + ny * iz)
//   coefficient (h, k, l), 0 <= h <= nx / 2,
//     k and l reduced modulo ny and nz             at h + hx * (k' + ny * l')
//
// with hx = nx / 2 + 1. FFTW's forward transform is unnormalised with the
// kernel exp(-2 pi i (h x / nx + k y / ny + l z / nz)); the backward c2r
// transform of a forward one gives nx * ny * nz times the input. A
// coefficient with h < 0 is the complex conjugate of the one at (-h, -k, -l)
// (Friedel's law for a real map).
struct FftGrid {
    int nx = 0, ny = 0, nz = 0;

    int HalfX() const { return nx / 2 + 1; }
    std::size_t RealSize() const { return std::size_t(nx) * std::size_t(ny) * std::size_t(nz); }
    std::size_t ComplexSize() const { return std::size_t(HalfX()) * std::size_t(ny) * std::size_t(nz); }

    std::size_t RealIndex(int ix, int iy, int iz) const {
        return std::size_t(ix) + std::size_t(nx) * (std::size_t(iy) + std::size_t(ny) * std::size_t(iz));
    }
    // Any (h, k, l) with |h| <= nx / 2. Sets conjugate when the stored
    // coefficient is that of (-h, -k, -l) and must be conjugated.
    std::size_t ComplexIndex(int h, int k, int l, bool* conjugate = nullptr) const {
        const bool conj = h < 0;
        if (conj) {
            h = -h;
            k = -k;
            l = -l;
        }
        if (conjugate) *conjugate = conj;
        const int kk = ((k % ny) + ny) % ny;
        const int ll = ((l % nz) + nz) % nz;
        return std::size_t(h) + std::size_t(HalfX()) * (std::size_t(kk) + std::size_t(ny) * std::size_t(ll));
    }
};

// Plans. The handle receives the new plan; callers plan only when their
// handle is 0 and pass the buffers they will execute on.
void PlanFftRealToComplex3D(FftPlanHandle& handle, int nx, int ny, int nz, float* real,
                            std::complex<float>* complexGrid, unsigned flags);
void PlanFftComplexToReal3D(FftPlanHandle& handle, int nx, int ny, int nz, std::complex<float>* complexGrid,
                            float* real, unsigned flags);
void PlanFftRealToComplex1D(FftPlanHandle& handle, int n, float* real, std::complex<float>* complexOut,
                            unsigned flags);
// In-place complex transform of an nx * ny * nz grid (x fastest), any
// sizes; sign -1 the kernel exp(-2 pi i h.x), +1 exp(+2 pi i h.x).
void PlanFftComplex3D(FftPlanHandle& handle, int nx, int ny, int nz, std::complex<float>* grid, int sign,
                      unsigned flags);

// Execution on the buffers given at planning time. The integers and arrays
// of the call forms are not read.
void ExecuteFftPlan(int, int, int, FftPlanHandle handle);
void ExecuteFftPlanInOut(int, int, int, FftPlanHandle handle, const void*, const void*);
void ExecuteFftPlanFirst(FftPlanHandle first, FftPlanHandle second);
void ExecuteFftPlanSecond(FftPlanHandle first, FftPlanHandle second);

// Destroys the plan; the caller sets its handle back to 0. A handle of 0
// is left alone.
void DestroyFftPlan(FftPlanHandle handle);

// Device query of the directive reader: there is never a device.
void ClearGpuCount(int& count);
void StoreGpuInfo(int request, int count);
struct GpuInfoBlock {
    int Request = 0;
    int Count = 0;
    void Reset() { *this = GpuInfoBlock{}; }
};
extern GpuInfoBlock GpuInfo;

// What happens when FFTW makes no plan. Production writes "Null plan" on
// standard error and throws ProcedureError("Null plan"): the procedure
// ends, the program stays up. A test may install a handler of its own,
// which must not return.
using NullFftPlanHandler = std::function<void()>;
void SetNullFftPlanHandler(NullFftPlanHandler handler);

} // namespace vek
