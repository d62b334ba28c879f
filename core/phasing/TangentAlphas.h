// The strong reflections prepared for the tangent trials: the estimated
// alpha of each from the coefficients of its relations, the visiting order
// of the tangent cycles, the expected tangent moduli with their spreads and
// the psi-zero expectations, the psi-zero index, and the rejection of the
// reflections with the weakest alpha for |E|.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace vek {

inline constexpr int32_t MaxStrongReflections = 4000;

// The per-reflection relation lists of the tangent phasing: triplet
// records (k, l, G x 100, shift / 15 degrees) from integer 1 of iph, quartet
// records (k, l, m, G x 100, shift) from integer QuartetOffset + 1; the
// records of reflection h in list j are Start(j, h) + 1 .. Start(j, h + 1).
struct RelationListView {
    const int32_t* iph = nullptr;          // iph[p - 1] is integer p
    std::function<int32_t(int32_t list, int32_t h)> Start;
    int32_t QuartetOffset = 0;
    int32_t Triplet(int32_t record, int32_t item) const { return iph[4 * (record - 1) + item - 1]; }
    int32_t Quartet(int32_t record, int32_t item) const { return iph[QuartetOffset + 5 * (record - 1) + item - 1]; }
};

// Tables that live for the run, indexed by reflection number 1..4000 (or
// position / group number) at [i - 1].
struct AlphaTablesBlock {
    std::array<float, MaxStrongReflections> AlphaEstimate{};
    std::array<float, MaxStrongReflections> AlphaSigma{};
    std::array<float, MaxStrongReflections> AlphaRatio{};
    std::array<int32_t, MaxStrongReflections> RejectedFlag{};
    std::array<int32_t, MaxStrongReflections> PhasingOrder{};
    int32_t RejectedCount = 0;
    float TotalAlphaVariance = 0, AlphaRefRatio = 1, Psi0RefRatio = 1;
    std::array<float, MaxStrongReflections> Psi0Expected{}, Psi0Sigma{};
    std::array<int32_t, MaxStrongReflections> Psi0Reflection{};
    std::array<int32_t, MaxStrongReflections + 1> Psi0GroupStart{};
    // Psi-zero terms: packed (k, l, shift) codes 1..Psi0Count, the first
    // term of each weak reflection but the first stored with a code <= 0.
    std::vector<int32_t> Psi0TermCodes;
    int32_t Psi0Count = 0, Psi0WeakCount = 0, Psi0RejectedCount = 0;
    // The psi-zero index: two codes per relation, the counting starts per
    // reflection (NN + 1), the fill cursor and the index entries.
    std::vector<int32_t> Psi0Codes, Psi0Start, Psi0Fill, Psi0Index;
    int32_t Psi0IndexBuilds = 0;  // the build of the index (unique in the run)
    float KappaFactor = 0;
    // Left by the tangent cycles and the relation figures of a trial: alpha
    // (or alpha squared) of each strong reflection, its count of triplet
    // records and its modulus per relation; the accepted-phase flags.
    std::array<float, MaxStrongReflections> AlphaSq{};
    std::array<int32_t, MaxStrongReflections> AlphaTermCount{};
    std::array<float, MaxStrongReflections> AlphaPerTerm{};
    std::array<int32_t, MaxStrongReflections> PhasedFlags{};
    // Old figures: per psi-zero group the terms summed, the modulus of the
    // observed sum and the modulus per term.
    std::array<int32_t, MaxStrongReflections> Psi0TermCount{};
    std::array<float, MaxStrongReflections> Psi0Modulus{}, Psi0PerTerm{};
    void Reset() { *this = AlphaTablesBlock{}; }
};
extern AlphaTablesBlock AlphaTables;

// Counts and switches of the table: the data's and the phasing
// directives' ("tabl", "sela", "psi0"/"nops"), held here until their
// owners carry them.
struct AlphaInputsBlock {
    int32_t nstr = 0, nweak = 0, nrefl = 0;
    float TripletScale = 0;
    int32_t CentricFlag = 0;
    int32_t ReferencePhasesFlag = 0;
    int32_t AlphaTableSwitch = 0;
    int32_t AlphaRejectSwitch = 0;
    float AlphaRejectFraction = 10;
    int32_t Psi0Switch = 0;
    int32_t AlphaPass = 1;
    int32_t Psi0Found = 0;
    // Per reflection (index i - 1): |E|, h k l, reference phase.
    std::vector<float> NormAmplitude;
    std::vector<std::array<int32_t, 3>> MillerIndices;
    std::vector<int32_t> ReferencePhaseDeg;
    // The psi-zero relations of the invariants: the first two packed words
    // of each (imat(1, i), imat(2, i)).
    std::vector<std::array<int32_t, 2>> Psi0Relations;
    void Reset() { *this = AlphaInputsBlock{}; }
};
extern AlphaInputsBlock AlphaInputs;

// The invariants' services the table calls: the rebuild of the relation
// lists without the rejected reflections (mode 4, n strong reflections),
// the view of the rebuilt lists, and the release of the psi-zero list.
struct AlphaServicesBlock {
    std::function<void(int32_t mode, int32_t n)> BuildRelationLists;
    std::function<RelationListView()> Relations;
    std::function<void()> ReleasePsi0List;
    void Reset() { *this = AlphaServicesBlock{}; }
};
extern AlphaServicesBlock AlphaServices;

// Estimated alpha of reflection h from the coefficients of its relations.
float EstimatedAlpha(const RelationListView& lists, int32_t h);

// Expected tangent moduli and spreads of the strong reflections in
// PhasingOrder, the psi-zero groups and their expectations. kappa: the
// triplet scale on entry, the kappa of the space group's type on exit.
void ExpectedAlphaStatistics(const RelationListView& lists, float& kappa);

// One pass of the table (AlphaInputs.AlphaPass). status -1 with the
// message written when the relation lists cannot be had.
void AlphaPrimeTable(int32_t& status);

} // namespace vek
