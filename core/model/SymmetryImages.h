// Symmetry codes, atom-image lists and the symmetry images and coordinate
// transforms of atom records.
//
// A symmetry code packs an operator n of the current space group (its
// general positions, 1 the identity) and a lattice translation t added
// after it: n x 1000 + (tx + 5) x 100 + (ty + 5) x 10 + (tz + 5), each
// component in -5..+4; 1555 is the identity.
#pragma once

#include <array>

#include "core/model/ModelRecords.h"
#include "core/util/Matrix3.h"

namespace vek {

using Translation3 = std::array<int32_t, 3>;

int32_t SymmetryCode(int32_t n, const Translation3& t);
Translation3 SymmetryTranslation(int32_t code);
int32_t SymmetryOperatorOf(int32_t code);
int32_t ShiftSymmetryCode(int32_t code, const Translation3& shift);
// Lowest and highest translation component per axis over the codes (both
// zero for no codes).
void SymmetryTranslationRange(const std::vector<int32_t>& codes, Translation3& lowest, Translation3& highest);

// True when an entry has the image's atom and symmetry code (the operator
// number is not compared).
bool ImageInList(const AtomImage& image, const AtomImageArray& list);
inline int CountAtomImages(const AtomImageArray& list) { return static_cast<int>(list.size()); }
void CopyAtomImageArray(AtomImageArray& target, const AtomImageArray& source);
// Drops the images of atoms whose flag (one per atom of the asymmetric
// unit) is not positive and renumbers the rest. An atom number outside
// the flags counts as not kept.
void PruneAtomImages(AtomImageArray& list, const std::vector<int32_t>& keep);
// Drops the entries with operator number 0.
void DropDeletedImages(AtomImageArray& list);
// U of every anisotropic atom (U11 > 0) becomes R U Rᵀ with R the rotation
// of its image's operator.
void RotateAnisoToImages(AtomArray& atoms, const AtomImageArray& images);
// Every bond of the asymmetric unit between every pair of expanded atoms
// that are images of its two ends with the same symmetry code, in the
// order bond, first atom, second atom; (p, q, length, 0.3, 0). The output
// is unchanged when there are no atoms or no bonds.
void ExpandBondsToImages(const AtomArray& atoms, const AtomImageArray& images, const BondArray& asymBonds,
                         BondArray& out);

// ---- expanded models ----
// n entries (k, 1, 1555).
void InitSymmetryAtomList(AtomImageArray& images, int n);
// A copy of the structure with the identity image of every atom.
void InitExpandedModel(const AtomArray& atoms, const BondArray& bonds, AtomArray& targetAtoms, BondArray& targetBonds,
                       AtomImageArray& images);
// Appends the copies of all atoms (no list) or of the listed atoms under
// the real operator op (number p) and the lattice shift, with the bonds
// among them and their images (source atom, p, code of p and the shift).
void AppendSymmetryCopy(AtomArray& atoms, BondArray& bonds, AtomImageArray& images, int32_t p,
                        const std::array<float, 12>& op, const Translation3& shift,
                        const std::vector<int32_t>* list = nullptr);
inline BondRecord ShiftBondAtoms(const BondRecord& b, int32_t offset) {
    BondRecord r = b;
    r.Atom1 += offset;
    r.Atom2 += offset;
    return r;
}
inline bool SameAtomPair(const BondRecord& a, const BondRecord& b) {
    return (a.Atom1 == b.Atom1 && a.Atom2 == b.Atom2) || (a.Atom1 == b.Atom2 && a.Atom2 == b.Atom1);
}
// Three uniform random coordinates in [0, 1) for every atom.
void RandomAtomPositions(AtomArray& atoms);

// The orthogonalisation (fractional to Å) and fractionalisation matrices
// of the structure being edited.
struct ModelCellMatricesBlock {
    Mat3f Orth = Mat3f::Identity();
    Mat3f Frac = Mat3f::Identity();
    void Reset() { *this = ModelCellMatricesBlock{}; }
};
extern ModelCellMatricesBlock ModelCellMatrices;

// A real operator: columns 1-3 a matrix, column 4 a translation.
using RealOperator = std::array<float, 12>;

void ApplySymmetryToAtoms(int32_t n, AtomArray& atoms);
AtomArray SymmetryImageOfAtoms(int32_t n, const AtomArray& atoms);
AtomRecord SymmetryImageOfAtom(int32_t n, const AtomRecord& atom);
Vec3f SymmetryImageOfPoint(int32_t n, const Vec3f& x);
void ApplyOperatorToAtoms(AtomArray& atoms, const RealOperator& m);
void ApplyOperatorToPoint(Vec3f& x, const RealOperator& m);
// A rigid rotation of the atoms about their Cartesian centroid, the
// rotation from (u1, u2, u3) by RotationFromUniform.
void RotateAtomsRandomly(AtomArray& atoms, float u1, float u2, float u3);

} // namespace vek
