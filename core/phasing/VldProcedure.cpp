// The trial loop of the VLD procedure and the final stage around it: the
// random start of every trial, the cycle (E-map, EDM cycles with sigmaA,
// figure of merit, candidate test, DEDM step, recombination), the end of a
// trial, and the end-of-phasing messages of the route.
#include "core/phasing/VldProcedure.h"
#include "core/phasing/VldSettings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <new>

#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Allocation.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/KeptPhaseSets.h"
#include "core/phasing/MdmProcedure.h"
#include "core/data/WorkSets.h"
#include "core/phasing/PhasingState.h"
#include "core/phasing/PhaseDevelopmentSetup.h"
#include "core/phasing/FinalResultsTables.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/SigmaAShells.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/StoredList.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Errors.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"
#include "core/util/Gateway.h"
#include "core/util/TrialWorkers.h"
#include "core/phasing/MdmTrialJournal.h"
#include "core/data/LsqCycleState.h"
#include "core/plot/Charts.h"
#include <cstdio>
#include "core/plot/GraphicsArea.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

int32_t Nrefl() { return std::max(ReflectionCounts.nrefl, 0); }

// The reference figures of the run: one kernel run on the fixed random
// phase set of seed 67543.
struct VldFomReference {
    float Rat = 1, CCall = 1, CClarge = 0;
    bool Set = false;
};
VldFomReference FomReference;

std::string TimeStamped(std::string_view text) {
    const std::time_t t = std::time(nullptr);
    char buf[32];
    std::tm tm{};
    localtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%H:%M:%S ", &tm);
    return std::string(buf) + std::string(text);
}

bool FillKernelColumns(FomKernelColumns& c) {
    const int32_t n = Nrefl();
    if (n <= 0) return false;
    c.FillInputsFromStore(n);
    FomInputs.WorkingReflectionCount = std::max(1, std::min(VldControl.Nstr > 0 ? VldControl.Nstr : n, n));
    FomInputs.VldStrategy = 1;
    FomInputs.VerboseListing = 0;
    return true;
}

// One kernel run on the current phases; the map, phases, Ecalc and weights
// come back as they were.
bool KernelFigures(float& rat, float& ccAll, float& ccLarge) {
    FomKernelColumns c;
    if (!FillKernelColumns(c)) return false;
    const Grid3 savedMap = Mappa.MapCurrent;
    const int32_t n = Nrefl();
    std::vector<float> w(Riflessi.phaseWeight.data(), Riflessi.phaseWeight.data() + n);
    std::vector<float> ec(Riflessi.fCalc.data(), Riflessi.fCalc.data() + n);
    std::vector<int32_t> ph(Riflessi.phaseCurrent.data(), Riflessi.phaseCurrent.data() + n);
    const bool ok = FFomKernel(c, 1);
    Mappa.MapCurrent = savedMap;
    std::copy(w.begin(), w.end(), Riflessi.phaseWeight.data());
    std::copy(ec.begin(), ec.end(), Riflessi.fCalc.data());
    std::copy(ph.begin(), ph.end(), Riflessi.phaseCurrent.data());
    if (!ok) return false;
    rat = FomState.RAT;
    ccAll = FomState.CCall_cur;
    ccLarge = FomState.CClarge_cur;
    return true;
}

// Test mode: the mean phase error of the current phases against the
// reference phases, over the origins and hands the group permits.
void ReportPhaseError(const std::string& label) {
    if (ReflectionCounts.PhasesPresent != 1 || SolvePlan.ReferenceComparison != 1) return;
    auto& R = Riflessi;
    PhaseErrorVsReference(0, R.phaseCode.data(), R.hkl.data(), R.phaseCurrent.data(), R.phase2.data(), Nrefl(), 0,
                          R.phaseWeight.data(), 0);
    WriteListing(label + "  MPE " + FormatF(PhaseErrorResult.MeanPhaseError, 7, 2) + "  (" +
                 FormatF(PhaseErrorResult.WeightedPhaseError, 7, 2) + ") over" +
                 FormatI(PhaseErrorResult.ComparedReflections, 7) + " reflections");
}

} // namespace

void PrintRecyclingHeader() {
    auto& C = VldControl;
    if (!C.HeaderPending) return;
    C.HeaderPending = false;
    WriteListing("");
    WriteListing(" Cycle " + FormatI(C.Cycle, 4) + " Trial " + FormatI(C.CurrentTrial, 4));
    if (C.Cycle > 1) WriteListing(std::string(11, ' ') + " EDM recycling");
}

void WeightedEMap(int32_t nUsed) {
    const int32_t m = std::clamp(nUsed, 0, Nrefl());
    Array1<float> a(U(std::max(m, 1)));
    Array1<int32_t> p(U(std::max(m, 1)));
    for (int32_t i = 1; i <= m; ++i) {
        a(U(i)) = Riflessi.eObs(U(i)) * Riflessi.phaseWeight(U(i));
        p(U(i)) = Riflessi.phaseCurrent(U(i));
    }
    FillFftBox(a, p, m, 0, Mappa.MapCurrent, MapFftPlans.Main);
}

void SavedTrialState::Save() {
    const int32_t n = Nrefl();
    Map = Mappa.MapCurrent;
    Ecalc.assign(Riflessi.fCalc.data(), Riflessi.fCalc.data() + n);
    Weights.assign(Riflessi.phaseWeight.data(), Riflessi.phaseWeight.data() + n);
    Phases.assign(Riflessi.phaseCurrent.data(), Riflessi.phaseCurrent.data() + n);
}

