// The working data moved to P 1 (one operator, no centre of symmetry, the
// P 1 expansion of the reflections, a number of strong reflections chosen
// from the atoms in the cell) and back to the true space group with its
// counts and reflection store.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/phasing/TangentAlphas.h"

namespace vek {

struct SymmetryDataBlock;
struct SymmetryMatricesBlock;

struct P1StateBlock {
    int32_t P1Working = 0;
    // The true space group while P 1 is in force.
    std::shared_ptr<SymmetryDataBlock> SavedSymmetry;
    std::shared_ptr<SymmetryMatricesBlock> SavedMatrices;
    int32_t SavedWorkingReflectionCount = 0;
    int32_t SavedNumbgen = 0, SavedNreflDim = 0, SavedStored = 0, SavedNrefl = 0, SavedNstr = 0;
    float SavedAtomsPerAsymUnit = 0;
    int32_t SavedExpectedAtomCount = 0;
    // The saved counts of the true group: a step in P 1 that saves its own
    // counts (a random reference run) must not leave them to the reloads
    // of the true group, which would expand the P 1 list once more.
    ReflectionCountsBackupBlock SavedCountsBackup;
    // The state of either group.
    float AtomsPerAsymUnit = 0;
    int32_t ExpectedAtomCount = 0;
    int32_t ReloadStrongLimit = 0;
    // Alpha² of the tangent formula in the P 1 state.
    std::array<float, MaxStrongReflections> AlphaSqP1{};
    // Observed reflections of the true group (by the sigma cut).
    std::vector<int32_t> ObservedList;
    int32_t ObservedCount = 0;
    // Switches: sigma cut ("nosi" sets 0), the cut in tenths of sigma.
    int32_t SigmaCutSwitch = 1;
    int32_t SigmaCutSetting = 0;
    void Reset() { *this = P1StateBlock{}; }
};
extern P1StateBlock P1State;

// Strong reflections of the P 1 state for x atoms per primitive cell.
int32_t P1StrongCount(float atomsPerPrimitiveCell);

// Into P 1; status -1 (nothing changed) when the data are already there.
void SwitchToP1(int32_t& status);
// The observed reflections of the true group (P1State.ObservedList): every
// reflection (count 0) without a sigma cut, with electron data or a
// substructure; else those with F above the cut times sigma(F).
void SelectObservedReflections();
// Mode 1 as SwitchToP1; any other mode back to the true space group.
void P1Switch(int32_t mode, int32_t& status);

} // namespace vek
