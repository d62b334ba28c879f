#include "core/maps/Skeleton.h"

#include "core/maps/AtomMasks.h"
#include "core/maps/Ccp4Maps.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <unordered_map>

#include "core/crystal/CrystalData.h"
#include "core/data/Maps.h"
#include "core/maps/MapStatistics.h"
#include "core/reflections/DataSection.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

SkeletonParametersBlock SkeletonParameters;
BonesBlock Bones;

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

namespace {

constexpr std::array<int32_t, 15> kFragmentLimits = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 20, 25, 50, 100};

struct TracePoint {
    int32_t x, y, z, p;
};

} // namespace

void SearchBranches(std::vector<int32_t>& chain, std::size_t first) {
    if (first >= chain.size()) return;
    // The tree of the fragment: each step joins the point before it (or the
    // restart point) to the point it reaches.
    std::vector<int32_t> order; // points in traced order
    std::vector<std::pair<int32_t, int32_t>> edges;
    int32_t current = 0;
    for (std::size_t k = first; k < chain.size(); ++k) {
        const int32_t p = chain[k] / 2;
        if (chain[k] % 2 == 0) {
            current = p;
            if (order.empty()) order.push_back(p);
            continue;
        }
        edges.emplace_back(current, p);
        order.push_back(p);
        current = p;
    }
    const int32_t root = order.front();
    std::unordered_map<int32_t, std::vector<int32_t>> children;
    for (const auto& [from, to] : edges) children[from].push_back(to);
    // Longest downward path (in steps) from each point, children before parents.
    std::unordered_map<int32_t, int32_t> height;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        int32_t best = 0;
        if (const auto c = children.find(*it); c != children.end())
            for (int32_t k : c->second) best = std::max(best, height[k] + 1);
        height[*it] = best;
    }
    std::vector<int32_t> out;
    out.reserve(chain.size() - first);
    // Branches in the order the paths meet them: the point each leaves from
    // and its first point.
    std::deque<std::pair<int32_t, int32_t>> pending;
    auto walk = [&](int32_t node) {
        for (;;) {
            const auto c = children.find(node);
            if (c == children.end() || c->second.empty()) return;
            std::vector<int32_t> kids = c->second;
            std::stable_sort(kids.begin(), kids.end(), [&](int32_t a, int32_t b) { return height[a] > height[b]; });
            for (std::size_t k = 1; k < kids.size(); ++k) pending.emplace_back(node, kids[k]);
            out.push_back(2 * kids[0] + 1);
            node = kids[0];
        }
    };
    out.push_back(2 * root);
    walk(root);
    while (!pending.empty()) {
        const auto [from, to] = pending.front();
        pending.pop_front();
        out.push_back(2 * from);
        out.push_back(2 * to + 1);
        walk(to);
    }
    chain.resize(first);
    chain.insert(chain.end(), out.begin(), out.end());
}

