// The anti-bump term of the annealing: atoms of a trial structure are kept
// from coming closer than a contact distance, also to symmetry copies.
// Restraints come from a table of element pairs (the dialog's rows); the
// cost is the sum over the contacts below the distance of the fourth power
// of the deficit in units of 0.3 Å.
#pragma once

#include "core/anneal/AnnealModel.h"

#include <cstdint>
#include <vector>

namespace vek {

// One pair of elements of the model: Kind 4 active, -4 not; the two atomic
// numbers; the contact distance before the scale (Å).
struct BumpPair {
    int32_t Kind = -4;
    int32_t Za = 0, Zb = 0;
    float Distance = 0;
};

// The contact distance of two atoms from their contact radii: the sum,
// times 0.9 for O-O and O-N.
float BumpPairDistance(int32_t za, int32_t zb, float ra, float rb);

// One entry per unordered pair (i <= j) of the elements in the order
// given, inactive, with the contact distance of their radii.
std::vector<BumpPair> BuildBumpPairTable(const std::vector<int32_t>& elements, const std::vector<float>& radii);

// Restraints for the atoms of the problem: for every active pair of the
// table every pair of atoms (i <= j, an atom with itself too) with one
// atom of each element, at the pair's distance times the scale; a pair
// inside one rigid group is marked so that its direct contact is not
// counted. The list is replaced.
void BumpsFromPairTable(AnnealProblem& problem, const std::vector<BumpPair>& table, float scale);

// The cost of the problem's restraints on its working atoms (each
// restraint's Observed overwritten): per operator of the group's general
// positions (no centring), the nearest lattice copy of the first atom's
// image to the second atom.
float AntiBumpCost(AnnealProblem& problem);

} // namespace vek

namespace vek {

// Restraints added (a pair met again replaces its restraint) for every
// pair of atoms i <= j with one atom of each element, at the distance of
// their contact radii (or distance when >= 0) times the scale.
void AddBumpsForElementPair(AnnealProblem& problem, int32_t za, int32_t zb, float scale, float distance = -1.0f);
// Restraints for every atom of group g1 with every atom of group g2 (from 1).
void AddBumpsBetweenGroups(AnnealProblem& problem, int32_t g1, int32_t g2, float scale, float distance = -1.0f);

// The BUMP directive's text: empty, the default set for C, N, O and S
// (their entries of the table activated); "frag i j [d]" the two groups;
// "El1 El2 [d]" the pair of elements (words naming no element of the model
// skipped), its table entries activated. Answers 0; 2 for a single "frag";
// 3 for group numbers outside the list or a wrong count of numbers; 1 for
// a distance that is no number (the restraints are still made).
int BumpDirective(std::string_view text, AnnealProblem& problem, std::vector<BumpPair>& table, float scale);

} // namespace vek