void SavedTrialState::Restore() const {
    if (Map.size() == Mappa.MapCurrent.size()) Mappa.MapCurrent = Map;
    std::copy(Ecalc.begin(), Ecalc.end(), Riflessi.fCalc.data());
    std::copy(Weights.begin(), Weights.end(), Riflessi.phaseWeight.data());
    std::copy(Phases.begin(), Phases.end(), Riflessi.phaseCurrent.data());
}

void SavedTrialState::RestoreKeepingPhases() const {
    if (Map.size() == Mappa.MapCurrent.size()) Mappa.MapCurrent = Map;
    std::copy(Ecalc.begin(), Ecalc.end(), Riflessi.fCalc.data());
}

float AmplitudeCorre(int32_t n) {
    PairStatistics p;
    for (int32_t i = 1; i <= n; ++i)
        if (Riflessi.phaseWeight(U(i)) > 0.0f) p.Add(Riflessi.eObs(U(i)), Riflessi.fCalc(U(i)));
    return p.Correlation(0.0f);
}

bool PrepareTrialFomTable(int32_t trials, int32_t firstTrial) {
    auto& T = VldTables.TrialFomTable;
    const std::size_t n = U(std::max({trials, firstTrial, 1}));
    try {
        if (T.size() < n) T.resize(n);
    } catch (const std::bad_alloc&) {
        ReportAllocationFailure("TrialFomTable Allocation Error", MessageUnit::StandardOutput);
    }
    std::fill(T.begin(), T.end(), -1.0f);
    return true;
}

void KeepBestPhaseSet(int32_t mode, float fom, float corre, int32_t force) {
    auto& C = VldControl;
    auto& B = VldTables.BestPhaseSet;
    const int32_t n = std::min<int32_t>(Nrefl(), static_cast<int32_t>(B.cols()));
    if (mode == 1) {
        if (!(fom > C.BestFinalFom2 || force == 1)) return;
        C.BestFinalFom2 = fom;
        C.RunBestFinalFom2 = std::max(C.RunBestFinalFom2, fom);
        for (int32_t i = 1; i <= n; ++i) {
            B(1, U(i)) = static_cast<float>(Riflessi.phaseCurrent(U(i)));
            B(2, U(i)) = Riflessi.phaseWeight(U(i));
            B(3, U(i)) = Riflessi.fCalc(U(i));
        }
        C.BestCycle = C.Cycle;
        C.BestCorre = corre;
        return;
    }
    for (int32_t i = 1; i <= n; ++i) {
        Riflessi.phaseCurrent(U(i)) = static_cast<int32_t>(B(1, U(i)));
        Riflessi.phaseWeight(U(i)) = B(2, U(i));
        Riflessi.fCalc(U(i)) = B(3, U(i));
    }
}

void InitialFomReferenceVld() {
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    std::vector<int32_t> ph(R.phaseCurrent.data(), R.phaseCurrent.data() + n);
    std::vector<float> w(R.phaseWeight.data(), R.phaseWeight.data() + n);
    int32_t seed = 67543;
    std::vector<int32_t> order(U(n));
    for (int32_t i = 0; i < n; ++i) order[U(i)] = i + 1;
    AssignRandomPhases(seed, n, order.data(), R.phaseCode.data(), R.phaseCurrent.data(), R.phaseWeight.data());
    FomReference = VldFomReference{};
    float rat = 0, all = 0, large = 0;
    if (KernelFigures(rat, all, large)) {
        FomReference.Rat = std::fabs(rat) > 1e-6f ? rat : 1.0f;
        FomReference.CCall = std::fabs(all) > 1e-6f ? all : 1.0f;
        FomReference.CClarge = large;
        FomReference.Set = true;
    }
    std::copy(ph.begin(), ph.end(), R.phaseCurrent.data());
    std::copy(w.begin(), w.end(), R.phaseWeight.data());
    Mappa.MapCurrent.fill(0.0f);
}

void RestartTrialSeed() { FomInputs.RandomSeed = 67543; }

void RandomStartPhases() {
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    for (int32_t i = 1; i <= n; ++i) {
        R.phaseCurrent(U(i)) = 0;
        R.phaseWeight(U(i)) = 0.0f;
    }
    VldControl.StartSeed = FomInputs.RandomSeed;
    std::vector<int32_t> order(U(n)), codes(U(n));
    for (int32_t i = 0; i < n; ++i) {
        order[U(i)] = i + 1;
        codes[U(i)] = std::abs(R.phaseCode(U(i + 1)));
    }
    AssignRandomPhases(FomInputs.RandomSeed, n, order.data(), codes.data(), R.phaseCurrent.data(), R.phaseWeight.data());
    for (int32_t i = 1; i <= n; ++i)
        if (R.phaseCurrent(U(i)) <= 0) R.phaseCurrent(U(i)) += 360;
    SaveReflectionCounts();
}

void ShowTrialStatusLine() {
    auto& C = VldControl;
    auto rText = [](float r) { return r > 100.0f ? std::string("n.a.") : FormatF(100.0 * r, 8, 2) + "%"; };
    auto squeeze = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        return s;
    };
    const std::string trial = squeeze(FormatI(C.CurrentTrial, 5) + "/" + FormatI(C.LastTrial, 5));
    const std::string text = "EDM on Fourier Difference Map   -   Best R in trial " + trial + " = " +
                             squeeze(rText(C.BestTrialR)) + "   -   Best R in all trials = " + squeeze(rText(C.BestRunR));
    SetRunStatus(1, text);
}

