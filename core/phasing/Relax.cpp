#include "core/phasing/Relax.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <unordered_map>

#include "core/crystal/CheshireRegion.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/LsqCycleState.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapInversion.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/DsrDriver.h"
#include "core/phasing/DsrState.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/P1Switch.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/PhaseRefinement.h"
#include "core/phasing/PhasingState.h"
#include "core/phasing/PostDsr.h"
#include "core/phasing/RelaxP1Store.h"
#include "core/phasing/SigmaAShells.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Timers.h"

namespace vek {

RelaxStateBlock RelaxState;
RelaxServicesBlock RelaxServices;

namespace {

constexpr double Pi = std::numbers::pi;

bool TestMode() { return ReflectionCounts.PhasesPresent == 1; }

int32_t SizeClassInUse() {
    return SolvePlan.SizeClass > 0 ? SolvePlan.SizeClass : std::max(ReflectionCounts.SizeClass, 1);
}

// The VLD and MDM routes of small structures take the RELAX result without
// comparing it with the trial's own figure (the comparison value is 0).
bool ResultTakenWithoutComparison() { return SolveOptions.VldRun != 0 && SizeClassInUse() < 3; }

std::size_t StoreSize() {
    return std::min({Riflessi.phaseCurrent.size(), Riflessi.phaseWeight.size(), Riflessi.eObs.size()});
}

int64_t IndexKey(int32_t h, int32_t k, int32_t l) {
    return (static_cast<int64_t>(h) * 4096 + (k + 2048)) * 4096 + (l + 2048);
}

std::string Translation(const std::array<float, 3>& t, int w, int d) {
    return FormatF(t[0], w, d) + FormatF(t[1], w, d) + FormatF(t[2], w, d);
}

// The figure of merit of the store's phases in the true group: the map
// figures of large structures, else the kernel correlation over the
// reference correlation the DSR of small structures divides by.
} // namespace

bool DefaultPhaseSetFom(float& fom) {
    if (SizeClassInUse() > 3) return DsrMapFigures(fom, 0);
    float c = 0;
    if (!DsrKernelCorrelation(c)) return false;
    const float reference = FomState.Old(1) == NoFigure ? 0.0f : FomState.Old(1);
    fom = std::isfinite(reference) && std::fabs(reference) > 1e-5f ? c / reference : 0.0f;
    return std::isfinite(fom);
}

namespace {

} // namespace

void InvertMapIntoStore(int32_t n) {
    auto& W = Riflessi;
    const auto& g = MapGrids.MapGrid;
    Array1<int32_t> phases(static_cast<std::size_t>(n), 0);
    Array1<float> amps(static_cast<std::size_t>(n), 0.0f);
    MapToStructureFactors(phases, amps, n, g[0], g[1], g[2], MapFftPlans.Main, Mappa.MapCurrent);
    FomKernelColumns c;
    c.nrefl = n;
    c.SizeClass = SizeClassInUse();
    c.NormAmplitude = Array1<float>(static_cast<std::size_t>(n), 0.0f);
    c.SinThetaLambdaSq = Array1<float>(static_cast<std::size_t>(n), 0.0f);
    c.SizeOutputs();
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        c.NormAmplitude(ii) = W.eObs(ii);
        c.SinThetaLambdaSq(ii) = ii <= W.sinTheta2.size() ? W.sinTheta2(ii) : 0.0f;
        c.ModMapAmplitude(ii) = amps(ii);
        W.phaseCurrent(ii) = phases(ii);
    }
    if (WeightsFromModifiedMap(c, FomWeightRule::FromECalc))
        for (int32_t i = 1; i <= n; ++i) W.phaseWeight(static_cast<std::size_t>(i)) = c.NewWeight(static_cast<std::size_t>(i));
}

