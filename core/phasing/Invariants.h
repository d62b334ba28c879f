// The invariants stage of direct methods: sigma2 triplets among the strong
// reflections, their Cochran or P-10 estimates, the selection of positive
// and negative triplets, and their hand-over to the tangent phasing.
//
// Relation words of TripletList (three packed words per relation;
// pack(a, b, c) = (a + 4096) 2^18 + (b + 4096) 32 + (c + 1)):
//   word 1  pack(i, s j, Phi div 15)    i first reflection, j second (sign s)
//           (psi-zero form: a = nrefl - i, the weak one counted from the end)
//   word 2  pack(-sigma m, Aint, shift) m third reflection, Aint the weight
//                                       in hundredths (0..2047), shift 0..23
//   word 3  (Phi mod 15 + 1) + (Aint0 + 4096) 32 + op3 2^18 + op2 2^23
//           Aint0 the Cochran weight in hundredths, op2/op3 the operators of
//           the second and third reflections' equivalents.
// The relation arrays handed to the phasing (PhasingRelations):
//   iet(6, RelationTotal)  r1, r2, r3 (signed), weight (hundredths, negative
//                          for negative triplets), shift (24ths), word 3 div 32
//                          (positive triplets only)
//   imat(6, psi-zero count), ieq(6, quartets): see PhasingRelations.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/Allocation.h"