int32_t TraceSkeletonBones(int32_t nx, int32_t ny, int32_t nz) {
    auto& g = Skeleton.SkeletonGrid;
    auto& B = Bones;
    B.Point.clear();
    B.Class.clear();
    B.Chain.clear();
    if (!g.allocated()) return 0;
    const Mat3f& orth = CrystalData.orthMatrix;
    auto addPoint = [&](int32_t x, int32_t y, int32_t z) -> int32_t {
        if (B.Point.size() >= BonesBlock::kMaxPoints) return 0;
        const Vec3f f(static_cast<float>(x) / nx, static_cast<float>(y) / ny, static_cast<float>(z) / nz);
        B.Point.push_back(orth * f);
        B.Class.push_back(g(x, y, z));
        g(x, y, z) = 0;
        return static_cast<int32_t>(B.Point.size());
    };
    auto addEntry = [&](int32_t entry) {
        if (B.Chain.size() >= BonesBlock::kMaxChainEntries) return false;
        B.Chain.push_back(entry);
        return true;
    };
    auto overflow = [](const char* code) {
        WriteListing(std::string("Error:**** ") + code + " ****");
        return -2;
    };
    // The occupied neighbours of a point, in the scan order of its block.
    auto neighbours = [&](const TracePoint& t, TracePoint& best) {
        int count = 0, bestLevel = 0;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0 && dz == 0) continue;
                    const int32_t x = t.x + dx, y = t.y + dy, z = t.z + dz;
                    if (x < 0 || y < 0 || z < 0 || x >= nx || y >= ny || z >= nz) continue;
                    const int32_t level = g(x, y, z);
                    if (level <= 0) continue;
                    ++count;
                    if (level > bestLevel) {
                        bestLevel = level;
                        best = {x, y, z, 0};
                    }
                }
        return count;
    };
    std::array<int64_t, 16> histogram{};
    int64_t fragments = 0, largest = 0, branchPoints = 0, connections = 0;
    for (int32_t y = 1; y < ny - 1; ++y)
        for (int32_t x = 1; x < nx - 1; ++x)
            for (int32_t z = 1; z < nz - 1; ++z) {
                if (g(x, y, z) <= 0) continue;
                const std::size_t first = B.Chain.size();
                TracePoint current{x, y, z, addPoint(x, y, z)};
                if (current.p == 0) return overflow("1");
                if (!addEntry(2 * current.p)) return overflow("2");
                std::vector<TracePoint> stack;
                for (;;) {
                    TracePoint next{};
                    const int count = neighbours(current, next);
                    if (count >= 1) {
                        if (count >= 2) {
                            if (stack.size() >= BonesBlock::kMaxPoints) return overflow("3");
                            stack.push_back(current);
                            ++branchPoints;
                        }
                        next.p = addPoint(next.x, next.y, next.z);
                        if (next.p == 0) return overflow("4");
                        if (!addEntry(2 * next.p + 1)) return overflow("5");
                        ++connections;
                        current = next;
                        continue;
                    }
                    // Back to the latest branch point that still has a way on.
                    bool resumed = false;
                    while (!stack.empty()) {
                        const TracePoint top = stack.back();
                        stack.pop_back();
                        TracePoint probe{};
                        if (neighbours(top, probe) == 0) continue;
                        if (!addEntry(2 * top.p)) return overflow("6");
                        current = top;
                        resumed = true;
                        break;
                    }
                    if (!resumed) break;
                }
                SearchBranches(B.Chain, first);
                const auto size = static_cast<int64_t>(B.Chain.size() - first);
                std::size_t cls = kFragmentLimits.size();
                for (std::size_t c = 0; c < kFragmentLimits.size(); ++c)
                    if (size <= kFragmentLimits[c]) {
                        cls = c;
                        break;
                    }
                ++histogram[cls];
                ++fragments;
                largest = std::max(largest, size);
            }
    std::fill(B.Class.begin(), B.Class.end(), 1);
    const auto points = static_cast<int64_t>(B.Point.size());
    WriteListing(" No. of Points in the Bones :" + FormatI(points, 8) + " (Including Spare Points)");
    WriteListing(" No. of Spare Points        :" + FormatI(0, 8));
    WriteListing(" No. of Connections         :" + FormatI(connections, 8));
    WriteListing(" No. of Branch Points       :" + FormatI(branchPoints, 8));
    for (std::size_t c = 0; c <= kFragmentLimits.size(); ++c) {
        const double share = fragments > 0 ? 100.0 * static_cast<double>(histogram[c]) / static_cast<double>(fragments) : 0.0;
        const bool last = c == kFragmentLimits.size();
        WriteListing(std::string(last ? " No. of Fragments size .gt." : " No. of Fragments size .le.") +
                     FormatI(last ? 100 : kFragmentLimits[c], 5) + FormatI(histogram[c], 8) + FormatF(share, 6, 2));
    }
    WriteListing(" Maximum Fragment size     " + FormatI(largest, 8));
    // The minimum main-chain length.
    int32_t m = SkeletonParameters.MinimumMainChain;
    if (m == 0 && largest > 1) {
        std::size_t highest = 0;
        for (std::size_t c = 0; c < histogram.size(); ++c)
            if (histogram[c] > 0) highest = c;
        m = kFragmentLimits[highest - 1];
    }
    if (m == 1) {
        WriteListing("Sorry, Not Enough connectivity found");
        return -1;
    }
    int64_t mainEntries = 0, sideEntries = 0;
    for (std::size_t k = 0; k < B.Chain.size();) {
        std::size_t end = k + 1;
        while (end < B.Chain.size() && B.Chain[end] % 2 == 1) ++end;
        const auto steps = static_cast<int64_t>(end - k - 1);
        const int32_t cls = steps >= m ? 3 : 2;
        (cls == 3 ? mainEntries : sideEntries) += steps;
        for (std::size_t e = k; e < end; ++e) {
            int32_t& c = B.Class[static_cast<std::size_t>(B.Chain[e] / 2 - 1)];
            c = std::max(c, cls);
        }
        k = end;
    }
    WriteListing(" minimum mainchain lenght     :" + FormatI(m, 8));
    WriteListing(" no. of mainchain connections :" + FormatI(mainEntries, 8));
    WriteListing(" no. of sidechain connections :" + FormatI(sideEntries, 8));
    return 0;
}