bool PhaseSetAtTranslation(const std::array<float, 3>& t, TranslatedPhaseSet& out) {
    auto& S = RelaxState;
    int32_t st = 0;
    if (P1State.P1Working != 1) {
        SwitchToP1(st);
        if (st != 0) return false;
    }
    auto& W = Riflessi;
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(S.P1Phases.size()),
                                        std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(StoreSize())));
    const auto& g = MapGrids.MapGrid;
    if (n < 1 || g[0] <= 0 || g[1] <= 0 || g[2] <= 0) return false;
    if (!Mappa.MapCurrent.allocated()) AllocMappa(1);
    Array1<float> x(static_cast<std::size_t>(n), 0.0f);
    Array1<int32_t> ph(static_cast<std::size_t>(n), 0);
    for (int32_t k = 1; k <= n; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const double ht = W.hkl(1, kk) * static_cast<double>(t[0]) + W.hkl(2, kk) * static_cast<double>(t[1]) +
                          W.hkl(3, kk) * static_cast<double>(t[2]);
        const double theta = S.P1Phases[kk - 1] * Pi / 180.0 - 2.0 * Pi * ht;
        ph(kk) = static_cast<int32_t>(((std::lround(theta * 180.0 / Pi + 360000.0)) % 360 + 360) % 360);
        x(kk) = W.eObs(kk) * S.P1Weights[kk - 1];
    }
    FillFftBox(x, ph, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    P1Switch(2, st);
    if (st != 0) return false;
    const int32_t nTrue = std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(StoreSize()));
    InvertMapIntoStore(nTrue);
    float fom = 0;
    const bool ok = RelaxServices.PhaseSetFom ? RelaxServices.PhaseSetFom(fom) : DefaultPhaseSetFom(fom);
    out.T = t;
    out.Fom = ok ? fom : 0.0f;
    out.Phases.assign(W.phaseCurrent.vec().begin(), W.phaseCurrent.vec().begin() + nTrue);
    out.Weights.assign(W.phaseWeight.vec().begin(), W.phaseWeight.vec().begin() + nTrue);
    if (TestMode()) {
        WriteListing(std::string(11, ' ') + " NTRASLAS = " + FormatI(S.TranslationCount, 4) + " Final FOM =" +
                     FormatF(out.Fom, 7, 3) + " DELTA: " + Translation(t, 7, 4));
        WriteListing(std::string(11, ' ') + " End of RELAX FOMs =" + FormatF(out.Fom, 9, 3));
    }
    return true;
}

namespace {

// The permissible origin shifts of the true group (free axes above 10).
std::vector<std::array<float, 3>> PermissibleShifts() {
    std::vector<std::array<float, 3>> out;
    if (!P1State.SavedSymmetry) return out;
    const auto& o = P1State.SavedSymmetry->originTranslations;
    for (int32_t j = 1; j <= std::min(o.count, kMaxOriginTranslations); ++j) out.push_back({o.x(j), o.y(j), o.z(j)});
    if (out.empty()) out.push_back({0, 0, 0});
    return out;
}

} // namespace

void FillRelaxTrialSet(int32_t n) {
    auto& S = RelaxState;
    n = std::clamp<int32_t>(n, 0, std::min<int32_t>(RelaxTrialCapacity, static_cast<int32_t>(StoreSize())));
    S.TrialPhases.resize(static_cast<std::size_t>(n));
    S.TrialWeights.resize(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i) {
        S.TrialPhases[static_cast<std::size_t>(i - 1)] = static_cast<float>(Riflessi.phaseCurrent(static_cast<std::size_t>(i)));
        S.TrialWeights[static_cast<std::size_t>(i - 1)] = Riflessi.phaseWeight(static_cast<std::size_t>(i));
    }
}

