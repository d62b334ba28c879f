// Maps over a rectangular area of the cell by direct three-stage Fourier
// summation (observed, calculated, difference and 2Fo-Fc densities,
// observed and calculated Pattersons), their printed sections, and the
// hand-over of the finished map to the unique-peak search.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// An area of the cell per axis x, y, z: lower and upper limit and step in
// grid divisions, the divisions of the cell axis, and the across and down
// axes of the printed sections (1 x, 2 y, 3 z).
struct MapAreaRecord {
    std::array<float, 3> Lower{0, 0, 0};
    std::array<float, 3> Upper{0, 0, 0};
    std::array<float, 3> Step{1, 1, 1};
    std::array<float, 3> Divisions{0, 0, 0};
    int32_t Across = 1, Down = 2;
};

// Map kinds of MapTypeCode.
enum MapTypeCodes : int32_t {
    MapObservedPatterson = 1,
    MapCalculatedPatterson = 2,
    MapObservedFourier = 3,
    MapCalculatedFourier = 4,
    MapDifferenceFourier = 5,
    MapTwoFoFcFourier = 7,
};

// The working copy of the area of the last map: limits and steps in
// fractions of the cell (border included), the points per axis and the
// truncated limits in divisions.
struct MapAreaWork {
    std::array<float, 3> Lower{0, 0, 0}, Upper{0, 0, 0}, Step{0, 0, 0}, Divisions{0, 0, 0};
    int32_t Across = 1, Down = 2, Layer = 3;
    int32_t LayerIndexMax = 0, DownIndexMax = 0, AcrossIndexMax = 0; // largest |index| + 1
    std::array<int32_t, 3> Points{0, 0, 0};
    std::array<int32_t, 6> IntegerLimits{}; // x lower, x upper, y lower, y upper, z lower, z upper (divisions)
};

struct FourierSettingsBlock {
    int32_t MapTypeCode = 3;
    int32_t PrintLevel = 0;
    float ReciprocalVolume = 0;   // 1/V (Å^-3)
    float RhoScale = 10.0f;       // stored map values are trunc(rho x RhoScale)
    float AbsoluteScale = 1.0f;   // K: Fo x K is on the scale of Fc
    int32_t CosineOnly = 0;       // 1: no sine terms
    float F000Half = 0;           // F(000)/2 (electrons); 0 for difference maps
    int32_t BorderFlag = -1;      // -1: one step of border for the peak search; > 0 plain map
    int32_t FourierFlag = 1;      // 1 Fourier, 0 Patterson
    int32_t InterpolationMode = 1;
    int32_t PeaksWanted = 0;      // new peaks to find; below 1 nothing is searched
    int32_t PeakThreshold = -1;   // in stored map units; negative: 20 (<= 100 peaks) or 10
    int32_t ViewerHandOver = 0;   // 1: the whole-cell map goes to the viewer file
    int32_t SectionMode = 0;      // 1, 2, 3: keep the first three planes along x, y, z
    int32_t ProjectionAxis = 0;   // 1..3: that coordinate of every image is zeroed in the merge
    int32_t TieFlag = 0;          // 0: a later peak of equal height replaces a stored one
    std::array<int32_t, 3> IndexLow{0, 0, 0}, IndexHigh{0, 0, 0}; // h, k, l bounds of the reflections used
    MapAreaRecord FourierArea, PattersonArea;
    MapAreaWork Area;
    // The procedure settings of the Fourier command.
    int32_t MapKind = 3;          // 1 observed, 2 2Fo-Fc, 3 difference
    int32_t RequestedPeaks = 0;
    int32_t PeakLevel10 = 1;      // peak level x 10
    int32_t RegionOption = -1;    // -1 whole cell; 1 display centre; 2 selected atom
    float RegionStep = 0;         // Å
    float RegionSize = 2.0f;      // Å: edge of the cube around a point of the 2D display
    Vec3f RegionCentre{0, 0, 0};
    int32_t SelectedAtom = 0;
    int32_t NewPeaks = 0;         // new peaks to propose
    float OccupancyScale = 1.0f;  // occupancy of the first accepted peak of a difference map
    void Reset() { *this = FourierSettingsBlock{}; }
};
extern FourierSettingsBlock FourierSettings;

// Maximum, minimum and r.m.s. of the last difference map (e/Å^3).
struct DifferenceMapStatisticsBlock {
    float Maximum = -9999.0f, Minimum = 9999.0f, Rms = 0;
    double SumOfSquares = 0;
    int64_t Count = 0;
    void Reset() { *this = DifferenceMapStatisticsBlock{}; }
};
extern DifferenceMapStatisticsBlock DifferenceMapStatistics;

// The Fourier area of the whole cell for the current group: the
// asymmetric unit of the Fourier maps on a grid of about step Å whose
// divisions carry the group's translations and the unit's limits.
MapAreaRecord WholeCellFourierArea(float step);

// A map over the area, x fastest, with where its points lie.
struct AreaMap {
    int32_t Nx = 0, Ny = 0, Nz = 0;
    Vec3f Origin{0, 0, 0}; // fractional position of point (1, 1, 1)
    Vec3f Step{0, 0, 0};   // fractions
    Vec3f Divisions{0, 0, 0};
    std::vector<float> Values;
    float& at(int i, int j, int k) {
        return Values[static_cast<std::size_t>((k - 1) * Ny + (j - 1)) * static_cast<std::size_t>(Nx) + static_cast<std::size_t>(i - 1)];
    }
};

// Computes the map of FourierSettings.MapTypeCode over the area from
// reflections 1..nrefl of Riflessi (mode 1: observed amplitudes above the
// observation threshold; 0: the second amplitude column), prints the area
// table, the sections and the extremes, and hands the map to the
// unique-peak search. Returns 0 for a map with the border (peaks searched),
// -1 for a plain map. map, when given, receives the map in x, y, z order.
int32_t ComputeMapArea(int32_t mode, int32_t nrefl, AreaMap* map = nullptr);

// The whole-cell map for the structure viewer: every symmetry equivalent
// of the points of the area map in Maps (divisions + 1 points per axis),
// written to <project stem>_tmp.xyz with the cell, the point counts and the
// space-group symbol. A file that cannot be opened is skipped with a line
// in the listing.
void WriteViewerMap(const AreaMap& map);

} // namespace vek