namespace {

// Value of a fixed-width field; blanks or unreadable text give 0.
float FieldValue(const std::string& line, std::size_t start, std::size_t width) {
    if (start >= line.size()) return 0.0f;
    const std::string field = line.substr(start, width);
    try {
        return std::stof(field);
    } catch (...) {
        return 0.0f;
    }
}

bool IsKeyword(const std::string& line) {
    const auto first = line.find_first_not_of(' ');
    return first != std::string::npos && std::isalpha(static_cast<unsigned char>(line[first]));
}

} // namespace

int32_t ReadBonesFile(const std::string& fileName) {
    auto& B = Bones;
    B.FilePoints.clear();
    std::ifstream in(fileName);
    if (!in) {
        WriteListing(" Cannot open the bones file: " + fileName);
        return -1;
    }
    WriteListing(" Read bones file:" + fileName);
    enum { None, Coordinates, Codes } block = None;
    bool skipNext = false;
    std::size_t coded = 0, dropped = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string head = (line + std::string(14, ' ')).substr(0, 14);
        if (head == "SKEL_ATOM_XYZ ") {
            block = Coordinates;
            skipNext = true;
            continue;
        }
        if (head == "SKEL_ATOM_BONE") {
            block = Codes;
            skipNext = true;
            continue;
        }
        if (skipNext) {
            skipNext = false;
            continue;
        }
        if (IsKeyword(line)) {
            block = None;
            continue;
        }
        if (block == Coordinates) {
            if (B.FilePoints.size() >= 100000) {
                ++dropped;
                continue;
            }
            B.FilePoints.push_back({FieldValue(line, 0, 10), FieldValue(line, 10, 10), FieldValue(line, 20, 10), 0.0f});
        } else if (block == Codes) {
            for (std::size_t f = 0; f < 35 && coded < B.FilePoints.size(); ++f) {
                if (2 * f >= line.size()) break;
                B.FilePoints[coded++][3] = FieldValue(line, 2 * f, 2);
            }
        }
    }
    if (dropped > 0) WriteListing(" Bones file: " + std::to_string(dropped) + " points past 100000 left out");
    std::array<int64_t, 5> count{};
    for (const auto& row : B.FilePoints) {
        const int code = static_cast<int>(row[3]);
        if (code >= 1 && code <= 4) ++count[static_cast<std::size_t>(code)];
    }
    WriteListing(" Tot:" + FormatI(static_cast<long long>(B.FilePoints.size()), 8));
    WriteListing(" Main-chain  (3):" + FormatI(count[3], 8));
    WriteListing(" Side-chain  (2):" + FormatI(count[2], 8));
    WriteListing(" Left-overs  (1):" + FormatI(count[1], 8));
    WriteListing(" Spare-parts (4):" + FormatI(count[4], 8));
    return 0;
}

int32_t WriteSkeletonPdb(const std::string& fileName) {
    std::ofstream out(fileName, std::ios::trunc);
    if (!out) {
        WriteListing("");
        WriteListing("Open error in PDB file");
        return -1;
    }
    const auto& cd = CrystalData;
    out << "CRYST1" << FormatF(cd.cell(1), 9, 3) << FormatF(cd.cell(2), 9, 3) << FormatF(cd.cell(3), 9, 3)
        << FormatF(cd.cell(4), 7, 2) << FormatF(cd.cell(5), 7, 2) << FormatF(cd.cell(6), 7, 2) << " P 1    \n";
    // Rows of the Cartesian-to-fractional matrix: a*, b*, c*.
    for (int i = 1; i <= 3; ++i)
        out << "SCALE" << i << "    " << FormatF(cd.recipBasis(1, i), 10, 6) << FormatF(cd.recipBasis(2, i), 10, 6)
            << FormatF(cd.recipBasis(3, i), 10, 6) << FormatF(0.0, 15, 6) << "\n";
    const auto& B = Bones;
    for (std::size_t p = 0; p < B.Point.size(); ++p) {
        if (B.Class[p] != 3) continue;
        out << "ATOM" << FormatI(static_cast<long long>(p + 1), 7) << "  C   SKL     1    " << FormatF(B.Point[p](1), 8, 3)
            << FormatF(B.Point[p](2), 8, 3) << FormatF(B.Point[p](3), 8, 3) << "  1.00 20.00" << FormatI(B.Class[p], 8) << "\n";
    }
    // A step of a chain joins the point before it to the point it reaches.
    auto mainChain = [&](int32_t point) {
        return point >= 1 && static_cast<std::size_t>(point) <= B.Class.size() && B.Class[static_cast<std::size_t>(point - 1)] == 3;
    };
    for (std::size_t k = 1; k < B.Chain.size(); ++k) {
        if (B.Chain[k] % 2 == 0) continue;
        const int32_t from = B.Chain[k - 1] / 2, to = B.Chain[k] / 2;
        if (mainChain(from) && mainChain(to)) out << "CONNECT" << FormatI(from, 7) << FormatI(to, 7) << "\n";
    }
    if (!out) {
        WriteListing("");
        WriteListing("Open error in PDB file");
        return -1;
    }
    return 0;
}

