#include "core/viewer/ViewerMaps.h"

#include "core/data/Maps.h"

#include <algorithm>
#include <cmath>

namespace vek {

ViewerMapSet ViewerMaps;

const std::array<std::array<float, 4>, 7> mapColourTable = {{{0.537f, 0.706f, 1.0f, 1.0f},
                                                              {1.0f, 1.0f, 0.65f, 1.0f},
                                                              {0.5f, 0.769f, 0.769f, 1.0f},
                                                              {0.808f, 0.565f, 0.808f, 1.0f},
                                                              {1.0f, 0.765f, 0.741f, 1.0f},
                                                              {0.0f, 0.9f, 0.0f, 1.0f},
                                                              {1.0f, 0.0f, 0.0f, 1.0f}}};

namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

int Wrapped(int i, int n) {
    const int r = i % n;
    return r < 0 ? r + n : r;
}

} // namespace

void InitViewerMap(ViewerMap& map, int index, bool hidden) {
    ReleaseViewerMap(map);
    map.level = 1000.0f;
    map.gridSize = {0, 0, 0};
    map.kind = 1;
    map.fromArrays = false;
    map.surfaceRadius = 1.2f;
    map.gridStep = 0.3f;
    map.style = 0;
    map.visible = !hidden;
    // Records past the table (negative parts) get their colour when loaded.
    map.colour = mapColourTable[U(std::clamp(index, 0, 6))];
    map.boxOrigin = {0, 0, 0};
    map.fracMin = {0, 0, 0};
    map.fracMax = {1, 1, 1};
}

void InitViewerMaps(ViewerMapSet& set) {
    for (int i = 0; i < 10; ++i) InitViewerMap(set.maps[U(i)], i, false);
    for (int i = 0; i < 5; ++i) InitViewerMap(set.surfaces[U(i)], i, true);
    set.mapCount = 0;
    set.activeMap = 0;
    set.mapColourSlots = {-1, -1, -1, -1, -1};
}

void ReleaseViewerMap(ViewerMap& map) {
    if (map.mesh) map.mesh->ReleaseAll();
    map.mesh.reset();
    std::vector<float>().swap(map.values);
    map.inUse = false;
}

void ClearViewerMaps(ViewerMapSet& set) {
    for (int r = 0; r < 10; ++r) {
        ViewerMap& m = set.maps[U(r)];
        if (m.inUse && m.kind == 1 && r < 5) set.mapColourSlots[U(r)] = -1;
        ReleaseViewerMap(m);
    }
    set.mapCount = 0;
}

void SetMapCentre(ViewerMapSet& set, float x, float y, float z) {
    set.pendingMapCentre = {x, y, z};
    set.pendingMapCentreSet = true;
}

void SetDefaultMapRadius(ViewerMapSet& set, float r) {
    if (r > 0) set.defaultMapRadius = r;
}

MapValueSource CurrentMapValues() {
    return [](int x, int y, int z) {
        const Grid3& g = Mappa.MapCurrent;
        if (!g.allocated() || x >= g.extent(1) || y >= g.extent(2) || z >= g.extent(3)) return 0.0f;
        return g(x, y, z);
    };
}

