// The reference comparisons of the test mode as the least-squares core and
// the ligand procedure call them (LsqCoreHooks): the current phases of
// Riflessi against its reference phases, and the current model against the
// reference structure.
#pragma once

#include <cstdint>

namespace vek {

// Mean and weighted mean phase error of the current phases of reflections
// 1..n (at most the stored ones) against the reference phases, with the
// current weights; mode as PhaseErrorVsReference (0 quiet, otherwise the
// result line headed by label on the listing). Both results 0 when the
// comparison does not apply.
void CurrentPhaseErrorVsReference(int label, int n, int mode, float& mpe, float& wmpe);

// Sets LsqCoreHooks.PhaseErrorVsReference and CompareWithReferenceStructure.
void InstallReferenceComparisonHooks();

} // namespace vek