int32_t SkeletoniseMap(const float* map) {
    const auto& grid = MapGrids.MapGrid;
    const int32_t nx = grid[0], ny = grid[1], nz = grid[2];
    if (map == nullptr || nx < 3 || ny < 3 || nz < 3) return -1;
    const std::string stem(Trimmed(DataSectionContext.ProjectStem));
    const auto& P = SkeletonParameters;
    if (P.ReadBones == 1) {
        if (ReadBonesFile(std::string(Trimmed(P.BonesFile))) != 0) return -1;
    }
    const std::size_t points = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz);
    std::vector<float> work(map, map + points);
    if (P.ReadBones == 1) {
        std::fill(work.begin(), work.end(), 0.0f);
        MaskFromAtoms(-1.0f, 1, Bones.FilePoints, work.data());
        WriteCcp4Map(0, work.data(), grid, stem + "_mask_file.map");
        std::copy(map, map + points, work.begin());
    }
    float minimum = 0, maximum = 0, mean = 0, sigma = 0;
    MapStatisticsByFlag(0, nx, ny, nz, minimum, maximum, mean, sigma, work.data());
    if (!(sigma > 0.0f)) {
        WriteListing(" Skeleton: the map has no variance; no skeleton.");
        return -1;
    }
    const float volume = CrystalData.volume > 0.0f ? CrystalData.volume : 1.0f;
    WriteListing(" Normalise map (<rho> =0.0 sigma = 1.0)");
    WriteListing(" subst:" + FormatF(mean / volume, 12, 5));
    WriteListing(" divide:" + FormatF(sigma / volume, 12, 5));
    for (float& v : work) v = (v - mean) / sigma;
    MapStatisticsByFlag(0, nx, ny, nz, minimum, maximum, mean, sigma, work.data());
    ThinDensityLevels(nx, ny, nz, maximum, minimum, mean, sigma, work.data());
    const int32_t status = TraceSkeletonBones(nx, ny, nz);
    if (status != 0) return status;
    auto& B = Bones;
    B.FilePoints.clear();
    for (std::size_t p = 0; p < B.Point.size(); ++p)
        if (B.Class[p] == 3 || (P.SelectionFlag != 0 && B.Class[p] == 2))
            B.FilePoints.push_back({B.Point[p](1), B.Point[p](2), B.Point[p](3), static_cast<float>(B.Class[p])});
    WriteListing("Nr. BonesPoint" + FormatI(static_cast<long long>(B.FilePoints.size()), 8) +
                 FormatI(static_cast<long long>(B.Point.size()), 8));
    if (P.SelectionFlag > 0) return 0;
    std::fill(work.begin(), work.end(), 0.0f);
    MaskFromAtoms(-1.0f, 1, B.FilePoints, work.data());
    WriteCcp4Map(0, work.data(), grid, stem + "_mask_sk.map");
    std::fill(work.begin(), work.end(), 0.0f);
    std::vector<std::array<float, 5>> rows;
    for (const auto& p : B.FilePoints) rows.push_back({p[0], p[1], p[2], p[3], 0.0f});
    MaskFromAtomsNew(0, -1.0f, rows, work.data());
    WriteCcp4Map(0, work.data(), grid, stem + "_mask_sk_new.map");
    const std::string pdb = stem + "_skeleton.pdb";
    WriteListing(" Write skeleton in pdb format: " + pdb);
    return WriteSkeletonPdb(pdb);
}

} // namespace vek