int LoadViewerMap(ViewerMapSet& set, const std::string& name, int mapCount, int mapNumber, const std::array<int, 3>& grid,
                  int reflectionCount, float resolution, int partCount, const MapStatistics* statistics,
                  const MapValueSource& source, const std::vector<std::vector<std::vector<float>>>* arrays) {
    const bool fromArrays = arrays != nullptr;
    if (mapNumber < 1 || mapNumber > 5 || grid[0] < 1 || grid[1] < 1 || grid[2] < 1) return -1;
    if (!fromArrays && !source) return -1;
    partCount = std::clamp(partCount, 1, 2);
    const int r = mapNumber - 1;
    if (!fromArrays) set.mapCount = mapCount;
    bool replaced = false;
    const std::size_t n = U(grid[0]) * U(grid[1]) * U(grid[2]);
    for (int p = 0; p < (fromArrays ? 1 : partCount); ++p) {
        const int index = r + 5 * p;
        ViewerMap& m = fromArrays ? set.surfaces[U(r)] : set.maps[U(index)];
        float radius = set.defaultMapRadius;
        if (m.inUse) {
            radius = set.mapRadius;
            const int previousKind = m.kind;
            ReleaseViewerMap(m);
            if (previousKind == 1 && index < 5) set.mapColourSlots[U(index)] = -1;
            replaced = true;
        }
        m.inUse = true;
        m.name = name;
        m.fromArrays = fromArrays;
        m.kind = fromArrays ? 1 : partCount + p;
        m.reflectionCount = reflectionCount;
        m.resolution = resolution;
        m.values.assign(n, 0.0f);
        m.gridSize = grid;
        m.mesh = std::make_unique<MarchingCubes>();
        m.mesh->SetSizes(grid[0], grid[1], grid[2]);
        m.mesh->AllocateAll();
        if (m.kind == 1) {
            int k = -1;
            for (int s = 0; s < 5 && k < 0; ++s)
                if (set.mapColourSlots[U(s)] == -1) k = s;
            if (k >= 0) set.mapColourSlots[U(k)] = k;
            m.colour = mapColourTable[U(std::max(k, 0))];
        } else {
            m.colour = mapColourTable[m.kind == 2 ? 5 : 6];
        }
        set.mapRadius = radius;
        if (set.pendingMapCentreSet)
            for (std::size_t a = 0; a < 3; ++a) set.mapCentre[a] = set.pendingMapCentre[a];
        for (std::size_t a = 0; a < 3; ++a)
            m.boxHalfWidth[a] = set.cellLengths[a] > 0 ? static_cast<int>(grid[a] * set.mapRadius / set.cellLengths[a] + 0.5) : 0;
        std::size_t at = 0;
        for (int z = 0; z < grid[2]; ++z)
            for (int y = 0; y < grid[1]; ++y)
                for (int x = 0; x < grid[0]; ++x, ++at) {
                    float v = 0;
                    if (fromArrays) {
                        const auto& a = *arrays;
                        if (U(x) < a.size() && U(y) < a[U(x)].size() && U(z) < a[U(x)][U(y)].size()) v = a[U(x)][U(y)][U(z)];
                    } else {
                        v = source(x, y, z);
                        if (m.kind == 3) v = -v;
                    }
                    m.values[at] = v;
                }
        if (statistics) {
            m.sigma = statistics->sigma;
            m.meanValue = statistics->mean;
            m.minValue = statistics->minimum;
            m.maxValue = statistics->maximum;
            m.peakRatio = statistics->sigma != 0 ? statistics->maximum / statistics->sigma : 0.0f;
        } else {
            float lo = 1e25f, hi = -1e25f, sum = 0, squares = 0;
            for (float v : m.values) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                sum += v;
                squares += v * v;
            }
            const float count = static_cast<float>(n);
            const float mean = sum / count, variance = squares / count - mean * mean;
            m.minValue = lo, m.maxValue = hi, m.meanValue = mean;
            if (variance > 0) {
                m.sigma = std::sqrt(variance);
                m.peakRatio = hi / m.sigma;
            } else {
                m.sigma = 0;
                m.peakRatio = 100;
            }
        }
        m.level = 1.5f * m.sigma;
        if (fromArrays) {
            m.level = 1.0f;
            return 0;
        }
        if (m.kind == 1 || m.kind == 2) set.activeMap = index;
    }
    return replaced ? 1 : 0;
}

void UpdateMapBoxOrigin(const ViewerMapSet& set, ViewerMap& map) {
    if (set.fillUnitCell || map.fromArrays) {
        map.boxOrigin = {0, 0, 0};
        return;
    }
    for (std::size_t a = 0; a < 3; ++a) {
        double c = set.mapCentre[a];
        if (c <= 0) c += 1;
        if (c > 1) c -= 1;
        map.boxOrigin[a] = static_cast<int>(map.gridSize[a] * c + 0.5);
    }
}

void ComputeMapBox(ViewerMapSet& set, ViewerMap& map) {
    std::array<double, 3> d{};
    for (std::size_t a = 0; a < 3; ++a) d[a] = set.cellLengths[a] > 0 ? set.mapRadius / set.cellLengths[a] : 0.0;
    static constexpr int kSigns[8][3] = {{1, -1, 1}, {1, 1, 1}, {1, -1, -1}, {1, 1, -1},
                                         {-1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}, {-1, 1, 1}};
    std::array<double, 3> lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
    for (std::size_t c = 0; c < 8; ++c) {
        for (std::size_t a = 0; a < 3; ++a) map.cornerFrac[c][a] = set.mapCentre[a] + kSigns[c][a] * d[a];
        for (std::size_t a = 0; a < 3; ++a) {
            const auto& M = set.cellToCartesian;
            map.cornerCart[c][a] = M[3 * a] * map.cornerFrac[c][0] + M[3 * a + 1] * map.cornerFrac[c][1] + M[3 * a + 2] * map.cornerFrac[c][2];
            lo[a] = std::min(lo[a], map.cornerCart[c][a]);
            hi[a] = std::max(hi[a], map.cornerCart[c][a]);
        }
    }
    if (set.sceneFitted == 0) {
        set.sceneScale = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
        if (set.FitSceneToBox) set.FitSceneToBox(lo, hi);
    }
}

