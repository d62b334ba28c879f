// Work-array sets of the hydrogen placement (HydroStuff), the phasing
// procedures' per-reflection arrays (HistoStuff), the structure invariants
// (the index-code lookup Isr and InvarStuff), the relation lists of the
// tangent phasing (PhaseStuff), the anomalous data (MAD), the
// renormalisation by resolution shells (Arrays, Arrays_Mr) and the
// pseudo-translation statistics (PseudoStuff).
//
// Each set has one allocation routine: mode 1 allocates, every other mode
// releases; the common rules are those of WorkSets.h, and each routine's
// comment says where it departs from them. Extents are the counts at the
// moment of the call, negative counts giving empty arrays.
#pragma once

#include <array>
#include <cstdint>

#include "core/data/Allocation.h"
#include "core/data/Word4.h"

namespace vek {

// One 44-byte record per atom reserved for the hydrogen placement, which
// lays out its fields.
struct HydroRecord {
    std::array<Word4, 11> Words{};
};
static_assert(sizeof(HydroRecord) == 44);

// Per-atom arrays of the hydrogen placement, the geometry interpreter and
// the CIF and report writers. Each caller sets HydroAtomCount to the atom
// capacity just before mode 1. Nothing is cleared.
struct HydroStuffSet {
    int32_t HydroAtomCount = 0;            // NH
    AllocArray1<int32_t> HydroInt1;        // 1 (NH)
    AllocArray1<int32_t> HydroInt2;        // 2 (NH)
    AllocArray1<Word4> HydroWord3;         // 3 (NH)
    AllocArray1<Word4> HydroWord4;         // 4 (NH)
    AllocArray2<int32_t> HydroNeighbours;  // 5 (NH, 10)
    AllocArray2<float> HydroDistances;     // 6 (NH, 10)
    AllocArray2<int32_t> HydroTable;       // 7 (12, NH)
    AllocArray1<HydroRecord> HydroRecords; // 8 (NH)
    std::array<int32_t, 8> Status{};
};
extern HydroStuffSet HydroStuff;

// Per-reflection arrays of the phasing procedures (histogram matching),
// over the reflection-store length; arrays 3 and 4 only while unobserved
// reflections were generated into the set (ReflectionCounts.numbgen >= 1),
// for the Expand procedure. Never allocated for anomalous or derivative data.
struct HistoStuffSet {
    AllocArray1<float> HistoE;        // 1 (NR)
    AllocArray2<float> HistoTable;    // 2 (4, NR)
    AllocArray2<float> HistoExtra1;   // 3 (2, NR)
    AllocArray2<float> HistoExtra2;   // 4 (2, NR)
    std::array<int32_t, 4> Status{};
};
extern HistoStuffSet HistoStuff;

// Packed index code of a reflection: h IndexCodeStrideH + k IndexCodeStrideK
// + l, with IndexCodeStrideK = 2L + 1, IndexCodeStrideH = (2K + 1)(2L + 1)
// for the largest |h|, |k|, |l| (H, K, L) the user covers; MaxIndexCode =
// H IndexCodeStrideH + K IndexCodeStrideK + L. Every user of Isr sets the
// three before it allocates. EquivTableSize: entries of the symmetry-
// equivalent table, set by the invariants section before AllocInvarStuff(1).
struct IndexCodeCountsBlock {
    int32_t MaxIndexCode = 0;
    int32_t IndexCodeStrideH = 0;
    int32_t IndexCodeStrideK = 0;
    int32_t EquivTableSize = 0;
    void Reset() { *this = IndexCodeCountsBlock{}; }
};
extern IndexCodeCountsBlock IndexCodeCounts;
// The strides and the largest code for the largest |h|, |k|, |l| (h, k, l).
void SetIndexCodeStrides(int32_t h, int32_t k, int32_t l);

// Index-code lookup (MaxIndexCode entries): entry c refers to the
// reflection whose packed code is c or -c, 0 none; its filler clears it.
extern AllocArray1<int32_t> Isr;
extern std::array<int32_t, 1> IsrStatus;

// Work arrays of the structure-invariant procedure.
struct InvarStuffSet {
    static constexpr int32_t TripletCapacity = 300000;
    static constexpr int32_t QuartetCapacity = 90000;
    AllocArray1<int32_t> EquivCode;     // 1 (EquivTableSize) packed code of each equivalent
    AllocArray1<int32_t> EquivH;        // 2
    AllocArray1<int32_t> EquivK;        // 3
    AllocArray1<int32_t> EquivL;        // 4
    AllocArray1<int32_t> EquivShift;    // 5 phase shift in 24ths of a cycle
    AllocArray2<int32_t> TripletList;   // 6 (3, 300000) three packed words per relation
    AllocArray2<int32_t> QuartetList;   // 7 (7, 90000) seven packed words per quartet
    AllocArray1<float> TripletWeight;   // 8 (300000)
    AllocArray1<float> TripletKappa;    // 9 (300000)
    std::array<int32_t, 10> Status{};   // word 1 Isr, words 2-10 the arrays above
};
extern InvarStuffSet InvarStuff;

// Phase relations filed by reflection (iph), for the tangent phasing.
// The elimination step sets IphSize = 12 x triplets kept + 20 x min(quartets
// kept, 1000) before mode 1 (RelationListSize).
struct PhaseStuffSet {
    int32_t IphSize = 0;
    AllocArray1<int32_t> iph;
    std::array<int32_t, 2> Status{};
};
extern PhaseStuffSet PhaseStuff;
int32_t RelationListSize(int32_t triplets, int32_t quartets);

// Work arrays of the anomalous (MAD, SAD) data: n = ReflectionCounts.nrefl,
// h = n / 2, w = NumWavelengths (set by the data section's reading).
struct MADSet {
    int32_t NumWavelengths = 0;
    AllocArray2<Word4> Mad1;   // 1 (h, w)
    AllocArray2<Word4> Mad2;   // 2 (h, w)
    AllocArray1<Word4> Mad3;   // 3 (n)
    AllocArray1<Word4> Mad4;   // 4 (h)
    AllocArray2<Word4> Mad5;   // 5 (n, w)
    AllocArray1<Word4> Mad6;   // 6 (n)
    AllocArray1<Word4> Mad7;   // 7 (n)
    AllocArray1<Word4> Mad8;   // 8 (n)
    AllocArray1<Word4> Mad9;   // 9 (n)
    AllocArray1<Word4> Mad10;  // 10 (n)
    AllocArray2<Word4> Mad11;  // 11 (n, 20)
    std::array<int32_t, 11> Status{};
};
extern MADSet MAD;

// Renormalisation by resolution shells: six per-reflection arrays and
// three per-shell arrays. NShell is set by the calling renormalisation.
struct ShellArraysSet {
    AllocArray1<Word4> Refl1;        // 1
    AllocArray1<Word4> Refl2;        // 2
    AllocArray1<Word4> Refl3;        // 3
    AllocArray1<Word4> Refl4;        // 4
    AllocArray1<Word4> Refl5;        // 5
    AllocArray1<Word4> Refl6;        // 6
    // Arrays (ReflectionStoreSize):   7 ShellWords (NShell) 0, 8 ShellScale (NShell) 1.0, 9 ShellPairs (NShell, 2) 0
    // Arrays_Mr (m):                  7 ShellPairs (NShell, 2) kept, 8 ShellWords (NShell) 0, 9 ShellScale (NShell) 1.0
    AllocArray1<Word4> ShellWords;
    AllocArray1<float> ShellScale;
    AllocArray2<Word4> ShellPairs;
    std::array<int32_t, 9> Status{};
};
struct ShellCountsBlock {
    int32_t NShell = 0;
    void Reset() { *this = ShellCountsBlock{}; }
};
extern ShellCountsBlock ShellCounts;
extern ShellArraysSet Arrays;    // AllocArrays: normalisation, low-angle correction, map utilities
extern ShellArraysSet Arrays_Mr; // AllocArrays_Mr: molecular-replacement renormalisations

// Pseudo-translation statistics over 74 classes of reflections, each class
// defined by up to three translation vectors.
struct PseudoStuffSet {
    static constexpr int Classes = 74;
    std::array<AllocArray1<Word4>, 8> ClassWords1to8;  // 1-8 (74)
    AllocArray3<Word4> ClassVectorWords;               // 9 (12, 3, 74)
    std::array<AllocArray1<Word4>, 4> ClassWords10to13; // 10-13 (74)
    AllocArray1<Word4> ClassWord14;                    // 14 (74), not initialised
    AllocArray1<int32_t> PseudoVectorCount;            // 15 (74) vectors of each class
    AllocArray1<Word4> ClassWord16;                    // 16 (74)
    AllocArray2<int32_t> PseudoVectors;                // 17 (12, 74): three slots (p, q, r, n) = (p/n, q/n, r/n)
    AllocArray2<Word4> OperatorWords;                  // 18 (48, 3), not initialised
    std::array<int32_t, 18> Status{};
};
extern PseudoStuffSet PseudoStuff;

// Ensure form, nothing cleared.
void AllocHydroStuff(int32_t mode);
// Does nothing at all unless ReflectionCounts.DerivativeKind is 0. Release
// in two groups (arrays 1, 2 when 1 is allocated; 3, 4 when 3 is).
void AllocHistoStuff(int32_t mode);
void AllocIsr(int32_t mode);
// AllocIsr with the same mode, then the nine arrays; the release frees each
// allocated array on its own.
void AllocInvarStuff(int32_t mode);
// Mode 1 clears iph also when it was kept.
void AllocPhaseStuff(int32_t mode);
void AllocMAD(int32_t mode);
void AllocArrays(int32_t mode);
// Mode 1: m = RiflessiCCount, 3: TranslationReflCount, -1: the reflection-
// store size, 2 releases, other modes m = 0.
void AllocArrays_Mr(int32_t mode);
// Mode 1 allocates without keeping anything: a second mode 1 without a
// release stops the run. The release looks at PseudoVectors.
void AllocPseudoStuff(int32_t mode);

} // namespace vek
