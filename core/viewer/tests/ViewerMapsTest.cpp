#include "core/viewer/ViewerMaps.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vek;

namespace {

// A cubic cell of edge 20 Å on a 40-point grid, centre and radius set.
ViewerMapSet CubicSet(float radius = 5.0f) {
    ViewerMapSet s;
    InitViewerMaps(s);
    s.cellLengths = {20, 20, 20};
    s.cellToCartesian = {20, 0, 0, 0, 20, 0, 0, 0, 20};
    s.defaultMapRadius = radius;
    return s;
}

// Density 10 - r (Å) around a fractional point, periodic through the cell.
MapValueSource Sphere(double fx, double fy, double fz) {
    return [=](int x, int y, int z) {
        double d2 = 0;
        const double g[3] = {x / 40.0 - fx, y / 40.0 - fy, z / 40.0 - fz};
        for (double v : g) {
            const double w = v - std::round(v);
            d2 += 400 * w * w;
        }
        return static_cast<float>(10.0 - std::sqrt(d2));
    };
}

double Distance(const MeshVertex& v, double x, double y, double z) {
    return std::sqrt((v.x - x) * (v.x - x) + (v.y - y) * (v.y - y) + (v.z - z) * (v.z - z));
}

} // namespace

TEST(ViewerMaps, SphereMapMeshLiesAtTheIsoRadiusInTheBox) {
    struct Case {
        const char* name;
        double sphere[3], centre[3];
    } cases[] = {
        {"inside the cell", {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}},
        {"across the origin: the box wraps through the cell", {0, 0, 0}, {0, 0, 0}},
        {"centre 1.0 samples like 0", {0, 0, 0}, {1.0, 1.0, 1.0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ViewerMapSet s = CubicSet(7.0f);
        s.mapCentre = {k.centre[0], k.centre[1], k.centre[2]};
        ASSERT_EQ(LoadViewerMap(s, "mappa", 1, 1, {40, 40, 40}, 100, 1.0f, 1, nullptr, Sphere(k.sphere[0], k.sphere[1], k.sphere[2])), 0);
        ViewerMap& m = s.maps[0];
        EXPECT_EQ(m.boxHalfWidth, (std::array<int, 3>{14, 14, 14}));
        m.level = 4.3f; // radius 5.7 Å
        UpdateMapBoxes(s);
        RebuildMapSurfaces(s);
        const MarchingCubes& mc = *m.mesh;
        ASSERT_GT(mc.triangleCount, 100);
        // Scene scale fitted to the box (14 Å): back to angstroms.
        const double scale = s.sceneScale;
        EXPECT_NEAR(scale, 14.0, 1e-9);
        const double c[3] = {k.centre[0] * 20, k.centre[1] * 20, k.centre[2] * 20};
        for (int v = 0; v < mc.vertexCount; ++v) {
            MeshVertex p = mc.vertices[v];
            p.x = (p.x + 1) * scale / 2 - s.sceneOffset[0];
            p.y = (p.y + 1) * scale / 2 - s.sceneOffset[1];
            p.z = (p.z + 1) * scale / 2 - s.sceneOffset[2];
            ASSERT_NEAR(Distance(p, c[0], c[1], c[2]), 5.7, 0.25) << "vertex " << v; // grid step 0.5 Å
        }
    }
}

TEST(ViewerMaps, BoxOriginFoldsTheCentreIntoTheCell) {
    struct Case {
        double centre;
        int origin;
    } cases[] = {{-0.25, 30}, {1.3, 12}, {1.0, 40}, {0.0, 40}, {0.5, 20}, {2.0, 40}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.centre);
        ViewerMapSet s = CubicSet();
        ViewerMap m;
        m.gridSize = {40, 40, 40};
        s.mapCentre = {k.centre, k.centre, k.centre};
        UpdateMapBoxOrigin(s, m);
        EXPECT_EQ(m.boxOrigin[0], k.origin);
        s.fillUnitCell = true;
        UpdateMapBoxOrigin(s, m);
        EXPECT_EQ(m.boxOrigin[0], 0);
    }
}

TEST(ViewerMaps, WholeCellAndEmptyBoxes) {
    ViewerMapSet s = CubicSet(0.2f); // half-width 0: no mesh
    ASSERT_EQ(LoadViewerMap(s, "mappa", 1, 1, {40, 40, 40}, 0, 0, 1, nullptr, Sphere(0.5, 0.5, 0.5)), 0);
    s.maps[0].level = 4.3f;
    RebuildMapSurfaces(s);
    EXPECT_EQ(s.maps[0].mesh->triangleCount, 0);
    // The whole cell, vertices in angstroms (no scene scale).
    s.fillUnitCell = true;
    s.sceneScale = 0;
    s.sceneFitted = 2;
    RebuildMapSurfaces(s);
    const MarchingCubes& mc = *s.maps[0].mesh;
    ASSERT_GT(mc.triangleCount, 100);
    for (int v = 0; v < mc.vertexCount; ++v) ASSERT_NEAR(Distance(mc.vertices[v], 10, 10, 10), 5.7, 0.25);
    // A hidden record keeps its mesh but is not rebuilt.
    s.maps[0].visible = false;
    s.maps[0].level = 100;
    RebuildMapSurfaces(s);
    EXPECT_EQ(s.maps[0].mesh->triangleCount, mc.triangleCount);
}

TEST(ViewerMaps, LoadingSetsStatisticsColoursAndRadius) {
    ViewerMapSet s = CubicSet();
    auto ramp = [](int x, int, int) { return static_cast<float>(x); };
    ASSERT_EQ(LoadViewerMap(s, "mappa", 1, 1, {4, 2, 2}, 10, 1.2f, 1, nullptr, ramp), 0);
    const ViewerMap& m = s.maps[0];
    EXPECT_FLOAT_EQ(m.meanValue, 1.5f);
    EXPECT_FLOAT_EQ(m.sigma, std::sqrt(1.25f));
    EXPECT_FLOAT_EQ(m.level, 1.5f * m.sigma);
    EXPECT_FLOAT_EQ(m.peakRatio, 3.0f / m.sigma);
    EXPECT_EQ(m.colour, mapColourTable[0]);
    EXPECT_EQ(s.mapColourSlots[0], 0);
    EXPECT_EQ(s.activeMap, 0);
    // Map 2 takes the next free colour; the user's radius survives a reload
    // of map 1, an emptied record starts from the default radius.
    ASSERT_EQ(LoadViewerMap(s, "mappa", 2, 2, {4, 2, 2}, 10, 1.2f, 1, nullptr, ramp), 0);
    EXPECT_EQ(s.maps[1].colour, mapColourTable[1]);
    s.mapRadius = 8.0f;
    EXPECT_EQ(LoadViewerMap(s, "mappa", 2, 1, {4, 2, 2}, 10, 1.2f, 1, nullptr, ramp), 1);
    EXPECT_FLOAT_EQ(s.mapRadius, 8.0f);
    EXPECT_EQ(s.maps[0].colour, mapColourTable[0]);
    SetDefaultMapRadius(s, 0);
    SetDefaultMapRadius(s, -2);
    EXPECT_FLOAT_EQ(s.defaultMapRadius, 5.0f);
    SetDefaultMapRadius(s, 3);
    ClearViewerMaps(s);
    EXPECT_EQ(LoadViewerMap(s, "mappa", 1, 1, {4, 2, 2}, 10, 1.2f, 1, nullptr, ramp), 0);
    EXPECT_FLOAT_EQ(s.mapRadius, 3.0f);
    EXPECT_EQ(s.maps[0].boxHalfWidth, (std::array<int, 3>{1, 0, 0})); // 4 * 3 / 20 + 0.5

    // A constant map and given statistics with sigma 0.
    auto flat = [](int, int, int) { return 2.0f; };
    LoadViewerMap(s, "mappa", 1, 1, {3, 3, 3}, 0, 0, 1, nullptr, flat);
    EXPECT_EQ(s.maps[0].sigma, 0.0f);
    EXPECT_EQ(s.maps[0].peakRatio, 100.0f);
    EXPECT_EQ(s.maps[0].level, 0.0f);
    const MapStatistics given{-1, 4, 0, 0};
    LoadViewerMap(s, "mappa", 1, 1, {3, 3, 3}, 0, 0, 1, &given, flat);
    EXPECT_EQ(s.maps[0].peakRatio, 0.0f);
    // Numbers outside 1-5 change nothing.
    EXPECT_EQ(LoadViewerMap(s, "mappa", 1, 6, {3, 3, 3}, 0, 0, 1, nullptr, flat), -1);
    EXPECT_EQ(LoadViewerMap(s, "mappa", 1, 0, {3, 3, 3}, 0, 0, 1, nullptr, flat), -1);
}

TEST(ViewerMaps, DifferenceMapLoadsTwoPartsAndLevelsMoveTogether) {
    ViewerMapSet s = CubicSet();
    SetMapCentre(s, 0.25f, 0.5f, 0.75f);
    auto ramp = [](int x, int y, int) { return static_cast<float>(x - y); };
    ASSERT_EQ(LoadViewerMap(s, "mappa", 1, 1, {4, 4, 2}, 10, 1.2f, 2, nullptr, ramp), 0);
    const ViewerMap &plus = s.maps[0], &minus = s.maps[5];
    EXPECT_EQ(plus.kind, 2);
    EXPECT_EQ(minus.kind, 3);
    EXPECT_EQ(plus.colour, mapColourTable[5]);
    EXPECT_EQ(minus.colour, mapColourTable[6]);
    EXPECT_EQ(s.activeMap, 0);
    EXPECT_EQ(minus.values[1], -plus.values[1]);
    EXPECT_EQ(s.mapColourSlots, (std::array<int, 5>{-1, -1, -1, -1, -1}));
    EXPECT_EQ(s.mapCentre, (std::array<double, 3>{0.25, 0.5, 0.75}));
    SetMapLevelInSigma(s, 0, 2.0f);
    EXPECT_FLOAT_EQ(plus.level, 2.0f * plus.sigma);
    EXPECT_FLOAT_EQ(minus.level, 2.0f * plus.sigma);
    // Every later load moves the centre to the given point.
    s.mapCentre = {0.1, 0.1, 0.1};
    LoadViewerMap(s, "mappa", 1, 1, {4, 4, 2}, 10, 1.2f, 1, nullptr, ramp);
    EXPECT_EQ(s.mapCentre, (std::array<double, 3>{0.25, 0.5, 0.75}));
}
