// Test mode: the mean phase error of a phase set against the reference
// phases, over the permitted origin shifts and both hands (a Fourier search
// of the origin along free directions in polar groups).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

struct PhaseErrorResultBlock {
    float MeanPhaseError = 0.0f;
    float WeightedPhaseError = 0.0f;
    std::array<float, 3> OriginShift{};
    float HandSign = 1.0f;
    std::array<float, 3> OtherHandShift{};
    int32_t ComparedReflections = 0;
    float ComparedWeight = 0.0f;
    std::array<float, 2> HandMeanError{};
    std::array<float, 2> HandWeightedError{};
    std::array<std::array<float, 3>, 2> HandShift{};
    float BestErrorSoFar = 9999.0f;
    float BestTrialSoFar = 0.0f;
    void Reset() { *this = PhaseErrorResultBlock{}; }
};
extern PhaseErrorResultBlock PhaseErrorResult;

// The 780-character line of the comparison.
extern std::string LineText;

// Switches of the comparison owned by the phasing run.
struct PhaseComparisonSwitchesBlock {
    int32_t ReferenceComparison = 1; // 0: the phasing directives turned it off
    int32_t Timing = 0;              // 1: every comparison is skipped
    int32_t RandomTracking = 0;      // 1 while the random-perturbation trials run
    int32_t ModelCompletion = 0;     // 1 during the model completion of molecular replacement
    void Reset() { *this = PhaseComparisonSwitchesBlock{}; }
};
extern PhaseComparisonSwitchesBlock PhaseComparisonSwitches;

// Each array starts with reflection 1 (reflection i at element i - 1; its
// h, k, l at 3 (i - 1) .. 3 (i - 1) + 2), as the columns of Riflessi lie.
// Reflections first + 1 .. last with a weight above 0 are compared.
void PhaseErrorVsReference(int label, const int32_t* codes, const int32_t* hkl, const int32_t* phases,
                           const int32_t* refPhases, int last, int first, const float* weights, int mode);
void PhaseErrorVsReferenceDirect(const int32_t* codes, const int32_t* hkl, const int32_t* phases,
                                 const int32_t* refPhases, int last, int first, const float* weights, int label,
                                 int mode);
// shiftAndHand: the origin shift, then the hand.
void PhaseErrorStatistics(const int32_t* hkl, const int32_t* codes, const int32_t* phases, const int32_t* refPhases,
                          int last, int firstReflection, int ignored, const float* weights, float& meanError,
                          float& weightedError, int& count, std::array<float, 4>& shiftAndHand);

struct PhaseListEntry {
    int32_t h = 0, k = 0, l = 0;
    int32_t phase = 0;
};
void ComparePhaseLists(const std::vector<PhaseListEntry>& listA, const std::vector<PhaseListEntry>& listB);

} // namespace vek

namespace vek {

// Mean phase errors by classes of a key (the caller's weights as a rule),
// at the origin and hand of the latest comparison, with cumulative columns
// from the top class down. request < 0 nothing; 0 runs the comparison
// first; > 0 uses the latest; set to 0 after the table is printed.
void PherrDisNew(const std::string& title, const float* key, const int32_t* hkl, const int32_t* codes, int last,
                 int first, const int32_t* phases, const int32_t* refPhases, const float* weights, int classes,
                 float upper, int& request);
// The target distribution of the Free Lunch weights: the class count C,
// the reflections kept K, the class limits L(0..C) and the target count of
// each class (1..C).
struct FreeLunchTargetsBlock {
    int ClassCount = 0;
    int KeptCount = 0;
    std::vector<float> Limit;
    std::vector<int> Target;
    void Reset() { *this = FreeLunchTargetsBlock{}; }
};
extern FreeLunchTargetsBlock FreeLunchTargets;
// The Free Lunch form: the fixed limits 0.1, 0.2, ... (from the smallest
// key to one decimal when it is not negative); after the tables the keys
// are reshaped to FreeLunchTargets, from class C down to class 3, and
// every key beyond the K largest becomes 0.
void PherrDisFreeLunch(const std::string& title, float* key, const int32_t* hkl, const int32_t* codes, int last,
                       int first, const int32_t* phases, const int32_t* refPhases, const float* weights, int classes,
                       float upper, int& request);
// The same tables, whose class limits and counts become FreeLunchTargets
// (C one more than the classes asked for, K the reflections classed).
void PherrDisRecord(const std::string& title, const float* key, const int32_t* hkl, const int32_t* codes, int last,
                    int first, const int32_t* phases, const int32_t* refPhases, const float* weights, int classes,
                    float upper, int& request);
// Classes of equal width split at their middle until no class from the
// second on holds more than a fifth of the reflections (at most 200);
// nothing also with request 1. nearTop: the key 100 places below the
// largest; signSwitch 1 prints the limits negated.
void PherrDisAdaptive(const std::string& title, const float* key, const int32_t* hkl, const int32_t* codes, int last,
                      int first, const int32_t* phases, const int32_t* refPhases, const float* weights, int classes,
                      float upper, int& request, float& nearTop, int signSwitch);
// The table by weight classes with the error the weights predict;
// request 0 nothing, otherwise print and set it to 0.
void WeightsDis(const std::string& title, const float* key, const int32_t* hkl, int last, int first,
                const int32_t* phases, const int32_t* refPhases, const float* weights, int classes, float ignored,
                int& request);
// The same without the reflections whose key is exactly 0 (they take no
// part in the range, the classes or the sums).
void WeightsDis_NZ(const std::string& title, const float* key, const int32_t* hkl, int last, int first,
                   const int32_t* phases, const int32_t* refPhases, const float* weights, int classes, float ignored,
                   int& request);

} // namespace vek