void CcRatioStatistics(int32_t mode, float& corre) {
    auto& C = VldControl;
    if (mode != 0) corre = AmplitudeCorre(Nrefl());
    float rat = 0, all = 0, large = 0;
    if (KernelFigures(rat, all, large) && FomReference.Set) {
        const float d = large - FomReference.CClarge;
        const float S = d > 0.001f ? std::pow(d, C.CurrentTrial <= 10 ? 0.5f : 0.333f) : 0.001f;
        const float Z = S * rat * all / (FomReference.CCall * FomReference.Rat);
        C.FinalFom = Z / C.FinalFomDivisor;
    } else {
        C.FinalFom = 0.0f;
    }
    if (mode != 0) C.FinalFom2 = C.FinalFom * corre;
}

namespace {

// The least-squares stage of a candidate: its model refined, the trial's
// columns and map put back; true when the model's R accepts it.
bool DiagonalLsqStage() {
    auto& C = VldControl;
    const std::string start = "Starting automatic Diagonal Least Squares ...";
    WriteListing(std::string(12, ' ') + start);
    AddGraphicsMessageText(start, MessageColours.Word(3), 2, 3);
    SavedTrialState state;
    state.Save();
    float r = 0.0f;
    const bool accepted = CandidateLeastSquares(r);
    std::string rLine = "Final R value is " + FormatF(100.0 * r, 8, 2) + "%";
    CollapseBlanks(rLine);
    AddGraphicsMessageText(rLine, MessageColours.Word(3), 2, 3);
    // An accepted candidate keeps the phases of its refined model; a
    // rejected one goes on from its own.
    if (accepted) state.RestoreKeepingPhases();
    else state.Restore();
    if (!accepted) ++C.CandidatesRejected;
    return accepted;
}

// A candidate the least squares accepted: its phases kept as the trial's
// best and the solution reported.
void AcceptCandidate(float corre) {
    auto& C = VldControl;
    C.KWStop = 1;
    KeepBestPhaseSet(1, C.FinalFom2, corre, 1);
    C.SolvedTrial = C.CurrentTrial;
    C.BestCorre = corre;
    ReportVldSolution(1, 0);
}

const char* const kCandidateText = "Final FOM indicates a candidate solution.";

void CandidateMessage() {
    PrintRecyclingHeader();
    WriteListing(std::string(12, ' ') + kCandidateText);
    CandidateGraphicsMessage();
}

} // namespace

void CandidateGraphicsMessage() {
    if (ReflectionCounts.SizeClass > 3) AddGraphicsMessageText(kCandidateText, MessageColours.Word(13), 2, 3);
}

void ExtraEdmCycles(int32_t& force, int32_t& savedSwitch, int32_t newExamin, int32_t newRefFlag, float& corre) {
    auto& C = VldControl;
    C.IfTidevifermare = 1;
    C.CandidateEdmCycles = C.SavedCandidateEdmCycles;
    C.PlannedEdmCycles = C.CandidateEdmCycles;
    savedSwitch = C.PrintSwitch;
    C.KWStop = 1;
    if (ReflectionCounts.PhasesPresent > 0) {
        WriteListing("");
        WriteListing(" Altri cicli EDM ...." + FormatF(C.FinalFom, 7, 3));
        WriteListing("");
    }
    EdmCyclesSigmaA(0.045f, 1, 1);
    CcRatioStatistics(2, corre);
    if (C.MdmSwitch == 1) force = 1;
    KeepBestPhaseSet(1, C.FinalFom2, corre, force);
    WriteListing(std::string(11, ' ') + " EDM recycling: Final Fom =" + FormatF(C.FinalFom2, 7, 3));
    if (ReflectionCounts.PhasesPresent == 1 && C.PrintSwitch == 1)
        WriteListing(" FinalFom, Corre, stopFinalFom2, FinalFom2=" + FormatF(C.FinalFom, 12, 5) + FormatF(corre, 12, 5) +
                     FormatF(C.StopFinalFom2, 12, 5) + FormatF(C.FinalFom2, 12, 5));
    C.PrintSwitch = savedSwitch;
    if (C.PeakExamination == 1) {
        C.IfTidevifermare = 0;
        C.KWStop = 0;
        return;
    }
    const bool reject = C.FinalFom2 < C.StopFinalFom2 || (C.ResidEdm > 33.0f && C.FinalFom2 < 1.5f &&
                                                          C.WorkingSizeClass >= 3 && C.MdmSwitch == 1);
    if (reject) {
        VldTables.Saved.Restore();
        C.KWStop = 0;
        C.IfExamin = newExamin;
        C.ReferenceComparison = newRefFlag;
        C.IfTidevifermare = 0;
    }
}

void PositionTrialSeed_MDM(int32_t trial) {
    FomInputs.RandomSeed = TrialSeed(trial, Nrefl());
    SaveReflectionCounts();
}

