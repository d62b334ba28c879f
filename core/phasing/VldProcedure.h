// The final stage of the ab-initio route by VLD: trials from random phases,
// each refined per cycle by EDM cycles with sigmaA weights, the difference
// electron-density modification (DEDM) step that splits the E-map into a
// partial structure and a difference structure, and their recombination
// into new phases and weights; a candidate test closes each cycle.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/data/Maps.h"
#include "core/util/Array.h"

namespace vek {

// The program-wide values of the VLD procedure.
struct VldControlBlock {
    int32_t Trials = 10, FirstTrial = 1, LastTrial = 10, Cycles = 20, Cycle = 0;
    int32_t RestartPeriod = 20;      // sigmaA restart period
    float SigmaACap = 0.97f;         // upper limit of every sigmaA
    float EdmStatisticsLimit = 100.0f;
    int32_t CandidateEdmCycles = 10, SavedCandidateEdmCycles = 10;
    float SA = 0, PercCamminoSA = 0.2f, SaFOM = 0;
    float FinalFom = 0, FinalFom2 = 0, BestFinalFom2 = -9999.0f, RunBestFinalFom2 = -9999.0f;
    int32_t BestCycle = 0;
    float BestCorre = -99.99f;
    float StopFinalFom = 0.3f, StopFinalFom2 = 0.8f, FinalFomDivisor = 2.0f;
    int32_t PrintSwitch = 0;
    int32_t VarianceSwitch = 0;
    int32_t MdmSwitch = 0;
    // The MDM procedure: the route of a trial (the phase directive "form":
    // not 0 the tangent route), the restart file (the directive "nrst"
    // turns it off), the single trial of the driver (above 0: that trial
    // only) and the largest first-cycle residual the restart file carries.
    int32_t MdmSbSwitch = 0;
    int32_t RestartSwitch = 1;
    int32_t SingleTrial = 0;
    float FirstCycleResid = 0;
    int32_t MdmTrialsRun = 0;
    int32_t WeightedCoefficients = 0;
    float Tau = 1.0f, Omega = 2.0f;
    int32_t IfTidevifermare = 0, KWStop = 0, IfExamin = 1;
    float Resid = 9999.0f, Riniz = 0, Rattuale = 0, ResidEdm = 0;
    float MeanSigmaA = 0, MeanSigmaABefore = 0, MeanSigmaACycle1 = 0, RescaleRatio = 1;
    float MdmFirstMeanSigmaA = 0, MdmProgress = 0;  // the MDM form of the sigmaA step
    float MeanFom = 0;
    float BestTrialR = 9999.0f, BestRunR = 9999.0f, BestRunResid = 9999.0f;
    int32_t BestRunTrial = 0;
    int32_t CurrentTrial = 0;
    int32_t WorkingSizeClass = 0;
    int32_t Nstr = 0, SavedNstr = 0;
    int32_t StartSeed = 0;
    // EDM cycles with sigmaA: the planned count, the reference residual
    // and the records of the cycles of one call.
    int32_t PlannedEdmCycles = 10;
    float ResidReference = 0;
    std::vector<float> CycleResid, CycleMeanSigmaA;
    float EdmCycleCount = 0;
    // Candidate bookkeeping of the trial.
    float CandidateThreshold = 0.4f, CandidateFomSum = 0;
    int32_t CandidateFomCount = 0;
    bool HeaderPending = true;
    int32_t CandidatesRejected = 0;
    // Automatic least squares of a candidate (not 0: the diagonal least
    // squares is the refinement step) and the R limit (%) of its model.
    int32_t AutomaticLsq = 1;
    // 1: RELAX is the refinement of a candidate: its least squares run two
    // passes with the translation search of its model between them.
    int32_t RelaxMode = 0;
    int32_t TraceSwitch = 0;          // 1: phasing diagnostics on unit 6
    int32_t TestTrial = 0;            // the trial the test end of a trial saw last
    int32_t EdmStatisticsStarted = 0; // 1 once the EDM statistics of a call have begun
    float RLimit = 25.0f;
    int32_t SolvedTrial = 0;
    std::string ResultRecord;   // 80 characters once written
    std::string ResultText;     // 80 characters: job name and solution note
    float LsqR = 0;             // R of the last least squares (fraction; 0 when none was refined)
    float BestDlsqR = 9999.0f;  // the lowest R of the end-of-trial least squares
    // 1 while the RELAX peak examination or the VLD translation search runs
    // the extra EDM cycles of a solution: they report and never reject.
    int32_t PeakExamination = 0;
    int32_t ReferenceComparison = 0;
    // The peak model of a DEDM map: 1 keeps the given species for every
    // peak (no species by height, no rejection of close peaks); the
    // relabelling by peak height (1 on); the detailed output of the
    // reference comparison; the most atoms matched so far, with the cycle
    // and trial that matched them.
    int32_t PeakModelSwitch = 0, RelabelSwitch = 0, DetailedOutput = 0;
    int32_t BestMatches = 0, BestMatchCycle = 0, BestMatchTrial = 0;
    // Reflections in each case of the triangle estimates (1a .. 2e, and the
    // six centric cases).
    std::array<int32_t, 8> TriangleCases{};
    std::array<int32_t, 6> CentricCases{};
    // The phase statistics of the DEDM family: the cycle they look for and
    // the slot of their distribution figure (a phasing directive sets it).
    int32_t StatisticsCycle = 0;
    float StatisticsSlot = 99999.0f;
    void Reset() { *this = VldControlBlock{}; }
};
extern VldControlBlock VldControl;

// The per-reflection work arrays of the VLD, DEDM and MDM procedures,
// every column sized to the reflection count of the allocation.
struct VldArraysBlock {
    int32_t Size = 0;
    bool Held = false;
    std::vector<float> NormFactor, VarianceTerm;
    std::vector<int32_t> PhiP, PhiQ, PhiQPrime, PhiQWork, Marker;
    std::vector<float> Rp, EqpIst, DiffCoefficient, FittedCopy, FittedDiffCopy, SavedWeights;
    std::vector<float> Concentration, BesselWeight, ClippedConcentration;
    std::vector<float> SigmaA, Fom, FourierCoefficient, WorkColumn, ScaledCopy;
    std::vector<int32_t> SavedPhases;
    std::vector<float> SavedTrialWeights;
    std::vector<std::array<char, 2>> CaseLabel;  // "  ", " 1" .. " 4", "1a" .. "2e", "11" .. "13"
    std::vector<int32_t> PhiQTrue;  // the true difference phases (test runs that know them)
    void Reset() { *this = VldArraysBlock{}; }
};
extern VldArraysBlock VldArrays;

// The map and the calculated-amplitude, weight and phase columns kept while
// a candidate is tested, put back when it is rejected.
struct SavedTrialState {
    Grid3 Map;
    std::vector<float> Ecalc, Weights;
    std::vector<int32_t> Phases;
    void Save();
    void Restore() const;
    // The map and the calculated amplitudes back, the phases and weights
    // as the refinement of an accepted candidate left them (its model's,
    // at the origin RELAX found).
    void RestoreKeepingPhases() const;
};

// The trial table of the final stage and the best phase set of a trial.
struct VldTablesBlock {
    std::vector<float> TrialFomTable;   // per trial number 1..: -1 until the trial ends
    Array2<float> BestPhaseSet;         // 3 x nrefl: phase, weight, Ecalc
    SavedTrialState Saved;              // the state of the candidate under test
    void Reset() { *this = VldTablesBlock{}; }
};
extern VldTablesBlock VldTables;

// Sizes every column to the current reflection count (regrown when held
// smaller); false after an allocation failure, reported.
bool AllocVldArrays();
void FreeVldArrays();
// TrialFomTable grown to the larger of the trial count and the first
// trial, every entry -1.
bool PrepareTrialFomTable(int32_t trials, int32_t firstTrial);

// Per reflection: the expected-intensity scale from the cell content and
// the overall B, and the variance term.
void NormalisationFactors();
// Mode 1 keeps the phases, weights and Ecalc when fom is better than the
// best of the trial (or force is 1); other modes restore them.
void KeepBestPhaseSet(int32_t mode, float fom, float corre, int32_t force);

// Random starting phases of the current trial, weight 1, from the run's
// seed (advanced over the draws).
void RandomStartPhases();
// The run's seed back at its start value 67543.
void RestartTrialSeed();
// The progress text of the running trial on the status line.
void ShowTrialStatusLine();
// The reference figures of merit of the run from the fixed random phase
// set of seed 67543 (the run's seed untouched; the current map zeroed).
void InitialFomReferenceVld();
// Corre (mode != 0) and FinalFom of the current phases; FinalFom2.
void CcRatioStatistics(int32_t mode, float& corre);
// Pearson correlation of Eobs and Ecalc over the reflections with a
// positive weight; 0 without them or without spread.
float AmplitudeCorre(int32_t n);

// Map modification by mode and inversion into phases and Ecalc.
void InverseFftRoutine(Grid3& map, const Grid3& mask, int32_t mode, float cap, int32_t maskSwitch,
                       int32_t inversion);

// The sigmaA shell terms T (one per shell) from Eobs and Ecalc.
void SigmaAShellStatistics(const float* fObs, const float* eObs, const float* eCalc, const int32_t* codes,
                           const float* sigF, const float* eps, std::vector<float>& C, std::vector<float>& T,
                           int32_t firstPass, int32_t n);
// The shell terms replaced by a line in sin(theta)/lambda, mean kept.
void Linearizza_SA(float s, std::vector<float>& T, float& b, float& a);
// The older form: the line fitted over the shells from the third on, then
// every term the line's value (slope not positive or fom <= 0.3) or its
// intercept; no shift of the mean. Fewer than two fitted shells leave the
// terms and give slope and intercept 0.
void FitShellTermsLine(float fom, std::vector<float>& T, float& b, float& a);
// One sigmaA per reflection from the shell terms (into VldArrays.SigmaA).
void SigmaAFromShells(float s);
// EDM cycles with sigmaA weights on the current map.
void EdmCyclesSigmaA(float fraction, int32_t mode, int32_t gainTest);

// The DEDM step: R% of the partial structure into rPercent.
void DedmProcedure(float& rPercent);
void DedmSigmaA();
// Its MDM form: under the MDM switch the target mean from cycle 2 on (not
// forced to 0.6 in odd cycles), sigmaA raised to 0.2 from cycle 2 on, the
// weights half the Bessel ratio and kept through the second pass, the MDM
// first mean and progress value; the sigmaA summary line in test mode.
void DedmSigmaA_Mdm();
// The DEDM step with two R values: the map's histogram over 1 % of the
// grid in the first cycle and 2.5 % later, Rp the fitted Ecalc itself,
// " R%(nrefl) = ... R%(nstr) = ..." written, the phases of the entry kept
// for the sigmaA step, and the difference coefficient tau m Eobs - omega
// Rp with the weighted-coefficient switch; under MDM it ends after the
// sigmaA step. rPercent receives R%(nrefl).
void DEDM_DualR(float& rPercent);
// The correlation of x and y over the entries with w > 0 (0 with none or
// without spread).
float PairCorrelation(const float* x, const float* y, const float* w, int32_t n);
void DedmDifferenceMap();
// The difference amplitude Eqp_ist (and, in some cases, a new PHIq') of
// each acentric reflection from the closure of the triangle of Tau Eobs,
// Omega Rp and the angle between PHIq' and PHIp (cases 1a .. 2e); the
// case counts and, in test mode, the phase error of PHIq' per case.
void TriangleEqEstimate(float eqpMeanSquare);
// The same for the centric reflections (cases 11, 12, 13, 2, 3, 4).
void TriangleEqEstimateCentric(float eqpMeanSquare);
// Test runs: the phase errors of PHIq and PHIq' against the published
// phases and the true difference phases, and of the current phases
// (nothing with the print switch off).
void DedmPhaseStatistics();
// The centric step of the difference map on its own: the amplitude of
// each centric reflection in the calculated-amplitude work column, PHIq'
// the working difference phase where the case asks.
void CentricEqEstimate();
// New phases and weights from the partial and difference structures.
void CombinePhases_VLD();

// The extra EDM cycles of a solution on the map the caller has built:
// scored, kept as the best when better (or force), and unless peaks are
// being examined the saved state put back when it is rejected. savedSwitch
// receives the print switch; a rejection sets ifexamin and the
// reference-comparison mode from newExamin and newRefFlag.
void ExtraEdmCycles(int32_t& force, int32_t& savedSwitch, int32_t newExamin, int32_t newRefFlag, float& corre);
// The seed of the trial's random start under MDM: the state after
// (trial - 1) draws per reflection from 67543.
void PositionTrialSeed_MDM(int32_t trial);

// What the EDM recycling makes of a candidate with figure of merit v and
// residual resid (%): a solution when v reaches stopFinalFom2 and resid is
// below 33; at working size class 3 with resid above 33 the least squares
// decide; otherwise not a solution.
enum class RecycleOutcome { Solved, LeastSquares, NotSolution };
RecycleOutcome RecycleDecision(float v, float resid, int32_t workingSizeClass, float stopFinalFom2);
// The least squares of a candidate: the trial least squares on the current
// phases and weights (the peaks of their E-map as the model, refined with
// Fourier recycling); r receives the R of the refined model (fraction, 0
// when none was refined). True when R (%) does not exceed RLimit. The map
// and reflection columns are the refinement's afterwards: the caller
// restores them.
bool CandidateLeastSquares(float& r);
// The peak search of a model on the procedure's map: the atom table, and
// the merge tables and symmetry of the peak set-up when they are missing
// (the grid of the procedure stays).
void CompletePeakSearchSetup();
// The cycle header of the recycling, once while it is pending.
void PrintRecyclingHeader();
// The refinement part of the candidate test on its own: with the
// automatic least squares, the trial least squares of the current phases
// (solved 1 when their R is within the limit: the best phase set forced);
// RELAX is not available in this build. out and solved start at 0.
void IngranaRefineStep(int32_t& out, int32_t& solved);
// A short end of a trial for test runs: the phase error and the map
// correlation with the reference (known structure only), then by size
// class FinalFom 0 (up to 2) or the trial handed to EndDSR (above 3, with
// the flag of a trial seen before).
void EndTrialVLD_Test(int32_t& unused);
// BestPhaseSet allocated (mode 1: 3 x nrefl) or released (other modes).
void AllocBestPhaseSet(int32_t mode);
// With the print switch, one comparison of the current phases with the
// reference phases (code 4422); the comparison switches come back.
void PhaseErrorCheck_4422();
// The final least squares of a candidate on its own: the trial's state
// saved; rejected, it comes back and the automatic least squares are
// turned down by working size class (-1 below 3, else 0); accepted, the
// best phase set forced (best Corre = corre), the solution reported (up
// to working size class 3) and the trial ended.
void FinalDlsqOfCandidate(int32_t unused, float& corre);
// The EDM recycling of a candidate: extra EDM cycles, its figure of
// merit, and the decision (solved, least squares, or not a solution).
void EdmRecycleCandidate(float& corre);
// The candidate test of a cycle and the finishing of a solved trial
// (least squares not in this build).
void Ingrana(float corre);
// The graphics area's note of a candidate solution (larger structures).
void CandidateGraphicsMessage();
// The report of an accepted trial (mode 1: the solution lines, the result
// text and the result record " ; soluzione ;"; mode 0: a record without a
// solution). stopFlag 1: "Program stopped ".
void ReportVldSolution(int32_t mode, int32_t stopFlag);
// Closes a trial: its figure of merit into TrialFomTable.
void EndTrialVLD();
// The E-map of Eobs x weight and the current phases of the first nUsed
// reflections (the coefficients after them 0) into the current map.
void WeightedEMap(int32_t nUsed);
// The first steps shared by DEDM and MDM on the current map: the highest
// part of the map (histogramFraction of the grid) inverted into phases and
// Ecalc, Ecalc fitted, the model
// amplitudes on the Fobs scale into VldArrays.ScaledCopy; R% over all
// working reflections and over the first nstr.
void ModelAmplitudesFromMap(float& rAll, float& rStr, int32_t nstr, float histogramFraction = 0.01f);
// sigmaA of every reflection from the shell terms of the current Ecalc
// (capped at 1.99), the mean into VldControl.MeanSigmaA.
void ShellSigmaAOfCurrentEcalc(float s);
// The VLD procedure; stop receives the user's stop code, status -1 when
// a trial's worker failed (the listing names the trial).
void VldProcedure(int32_t& stop, int32_t& status);
// The final stage of the route: the trial tables, the procedure and the
// end-of-phasing reports.
void FinalStage(int32_t& status, int32_t& value, int32_t& unused, int32_t& stop);

// The phase-restriction code c (any sign) applied to phi: the nearer of
// phi_r and phi_r + 180 (a tie gives phi_r + 180), 1..360; free phases
// are only brought into 1..360.
int32_t SnapRestrictedPhase(int32_t code, int32_t phi);

// The final model of a VLD run: the working reflections reloaded, then
// the phases of its last kept set (the phases in the store when none is
// kept): the peaks of their E-map as the
// expected atoms, species by height from the cell content, B the overall
// one; their structure factors give the R of the model's figures and of
// the " Final R value is " line.
// The models of the best trials after the procedure, when a model has
// been kept: the end of the run reports the best trials and takes the best
// as the final model (also without an accepted candidate).
void KeepBestTrialModel();

void BuildVldFinalModel();
// The same on the working reflections as they stand (no reload).
void VldFinalModelFromKeptPhases();
// The species of the peaks before the first light atom (atomic number up
// to 8) that are lower than 0.35 Z / Z(light) of its height become its
// species; the packed codes stay packed.
void RelabelByPeakHeight();
// The peaks of the current map as atoms of the given species (species by
// height and close peaks rejected unless PeakModelSwitch), listed; in test
// mode compared with the reference structure, the best match count kept.
void DedmPeakModel(int32_t species);
// The R text of that line: 100 R with two decimals and "%", "n.a." above
// 9998 or for no R.
std::string VldFinalRText(float r);

// The route of the ab-initio driver: grid, maps, shells, then FinalStage.
void RunVldRoute(int32_t& status);

} // namespace vek
