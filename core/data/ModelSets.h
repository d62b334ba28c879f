// TestModel, the reference model the current one is compared with, and
// BuildStuff, the work arrays of peak interpretation and fragment assembly.
// The number after each array is its position in the allocation order.
#pragma once

#include <cstdint>

#include "core/data/Allocation.h"
#include "core/data/Word4.h"

namespace vek {

struct TestModelSet {
    int32_t TestModelCapacity = 0;    // C: 1.5 x the atom capacity (2500 without one), at least 500
    AllocArray2<Word4> TmColumn1;     // 1  4 x C; the set's marker
    AllocArray2<float> TmPosition;    // 2  5 x C: x, y, z, occupancy, B
    AllocArray1<Word4> TmColumn3;     // 3  C, cleared at every creation call
    AllocArray1<Word4> TmColumn4;     // 4  C, cleared at every creation call
    AllocArray1<int32_t> TmSpecies;   // 5  C, cleared at every creation call
    TextColumn TmLabel{16};           // 6  C
    AllocArray2<int32_t> TmPairs;     // 7  2 x (1.5 C): pairs of atom numbers
    AllocArray2<Word4> TmColumn8;     // 8  2 x C
    AllocArray2<Word4> TmColumn9;     // 9  3 x C
    AllocArray1<Word4> TmColumn10;    // 10 C
    AllocArray1<Word4> TmColumn11;    // 11 C
};
extern TestModelSet TestModel;

// Capacity from the atom capacity of the working arrays.
int32_t TestModelCapacityFor(int32_t atomCapacity);
// Mode 1: create what is missing and clear arrays 3-5. Other modes: free.
void AllocTestModel(int32_t mode);

// Sizes of BuildStuff.
struct BuildSizesBlock {
    int32_t BuildItemCapacity = 0;     // I, raised to 500 when 500 or less
    int32_t BuildNeighbourMax = 0;     // N: neighbour tables have 2N + 2 columns
    int32_t BuildPositionCapacity = 0; // P: expanded positions
    void Reset() { *this = BuildSizesBlock{}; }
};
extern BuildSizesBlock BuildSizes;

struct BuildStuffSet {
    // 1-10: I each; 11: 3 x I; 12, 13: I; 14: 3 x I; 15: 8 x I; 16: 5 x I;
    // 17: 9 x S; 18-22: P; 23: P x 3; 24: P; 25-28: P x (2N + 2); 29, 30: A;
    // 31: A x (2N + 2). One-dimensional arrays are tables of one column.
    AllocArray2<Word4> Array[32]; // Array[k] is array k (1..31); Array[0] unused
};
extern BuildStuffSet BuildStuff;

// Mode 1: keep the set when every array is at least as large as the
// present sizes need, else free and allocate all 31. Other modes: free.
void AllocBuildStuff(int32_t mode);
void FreeBuildStuff();

} // namespace vek
