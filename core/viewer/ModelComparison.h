// Comparison of two models of one structure: model 1 brought to model 2's
// origin and hand through the phases calculated from both, each model-1
// atom moved to its symmetry image nearest to a model-2 atom, and the
// pairs closer than a limit.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/model/ModelRecords.h"

namespace vek {

struct ModelComparison {
    int32_t PartnerCount = 0;       // distinct model-2 atoms with a partner
    float DistanceLimit = 0;        // Å
    float MeanPairDistance = 0;     // over the first PartnerCount pairs
    float RmsNearestDistance = 0;   // over every model-1 atom, paired or not
    std::vector<int32_t> Atom1, Atom2; // pairs: model-1 and model-2 atom numbers (from 1)
    std::vector<float> PairDistance;
    float MeanPhaseError = 0;       // degrees
    int32_t ReflectionsUsed = 0;
    std::array<float, 3> OriginShift{};
    float Hand = 1;
    AtomArray AlignedAtoms1;        // model 1 after alignment and image moves
    AtomArray Atoms2;               // copy of model 2
    int32_t PairCount = 0;
};
extern ModelComparison LastModelComparison;

// The comparison (limit 0.6 Å by default); a report on the unit when it is
// above 0.
void MatchModelAtoms(const AtomArray& model1, const AtomArray& model2, float limit = 0.6f, int unit = -1,
                     ModelComparison* result = nullptr);
// Model slot 1 against model slot n, kept as LastModelComparison too.
void RunModelComparison(ModelComparison& result, float limit, int n);

struct ComparisonSummary {
    int32_t PairCount = 0, PartnerCount = 0, Atoms1 = 0, Atoms2 = 0;
    float Limit = 0, MeanPairDistance = 0, RmsNearestDistance = 0, MeanPhaseError = 0;
    int32_t Reflections = 0;
};
ComparisonSummary GetComparisonSummary(float limit, int n);
// The pairs, the aligned model-1 atoms, the model-2 atoms and the origin
// shift followed by the hand.
void GetComparisonPairs(float limit, std::vector<int32_t>& atom1, std::vector<int32_t>& atom2, std::vector<float>& distance,
                        AtomArray& aligned1, AtomArray& atoms2, std::array<float, 4>& shiftAndHand, int n);

// The origin shift s and hand h (+1 or -1) that carry model 1 onto model
// 2 (x2 = h (x1 + s)), from their phases on the reflections to 1.7 Å; shift
// 0 and hand +1 without reflections. The mean phase error and the number of
// reflections come back too.
void PhaseAlignment(const AtomArray& model1, const AtomArray& model2, std::array<float, 3>& shift, float& hand,
                    float& phaseError, int32_t& reflections);


} // namespace vek
