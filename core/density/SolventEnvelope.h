// The solvent envelope: a mask on the grid of the current map that codes
// every grid point 100 (protein) or with the solvent code of the run,
// built from the figure-of-merit weighted observed map by truncation,
// smoothing over a sphere (in reciprocal space) and a density level that
// leaves the wanted protein fraction of the grid above it.
//
// Map values are V times the density (e/Å³); the envelope routines take
// 0.32 e/Å³ for solvent and 0.43 e/Å³ for protein.
#pragma once

#include <array>
#include <cstdint>

#include "core/data/Allocation.h"
#include "core/maps/FftBox.h"

namespace vek {

// Counts of the 500-bin histogram of the last envelope level; bins 1..500
// at [1..500].
struct EnvelopeHistogramBlock {
    std::array<int64_t, 501> Counts{};
    void Reset() { *this = EnvelopeHistogramBlock{}; }
};
extern EnvelopeHistogramBlock EnvelopeHistogram;

// The unique-reflection count the last EnvelopeRadius left.
extern int32_t EnvelopeUniqueCount;

// Number of symmetry-unique reflections that are not systematically absent
// up to the resolution d (Å).
int32_t GenerateUniqueReflections(float d);

// Radius (Å) of the smoothing sphere for the current data and phases.
float EnvelopeRadius(int32_t pattersonFlag);

// Reflections of the index box within the current resolution, one half of
// the plane l = 0 and the origin left out.
int32_t CountReflectionsInSphere();
// The same over the box of |h| <= trunc(a / t), |k| <= trunc(b / t),
// |l| <= trunc(c / t) (the routine above takes t = sqrt(0.5 / s2Max)).
int32_t CountReflectionsInSphere(float t);

// Mode 4: values below 0.32 V become 0.32 V, above 2 V become 2 V; the
// kept counter of MapLevels (PointsAboveLevel) counts the points changed.
// Mode 2: values <= 0 become 0 (PointsZeroed), the others are kept
// (PointsAboveLevel).
void TruncateEnvelopeMap(Grid3& map, int32_t mode);

// Replaces map by its local mean over spheres of radius R (weight
// 1 - (r/R)^2): forward transform into the Mappa box, every coefficient
// within the index limits and with 4 s^2 <= limit (Å^-2) multiplied by the
// sphere transform G and by 1/(nx ny nz), the others cleared, F(000) of
// EdmControl at the origin, back into map.
void SmoothEnvelopeMap(int32_t nx, int32_t ny, int32_t nz, float limit, float radius, Grid3& map, FftPlanPair& plans);
// G of one reflection for the sphere radius R (Å) and s = sin theta/lambda.
float SphereWeightTransform(float radius, float s);

// Statistics of map into MapLevels, the 500-bin histogram, and the level
// (centre of the bin) at which the count from the top reaches w
// (DensityLevelPos; unchanged when never reached) and the one for count 0
// (DensityLevelNeg).
void EnvelopeMaskLevel(const Grid3& map, int64_t w);

// Every point above level becomes 100 and is counted, every other one
// becomes solventCode. Returns the protein count.
int64_t ThresholdEnvelope(Grid3& map, float level, float solventCode);

// The parameter table of the envelope builders (output level > 0).
void WriteEnvelopeTable(float radius, float fraction, float resolution, float level, int64_t count);

// The envelope of the Patterson in the current map (Mappa.MapCurrent):
// copied into the envelope mask array, its values <= 0 cleared, smoothed
// over spheres of the radius and written as map number 33, with its table.
// No threshold: the array keeps the smoothed, non-negative Patterson.
void BuildPattersonEnvelope(float radius);

// The envelope of the current phases in the envelope mask array
// (Mappa.MapThird): n reflections of Riflessi, weighted by their figures
// of merit; EdmControl.EnvelopeSphereRadius takes the caller's radius. A
// non-zero pattersonFlag builds the Patterson envelope instead.
void BuildSolventEnvelope(int32_t n, int32_t pattersonFlag, float radius);

} // namespace vek
