// Map corrections around light-atom peaks: the Fourier-truncation ripples
// that the radial table of RippleCorrection describes are taken out of the
// current map around every light peak, optionally followed by a Gaussian
// fitted to the density around each peak; the corrected map is inverted
// into new phases and searched again for peaks. Beside them, the
// subtraction of a model's density from the current map to find the peaks
// the model lacks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace vek {

// The correction-map atom list: per atom x, y, z (fractions), peak height,
// occupancy, its B and species code (species x 10000), and a width row.
struct CorrectionAtom {
    std::array<float, 5> row{};
    float b = 0;
    int32_t code = 0;
    std::array<float, 2> width{};
};
struct CorrectionAtomListBlock {
    std::vector<CorrectionAtom> atoms;
    bool widthsHeld = false; // the width rows are allocated
    void Reset() { *this = CorrectionAtomListBlock{}; }
};
extern CorrectionAtomListBlock CorrectionAtoms;

// The move of the current phases of reflections 1..n to the origin and
// hand of the reference phases (the run driver installs the Fourier
// procedure's; unset, the phases stay).
struct MapCorrectionServicesBlock {
    std::function<void(int32_t n)> ShiftPhasesToReferenceOrigin;
};
extern MapCorrectionServicesBlock MapCorrectionServices;

// The correction-map atom list set to the current atoms of Atomi (1..count).
void CorrectionAtomsFromModel();

// Map of |E| w with the current phases (moved to the reference origin
// when reference phases are loaded), written as map 10, inverted (the
// weights kept) and compared with the reference phases, written as map 15;
// then MapCorrection_Peaks. n reflections, m atoms of the list and leading
// peaks, p peaks to search for; status: that of the peak searches.
void MapCorrection_Driver(int32_t n, int32_t m, int32_t p, int32_t& status);

// The ripple correction of the current map around its first m peaks (those
// of atomic number 8 or less), which take the species and B of the nearest
// atom of the correction-map atom list; the corrected map becomes the
// current map (map 20), is inverted (the weights kept) and searched again.
void MapCorrection_Peaks(int32_t n, int32_t m, int32_t p, int32_t& status);

// The ripple correction around the first m peaks of the current map (which
// replace the first m atoms of the correction-map atom list), then a
// Gaussian fitted around the light peaks (atomic number 8 or less,
// covalent radius 0.8 A or less) of the inverted map; each pass ends with
// the inversion and a new peak search. CorrectionPassCounter ends at 2.
void MapCorrection_Gauss(int32_t n, int32_t m, int32_t p, int32_t& status);
extern int32_t CorrectionPassCounter;

// The peak next to position (MoveToLocalMaximum on the working map
// MappaCorrezione.CorrectionMap2; position and peakDensity receive its grid
// point and value) replaced by a Gaussian: the radial profile of the
// working map within RippleCorrection.FirstNegativeDistance of every
// equivalent of it, fitted by weighted least squares with
// A / (sqrt(2 pi) s) exp(-d^2 / 2 s^2) from the start width, and the
// sharpened Gaussian (width 0.8 s, centre 1.125 x the peak density)
// written into the working map and the model map (CorrectionMap1) out to
// the last profile distance. HalfWidth receives the width written. False,
// the maps untouched, without a positive point near the position or
// without a profile ("PROBLEM ... isav " in the listing).
bool GaussianPeakModification(int32_t ordinal, std::array<float, 3>& position, float& peakDensity, float startWidth);

// The atom list that SubtractModelMap leaves beside Atomi (rows, B and
// species codes of the kept atoms and the new peaks).
struct SavedAtomListBlock {
    std::vector<CorrectionAtom> atoms;
    void Reset() { *this = SavedAtomListBlock{}; }
};
extern SavedAtomListBlock SavedAtomList;

// The density of the first n atoms of Atomi (mode 0: computed from the
// atoms with MapFromAtoms; other modes: Gaussians fitted around them with
// GaussianPeakModification of starting width w, on the working map of
// MappaCorrezione) built in the model map, scaled to the spread of the
// current map and subtracted from it; when the atoms dropped from the list
// number 21 or more, that many peaks are searched in the whole cell of the
// difference map and appended to the n atoms (B of the data, species code
// 10000). q: the reflection count of the peak search. The current map is
// the entry map again on return. A model map without spread subtracts
// nothing.
void SubtractModelMap(int32_t n, int32_t& q, int32_t mode, float w);

// Shortest distance (A) from a position to its own symmetry images, those
// closer than 1e-5 A not counted; 99999.9 when there is none.
float NearestOwnImageDistance(const std::array<float, 3>& position);

// The correction radius of a light atom whose nearest own image lies dmin
// away: half of it when it is closer than the kept radius, else the kept one.
float LightAtomCorrectionRadius(float dmin, float kept);

} // namespace vek
