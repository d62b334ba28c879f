// Test mode: the current map (as the procedure left it, modified or not)
// against the map of the reference phases over the permitted origin shifts
// and both hands.
#pragma once

#include <array>
#include <cstdint>

namespace vek {

// The best correlation and where it was found.
struct MapOriginShiftResultBlock {
    float Unshifted = -99.9f;            // at the map's own origin and hand
    float Best = -99.9f;
    std::array<float, 3> Shift{0, 0, 0}; // fractions of the cell edges
    int32_t Hand = 1;                    // -1: the map inverted through the origin
    void Reset() { *this = MapOriginShiftResultBlock{}; }
};
extern MapOriginShiftResultBlock MapOriginShiftResult;

// cc is -99.9 unless reference phases are known (outside the P 1 working
// data and the timing switch) and the reference map file of the mode (1
// ".pat", other modes ".mpt") can be read whole on the current grid; then
// Mappa.MapCurrent moved by each permitted origin shift of the space group
// (every grid step along an axis whose origin is free), in either hand for
// a non-centrosymmetric group, is correlated with it, and cc is the best
// correlation. Lists "Trasla Origine - Shift" with the best shift at trace
// level 1 or more, then four blanks, "CORRELAZIONE = ", the correlation at
// the map's own origin and the best one (F7.3 each). The map is left as it
// was.
void MapOriginShiftCorrelation(float& cc, int32_t mode);

// Gives the phasing routines the origin-shift correlation of the map.
void InstallMapOriginShiftCorrelation();

} // namespace vek