RecycleOutcome RecycleDecision(float v, float resid, int32_t workingSizeClass, float stopFinalFom2) {
    if (v >= stopFinalFom2 && workingSizeClass == 3 && resid > 33.0f) return RecycleOutcome::LeastSquares;
    if (v >= stopFinalFom2 && resid < 33.0f) return RecycleOutcome::Solved;
    return RecycleOutcome::NotSolution;
}

void EdmRecycleCandidate(float& corre) {
    auto& C = VldControl;
    CandidateMessage();
    if (C.IfTidevifermare == 1) {
        WriteListing("");
        WriteListing(" ATTENZIONE: passo per else /endif non chiaro");
        WriteListing("");
        corre = AmplitudeCorre(Nrefl());
        KeepBestPhaseSet(1, C.FinalFom2, corre, 0);
        return;
    }
    SavedTrialState& saved = VldTables.Saved;
    saved.Save();
    C.IfTidevifermare = 1;
    C.PlannedEdmCycles = C.CandidateEdmCycles;
    const float saFom = C.SaFOM, sa = C.SA;
    EdmCyclesSigmaA(0.045f, 0, 0);
    C.SaFOM = saFom;
    C.SA = sa;
    CcRatioStatistics(2, corre);
    const float v = C.FinalFom2;
    WriteListing(std::string(11, ' ') + " EDM recycling: Final Fom =" + FormatF(v, 7, 3));
    KeepBestPhaseSet(1, v, corre, 0);
    C.CandidateFomSum += v;
    ++C.CandidateFomCount;
    switch (RecycleDecision(v, C.ResidEdm, C.WorkingSizeClass, C.StopFinalFom2)) {
    case RecycleOutcome::LeastSquares:
        if (DiagonalLsqStage()) {
            AcceptCandidate(corre);
            return;
        }
        saved.Restore();
        C.KWStop = 0;
        C.IfTidevifermare = 0;
        return;
    case RecycleOutcome::Solved:
        C.KWStop = 1;  // the trial is finished by the candidate test
        return;
    case RecycleOutcome::NotSolution:
        // The trial goes on from where the cycle left it.
        C.IfTidevifermare = 0;
        return;
    }
}

void Ingrana(float corre) {
    auto& C = VldControl;
    if (C.KWStop == 1 && C.IfTidevifermare == 0) {
        // A solved flag without its extra EDM cycles is a programming error
        // of the caller: said, and the procedure ends; the program stays up.
        WriteListing(" kWstop, ifTidevifermare=" + FormatI(C.KWStop, 5) + FormatI(C.IfTidevifermare, 5));
        C.KWStop = 0;
        VEK_PROGRAMMING_ERROR("Ingrana");
    }
    SavedTrialState& saved = VldTables.Saved;
    saved.Save();
    if (C.KWStop == 0) {
        if (C.SA > C.PercCamminoSA) C.PercCamminoSA = C.SA;
        C.IfExamin = 1;
        if (C.MdmSwitch == 0 && ReflectionCounts.SizeClass <= 3 && C.PrintSwitch == 1)
            WriteListing(" Cycle " + FormatI(C.Cycle, 4) + " Trial " + FormatI(C.CurrentTrial, 4) + "  SaFOM" +
                         FormatF(C.SaFOM, 7, 3));
        if (C.AutomaticLsq != 0) {
            if (C.WorkingSizeClass < 3 || ReflectionCounts.RadiationKind != 0) {
                float unused = 0.0f;
                CcRatioStatistics(0, unused);
            }
            // The refinement of the candidate's model: a low R makes it
            // the trial's solution.
            SavedTrialState state;
            state.Save();
            float r = 0.0f;
            const bool accepted = CandidateLeastSquares(r);
            // Accepted: the phases and weights of the refined model (with
            // RELAX, at the origin of the true group it found), not the
            // trial's own; rejected: the trial as it was.
            if (accepted) state.RestoreKeepingPhases();
            else state.Restore();
            if (accepted) {
                if (ReflectionCounts.SizeClass < 3) C.FinalFom2 = C.FinalFom;
                AcceptCandidate(AmplitudeCorre(Nrefl()));
                return;
            }
        }
        if (C.FinalFom > C.StopFinalFom && ReflectionCounts.SizeClass > 3) CandidateMessage();
        const float fom = C.FinalFom;
        saved.Restore();
        C.FinalFom = fom;
        return;
    }
    // A solved trial (its EDM recycling accepted it).
    if (C.WorkingSizeClass == 3 && !DiagonalLsqStage()) {
        saved.Restore();
        C.KWStop = 0;
        C.IfTidevifermare = 0;
        return;
    }
    // The model of the solution gives the R of its report.
    if (C.WorkingSizeClass != 3 && C.AutomaticLsq != 0) DiagonalLsqStage();
    AcceptCandidate(corre);
}