void UpdateMapBoxes(ViewerMapSet& set) {
    for (int i = 0; i < set.mapCount && i < 5; ++i)
        for (int p = 0; p < 2; ++p) {
            if (p == 1 && set.maps[U(i)].kind != 2) break;
            ViewerMap& m = set.maps[U(i + 5 * p)];
            if (m.values.empty()) continue;
            UpdateMapBoxOrigin(set, m);
            if (!m.visible) continue;
            if (set.fillUnitCell) {
                if (set.FitSceneToCell) set.FitSceneToCell();
            } else {
                ComputeMapBox(set, m);
            }
            set.sceneFitted = 2;
        }
    for (int k = 0; k < set.modelCount && k < 5; ++k) {
        ViewerMap& m = set.surfaces[U(k)];
        if (m.values.empty()) continue;
        UpdateMapBoxOrigin(set, m);
        if (m.visible) ComputeMapBox(set, m);
    }
}

void BuildMapMesh(ViewerMapSet& set, ViewerMap& map, int a, int b, int c) {
    if (!map.mesh) map.mesh = std::make_unique<MarchingCubes>();
    MarchingCubes& mc = *map.mesh;
    const bool whole = set.fillUnitCell || map.fromArrays;
    const int m = whole ? 1 : 2;
    mc.ReleaseAll();
    mc.SetSizes(a * m + 1, b * m + 1, c * m + 1);
    mc.AllocateAll();
    if (a * b * c == 0 || map.values.empty()) {
        mc.ReleaseWork();
        return;
    }
    const auto& n = map.gridSize;
    const int half[3] = {a, b, c};
    for (int u = 0; u <= c * m; ++u)
        for (int t = 0; t <= b * m; ++t)
            for (int s = 0; s <= a * m; ++s) {
                const int gx = Wrapped(map.boxOrigin[0] - half[0] + s, n[0]);
                const int gy = Wrapped(map.boxOrigin[1] - half[1] + t, n[1]);
                const int gz = Wrapped(map.boxOrigin[2] - half[2] + u, n[2]);
                mc.Value(s, t, u) = map.values[U(gx) + U(n[0]) * (U(gy) + U(n[1]) * U(gz))];
            }
    mc.Polygonise(map.level);
    mc.ReleaseWork();
    std::array<double, 3> lo{}, hi{};
    for (std::size_t k = 0; k < 3; ++k) {
        lo[k] = whole ? map.fracMin[k] : map.cornerFrac[4][k];
        hi[k] = whole ? map.fracMax[k] : map.cornerFrac[1][k];
    }
    const double intervals[3] = {double(a * m), double(b * m), double(c * m)};
    for (int v = 0; v < mc.vertexCount; ++v) {
        MeshVertex& x = mc.vertices[U(v)];
        const double g[3] = {x.x, x.y, x.z};
        double f[3];
        for (std::size_t k = 0; k < 3; ++k) f[k] = lo[k] + (hi[k] - lo[k]) / intervals[k] * g[k];
        const double len = std::sqrt(x.nx * x.nx + x.ny * x.ny + x.nz * x.nz);
        if (len != 0) x.nx /= len, x.ny /= len, x.nz /= len;
        double p[3];
        const auto& M = set.cellToCartesian;
        for (std::size_t k = 0; k < 3; ++k) p[k] = M[3 * k] * f[0] + M[3 * k + 1] * f[1] + M[3 * k + 2] * f[2];
        if (set.sceneScale != 0)
            for (std::size_t k = 0; k < 3; ++k) p[k] = 2 * (p[k] + set.sceneOffset[k]) / set.sceneScale - 1;
        x.x = p[0], x.y = p[1], x.z = p[2];
    }
}

void RebuildMapMesh(ViewerMapSet& set, ViewerMap& map, bool surface) {
    if (!map.visible || !map.mesh) return;
    if (set.fillUnitCell || map.fromArrays) {
        if (surface) ComputeMapBox(set, map);
        else if (set.FitSceneToCell) set.FitSceneToCell();
        BuildMapMesh(set, map, map.gridSize[0], map.gridSize[1], map.gridSize[2]);
    } else {
        ComputeMapBox(set, map);
        BuildMapMesh(set, map, map.boxHalfWidth[0], map.boxHalfWidth[1], map.boxHalfWidth[2]);
    }
}

void RebuildMapSurfaces(ViewerMapSet& set) {
    for (int i = 0; i < set.mapCount && i < 5; ++i)
        for (int p = 0; p < set.maps[U(i)].kind && p < 2; ++p) RebuildMapMesh(set, set.maps[U(i + 5 * p)], false);
    for (int k = 0; k < set.modelCount && k < 5; ++k)
        if (!set.surfaces[U(k)].values.empty()) RebuildMapMesh(set, set.surfaces[U(k)], true);
}

void SetMapLevelInSigma(ViewerMapSet& set, int i, float multiple) {
    if (i < 0 || i >= 5) return;
    const int parts = set.maps[U(i)].kind == 2 ? 2 : 1;
    for (int p = 0; p < parts; ++p) {
        ViewerMap& m = set.maps[U(i + 5 * p)];
        m.level = multiple * set.maps[U(i)].sigma;
    }
}

} // namespace vek
