// Solvent envelope and enhancement fraction of the DEDM family.
#include "core/phasing/VldEnvelope.h"

#include <algorithm>

#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/density/SolventMask.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

float AdaptedEnhancementFraction(const EnvelopeAdaptInputs& in) {
    const float p = in.Fraction, L = in.ResolutionLimit, E = in.EffectiveResolution;
    float x = p;
    if (in.Solvent > 0.59f) {
        if (in.LowResolution == 0) return std::min(in.Completeness > 0.9f ? 2.0f * p : 1.5f * p, 0.5f);
        x = L > E ? 3.0f * p : p;
    } else if (L > E) {
        const float n = in.NominalResolution;
        const bool close = n > 0.0f && (E - n) / n < 0.1f;
        x = in.SizeCount > 3000 && close ? 3.0f * p : p;
        if (in.SizeClass == 4 && in.SecondSwitch == 0 && in.LowResolution == 0 && in.SizeCount > 1500)
            return std::min(2.0f * x, 0.5f);
    }
    float out = std::min(x, 0.5f);
    if (in.LowResolution == 1 && in.LastSpeciesZ < 20) out = std::min(out, 0.05f);
    return out;
}

void ApplyEnvelopeAndAdapt(EnvelopeAdaptInputs& in) {
    if (Mappa.MapCurrent.allocated() && Mappa.MapThird.allocated()) ApplySolventMask(Mappa.MapCurrent, Mappa.MapThird, 1, 0.0f);
    in.Fraction = AdaptedEnhancementFraction(in);
    if (ReflectionCounts.PhasesPresent == 1) WriteListing("ENVELOPE APPLICATO" + FormatF(in.Fraction, 7, 3));
}

} // namespace vek
