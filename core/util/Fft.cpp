// FFT plan service: FFTW single-precision plans behind 8-byte handles.
#include "core/util/Fft.h"

#include <fftw3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/util/Errors.h"
#include "core/util/WorkerPool.h"

namespace vek {

GpuInfoBlock GpuInfo;

namespace {

NullFftPlanHandler& NullHandler() {
    static NullFftPlanHandler h;
    return h;
}

// A handle points to one of these: a plain FFTW plan, or a 3D real
// transform split into the 2D transforms of its z-planes and the 1D
// transforms of its z-columns, which run on the worker pool. Every plane
// and every row of columns takes the same sub-plan whatever the number of
// threads, so the transform gives the same numbers on any number of cores.
struct Plan {
    fftwf_plan whole = nullptr;
    bool toReal = false;          // c2r: columns first, then planes
    int nx = 0, ny = 0, nz = 0;
    float* real = nullptr;
    fftwf_complex* box = nullptr;
    // [0] for pieces aligned as the first one, [1] for the others.
    fftwf_plan plane[2] = {nullptr, nullptr};
    fftwf_plan column[2] = {nullptr, nullptr};
    std::vector<unsigned char> planeKind, columnKind;

    ~Plan() {
        if (whole) fftwf_destroy_plan(whole);
        for (fftwf_plan q : {plane[0], plane[1], column[0], column[1]})
            if (q) fftwf_destroy_plan(q);
    }
};

Plan* PlanOf(FftPlanHandle handle) { return reinterpret_cast<Plan*>(static_cast<std::intptr_t>(handle)); }

[[noreturn]] void NullPlan() {
    if (NullHandler()) {
        NullHandler()();
        std::abort();
    }
    // The procedure that asked for the plan ends; the program stays up.
    std::fputs("Null plan\n", stderr);
    std::fflush(stderr);
    throw ProcedureError("Null plan");
}

// Stores a plan in a handle; a null plan never reaches the caller.
void Store(FftPlanHandle& handle, std::unique_ptr<Plan> plan) {
    static_assert(sizeof(Plan*) <= sizeof(FftPlanHandle));
    handle = static_cast<FftPlanHandle>(reinterpret_cast<std::intptr_t>(plan.release()));
}

void Store(FftPlanHandle& handle, fftwf_plan whole) {
    if (!whole) NullPlan();
    auto plan = std::make_unique<Plan>();
    plan->whole = whole;
    Store(handle, std::move(plan));
}

fftwf_complex* AsFftw(std::complex<float>* c) { return reinterpret_cast<fftwf_complex*>(c); }

// Grids from this size on are split into planes and columns.
constexpr int64_t kSplitPoints = 65536;

bool Split(int nx, int ny, int nz) {
    return nx >= 2 && ny >= 2 && nz >= 2 && static_cast<int64_t>(nx) * ny * nz >= kSplitPoints;
}

// The 2D transforms of the z-planes and the 1D transforms along z of the
// hx columns of each k row.
std::unique_ptr<Plan> SplitPlan(bool toReal, int nx, int ny, int nz, float* real, fftwf_complex* box,
                                unsigned flags) {
    auto plan = std::make_unique<Plan>();
    plan->toReal = toReal;
    plan->nx = nx;
    plan->ny = ny;
    plan->nz = nz;
    plan->real = real;
    plan->box = box;
    const int hx = nx / 2 + 1;
    const std::size_t realPlane = std::size_t(nx) * std::size_t(ny), boxPlane = std::size_t(hx) * std::size_t(ny);
    const int realAlign = fftwf_alignment_of(reinterpret_cast<float*>(real));
    const int boxAlign = fftwf_alignment_of(reinterpret_cast<float*>(box));
    plan->planeKind.resize(std::size_t(nz));
    for (int z = 0; z < nz; ++z) {
        const bool same = fftwf_alignment_of(real + std::size_t(z) * realPlane) == realAlign &&
                          fftwf_alignment_of(reinterpret_cast<float*>(box + std::size_t(z) * boxPlane)) == boxAlign;
        plan->planeKind[std::size_t(z)] = same ? 0 : 1;
    }
    plan->columnKind.resize(std::size_t(ny));
    for (int k = 0; k < ny; ++k)
        plan->columnKind[std::size_t(k)] =
            fftwf_alignment_of(reinterpret_cast<float*>(box + std::size_t(k) * std::size_t(hx))) == boxAlign ? 0 : 1;
    const int stride = hx * ny;
    for (int kind = 0; kind < 2; ++kind) {
        const unsigned f = flags | (kind == 1 ? FFTW_UNALIGNED : 0u);
        const bool planes = std::find(plan->planeKind.begin(), plan->planeKind.end(), kind) != plan->planeKind.end();
        const bool columns = std::find(plan->columnKind.begin(), plan->columnKind.end(), kind) != plan->columnKind.end();
        if (planes) {
            plan->plane[kind] = toReal ? fftwf_plan_dft_c2r_2d(ny, nx, box, real, f) : fftwf_plan_dft_r2c_2d(ny, nx, real, box, f);
            if (!plan->plane[kind]) NullPlan();
        }
        if (columns) {
            plan->column[kind] = fftwf_plan_many_dft(1, &nz, hx, box, nullptr, stride, 1, box, nullptr, stride, 1,
                                                     toReal ? FFTW_BACKWARD : FFTW_FORWARD, f);
            if (!plan->column[kind]) NullPlan();
        }
    }
    return plan;
}

// One thread per kFftPointsPerThread points of the grid: a plane or a row
// of columns keeps a thread busy for microseconds, and the transforms are
// most of a map cycle's time. The pieces and their sub-plans are the same
// at any thread count.
constexpr int64_t kFftPointsPerThread = 16384;

int Threads(const Plan& p) {
    const int64_t points = static_cast<int64_t>(p.nx) * p.ny * p.nz;
    return static_cast<int>(std::clamp<int64_t>(points / kFftPointsPerThread, 1, 1 << 16));
}

void RunPlanes(const Plan& p) {
    const std::size_t realPlane = std::size_t(p.nx) * std::size_t(p.ny);
    const std::size_t boxPlane = std::size_t(p.nx / 2 + 1) * std::size_t(p.ny);
    ParallelFor(p.nz, [&](int64_t z) {
        float* r = p.real + std::size_t(z) * realPlane;
        fftwf_complex* c = p.box + std::size_t(z) * boxPlane;
        const fftwf_plan q = p.plane[p.planeKind[std::size_t(z)]];
        if (p.toReal)
            fftwf_execute_dft_c2r(q, c, r);
        else
            fftwf_execute_dft_r2c(q, r, c);
    }, Threads(p));
}

void RunColumns(const Plan& p) {
    const std::size_t hx = std::size_t(p.nx / 2 + 1);
    ParallelFor(p.ny, [&](int64_t k) {
        fftwf_complex* c = p.box + std::size_t(k) * hx;
        fftwf_execute_dft(p.column[p.columnKind[std::size_t(k)]], c, c);
    }, Threads(p));
}

void Execute(FftPlanHandle handle) {
    if (handle == 0) return;
    const Plan& p = *PlanOf(handle);
    if (p.whole) {
        fftwf_execute(p.whole);
    } else if (p.toReal) {
        RunColumns(p);
        RunPlanes(p);
    } else {
        RunPlanes(p);
        RunColumns(p);
    }
}

} // namespace

void SetNullFftPlanHandler(NullFftPlanHandler handler) { NullHandler() = std::move(handler); }

void PlanFftRealToComplex3D(FftPlanHandle& handle, int nx, int ny, int nz, float* real,
                            std::complex<float>* complexGrid, unsigned flags) {
    if (Split(nx, ny, nz))
        Store(handle, SplitPlan(false, nx, ny, nz, real, AsFftw(complexGrid), flags));
    else
        Store(handle, fftwf_plan_dft_r2c_3d(nz, ny, nx, real, AsFftw(complexGrid), flags));
}

void PlanFftComplexToReal3D(FftPlanHandle& handle, int nx, int ny, int nz, std::complex<float>* complexGrid,
                            float* real, unsigned flags) {
    if (Split(nx, ny, nz))
        Store(handle, SplitPlan(true, nx, ny, nz, real, AsFftw(complexGrid), flags));
    else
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
    delete PlanOf(handle);
}

void ClearGpuCount(int& count) { count = 0; }

void StoreGpuInfo(int request, int count) {
    GpuInfo.Request = request;
    GpuInfo.Count = count;
}

} // namespace vek
