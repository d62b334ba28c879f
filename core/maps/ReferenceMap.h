// Test mode: the permitted origin shifts of the reference comparison, and
// the reference ("true") map kept in a work file for later correlations.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vek {

// Permitted origin shifts: count, and x, y, z of shifts 1..32 (256 marks
// a free, polar axis).
struct OriginShiftTableBlock {
    int32_t Count = 0;
    std::array<std::array<float, 32>, 3> Shift{};
    void Reset() { *this = OriginShiftTableBlock{}; }
};
extern OriginShiftTableBlock OriginShiftTable;

// Clears the table rows and appends the general shifts: 0 and 1/2 along
// each axis, 256 along a polar axis (SymmetryData.mapPolarFlags), x
// outermost, z innermost.
void FillGeneralOriginShifts();

// The reference map work file of the kind: the project stem with ".pat"
// (kind 1) or ".mpt" (other kinds).
std::string ReferenceMapFile(int32_t kind);

// Writes Mappa.MapCurrent to the project stem + ".pat" (kind 1) or ".mpt"
// (other kinds): nz x ny records of nx reals. Kind 2 outside test mode
// (ReflectionCounts.PhasesPresent 0) with MapGridMode 0 writes nothing.
// Returns 0, or -1 after "Errore in Scrivi_Mappa_Vera" in the listing when
// the file cannot be written; the program goes on.
int32_t Scrivi_Mappa_Vera(int32_t kind);
// Reads the file back into Mappa.MapCurrent on the current grid. Returns
// 0, or -1 after "Errore in Leggi_Mappa_Vera" when it cannot be read whole.
int32_t Leggi_Mappa_Vera(int32_t kind);

// Sets map (MapGrid, x fastest) to 0 within radius Å of every symmetry
// image of the atoms of AtomTable. The box searched along each axis spans
// the radius times the reciprocal length of the axis, so the sphere is
// whole in oblique cells too.
void ZeroMapAroundAtoms(float radius, float* map);
// The same, setting the points to value.
void SetMapAroundAtoms(float radius, float value, float* map);

} // namespace vek
