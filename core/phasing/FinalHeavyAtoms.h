// The close of an ab-initio run of a large structure: the heavy atoms of
// the best phase set located on its map and written as a PDB file, the
// final EDM recycling of its phases, and both files on the files-produced
// page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vek {

struct FinalHeavyAtomsHooksBlock {
    // The final EDM/DEDM refinement (mode, status); unset: the EDM procedure
    // of the density module with no GUI around it.
    std::function<void(int32_t mode, int32_t& status)> FinalEdmRefinement;
    // Stores the EDM-refined phases of the trial in the MTZ file named in
    // LineBuffers.line(2) (trial, status); unset: the MTZ writer of the
    // reflection module.
    std::function<void(int32_t trial, int32_t& status)> StoreEdmPhases;
    // The program's version text for the PDB title.
    std::string VersionText;
    void Reset() { *this = FinalHeavyAtomsHooksBlock{}; }
};
extern FinalHeavyAtomsHooksBlock FinalHeavyAtomsHooks;

// What the last call found: the trial of the best set and the heavy atoms
// written (0 when none).
struct FinalHeavyAtomsResultBlock {
    int32_t Trial = 0;
    int32_t HeavyAtoms = 0;
    std::string PdbFile;
    // The MTZ file of the EDM-refined phases (empty until written).
    std::string MtzFile;
    void Reset() { *this = FinalHeavyAtomsResultBlock{}; }
};
extern FinalHeavyAtomsResultBlock FinalHeavyAtomsResult;

// status: the run status; failures of the PDB file, the EDM procedure and
// the MTZ storage are left in it (below 0), the call goes on. Without a
// stored phase set nothing is done.
void FinalHeavyAtomsAndEdm(int32_t& status);

} // namespace vek