void ExamineTranslationPeaks(const std::vector<TranslationPeak>& peaks, int32_t& analysed) {
    auto& S = RelaxState;
    const auto& saved = *P1State.SavedSymmetry;
    TranslationCandidateInput in;
    in.Peaks = peaks;
    in.PermissibleShifts = PermissibleShifts();
    in.Cubic = saved.crystalSystem == 6;
    in.SizeClass = SizeClassInUse();
    const auto& cell = CrystalData.cell;
    in.Cell = TranslationCell{cell(1), cell(2), cell(3), cell(4), cell(5), cell(6)};
    in.InRegion = CheckTranslationInRegion;
    // Without a comparison value nothing would stop a lower peak off the
    // origins from moving a phase set that already sits at one: the origin
    // competes with it on its figure of merit.
    in.KeepPermittedShifts = ResultTakenWithoutComparison();
    const TranslationCandidateChoice choice = ChooseTranslationCandidates(in);
    analysed = static_cast<int32_t>(choice.Tested.size());
    if (TestMode())
        WriteListing(analysed == 1 ? std::string("Going to analyze the first peak.")
                                   : "Going to analyze " + FormatI(analysed, 2) + " peaks.");
    const bool centric = saved.centro == 1;
    S.BestFom = -9999.0f;
    std::vector<TranslatedPhaseSet> tested;
    const TranslationChoice best = ScoreTranslationCandidates(choice, centric, [&](const std::array<float, 3>& t) {
        S.TranslationCount = tested.size() % 2 == 0 || centric ? 1 : 2;
        S.Translations[static_cast<std::size_t>(S.TranslationCount - 1)] = t;
        S.Applied = t;
        if (TestMode())
            WriteListing(std::string(11, ' ') + " NTRASLAS = " + FormatI(S.TranslationCount, 4) +
                         "  Translation applied:" + Translation(t, 7, 4));
        TranslatedPhaseSet r;
        if (!PhaseSetAtTranslation(t, r)) {
            r.T = t;
            r.Fom = -9999.0f;
        }
        tested.push_back(std::move(r));
        return tested.back().Fom;
    });
    // The data end in the true group with the phases and weights of the
    // best translation.
    int32_t st = 0;
    if (P1State.P1Working == 1) P1Switch(2, st);
    S.BestFom = best.BestScore;
    S.BestTranslation = best.BestTranslation;
    S.Applied = best.BestTranslation;
    for (const auto& r : tested) {
        if (r.T != best.BestTranslation || r.Phases.empty()) continue;
        const std::size_t n = std::min(r.Phases.size(), StoreSize());
        std::copy(r.Phases.begin(), r.Phases.begin() + static_cast<std::ptrdiff_t>(n), Riflessi.phaseCurrent.vec().begin());
        std::copy(r.Weights.begin(), r.Weights.begin() + static_cast<std::ptrdiff_t>(n), Riflessi.phaseWeight.vec().begin());
        break;
    }
}

void Traslas(int32_t& abort, int32_t mode) {
    auto& S = RelaxState;
    CPUTIME0("inizio traslas");
    std::string symbol(P1State.SavedSymmetry ? P1State.SavedSymmetry->SymbolTrimmed() : std::string());
    if (!symbol.empty()) symbol[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[0])));
    const std::string status =
        mode == 1 ? "End of RELAX procedure for trial " + FormatI(FomInputs.CurrentTrial, 5) + ". Now back in " + symbol + " ..."
                  : "Trial " + FormatI(FomInputs.CurrentTrial, 5) + ": moving in P -1";
    if (PhaseRefinementServices.ShowStatusProgress) PhaseRefinementServices.ShowStatusProgress(status, 0, -1);
    int32_t st = 0;
    TranslationSearchInput in = TranslationInputFromP1Store(ReflectionCounts.NPhasing, st);
    if (st != 0) {
        abort = -1;
        CPUTIME("fine fft traslas", TestMode() ? 1 : 0);
        return;
    }
    // The index limits of the reflection data.
    in.IndexLimits = {ReflectionCounts.HklMax[0], ReflectionCounts.HklMax[1], ReflectionCounts.HklMax[2]};
    const TranslationSearchResult r = SearchTranslation(in);
    if (r.Status != 0) {
        WriteListing(" error in Traslas : " + r.Message);
        abort = -1;
        CPUTIME("fine fft traslas", TestMode() ? 1 : 0);
        return;
    }
    if (TestMode() && SolvePlan.Verbose == 1) {
        WriteListing(" riflessi effettivi: " + FormatI(r.CoefficientCount, 8));
        WriteListing(" riflessi fasati: " + FormatI(r.PairCount, 8));
    }
    S.Applied = {0, 0, 0};
    S.PeakExaminationDone = 1;
    ExamineTranslationPeaks(r.Peaks, S.Analysed);
    CPUTIME("fine fft traslas", TestMode() ? 1 : 0);
}

