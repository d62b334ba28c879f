// The model-slot set ZubiModel: several atomic models held at once, one
// ModelRecord per slot, for the multi-model procedures (molecular
// replacement, ligands, model building, helix search, multi-model import).
// The current model itself lives in Atomi; a slot keeps a copy of its
// per-atom arrays, its atom count and its overall least-squares parameters.
//
// Per-slot arrays have one entry per slot (ModelSlotCount at allocation).
// A record's per-atom components have extent w = ModelAtomCount(n) and
// a = ModelCopyCount(n) copies, taken when the record is allocated.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/data/Allocation.h"
#include "core/data/Word4.h"

namespace vek {

inline constexpr int kRecordSpecies = 18;

struct ModelRecord {
    AllocArray3<float> MrAtomLayer5;   // 1  5 x w x a: x, y, z, a fourth value, occupancy
    AllocArray3<Word4> MrAtomLayer3a;  // 2  3 x w x a
    AllocArray3<Word4> MrAtomLayer3b;  // 3  3 x w x a
    AllocArray2<int32_t> MrAtomLayerA; // 4  w x a: species code (species x 10000 + serial)
    AllocArray1<int32_t> MrAtomA;      // 5  w: per-atom integer (label number)
    AllocArray2<float> MrAtomLayerB;   // 6  w x a: isotropic B
    AllocArray3<float> MrAtomLayer6a;  // 7  6 x w x a: anisotropic terms 11, 12, 13, 22, 23, 33
    AllocArray2<float> MrFixed4a;      // 8  4 x 18: scattering constants a1..a4 per species
    AllocArray2<float> MrFixed4b;      // 9  4 x 18: b1..b4
    AllocArray1<float> MrFixedA;       // 10 18: c
    AllocArray2<float> MrFixed2;       // 11 18 x 2: two further constants
    AllocArray1<int32_t> MrFixedB;     // 12 18: atomic number
    AllocArray1<int32_t> MrFixedC;     // 13 18: atoms of the species in the cell
    AllocArray1<Word4> MrFixedD;       // 14 18: species name (4 characters)
    AllocArray1<int32_t> MrAtomB;      // 15 w: plot style in the 2D display
    TextTable MrAtomText4a{4};         // 16 w x a: atom name
    TextTable MrAtomText4b{4};         // 17 w x a: residue name
    TextTable MrAtomChar1a{1};         // 18 w x a: alternate location
    TextColumn MrAtomLabel{16};        // 19 w: atom label
    TextTable MrAtomChar1b{1};         // 20 w x a: chain
    TextTable MrAtomChar1c{1};         // 21 w x a: one-character code
    TextTable MrAtomChar1d{1};         // 22 w x a: insertion code
    AllocArray2<int32_t> MrAtomLayerC; // 23 w x a: residue number
    AllocArray1<int32_t> MrLayerValue; // 24 a: copy switch (0 leaves the copy out)
    AllocArray2<int32_t> MrAtomLayerD; // 25 w x a: 1 anisotropic, 2 isotropic
    // 13 scalar words: 3 trial number, 4 R (fraction), 5-13 the view matrix;
    // 1 and 2 are not used by the model operations.
    std::array<Word4, 13> Scalars{};
    AllocArray1<Word4> MrAtomC;        // 26 w
    AllocArray2<Word4> MrAtom4a;       // 27 4 x w
    AllocArray3<Word4> MrAtomLayer3c;  // 28 3 x w x a
    AllocArray1<Word4> MrAtomD;        // 29 w
    AllocArray2<Word4> MrAtom4b;       // 30 4 x w
    AllocArray2<Word4> MrAtomLayerE;   // 31 w x a
    AllocArray3<Word4> MrAtomLayer6b;  // 32 6 x w x a
    AllocArray1<Word4> MrAtomE;        // 33 w
    AllocArray2<int32_t> MrAtomLayerF; // 34 w x a: 1 hetero atom; negative: left out
    TextTable MrAtomText4c{4};         // 35 w x a

    bool Allocated() const { return MrAtomLayer5.allocated(); }
};

// Companion record of a slot: two integer lists of w entries.
struct ModelAtomPair {
    AllocArray1<int32_t> MrSerial; // atom numbers of the slot's model
    AllocArray1<int32_t> MrActive;
};

struct ZubiModelSet {
    AllocArray1<int32_t> ModelAtomCount;   // atoms of the slot's model; w of its record
    AllocArray1<float> ModelScale;         // "Scale", -1.0
    AllocArray1<float> ModelOverallB;      // "OB(iso)", 3.0
    AllocArray1<float> ModelExtinction;    // "Extinction"
    AllocArray1<float> ModelPolarity;      // "Polarity"
    AllocArray1<float> ModelTwinning;      // "Twinning"
    AllocArray2<float> ModelOverallExtra;  // 5 x slots: five further overall values
    bool RecordsAllocated = false;
    std::vector<ModelRecord> ModelRecords; // slot n is ModelRecords[n - 1]
    bool PairsAllocated = false;
    std::vector<ModelAtomPair> ModelAtomPairs;

    ModelRecord& Record(int n) { return ModelRecords.at(static_cast<std::size_t>(n - 1)); }
    ModelAtomPair& Pair(int n) { return ModelAtomPairs.at(static_cast<std::size_t>(n - 1)); }
};
extern ZubiModelSet ZubiModel;

// Copies per slot held by a record (the last extent of its layered
// components), indexed by slot 1..; entries beyond the table read 0.
struct ModelCopyCountBlock {
    std::vector<int32_t> Counts;
    int32_t Get(int n) const;
    void Set(int n, int32_t v);
    void Reset() { Counts.clear(); }
};
extern ModelCopyCountBlock ModelCopyCount;

// Current model slot (from 1).
extern int32_t CurrentModel;

// Mode 0: create the per-slot arrays and tables that do not exist. Mode 1:
// create the components of slot CurrentModel. Other modes: free the set.
void AllocZubiModel(int32_t mode);

// Creates and initialises the components of record n; status 0 when the
// record existed or every allocation succeeded.
void AllocModelRecord(int32_t n, int32_t& status);
// Releases every component of record n; status is the sum of the release
// statuses (non-zero for components that were not allocated).
void FreeModelRecord(int32_t n, int32_t& status);

} // namespace vek