void ReportVldSolution(int32_t mode, int32_t stopFlag) {
    auto& C = VldControl;
    auto& R = Riflessi;
    const bool known = ReflectionCounts.PhasesPresent != 0 && SolvePlan.ReferenceComparison == 1;
    const std::string rText = C.LsqR > 0.0f && C.LsqR < 0.99f ? FormatF(100.0 * C.LsqR, 7, 2) : "  n.a. ";
    float mpe = 0.0f;
    if (mode != 0 && known) {
        PhaseErrorVsReference(0, R.phaseCode.data(), R.hkl.data(), R.phaseCurrent.data(), R.phase2.data(), Nrefl(), 0,
                              R.phaseWeight.data(), 0);
        mpe = PhaseErrorResult.MeanPhaseError;
    }
    if (mode != 0) {
        if (known) {
            WriteListing("");
            WriteListing("");
            WriteListing(FormatI(0, 5) + " matches found in cycle #" + FormatI(C.Cycle, 4) + " of Trial #" +
                         FormatI(C.SolvedTrial, 3) + " - R% =" + rText + " - MPE =" + FormatF(mpe, 7, 2) +
                         " - CC = " + FormatF(C.BestCorre, 8, 3));
        } else if (C.PrintSwitch > 0) {
            WriteListing("");
            WriteListing("");
            WriteListing(" Final Cycle #" + FormatI(C.Cycle, 4) + "    of Trial #" + FormatI(C.SolvedTrial, 3) +
                         " - R% =" + rText + " - CC = " + FormatF(C.BestCorre, 8, 3));
        }
    }
    // The job name, cut before ".bin"; the note from column 14.
    const std::string stem = AbInitioHooks.ProjectStem.substr(AbInitioHooks.ProjectStem.find_last_of('/') + 1);
    std::string text = stopFlag == 1 ? std::string("Program stopped ") : " " + stem;
    if (stopFlag != 1 && mode == 1) {
        text.resize(13, ' ');
        text += ": solution found in cycle #" + FormatI(C.Cycle, 4) + "  of Trial #" + FormatI(C.SolvedTrial, 3) +
                " - R% =" + rText;
    }
    text.resize(80, ' ');
    C.ResultText = text;
    std::string value(8, ' ');
    if (mode == 0) {
        C.Cycle = 0;
        C.SolvedTrial = 0;
    } else if (known) {
        WriteListing("");
        std::string trimmed = text;
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        WriteListing(trimmed + " - MPE =" + FormatF(mpe, 7, 2));
        WriteListing("");
        if (C.WorkingSizeClass > 3) value = FormatF(mpe, 7, 2);
    }
    std::string prefix = stem;
    prefix.resize(15, ' ');
    std::string record = prefix + " ; soluzione ;" + FormatI(C.Cycle, 5) + " ;" + FormatI(C.SolvedTrial, 5) + " ;" +
                         (mode == 0 ? std::string(7, ' ') : rText) + " ;" + value + " ;";
    record.resize(80, ' ');
    C.ResultRecord = record;
}

void EndTrialVLD() {
    auto& C = VldControl;
    auto& R = Riflessi;
    const int32_t t = C.CurrentTrial;
    if (ReflectionCounts.SizeClass > 3 && C.BestFinalFom2 > -9999.0f) {
        KeepBestPhaseSet(2, 0.0f, 0.0f, 0);
        C.FinalFom = C.BestFinalFom2;
        StorePhaseSet(1, t, C.FinalFom, C.BestCorre);
    }
    // A larger structure worked at size class 3 whose trial ended without a
    // solution: a last least squares of its best phases, accepted below
    // the R limit.
    if (ReflectionCounts.SizeClass > 3 && C.KWStop == 0 && C.WorkingSizeClass == 3) {
        const int32_t size = ReflectionCounts.SizeClass, relax = C.RelaxMode, lsq = C.AutomaticLsq;
        if (C.MdmSwitch == 0) {
            WriteListing("");
            WriteListing(" Cycle " + FormatI(C.Cycle, 4) + " Trial " + FormatI(t, 4));
        }
        ReflectionCounts.SizeClass = 3;
        C.RelaxMode = 0;
        C.AutomaticLsq = -1;
        WriteListing(std::string(12, ' ') + "End of Trial: automatic Diagonal Least Squares ...");
        float r = 0.0f;
        CandidateLeastSquares(r);
        if (r > 0.0f) C.BestDlsqR = std::min(C.BestDlsqR, r);
        if (r > 0.0f && 100.0f * r < C.RLimit) {
            C.SolvedTrial = t;
            C.Cycle = C.BestCycle;
            C.KWStop = 1;
            ReportVldSolution(1, 0);
        }
        if (t >= 1 && static_cast<std::size_t>(t) <= VldTables.TrialFomTable.size())
            VldTables.TrialFomTable[static_cast<std::size_t>(t - 1)] = 100.0f * r;
        ReflectionCounts.SizeClass = size;
        C.RelaxMode = relax;
        C.AutomaticLsq = lsq;
    }
    // A small structure whose trial ended with its model accepted: the
    // trial's best phases are kept with the R of the model as its figure.
    if (ReflectionCounts.SizeClass <= 3 && (C.KWStop == 1 || (t > 0 && C.SolvedTrial == t)) && AtomCounts.AtomCount > 0 && C.BestFinalFom2 > -9999.0f) {
        KeepBestPhaseSet(2, 0.0f, 0.0f, 0);
        C.FinalFom = C.LsqR;
        StorePhaseSet(1, t, C.FinalFom, C.BestCorre);
    }
    float mpe = 0.0f;
    if (ReflectionCounts.PhasesPresent == 1 && SolvePlan.ReferenceComparison == 1) {
        PhaseErrorVsReference(0, R.phaseCode.data(), R.hkl.data(), R.phaseCurrent.data(), R.phase2.data(), Nrefl(), 0,
                              R.phaseWeight.data(), 0);
        mpe = PhaseErrorResult.MeanPhaseError;
    }
    auto& table = RfacMatrix.TrialChartTable;
    if (table.allocated() && t >= 1 && static_cast<std::size_t>(t) <= table.extent(2) && table.extent(3) >= 1) {
        table(1, t, 1) = static_cast<float>(t);
        table(2, t, 1) = mpe;
        table(3, t, 1) = C.BestFinalFom2;
        table(4, t, 1) = 100.0f * C.LsqR;
    }
    if (ReflectionCounts.PhasesPresent > 0) {
        const std::string rText =
            C.LsqR > 0.0f && C.LsqR < 0.99f ? FormatF(100.0 * C.LsqR, 7, 2) + "%" : std::string("  n.a.  ");
        WriteListing("EndTrialVLD - trial - ciclo, R, fom, mpe  = " + FormatI(t, 4) + FormatI(C.BestCycle, 4) + "  " +
                     rText + FormatF(C.BestFinalFom2, 12, 3) + FormatF(mpe, 12, 2));
    }
}

