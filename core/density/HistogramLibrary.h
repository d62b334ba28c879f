// The density-histogram library (installation file hist.lib) and the
// matching of a map's protein densities to the library histogram at the
// map's resolution.
//
// hist.lib, formatted text:
//   record 1       cols 1-4 label, 5-8 N (resolutions), 9-12 M (bins)
//   records 2-6    cols 1-4 label, then N fields of 7 columns: resolution
//                  (Å), lowest and highest density (e/Å³), two further rows;
//                  a field without a decimal point has two implied decimals
//   record 7       cols 1-4 label, two integers (not used)
//   records 8..    bin rows i = 1..M: N fields of 7 columns, 18 a record,
//                  continued on the next record; no implied decimals
// Resolutions run coarsest first.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/data/Allocation.h"

namespace vek {

struct HistogramLibraryBlock {
    static constexpr int32_t kMaxResolutions = 50;
    static constexpr int32_t kMaxFileResolutions = 18;
    static constexpr int32_t kMaxBins = 200;
    int32_t libResCount = 0; // N
    int32_t libBinCount = 0; // M
    std::array<float, kMaxResolutions> libResolution{}; // entry k at [k-1]
    std::array<float, kMaxResolutions> libRhoMin{};
    std::array<float, kMaxResolutions> libRhoMax{};
    std::array<float, kMaxResolutions> libRow4{};
    std::array<float, kMaxResolutions> libRow5{};
    std::array<float, kMaxBins * kMaxResolutions> hist{}; // libHist(i, k) at (k-1)*kMaxBins + i-1
    float& libHist(int32_t i, int32_t k) { return hist[static_cast<std::size_t>((k - 1) * kMaxBins + (i - 1))]; }
    float libHist(int32_t i, int32_t k) const { return hist[static_cast<std::size_t>((k - 1) * kMaxBins + (i - 1))]; }
    void Reset() { *this = HistogramLibraryBlock{}; }
};
extern HistogramLibraryBlock HistogramLibrary;

// Reads hist.lib from the installation data directory. Status 0, or -1
// after a message naming the file and line (missing file, N outside
// 1..18, M outside 2..200, a record that does not parse); the library is
// then empty.
int32_t ReadHistogramLibrary();
int32_t ReadHistogramLibraryFile(const std::string& path);

// Replaces every protein density of map (mask code 100 to the nearest
// integer) by the density of the same cumulative probability in the
// library histogram at the map's resolution; stores the protein point
// count into EdmControl.ProteinPointCount. A map without protein points or
// a library without weight in the bracketed columns is left unchanged,
// with a line on the listing. Grid: MapGrids.MapGrid.
void HistogramMatching(Grid3& map, const Grid3& mask);

} // namespace vek
