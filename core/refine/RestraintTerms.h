// The restraint terms of the structure-factor refinement: the observed
// values of the restraint records (distances, angles, torsions, plane
// deviations, parameter sums) with their derivatives by the fractional
// coordinates, the rows they add to the normal equations, and the
// restraint summary of the listing.
//
// The evaluators work on the engine's copy of the model (SfAtom, atom
// numbers of the records from 1) and the orthogonalisation matrix of the
// cell; distances and angles are those of the Cartesian positions, which
// is the cell metric. A record whose geometry is degenerate (two atoms on
// one place, an angle of 0 or 180 degrees, collinear torsion atoms, a
// plane that cannot be fitted) adds no row: the row is skipped with a
// note, so the normal equations stay finite.
#pragma once

#include "core/refine/Restraints.h"
#include "core/refine/SfEngine.h"

#include <array>
#include <string>
#include <vector>

namespace vek {

using OrthMatrix = std::array<std::array<double, 3>, 3>; // fractional -> Cartesian

// d = |x(a) - x(b)| in A; dA, dB the derivatives by the fractional
// coordinates of a and b. false when the atoms coincide.
bool RestraintDistance(const std::array<double, 3>& a, const std::array<double, 3>& b, const OrthMatrix& orth, double& d,
                       std::array<double, 3>* dA = nullptr, std::array<double, 3>* dB = nullptr);

// The angle a1-a2-a3 at a2 in radians, with its derivatives (d[k] by the
// fractional coordinates of atom k). false when an arm has no length or the
// angle is 0 or 180 degrees (no derivative there).
bool RestraintAngle(const std::array<std::array<double, 3>, 3>& x, const OrthMatrix& orth, double& theta,
                    std::array<std::array<double, 3>, 3>* d = nullptr);

// The torsion angle P1-P2-P3-P4 in radians (-pi..pi; positive for a
// clockwise turn of the far bond seen along P2->P3), with its derivatives
// D[k] by the fractional coordinates of atom k. Collinear atoms give 0 and
// false.
bool MetricTorsion(const std::array<std::array<double, 3>, 4>& x, const OrthMatrix& orth, double& phi,
                   std::array<std::array<double, 3>, 4>* D = nullptr);

// The least-squares plane through the atoms: the Cartesian unit normal,
// and the signed deviation of each atom from the plane (A). false when
// fewer than three atoms are given or they lie on one line.
bool RestraintPlane(const std::vector<std::array<double, 3>>& x, const OrthMatrix& orth, std::array<double, 3>& normal,
                    std::vector<double>& deviation);

// The parameter column of an atom that a restraint code (1..15: x y z,
// B, b11 b12 b13 b22 b23 b33, occ, occ1..occ4) names; -1 none.
int RestraintCodeColumn(int code);

// The current sum of a sum record (starting at word p) over the atoms.
double RestraintSumValue(const RestraintListBlock& list, std::size_t p, const std::vector<SfAtom>& atoms);

// Rows a list adds to the normal equations (a plane one per atom; site and
// pair records none).
int RestraintRowCount(const RestraintListBlock& list);

// Adds the restraint rows to the packed upper triangle (map.count
// unknowns) and the right-hand side. goodnessOfFit W weights a row of
// sigma s by sqrt(W / s^2) (angles and torsions with s in radians); with
// restraintsOnly the weight is 1 (a limit row: 1 / s^2). A limit row
// restrains the weighted sum of the shifts of its atoms to zero (its
// residual is 0). Skipped rows add a note each; sumSquares receives the
// sum of the squared weighted residuals. Returns the rows added.
int AddRestraintTerms(const RestraintListBlock& list, const std::vector<SfAtom>& atoms, const OrthMatrix& orth,
                      const SfParamMap& map, double goodnessOfFit, bool restraintsOnly, std::vector<double>& matrix,
                      std::vector<double>& rhs, std::vector<std::string>* notes = nullptr, double* sumSquares = nullptr);

// The restraint summary of the listing: mode 0 (or less) the list as the
// directives gave it, 1 before and 2 after the refinement with the
// observed values against their targets. lines[i] is the directive line
// of record i + 1 (its label); labels the atoms' labels. Nothing when the
// list is empty.
void RestraintSummary(int mode, const RestraintListBlock& list, const std::vector<SfAtom>& atoms, const OrthMatrix& orth,
                      const std::vector<std::string>& lines, const std::vector<std::string>& labels);

} // namespace vek
