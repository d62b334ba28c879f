// Atom and bond records of a structure model, and the model routines that
// work on whole arrays of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// A resizable array of records, indexed from 0 here (record i of the
// model is element i - 1). Besides its elements it knows whether it is
// allocated: an allocated empty array is not an unallocated one, and the
// resize family below keeps that difference.
template <class T>
class RecordArray : public std::vector<T> {
public:
    using std::vector<T>::vector;
    bool Allocated() const { return allocated_ || !this->empty(); }
    void SetAllocated(bool a) { allocated_ = a; }
    void swap(RecordArray& other) noexcept {
        std::vector<T>::swap(other);
        std::swap(allocated_, other.allocated_);
    }

private:
    bool allocated_ = false;
};

// One atom: 29 words, 116 bytes in the binary files.
struct AtomRecord {
    static constexpr std::size_t Bytes = 116;
    float X = 0, Y = 0, Z = 0;            // fractional coordinates (Cartesian Å where the owner says so)
    float Biso = 0;                       // Å²; -999 when a file gave none
    std::array<float, 6> Uaniso{};        // U11 U22 U33 U12 U13 U23 (Å²); all zero for isotropic atoms
    float Occupancy = 1.0f;
    float SiteFactor = 1.0f;              // 1/n on a site shared with n images
    float ZCode = 0;                      // atomic number x 10000; a peak's height
    int32_t SpeciesCode = 0;              // species number x 10000; 0 none; -999 marked for deletion
    std::string Label = std::string(16, ' ');
    std::array<int32_t, 3> Image{};       // atom number, operator number, symmetry code
    int32_t BParam = 0;                   // annealing parameter number of B; 0 not refined
    int32_t AnnealFlag = 0;               // 1: in the occupancy correction of annealing
    int32_t Element = 0;                  // element-table index; 0 none
    std::array<float, 3> SigmaXYZ{};      // standard uncertainties of X, Y, Z
    std::array<uint32_t, 2> Spare{};      // [0] the atom's word 26 (its hydrogen fields); [1] carried, not interpreted
    bool operator==(const AtomRecord&) const = default;
};
using ATOM_TYPE = AtomRecord;

// One bond: 5 words, 20 bytes. Atom1 -100 marks a bond the pruning drops;
// after bond-order assignment Flag holds the order (1-5).
struct BondRecord {
    static constexpr std::size_t Bytes = 20;
    int32_t Atom1 = 0, Atom2 = 0;         // atom numbers from 1
    float Length = 0;                     // Å
    float Tolerance = 0.3f;
    int32_t Flag = 0;
    bool operator==(const BondRecord&) const = default;
};
using BOND_TYPE = BondRecord;

// A bond as the bond builders make it: (i, j, length, 0.3, flag).
inline BondRecord MakeBond(int32_t i, int32_t j, float length = 0, int32_t flag = 0) {
    return BondRecord{i, j, length, 0.3f, flag};
}

// One symmetry image of an atom: 3 words. OperatorNumber 0 marks a
// deleted image; SymCode = operator x 1000 + 100 (t1 + 5) + 10 (t2 + 5) + (t3 + 5).
struct AtomImage {
    int32_t AtomNumber = 0, OperatorNumber = 0, SymCode = 0;
    bool operator==(const AtomImage&) const = default;
};

// The bonded atoms of one atom.
struct NeighbourList {
    std::vector<int32_t> Neighbours;
    int32_t Count = 0;
    bool operator==(const NeighbourList&) const = default;
};

// One reflection as the reflection readers fill it: sixteen opaque words.
struct ReflectionRecord {
    std::array<uint32_t, 16> Words{};
    bool operator==(const ReflectionRecord&) const = default;
};

using AtomArray = RecordArray<AtomRecord>;
using BondArray = RecordArray<BondRecord>;
using AtomImageArray = RecordArray<AtomImage>;
using NeighbourListArray = RecordArray<NeighbourList>;
using ReflectionArray = RecordArray<ReflectionRecord>;
using IntArray = RecordArray<int32_t>;
using RealArray = RecordArray<float>;
using DoubleArray = RecordArray<double>;

