// The MDM procedure of the final stage and its trial start MDM_SB.
#include "core/phasing/MdmProcedure.h"
#include "core/phasing/VldSettings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSets.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/KeptPhaseSets.h"
#include "core/phasing/MdmRestart.h"
#include "core/phasing/MdmTrialJournal.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/SigmaAShells.h"
#include "core/phasing/TangentTrialStep.h"
#include "core/phasing/TangentAlphas.h"
#include "core/phasing/VldProcedure.h"
#include "core/data/LsqCycleState.h"
#include "core/plot/Charts.h"
#include "core/reflections/DataSection.h"
#include "core/refine/BestTrials.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/TrialWorkers.h"

namespace vek {

MdmServicesBlock MdmServices;

// The trials the MDM loop runs by itself before its trial workers start.
inline constexpr int32_t kTrialsBeforeWorkers = 3;

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

int32_t Nrefl() { return std::max(ReflectionCounts.nrefl, 0); }

std::string TimeStamped(std::string_view text) {
    const std::time_t t = std::time(nullptr);
    char buf[32];
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%H:%M:%S ", &tm);
    return std::string(buf) + std::string(text);
}

bool Known() { return ReflectionCounts.PhasesPresent != 0; }

// Test mode: the mean phase error of the current phases.
void PhaseErrorLine(int32_t t, int32_t seed) {
    if (ReflectionCounts.PhasesPresent != 1 || SolvePlan.ReferenceComparison != 1) return;
    auto& R = Riflessi;
    PhaseErrorVsReference(0, R.phaseCode.data(), R.hkl.data(), R.phaseCurrent.data(), R.phase2.data(), Nrefl(), 0,
                          R.phaseWeight.data(), 0);
    WriteListing("");
    WriteListing(" Trial #" + FormatI(t, 6) + " - Mean Phase Error " + FormatF(PhaseErrorResult.MeanPhaseError, 6, 2) +
                 "  (" + FormatF(PhaseErrorResult.WeightedPhaseError, 6, 2) + ")  over" +
                 FormatI(PhaseErrorResult.ComparedReflections, 8) + " reflections  SEED =" + FormatI(seed, 12));
}

// The sigmaA of the current Ecalc (X-ray data), the phases kept.
void MdmSigmaA() {
    auto& C = VldControl;
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    if (ReflectionCounts.RadiationKind != 0) {
        C.MeanSigmaA = 0.0f;
        return;
    }
    std::vector<int32_t> saved(R.phaseCurrent.data(), R.phaseCurrent.data() + n);
    for (int32_t i = 1; i <= n; ++i) R.phaseWeight(U(i)) = 1.0f;
    ShellSigmaAOfCurrentEcalc(C.SaFOM);
    std::copy(saved.begin(), saved.end(), R.phaseCurrent.data());
}

// The trial's row of the final results: its FinalFom2, the R of its
// candidate's model (the last least squares) and, in test mode, the phase
// error of the phases it leaves.
void FileTrialRow(int32_t t) {
    const auto& C = VldControl;
    auto& table = RfacMatrix.TrialChartTable;
    if (!table.allocated() || t < 1 || U(t) > table.extent(2) || table.extent(3) < 1) return;
    float mpe = 0.0f;
    if (ReflectionCounts.PhasesPresent == 1 && SolvePlan.ReferenceComparison == 1) {
        auto& R = Riflessi;
        PhaseErrorVsReference(0, R.phaseCode.data(), R.hkl.data(), R.phaseCurrent.data(), R.phase2.data(), Nrefl(), 0,
                              R.phaseWeight.data(), 0);
        mpe = PhaseErrorResult.MeanPhaseError;
    }
    table(1, U(t), 1) = static_cast<float>(t);
    table(2, U(t), 1) = mpe;
    table(3, U(t), 1) = C.FinalFom2;
    table(4, U(t), 1) = 100.0f * C.LsqR;
}


void WriteRestart(MdmRestartFile& file, int32_t t, double sum) {
    auto& C = VldControl;
    // The loop writes the file; a trial process never does.
    if (!file.Active() || InTrialWorker()) return;
    MdmRestartRecord r{t, C.FirstCycleResid, static_cast<float>(sum)};
    file.Write(r);
    if (C.PrintSwitch == 1)
        WriteListing(" kopen w " + FormatI(t, 5) + FormatF(r.Residual, 20, 15) + FormatF(r.Sum, 20, 15));
}


// Thrown in a trial process once the candidate test of its trial is
// journaled: nothing after it is needed.
struct CandidateTestRecorded {};
// A trial's worker failed: the loop ends with the error, which names the
// trial.
struct TrialWorkerFailed {
    std::string Text;
};

} // namespace

