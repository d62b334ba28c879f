// Work-array sets of single procedures: the Patterson maps, the trial
// figure tables of the phasing runs, the contour-map arrays, the map
// correction and density-modification sets. Each set has one allocation
// routine, Alloc<set name>(mode): mode 1 allocates, every other mode
// releases (AllocCorrMod also takes 3, its second group).
//
// Common rules of these routines:
//  - extents are the counts at the moment of the call, each taken as 0 when
//    negative (an allocated array with no elements, never an error);
//  - a release looks only at the first array of the set's release order: when
//    that one is not allocated nothing happens; otherwise the arrays are freed
//    in release order, stopping at the first failure;
//  - mode 1 of most sets keeps every array that is already allocated, at its
//    old shape, and allocates the others; every array is attempted, the
//    statuses are summed and a non-zero sum ends the run. A caller whose
//    counts may have changed releases first. RfacMatrix instead frees and
//    allocates again at the new counts;
//  - an array of 2^32 bytes or more counts as a failed allocation;
//  - a failure writes the set's message (" <set> Allocation Error" or
//    " <set> DeAllocation Error") on standard output, or on the listing for
//    RfacMatrix, and stops the run through FatalStop with a one-blank text.
// Map arrays use Grid3 (bounds from 0, x fastest) like the Mappa set; the
// other arrays are 1-based.
#pragma once

#include <array>
#include <cstdint>

#include "core/data/Allocation.h"
#include "core/data/Word4.h"

namespace vek {

// Map work arrays of the Patterson route, the Free Lunch and Expand
// procedures and the molecular-replacement Patterson maps, all on the grid
// MapGrids.MapGrid. Among them: the stored Patterson map and its backup,
// the saved Patterson (FF) map, the saved superposition map, the
// Harker-vicinity mask and the saved working map. Map6 may be allocated by
// the EDM recycling driver on its own (same grid); the set then frees it
// with the others.
struct MapPattersonSet {
    Grid3 Map1; // 1 kept by mode 1
    Grid3 Map2; // 2 kept by mode 1
    Grid3 Map3; // 3 cleared by mode 1
    Grid3 Map4; // 4 cleared by mode 1
    Grid3 Map5; // 5 cleared by mode 1
    Grid3 Map6; // 6 cleared by mode 1
    Grid3 Map7; // 7 cleared by mode 1
    std::array<int32_t, 7> Status{};
};
extern MapPattersonSet MapPatterson;

// Trial figure tables of the phasing runs: eight figures per trial row and
// phasing block. TrialChartTable(f, row, block): f = 1 the trial number,
// 2 eFom, 3 the figure of merit (fFom), 4 the residual in percent.
// SavedChartTable has the same shape and holds the snapshot of the trial
// charts. ntrial (the highest trial number a phasing block reaches) and
// nblock (phasing blocks) are set by the ab-initio driver and the VLD
// translation search just before they call AllocRfacMatrix(1).
struct RfacMatrixSet {
    int32_t ntrial = 0;
    int32_t nblock = 0;
    AllocArray3<float> TrialChartTable; // 1 (8, ntrial, nblock)
    AllocArray3<float> SavedChartTable; // 2 (8, ntrial, nblock)
    std::array<int32_t, 2> Status{};
};
extern RfacMatrixSet RfacMatrix;

// The map that the contour drawing contours (current grid).
struct MapContSet {
    Grid3 ContourMap; // 1
    std::array<int32_t, 1> Status{};
};
extern MapContSet MapCont;

// A map on the current grid for printing; no procedure uses it yet.
struct MapPrintSet {
    Grid3 PrintMap; // 1
    std::array<int32_t, 1> Status{};
};
extern MapPrintSet MapPrint;

// Two maps of the correction-map routines (current grid).
struct MappaCorrezioneSet {
    Grid3 CorrectionMap1; // 1
    Grid3 CorrectionMap2; // 2
    std::array<int32_t, 2> Status{};
};
extern MappaCorrezioneSet MappaCorrezione;

// Four maps on the current grid; no procedure uses them yet.
struct MapShiSet {
    Grid3 ShiftMap1; // 1
    Grid3 ShiftMap2; // 2
    Grid3 ShiftMap3; // 3
    Grid3 ShiftMap4; // 4
    std::array<int32_t, 4> Status{};
};
extern MapShiSet MapShi;

// Fourier-ripple and map-correction work arrays in two independent groups.
// First group (mode 1), ngrid = nx ny nz (0 when that product is not
// positive); second group (mode 3), sized by the atom capacity and by nrefl.
// The elements of the second group are 4-byte words whose kind their users
// choose.
struct CorrModSet {
    AllocArray1<float> GridValues1;     // 1 (ngrid)
    AllocArray1<float> GridValues2;     // 2 (ngrid)
    AllocArray2<float> GridPairs;       // 3 (2, ngrid)
    AllocArray1<Word4> AtomWords;       // 4 (atom capacity)
    AllocArray2<Word4> ReflectionPairs1; // 5 (2, nrefl)
    AllocArray2<Word4> ReflectionPairs2; // 6 (2, nrefl)
    AllocArray1<Word4> ReflectionWords; // 7 (nrefl)
    std::array<int32_t, 7> Status{};
};
extern CorrModSet CorrMod;

// Work arrays of the G-EDM cycles: ten per-reflection arrays of the
// reflection-store length (ReflectionStoreSize.nreflDim) and a map on the
// current grid. Released in the order 3-10, 1, 2, 11, so the set counts as
// allocated when FirstWeight (array 3) is.
struct C_EDMSet {
    AllocArray1<int32_t> SavedRestriction; // 1 copy of the phase restriction codes
    AllocArray1<int32_t> IndexList;        // 2 reflections of the compacted strong set
    AllocArray1<float> FirstWeight;        // 3 weights of the first cycle
    AllocArray1<float> KeptWeight;         // 4
    AllocArray1<float> NewWeight;          // 5
    AllocArray1<float> TrialWeight;        // 6
    AllocArray1<float> FixedTarget;        // 7
    AllocArray1<float> Target;             // 8
    AllocArray1<float> XSave;              // 9
    AllocArray1<float> Selected;           // 10
    Grid3 PattSave;                        // 11 copy of the modified Patterson-like map
    std::array<int32_t, 11> Status{};
};
extern C_EDMSet C_EDM;

// Contour points of the contour drawing: four reals per point.
// ContourCapacity is set to 380000 by every AllocContorno call made while
// the graphics area is open; the contouring routines read it.
struct ContornoSet {
    int32_t ContourCapacity = 380000;
    AllocArray2<float> ContourPoints; // 1 (4, ContourCapacity)
    std::array<int32_t, 1> Status{};
};
extern ContornoSet Contorno;

void AllocMapPatterson(int32_t mode);
void AllocRfacMatrix(int32_t mode);
// MapCont and Contorno are handled only while the graphics area is open
// (RunFlags.GuiUp); otherwise every mode returns at once.
void AllocMapCont(int32_t mode);
void AllocContorno(int32_t mode);
void AllocMapPrint(int32_t mode);
void AllocMappaCorrezione(int32_t mode);
void AllocMapShi(int32_t mode);
// Mode 1 the first group, mode 3 the second group; other modes release both
// (each group when its first array is allocated).
void AllocCorrMod(int32_t mode);
void AllocC_EDM(int32_t mode);

} // namespace vek
