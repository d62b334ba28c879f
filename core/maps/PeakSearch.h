// Peak search on a map of the whole grid: the grid maxima above a
// threshold, refined by a local quadratic fit, merged with their symmetry
// equivalents, sorted by height and cut to the expected number of atoms.
// The list is the atom table of Atomi (x, y, z, height, weight).
#pragma once

#include <cstdint>

#include "core/data/Allocation.h"
#include "core/util/Array.h"

namespace vek {

// Settings of the procedures that run peak searches, read here. Their
// owners (recycling, phasing and density-modification procedures) set
// them; every value below is the one that holds outside those procedures.
struct PeakSearchSettingsBlock {
    int32_t RecycleCycle = 0;         // 0 outside a recycling loop
    int32_t ProjectionAxis = 0;       // 1..3: that coordinate of every image is zeroed in the merge
    int32_t StructureSizeClass = 1;   // 1..7
    int32_t SpeciesSubset = 0;        // non-zero: the expected count covers selected species only
    int32_t CountScaling = 0;         // 1: x 1.1 for size class 3 below 300 atoms
    int32_t TieOption = 0;            // 1: a later peak of equal height replaces a stored one
    int32_t AlternateCountMode = 0;   // > 0: odd/even cycle rule
    int32_t RunKind = 0;              // 5: higher neighbours do not reject a candidate
    int32_t FixedContent = 0;         // 0: small structures carry at least the species count on
    int32_t TraceLevel = 0;           // > 0: the "PKS npic =" line
    int32_t MaxRecycleReflections = 1000000;
    int32_t NextAtomCount = 0;        // written: atoms carried to the next recycling step
    int32_t NegativePeaks = 0;        // 1: FindFourierPeaks also searches negative peaks
    float NegativeFraction = 0;       // their share q
    int32_t NegativePeakCount = 0;    // written: negative peaks kept
    int32_t WholeCellTables = 0;      // first word of the symmetry tables: 1 scans the whole cell
    int32_t ScanThreads = 0;          // threads of the grid scan; 0: one per core the run is bound to
    void Reset() { *this = PeakSearchSettingsBlock{}; }
};
extern PeakSearchSettingsBlock PeakSearchSettings;

// Old atoms of the model before the last Fourier of the Fourier procedure
// (0 outside that work, once the labelled peaks are accepted).
extern int32_t ModelAtomsBeforeFourier;
// Positive peaks kept while the negative ones are searched (5 x capacity).
extern Array2<float> SavedAtomTable;

// The general search on Mappa.MapCurrent (MapGrid). mode >= 1 keeps entry
// mode of PeakCountTable peaks (at most ExpectedAtoms), -1 entry 1 uncapped.
// wholeCell 0 scans the asymmetric-unit box only. status -2 with
// " *** ERROR: No Peaks Found ***" when nothing is found.
void SearchMapPeaks(int32_t mode, int32_t wholeCell, int32_t& reflections, int32_t& status);

// The search on a Fourier map of the current structure: the projection
// planes, the optional negative peaks (the map is left as it came) and
// heights rounded to whole numbers.
void FindFourierPeaks(int32_t mode, int32_t& reflections, int32_t& status);

// The search on the caller's map (n1 x n2 x n3, x fastest), with the
// caller's peak limit, tie option and squared merge distance (Å²); count
// receives the number of peaks left in AtomTable, sorted by height.
void SearchMapPeaks_Array(const float* map, int32_t n1, int32_t n2, int32_t n3, int32_t tieOption, int32_t wholeCell,
                          int32_t limit, float mergeDistance2, int32_t& count);

// The highest `limit` peaks of the caller's map (the whole scan kept, cut
// as it fills), sorted by height; count receives how many.
void SearchHighestMapPeaks(const float* map, int32_t n1, int32_t n2, int32_t n3, int32_t wholeCell, int32_t limit,
                           float mergeDistance2, int32_t& count);
} // namespace vek
