// Whole atom arrays: transforms between coordinate frames, single records
// from positions, labels numbered per species, and the carriage of an atom
// array into and out of the shared column arrays of the current model.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/model/BondArrays.h"
#include "core/model/ModelRecords.h"
#include "core/util/Matrix3.h"

namespace vek {

// Every atom's (X, Y, Z) becomes M (X, Y, Z); nothing else changes.
void TransformAtoms(AtomArray& atoms, const Mat3f& m);
void ApplyMatrixToAtoms(AtomArray& atoms, const Mat3f& m);
void ShiftAtoms(AtomArray& atoms, const Vec3f& v);
AtomRecord TransformedAtom(const AtomRecord& atom, const Mat3f& m);
// The atom with its coordinates taken through ModelCellMatrices.Frac.
AtomRecord AtomToFractional(const AtomRecord& atom);
// The default atom at p + v.
AtomRecord AtomAtOffset(const Vec3f& p, const Vec3f& v);
// Every coordinate within one rounding unit at 1.0 (1.1920929e-7).
bool SamePosition(const Vec3f& p, const Vec3f& q);

// Per-atom columns for PackAtomArray; a column left empty keeps the field.
struct AtomColumns {
    const std::vector<Vec3f>* Coordinates = nullptr; // its size is the atom count
    const std::vector<float>* Biso = nullptr;
    const std::vector<std::array<float, 6>>* Uaniso = nullptr;
    const std::vector<float>* SiteFactor = nullptr;
    const std::vector<float>* Occupancy = nullptr;
    const std::vector<int32_t>* SpeciesCode = nullptr;
    const std::vector<std::string>* Label = nullptr;
    const std::vector<float>* ZCode = nullptr;
};
// Resizes the atoms (keep) to the coordinate count and fills the columns given.
void PackAtomArray(AtomArray& atoms, const AtomColumns& columns);
// Atoms 1..model atom count into the shared arrays (not their anisotropic
// parameters); returns the count written (0 when not positive). Atoms
// beyond the array or the shared arrays' capacity are not written.
int UnpackAtomArray(const AtomArray& atoms);
// Site factors from the site symmetry, occupancy 1 and default B (when
// asked), ZCode from the species, labels numbered per species, and the
// atoms as the new model of the shared arrays. Returns the atom count.
int LoadAtomsIntoSharedArrays(AtomArray& atoms, bool setDefaultB = true, bool resetOccupancy = true);
// Labels of the species symbol and a running number per species ("Q" for
// an atom without species): C, O, C, peak, C -> C1, O1, C2, Q1, C3.
void NumberAtomLabels(AtomArray& atoms);
// Appends one atom and, when given, the new bonds as they are.
void AppendOneAtom(AtomArray& atoms, const AtomRecord& atom, BondArray* bonds = nullptr,
                   const BondArray* newBonds = nullptr);
// The triples of a, then those of b with both atoms raised by the offset.
void MergeTripleLists(IconnTable& out, const IconnTable& a, const IconnTable& b, int32_t offset);

} // namespace vek
