// Random perturbation of the kept phase sets of a block.
#include "core/phasing/PhasePerturbation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/FiguresOfMeritTrials.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

PerturbationServicesBlock PerturbationServices;

namespace {

constexpr float NoFigure = -999.9f;

bool Restricted(const TrialPhaseArrays& set, int32_t r) { return set.codes && std::abs(set.codes[r - 1]) != 1; }

} // namespace

void NewTangentCycles(int32_t rounds, TrialPhaseArrays& set, const RelationListView& lists, int32_t scheme,
                      int32_t reweighting) {
    const int32_t n = std::min(set.nPhased, MaxStrongReflections);
    auto& S = TrialTangentState;
    for (int32_t round = 1; round <= rounds; ++round) {
        S.FixedFlags.fill(0);
        std::vector<float> sorted(set.weights, set.weights + n);
        std::sort(sorted.begin(), sorted.end(), std::greater<float>());
        // With fewer than four reflections no rank is held.
        const int32_t rank = static_cast<int32_t>(0.25f * static_cast<float>(n));
        if (rank >= 1) {
            const float t = sorted[static_cast<std::size_t>(rank - 1)];
            for (int32_t l = 1; l <= n; ++l) {
                const int32_t r = set.order[l - 1];
                if (r >= 1 && r <= n && set.weights[r - 1] > t) S.FixedFlags[static_cast<std::size_t>(r - 1)] = 1;
            }
        }
        WriteListing(ListWrite({" New Tangent #", round}));
        WeightedTangentCyclesOn(set, lists, n, scheme);
        int32_t weighted = 0;
        for (int32_t i = 1; i <= n; ++i) weighted += set.weights[i - 1] > 1e-5f;
        if (weighted > 4 && reweighting == 1) {
            for (int32_t i = 1; i <= n; ++i)
                if (set.weights[i - 1] < 1e-6f) AlphaTables.AlphaSq[static_cast<std::size_t>(i - 1)] = 0.0f;
            RescaleWeightsFromAlpha(set.weights, AlphaTables.AlphaSq.data(), n, n,
                                    static_cast<int32_t>(0.1f * static_cast<float>(n)), 0.3f);
        }
    }
    S.FixedFlags.fill(0);
}

void PerturbPhaseSet(int32_t mode, int32_t& seed, TrialPhaseArrays& set) {
    const int32_t n = std::min(set.nPhased, MaxStrongReflections);
    for (int32_t l = 1; l <= n; ++l) {
        const int32_t r = set.order[l - 1];
        if (r < 1 || r > n) continue;
        int32_t& phase = set.phases[r - 1];
        float& weight = set.weights[r - 1];
        if (mode == 1) {
            if (weight > 1e-5f) {
                float u = 0;
                RandomUniform(seed, seed, u);
                phase = (phase + 3600 + (u >= 0.7f ? 180 : 0)) % 360;
            } else {
                weight = 0;
                phase = 0;
            }
        } else if (weight < 0.5f) {
            float u = 0;
            RandomUniform(seed, seed, u);
            int32_t shift = 0;
            if (Restricted(set, r)) shift = u >= 0.85f ? 180 : 0;
            else shift = static_cast<int32_t>(std::lround(20.0f * u - 10.0f));
            phase = (phase + 3600 + shift) % 360;
        }
    }
    TrialTangentState.PerturbationInProgress = 1;
}

