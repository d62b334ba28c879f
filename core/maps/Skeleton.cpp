#include "core/maps/Skeleton.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/crystal/CrystalData.h"
#include "core/data/Maps.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

SkeletonParametersBlock SkeletonParameters;

namespace {

using LevelGrid = BasicGrid3<int32_t>;

int64_t CountAboveZero(const LevelGrid& g, int32_t nx, int32_t ny, int32_t nz) {
    int64_t n = 0;
    for (int32_t z = 0; z < nz; ++z)
        for (int32_t y = 0; y < ny; ++y)
            for (int32_t x = 0; x < nx; ++x) n += g(x, y, z) > 0;
    return n;
}

void ClearFaces(LevelGrid& g, int32_t nx, int32_t ny, int32_t nz) {
    for (int32_t z = 0; z < nz; ++z)
        for (int32_t y = 0; y < ny; ++y)
            for (int32_t x = 0; x < nx; ++x)
                if (x == 0 || y == 0 || z == 0 || x == nx - 1 || y == ny - 1 || z == nz - 1) g(x, y, z) = 0;
}

// Whether the occupied cells of a 3 x 3 x 3 block (the centre left out)
// form one 26-connected set.
bool NeighboursConnected(const std::array<char, 27>& on) {
    std::array<char, 27> seen{};
    int start = -1, total = 0;
    for (int c = 0; c < 27; ++c)
        if (c != 13 && on[static_cast<std::size_t>(c)]) {
            ++total;
            if (start < 0) start = c;
        }
    if (total == 0) return true;
    std::array<int, 27> stack{};
    int top = 0, reached = 0;
    stack[static_cast<std::size_t>(top++)] = start;
    seen[static_cast<std::size_t>(start)] = 1;
    while (top > 0) {
        const int c = stack[static_cast<std::size_t>(--top)];
        ++reached;
        const int cx = c % 3, cy = (c / 3) % 3, cz = c / 9;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = cx + dx, y = cy + dy, z = cz + dz;
                    if (x < 0 || y < 0 || z < 0 || x > 2 || y > 2 || z > 2) continue;
                    const int d = x + 3 * y + 9 * z;
                    if (d == 13 || !on[static_cast<std::size_t>(d)] || seen[static_cast<std::size_t>(d)]) continue;
                    seen[static_cast<std::size_t>(d)] = 1;
                    stack[static_cast<std::size_t>(top++)] = d;
                }
    }
    return reached == total;
}

// A point may go when it lies on a surface in each coordinate plane, has
// more than two occupied neighbours and leaves them connected.
bool Deletable(const LevelGrid& g, int32_t x, int32_t y, int32_t z) {
    auto empty = [&](int32_t i, int32_t j, int32_t k) { return g(i, j, k) <= 0; };
    const bool xy = empty(x - 1, y, z) || empty(x + 1, y, z) || empty(x, y - 1, z) || empty(x, y + 1, z);
    const bool xz = empty(x - 1, y, z) || empty(x + 1, y, z) || empty(x, y, z - 1) || empty(x, y, z + 1);
    const bool yz = empty(x, y - 1, z) || empty(x, y + 1, z) || empty(x, y, z - 1) || empty(x, y, z + 1);
    if (!(xy && xz && yz)) return false;
    std::array<char, 27> on{};
    int occupied = 0;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0 && dz == 0) continue;
                const bool o = g(x + dx, y + dy, z + dz) > 0;
                on[static_cast<std::size_t>((dx + 1) + 3 * (dy + 1) + 9 * (dz + 1))] = o;
                occupied += o;
            }
    return occupied > 2 && NeighboursConnected(on);
}

} // namespace

int64_t ThinDensityLevels(int32_t nx, int32_t ny, int32_t nz, float maximum, float minimum, float mean, float sigma,
                          const float* map) {
    auto& g = Skeleton.SkeletonGrid;
    if (!g.allocated() || static_cast<int64_t>(g.size()) != static_cast<int64_t>(nx) * ny * nz) {
        if (g.allocated()) g.Release();
        g.Allocate(nx, ny, nz);
    }
    const auto& P = SkeletonParameters;
    const float base = mean + P.BaseFactor * sigma;
    const float increment = P.IncrementFactor * sigma;
    int32_t highest = 0;
    for (int32_t z = 0; z < nz; ++z)
        for (int32_t y = 0; y < ny; ++y)
            for (int32_t x = 0; x < nx; ++x) {
                const float v = map[(static_cast<std::size_t>(z) * static_cast<std::size_t>(ny) + static_cast<std::size_t>(y)) *
                                        static_cast<std::size_t>(nx) +
                                    static_cast<std::size_t>(x)];
                const float t = increment > 0.0f ? (v - base) / increment + 1.0f : (v >= base ? 1.0f : -1.0f);
                const int32_t level = t < 0.0f ? 0 : static_cast<int32_t>(t);
                g(x, y, z) = level;
                highest = std::max(highest, level);
            }
    const float volume = CrystalData.volume > 0.0f ? CrystalData.volume : 1.0f;
    WriteListing(" Maximum density ............ " + FormatF(maximum / volume, 8, 3));
    WriteListing(" Minimum density ............ " + FormatF(minimum / volume, 8, 3));
    WriteListing(" Average density ............ " + FormatF(mean / volume, 8, 3));
    WriteListing(" Standar deviation .......... " + FormatF(sigma / volume, 8, 3));
    WriteListing(" Base density ............... " + FormatF(base / volume, 8, 3));
    WriteListing(" Level increment ............ " + FormatF(increment / volume, 8, 3));
    WriteListing(" Number of levels ........... " + FormatI(std::min(highest, 10), 8));
    ClearFaces(g, nx, ny, nz);
    WriteListing(" Points .gt. level=0 :" + FormatI(CountAboveZero(g, nx, ny, nz), 10));
    for (int32_t level = 1; level <= 10; ++level) {
        for (int32_t y = 1; y < ny - 1; ++y)
            for (int32_t x = 1; x < nx - 1; ++x)
                for (int32_t z = 1; z < nz - 1; ++z)
                    if (g(x, y, z) == level && Deletable(g, x, y, z)) g(x, y, z) = -level;
        for (int32_t z = 0; z < nz; ++z)
            for (int32_t y = 0; y < ny; ++y)
                for (int32_t x = 0; x < nx; ++x)
                    if (g(x, y, z) < 0) g(x, y, z) = 0;
    }
    ClearFaces(g, nx, ny, nz);
    const int64_t left = CountAboveZero(g, nx, ny, nz);
    WriteListing(" Points in Skeleton Map:" + FormatI(left, 10));
    return left;
}

} // namespace vek
