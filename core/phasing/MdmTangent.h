// The tangent cycles of the MDM procedure: the weighted cycles without
// held reflections, where a reflection that received a random starting
// weight may be taken below the threshold at a reduced weight until it has
// once been accepted normally ("anchored"), and where alpha is rescaled
// once a fifth of the reflections is anchored.
#pragma once

#include <cstdint>
#include <vector>

#include "core/phasing/TrialTangent.h"

namespace vek {

// The settings the cycles read: the MDM route, the effective size class,
// the form and pg switches, the test mode; and the alpha scale they leave
// (switch, scale, the anchor scale of each cycle, the alpha² of every
// reflection whose weight exceeds 1e-11).
struct MdmTangentStateBlock {
    int32_t UseMdm = 0;
    int32_t EffectiveSizeClass = 2;
    int32_t FormSwitch = 0;
    int32_t PgSwitch = 0;
    int32_t KnownStructure = 0;
    int32_t AlphaScaleSwitch = 0;
    float AlphaScale = 0;
    std::vector<float> AnchorScaleHistory;  // [cycle - 1]
    std::vector<float> AcceptedAlphaSq;     // [r - 1]
    int32_t LastCycleCount = 0;
    void Reset() { *this = MdmTangentStateBlock{}; }
};
extern MdmTangentStateBlock MdmTangentState;

// The alpha scale for an anchored share q with anchor scale s: 0 below
// 0.2 (switch off), 1.25 s below 0.65, 1.15 s below 0.8, else 1.1 s.
float MdmAlphaScale(float share, float s, int32_t& on);

// The cycles of trial `trial` over the first n entries of the phasing
// order (trial 0: no weak estimates and no anchor scale). The anchor flags
// are set.fixedFlags (or TrialTangentState's).
void MdmTangentCycles(TrialPhaseArrays& set, const RelationListView& lists, int32_t trial, int32_t n, int32_t scheme);

} // namespace vek
