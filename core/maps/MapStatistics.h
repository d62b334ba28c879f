// Statistics of whole maps, the 501-bin density histogram and the density
// levels that leave given numbers of grid points above or below them, the
// protein/solvent report of a masked map, and the correlation of two maps.
// Sums run in double precision; results are stored in single precision.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vek {

// The histogram of the last MapHistogramThresholds: counts per bin 1..501
// (index 0 .. 500) of the protein points, the solvent points and all.
struct MapHistogramBlock {
    std::array<float, 501> Protein{}, Solvent{}, Total{};
    int32_t PrintMapHistogram = 0; // > 0: the histogram goes to the listing
    void Reset() { *this = MapHistogramBlock{}; }
};
extern MapHistogramBlock MapHistogram;

// Statistics of map (nx x ny x nz, x fastest) into MapLevels, its histogram
// (mode 1: split by envelope values of 100 as protein), and the levels
// with npos points above (DensityLevelPos; and ProteinFraction of the
// points for DensityLevelFraction) and nneg points below (DensityLevelNeg).
void MapHistogramThresholds(int32_t mode, const float* map, const float* envelope, int32_t nx, int32_t ny, int32_t nz,
                            int64_t npos, int64_t nneg);
// The level at which the cumulative count of histogram reaches n, from the
// top (mode 1) or the bottom (mode 2); level is left as it was otherwise.
void HistogramLevelForCount(const std::array<float, 501>& histogram, float& level, int64_t n, int32_t mode);
// The report of the protein (mask 100), solvent (0) and unknown (-100)
// regions of a map.
void ProteinSolventHistograms(const float* map, const float* mask, int32_t nx, int32_t ny, int32_t nz, std::string_view title);

// Maximum, minimum, mean and r.m.s. deviation of n1 x n2 x n3 values into
// MapLevels.
void ArrayStatistics3D(int32_t n1, int32_t n2, int32_t n3, const float* array);
void GridArrayStatistics(const std::array<int32_t, 3>& grid, int32_t ny, int32_t nz, const float* array);
// The same over all points (positiveOnly 0) or the points above 0.
void MapStatisticsByFlag(int32_t positiveOnly, int32_t nx, int32_t ny, int32_t nz, float& minimum, float& maximum,
                         float& mean, float& rms, const float* array);
// Correlation coefficient of two maps over the points of MapGrid; 0 when
// either map has no variance.
void MapCorrelation(const float* map1, const float* map2, float& coefficient);
// The same over the points where both maps exceed level.
void MapCorrelationAboveLevel(const float* map1, const float* map2, float level, float& coefficient);
// Correlation of x and y scaled by sum x / sum y.
void ScaledCorrelation(const float* x, const float* y, int32_t n, float& coefficient);

} // namespace vek
