// The final model of a VLD run rebuilt from the phases kept for its best
// trial: the peaks of their E-map as atoms of the cell content, their
// structure factors and R.
#include "core/phasing/VldProcedure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/LsqCycleState.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/maps/FftBox.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/PeakSearch.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/PhaseRefinement.h"
#include "core/refine/CloseAtoms.h"
#include "core/phasing/ReferenceStructure.h"
#include "core/reflections/ModelStructureFactors.h"
#include "core/reflections/StoredList.h"
#include "core/refine/AtomKinds.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

std::string TrimmedCopy(std::string s) {
    int n = 0;
    LeftJustify(s, n);
    s.resize(static_cast<std::size_t>(std::max(n, 0)));
    return s;
}

// The comparison with the reference structure in one line.
void WriteMatchLine() {
    const auto& M = ReferenceMatchResult;
    auto count = [](float v) { return FormatI(static_cast<int32_t>(std::lround(v)), 5); };
    WriteListing(count(M.ReferenceCount) + " atoms published," + count(M.ComparedModelAtoms) + " used, " +
                 count(M.MatchCount) + " found. MPE =" + FormatF(PhaseErrorResult.MeanPhaseError, 8, 3) + " <dist> = " +
                 FormatF(M.MeanMatchDistance, 8, 3));
}

} // namespace

void RelabelByPeakHeight() {
    auto& A = Atomi;
    const auto& cd = CrystalData;
    const int32_t n = std::max(0, std::min<int32_t>(AtomCounts.AtomCount, static_cast<int32_t>(A.Columns())));
    auto z = [&](int32_t s) { return s >= 1 && s <= cd.nSpecies ? cd.speciesZ(U(s)) : 0; };
    for (int32_t i = 1; i <= n; ++i) A.AtCode(U(i)) /= 10000;
    int32_t light = 0;
    for (int32_t i = 1; i <= n && light == 0; ++i)
        if (A.AtCode(U(i)) > 0 && z(A.AtCode(U(i))) <= 8) light = i;
    // A reference without height cannot scale the others.
    const float h = light > 1 ? A.AtPosition(4, U(light)) : 0.0f;
    if (light > 1 && h != 0.0f && z(A.AtCode(U(light))) > 0) {
        const int32_t s = A.AtCode(U(light));
        for (int32_t l = 1; l < light; ++l) {
            const int32_t sl = A.AtCode(U(l));
            if (sl <= 0) continue;
            const float ratio = 0.35f * static_cast<float>(z(sl)) / static_cast<float>(z(s));
            if (ratio > A.AtPosition(4, U(l)) / h) A.AtCode(U(l)) = s;
        }
    }
    for (int32_t i = 1; i <= n; ++i) A.AtCode(U(i)) *= 10000;
}

void DedmPeakModel(int32_t species) {
    auto& A = Atomi;
    auto& C = VldControl;
    const int32_t n = std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(Riflessi.phaseCurrent.size()));
    int32_t reflections = n, status = 0;
    FindFourierPeaks(-1, reflections, status);
    int32_t atoms = std::max(0, std::min<int32_t>(AtomCounts.AtomCount, static_cast<int32_t>(A.Columns())));
    for (int32_t i = 1; i <= atoms; ++i) {
        A.AtCode(U(i)) = species * 10000;
        A.AtBiso(U(i)) = ReflectionCounts.WilsonB;
    }
    if (C.PeakModelSwitch == 0) {
        SetUpAtomSpecies(atoms);
        RejectCloseAtoms();
        if (C.RelabelSwitch == 1) RelabelByPeakHeight();
    }
    AssignAtomLabels(1, atoms);
    const bool known = ReflectionCounts.PhasesPresent != 0;
    if (C.Cycle > 1 && known && C.IfExamin == 1) {
        WriteListing(" MODELLO ALLA FINE DELLA DEDM PRECEDENTE");
        WriteListing("");
    }
    for (int32_t i = 1; i <= atoms; ++i) {
        std::string line(A.AtLabel.Get(U(i)).substr(0, 8));
        line.resize(8, ' ');
        for (std::size_t r = 1; r <= 5; ++r) line += FormatF(A.AtPosition(r, U(i)), 8, 3);
        WriteListing(line + FormatI(A.AtCode(U(i)), 8));
        A.AtCode(U(i)) = std::abs(A.AtCode(U(i)) / 10000);
    }
    PhaseErrorResult.MeanPhaseError = 99.99f;
    if (!known) return;
    if (C.DetailedOutput == 1) {
        CompareWithReferenceStructure(1, n);
    } else if (C.IfExamin == 1) {
        CompareWithReferenceStructure(0, n);
        WriteMatchLine();
    } else {
        return;
    }
    if (ReferenceMatchResult.Matches > C.BestMatches) {
        C.BestMatches = ReferenceMatchResult.Matches;
        C.BestMatchCycle = C.Cycle;
        C.BestMatchTrial = C.CurrentTrial;
    }
}

