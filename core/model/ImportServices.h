// Model services a structure import applies to what a reader returned:
// the centroid shift into the unit cell, the cell content rebuilt from the
// atoms' elements with the species codes against it, labels from species,
// a bond search against the bond-distance table, site multiplicities and the default
// displacement parameters.
#pragma once

#include <vector>

#include "core/crystal/CellContents.h"
#include "core/model/ModelRecords.h"
#include "core/util/Matrix3.h"

namespace vek {

// Fractional centroid c of the atoms; when a coordinate of c is below 0 or
// at least 1, every atom moves by mod(10 + c, 1) - c along that axis (a
// whole-cell translation). Returns the shift applied (0 for an empty set).
Vec3f AtomCentroid(AtomArray& atoms);

// Atomic number of an atom (its ZCode / 10000); 0 when none.
int AtomElementNumber(const AtomRecord& atom);

// The cell content of the atoms: one entry per element, ordered by atomic
// number, count = atoms of that element times the general positions of
// the current space group (when it has any), with the radiation of the
// crystal data. Empty for atoms without element.
ContentList ContentOfAtoms(const AtomArray& atoms);

// Species code (position in the list x 10000) of each atomic number; 0 when
// the list does not hold it.
void AssignSpeciesCodes(AtomArray& atoms, const std::vector<int>& elementNumbers, const ContentList& content);

// Every atom gets the symbol of its species in the content followed by the
// next serial number of that species ("Q" for species 0).
void LabelAtomsBySpecies(AtomArray& atoms, const ContentList& content);

// Site factor 1/n of every atom, n the order of the site group of its
// position in the current space group; with move, the atom is put exactly
// on the special position. A tolerance of 0 or more replaces the
// special-position tolerance for this call.
void SetSiteMultiplicity(AtomArray& atoms, bool move = true, float tolerance = -1.0f);

} // namespace vek
