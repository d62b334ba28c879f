#include "core/phasing/RelaxExamination.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapInversion.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/P1Switch.h"
#include "core/phasing/Relax.h"
#include "core/phasing/RelaxP1Store.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

TranslationExaminationBlock TranslationExamination;

namespace {

bool TestMode() { return ReflectionCounts.PhasesPresent == 1; }

std::string Triple(const std::array<float, 3>& t, int w, int d) {
    return FormatF(t[0], w, d) + FormatF(t[1], w, d) + FormatF(t[2], w, d);
}

std::size_t StoreSize() {
    return std::min({Riflessi.phaseCurrent.size(), Riflessi.phaseWeight.size(), Riflessi.eObs.size()});
}

void PutInStore(const TranslatedPhaseSet& v) {
    const std::size_t n = std::min({v.Phases.size(), v.Weights.size(), StoreSize()});
    std::copy(v.Phases.begin(), v.Phases.begin() + static_cast<std::ptrdiff_t>(n), Riflessi.phaseCurrent.vec().begin());
    std::copy(v.Weights.begin(), v.Weights.begin() + static_cast<std::ptrdiff_t>(n), Riflessi.phaseWeight.vec().begin());
}

} // namespace

void ExamineTranslationFom(const std::array<float, 3>& t, float& ratio, int32_t stage, int32_t stageCount,
                           std::vector<int32_t>& phasesOut) {
    auto& X = TranslationExamination;
    auto& S = RelaxState;
    if (TestMode()) {
        WriteListing("");
        WriteListing(std::string(49, '-'));
        WriteListing(" Examining Translation: " + Triple(t, 10, 4));
    }
    // The source: the P 1 phases in the store, else the work copies.
    if (P1State.P1Working == 1) {
        const std::size_t n = std::min<std::size_t>(StoreSize(), static_cast<std::size_t>(std::max(ReflectionCounts.nrefl, 0)));
        S.P1Phases.assign(Riflessi.phaseCurrent.vec().begin(), Riflessi.phaseCurrent.vec().begin() + static_cast<std::ptrdiff_t>(n));
        S.P1Weights.assign(Riflessi.phaseWeight.vec().begin(), Riflessi.phaseWeight.vec().begin() + static_cast<std::ptrdiff_t>(n));
    }
    const bool centric = P1State.SavedSymmetry ? P1State.SavedSymmetry->centro == 1 : SymmetryData.centro == 1;
    TranslatedPhaseSet one, two;
    S.TranslationCount = 1;
    const bool ok1 = PhaseSetAtTranslation(t, one);
    TranslatedPhaseSet* kept = ok1 ? &one : nullptr;
    if (!centric) {
        S.TranslationCount = 2;
        if (PhaseSetAtTranslation({0.0f - t[0], 0.0f - t[1], 0.0f - t[2]}, two) && (kept == nullptr || two.Fom > one.Fom)) kept = &two;
    }
    S.TranslationCount = 0;
    ratio = 0.0f;
    if (kept != nullptr) {
        PutInStore(*kept);
        S.Applied = kept->T;
        const float reference = stage >= 1 && static_cast<std::size_t>(stage) <= X.StageReference.size() &&
                                        X.StageReference[static_cast<std::size_t>(stage - 1)] != 0.0f
                                    ? X.StageReference[static_cast<std::size_t>(stage - 1)]
                                    : 1.0f;
        ratio = kept->Fom / reference;
        if (ratio > X.BestRatio) {
            X.BestRatio = ratio;
            X.BestTranslation = kept->T;
            phasesOut = kept->Phases;
        }
    }
    // Back in P 1 with the P 1 set, as the next stage expects it.
    if (stage < stageCount && P1State.P1Working != 1) {
        int32_t st = 0;
        SwitchToP1(st);
        const std::size_t n = std::min({S.P1Phases.size(), S.P1Weights.size(), StoreSize()});
        std::copy(S.P1Phases.begin(), S.P1Phases.begin() + static_cast<std::ptrdiff_t>(n), Riflessi.phaseCurrent.vec().begin());
        std::copy(S.P1Weights.begin(), S.P1Weights.begin() + static_cast<std::ptrdiff_t>(n), Riflessi.phaseWeight.vec().begin());
    }
}

