// Bonds from the bond-distance table: the test of one pair, the bonds of
// an atom array or between two arrays, the range that fits a distance and
// nominal lengths. Positions are Cartesian (Å) unless a routine says
// otherwise.
#pragma once

#include <vector>

#include "core/model/ModelRecords.h"
#include "core/util/Matrix3.h"

namespace vek {

// (i, j, d, 0.3, 0) when d lies in a range of the pair (range 1, then 2
// and 3 while their maximum is positive; the ends widened by tmin and
// tmax); the default bond otherwise, and without a range 1.
BondRecord TestBond(int32_t i, int32_t j, const Vec3f& pi, const Vec3f& pj, int zi, int zj, float tmin, float tmax);
// Every bonded pair (a of A, b of B), atom numbers local to each array.
void BondsBetweenAtomSets(const AtomArray& a, const AtomArray& b, BondArray& out);
// The range of the pair holding d whose nominal length lies closest to d
// (0 when none), with that length and |length - d|.
void BondRangeForDistance(int z1, int z2, float d, int& range, float& length, float& deviation);
// The range (1-3) whose nominal length lies nearest the bond's length;
// 1 when none holds it.
int BondRangeOfBond(const BondRecord& bond, int z1, int z2);
// The bond's length within tol of the nominal length of range k (false
// for k > 3 or no range).
bool BondFitsRange(const BondRecord& bond, int k, int z1, int z2, float tol);
// Every bond's length from the fractional positions through the metric.
void RecomputeBondLengths(const AtomArray& atoms, BondArray& bonds, const Mat3f& g);
void MatchBondRange(const AtomRecord& a, const AtomRecord& b, int* range = nullptr, float* length = nullptr,
                    float* deviation = nullptr);
// Nominal length of range 1, or the sum of the two bond radii.
double EstimateBondLength(int z1, int z2);
double EstimateBondLengthOfAtoms(const AtomRecord& a, const AtomRecord& b);
// Pairs of fractional atoms whose metric distance in the current cell lies
// within tol of L (optionally of the elements z1, z2), as bonds.
void BondsOfLength(const AtomArray& atoms, float length, BondArray& out, float tol = 0.3f, int z1 = -1, int z2 = -1);
int IsolatedAtomHybridisation(int32_t p, const BondArray& bonds, int z);

// The bonds of a Cartesian atom array from the table. Pairs tested: all
// (no list); each listed atom with every atom not listed before it
// (mode 1); or pairs in one group or with an atom of group < 1 (other
// modes, list = group of every atom). Bonds come in the order of the pairs
// tested; a single atom leaves the bonds alone.
// With checkAngles the bonds at small angles are deleted afterwards
// (DeleteBondsAtSmallAngles with angleLimit and verbosity).
void BondsFromDistanceTable(const AtomArray& atoms, BondArray& bonds, float tmin = 0.0f, float tmax = 0.0f,
                            const std::vector<int32_t>* list = nullptr, int mode = 1, bool checkAngles = false,
                            float angleLimit = 55.0f, int verbosity = 0);
// The same with the atomic number of every atom given (z[i] of atom i + 1).
void BondsFromDistanceTable(const AtomArray& atoms, const std::vector<int>& z, BondArray& bonds, float tmin = 0.0f,
                            float tmax = 0.0f, const std::vector<int32_t>* list = nullptr, int mode = 1,
                            bool checkAngles = false, float angleLimit = 55.0f, int verbosity = 0);

} // namespace vek
