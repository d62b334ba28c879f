// The new peaks of a Fourier of a partly known structure set against the
// model the map came from: the peaks that match no model atom are offered
// as new atoms (stars in the 2D display, information lines in the peak
// choice), the chosen ones join the model, and on request the result goes
// to the structure viewer with the map beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/ModelRecords.h"
#include "core/util/Matrix3.h"

namespace vek {

struct PeakComparisonBlock {
    // The model the map was computed from (the Fourier procedure keeps it
    // when it starts); only atoms with a species take part in the
    // comparison.
    AtomArray OldAtoms;
    // Smallest height among the old atoms with a species (999999 none).
    float LowestOldHeight = 999999.0f;
    // Per new atom of the last comparison: its information line (peak
    // number, height, nearest old atom and the distance to it), the
    // nearest old atom (from 1, 0 none) and that distance (Å).
    std::vector<std::string> InfoLines;
    std::vector<int32_t> NearestOld;
    std::vector<float> NearestDistance;
    // Per old atom (from 1: [i - 1]): the height of the peak that matched it
    // in the last comparison of a map other than a difference map, 0 none.
    // Kept here: the atom's own fourth record value is its atomic-number
    // code.
    std::vector<float> MatchedHeight;
    int32_t NewCount = 0;   // new atoms offered
    int32_t Accepted = 0;   // new atoms the user kept
    // The last work file named for the viewer (the map file); blank none.
    std::string LastWorkFile;
    // The viewer's centre (fractions) and view radius (Å) when one is set.
    bool ViewCentreSet = false;
    Vec3f ViewCentre{0, 0, 0};
    float ViewRadius = 0;
    void Reset() { *this = PeakComparisonBlock{}; }
};
extern PeakComparisonBlock PeakComparison;

// Compares the peaks in the atom table (entries 1..AtomCount, highest
// first) with PeakComparison.OldAtoms and offers the unmatched ones (at
// most FourierSettings.NewPeaks) as new atoms. kind 1: hydrogen peaks
// (the toolbar "idro" follows), other: Fourier peaks ("four"). status 0;
// -1 when no new peak is left (the model is the old atoms); 100 when the
// user accepts none.
void CompareNewPeaks(int32_t& status, int32_t kind);
// The information lines, nearest old atoms and B values of the new atoms
// (entries after the old ones in the atom table), new atoms on a special
// position moved onto it, and the stars of the 2D display.
void PreparePeakDisplay2D();
// Writes the atom table to <project stem>_tmp.cif and starts the viewer on
// it with the last work file beside it.
void ShowPeaksInViewer();
// The whole-cell map of a map of the Fourier area (x fastest, nx ny nz
// points) written to <project stem>_tmp.xyz for the viewer.
void WriteMapForViewer(int32_t nx, int32_t ny, int32_t nz, const std::vector<float>& map);

// Shortest distance (Å) from the peak to any symmetry image of the atom
// (lattice translations included).
float ImageDistanceToPeak(const AtomRecord& atom, const AtomRecord& peak);
// Isotropic B (Å²) given to new atoms: the overall B of the data when
// known, else 3.
float NewPeakB();

} // namespace vek