void ExamineShiftPeaks(int32_t n, std::array<float, 3>& shift, int32_t& count) {
    auto& W = Riflessi;
    shift = {0, 0, 0};
    count = 0;
    const int32_t atoms = Atomi.Exists() ? std::min<int32_t>(AtomCounts.AtomCount, static_cast<int32_t>(Atomi.AtPosition.cols())) : 0;
    const auto& g = MapGrids.MapGrid;
    n = std::min<int32_t>(n, static_cast<int32_t>(StoreSize()));
    if (atoms < 1 || n < 1 || g[0] <= 0 || g[1] <= 0 || g[2] <= 0) return;
    if (!Mappa.MapCurrent.allocated()) AllocMappa(1);
    const int32_t nTrue = std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(StoreSize()));
    const std::vector<int32_t> phases0(W.phaseCurrent.vec().begin(), W.phaseCurrent.vec().begin() + nTrue);
    const std::vector<float> weights0(W.phaseWeight.vec().begin(), W.phaseWeight.vec().begin() + nTrue);
    const float h1 = Atomi.AtPosition(4, 1);
    float best = -9999.0f;
    int32_t bestAtom = 0, bestSign = 1;
    for (int32_t k = 1; k <= atoms; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const std::array<float, 3> t{FractionalPart(Atomi.AtPosition(1, kk)), FractionalPart(Atomi.AtPosition(2, kk)),
                                     FractionalPart(Atomi.AtPosition(3, kk))};
        ++count;
        const float r = h1 != 0.0f ? Atomi.AtPosition(4, kk) / h1 : 1.0f;
        for (int32_t s = -1; s <= 1; s += 2) {
            Array1<float> x(static_cast<std::size_t>(n), 0.0f);
            Array1<int32_t> ph(static_cast<std::size_t>(n), 0);
            for (int32_t i = 1; i <= n; ++i) {
                const auto ii = static_cast<std::size_t>(i);
                const double ht = s * (W.hkl(1, ii) * static_cast<double>(t[0]) + W.hkl(2, ii) * static_cast<double>(t[1]) +
                                       W.hkl(3, ii) * static_cast<double>(t[2]));
                const double psi = phases0[ii - 1] * std::numbers::pi / 180.0 - 2.0 * std::numbers::pi * ht;
                ph(ii) = static_cast<int32_t>((std::lround(psi * 180.0 / std::numbers::pi + 360000.0) % 360 + 360) % 360);
                x(ii) = W.eObs(ii) * weights0[ii - 1];
            }
            FillFftBox(x, ph, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
            InvertMapIntoStore(nTrue);
            float fom = 0;
            if (!(RelaxServices.PhaseSetFom ? RelaxServices.PhaseSetFom(fom) : DefaultPhaseSetFom(fom))) fom = 0;
            fom *= r;
            WriteListing("picco trovato" + FormatI(count, 5) + ")" + FormatI(k, 5) + FormatI(s, 3) +
                         Triple({Atomi.AtPosition(1, kk), Atomi.AtPosition(2, kk), Atomi.AtPosition(3, kk)}, 8, 4) +
                         FormatF(Atomi.AtPosition(4, kk), 10, 2) + " FFom=" + FormatF(fom, 10, 3));
            if (fom > best) {
                best = fom;
                bestAtom = k;
                bestSign = s;
            }
        }
        if (count > 10) break;
    }
    std::copy(phases0.begin(), phases0.end(), W.phaseCurrent.vec().begin());
    std::copy(weights0.begin(), weights0.end(), W.phaseWeight.vec().begin());
    const auto bb = static_cast<std::size_t>(bestAtom);
    for (int c = 0; c < 3; ++c)
        shift[static_cast<std::size_t>(c)] = static_cast<float>(bestSign) * FractionalPart(Atomi.AtPosition(c + 1, bb));
    count = 1;
    WriteListing("picco selezionato" + FormatI(bestAtom, 5) + FormatI(bestSign, 3) + Triple(shift, 8, 4) + " FFom=" +
                 FormatF(best, 10, 3));
}

void space_hRsRq(int32_t n, int32_t& status) {
    auto& X = TranslationExamination;
    X.DifferenceVectors.clear();
    const TranslationSearchInput in = TranslationInputFromP1Store(n, status);
    if (status != 0) {
        WriteListing(" error in space_hRsRq ");
        return;
    }
    std::array<int32_t, 3> largest{};
    X.DifferenceVectors = EquivalentDifferenceVectors(in, status, largest);
    if (status != 0) {
        WriteListing(" error in space_hRsRq ");
        return;
    }
    for (int c = 0; c < 3; ++c) ReflectionCounts.HklMax[c] = largest[static_cast<std::size_t>(c)];
}

} // namespace vek
