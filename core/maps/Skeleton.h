// Skeletons of a density map: the map's levels above a base density, thinned
// to one-point-wide ridges (the level map of the Skeleton set).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// Parameters of the skeleton; the difference-EDM set-up gives them values.
struct SkeletonParametersBlock {
    int32_t MinimumMainChain = 5; // 0: from the fragment-size histogram
    int32_t SparePoints = 0;
    int32_t ReadBones = 0;        // 1: read the bones file first
    float BaseFactor = 1.5f;      // base = mean + BaseFactor x sigma
    float IncrementFactor = 0.5f; // level step = IncrementFactor x sigma
    std::string BonesFile;        // read first when ReadBones is 1
    // Selection word of the reflection counts: non-zero selects side-chain
    // points too; positive stops after the selection.
    int32_t SelectionFlag = 0;
    void Reset() { *this = SkeletonParametersBlock{}; }
};
extern SkeletonParametersBlock SkeletonParameters;

// Levels of the normalised map (nx x ny x nz, x fastest) into
// Skeleton.SkeletonGrid (allocated here when missing): 0 below the base,
// then one more per level step; the faces of the box are cleared and
// levels 1..10 are thinned. The block of densities (divided by the cell
// volume) and the point counts go to the listing. Returns the points left.
int64_t ThinDensityLevels(int32_t nx, int32_t ny, int32_t nz, float maximum, float minimum, float mean, float sigma,
                          const float* map);

// Bones of the skeleton: Cartesian points (Å) with their classes (3 main
// chain, 2 side chain, 1 left-over, 4 spare part) and the chain list
// (2 p starts a chain at point p, 2 p + 1 continues it to point p; points
// from 1).
struct BonesBlock {
    static constexpr std::size_t kMaxPoints = 50000;
    static constexpr std::size_t kMaxChainEntries = 100000;
    std::vector<Vec3f> Point;
    std::vector<int32_t> Class;
    std::vector<int32_t> Chain;
    // Rows (x, y, z, code) of a bones file.
    std::vector<std::array<float, 4>> FilePoints;
    void Reset() { *this = BonesBlock{}; }
};
extern BonesBlock Bones;

// Traces the level map of ThinDensityLevels into Bones: every fragment is
// followed from its first point to the neighbour of highest level, branch
// points restarting chains; then the fragment-size histogram, and the
// chains of at least the minimum main-chain length (from the histogram when
// the parameter is 0) become main chain (3), the others side chain (2).
// Returns 0; -1 after "Sorry, Not Enough connectivity found" (a minimum
// length of 1); -2 after an "Error:****" line when the bones or the chain
// list would pass their limits. The level map is used up.
int32_t TraceSkeletonBones(int32_t nx, int32_t ny, int32_t nz);

// The skeleton of a map on MapGrid (x fastest): the map normalised to mean 0
// and sigma 1, its levels thinned and traced, the main-chain points (with
// the side chain under the selection flag) selected into Bones.FilePoints
// rows, and the skeleton written as "<job>_skeleton.pdb". Returns 0 or the
// negative status of the failing step.
int32_t SkeletoniseMap(const float* map);

// Re-orders the chain-list entries of one fragment (from entry first to
// the end of the list) so that the longest path from its first point is
// one chain and every branch follows as a chain of its own, started again
// at its branch point, in the order the paths meet them (the longer of two
// branches at one point first, ties in traced order).
void SearchBranches(std::vector<int32_t>& chain, std::size_t first);

// Reads the points (SKEL_ATOM_XYZ block, 3f10.3 in Å) and their codes
// (SKEL_ATOM_BONE block, 35i2) of a bones file into Bones.FilePoints and
// lists the counts per code. Returns 0, or -1 after a listing line when
// the file cannot be read; at most 100000 points are kept.
int32_t ReadBonesFile(const std::string& fileName);

// Writes the main-chain points of Bones (class 3) as a PDB file in P 1 with
// the cell, the scale matrix and a CONNECT record per chain step between
// two main-chain points. Returns 0, or -1 after "Open error in PDB file".
int32_t WriteSkeletonPdb(const std::string& fileName);

} // namespace vek
