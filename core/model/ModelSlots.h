// Model slots: one complete structure model (atoms, bonds, the symmetry
// image of each atom and ten numbers its owner attaches to it), arrays of
// them ranked by one of the ten numbers, and their record group in the
// project file. The best-trial store keeps its trials in them.
//
// The atom and bond records carry every word of their binary layout (29
// and 5 words), so a group written and read back is the same byte for byte.
#pragma once

#include "core/model/ModelRecords.h"
#include "core/model/RecordIo.h"
#include "core/util/ErrorRecord.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// The slots hold the model core's atom and bond records as they are.
using SlotAtom = AtomRecord;
using SlotBond = BondRecord;

using SlotAtomArray = AtomArray;
using SlotBondArray = BondArray;

struct ViewerModelSlot {
    static constexpr std::size_t ValueCount = 10;
    static constexpr std::size_t ValuesBytes = 40;
    SlotAtomArray Atoms;
    SlotBondArray Bonds;
    AtomImageArray Images;
    // The ten values, kept bit for bit (an owner may keep an integer in a
    // cell it never ranks on); k = 1..10.
    std::array<uint32_t, ValueCount> ValueBits{};
    float Value(std::size_t k) const { return BitsToFloat(ValueBits[k - 1]); }
    void SetValue(std::size_t k, float v) { ValueBits[k - 1] = FloatToBits(v); }
};

using ModelSlotArray = std::vector<ViewerModelSlot>;

// One slot: fill from the given parts (an absent part leaves its field;
// the first min(size, 10) values are set), read into the given parts (the
// output arrays released first) and copied as a whole.
void FillModelSlot(ViewerModelSlot& slot, const AtomArray* atoms = nullptr, const BondArray* bonds = nullptr,
                   const std::vector<float>* values = nullptr, const AtomImageArray* images = nullptr);
void ReadModelSlot(const ViewerModelSlot& slot, AtomArray* atoms = nullptr, BondArray* bonds = nullptr,
                   std::vector<float>* values = nullptr, AtomImageArray* images = nullptr);
void AssignModelSlot(const ViewerModelSlot& source, ViewerModelSlot& target);
inline int CountModelSlots(const ModelSlotArray& slots) { return static_cast<int>(slots.size()); }
// n < 0 or the current count: nothing; otherwise n default slots.
void ResetModelSlotArray(ModelSlotArray& slots, int n);
void AssignModelSlotArray(const ModelSlotArray& source, ModelSlotArray& target);
// One more slot with the atoms, bonds and values given (no images).
void AppendModelSlot(ModelSlotArray& slots, const AtomArray* atoms = nullptr, const std::vector<float>* values = nullptr,
                     const BondArray* bonds = nullptr);
// Slots k+1..N move to k..N-1; slot N keeps its content and the table its
// size. k outside 1..N changes nothing.
void DropModelSlot(ModelSlotArray& slots, int k);

// n = 0 empties the array; with keep the first min(old, n) slots stay,
// otherwise every slot becomes a default slot. A negative n counts as 0.
void ResizeModelSlotArray(ModelSlotArray& slots, int n, bool keep = true);
inline void ResizeModelSlotArrayKeep(ModelSlotArray& slots, int n) { ResizeModelSlotArray(slots, n, true); }
// Appends the first min(n, source size) slots (all of them when n < 0).
void AppendModelSlots(ModelSlotArray& target, const ModelSlotArray& source, int n = -1);
// Atoms, bonds and values of the slot with the smallest value k (the first
// on ties; slot 1 when none is below +inf). False when there is no slot.
bool TakeBestModelSlot(const ModelSlotArray& slots, std::size_t k, SlotAtomArray& atoms,
                       std::array<uint32_t, 10>* values = nullptr, SlotBondArray* bonds = nullptr);
// Replaces the slot with the largest value k (first on ties) when that
// value is strictly greater than newValues[k]; returns its number, else 0
// (and 0 with no slots). The replaced slot keeps its images.
int ReplaceWorstModelSlot(ModelSlotArray& slots, const SlotAtomArray& atoms, const std::array<uint32_t, 10>& newValues,
                          std::size_t k, const SlotBondArray& bonds);
// Orders the slots by value |k|, smallest first (largest first for k < 0);
// equal values keep their order.
// With a flag value f (k > 0) a slot whose value f is 0.0 sorts after all
// others, in its order.
void SortModelSlots(ModelSlotArray& slots, int k, int f = 0);
// Mean of value k over the slots (not a number without slots).
float MeanModelSlotValue(const ModelSlotArray& slots, std::size_t k);
// One listing line per slot: its first c values, each 3 blanks and a field
// of 10 (the positions in intPositions as integers, the others with 4
// decimals), after 2 blanks and the title with 2 more blanks.
void PrintModelSlotValues(const ModelSlotArray& slots, int c = 10, const std::vector<int>& intPositions = {},
                          const std::string& title = "");
// First slot of 1..min(n, size) whose value k equals v exactly; 0 when none.
int FindModelSlotByValue(const ModelSlotArray& slots, int n, std::size_t k, int v);

// One structure as four records: the atom count, the atom records (when
// any), the bond count, the bond records (when any). Reading releases both
// arrays first; a failed or short read sets "Error on reading structure"
// and returns false, keeping what was read before it.
void WriteAtomsAndBonds(RecordSink& out, const AtomArray& atoms, const BondArray& bonds);
bool ReadAtomsAndBonds(RecordSource& in, AtomArray& atoms, BondArray& bonds, ERROR_TYPE& error);

// The record group: the slot count, then per slot the atom count, the atom
// records (when any), the bond count, the bond records (when any) and the
// ten values. Images are not kept.
void WriteModelSlots(RecordSink& out, const ModelSlotArray& slots);
// Reads the group; n receives the count. Any failure, an early end
// included, marks error with "Error on reading structure"; the slots read
// before it stay.
void ReadModelSlots(RecordSource& in, ModelSlotArray& slots, int32_t& n, ERROR_TYPE& error);

// One atom or bond as the file holds it, and back.
void AppendSlotAtom(std::string& out, const SlotAtom& a);
SlotAtom SlotAtomAt(std::string_view payload, std::size_t offset);
void AppendSlotBond(std::string& out, const SlotBond& b);
SlotBond SlotBondAt(std::string_view payload, std::size_t offset);

} // namespace vek
