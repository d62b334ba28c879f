// Statistics, density levels and pass counters of the last map examined,
// in map units (V times e/Å^3). The histogram routines write the levels;
// the cut-off and modification passes write the counters.
#pragma once

#include <array>
#include <cstdint>

namespace vek {

struct MapLevelsBlock {
    float MapMinimum = 0, MapMaximum = 0;
    float MapMean = 0, MapSigma = 0;
    float DensityLevelPos = 0;      // level with the requested number of points above it
    float DensityLevelFraction = 0; // level with ProteinFraction of the points above it
    float DensityLevelNeg = 0;      // level with the requested number of points below it
    std::array<float, 501> HistogramEdges{};
    int32_t HistogramBins = 501;
    int32_t PointsAboveLevel = 0, PointsZeroed = 0, PointsTruncated = 0;
    int32_t EnvelopeCountIn = 0, EnvelopeCountHalf = 0, EnvelopeCountOther = 0;
    float FractionAboveLevel = 0;
    float StdCoefficientPos = 0, StdCoefficientNeg = 0, StdLevelPos = 0, StdLevelNeg = 0;
    void Reset() { *this = MapLevelsBlock{}; }
};
extern MapLevelsBlock MapLevels;

} // namespace vek
