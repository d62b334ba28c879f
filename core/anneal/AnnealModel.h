// The annealing model: the atoms the optimiser moves (rigid groups with
// their translations and orientations, single-atom shifts, thermal
// factors), the reflections inside the resolution limit, the table of
// refined parameters built from the model's refine codes, and the cost
// of a parameter vector (agreement of calculated and observed data) with
// the incremental structure factors of the atoms one parameter moves.
#pragma once

#include "core/anneal/AnnealEngine.h"
#include "core/anneal/BondRotations.h"
#include "core/model/DofGroups.h"
#include "core/util/Matrix3.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vek {

struct AnnealAtom {
    Vec3f Position{0, 0, 0}; // fractional
    float Biso = 3.0f;
    float Occupancy = 1.0f;
    float SiteFactor = 1.0f; // the occupancy correction's factor (1: alone on its site)
    int32_t AtomicNumber = 6;
    int32_t Species = 0;     // species of the crystal data (its scattering at the run's radiation); 0: by AtomicNumber
    std::string Label;
    int32_t RefineB = 0;     // > 0: B refined (then the parameter number)
    std::array<int32_t, 3> ShiftFlags{}; // > 0: Cartesian shift refined (then the parameter number)
};

struct AnnealReflection {
    std::array<int32_t, 3> Hkl{};
    float S2 = 0;   // (sin theta / lambda)^2
    float Fobs = 0;
};

// One symmetry operator of the group's general positions.
struct AnnealOperator {
    Mat3f R = Mat3f::Identity();
    Vec3f T{0, 0, 0};
};

// An anti-bump restraint: atoms A and B (from 1), Grouped when both lie in
// one rigid group, the contact distance, 0.3 and the distance last seen.
struct BumpRestraint {
    int32_t A = 0, B = 0;
    bool Grouped = false;
    float Expected = 0, Sigma = 0.3f, Observed = 0;
};

// A geometry restraint: Kind 1 distance (2 atoms), 2 angle at the middle
// atom (3 atoms, degrees), 3 plane (4 or more atoms, Sigma its tolerance).
// An angle's SymFlags: 1 where the pair of atoms 1-2 (flag 1) or 2-3
// (flag 3) is not bonded in the model, so that the outer atom is measured
// as its symmetry image nearest to the vertex.
struct AnnealRestraint {
    int32_t Kind = 0;
    std::vector<int32_t> Atoms; // from 1
    float Expected = 0, Sigma = 0, Weight = 1.0f, Observed = 0;
    std::array<int32_t, 3> SymFlags{0, 0, 0};
};

struct AnnealProblem {
    Mat3f Orth = Mat3f::Identity(), Frac = Mat3f::Identity();
    std::vector<AnnealOperator> Operators;
    int32_t PrimitiveOperators = 0;        // the first operators without centring (0: all)
    std::vector<BumpRestraint> Bumps;      // anti-bump restraints; empty: no term
    float BumpWeight = 1.0f;
    std::vector<AnnealRestraint> Restraints; // geometry restraints; empty: no term
    // The dynamical occupancy correction: mode 0 off, 1 all atoms, 2 the
    // atoms of DocAtoms (from 1, ascending).
    int32_t DocMode = 0;
    std::vector<int32_t> DocAtoms;
    std::vector<AnnealAtom> StartingAtoms; // every build starts here
    std::vector<AnnealAtom> Atoms;         // the model of the last build
    std::vector<DofGroup> Groups;
    std::vector<BondRotation> Rotations;   // turned in list order after the groups moved
    float MaxAtomShift = 0.5f;             // Å
    std::vector<AnnealReflection> Reflections;
    int32_t CostFunction = 1;              // 1 R on F, 2 R on I
    float CostNormaliser = 1.0f;
    // Structure-factor terms per atom and reflection (A, B: atom j at
    // j * reflections) and the terms saved before a trial move.
    std::vector<float> TermA, TermB, SavedA, SavedB;
    std::vector<int32_t> SavedAtoms;
    // Scattering factor of each atomic number at every reflection.
    std::map<int32_t, std::vector<float>> ScatteringTable;
};

// A rigid group of the listed atoms (from 1) with its translations free,
// its orientations free when it holds more than one atom, the whole cell
// as its box and the whole orientation range (the groups of the model's
// fragments come from SetupFragmentDofs in the same form).
DofGroup FreeGroup(const std::vector<int32_t>& atoms);
// "List of fragments" on the listing: per group its number, the number of
// its free degrees of freedom and its atoms' labels joined by commas (cut
// after the last comma within 100 characters, then "...").
void ListGroupDofs(const DofGroupList& groups, const std::vector<std::string>& labels);

// The general positions of the current space group (with the inversion
// and the centring vectors) and the cell matrices of the model.
void AnnealOperatorsFromSymmetry(AnnealProblem& problem);

// The refined-parameter table: thermal factors, then per group its
// translations (periodic across the cell unless the box is restricted)
// and orientations, then the refined bond rotations (in whole turns from
// the set-up angle: -0.5..0.5 periodic for a full range, else the range
// about the set-up angle), then the atom shifts; every positive code becomes
// the number of its parameter. Steps start at 1.
void PrepareAnnealParameters(AnnealProblem& problem, std::vector<SaParameter>& parameters);

// The working atoms from the starting atoms and the parameter values.
void BuildModelFromParameters(AnnealProblem& problem, const std::vector<float>& values);

// Turns the rotation's moving atoms of the working atoms by the angle
// (radians) about the line from its first to its second axis atom.
void TurnAboutBond(AnnealProblem& problem, const BondRotation& rotation, float angle);

// The structure-factor terms of the listed atoms (all when empty).
void RenewAtomTerms(AnnealProblem& problem, const std::vector<int32_t>& atoms);

// The agreement term of the current terms: 1 sqrt(sum (Fo - k Fc)^2) and
// 2 sqrt(sum |Io - k Ic|) over the normaliser; R on F (sum |Fo - k Fc| /
// sum Fo) for the report.
float AgreementTerm(const AnnealProblem& problem);
float AmplitudeR(const AnnealProblem& problem);

// The cost routines the optimiser calls: the model built, the terms of
// the atoms of the changed parameter renewed (all for 0), the agreement.
// Accept keeps the new terms, Reject puts the saved ones back.
SaCallbacks AnnealCallbacks(AnnealProblem& problem, const std::vector<SaParameter>& parameters);

// The normaliser that makes the agreement an index in percent: sqrt(sum
// Fo^2) / 100 (cost 1) or sum Fo^2 / 100 (cost 2).
void SetCostNormaliser(AnnealProblem& problem);

// R.m.s. distance (Å) between the working atoms and reference positions
// (fractional, one per atom).
float RmsDeviation(const AnnealProblem& problem, const std::vector<Vec3f>& reference);

} // namespace vek

namespace vek {

// A random starting model: every group with a free translation takes a
// centroid drawn in its box (all three coordinates drawn), every group
// with a free orientation is turned at random about its centroid (per
// group the three position numbers, then the three orientation numbers),
// then every refined bond rotation turns its atoms by a random angle. The
// starting atoms take the new positions.
void PlaceFragmentsRandomly(AnnealProblem& problem, SaRandom& random);

} // namespace vek
