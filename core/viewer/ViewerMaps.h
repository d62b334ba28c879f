// Maps and surface grids held by the 3D viewer: their records, the loading
// through which every grid reaches the viewer, the box cut out around the
// map centre, and the iso-surface meshes in scene coordinates. No GL here:
// the viewer draws the meshes these records hold.
#pragma once

#include "core/viewer/MarchingCubes.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vek {

struct ViewerMap {
    double minValue = 0, maxValue = 0, meanValue = 0;
    bool visible = true;
    std::array<std::array<double, 3>, 8> cornerCart{}, cornerFrac{};
    std::array<float, 4> colour{1, 1, 1, 1};
    float level = 1000.0f;
    std::array<int, 3> gridSize{}, boxOrigin{}, boxHalfWidth{};
    int style = 0; // 0 Wireframe, 1 Fill, 2 Transparent, 3 Points
    float sigma = 0;
    std::array<float, 3> fracMin{}, fracMax{1, 1, 1};
    float peakRatio = 0, resolution = 0;
    int reflectionCount = 0;
    int kind = 1; // 1 plain map or surface, 2 positive, 3 negative part
    bool inUse = false, fromArrays = false;
    float surfaceRadius = 1.2f, gridStep = 0.3f;
    std::string name;
    std::vector<float> values; // index x + nx * (y + ny * z)
    std::unique_ptr<MarchingCubes> mesh;
};

// The map state of the viewer window and the program-wide records.
struct ViewerMapSet {
    std::array<ViewerMap, 10> maps;    // map n: record n-1, its negative part n+4
    std::array<ViewerMap, 5> surfaces; // one per model slot
    std::array<float, 3> pendingMapCentre{};
    bool pendingMapCentreSet = false;
    float defaultMapRadius = 5.0f;
    int mapCount = 0, activeMap = 0, modelCount = 0;
    float mapRadius = 5.0f;
    bool fillUnitCell = false;
    std::array<double, 3> mapCentre{0.5, 0.5, 0.5};
    std::array<int, 5> mapColourSlots{-1, -1, -1, -1, -1};
    std::array<double, 3> cellLengths{};
    std::array<double, 9> cellToCartesian{}; // row-major, fractional to Cartesian
    double sceneScale = 0;                   // scene = 2 (cart + offset) / scale - 1
    std::array<double, 3> sceneOffset{};
    // Called when a box is to fill the scene (lowest and highest Cartesian
    // points), and when the unit cell is to fill it.
    std::function<void(const std::array<double, 3>&, const std::array<double, 3>&)> FitSceneToBox;
    std::function<void()> FitSceneToCell;
    int sceneFitted = 0;
};
extern ViewerMapSet ViewerMaps;

extern const std::array<std::array<float, 4>, 7> mapColourTable;

void InitViewerMap(ViewerMap& map, int index, bool hidden);
// Every record as a new viewer window has them; no maps.
void InitViewerMaps(ViewerMapSet& set);
void ReleaseViewerMap(ViewerMap& map);

struct MapStatistics {
    float minimum = 0, maximum = 0, mean = 0, sigma = 0;
};
// Value of grid point (x, y, z), counted from 0, of the map handed over.
using MapValueSource = std::function<float(int, int, int)>;
// Loads map mapNumber (1-5) into its record(s), or with arrays (indexed
// [x][y][z]) the surface of model mapNumber. Without statistics they are
// computed from the values. Answers -1 (nothing changed) for a number
// outside 1-5, an empty grid or a missing source; else 1 when a map was
// replaced, 0 otherwise.
int LoadViewerMap(ViewerMapSet& set, const std::string& name, int mapCount, int mapNumber, const std::array<int, 3>& grid,
                  int reflectionCount, float resolution, int partCount, const MapStatistics* statistics,
                  const MapValueSource& source, const std::vector<std::vector<std::vector<float>>>* arrays = nullptr);
// The current map of the core (Mappa) as a value source.
MapValueSource CurrentMapValues();
// Empties all map records (the viewer's models and maps are cleared).
void ClearViewerMaps(ViewerMapSet& set);
void SetMapCentre(ViewerMapSet& set, float x, float y, float z);
void SetDefaultMapRadius(ViewerMapSet& set, float r);

void UpdateMapBoxOrigin(const ViewerMapSet& set, ViewerMap& map);
void ComputeMapBox(ViewerMapSet& set, ViewerMap& map);
void UpdateMapBoxes(ViewerMapSet& set);
// Builds the record's mesh over a, b, c grid steps either side of its box
// origin (whole-grid records: the grid), in scene coordinates.
void BuildMapMesh(ViewerMapSet& set, ViewerMap& map, int a, int b, int c);
void RebuildMapMesh(ViewerMapSet& set, ViewerMap& map, bool surface);
void RebuildMapSurfaces(ViewerMapSet& set);
// Level of the map in sigma units applied to each part of map i (0-based).
void SetMapLevelInSigma(ViewerMapSet& set, int i, float multiple);

} // namespace vek