void Relax(int32_t& status, float& fom, int32_t& improved, int32_t& stop) {
    (void)fom;
    auto& S = RelaxState;
    auto& C = ReflectionCounts;
    auto& R = PhaseRefinement;
    const int32_t useVld = SolveOptions.VldRun;
    const int32_t sizeClass = SizeClassInUse();
    const bool test = TestMode();

    // 1-2. The comparison value and the trial's own set, kept to restore it.
    float fom0 = useVld == 1 ? R.FinalFom : LsqCycleState.FinalFom;
    if (ResultTakenWithoutComparison()) fom0 = 0.0f;
    const std::size_t store = std::min<std::size_t>(StoreSize(), static_cast<std::size_t>(std::max(C.nrefl, 0)));
    // The true group's store as it stands: the way back reloads the
    // reflections, and the columns other procedures prepared (the model's
    // structure factors among them) must come back with them.
    const RiflessiSet savedStore = Riflessi;
    const ReflectionCountsBlock savedCounts = ReflectionCounts;
    S.TranslationCount = 0;
    S.BestFom = -9999.0f;
    S.BestTranslation = {0, 0, 0};
    const int32_t m0 = std::min<int32_t>(static_cast<int32_t>(S.TrialPhases.size()), RelaxTrialCapacity);
    CPUTIME0("inizio relax");
    if (test) WriteListing(std::string(8, ' ') + " Start of RELAX procedure for trial " + FormatI(FomInputs.CurrentTrial, 5));

    // The way back: the true group with the trial's own phases.
    auto backToGroup = [&] {
        int32_t st = 0;
        if (P1State.P1Working == 1) P1Switch(2, st);
        Riflessi = savedStore;
        ReflectionCounts = savedCounts;
    };
    // The store restored with the phases and weights the examination left,
    // reflection by reflection: the reload of the way back may list the
    // reflections in another order than the store held them.
    auto keepResult = [&] {
        std::unordered_map<int64_t, std::pair<int32_t, float>> result;
        const int32_t n = std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(StoreSize()));
        for (int32_t i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            result[IndexKey(Riflessi.hkl(1, ii), Riflessi.hkl(2, ii), Riflessi.hkl(3, ii))] = {Riflessi.phaseCurrent(ii),
                                                                                            Riflessi.phaseWeight(ii)};
        }
        backToGroup();
        const int32_t m = std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(StoreSize()));
        for (int32_t i = 1; i <= m; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const auto it = result.find(IndexKey(Riflessi.hkl(1, ii), Riflessi.hkl(2, ii), Riflessi.hkl(3, ii)));
            Riflessi.phaseCurrent(ii) = it != result.end() ? it->second.first : 0;
            Riflessi.phaseWeight(ii) = it != result.end() ? it->second.second : 0.0f;
        }
    };

    // 4-5. Into P 1; the phasing set ends where E falls below the smallest E
    // of the true group's set.
    float eMin = 1e30f;
    for (int32_t i = 1; i <= std::min<int32_t>(C.NPhasing, static_cast<int32_t>(store)); ++i)
        eMin = std::min(eMin, Riflessi.eObs(static_cast<std::size_t>(i)));
    int32_t st = 0;
    SwitchToP1(st);
    if (st != 0) {
        status = -1;
        backToGroup();
        CPUTIME("fine relax", test ? 1 : 0);
        return;
    }
    for (int32_t k = 1; k <= std::min<int32_t>(C.nrefl, static_cast<int32_t>(StoreSize())); ++k)
        if (Riflessi.eObs(static_cast<std::size_t>(k)) < eMin) {
            if (k - 1 >= 1) C.NPhasing = k - 1;
            break;
        }

    const int32_t noNodes = SolvePlan.NoDsr;
    bool searched = false, failed = false;
    if (status >= 0) {
        SigmaAShellWeights(1);
        // 8. The trial's phases expanded over the members of each group.
        const auto& sym = *P1State.SavedSymmetry;
        const int32_t listed = std::min<int32_t>(C.nrefl, static_cast<int32_t>(StoreSize()));
        auto& W = Riflessi;
        int32_t u = 0, previous = -1, m = 0;
        for (int32_t k = 1; k <= listed; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            const int32_t r = W.aux27(kk);
            if (r != previous) {
                ++u;
                previous = r;
            }
            if (u > m0) break;
            const auto rr = static_cast<std::size_t>(std::clamp(r, 1, listed));
            const int32_t op = std::clamp(std::abs(W.aux20(kk)) / 100, 1, std::max(1, sym.opCount));
            const double ht = W.hkl(1, rr) * static_cast<double>(sym.trans(op)(1)) +
                              W.hkl(2, rr) * static_cast<double>(sym.trans(op)(2)) +
                              W.hkl(3, rr) * static_cast<double>(sym.trans(op)(3));
            const auto uu = static_cast<std::size_t>(u - 1);
            W.phaseCurrent(kk) = (static_cast<int32_t>(S.TrialPhases[uu] - 360.0 * ht) + 36000) % 360;
            W.phaseWeight(kk) = S.TrialWeights[uu];
            m = k;
        }
        // 10. Every reflection counts once in P 1.
        if (C.numbgen == 0) m = listed;
        for (int32_t k = 1; k <= listed && static_cast<std::size_t>(k) <= W.epsilon.size(); ++k)
            W.epsilon(static_cast<std::size_t>(k)) = 1.0f;
        DsrProgress.RelaxRunning = 1;
        CountDsrProgressSteps();
        DsrProgress.StepCount = std::abs(DsrProgress.StepCount);
        ShowDsrProgressTitle();
        stop = 0;
        // 11. The refinement in P 1, one DSR iteration without the reference
        // comparison of the test mode.
        const int32_t savedIterations = SolvePlan.DsrIterations;
        const int32_t savedComparison = PhaseComparisonSwitches.ReferenceComparison;
        SolvePlan.DsrIterations = 0;
        if (S.AnalysisMode == 0) PhaseComparisonSwitches.ReferenceComparison = 0;
        if (noNodes == 0) {
            int32_t refineStatus = 0;
            if (RelaxServices.RefineInP1) {
                RelaxServices.RefineInP1(stop, refineStatus);
            } else {
                float cc = 0;
                ImproveDsrOfCurrentTrial(stop, cc, refineStatus);
            }
            if (refineStatus < 0 && stop != 1) {
                WriteListing(std::string(11, ' ') + " RELAX: the refinement in P 1 failed; the trial keeps its phases.");
                failed = true;
            }
        }
        SolvePlan.DsrIterations = savedIterations;
        DsrProgress.RelaxRunning = 0;
        if (stop == 1 || failed) {
            PhaseComparisonSwitches.ReferenceComparison = savedComparison;
            backToGroup();
            if (stop == 1) {
                CPUTIME("fine relax", test ? 1 : 0);
                return;
            }
        } else {
            // 12. The P 1 result.
            S.P1Phases.assign(W.phaseCurrent.vec().begin(), W.phaseCurrent.vec().begin() + m);
            S.P1Weights.assign(W.phaseWeight.vec().begin(), W.phaseWeight.vec().begin() + m);
            // 13. The translation search, which brings the data back.
            if (noNodes == 0) {
                int32_t abort = 0;
                Traslas(abort, 1);
                if (abort != 0) {
                    // The search has said why (an inconsistent P 1 list).
                    status = -1;
                } else {
                    searched = true;
                }
            }
            PhaseComparisonSwitches.ReferenceComparison = savedComparison;
        }
    }
    // 14. Whatever way the search ended, the data return to the true group.
    if (!searched) backToGroup();
    CPUTIME("fine relax", test ? 1 : 0);

    // 16. The result.
    const float result = searched ? S.BestFom : -9999.0f;
    if (searched) {
        if (test) {
            std::string symbol = P1State.SavedSymmetry ? P1State.SavedSymmetry->SymbolTrimmed() : std::string();
            std::transform(symbol.begin(), symbol.end(), symbol.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (!symbol.empty()) symbol[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[0])));
            WriteListing("");
            WriteListing("");
            WriteListing(std::string(11, ' ') + " Back in " + symbol + ". Translation applied:" +
                         Translation(S.BestTranslation, 8, 4));
        } else {
            WriteListing(std::string(11, ' ') + " RELAX procedure: translation applied:" + Translation(S.BestTranslation, 8, 4));
        }
    }
    // 17. Phases only: the model is not kept.
    if (PhasingDriver.AtomicModelSwitch == 0) {
        ClearStatusFlag(15);
        AtomCounts.AtomCount = 0;
    }
    // 18. The decision.
    const bool nearZero = std::fabs(fom0) < 0.001f;
    const std::string blanks(11, ' ');
    const std::string f = FormatF(result, 7, 3), f0 = FormatF(fom0, 7, 3);
    if (searched && result > fom0) {
        keepResult();
        // The phases of the best translation against the reference (test mode).
        if (test && PhaseRefinementServices.PhaseErrorVsReference)
            PhaseRefinementServices.PhaseErrorVsReference(-222, C.nrefl, R.MeanPhaseError, R.WeightedPhaseError);
        if (useVld == 0)
            WriteListing(blanks + " Final Fom " + f + (nearZero ? " improved by RELAX." : " improved by RELAX (previous value" + f0 + ")."));
        else if (test)
            WriteListing(blanks + " Relax Fom " + f + " improved by RELAX (comparison value" + f0 + ").");
        R.FinalFom = result;
        bool stopTest = true;
        if (useVld == 0 && sizeClass <= 3) {
            R.StopFurtherBlocks = 0;
            stopTest = false;
        }
        if (useVld != 0 && sizeClass < 3) stopTest = false;
        if (stopTest && result > R.FinalFomStop) {
            R.StopFurtherBlocks = 1;
            if (test) WriteListing(" RELAX kWstop=1" + FormatF(result, 10, 3) + FormatF(R.FinalFomStop, 10, 3));
        }
        float cc = 0.0f;
        if (C.DerivativeKind == 0 && sizeClass > 3 && R.StopFurtherBlocks == 1 && useVld != 1 &&
            SolvePlan.PattersonReflections == 1) {
            LsqCycleState.FinalFom = result;
            int32_t postStatus = 0;
            if (RelaxServices.PostDsr) RelaxServices.PostDsr(cc, stop, postStatus);
            else PostDsrOfCurrentTrial(C.NPhasing, cc, stop, postStatus);
            WriteListing(std::string(12, ' ') + "Improved Phases: Final Fom " + FormatF(result, 7, 3) +
                         (test ? " (before);" + FormatF(LsqCycleState.FinalFom, 7, 3) + " (after)" : std::string()));
            R.FinalFom = result;
        }
        R.StatisticsLine = {R.FinalFom, test ? R.MeanPhaseError : 0.0f, test ? R.WeightedPhaseError : 0.0f, cc, 1.0f};
        R.RelaxApplied = 1.0f;
        if (SolveOptions.PattersonRoute != 1 && useVld == 0) EndDSR(cc, 1);
        improved = 1;
    } else {
        if (!searched) {
            // Nothing examined: the trial stays as it was.
        } else if (useVld == 0)
            WriteListing(blanks + " Final Fom " + f + (nearZero ? " RELAX fault." : " RELAX fault (previous value " + f0 + ")."));
        else if (test)
            WriteListing(blanks + " Relax Fom " + f + " RELAX fault (comparison value" + f0 + ").");
        // The trial keeps its own phases and figure.
        if (searched) backToGroup();
        R.FinalFom = fom0;
        improved = 0;
        ClearStatus();
    }
    S.TranslationCount = 0;
}

} // namespace vek