void MdmRunStatistics::Add(int32_t t, float fom2, float& mean, float& sd) {
    Highest = std::max(Highest, fom2);
    Sum += fom2;
    SumSq += static_cast<double>(fom2) * fom2;
    const int32_t n = std::max(Stored >= 1 ? t : t - FirstTrial + 1, 1);
    mean = static_cast<float>(Sum / n);
    sd = t <= 2 ? 0.0f : static_cast<float>(std::sqrt(std::max(0.0, (n * SumSq - Sum * Sum) / (double(n) * n))));
}

void MDM_SB(int32_t& seed) {
    auto& C = VldControl;
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    if (Known() && C.PrintSwitch == 1) {
        WriteListing("");
        WriteListing("INIZIO PROCEDURA MDM_SB ");
    }
    float rAll = 0, rStr = 0;
    ModelAmplitudesFromMap(rAll, rStr, C.Nstr);
    WriteListing(" R%(nrefl) =" + FormatF(rAll, 12, 6) + " R%(nstr) =" + FormatF(rStr, 12, 6));
    MdmSigmaA();
    if (Known() && C.PrintSwitch == 1) WriteListing(" <SigmaAorig>," + FormatE(C.MeanSigmaA, 25, 15));
    // The trial's reproducible start: (trial - 1) x nrefl draws from 67543.
    PositionTrialSeed_MDM(C.CurrentTrial);
    seed = FomInputs.RandomSeed;
    C.StartSeed = seed;
    for (int32_t i = 1; i <= n; ++i) {
        R.phaseCurrent(U(i)) = 0;
        R.phaseWeight(U(i)) = 0.0f;
    }
    if (C.PrintSwitch != 0) WriteListing(ListWrite({"TRIAL =", std::to_string(C.CurrentTrial)}));
    // Positions 1..nstr go through the phasing order, later ones address
    // the reflections directly; one draw per position.
    std::vector<int32_t> order(U(n)), codes(U(n));
    const int32_t nstr = std::clamp(C.Nstr, 0, n);
    for (int32_t i = 1; i <= n; ++i) {
        int32_t j = i;
        if (i <= nstr && i <= MaxStrongReflections && AlphaTables.PhasingOrder[U(i - 1)] >= 1 &&
            AlphaTables.PhasingOrder[U(i - 1)] <= n)
            j = AlphaTables.PhasingOrder[U(i - 1)];
        order[U(i - 1)] = j;
        codes[U(i - 1)] = std::abs(R.phaseCode(U(j)));
    }
    // AssignRandomPhases reads the code of position k; the codes above are
    // those of the addressed reflections.
    std::vector<int32_t> ph(U(n), 0);
    std::vector<float> w(U(n), 0.0f);
    std::vector<int32_t> identity(U(n));
    for (int32_t i = 0; i < n; ++i) identity[U(i)] = i + 1;
    AssignRandomPhases(FomInputs.RandomSeed, n, identity.data(), codes.data(), ph.data(), w.data());
    for (int32_t i = 1; i <= n; ++i) {
        int32_t p = ph[U(i - 1)] % 360;
        R.phaseCurrent(U(order[U(i - 1)])) = p <= 0 ? p + 360 : p;
        R.phaseWeight(U(order[U(i - 1)])) = 1.0f;
    }
    SaveReflectionCounts();
    for (int32_t i = nstr + 1; i <= n; ++i) R.phaseWeight(U(i)) = 0.0f;
    PhaseErrorLine(C.CurrentTrial, seed);
}

