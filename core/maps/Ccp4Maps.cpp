#include "core/maps/Ccp4Maps.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <ccp4/cmaplib.h>

using namespace CMap_io;

#include "core/crystal/CrystalData.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Maps.h"
#include "core/reflections/DataSection.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

std::array<int32_t, 3> Ccp4AxisOrder(int32_t spaceGroupNumber) {
    const int32_t n = spaceGroupNumber % 1000;
    for (int32_t z : {1, 2, 3, 4, 10, 16, 17, 18, 20, 21, 23})
        if (n == z) return {3, 1, 2};
    return {2, 1, 3};
}

int32_t WriteCcp4Map(int32_t mode, const float* map, const std::array<int32_t, 3>& grid, std::string_view fileName,
                     std::string_view title) {
    const std::string name(Trimmed(fileName));
    if (map == nullptr || grid[0] < 1 || grid[1] < 1 || grid[2] < 1) {
        WriteListing(" CCP4 map " + name + ": no map to write");
        return -1;
    }
    const auto& S = SymmetryData;
    // Our own group: its number and its general positions, not a look-up
    // by number (which would give P 1 21/c 1's operators to P 1 21/n 1).
    const bool p1 = mode == 1;
    const int32_t number = p1 ? 1 : std::max(1, S.spaceGroupNumber);
    auto* file = static_cast<CMMFile*>(ccp4_cmap_open(name.c_str(), O_WRONLY));
    if (file == nullptr) {
        WriteListing(" CCP4 map " + name + " cannot be created");
        return -1;
    }
    const std::array<int32_t, 3> order = Ccp4AxisOrder(number);
    const int dim[3] = {grid[static_cast<std::size_t>(order[0] - 1)], grid[static_cast<std::size_t>(order[1] - 1)],
                        grid[static_cast<std::size_t>(order[2] - 1)]};
    const int origin[3] = {0, 0, 0};
    const int sampling[3] = {grid[0], grid[1], grid[2]};
    float cell[6];
    for (int i = 0; i < 6; ++i) cell[i] = CrystalData.cell(i + 1);
    ccp4_cmap_set_cell(file, cell);
    ccp4_cmap_set_grid(file, sampling);
    ccp4_cmap_set_origin(file, origin);
    ccp4_cmap_set_dim(file, dim);
    ccp4_cmap_set_order(file, order.data());
    ccp4_cmap_set_spacegroup(file, number);
    ccp4_cmap_set_datamode(file, 2);
    if (!title.empty()) ccp4_cmap_set_title(file, std::string(Trimmed(title)).c_str());
    const int ops = p1 ? 1 : std::max(1, S.generalPositionCount);
    for (int k = 1; k <= ops; ++k) {
        std::string text = p1 ? std::string("X,Y,Z") : UpperCaseCopy(OperatorTextOf(k));
        text.resize(80, ' ');
        ccp4_cmap_set_symop(file, text.c_str());
    }
    const float v = CrystalData.volume > 0 ? CrystalData.volume : 1.0f;
    std::vector<float> section(static_cast<std::size_t>(dim[0]) * static_cast<std::size_t>(dim[1]));
    bool ok = true;
    for (int s = 0; s < dim[2] && ok; ++s) {
        for (int r = 0; r < dim[1]; ++r)
            for (int c = 0; c < dim[0]; ++c) {
                int idx[3] = {0, 0, 0};
                idx[order[0] - 1] = c;
                idx[order[1] - 1] = r;
                idx[order[2] - 1] = s;
                const std::size_t at = (static_cast<std::size_t>(idx[2]) * static_cast<std::size_t>(grid[1]) +
                                        static_cast<std::size_t>(idx[1])) *
                                           static_cast<std::size_t>(grid[0]) +
                                       static_cast<std::size_t>(idx[0]);
                section[static_cast<std::size_t>(r) * static_cast<std::size_t>(dim[0]) + static_cast<std::size_t>(c)] = map[at] / v;
            }
        ok = ccp4_cmap_write_section(file, section.data()) == 1;
    }
    ccp4_cmap_close(file);
    if (!ok) {
        WriteListing(" CCP4 map " + name + ": write error");
        return -1;
    }
    return 0;
}

