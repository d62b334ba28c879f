#include "core/density/DensityInputs.h"

#include "core/util/Cores.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace vek {

DensityInputsBlock DensityInputs;

DiagnosticStream::DiagnosticStream(int unit) : unit_(unit) {
    std::string stem = DensityInputs.StructureName;
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    if (stem.empty()) stem = "struct";
    file_ = std::fopen((stem + "_" + std::to_string(unit) + ".txt").c_str(), "w");
    if (file_) AttachUnit(unit, file_);
}

DiagnosticStream::~DiagnosticStream() {
    if (!file_) return;
    AttachUnit(unit_, nullptr);
    std::fclose(file_);
}

void ForEachPlane(int32_t nz, int64_t planeSize, const std::function<void(int32_t)>& body) {
    if (nz <= 0) return;
    // Threads pay off only on large grids.
    const unsigned hw = static_cast<int64_t>(nz) * planeSize < kParallelPoints
                            ? 1u
                            : static_cast<unsigned>(std::min(8, BoundCoreCount()));
    const int32_t workers = std::min<int32_t>(static_cast<int32_t>(hw), nz);
    if (workers <= 1) {
        for (int32_t z = 0; z < nz; ++z) body(z);
        return;
    }
    std::atomic<int32_t> next{0};
    auto run = [&] {
        for (int32_t z = next++; z < nz; z = next++) body(z);
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(workers - 1));
    for (int32_t t = 1; t < workers; ++t) pool.emplace_back(run);
    run();
    for (auto& t : pool) t.join();
}

} // namespace vek