void MdmProcedure(int32_t& stop, int32_t& status) {
    auto& C = VldControl;
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    AllocVldArrays();
    C.StopFinalFom = 0.3f;
    C.StopFinalFom2 = 3.0f;
    C.IfTidevifermare = 0;
    C.VarianceSwitch = 0;
    if (Known()) {
        WriteListing("");
        WriteListing(TimeStamped("the MDM procedure starts "));
        WriteListing("");
    }
    C.BestRunResid = 9999.0f;
    C.BestRunTrial = 0;
    C.LastTrial = C.FirstTrial + C.Trials - 1;
    C.IfExamin = 1;
    C.CandidatesRejected = 0;
    NormalisationFactors();
    // The restart file: a run from trial 1 starts it afresh, a later first
    // trial continues the statistics it holds.
    MdmRestartFile restart;
    MdmRunStatistics stats;
    stats.FirstTrial = C.FirstTrial;
    if (C.RestartSwitch == 1) {
        const std::string stem = AbInitioHooks.ProjectStem;
        const std::string name = MdmRestartFile::NameFor(stem.empty() ? std::string() : stem + ".bin");
        std::string message;
        if (!restart.Open(name, C.FirstTrial, message)) {
            if (!message.empty()) WriteListing(" " + message);
        } else if (C.FirstTrial > 1 && restart.Count() > 0) {
            if (restart.Count() + 1 < C.FirstTrial) {
                WriteListing("");
                WriteListing("");
                WriteListing("You asked for a trial greater than those stored");
                WriteListing("");
                WriteListing("");
                WriteListing(" in the file " + name);
                WriteListing("");
            } else {
                MdmRestartRecord r;
                if (restart.Read(C.FirstTrial, r)) {
                    C.FirstCycleResid = r.Residual;
                    stats.Sum = r.Sum;
                    stats.Stored = restart.Count();
                    if (C.PrintSwitch == 1)
                        WriteListing(" kopen r " + FormatI(r.Trial, 5) + FormatF(r.Residual, 20, 15) +
                                     FormatF(r.Sum, 20, 15));
                }
            }
        }
    }
    if (C.SingleTrial > 0) C.FirstTrial = C.LastTrial = C.SingleTrial;
    RestartTrialSeed();
    for (int32_t t = 1; t < C.FirstTrial; ++t) RandomStartPhases();
    C.SavedCandidateEdmCycles = C.CandidateEdmCycles;
    InitialFomReferenceVld();
    if (C.FirstTrial == 1) C.FirstCycleResid = 0.0f;
    int32_t lastFomChange = 0, lastPercChange = 0;
    C.PercCamminoSA = 1.0e-4f;
    C.MdmTrialsRun = 0;
    bool skipped = false;
    // The thresholds of trial t, lowered every ten trials.
    auto scheduleStep = [&](int32_t t) {
        ++C.MdmTrialsRun;
        if (t - lastFomChange > 10 && C.WorkingSizeClass < 4) {
            C.StopFinalFom2 *= 0.9f;
            lastFomChange = t;
        }
        if (t - lastPercChange > 10) {
            C.PercCamminoSA *= 0.5f;
            lastPercChange = t;
        }
    };
    // The trials after the first may run side by side in worker processes
    // forked once the first trial has ended: a trial's phases and figures
    // do not depend on the trials before it, only the filing of its
    // results does, and that stays with the loop. The loop runs every
    // trial up to its candidate test itself (the random start, the
    // direct-methods trial with its filing, the EDM cycles and figures of
    // merit) and takes the test (the least squares of the candidate's
    // model, by far the longest part of a trial) from the trial's worker
    // when the worker has finished it or is running it, started it from
    // the same state and only filed results; otherwise, and for the last
    // trial, it runs the test itself. So on both routes (the map route and the tangent one)
    // and at every size: whether a larger structure's trial is tested
    // depends on the running mean of the trials' figures, which only the
    // loop has; a trial process tests its trial whatever the mean, and the
    // loop takes the test only when the mean calls for it.
    // The listing is the one of trials run one after the other.
    TrialWorkers workers;
    const bool waitForWorkers = TrialWorkersWaitForResults();
    bool recording = false;
    CandidateTestJournal recorded;
    auto candidateTest = [&](int32_t t, float corre) {
        if (recording) {
            RecordCandidateTest(corre, recorded);
            throw CandidateTestRecorded{};
        }
        // A test whose worker has not started it runs here: the loop waits
        // only for a worker that is running the trial (or for every one,
        // told to, for the tests of the loop).
        if (workers.Running() && t != C.LastTrial && C.KWStop == 0 && (workers.UnderWay(t) || waitForWorkers)) {
            const TrialWorkerResult r = workers.Take(t);
            if (!r.Ok) throw TrialWorkerFailed{"MDM " + r.Error};
            CandidateTestJournal j;
            if (!ParseJournal(r.Payload, j))
                throw TrialWorkerFailed{"MDM trial " + std::to_string(t) + " failed: its worker sent no whole result"};
            if (j.Plain && j.Digest == CandidateTestDigest(corre)) {
                ApplyCandidateTest(j, t);
                // Told to wait, the loop says on the console which tests
                // it took (the tests of the loop check that it did).
                if (waitForWorkers) std::fprintf(stderr, " MDM trial %d: candidate test taken from its worker\n", t);
                return;
            }
            if (waitForWorkers) std::fprintf(stderr, " MDM trial %d: candidate test run in the loop\n", t);
        }
        Ingrana(corre);
    };
    // One trial of the loop; true when the loop ends with it.
    auto runTrial = [&](int32_t t) -> bool {
        C.CurrentTrial = t;
        scheduleStep(t);
        if (t >= 2 && Known()) {
            std::string text = "change random model        ";
            text.resize(24, ' ');
            text.replace(20, 4, FormatI(t, 4));
            WriteListing("");
            WriteListing(TimeStamped(text));
            WriteListing("");
        }
        C.StopFinalFom = 1.3f;
        C.CandidateThreshold = 0.4f;
        C.CandidateFomSum = 0;
        C.CandidateFomCount = 0;
        C.Resid = 9999.0f;
        C.Riniz = C.Rattuale = C.SaFOM = C.MeanSigmaA = 0.0f;
        C.ResidReference = 0.0f;
        C.Nstr = C.SavedNstr;
        if (ReflectionCounts.PhasesPresent == 1)
            WriteListing(" The random seed generator for Model n. " + FormatI(t, 4) + " is" +
                         FormatI(FomInputs.RandomSeed, 11));
        RandomStartPhases();
        ShowStatus("Running MDM procedure ");
        C.BestFinalFom2 = -9999.0f;
        C.Cycle = 1;
        C.BestCycle = 0;
        C.HeaderPending = true;
        C.CandidateEdmCycles = C.SavedCandidateEdmCycles;
        C.PlannedEdmCycles = C.CandidateEdmCycles;
        if (Known() && C.PrintSwitch == 1) WriteListing(" Trial =" + FormatI(t, 5));
        std::copy(R.phaseCurrent.data(), R.phaseCurrent.data() + n, VldArrays.SavedPhases.begin());
        std::copy(R.phaseWeight.data(), R.phaseWeight.data() + n, VldArrays.SavedTrialWeights.begin());
        WeightedEMap(n);
        C.SaFOM = C.SA = C.FinalFom = C.FinalFom2 = 1.0e-4f;
        float corre = 1.0e-4f;
        int32_t seed = C.StartSeed;
        float stopFFF = 0.0f, bestFinalFom = 0.0f;
        if (C.MdmSbSwitch == 1) {
            MDM_SB(seed);
            stopFFF = 1.7f;
            bestFinalFom = 3.0f;
        }
        bool toEnd = true;  // on to the end of the trial (step of the statistics)
        if (C.MdmSbSwitch != 0) {
            // The tangent route: up to six refinements, each followed by
            // EDM cycles and a figure-of-merit test.
            for (int32_t v = 1; v <= 6; ++v) {
                WriteListing("");
                WriteListing(" Tangente N. =" + FormatI(v, 5));
                WriteListing("");
                C.FinalFom2 = 0.01f;
                const int32_t nstr = std::clamp(C.Nstr, 0, n);
                for (int32_t i = nstr + 1; i <= n; ++i) R.phaseWeight(U(i)) = 0.0f;
                if (!MdmServices.TangentRefinement) {
                    WriteListing(" Tangent refinement of the MDM procedure: not available in this build");
                    break;
                }
                TangentRefinementWithRecovery(
                    nstr, [&] { MdmServices.TangentRefinement(t, v); }, SolvePlan.Reweighting);
                PhaseErrorLine(t, seed);
                if (MdmServices.TrialFigure) {
                    const float fom = MdmServices.TrialFigure(t);
                    KeepBestPhaseSet(1, fom, fom, 0);
                }
                WeightedEMap(nstr);
                C.CandidateEdmCycles = C.PlannedEdmCycles = 8;
                bool leave = false;
                for (;;) {
                    EdmCyclesSigmaA(0.025f, 0, 0);
                    if (C.WorkingSizeClass <= 3) break;
                    CcRatioStatistics(2, corre);
                    WriteListing(" FinalFom, stopFFF =" + FormatF(C.FinalFom, 12, 5) + FormatF(stopFFF, 12, 5));
                    if (C.FinalFom > C.StopFinalFom2) {
                        leave = true;
                        break;
                    }
                    if (C.FinalFom <= stopFFF) break;
                    stopFFF = C.FinalFom;
                }
                if (leave) break;
                if (C.WorkingSizeClass <= 3) {
                    CcRatioStatistics(2, corre);
                    WriteListing(" FinalFom =" + FormatF(C.FinalFom, 12, 5) + FormatF(bestFinalFom, 12, 5));
                    if (C.WorkingSizeClass < 3 && (v == 1 || C.FinalFom > 1.2f * bestFinalFom)) {
                        bestFinalFom = C.FinalFom;
                        const std::vector<float> sa = VldArrays.SigmaA;
                        Ingrana(corre);
                        VldArrays.SigmaA = sa;
                        if (C.KWStop == 1) {
                            KeepBestPhaseSet(1, C.FinalFom2, corre, 1);
                            FileTrialRow(t);
                            toEnd = false;
                            break;
                        }
                    }
                }
            }
            C.CandidateEdmCycles = C.PlannedEdmCycles = 30;
        } else {
            // The map-modification route.
            C.FinalFom2 = 0.01f;
            MdmShellStart();
            WeightedEMap(C.Nstr);
            EdmCyclesSigmaA(0.025f, 0, 0);
        }
        if (toEnd) {
            if (C.PrintSwitch == 1 && C.ReferenceComparison == 0)
                WriteListing(FormatI(t, 5) + "  SA, perc_cammino_SA, Rat_VLD, FOMS(2,4)=" + FormatF(C.SA, 10, 5) +
                             FormatF(C.PercCamminoSA, 10, 5) + FormatF(C.SaFOM, 10, 5) + FormatF(0.0f, 10, 5) +
                             FormatI(ReflectionCounts.SizeClass, 5) + FormatI(C.WorkingSizeClass, 5));
            bool solved = false;
            if (ReflectionCounts.SizeClass > 3) {
                CcRatioStatistics(1, corre);
                KeepBestPhaseSet(1, C.FinalFom2, corre, 0);
                if (C.PrintSwitch == 1 && C.ReferenceComparison == 0)
                    WriteListing(ListWrite({"FinalFom, stopFinalFom", FormatF(C.FinalFom, 12, 5),
                                            FormatF(C.StopFinalFom, 12, 5)}));
                if (!(C.WorkingSizeClass <= 3 && C.FinalFom <= C.StopFinalFom)) {
                    EdmRecycleCandidate(corre);
                    solved = C.KWStop == 1;
                }
            } else {
                CcRatioStatistics(2, corre);
            }
            float mean = 0, sd = 0;
            if (solved) {
                stats.Sum += C.FinalFom2;
                WriteRestart(restart, t, stats.Sum);
                C.IfExamin = 1;
                C.SolvedTrial = t;
                KeepBestPhaseSet(1, C.FinalFom2, corre, 1);
                C.BestCorre = corre;
                ReportVldSolution(1, stop);
                EndTrialVLD();
                FileTrialRow(t);
                C.KWStop = 1;
                return true;
            }
            stats.Add(t, C.FinalFom2, mean, sd);
            WriteRestart(restart, t, stats.Sum);
            if (C.PrintSwitch == 1 && C.ReferenceComparison == 0)
                WriteListing(" Valori per fFOM2 = " + FormatI(t, 6) + FormatF(C.FinalFom2, 20, 5) + FormatF(mean, 20, 5) +
                             FormatF(sd, 20, 5) + FormatF(stats.Highest, 20, 5));
            // A trial process records its test whatever the mean: the
            // mean of the trials before it is the loop's, which applies it.
            const bool examined = recording || C.WorkingSizeClass <= 3 || t <= 2 || C.FinalFom2 > mean;
            if (examined) candidateTest(t, corre);
            FileTrialRow(t);
            if (examined) {
                if (C.KWStop == 1) {
                    KeepBestPhaseSet(1, C.FinalFom2, corre, 1);
                    return true;
                }
            }
            ShowTrialStatusLine();
        }
        if (stop == 0) stop = PollRunStop();
        if (stop == 1) {
            skipped = true;
            return true;
        }
        if (t <= 2 || t == C.LastTrial) {
            EndTrialVLD();
            FileTrialRow(t);
        }
        if (C.KWStop == 1) {
            C.Cycle = C.BestCycle;
            C.BestCorre = C.BestCorre;
            KeepBestPhaseSet(1, C.FinalFom2, corre, 1);
            return true;
        }
        if (stop != 0) return true;
        return false;
    };
    const bool sideBySide = !InTrialWorker() && TrialWorkerCount() > 1 && C.LastTrial - C.FirstTrial >= 2 &&
                            C.PrintSwitch == 0 && !Known() && C.AutomaticLsq != 0 && C.SingleTrial == 0 &&
                            (C.MdmSbSwitch == 0 ? static_cast<bool>(MdmServices.PhasingTrial)
                                                : static_cast<bool>(MdmServices.TangentRefinement));
    const int32_t startAfter = C.FirstTrial + kTrialsBeforeWorkers - 1;
    // A trial in its worker: the thresholds and random numbers of the
    // trials before it, then the trial up to its journaled candidate test.
    auto workerTrial = [&](int32_t t) -> std::string {
        // The window's services are the loop's: a trial process reaches
        // none of them (nor the user's stop, which the loop polls).
        AbInitioHooks.UserStopCode = nullptr;
        RunStatusHooks.Reset();
        ChartWindowHooks.Reset();
        LsqCoreHooks.ShowLsqCycleStatus = nullptr;
        // The least squares a trial runs before its test (the tangent
        // route's, a larger structure's recycled candidate) add nothing to
        // the run's report file: the loop runs them itself.
        LsqCoreHooks.AppendPhasingReport = HoldBackReportLine;
        for (int32_t k = startAfter + 1; k < t; ++k) scheduleStep(k);
        PositionTrialSeed_MDM(t);
        recording = true;
        try {
            runTrial(t);
        } catch (const CandidateTestRecorded&) {
            return SerializeJournal(recorded);
        }
        return SerializeJournal(CandidateTestJournal{});
    };
    // The workers start once the first trials have ended without a
    // solution (a run that needs a few trials only does not pay for them):
    // one per core but the loop's, a thread for each trial, each trial
    // taking the cores the loop leaves.
    try {
        // The longest of the trials the loop ran before the workers start
        // bounds how long a worker may stay silent.
        double longestTrial = 0.0;
        for (int32_t t = C.FirstTrial; t <= C.LastTrial; ++t) {
            const auto began = std::chrono::steady_clock::now();
            if (runTrial(t)) break;
            if (!workers.Running())
                longestTrial = std::max(
                    longestTrial, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
            if (sideBySide && t == startAfter && t < C.LastTrial) {
                std::string error;
                const int count = std::min(std::max(TrialWorkerCount() - 1, 1), C.LastTrial - t);
                // Without workers the trials run here, one after the other.
                if (!workers.Start(t + 1, C.LastTrial, count, workerTrial, error, 1)) workers.Stop();
                workers.NoteTrialSeconds(longestTrial);
            }
        }
    } catch (const TrialWorkerFailed& e) {
        workers.Stop();
        WriteListing("");
        WriteListing(" " + e.Text);
        ShowMessage("ERROR", e.Text, MessageKinds.MsgError);
        restart.Close();
        ShowStatus("");
        C.KWStop = 0;
        C.IfExamin = 1;
        FreeVldArrays();
        status = -1;
        return;
    }
    workers.Stop();
    if (skipped) {
        C.FirstTrial = std::max(C.FirstTrial - 1, 0);
        FomInputs.CurrentTrial = 0;
    }
    // Without a solution the best kept set of the last trial holds the
    // phases.
    if (C.KWStop == 0 && C.BestFinalFom2 > -9999.0f) KeepBestPhaseSet(2, 0.0f, 0.0f, 0);
    // The phases of the accepted trial join the kept phase sets of the run
    // (once: the end of a larger trial may have kept them already).
    if (C.KWStop == 1) {
        const int32_t solved = C.SolvedTrial > 0 ? C.SolvedTrial : C.CurrentTrial;
        if (!(KeptSets.KeptSetCount > 0 && KeptSets.Trial == solved))
            StorePhaseSet(1, solved, C.FinalFom2, C.BestCorre);
    }
    restart.Close();
    ShowStatus("");
    C.KWStop = 0;
    C.IfExamin = 1;
    FreeVldArrays();
    status = 0;
}

void RunMdmRoute(int32_t& status) {
    auto& C = VldControl;
    const auto& P = SolvePlan;
    const int32_t mdmSb = C.MdmSbSwitch, restart = C.RestartSwitch, relax = C.RelaxMode;
    C.Reset();
    C.MdmSbSwitch = mdmSb;
    C.RestartSwitch = restart;
    C.RelaxMode = relax;
    C.MdmSwitch = 1;
    // The trials of the run: the driver's one block (the "mdm" directive's
    // count, else 600 for a medium structure or larger and 100 below) from
    // the directive's first trial; every call of the EDM worker runs 18
    // cycles.
    const int32_t sizeClass = P.SizeClass > 0 ? P.SizeClass : ReflectionCounts.SizeClass;
    C.Trials = P.BlockCount >= 1 && P.Trials[0] > 0 ? P.Trials[0] : (sizeClass >= 3 ? 600 : 100);
    ApplyVldSettings(C, true);
    C.FirstTrial = P.VldStartTrial > 0 ? P.VldStartTrial : 1;
    C.Cycles = 1;
    C.WorkingSizeClass = P.SizeClass > 0 ? P.SizeClass : ReflectionCounts.SizeClass;
    C.SavedNstr = C.Nstr = std::min(ReflectionCounts.NPhasing > 0 ? ReflectionCounts.NPhasing : Nrefl(), Nrefl());
    C.PrintSwitch = P.Verbose;
    if (!SigmaAShellWeights(1)) {
        status = -1;
        return;
    }
    int32_t value = 0, unused = 0, stop = 0;
    FinalStage(status, value, unused, stop);
    // A Skip ends the phasing: the driver does nothing more with the run.
    if (stop == 1) SolveResults.Stopped = 1;
}

void MdmShellStart() {
    auto& C = VldControl;
    if (Known() && C.PrintSwitch == 1) {
        WriteListing("");
        WriteListing("INIZIO PROCEDURA MDM ");
    }
    float rAll = 0, rStr = 0;
    ModelAmplitudesFromMap(rAll, rStr, C.Nstr);
    if (ReflectionCounts.PhasesPresent == 1)
        WriteListing(" R%(nrefl) =" + FormatF(rAll, 12, 6) + " R%(nstr) =" + FormatF(rStr, 12, 6));
    MdmSigmaA();
    if (Known() && C.PrintSwitch == 1) WriteListing(" <SigmaAorig>," + FormatE(C.MeanSigmaA, 25, 15));
    if (MdmServices.PhasingTrial) {
        MdmServices.PhasingTrial(C.CurrentTrial);
    } else {
        WriteListing(" Direct-methods trial of the MDM procedure: not available in this build");
    }
}

} // namespace vek