std::string VldFinalRText(float r) {
    if (!(100.0f * r > 0.0f)) return "n.a.";
    return r <= 9998.0f ? TrimmedCopy(FormatF(100.0 * r, 10, 2) + "%") : "n.a.";
}

void BuildVldFinalModel() {
    int32_t status = 0;
    LoadReflectionArrays(status, 3);
    if (status < 0) return;
    VldFinalModelFromKeptPhases();
}

void VldFinalModelFromKeptPhases() {
    auto& R = Riflessi;
    auto& A = Atomi;
    int32_t status = 0;
    const int32_t n = std::min<int32_t>(
        {ReflectionCounts.nrefl, static_cast<int32_t>(R.phaseCurrent.size()), static_cast<int32_t>(R.aux24.size())});
    if (n <= 0) return;
    // The phases of the last kept set; without one the phases in the store.
    {
        Array1<float> foms;
        Array1<int32_t> slots;
        int32_t count = 0;
        FetchKeptList(foms, slots, count);
        if (count >= 1) {
            foms.assign(U(count), 0.0f);
            slots.assign(U(count), 0);
            FetchKeptList(foms, slots, count);
            const int32_t slot = slots(U(count));
            if (FinalPhases.allocated && slot >= 1 && U(slot) <= FinalPhases.finalPhases.size()) {
                TrialFigures figures{};
                KeepFinalPhases(2, slot, figures);
            }
        }
    }
    if (ReflectionCounts.PhasesPresent > 0) {
        VldControl.IfExamin = 1;
        PhaseErrorVsReference(-8888, R.phaseCode.data(), R.hkl.data(), R.phaseCurrent.data(), R.phase2.data(), n, 0,
                              R.phaseWeight.data(), 1);
    }
    // The E-map of unit weights.
    for (int32_t i = 1; i <= n; ++i) R.aux24(U(i)) = R.eObs(U(i));
    FillFftBox(R.aux24, R.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    // Its peaks, as many as the expected atoms of the asymmetric unit.
    PrepareModelCycles();
    auto& F = FourierSetup;
    CompletePeakSearchSetup();
    const float table = F.PeakCountTable[0];
    F.PeakCountTable[0] = static_cast<float>(F.ExpectedAtoms);
    F.RequestedPeaks = 0;
    int32_t reflections = n;
    FindFourierPeaks(-1, reflections, status);
    F.PeakCountTable[0] = table;
    int32_t atoms = std::max(0, std::min<int32_t>(AtomCounts.AtomCount, static_cast<int32_t>(A.Columns())));
    AtomCounts.AtomCount = atoms;
    // Every peak an atom of the first species that is not hydrogen, then
    // the species by peak height from the cell content.
    const int32_t first = CrystalData.nSpecies >= 1 && CrystalData.speciesZ(1) == 1 ? 20000 : 10000;
    for (int32_t i = 1; i <= atoms; ++i) A.AtCode(U(i)) = first;
    SetUpAtomSpecies(atoms);
    AssignAtomLabels(1, atoms);
    // Structure factors of the model with species indices and the overall B.
    std::vector<int32_t> packed(U(atoms));
    for (int32_t i = 1; i <= atoms; ++i) {
        packed[U(i - 1)] = A.AtCode(U(i));
        A.AtCode(U(i)) = std::abs(A.AtCode(U(i)) / 10000);
        A.AtBiso(U(i)) = ReflectionCounts.WilsonB;
    }
    float scale = 1.0f;
    int32_t stop = 0;
    LsqCycleState.RFactor = 0.0f;
    if (atoms > 0) CalcStructureFactors(0, -1, n, scale, stop, 2);
    for (int32_t i = 1; i <= atoms; ++i) A.AtCode(U(i)) = packed[U(i - 1)];
    if (ReflectionCounts.PhasesPresent > 0) {
        CompareWithReferenceStructure(-1, n);
        WriteMatchLine();
    }
    // The R of the model in the listing and in the model's figures.
    const float r = LsqCycleState.RFactor;
    CurrentModelState.ModelRFactor = r;
    if (100.0f * r > 0.0f) {
        WriteListing("");
        WriteListing("");
        WriteListing(" Final R value is " + VldFinalRText(r) + " using " + TrimmedCopy(FormatI(n, 10)) + " reflections");
        WriteListing("");
    }
}

} // namespace vek
