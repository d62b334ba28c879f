// FFT plan service: FFTW single-precision plans behind 8-byte handles.
#include "core/util/Fft.h"

#include <fftw3.h>

#include <cstdio>
#include <cstdlib>

#include "core/util/Errors.h"

namespace vek {

GpuInfoBlock GpuInfo;

namespace {

NullFftPlanHandler& NullHandler() {
    static NullFftPlanHandler h;
    return h;
}

fftwf_plan PlanOf(FftPlanHandle handle) { return reinterpret_cast<fftwf_plan>(static_cast<std::intptr_t>(handle)); }

// Stores a plan in a handle; a null plan never reaches the caller.
void Store(FftPlanHandle& handle, fftwf_plan plan) {
    if (!plan) {
        if (NullHandler()) {
            NullHandler()();
            std::abort();
        }
        // The procedure that asked for the plan ends; the program stays up.
        std::fputs("Null plan\n", stderr);
        std::fflush(stderr);
        throw ProcedureError("Null plan");
    }
    static_assert(sizeof(fftwf_plan) <= sizeof(FftPlanHandle));
    handle = static_cast<FftPlanHandle>(reinterpret_cast<std::intptr_t>(plan));
}

fftwf_complex* AsFftw(std::complex<float>* c) { return reinterpret_cast<fftwf_complex*>(c); }

void Execute(FftPlanHandle handle) {
    if (handle != 0) fftwf_execute(PlanOf(handle));
}

} // namespace

void SetNullFftPlanHandler(NullFftPlanHandler handler) { NullHandler() = std::move(handler); }

void PlanFftRealToComplex3D(FftPlanHandle& handle, int nx, int ny, int nz, float* real,
                            std::complex<float>* complexGrid, unsigned flags) {
    Store(handle, fftwf_plan_dft_r2c_3d(nz, ny, nx, real, AsFftw(complexGrid), flags));
}

void PlanFftComplexToReal3D(FftPlanHandle& handle, int nx, int ny, int nz, std::complex<float>* complexGrid,
                            float* real, unsigned flags) {
    Store(handle, fftwf_plan_dft_c2r_3d(nz, ny, nx, AsFftw(complexGrid), real, flags));
}

void PlanFftRealToComplex1D(FftPlanHandle& handle, int n, float* real, std::complex<float>* complexOut,
                            unsigned flags) {
    Store(handle, fftwf_plan_dft_r2c_1d(n, real, AsFftw(complexOut), flags));
}

void PlanFftComplex3D(FftPlanHandle& handle, int nx, int ny, int nz, std::complex<float>* grid, int sign,
                      unsigned flags) {
    Store(handle, fftwf_plan_dft_3d(nz, ny, nx, AsFftw(grid), AsFftw(grid), sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, flags));
}

void ExecuteFftPlan(int, int, int, FftPlanHandle handle) { Execute(handle); }

void ExecuteFftPlanInOut(int, int, int, FftPlanHandle handle, const void*, const void*) { Execute(handle); }

void ExecuteFftPlanFirst(FftPlanHandle first, FftPlanHandle) { Execute(first); }

void ExecuteFftPlanSecond(FftPlanHandle, FftPlanHandle second) { Execute(second); }

void DestroyFftPlan(FftPlanHandle handle) {
    if (handle != 0) fftwf_destroy_plan(PlanOf(handle));
}

void ClearGpuCount(int& count) { count = 0; }

void StoreGpuInfo(int request, int count) {
    GpuInfo.Request = request;
    GpuInfo.Count = count;
}

} // namespace vek
