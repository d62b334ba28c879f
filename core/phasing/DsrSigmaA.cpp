#include "core/phasing/DsrSigmaA.h"

#include <cmath>

#include "core/density/SigmaACycles.h"

namespace vek {

void DsrSigmaAInputs(const DsrContext& ctx) {
    const auto& S = ctx.Settings;
    auto& in = SigmaAInputs;
    in.SizeClass = S.SizeClass;
    in.ResolutionLimit = S.ResolutionLimit;
    in.HeaviestZ = S.HeaviestZ;
    in.EquivalentAtoms = static_cast<int32_t>(std::lround(S.EquivalentAtoms));
    if (S.ProteinFraction > 0) in.ProteinFraction = S.ProteinFraction;
    if (S.Completeness > 0) in.Coverage = S.Completeness;
    in.LowResolution = S.LowResolution;
    in.Cycle = ctx.DsrIteration;
    in.PreviousWeight = ctx.MeanWeight;
    in.P1 = 0;
}

} // namespace vek