namespace {

// Thrown in a trial process once its trial's cycles have ended: the end of
// the trial is the loop's.
struct VldTrialCyclesEnded {};
// A trial's worker failed: the procedure ends with the error, which names
// the trial.
struct VldTrialWorkerFailed {
    std::string Text;
};

} // namespace

void VldProcedure(int32_t& stop, int32_t& status) {
    auto& C = VldControl;
    AllocVldArrays();
    C.StopFinalFom = 0.3f;
    C.StopFinalFom2 = 0.8f;
    C.IfTidevifermare = 0;
    C.VarianceSwitch = 0;
    WriteListing("");
    WriteListing(TimeStamped("the VLD procedure starts "));
    WriteListing("");
    C.LastTrial = C.FirstTrial + C.Trials - 1;
    C.IfExamin = 1;
    C.BestRunResid = 9999.0f;
    NormalisationFactors();
    RestartTrialSeed();
    for (int32_t t = 1; t < C.FirstTrial; ++t) RandomStartPhases();
    C.SavedCandidateEdmCycles = C.CandidateEdmCycles;
    InitialFomReferenceVld();
    // The trials after the first may run side by side in worker processes
    // forked once the first trial has ended (its least squares set up the
    // run's sigmaA shells). The loop runs every trial itself and takes each
    // candidate test of a trial (the least squares of the candidate's model,
    // most of a trial's time) from the trial's worker when the worker has
    // finished the trial, the trial's state at the test is the one the
    // worker had and the test only filed results; otherwise, and in the
    // last trial, it runs the test itself. The listing is the one of trials
    // run one after the other.
    TrialWorkers workers;
    const bool waitForWorkers = TrialWorkersWaitForResults();
    bool recording = false;
    std::vector<CandidateTestJournal> recorded;  // in a trial process
    int32_t journalTrial = 0;                    // the trial the journals below are of
    std::vector<CandidateTestJournal> journals;
    std::size_t testsInTrial = 0;
    auto candidateTest = [&](int32_t t, float corre) {
        if (recording) {
            recorded.emplace_back();
            RecordCandidateTest(corre, recorded.back());
            return;
        }
        const std::size_t k = testsInTrial++;
        // A trial whose worker has not finished it runs its tests here: the
        // journals come with the end of the worker's trial, so waiting at
        // the first test would cost the loop a whole trial; the loop never
        // waits (unless told to, for the tests of the loop).
        if (journalTrial != t && workers.Running() && t != C.LastTrial && (workers.Ready(t) || waitForWorkers)) {
            const TrialWorkerResult r = workers.Take(t);
            if (!r.Ok) throw VldTrialWorkerFailed{"VLD " + r.Error};
            if (!ParseJournals(r.Payload, journals))
                throw VldTrialWorkerFailed{"VLD trial " + std::to_string(t) + " failed: its worker sent no whole result"};
            journalTrial = t;
        }
        if (journalTrial == t && k < journals.size() && journals[k].Plain &&
            journals[k].Digest == CandidateTestDigest(corre)) {
            ApplyCandidateTest(journals[k], t);
            if (waitForWorkers)
                std::fprintf(stderr, " VLD trial %d: candidate test %zu taken from its worker\n", t, k + 1);
            return;
        }
        if (waitForWorkers && journalTrial == t)
            std::fprintf(stderr, " VLD trial %d: candidate test %zu run in the loop (%s)\n", t, k + 1,
                         k >= journals.size() ? "not in the journal" : !journals[k].Plain ? "not plain" : "another state");
        Ingrana(corre);
    };
    // The cycles of trial t; true when the loop ends with the trial.
    auto runTrial = [&](int32_t t) -> bool {
        C.CurrentTrial = t;
        testsInTrial = 0;
        if (t > 1) {
            const std::string line = TimeStamped("change random model " + FormatI(t, 3));
            WriteListing("");
            WriteListing(line);
            WriteListing("");
        }
        C.StopFinalFom = 0.3f;
        C.PercCamminoSA = 0.2f;
        C.CandidateThreshold = 0.4f;
        C.CandidateFomSum = 0;
        C.CandidateFomCount = 0;
        C.BestTrialR = 9999.0f;
        C.Resid = 9999.0f;
        C.Riniz = C.Rattuale = C.SaFOM = C.MeanSigmaA = 0.0f;
        C.ResidReference = 0.0f;
        C.Nstr = C.SavedNstr;
        RandomStartPhases();
        ShowStatus("Running VLD procedure ");
        C.BestFinalFom2 = -9999.0f;
        C.BestCycle = 0;
        for (C.Cycle = 1; C.Cycle <= C.Cycles; ++C.Cycle) {
            const int32_t c = C.Cycle;
            C.HeaderPending = true;
            C.CandidateEdmCycles = C.SavedCandidateEdmCycles;
            C.PlannedEdmCycles = C.CandidateEdmCycles;
            ShowTrialStatusLine();
            WeightedEMap(Nrefl());
            if (c == 1) C.SaFOM = C.SA = C.FinalFom = 0.0001f;
            C.FinalFom2 = -9999.0f;
            float corre = 0.0f;
            if (c > 1) EdmCyclesSigmaA(0.025f, 0, 0);
            if (C.PrintSwitch == 1)
                WriteListing(FormatI(t, 2) + FormatI(c, 4) + "  SA, perc_cammino_SA, Rat_VLD=" + FormatF(C.SA, 15, 10) +
                             FormatF(C.PercCamminoSA, 15, 10) + FormatF(C.SaFOM, 15, 10));
            if (ReflectionCounts.SizeClass > 3 && (c > 1 || t > C.FirstTrial)) {
                CcRatioStatistics(1, corre);
                if (C.FinalFom2 > C.BestFinalFom2) KeepBestPhaseSet(1, C.FinalFom2, corre, 0);
            }
            if (C.FinalFom > C.StopFinalFom) {
                EdmRecycleCandidate(corre);
                if (C.KWStop == 1 && C.WorkingSizeClass == 3) break;
            }
            C.SA = std::min(C.SaFOM, C.SA);
            if (C.SA > C.PercCamminoSA || C.KWStop == 1 || (c <= 3 && C.WorkingSizeClass <= 3)) {
                candidateTest(t, corre);
                if (C.KWStop == 1) break;
            }
            float rPercent = 0.0f;
            DedmProcedure(rPercent);
            C.BestTrialR = std::min(C.BestTrialR, rPercent / 100.0f);
            C.BestRunR = std::min(C.BestRunR, rPercent / 100.0f);
            CombinePhases_VLD();
            ReportPhaseError(" Cycle " + FormatI(c, 4) + " Trial " + FormatI(t, 4));
            if (C.PrintSwitch == 1)
                WriteListing(" Cycle " + FormatI(c, 4) + " R% " + FormatF(rPercent, 8, 2) + "  <sigmaA> " +
                             FormatF(C.MeanSigmaA, 7, 3) + "  <m> " + FormatF(C.MeanFom, 7, 3));
            if (stop == 0) stop = PollRunStop();
            if (stop != 0) break;
        }
        if (recording) throw VldTrialCyclesEnded{};
        C.Cycle = std::min(C.Cycle, C.Cycles);
        EndTrialVLD();
        if (C.KWStop == 1) {
            KeepBestPhaseSet(2, 0.0f, 0.0f, 0);
            ReportPhaseError(" Solution of trial " + FormatI(t, 4));
            return true;
        }
        if (stop == 1) {
            C.FirstTrial = std::max(C.FirstTrial - 1, 0);
            return true;
        }
        return stop != 0;
    };
    const bool sideBySide = !InTrialWorker() && TrialWorkerCount() > 1 && C.LastTrial - C.FirstTrial >= 2 &&
                            C.PrintSwitch == 0 && ReflectionCounts.PhasesPresent == 0 && C.AutomaticLsq != 0;
    // A trial in its worker: the seed of its random start, then its cycles
    // with every candidate test journaled.
    auto workerTrial = [&](int32_t t) -> std::string {
        // The window's services are the loop's: a trial process reaches
        // none of them (nor the user's stop, which the loop polls), nor the
        // run's report file.
        AbInitioHooks.UserStopCode = nullptr;
        RunStatusHooks.Reset();
        ChartWindowHooks.Reset();
        LsqCoreHooks.ShowLsqCycleStatus = nullptr;
        LsqCoreHooks.AppendPhasingReport = HoldBackReportLine;
        PositionTrialSeed_MDM(t);
        recording = true;
        recorded.clear();
        try {
            runTrial(t);
        } catch (const VldTrialCyclesEnded&) {
        }
        return SerializeJournals(recorded);
    };
    try {
        for (int32_t t = C.FirstTrial; t <= C.LastTrial; ++t) {
            if (runTrial(t)) break;
            if (sideBySide && t == C.FirstTrial && t < C.LastTrial) {
                std::string error;
                const int count = std::min(std::max(TrialWorkerCount() - 1, 1), C.LastTrial - t);
                // Without workers the trials run here, one after the other.
                if (!workers.Start(t + 1, C.LastTrial, count, workerTrial, error, 1)) workers.Stop();
            }
        }
    } catch (const VldTrialWorkerFailed& e) {
        workers.Stop();
        WriteListing("");
        WriteListing(" " + e.Text);
        ShowMessage("ERROR", e.Text, MessageKinds.MsgError);
        ShowStatus("");
        C.KWStop = 0;
        C.IfExamin = 1;
        FreeVldArrays();
        status = -1;
        return;
    }
    workers.Stop();
    // Without a solution the best cycle of the last trial holds the phases.
    if (C.KWStop == 0 && C.BestFinalFom2 > -9999.0f) KeepBestPhaseSet(2, 0.0f, 0.0f, 0);
    ShowStatus("");
    C.KWStop = 0;
    C.IfExamin = 1;
    FreeVldArrays();
}

