// Maps to and from CCP4 map files through the CCP4 library's map
// interface. The file holds the density (e/Å^3); the program's arrays hold
// it times the cell volume.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

// Writes map (grid nx x ny x nz, x fastest, one cell) as a CCP4 map file
// in P 1 (mode 1) or in the current space group with its own operators.
// Returns 0, or -1 after a message naming the file when the library cannot
// create or write it.
int32_t WriteCcp4Map(int32_t mode, const float* map, const std::array<int32_t, 3>& grid, std::string_view fileName,
                     std::string_view title = {});

// Writes map (MapGrid) in P 1 as "<.bin name before .bin>_CCP4_NN.map"
// with a listing line naming the number; numbers outside 0..99 get the
// error line and no file.
void WriteNumberedMap(const float* map, int32_t number);
// The file name WriteNumberedMap gives map number (0..99).
std::string NumberedMapFileName(int32_t number);

// Reads a CCP4 map file into Maps.MapsDensity (MapsGrid becomes the file's
// grid; CrystalData.volume the volume of its cell), checking that it covers
// expectedGrid from index 0. Points the file places outside its own grid
// are skipped. status 0, or -1 when the file cannot be read (failMode is
// then set below 0; nothing is changed).
void ccpmapin(std::string_view fileName, const std::array<int32_t, 3>& expectedGrid, std::array<int32_t, 3>& fileGrid,
              std::array<float, 6>& cell, int32_t& spaceGroup, int32_t& failMode, int32_t printFlag, int32_t& status);

// Axis order of the written file for a space-group number: {3, 1, 2}
// (columns z, rows x, sections y) or {2, 1, 3}.
std::array<int32_t, 3> Ccp4AxisOrder(int32_t spaceGroupNumber);

} // namespace vek