// The resize family. n = 0 releases the array; a negative n leaves it
// allocated and empty. On an allocated array keep (the default) keeps
// elements 1..min(old, n) and gives new ones their defaults; without keep
// the atom, bond and reflection arrays stay as they are when n equals the
// old size and are rebuilt with defaults otherwise, the other arrays are
// always rebuilt.
void ResizeAtomArray(AtomArray& atoms, int n, bool keep = true);
void ResizeBondArray(BondArray& bonds, int n, bool keep = true);
void ResizeReflectionArray(ReflectionArray& refl, int n, bool keep = true);
void ResizeAtomImageArray(AtomImageArray& images, int n, bool keep = true);
void ResizeNeighbourListArray(NeighbourListArray& lists, int n, bool keep = true);
void ResizeIntegerArray(IntArray& a, int n, bool keep = true);
void ResizeRealArray(RealArray& a, int n, bool keep = true);
void ResizeRealArrayPair(RealArray& a, RealArray& b, int n, bool keep = true);
void ResizeDoubleArray(DoubleArray& a, int n, bool keep = true);

inline int CountAtoms(const AtomArray& atoms) { return static_cast<int>(atoms.size()); }
inline int CountBonds(const BondArray& bonds) { return static_cast<int>(bonds.size()); }

// The coordinate triple of an atom, and of atom i (from 1) of an array
// (zero outside it).
inline Vec3f PositionOf(const AtomRecord& a) { return {a.X, a.Y, a.Z}; }
inline void SetPosition(AtomRecord& a, const Vec3f& x) {
    a.X = x(1);
    a.Y = x(2);
    a.Z = x(3);
}
inline Vec3f PositionOf(const AtomArray& atoms, int32_t i) {
    return i >= 1 && static_cast<std::size_t>(i) <= atoms.size() ? PositionOf(atoms[static_cast<std::size_t>(i - 1)])
                                                                   : Vec3f(0, 0, 0);
}

// Species number of an atom: |SpeciesCode / 10000|.
inline int32_t SpeciesOf(const AtomRecord& a) {
    const int32_t s = a.SpeciesCode / 10000;
    return s < 0 ? -s : s;
}
// Atomic number from the species list of the cell content; 0 without a
// species or for a species outside the list.
int32_t AtomicNumberOf(const AtomRecord& atom);
// Stores the atomic number x 10000 in ZCode and returns it.
int32_t SetAtomicNumberCode(AtomRecord& atom);
// Biso 6.0 for hydrogen, 3.0 for He, C-Ne, P-Ar, Br, Kr, I, Xe, Rn and 1.0
// otherwise; z from the species when not given. Returns z.
int32_t SetDefaultBfactor(AtomRecord& atom, int32_t z = -1);

// Whole-array copies. An atom target of another size is released and, when
// the source holds atoms, rebuilt to its size; two empty arrays stay as
// they are (allocated or not). A bond target is resized without keep to
// the source's size and every bond copied.
void CopyAtomArray(const AtomArray& from, AtomArray& to);
void CopyBondArray(const BondArray& from, BondArray& to);

// Element letters of a label: its leading letters (at most two).
std::string LabelElementLetters(const std::string& label);

// Every atom whose label repeats an earlier one gets the element letters of
// its label followed by one more than the highest number already used with
// those letters. Returns the number of atoms renamed.
int RenameDuplicateLabels(AtomArray& atoms);

// The model of the core's shared structure arrays as records (atoms
// 1..AtomCount of Atomi).
void PackSharedAtoms(AtomArray& atoms);
// The bonds of the shared bond list.
void PackSharedBonds(BondArray& bonds);

// The records into the shared arrays (count, positions, codes, B, labels,
// anisotropic terms) and, when given, the bonds into their bond list.
void UnpackAtomsToShared(const AtomArray& atoms, const BondArray* bonds = nullptr);
// The shared model as records with its bonds (lengths from the cell).
void PackSharedAtomsWithBonds(AtomArray& atoms, BondArray& bonds);
inline void NoOperation() {}

// Copies the model into the core's shared structure arrays (Atomi), with
// the bond list rebuilt from the bonds. The arrays are sized for the new
// atom count; an empty atom array changes nothing.
void SyncMainModelToCore(const AtomArray& atoms, const BondArray& bonds);

} // namespace vek