void ccpmapin(std::string_view fileName, const std::array<int32_t, 3>& expectedGrid, std::array<int32_t, 3>& fileGrid,
              std::array<float, 6>& cell, int32_t& spaceGroup, int32_t& failMode, int32_t printFlag, int32_t& status) {
    status = 0;
    const std::string name(Trimmed(fileName));
    auto* file = static_cast<CMMFile*>(ccp4_cmap_open(name.c_str(), O_RDONLY));
    if (file == nullptr) {
        // Whatever failMode asks, the program stays up.
        WriteListing(" CCP4 map " + name + " cannot be read");
        failMode = -1;
        status = -1;
        return;
    }
    int sampling[3], origin[3], dim[3], order[3];
    ccp4_cmap_get_cell(file, cell.data());
    ccp4_cmap_get_grid(file, sampling);
    ccp4_cmap_get_origin(file, origin);
    ccp4_cmap_get_dim(file, dim);
    ccp4_cmap_get_order(file, order);
    spaceGroup = ccp4_cmap_get_spacegroup(file);
    if (printFlag != 0) {
        WriteListing(" CCP4 map " + name + ": grid " + std::to_string(sampling[0]) + " " + std::to_string(sampling[1]) + " " +
                     std::to_string(sampling[2]) + ", space group " + std::to_string(spaceGroup));
    }
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(cell[3] * kRad), cb = std::cos(cell[4] * kRad), cg = std::cos(cell[5] * kRad);
    const double q = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
    const float v = static_cast<float>(static_cast<double>(cell[0]) * cell[1] * cell[2] * std::sqrt(std::max(0.0, q)));
    CrystalData.volume = v;
    // Which of column, row, section runs along x, y, z.
    int along[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        if (order[i] >= 1 && order[i] <= 3) along[order[i] - 1] = i;
    bool consistent = true;
    for (int a = 0; a < 3; ++a) {
        const int first = origin[along[a]], last = origin[along[a]] + dim[along[a]] - 1;
        if (first != 0 || last != expectedGrid[static_cast<std::size_t>(a)] - 1) consistent = false;
    }
    if (!consistent) WriteListing("CCP4MAPIN - map grid sizes are inconsistent");
    for (int a = 0; a < 3; ++a) fileGrid[static_cast<std::size_t>(a)] = sampling[a];
    MapGrids.MapsGrid = fileGrid;
    AllocMaps(2);
    AllocMaps(1);
    Grid3& out = Maps.MapsDensity;
    std::vector<float> section(static_cast<std::size_t>(std::max(0, dim[0])) * static_cast<std::size_t>(std::max(0, dim[1])));
    for (int s = 0; s < dim[2]; ++s) {
        if (ccp4_cmap_read_section(file, section.data()) != 1) {
            WriteListing(" ccpmapin - ccp4 read error");
            continue;
        }
        for (int r = 0; r < dim[1]; ++r)
            for (int c = 0; c < dim[0]; ++c) {
                const int fileIndex[3] = {origin[0] + c, origin[1] + r, origin[2] + s};
                int idx[3] = {0, 0, 0};
                for (int i = 0; i < 3; ++i) idx[order[i] - 1] = fileIndex[i];
                // Points outside the file's own grid are skipped.
                if (idx[0] < 0 || idx[1] < 0 || idx[2] < 0 || idx[0] >= out.extent(1) || idx[1] >= out.extent(2) ||
                    idx[2] >= out.extent(3))
                    continue;
                out(idx[0], idx[1], idx[2]) = section[static_cast<std::size_t>(r) * static_cast<std::size_t>(dim[0]) +
                                                      static_cast<std::size_t>(c)] * v;
            }
    }
    ccp4_cmap_close(file);
    if (printFlag != 0) {
        WriteListing("");
        WriteListing(" ****  MAP READ SUCCESSFUL  **** ");
        WriteListing("");
    }
}

std::string NumberedMapFileName(int32_t number) {
    const std::string& stem = DataSectionContext.BinStem;
    return std::string(Trimmed(stem)) + "_CCP4_" + (number < 10 ? "0" : "") + std::to_string(number) + ".map";
}

void WriteNumberedMap(const float* map, int32_t number) {
    if (number < 0 || number > 99) {
        WriteListing(ListWrite({"ERROR: MapNumber  must be in range 0-99", number}));
        return;
    }
    WriteListing(" ... exporting map in CCP4 format ...  MapNumber = " + FormatI(number, 4));
    WriteListing("");
    // The P 1 mode leaves the working symmetry as it is.
    WriteCcp4Map(1, map, MapGrids.MapGrid, NumberedMapFileName(number));
}

} // namespace vek
