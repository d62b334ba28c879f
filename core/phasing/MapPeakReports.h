// Reports on the peaks of the current map and the ripples around them:
// the distances of the peaks from the first one, the damping of the
// ripples around a peak, the difference vectors of two positions, and the
// ripple shells around the origin that bound the ripple region.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// The eight variants of the difference b - a reduced into (-1, 1): each
// component d or (d - 1 when d > 0.001, else d + 1), x varying slowest;
// lengths (Å) from the cell metric; components the |x|, |y|, |z| of each
// variant (three blocks of eight).
void VectorCombinations(const std::array<float, 3>& a, const std::array<float, 3>& b, std::array<float, 8>& lengths,
                        std::array<float, 24>& components);

// "PICCO" and the position, its equivalents, then the peak list of the
// current search: the first peak, and each further one with its shortest
// distance to an equivalent and the number of that equivalent.
void PeakDistancesFromFirst(float x, float y, float z);

// Around every equivalent of (x, y, z): each positive map value within the
// radius (10 Å, or half the smallest grid division when that is less) at r
// Å whose ripple term G = 3 (sin q - q cos q) / q^3, q = 2 pi r / d (d the
// resolution), has the sign of `sign` becomes 0.8 of itself; points closer
// than 1.01 Å only with keepCentre.
void DampRipplesAroundPeak(float x, float y, float z, float sign, int32_t keepCentre);

// The Cartesian positions (Å) of the peaks of the last ReportMapPeaks.
extern std::vector<std::array<float, 3>> MapPeakCartesian;

// flag > 0: the minimum, maximum, mean and r.m.s. deviation of the current
// map into MapLevels; the 30 highest peaks (status from the search), their
// coordinates into the cell and Cartesian, each flagged; unless the
// comparison is off, the comparison with the reference structure and the
// distances from the first peak. flag 0 stops after the search.
void ReportMapPeaks(int32_t flag, int32_t& status);

// The reference structure of a test run (the file the reference settings
// name): labels and coordinates into ReferenceAtoms, Cartesian as well;
// nothing when the file cannot be opened. status is -1 on return.
void ReadReferenceAtoms(int32_t& status);

// The 20 highest Patterson peaks before ("prima") and after ("dopo") the
// ripple correction at the first peak, scaled by the ratio of the first two
// peaks over that of the atomic numbers of the last two species.
void TracePeaksAroundRippleCorrection();

// The atoms of the trial structure that Patterson peaks are explained by
// (label, fractional x, y, z reduced into the cell).
struct PeakCheckAtom {
    std::string Label;
    std::array<float, 3> X{};
};
extern std::vector<PeakCheckAtom> PeakCheckAtoms;

// Reads the trial structure file: lines of a label and x, y, z; lines
// starting with "!" or ">" are skipped, a character 26 ends the file.
// False when it cannot be opened.
bool ReadPeakCheckAtoms(const std::string& file);

// "PICCO PATTERSON" (u, v, w): every pair of atoms of the trial structure
// ("runt_Bbr1A.fra", read first when readFile is 1) and every pair of their
// equivalents whose difference vector, in one of its eight variants,
// matches (u, v, w) within 0.0075 is listed; count and weightSum (the
// product of the atoms' weights c 6, n 7, o 8, br 35) add them up.
void ExplainPattersonPeak(float u, float v, float w, int32_t readFile, int32_t& count, float& weightSum);

// The ripple shells around the origin of the current map from its highest
// and lowest 100 peaks: alternately the nearest positive and negative peak
// beyond the previous shell, until a shell reaches `limit` (Å) or the tenth;
// with more than two shells `limit` becomes the middle of the second
// negative and third positive shell. "ALIM =" with the limit in every case;
// status is the peak search's (nothing more unless 0).
void RippleShellLimit(float& limit, int32_t searchArg, int32_t& status);

} // namespace vek
