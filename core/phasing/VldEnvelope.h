// The solvent envelope applied to the map of a DEDM run and the adaptation
// of the enhancement fraction to the data.
#pragma once

#include <cstdint>

namespace vek {

// What the adaptation reads of the data and the run.
struct EnvelopeAdaptInputs {
    float Fraction = 0.025f;        // p: the enhancement fraction
    float Solvent = 0;              // s: the solvent fraction
    int32_t LowResolution = 0;      // F
    float ResolutionLimit = 0;      // L (Å)
    float EffectiveResolution = 0;  // E: nominal resolution / completeness^(1/3) (Å)
    float NominalResolution = 0;    // Å
    float Completeness = 1.0f;
    int32_t SizeCount = 0;          // size count of the structure
    int32_t SizeClass = 0;          // structure size class
    int32_t SecondSwitch = 0;
    int32_t LastSpeciesZ = 0;       // atomic number of the last species of the cell content
};

// The new enhancement fraction: larger with much solvent (twice at high
// completeness, 1.5 times otherwise) or coarse data, never above 0.5, and
// at most 0.05 for low-resolution data whose last species is lighter than
// calcium.
float AdaptedEnhancementFraction(const EnvelopeAdaptInputs& in);

// The solvent mask (the third map of Mappa) applied to the current map,
// then the adapted fraction into in.Fraction ("ENVELOPE APPLICATO" in test
// mode).
void ApplyEnvelopeAndAdapt(EnvelopeAdaptInputs& in);

} // namespace vek
