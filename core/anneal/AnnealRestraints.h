// Geometry restraints of the annealing: distances between two atoms and
// angles at a middle atom (planes are read and kept but add nothing to
// the cost), read from the restraint texts of the RES and BOND_TO_RES
// directives, kept grouped by kind, and their flat-bottomed penalty on
// the working atoms.
#pragma once

#include "core/anneal/AnnealModel.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// Parses "atom atom [value [sigma [weight]]]" (2 atoms: distance, kind 1;
// 3 atoms: angle at the middle one, kind 2; 4 or more: plane, kind 3).
// Labels are matched without regard to case. A distance without a value
// takes the sum of the two elements' covalent radii, an angle 110 degrees,
// a plane 0.1 as its sigma. Answers 0, or 1 when the text is not a
// restraint (fewer than two atoms, an unknown label).
int ParseRestraintText(std::string_view text, const std::vector<AnnealAtom>& atoms, AnnealRestraint& record,
                       float defaultSigma = 0.01f, float defaultWeight = -1.0f);

// A copy of the record after the last record of its kind or a lower one.
void InsertRestraint(std::vector<AnnealRestraint>& list, const AnnealRestraint& record);

// The SymFlags of every angle restraint from the model's bonds: (1, 0, 1),
// a flag cleared where a bond joins its pair. A trace line per angle goes
// to the standard error.
void SetAngleSymFlags(std::vector<AnnealRestraint>& list, const std::vector<std::array<int32_t, 2>>& bonds);

// The symmetry image of atom position p (fractional) nearest to position
// q: over the operators and the lattice translations.
Vec3f NearestImage(const AnnealProblem& problem, const Vec3f& p, const Vec3f& q);

// Sum of the penalties of the distance and angle restraints on the
// working atoms (each restraint's Observed overwritten): a distance is the
// shortest from the first atom to a symmetry copy of the second (for an
// atom with itself, a copy other than itself); with target t, tolerance s
// and weight w the penalty is w (x - (t -/+ s))^2 outside t +/- s, 0 inside.
// An outer atom of an angle whose SymFlag is 1 is taken as its symmetry
// image nearest to the vertex.
float RestraintChiSquare(AnnealProblem& problem);

} // namespace vek
