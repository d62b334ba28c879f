// The stored reflection list RiflessiNew (the project file carries it; the
// working set Riflessi is loaded from it), the scattering-factor table of
// the structure-factor routines and the work table of the equal-count
// binned fit. The number after each array is its position in the
// allocation order (and its status entry).
//
// Group A always exists; group B when DerivativeKind is not 0; group C
// when DerivativeKind is 2 or TwinFlag is 1; group D in the protein program.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/data/Allocation.h"
#include "core/data/Word4.h"

namespace vek {

struct RiflessiNewSet {
    // ---- group A ----
    AllocArray2<int32_t> RnIndices;  // 1  3 x n: h, k, l                  (Riflessi hkl)
    AllocArray1<float> RnFObs;       // 2  F                               (fObs)
    AllocArray1<float> RnValue2;     // 3  second amplitude-like value     (aux29)
    AllocArray1<float> RnSigmaF;     // 4  uncertainty of RnFObs           (sigmaF)
    AllocArray1<float> RnSigma2;     // 5  uncertainty of RnValue2         (aux30)
    AllocArray1<float> RnEObs;       // 6  |E|                             (eObs)
    AllocArray1<Word4> RnColumn7;    // 7  zero when filled; kept in the project file
    AllocArray1<float> RnS2;         // 8  (sin theta / lambda)^2          (sinTheta2)
    AllocArray1<float> RnFCalc;      // 9  calculated amplitude            (fCalc)
    AllocArray1<float> RnWeight;     // 10 figure of merit                 (phaseWeight)
    AllocArray1<int32_t> RnPhase2;   // 11 second phase, 1..360            (phase2)
    AllocArray1<int32_t> RnPhase;    // 12 current phase                   (phaseCurrent)
    AllocArray1<Word4> RnColumn13;   // 13 zero when filled; kept in the project file
    AllocArray1<int32_t> RnPhaseCode; // 14 phase restriction code         (phaseCode)
    AllocArray1<int32_t> RnReflTag;  // 15 code / observation status       (reflTag)
    AllocArray1<int32_t> RnColumn16; // 16 protein program's data procedures
    // ---- group B ----
    AllocArray1<float> RnAnomalous1; // 17
    AllocArray1<float> RnAnomalous2; // 18
    AllocArray1<float> RnAnomalous3; // 19
    AllocArray1<float> RnAnomalous4; // 20
    AllocArray1<float> RnAnomalous5; // 21
    // ---- group C ----
    AllocArray2<float> RnDerivative1; // 22 n x m                          (aux50 / aux53)
    AllocArray2<float> RnDerivative2; // 23                                (aux51 / aux54)
    AllocArray2<float> RnDerivative3; // 24                                (aux52 / aux55)
    AllocArray2<float> RnDerivative4; // 25 project file only
    AllocArray2<float> RnDerivative5; // 26
    AllocArray2<float> RnDerivative6; // 27
    AllocArray1<float> RnDerivative7; // 28 n, project file only
    AllocArray1<float> RnDerivative8; // 29
    AllocArray1<float> RnDerivative9; // 30
    // ---- group D ----
    AllocArray1<Word4> RnFreeClass;  // 31 free-set class

    std::array<int32_t, 100> Status{};

    bool Exists() const { return RnIndices.allocated(); }
    int64_t Capacity() const { return RnIndices.allocated() ? static_cast<int64_t>(RnIndices.cols()) : 0; }
};
extern RiflessiNewSet RiflessiNew;

// Mode 1: allocate when needed (re-creating when the count or the data kind
// asks for more than the list holds) and clear. Other modes: release.
void AllocRiflessiNew(int32_t mode);

// Scattering factor of species j at the s^2 of working-set reflection i:
// ScatteringTable(j, i), SpeciesCount x nrefl.
struct ScatteringTableSet {
    AllocArray2<float> Table;
    // The species constants and s^2 values the table was built from.
    std::vector<float> BuiltFrom;
};
extern ScatteringTableSet ScatteringTable;

// Builds the table on first use, and again whenever the species, their
// scattering constants, the radiation, nrefl or the s^2 of the working set
// have changed since it was built; otherwise returns at once.
void FillScatteringTable();

// Work table of the equal-count binned fit: 4 x rows (x, y, position,
// fitted value per row).
struct HistoMatcSet {
    AllocArray2<float> HistoMatcRows;
    std::array<int32_t, 4> Status{};
};
extern HistoMatcSet HistoMatc;

// Mode 1: hold at least n rows and clear them. Other modes: release.
void AllocHistoMatc(int32_t mode, int32_t n);

// Mode 1: allocate the map on the grid when it is not allocated. Other
// modes: release it when allocated.
void AllocMapArray(int32_t mode, Grid3& map, const std::array<int32_t, 3>& grid);

} // namespace vek
