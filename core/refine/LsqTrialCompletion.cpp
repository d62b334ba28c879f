// Completion of a diagonal least-squares trial.
#include "core/refine/LsqTrialCompletion.h"

#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/KeptModel.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/AreaDensity.h"
#include "core/model/AtomLabelMaking.h"
#include "core/peaks/SharedPeaks.h"
#include "core/refine/AtomKinds.h"
#include "core/refine/AtomListReconciliation.h"
#include "core/refine/FinalOutputSection.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vek {

LsqTrialSavesBlock LsqTrialSaves;

namespace {

using Z = std::size_t;

int AtomCount() {
    return std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(Atomi.Columns())));
}

// Reflections 1..n of a column that exists, n clamped to its size.
template <class C> int Within(const C& column, int n) {
    return std::max(0, std::min<int>(n, static_cast<int>(column.size())));
}

// The trial's amplitudes (the map amplitudes), calculated phases and map
// coefficients kept for the completion (step 2).
void KeepShortTrialColumns(int count) {
    auto& R = Riflessi;
    auto& S = LsqTrialSaves;
    const int n = std::min(Within(R.eObs, count), Within(R.phaseCurrent, count));
    S.Amplitude.assign(static_cast<Z>(n), 0.0f);
    S.Phase.assign(static_cast<Z>(n), 0);
    for (int i = 1; i <= n; ++i) {
        S.Amplitude[static_cast<Z>(i - 1)] = R.eObs(static_cast<Z>(i));
        S.Phase[static_cast<Z>(i - 1)] = R.phaseCurrent(static_cast<Z>(i));
    }
}

// The kept columns back: map coefficients and calculated amplitudes from
// the kept amplitudes, the phases from the kept phases.
void RestoreShortTrialColumns(int count) {
    auto& R = Riflessi;
    const auto& S = LsqTrialSaves;
    int n = std::min<int>(count, static_cast<int>(S.Amplitude.size()));
    n = std::min({n, Within(R.aux24, n), Within(R.fCalc, n), Within(R.phaseCurrent, n)});
    for (int i = 1; i <= n; ++i) {
        const Z k = static_cast<Z>(i - 1);
        R.aux24(static_cast<Z>(i)) = S.Amplitude[k];
        R.fCalc(static_cast<Z>(i)) = S.Amplitude[k];
        R.phaseCurrent(static_cast<Z>(i)) = S.Phase[k];
    }
}

// The density of the current map coefficients (aux24 with the current
// phases, reflections 1..count) at every atom replaces its peak height;
// rows whose fifth value is negative keep theirs.
void DensityAtAtoms(int count) {
    auto& R = Riflessi;
    auto& A = Atomi;
    const int atoms = AtomCount();
    const int n = std::min({Within(R.aux24, count), Within(R.phaseCurrent, count), Within(R.phase2, count)});
    if (atoms < 1)
        return;
    std::vector<float> rows(static_cast<Z>(5 * atoms));
    for (int i = 1; i <= atoms; ++i)
        for (Z r = 1; r <= 5; ++r)
            rows[5 * static_cast<Z>(i - 1) + r - 1] = A.AtPosition(r, static_cast<Z>(i));
    const MapCoefficientsBlock saved = MapCoefficients;
    std::vector<int32_t> phase2(static_cast<Z>(n));
    MapCoefficients.Amplitude.assign(static_cast<Z>(n), 0.0f);
    MapCoefficients.Count = n;
    for (int i = 1; i <= n; ++i) {
        phase2[static_cast<Z>(i - 1)] = R.phase2(static_cast<Z>(i));
        R.phase2(static_cast<Z>(i)) = R.phaseCurrent(static_cast<Z>(i));
        MapCoefficients.Amplitude(static_cast<Z>(i)) = R.aux24(static_cast<Z>(i));
    }
    DensityAtPoints(rows.data(), 5, atoms, 0);
    for (int i = 1; i <= n; ++i)
        R.phase2(static_cast<Z>(i)) = phase2[static_cast<Z>(i - 1)];
    MapCoefficients = saved;
    for (int i = 1; i <= atoms; ++i)
        A.AtPosition(4, static_cast<Z>(i)) = rows[5 * static_cast<Z>(i - 1) + 3];
}

} // namespace

std::vector<std::string> LsqHistoryLines(const float* values, int count, bool substructure) {
    std::vector<std::string> lines;
    if (count < 1)
        return lines;
    if (substructure)
        count = std::min(count, 9);
    // One record per nine values; the format stops after twenty-one lines.
    count = std::min(count, 9 * 21);
    for (int first = 0; first < count; first += 9) {
        std::string line = first == 0 ? std::string(12, ' ') + "R% =" : std::string(16, ' ');
        for (int k = first; k < std::min(count, first + 9); ++k)
            line += FormatF(values[k], 7, 2);
        lines.push_back(line);
    }
    return lines;
}

