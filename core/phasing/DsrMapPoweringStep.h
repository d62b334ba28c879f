// One EDM step of the DSR with map powering: the weighted map of the
// current phases, the peak-based modification of heavy-atom structures, the
// map raised to a power at the middle step of a series (sign-preserving for
// neutron data), the low-density flip, the solvent envelope with its larger
// share of the grid, the truncation and inversion into new phases and
// moduli, and the weights after the inversion.
#pragma once

#include <cstdint>

#include "core/phasing/DsrState.h"

namespace vek {

// The first and second powers of an X-ray map at the powering step, from
// the heaviest atomic number Z, the low-resolution switch, the equivalent
// atom count, the cycle, the DSR run index, the size class, the structure
// being triclinic, the completeness and the effective resolution.
struct MapPowers {
    float p = 1.0f, q = 1.0f;
};
MapPowers XrayMapPowers(const DsrContext& ctx, int32_t cycle);
// The power of a neutron map: 1.3 up to 1.91 A, else 1.45.
// The r.m.s. deviation about the mean of a map of points values.
float RmsAboutMean(const float* map, int64_t points);

float NeutronMapPower(float effectiveResolution);

// The share of the grid kept under the solvent envelope (PercMap raised,
// never above 0.5; 0.05 at most at low resolution without heavy atoms).
float EnvelopePercMap(const DsrContext& ctx, float percMap);

// ρ^p for ρ >= 1e-8 (then ^q when cycleCount is not a multiple of 3 and
// ρ^p exceeds 50 r.m.s.), 0 below; rms: the r.m.s. deviation of the map.
void PowerXrayMap(float* map, int64_t points, float p, float q, float rms, int32_t cycleCount);
// sign(ρ) |ρ|^p at every point.
void PowerNeutronMap(float* map, int64_t points, float p);

// The step: target, the count of the phase set that keeps a weight; factor,
// the extrapolation factor; cc out, the reference-map correlation; stop in
// and out (polled when 0); status < 0 from a failed peak modification, or
// -1 when a part of the step is not available in this build (the solvent
// mask without its service, the sigmaA weights).
void Esalta_Mappa_Neutroni(DsrContext& ctx, int32_t target, float factor, float& cc, int32_t& stop, int32_t& status);

} // namespace vek