void KeepBestTrialModel() {
    // The least squares of the candidates have offered every refined model
    // to the best-trial store and added it to the model records; marking
    // the automatic least squares as run makes the end of the run report
    // the best trials, write their files and take the best as the final
    // model, whether a candidate was accepted or not.
    VldControl.AutomaticLsq = -1;
    PhasingDriver.AtomicModelSwitch = -1;
}

void FinalStage(int32_t& status, int32_t& value, int32_t& unused, int32_t& stop) {
    (void)unused;
    (void)value;
    auto& C = VldControl;
    status = PrepareTrialFomTable(C.Trials, C.FirstTrial) ? 0 : -1;
    C.BestCorre = -99.99f;
    C.WeightedCoefficients = 0;
    C.Tau = 1.0f;
    C.Omega = 2.0f;
    C.KWStop = 0;
    C.RunBestFinalFom2 = -9999.0f;
    KeptSets.KeptSetCount = 0;
    KeptSets.KeptSetNumber.fill(0);
    const int32_t n = Nrefl();
    VldTables.BestPhaseSet = Array2<float>(3, U(std::max(n, 1)));
    // The trial table of the run: one row per trial number.
    FomInputs.VldStrategy = 1;
    TrialTableInputs.VldTrialCount = C.Trials;
    TrialTableInputs.VldFirstTrial = C.FirstTrial;
    int32_t tableStatus = 0;
    Init_RfacMatrix(tableStatus);
    // The least squares and the model records of the run see a VLD run.
    const int32_t vldRun = SolveOptions.VldRun;
    SolveOptions.VldRun = 1;
    if (C.MdmSwitch == 1) MdmProcedure(stop, status);
    else VldProcedure(stop, status);
    SolveOptions.VldRun = vldRun;
    if (stop == 1 || status < 0) {
        VldTables.BestPhaseSet = Array2<float>();
        return;
    }
    if (C.SolvedTrial > 0 && !C.ResultRecord.empty()) {
        std::string record = C.ResultRecord;
        while (!record.empty() && record.back() == ' ') record.pop_back();
        WriteListing(record);
    }
    // The final results table of the trials.
    PhasingDriver.VldStrategy = 1;
    PhasingDriver.CurrentBlock = 1;
    PhasingDriver.KeptTrialCapacity = std::max(PhasingDriver.KeptTrialCapacity, C.LastTrial);
    WriteFinalResultsTable(UnitNumbers.Output, 0);
    StorePhaseSet(2, 0, 0.0f, 0.0f);
    if (DataStatusFlags(FlagCurrentModel) > 0) KeepBestTrialModel();
    int32_t ended = 0;
    const auto& table = RfacMatrix.TrialChartTable;
    if (table.allocated())
        for (std::size_t k = 1; k <= table.extent(2); ++k) ended += table(1, k, 1) != 0.0f;
    // The phases of the solved trial, or of the best cycle of the last
    // trial, are the set the store holds.
    if (ended > 0) {
        const std::string message = FormatI(1, 3) + " set of phases available. ";
        ShowStatus(message);
        ShowMessage("Final Stage", message, MessageKinds.MsgInfo);
    }
    VldTables.BestPhaseSet = Array2<float>();
}

