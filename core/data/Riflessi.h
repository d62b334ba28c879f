// The reflection store Riflessi: the per-reflection columns of the current
// data set. Reflection j is element j of every column (column j of the
// matrices). The number after each column is its position in the
// allocation order; the gaps belong to nothing.
//
// Group A is always allocated; group B when DerivativeKind is not 0 or
// TwinFlag is 1; group C in the protein program (ProgramKind 2).
#pragma once

#include <array>
#include <cstdint>

#include "core/data/Allocation.h"
#include "core/data/Word4.h"

namespace vek {

struct RiflessiSet {
    // ---- group A ----
    AllocArray1<int32_t> reflTag;      // 1  integer code from the stored list
    AllocArray2<int32_t> hkl;          // 2  3 x nreflDim: h, k, l
    AllocArray1<float> eObs;           // 3  |E|
    AllocArray1<float> fObs;           // 4  F
    AllocArray1<int32_t> phaseCode;    // 5  1 unrestricted, else ((|code|-1) mod 12) x 15 degrees
    AllocArray1<float> sigmaF;         // 6
    AllocArray1<int32_t> phase2;       // 7  degrees 1..360
    AllocArray1<float> sinTheta2;      // 8  (sin theta / lambda)^2
    AllocArray1<int32_t> reflList;     // 9
    AllocArray1<int32_t> eOrder;       // 10 reflection numbers in order of E
    AllocArray1<int32_t> phaseCurrent; // 11 degrees 1..360
    AllocArray1<float> fCalc;          // 12
    AllocArray1<float> fCalcWork;      // 13
    AllocArray1<float> e2Obs;          // 14 E^2
    AllocArray1<float> epsilon;        // 15
    AllocArray1<float> phaseWeight;    // 16 figure of merit of the current phase
    AllocArray1<float> aux17;          // 17
    AllocArray1<float> aux18;          // 18
    AllocArray1<int32_t> multiplicity; // 19 not cleared
    AllocArray1<int32_t> aux20;        // 20
    AllocArray1<float> aux21;          // 21
    AllocArray1<float> aux22;          // 22 not cleared
    AllocArray1<float> aux23;          // 23 not cleared
    AllocArray1<float> aux24;          // 24
    AllocArray1<Word4> aux25;          // 25 not cleared
    AllocArray1<float> aux26;          // 26
    AllocArray1<int32_t> aux27;        // 27
    AllocArray1<float> aux28;          // 28
    AllocArray1<float> aux29;          // 29 second amplitude-like value
    AllocArray1<Word4> aux30;          // 30 its uncertainty
    AllocArray1<Word4> aux31;          // 31 not cleared
    AllocArray1<int32_t> reflSelect;   // 32 set to 1..nreflDim
    AllocArray1<Word4> aux33;          // 33 not cleared
    AllocArray1<Word4> aux34;          // 34 not cleared
    AllocArray1<Word4> aux35;          // 35 not cleared
    AllocArray1<Word4> aux36;          // 36
    AllocArray1<float> aux39;          // 39
    AllocArray1<Word4> aux41;          // 41
    AllocArray1<Word4> aux42;          // 42
    AllocArray1<float> aux43;          // 43
    AllocArray1<float> aux44;          // 44
    AllocArray1<float> freeFlag;       // 45
    AllocArray1<float> aux46;          // 46
    AllocArray1<float> aux47;          // 47
    AllocArray2<Word4> aux48;          // 48 nreflDim x 10
    AllocArray1<Word4> aux49;          // 49
    // ---- group B ----
    AllocArray2<Word4> aux50;          // 50 nreflDim x ExtraColumnCount
    AllocArray2<Word4> aux51;          // 51
    AllocArray2<Word4> aux52;          // 52
    AllocArray2<Word4> aux53;          // 53
    AllocArray2<Word4> aux54;          // 54
    AllocArray2<Word4> aux55;          // 55
    AllocArray1<float> aux56;          // 56
    AllocArray1<Word4> aux57;          // 57
    AllocArray1<Word4> aux59;          // 59
    AllocArray1<Word4> aux60;          // 60
    // ---- group C ----
    AllocArray1<float> aux62;          // 62
    AllocArray1<float> aux63;          // 63
    AllocArray1<float> aux64;          // 64
    AllocArray1<Word4> aux65;          // 65
    AllocArray1<Word4> aux66;          // 66
    AllocArray1<float> aux67;          // 67
    AllocArray1<Word4> aux68;          // 68
    AllocArray1<float> aux69;          // 69
    AllocArray1<int32_t> aux70;        // 70
    AllocArray1<float> aux71;          // 71
    AllocArray1<int32_t> aux72;        // 72
    AllocArray1<int32_t> aux73;        // 73
    AllocArray1<float> aux74;          // 74
    AllocArray1<Word4> aux75;          // 75
    AllocArray1<Word4> aux76;          // 76
    AllocArray1<float> aux77;          // 77
    AllocArray1<float> freeSetFlag;    // 78 -1 not yet assigned
    AllocArray1<float> observedFlag;   // 79
    AllocArray1<float> aux80;          // 80
    AllocArray1<Word4> aux81;          // 81
    AllocArray1<float> aux82;          // 82
    AllocArray1<Word4> aux83;          // 83
    AllocArray1<Word4> aux84;          // 84
    AllocArray1<Word4> aux85;          // 85
    AllocArray1<Word4> aux86;          // 86
    AllocArray1<Word4> aux87;          // 87
    AllocArray2<Word4> aux88;          // 88 (DataSetCount - 1) x nreflDim
    AllocArray1<int32_t> aux89;        // 89
    AllocArray1<Word4> aux90;          // 90
    AllocArray1<Word4> aux91;          // 91
    AllocArray1<int32_t> aux93;        // 93

    // Allocation status per position (1..100).
    std::array<int32_t, 100> Status{};

    bool GroupBAllocated() const { return aux50.allocated(); }
    bool GroupCAllocated() const { return aux62.allocated(); }
    // Capacity: the second extent of hkl (0 when not allocated).
    int64_t Capacity() const { return hkl.allocated() ? static_cast<int64_t>(hkl.cols()) : 0; }
};
extern RiflessiSet Riflessi;

// Mode 1: set the store up for nreflDim reflections (allocating or
// re-creating as needed) and initialise it. Any other mode: release it.
void AllocRiflessi(int32_t mode);

// Allocates every array of the due groups that is not allocated yet.
// Called only by AllocRiflessi.
void AllocaRiflessiArrays(int32_t nreflDim, int32_t derivativeKind, int32_t twinFlag,
                          int32_t extraColumnCount, int32_t dataSetCount);

} // namespace vek
