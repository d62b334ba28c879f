#include "core/reflections/AtomContribution.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/util/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vek {

DegreeTables::DegreeTables() {
    for (int k = 0; k < 360; ++k) {
        const double t = k * 3.14159265358979323846 / 180.0;
        cosine[static_cast<std::size_t>(k)] = static_cast<float>(std::cos(t));
        sine[static_cast<std::size_t>(k)] = static_cast<float>(std::sin(t));
    }
}

float CosDegreeEntry(int k) {
    return WholeDegreeTables().cosine[static_cast<std::size_t>(k - 1)];
}
float SinDegreeEntry(int k) {
    return WholeDegreeTables().sine[static_cast<std::size_t>(k - 1)];
}

void FillReflectionSymmetryTable(int h, int k, int l, ReflectionSymmetryTable& table) {
    const SymmetryDataBlock& g = SymmetryData;
    table.count = std::max(1, std::min(g.opCount, kMaxIndependentOps));
    table.aFactor = g.centro != 0 ? 2.0f : 1.0f;
    table.bFactor = g.centro != 0 ? 0.0f : 1.0f;
    for (int n = 1; n <= table.count; ++n) {
        const auto u = static_cast<std::size_t>(n - 1);
        if (g.opCount < 1) {
            table.hr[u] = {static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)};
            table.shift[u] = 1000.0f;
            continue;
        }
        const Mat3i& r = g.rot(n);
        for (int c = 1; c <= 3; ++c)
            table.hr[u][static_cast<std::size_t>(c - 1)] =
                static_cast<float>(h * r(1, c) + k * r(2, c) + l * r(3, c));
        table.shift[u] = static_cast<float>(h) * g.trans(n)(1) +
                         static_cast<float>(k) * g.trans(n)(2) +
                         static_cast<float>(l) * g.trans(n)(3) + 1000.0f;
    }
}

int32_t StoredPhase(double a, double b) {
    if (a * a + b * b <= 1e-6)
        return 360;
    const double phi = std::atan2(b, a) * 57.29577951308232 + 360.0;
    const int deg = static_cast<int>(phi + 0.5) % 360;
    return deg == 0 ? 360 : deg;
}

std::size_t ReflectionChunkCount(std::size_t count) {
    return std::clamp<std::size_t>(count / 64, 1, 32);
}

void ForReflectionChunks(
    std::size_t count, int threads,
    const std::function<void(std::size_t chunk, std::size_t first, std::size_t last)>& work) {
    const std::size_t chunks = ReflectionChunkCount(count);
    ParallelFor(
        static_cast<int64_t>(chunks),
        [&](int64_t k) {
            const auto c = static_cast<std::size_t>(k);
            work(c, count * c / chunks, count * (c + 1) / chunks);
        },
        threads);
}

std::vector<int> ListedReflections(int n, bool plain) {
    const auto& R = Riflessi;
    const int table =
        ScatteringTable.Table.allocated() ? static_cast<int>(ScatteringTable.Table.cols()) : 0;
    const int limit = std::min({table, static_cast<int>(R.fObs.size())});
    const int positions =
        std::max(0, std::min<int>(n, plain ? limit : static_cast<int>(R.reflList.size())));
    std::vector<int> list;
    for (int j = 1; j <= positions; ++j) {
        const int r = plain ? j : R.reflList(static_cast<std::size_t>(j));
        if (r >= 1 && r <= limit)
            list.push_back(r);
    }
    return list;
}

double ExpectedAmplitude(int r, float overallB) {
    const auto rz = static_cast<std::size_t>(r);
    const int species = std::clamp(CrystalData.nSpecies, 0, kMaxSpecies);
    double sigma = 0;
    for (int s = 1; s <= species; ++s) {
        const double f = ScatteringTable.Table(static_cast<std::size_t>(s), rz);
        sigma += CrystalData.speciesInCell(s) * f * f;
    }
    return Riflessi.epsilon(rz) *
           std::sqrt(std::exp(-2.0 * overallB * Riflessi.sinTheta2(rz)) * sigma);
}

} // namespace vek