void RunVldRoute(int32_t& status) {
    auto& C = VldControl;
    C.Reset();
    const auto& P = SolvePlan;
    // The "vld" directive's cycles, trials and first trial; by default 20
    // trials (5 for electron data) of 300 cycles from trial 1.
    C.Trials = P.VldTrials > 0 ? P.VldTrials : (ReflectionCounts.RadiationKind == 2 ? 5 : 20);
    C.FirstTrial = P.VldStartTrial > 0 ? P.VldStartTrial : 1;
    C.Cycles = P.VldCycles > 0 ? P.VldCycles : 300;
    ApplyVldSettings(C, false);
    C.WorkingSizeClass = P.SizeClass > 0 ? P.SizeClass : ReflectionCounts.SizeClass;
    C.SavedNstr = C.Nstr = std::min(ReflectionCounts.NPhasing > 0 ? ReflectionCounts.NPhasing : Nrefl(), Nrefl());
    C.PrintSwitch = P.Verbose;
    // The candidates' models go through RELAX as the section decided.
    C.RelaxMode = P.RelaxSwitch;
    // The working set: every stored reflection, the strong ones first.
    LoadReflectionArrays(status, 3);
    if (status < 0) return;
    C.SavedNstr = C.Nstr = std::min(ReflectionCounts.NPhasing > 0 ? ReflectionCounts.NPhasing : Nrefl(), Nrefl());
    ChooseFftGrid();
    if (Mappa.MapCurrent.allocated()) AllocMappa(2);
    AllocMappa(1);
    Mappa.MapThird.fill(0.0f);
    // The free origins of the comparison with the reference phases.
    SetFreeOriginCount(1);
    if (!SigmaAShellWeights(1)) {
        status = -1;
        return;
    }
    // The models the automatic least squares refine go to the best-trial
    // store; the final model files take the best of them.
    PhasingDriver.AtomicModelSwitch = C.AutomaticLsq != 0 ? -1 : 0;
    int32_t value = 0, unused = 0, stop = 0;
    FinalStage(status, value, unused, stop);
}

} // namespace vek
