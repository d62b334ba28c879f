// The display set Molcom: one entry per item the 2D graphics area draws
// (atoms and their symmetry-generated copies), capacity 30000. Five of its
// arrays are handed to the GUI side, which reads and writes them in place
// for entries 1..MolcomCount. The number after each array is its position
// in the allocation order (and its status entry).
#pragma once

#include <array>
#include <cstdint>

#include "core/data/Allocation.h"
#include "core/data/Word4.h"

namespace vek {

inline constexpr int32_t kMolcomCapacity = 30000;

struct MolcomSet {
    int32_t MolcomCapacity = 0;  // entries of every array (30000 once created)
    int32_t MolcomCapacity2 = 0; // second extent of McBonds and McColumn9
    int32_t MolcomCount = 0;     // entries in use
    int32_t MolcomBaseCount = 0; // entries present before the latest packing addition
    int32_t CellCornerItemCount = 0; // cell-corner items the display set-up appends after the atoms

    AllocArray2<int32_t> McPixel;        // 1  3 x N: drawn x, y (pixels) and a third value; GUI table slot 1
    AllocArray2<int32_t> McLabelAnchor;  // 2  2 x N: label position (pixels); GUI table slot 2
    TextColumn McText{60};               // 3  N texts of 60: label text; GUI text column
    AllocArray1<int32_t> McLabelShown;   // 4  1 label drawn, 0 hidden; GUI column code 1
    AllocArray1<int32_t> McColour;       // 5  colour (plot style) 1..10; GUI column code 2
    AllocArray2<float> McXyz;            // 6  3 x N coordinates; the set's marker
    AllocArray2<Word4> McColumn7;        // 7  2 x N
    AllocArray2<int32_t> McBonds;        // 8  3 x N2: first entry, second entry, bond code
    AllocArray2<Word4> McColumn9;        // 9  3 x N2
    AllocArray1<Word4> McColumn10;       // 10
    AllocArray1<Word4> McColumn11;       // 11 a generated copy takes its parent's value
    AllocArray1<float> McRadius;         // 12 drawing size; 0 or less: inactive
    AllocArray1<Word4> McColumn13;       // 13 drawing style
    AllocArray1<int32_t> McOrder;        // 14 entry number (drawing order)
    AllocArray1<int32_t> McParent;       // 15 model atom the entry was generated from
    AllocArray1<int32_t> McSourceSymmetry; // 16 symmetry code, 1555 identity
    AllocArray1<Word4> McColumn17;       // 17
    TextColumn McLabel{16};              // 18 atom label
    AllocArray1<Word4> McColumn19;       // 19 thermal-ellipsoid plot, selections
    AllocArray1<int32_t> McSymmetry;     // 20 operator x 1000 + three translation digits (5 none)
    AllocArray1<int32_t> McPosition;     // 21 generated-position number

    std::array<int32_t, 100> Status{};

    bool Exists() const { return McXyz.allocated(); }
};
extern MolcomSet Molcom;

// Mode 1: create the set when it does not exist, register the shared arrays
// with the GUI side and set the initial values. Any other mode: withdraw the
// GUI registrations and release the set.
void AllocMolcom(int32_t mode);

} // namespace vek
