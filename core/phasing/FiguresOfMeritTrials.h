// The kept-trial table of a block of phasing trials: filing of each trial
// by its combined figure cFom (in a free slot, in place of the weakest
// kept trial, or "Rejected  "), and at the end of the block the ranking by
// cFom, handed to the kept list, with the figure-of-merit table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/util/Array.h"

namespace vek {

inline constexpr int32_t TrialFomRows = 502;

// TrialFomTable(column, slot): 1 mabs, 2 alcomb, 3 R(x,y), 4 eFom, 5 cFom,
// 6 nund, 7 error, 8 w-err, 9 0, 10 trial number.
struct TrialFomsBlock {
    Array2<float> TrialFomTable = Array2<float>(10, TrialFomRows);
    Array1<float> TrialFomExtra = Array1<float>(TrialFomRows); // pscomb per slot
    // Six map figures per slot (standardised ranking).
    Array2<float> MapFomHistory = Array2<float>(6, TrialFomRows);
    // The current trial: eFom (cphase in the old-figure mode), cFom, alcomb, pscomb.
    float eFom = 0, cFom = 0, alcomb = 0, pscomb = 0;
    std::array<float, 11> TrialRecord{};
    std::array<float, 14> TrialSummary{};
    // 25 pairs (highest, lowest) of the trial figures over a block.
    Array2<float> TrialFomRanges = Array2<float>(2, 25);
    // Expected values of the old combined figure.
    std::array<float, 2> OldFomExpected{};
    int32_t TrialsAccepted = 0;
    int32_t SlotOverrideSwitch = 0;
    int32_t SlotOverride = 0;
    // The ranking handed to the kept list at the end of a block.
    Array1<float> KeptRankFom;
    Array1<int32_t> KeptRankSlot;
    void Reset() { *this = TrialFomsBlock{}; }
};
extern TrialFomsBlock TrialFoms;

// The relation figures of the current trial and the values the map
// figures leave for the filing.
struct RelationFomsBlock {
    float mabs = 0;
    float ralpha = 0;
    float zsq = 0, zsqdev = 0, zabs = 0;
    int32_t nund = 0;
    float error = 0, werr = 0;
    float psi0 = 0;
    void Reset() { *this = RelationFomsBlock{}; }
};
extern RelationFomsBlock RelationFoms;
// R(x,y) of the current trial; -9999 when undefined.
extern float Rxy;

// The map figures of the current trial and their statistics over the kept
// trials; the trial's ranking value and its three terms.
struct MapFomsBlock {
    std::array<float, 6> MapFomValues{};  // X1..X6
    float FirstMapFom = 0;
    std::array<float, 7> Means{}, Spreads{};  // M0..M6, S0..S6
    float BestTrialFom = 0;
    float ScoreTerm1 = 0, ScoreTerm2 = 0, ScoreTerm3 = 0;
    float TrialRankValue = 0;
    void Reset() { *this = MapFomsBlock{}; }
};
extern MapFomsBlock MapFoms;

// Switches of the filing and ranking that belong to the solve options,
// the data and the reference-phase statistics.
struct TrialFilingInputsBlock {
    int32_t nstr = 0;
    int32_t DataKind = 0;          // 0 native, else anomalous or derivative
    int32_t OldFomMode = 0;
    int32_t MapFomRanking = 0;
    float AtomsPerAsymUnit = 0;
    float RandomSeed = 0;
    int32_t PhasingStrategy = 0;   // 0 direct methods
    int32_t BlockTrialCount = 0;
    int32_t RecycleUnit = 0;
    int32_t DirectMethodsSwitch = 1;
    int32_t RadiationType = 0;     // 2 electron
    int32_t ModelStageCount = 1;
    int32_t CurrentBlock = 1;
    int32_t LastSwitch = 0;        // the "last" directive
    int32_t PrimitiveOperatorCount = 1;
    int32_t LastSpeciesAtomicNumber = 0;
    float MinPhaseError = 999.0f;
    int32_t MinPhaseErrorTrial = 0;
    void Reset() { *this = TrialFilingInputsBlock{}; }
};
extern TrialFilingInputsBlock TrialFilingInputs;

// Services of the filing that other steps provide: the old figures
// (fills eFom, cFom, alcomb, pscomb), the standardised map ranking over the
// kept trials (rewrites column 5 of every slot and TrialRankValue), and
// the store of a trial's phases with its record in a slot.
struct TrialFilingServicesBlock {
    std::function<void()> CombineOldFoms;
    std::function<void(int32_t mode)> MapFomZScores;
    std::function<void(int32_t slot, const std::array<float, 11>& record)> KeepTrial;
    void Reset() { *this = TrialFilingServicesBlock{}; }
};
extern TrialFilingServicesBlock TrialFilingServices;

// Sets the 25 range pairs to (highest, lowest) = (-1e20, 1e20), the
// kappa factor to the triplet scale and, in the old-figure mode, the
// expected values of the old combined figure.
void InitTrialFomRanges();

struct FomKernelColumns;
struct RelationListView;

// The relation figures of the current trial (RelationFoms, Rxy) from its
// phases and weights in c against the expected moduli; weights are made
// non-negative, undetermined reflections lose phase and weight.
void TrialRelationSums(FomKernelColumns& c, const RelationListView& lists);

// The old combination of relation figures ("oldf"): alcomb, pscomb from
// the psi-zero sums of the weak reflections, cfom; keeps the figure ranges.
void CombineOldFoms(const FomKernelColumns& c);

// Ranking value of the map figures standardised against the kept trials:
// mode 0 the current trial, mode 1 the statistics over the full table and
// new values for every kept trial.
void MapFomZScores(int32_t mode);

// X1 of the map figures: the fraction of the triplets of well-phased
// strong reflections whose cosine is positive (99.9 in P 1; positives /
// 10000 with a last species of atomic number 20 or more).
float PositiveTripletFraction(const FomKernelColumns& c, const RelationListView& lists);
// The mode-0 ranking of the map figures without the test for statistics;
// also kept in the trial chart at row n.
void StandardisedTrialFom(int32_t n);
// Mean Ec² of the weak class with |E| > 0.1 beyond n (0.5 above 1); level
// receives the lower bound 0.1 the kernel applies.
float WeakCalcIntensityMean(const FomKernelColumns& c, int32_t n, float& level);

// Correlation of w² with |E|² (mode 0 within the resolution limit, 1 also
// i <= nmax, 2 also 0.1 <= |E| <= 100, else all with w >= 1e-5).
float WeightEobsSqCorrelation(const FomKernelColumns& c, int32_t nmax, int32_t mode);
// Correlation of |E| with the modified-map amplitudes over the subset of
// the mode (2: i <= n, 3: also 0.1 <= |E| <= 1.2, 4: i > n, else all).
float SubsetAmplitudeCorrelation(const FomKernelColumns& c, int32_t n, int32_t mode);
// Agreement of the modified-map amplitudes with |E| on the strong (1..n)
// and weak sides: 1/R of each side, the mean w Ec of each and their ratio.
void SplitAmplitudeAgreement(const FomKernelColumns& c, int32_t n, float& q1, float& q2, float& ratio, float& m1, float& m2);
// The Bessel-weighted cosine residual of the triplets of the well-phased
// strong reflections (or positive counts by crystal family and content).
float TripletCosineResidual(const FomKernelColumns& c, const RelationListView& lists, int32_t crystalFamily);

// The map figures of the current trial and its ranking value; cc receives
// 0 or, in the RAT branch with reference phases, nothing.
bool TrialFiguresOfMerit(FomKernelColumns& c, const RelationListView& lists, float& cc);

// The substructure combination of the trial figures without filing: the
// eFom cell as it stands, the cFom cell from the normalised ranges (or
// eFom when the atoms per asymmetric unit are known).
void CombineSubstructureFoms();

// The strong reflections whose products with the three seminvariant
// vectors are multiples of 192, appended to SeminvariantList.
struct SeminvariantsBlock {
    std::array<std::array<int32_t, 3>, 3> SeminvariantVectors{};
    std::vector<int32_t> SeminvariantList;
    int32_t SeminvariantCount = 0;
    void Reset() { *this = SeminvariantsBlock{}; }
};
extern SeminvariantsBlock Seminvariants;
void SeminvariantReflectionList();

// Files the current trial; label receives 10 blanks or "Rejected  ".
void CombinedTrialFom(int32_t trial, std::string& label);

// Ranks the kept trials of the block by cFom, hands the ranking to the
// kept list and writes the figure-of-merit table; status 0 on success.
void ReportTrialFoms(int32_t& status);

} // namespace vek