int32_t PerturbOneSet(int32_t trial, int32_t nStart, TrialPhaseArrays& set, const RelationListView& lists,
                      int32_t scheme, int32_t reweighting) {
    const int32_t n = std::min(set.nPhased, MaxStrongReflections);
    const bool known = ReflectionCounts.PhasesPresent != 0;
    auto figure = [] { return PerturbationServices.TrialFigure ? PerturbationServices.TrialFigure() : NoFigure; };
    int32_t seed = TrialSeed(trial, nStart);
    const std::vector<int32_t> savedPhases(set.phases, set.phases + n);
    const std::vector<float> savedWeights(set.weights, set.weights + n);
    std::vector<int32_t> bestPhases(static_cast<std::size_t>(n), 0);
    std::vector<float> bestWeights(static_cast<std::size_t>(n), 0.0f);
    const float initial = figure();
    if (known)
        WriteListing(" Pert #" + FormatI(0, 6) + " Trial #" + FormatI(trial, 6) + " Pert-FOMs" + FormatF(initial, 12, 3));
    float best = NoFigure;
    int32_t kept = 0;
    for (int32_t k = 1; k <= 3; ++k) {
        std::copy(savedPhases.begin(), savedPhases.end(), set.phases);
        std::copy(savedWeights.begin(), savedWeights.end(), set.weights);
        TrialTangentState.FixedFlags.fill(0);
        WriteListing(ListWrite({" Perturbazione Random #", k}));
        PerturbPhaseSet(1, seed, set);
        NewTangentCycles(5, set, lists, scheme, reweighting);
        const float f = figure();
        if (known)
            WriteListing(" Pert #" + FormatI(k, 6) + " Trial #" + FormatI(trial, 6) + " Pert-FOMs" + FormatF(f, 12, 3));
        if (f >= best) {
            best = f;
            kept = k;
            std::copy(set.phases, set.phases + n, bestPhases.begin());
            std::copy(set.weights, set.weights + n, bestWeights.begin());
        }
    }
    if (kept > 0) {
        std::copy(bestPhases.begin(), bestPhases.end(), set.phases);
        std::copy(bestWeights.begin(), bestWeights.end(), set.weights);
    } else {
        std::copy(savedPhases.begin(), savedPhases.end(), set.phases);
        std::copy(savedWeights.begin(), savedWeights.end(), set.weights);
    }
    WriteListing("");
    WriteListing(" Trial #" + FormatI(trial, 6) + " BFOM  = " + FormatF(best, 12, 3) + " nPert =" + FormatI(kept, 3));
    TrialTangentState.PerturbationInProgress = 0;
    return kept;
}

void PerturbTrialPhases(int32_t block, int32_t nPhased, int32_t nStart, const RelationListView& lists,
                        int32_t scheme, int32_t reweighting, int32_t& stopped) {
    auto& R = Riflessi;
    const int32_t sets = static_cast<int32_t>(TrialFoms.KeptRankSlot.size());
    std::vector<int32_t> slots;
    for (int32_t k = 1; k <= sets; ++k) slots.push_back(TrialFoms.KeptRankSlot(static_cast<std::size_t>(k)));
    WriteListing("");
    WriteListing(" " + std::string(78, '+'));
    WriteListing("");
    WriteListing(" Phases Perturbation for Block #" + FormatI(block, 2));
    WriteListing("");
    TrialFoms.TrialsAccepted = 0;
    TrialRecord.Count = 0;
    TrialPhaseArrays set;
    set.nPhased = std::min(nPhased, MaxStrongReflections);
    set.phases = R.phaseCurrent.data();
    set.weights = R.phaseWeight.data();
    set.codes = R.phaseCode.data();
    set.order = AlphaTables.PhasingOrder.data();
    for (int32_t s = 1; s <= sets; ++s) {
        const int32_t slot = slots[static_cast<std::size_t>(s - 1)];
        if (slot < 1 || slot > static_cast<int32_t>(InitialPhases.initialPhases.size())) continue;
        TrialFigures figures{};
        R.phaseCurrent.fill(0);
        R.phaseWeight.fill(0.0f);
        KeepTrialPhases(2, slot, figures, R.phaseWeight, R.phaseCurrent);
        const auto trial = static_cast<int32_t>(std::lround(figures[9].f()));
        const float eFom = figures[4].f();  // the figure the set was kept with
        const auto u = static_cast<int32_t>(std::lround(100.0f * figures[5].f() / static_cast<float>(std::max(nPhased, 1))));
        std::string line = " Set" + FormatI(s, 6) + "  Trial  " + FormatI(trial, 6) + " " + "   eFom =" +
                           std::string(5, ' ') + FormatF(eFom, 7, 3);
        if (u >= 1) line += " Undetermined reflections " + FormatI(u, 3) + "%";
        if (ReflectionCounts.PhasesPresent != 0)
            line += (u >= 1 ? "  MPE " : "   MPE ") + FormatF(figures[6].f(), 8, 2) + FormatF(figures[7].f(), 8, 2);
        WriteListing(line);
        PerturbOneSet(trial, nStart, set, lists, scheme, reweighting);
        if (PerturbationServices.CloseSet) PerturbationServices.CloseSet(s, trial, slot);
        if (PerturbationServices.UserStopCode && PerturbationServices.UserStopCode() != 0) {
            WriteStoppedAtTrial(trial);
            stopped = 1;
            break;
        }
    }
}

} // namespace vek
