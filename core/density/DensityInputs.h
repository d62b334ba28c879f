// Values the density-modification routines read from blocks that do not
// carry them yet (the output level word of the reflection counts, the
// effective resolution of the phasing set-up, the solution quality of the
// phasing procedures), and the plane-parallel loop of the grid passes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <functional>

#include "core/util/WorkerPool.h"

namespace vek {

struct DensityInputsBlock {
    int32_t OutputLevel = 0;               // > 0 prints the envelope and mask tables; 4 the histogram rows
    float EffectiveResolution = 0;         // Å
    float FlipResolutionThreshold = 1.59f; // Å; solvent flipping above it
    float SolutionQuality = 0;             // of the phasing procedure that asks for an envelope
    int32_t PhaseSetCount = 0;             // reflections of the current phase set
    int32_t ReferencePhases = 0;           // reference-phase switch: > 0 in test mode
    int32_t FqTestMode = 0;                // Fq test mode of the EDM/DEDM cycles (0 clears it for size classes 1-3)
    std::string StructureName = "struct";  // names the files of the diagnostic streams
    int32_t DsrMacroCycle = 0;             // current macro-cycle of the direct-space refinement
    int32_t LeastSquaresStage = 0;         // 1 while the automatic diagonal least-squares cycles run
    int32_t CombinedData = 0;              // 1: the combined MTZ data of the phantom-derivative step
    int32_t WeightTrace = 0;               // >= 1: the "Occhio" lines of the Free Lunch weights
    void Reset() { *this = DensityInputsBlock{}; }
};
extern DensityInputsBlock DensityInputs;

// "<structure>_<unit>.txt": the file of the numbered diagnostic stream
// unit, beside the project (the structure name of the run, "struct" when
// blank).
std::string DiagnosticFileName(int unit);

// A numbered diagnostic stream of the density procedures, attached to the
// file "<structure>_<unit>.txt" of the working directory while the object
// lives (the file starts empty). Nothing in the system reads it back.
class DiagnosticStream {
public:
    explicit DiagnosticStream(int unit);
    ~DiagnosticStream();
    DiagnosticStream(const DiagnosticStream&) = delete;
    DiagnosticStream& operator=(const DiagnosticStream&) = delete;
    int unit() const { return unit_; }

private:
    int unit_;
    std::FILE* file_ = nullptr;
};

// Nearest integer, halves away from zero.
inline int32_t NearestInt(float x) { return static_cast<int32_t>(std::lround(x)); }

} // namespace vek