namespace vek {

// Switches and limits of the invariants stage; owned by InvariantsSection,
// read by the set-up, estimation and hand-over routines.
struct InvariantsControlBlock {
    int32_t UseTriplets = 1;
    int32_t UseP10 = 1;          // 1 on, 0 off, 2 off because Cochran was forced
    int32_t CochranSwitch = 0;
    int32_t UseQuartets = 1;
    int32_t UsePsiZero = 1;
    int32_t PsiZeroMode = 0;     // 1 large psi-zero capacity, 0 small, -1 reset request
    int32_t PsiZeroRequest = 0;  // 1 psi0, -1 nops, 0 nothing
    int32_t MaxPsiZero = 8000;
    float Gmin = 0.0f;
    float Gneg = -0.2f;
    int32_t GminGiven = 0;       // 1: Gmin from the user, no automatic lowering
    int32_t FreeVectorCount = 0; // -1 when the Cochran formula is forced
    int32_t TripletLimit = 0, PositiveListLimit = 0, PositiveCount = 0;
    int32_t NegativeLimit = 500;
    int32_t NegativeCount = 0, PositiveStart = 1, NegativeStart = 0;
    float CochranFactor = 0.0f;
    int32_t EquivalentAtoms = 0;
    int32_t Verbose = 0;         // directive verb: test statistics against reference phases
    int32_t PrintLevel = 0;      // directive prin
    // Set by the relation set-up.
    int32_t PsiZeroFlag = 0;
    float TripletScale = 0.0f;
    int32_t TripletsFound = 0;
    int32_t PsiZeroFound = 0;
    // Requests of the phasing directives (the ab-initio driver's check).
    int32_t GminRequest = -99;   // 1 with Gmin already set, else -99
    int32_t CochranRequest = 0;
    int32_t NoQuartetsRequest = 0;
    // Values handed to the negative-quartet search.
    float QuartetELow = 1.5f, QuartetEHigh = 3.0f;
    int32_t QuartetCountLow = 150, QuartetCountHigh = 300;
    float QuartetThreshold = 0.2f;
    int32_t QuartetCapacity = 4000, QuartetFurther = 5000;
    int32_t QuartetBase1 = 268435456, QuartetBase2 = 134217728, QuartetBase3 = 131072;
    // Operator multiplicity nops (1 + centro), for the pseudo-translation statistics.
    float OperatorMultiplicity = 1.0f;
    float AtomicResolutionLimit = 1.25f; // Å
    // Threads of the P-10 estimates (0: as many as the machine has, at
    // most 16); the result does not depend on it.
    int32_t ThreadCount = 0;
    void Reset() { *this = InvariantsControlBlock{}; }
};
extern InvariantsControlBlock InvariantsControl;

// Rows "calculated" (0) and "stored" (1), one column per kind: 1 positive
// estimated triplets, 2 negative estimated triplets, 3 enantiomorph
// sensitive triplets, 4 psi-zero triplets, 5 psi-e triplets, 6 negative
// estimated quartets, 7 enantiomorph sensitive quartets.
struct RelationCountsRecord {
    std::array<std::array<int32_t, 7>, 2> Counts{};
    int32_t& Calculated(int kind) { return Counts[0][static_cast<std::size_t>(kind - 1)]; }
    int32_t& Stored(int kind) { return Counts[1][static_cast<std::size_t>(kind - 1)]; }
};

// Counts and thresholds of the selected relations, for the phasing reports
// and the filing by reflection.
struct RelationSummaryBlock {
    int32_t PositiveTriplets = 0;
    float GminReached = 0.0f;
    int32_t NegativeTriplets = 0;
    int32_t FirstNegative = 0;
    int32_t StrongReflections = 0;
    float NegativeThreshold = 0.0f;
    int32_t NegativeQuartets = 0;
    int32_t PsiZeroRelations = 0;
    float QuartetThreshold = 0.0f;
    void Reset() { *this = RelationSummaryBlock{}; }
};
extern RelationSummaryBlock RelationSummary;

// One unpacked relation: slot 1 the first reflection, slots 2 and 3 the others.
struct RelationSlotsBlock {
    std::array<int32_t, 3> Reflection{};
    std::array<int32_t, 3> Operator{};
    std::array<int32_t, 3> Sign{};
    std::array<float, 3> Eps{};
    void Reset() { *this = RelationSlotsBlock{}; }
};
extern RelationSlotsBlock RelationSlots;

// Services of the run driver that the section uses (installed by the run
// module; without them nothing is shown).
struct InvariantsHooksBlock {
    std::function<void(std::string_view)> WriteRoutineBanner;
    std::function<void(std::string_view, int, int)> ShowStatusProgress;
    void Reset() { *this = InvariantsHooksBlock{}; }
};
extern InvariantsHooksBlock InvariantsHooks;

// Strong reflections the relation set-up can address: reflection numbers
// travel in 13-bit fields of the relation words and the phasing files its
// relations for reflections 1..4000.
inline constexpr int32_t MaxInvariantReflections = 4000;

// The invariants section. status 0, or -1 after a message; loadMode is
// set to 2; keepSwitches 0 resets UseP10, CochranSwitch and UseQuartets;
// quiet 1 inside the ab-initio driver (no directives, no listing).
void InvariantsSection(int& status, int& loadMode, int keepSwitches, int quiet,
                       const std::vector<std::string>& directives);

// ---- relation words ----
int32_t PackRelationWord(int a, int b, int c);
// Packed index code of (h, k, l) with the current strides.
int32_t PackedIndexCode(int h, int k, int l);
// Fills RelationSlots from column j of TripletList; w2 and w3 are the
// weight fields of words 2 and 3 in units, c2 the shift, phase the
// reference value of the invariant in degrees.
void UnpackRelation(int j, float& w2, float& w3, int& c2, int& phase);
// The same into a record of the caller's (for work on several threads).
void UnpackRelationInto(int j, RelationSlotsBlock& slots, float& w2, float& w3, int& c2, int& phase);
// Decreasing TripletWeight over the first n relations, the words and
// TripletKappa moving with their weight; equal weights never exchanged.
void SortRelationsByWeight(int n);
// Decreasing key (word 6 / 1000, truncated) over n seven-word rows.
void SortQuartetRows(int n, int32_t* rows);

// ---- set-up, estimation, hand-over ----
// psiFlag 0 sigma2 triplets, 1 psi-zero triplets. status -1 when no
// triplet was found.
void SetUpRelationships(int psiFlag, RelationCountsRecord& counts, int quiet, int& status);
void EstimateTriplets(int& warned, RelationCountsRecord& counts, int quiet, int& status);
void ListTripletPhaseErrors();

// ---- stand-alone forms of steps of the section ----
// Triplet factor, equivalent atoms, free vectors (always stored), the
// quartet constants and the weak count.
void SetInvariantWeights();
// Mode 1 keeps the index limits and widens them over the equivalents,
// any other mode gives them back; nothing without generated reflections.
void WidenIndexLimits(int mode);
void ReadInvariantsDirectives(int keepSwitches, int quiet, int& status, const std::vector<std::string>& directives);
void WriteTripletStatistics(int quiet);
// v becomes v R_s; the result also in EquivalentResult.
struct EquivalentResultBlock {
    int32_t h = 0, k = 0, l = 0;
    void Reset() { *this = EquivalentResultBlock{}; }
};
extern EquivalentResultBlock EquivalentResult;
void EquivalentIndices(std::array<int32_t, 3>& v, int s);

// ---- test statistics (classes of the estimate) ----
void InitAcentricSignTable();
void InitCentricSignTable();
void InitAcentricGDistribution();
void InitCentricGDistribution();
void AddToAcentricSignTable(float g, float t, float e, int group);
void AddToCentricSignTable(float g, float t, int group);
void AddToAcentricGDistribution(float g, float d, float c);
void AddToCentricGDistribution(float g, float p);
void PrintAcentricSignTable();
void PrintCentricSignTable();
void PrintAcentricGDistribution();
void PrintCentricGDistribution();

struct SignTableCounts {
    int32_t ClassCount = 0;
    std::array<float, 28> Limits{};
    // [block 0..2][class][group 0..10]
    std::array<std::array<std::array<int32_t, 11>, 28>, 3> Count{};
    std::array<std::array<std::array<float, 11>, 28>, 3> Correct{};
    std::array<std::array<std::array<float, 11>, 28>, 3> ErrorSum{};
    std::array<std::array<std::array<float, 11>, 28>, 3> Fourth{};
};
struct GDistributionCounts {
    int32_t ClassCount = 0;
    std::array<float, 20> Limits{};
    std::array<int32_t, 20> Count{};
    std::array<float, 20> Correct{};
};
struct TripletStatisticsBlock {
    SignTableCounts AcentricSign, CentricSign;
    GDistributionCounts AcentricG, CentricG;
    void Reset() { *this = TripletStatisticsBlock{}; }
};
extern TripletStatisticsBlock TripletStatistics;

// ---- the relation arrays of the phasing ----
struct PhasingRelationsBlock {
    static constexpr int32_t OffsetRows = MaxInvariantReflections + 1; // reflections 0..4000
    AllocArray2<int32_t> iet;   // (6, RelationTotal)
    AllocArray2<int32_t> imat;  // (6, psi-zero count)
    AllocArray2<int32_t> ieq;   // (6, quartets <= 1000)
    int32_t RelationTotal = 0;
    int32_t IphQuartetStart = 0;
    int32_t RelationsBuilt = 0;
    std::vector<int32_t> PsiZeroHeads;
    // RelationOffsets(r, c): rows 0..4000, column 1 triplets, 2 quartets.
    std::array<std::array<int32_t, 2>, OffsetRows> Offsets{};
    int32_t& RelationOffsets(int r, int c) { return Offsets[static_cast<std::size_t>(r)][static_cast<std::size_t>(c - 1)]; }
    int32_t QuartetCount = 0;
    void Reset() { *this = PhasingRelationsBlock{}; }
};
extern PhasingRelationsBlock PhasingRelations;

// The reflection filter of the tangent phasing: elimination flags (1 =
// eliminated, index 1..), pass number and pass limit.
struct ReflectionFilterStateBlock {
    std::vector<int32_t> Eliminated; // 1-based: element 0 unused
    int32_t Pass = 0;
    int32_t PassLimit = 0;
    void Reset() { *this = ReflectionFilterStateBlock{}; }
};
extern ReflectionFilterStateBlock ReflectionFilterState;

// Mode 1 triplets to iet, 2 psi-zero relations to imat, 3 quartets to
// ieq, 4 the per-reflection lists in iph (n reflections).
void BuildPhasingRelations(int mode, int n);

} // namespace vek