int InterpretedAtomCount(const std::vector<float>& heights, const std::vector<int32_t>& codes) {
    const int total = static_cast<int>(std::min(heights.size(), codes.size()));
    int last = 0;
    for (int i = total; i >= 1 && last == 0; --i)
        if (codes[static_cast<Z>(i - 1)] != 0)
            last = i;
    if (last == 0)
        return total;
    const float half = 0.5f * heights[static_cast<Z>(last - 1)];
    int extra = 0;
    for (int i = last + 1; i <= total; ++i)
        if (heights[static_cast<Z>(i - 1)] > half)
            ++extra;
    return last + extra;
}

void CompleteLsqTrial(int32_t caller, int32_t count, int32_t prepare) {
    auto& L = LsqCycleState;
    auto& A = Atomi;
    const int ns = std::clamp(CrystalData.nSpecies, 0, kMaxSpecies);
    const bool substructure = L.SubstructurePhasing != 0;

    // 1. The atoms of the trial, in free format.
    if (L.TraceLevel > 0) {
        for (int i = 1; i <= AtomCount(); ++i) {
            const Z iz = static_cast<Z>(i);
            std::vector<FortranValue> v{i, A.AtCode(iz)};
            for (Z r = 1; r <= 5; ++r)
                v.emplace_back(A.AtPosition(r, iz));
            v.emplace_back(A.AtBiso(iz));
            WriteListing(ListWrite(v));
        }
    }

    float rPercent = 100.0f * L.PreviousR;
    float threshold = L.ExpectedR;
    if (prepare == 1) {
        // 2. The short trial keeps its columns; the model grows to 1.1
        // times the expected atoms of the asymmetric unit.
        KeepShortTrialColumns(count);
        if (L.AtomCountFixed == 0 && ImportState.AtomsPerAsu > 0) {
            const int wanted = static_cast<int>(std::lround(1.1 * ImportState.AtomsPerAsu));
            AtomCounts.AtomCount = std::clamp(wanted, 0, static_cast<int>(A.Columns()));
        }
    } else {
        // 3. Report and decide.
        if (L.LsqStepMode == 0) {
            L.PreviousR = 0.99f;
            rPercent = 99.0f;
            threshold = 100.0f;
        }
        if (L.TraceLevel <= 0) {
            const int h = std::clamp(L.HistoryCount, 0, kLsqHistoryLength - 1);
            for (const std::string& line : LsqHistoryLines(L.RHistory.data() + 1, h, substructure))
                WriteListing(line);
        } else {
            const int h = std::clamp(L.HistoryCount, 0, kLsqHistoryLength - 1);
            const float last = substructure && h > 0 ? L.RHistory[static_cast<Z>(h)] : rPercent;
            WriteListing(FortranWrite("(' Trial #',I6,2X,'Final R = ',F7.2)", {L.TrialNumber, last}));
        }
        if (L.ReferenceKnown == 1)
            WriteListing(" ");
        if (L.TrialMode == 0 || L.TrialMode == 1) {
            if (rPercent <= threshold) {
                L.ProcedureStop = 1;
                const std::string message =
                    FortranWrite("('R% smaller than threshold ',F5.2,' - Program stops')", {threshold});
                WriteListing("");
                WriteListing(" " + message);
                WriteListing("");
                if (LsqCoreHooks.AppendPhasingReport != nullptr)
                    LsqCoreHooks.AppendPhasingReport(message);
            } else if (L.LoopStep == L.LoopLastStep && L.ContinuationOption == 0) {
                L.ProcedureStop = 1;
            } else {
                L.ProcedureStop = 0;
            }
        } else if (L.TrialMode == 2) {
            L.ProcedureStop = L.ContinuationOption == 0 || threshold > rPercent ? 1 : 0;
        }
        if (L.ProcedureStop == 1 && L.ReflectionExpansion == 1) {
            L.ReflectionExpansion = 0;
            if (L.PhaseErrorMode == 2)
                L.PhaseErrorMode = 0;
        }
    }

    // 5. The density at the atoms from the trial's own map, the scattering
    // indices, and the atoms of the previous model carried over.
    if (L.SignedPeaks == 0 && !substructure && L.LsqStepMode < 0 && L.ZoneAxis == 0) {
        if (!LsqTrialSaves.Amplitude.empty())
            RestoreShortTrialColumns(count);
        DensityAtAtoms(count);
        SetLsqScatteringIndices(AtomCount());
        if (prepare == 1) {
            for (int i = 1; i <= AtomCount(); ++i)
                A.AtBiso(static_cast<Z>(i)) = ReflectionCounts.WilsonB;
        } else {
            ReconcileAtomLists(1, L.ModelMeanB, L.PrintLevel);
        }
    }
    LsqTrialSaves.Reset();

    // 6. The print level for the rest of the completion.
    const int32_t printLevel = L.PrintLevel;
    if (prepare == 1 || L.TrialMode >= 2 || rPercent <= L.ExpectedR ||
        (L.LoopStep == L.TrialLastStep && caller == 2))
        L.PrintLevel = 2;

    // 7. The atoms that take part in the interpretation: those up to the
    // last atom with a species, and the peaks after it above half its
    // height.
    const int total = AtomCount();
    std::vector<int32_t> formerCode(static_cast<Z>(total));
    for (int i = 1; i <= total; ++i) {
        int32_t& c = A.AtCode(static_cast<Z>(i));
        c = std::abs(c);
        formerCode[static_cast<Z>(i - 1)] = c;
    }
    std::vector<float> heights(static_cast<Z>(total));
    for (int i = 1; i <= total; ++i)
        heights[static_cast<Z>(i - 1)] = A.AtPosition(4, static_cast<Z>(i));
    const int kept = InterpretedAtomCount(heights, formerCode);
    AtomCounts.AtomCount = kept;

    // 8. The interpretation of the peaks, or the codes of a very small
    // model.
    PeakLabelCode.assign(static_cast<Z>(std::max(total, 1)), 0);
    const std::vector<int> rank = SpeciesRanks();
    const std::vector<int> order = SpeciesHeaviestFirst();
    auto rankOf = [&](int species) {
        return species >= 1 && species <= ns && species < static_cast<int>(rank.size())
                   ? rank[static_cast<Z>(species)]
                   : ns + 1 - species;
    };
    if (kept > 3) {
        MainclOnCurrentModel(5, 2);
        PeakLabelCode.resize(static_cast<Z>(std::max(total, 1)), 0);
    } else {
        for (int i = 1; i <= kept; ++i)
            PeakLabelCode[static_cast<Z>(i - 1)] =
                rankOf(A.AtCode(static_cast<Z>(i)) / 10000) * 10000;
    }

    // 9. The interpreted codes back into the model's numbering.
    for (int i = 1; i <= kept; ++i) {
        const Z iz = static_cast<Z>(i);
        int32_t& label = PeakLabelCode[iz - 1];
        if (label == -999999) {
            A.AtCode(iz) = 0;
            label = (ns + 1) * 10000;
            continue;
        }
        if (formerCode[iz - 1] == 0)
            continue;
        const int s = std::abs(label) / 10000;
        int t = std::abs(label) % 10000;
        if (t == 99)
            t = 0;
        const int species = s >= 1 && s <= ns && s < static_cast<int>(order.size())
                                ? order[static_cast<Z>(s)]
                                : ns + 1 - s;
        if (species != A.AtCode(iz) / 10000 && species >= 1 && species <= ns)
            A.AtCode(iz) = species * 10000 + t;
        label = (label < 0 ? -1 : 1) * (s * 10000 + t);
    }

    // 10. The atoms left out lose their species; labels for all.
    for (int i = kept + 1; i <= total; ++i) {
        A.AtCode(static_cast<Z>(i)) = 0;
        PeakLabelCode[static_cast<Z>(i - 1)] = -1;
    }
    if (total > 0)
        AssignAtomLabels(1, total);
    AtomCounts.AtomCount = total;

    // 11. The trial closes unless the run goes on quietly.
    if (!(L.ProcedureStop == 0 && L.ContinuationOption == 1 && caller == 1)) {
        L.PrintLevel = printLevel;
        L.StepCount = 2000;
        int32_t mode = 4;
        FinalOutputSection(mode);
        for (int i = 1; i <= std::min<int>(total, AtomCount()); ++i)
            if (formerCode[static_cast<Z>(i - 1)] == 0)
                A.AtCode(static_cast<Z>(i)) = 0;
        CurrentModelState.ModelRFactor = L.RFactor;
        int32_t one = 1;
        SaveModelFigures(1, one);
        if (L.ReferenceKnown == 1 && L.PhaseErrorMode >= 0 &&
            LsqCoreHooks.CompareWithReferenceStructure != nullptr)
            LsqCoreHooks.CompareWithReferenceStructure(-1, count);
        if (!substructure && CurrentModelState.ModelRFactor > 0) {
            L.LastTrialRPercent = 100.0f * CurrentModelState.ModelRFactor;
            SaveReflectionCounts();
        }
    } else {
        L.PrintLevel = printLevel;
    }
}

} // namespace vek
