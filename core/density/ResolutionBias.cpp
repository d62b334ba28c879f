#include "core/density/ResolutionBias.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSets.h"
#include "core/density/MapCorrection.h"
#include "core/density/RippleCorrectionMap.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryData.h"
#include "core/phasing/PhaseError.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"
#include "core/refine/LsqRestraints.h"
#include "core/refine/LsqRun.h"
#include "core/refine/Restraints.h"
#include "core/refine/RefineState.h"
#include "core/refine/UserFixes.h"
#include "core/reflections/ModelStructureFactors.h"
#include "core/reflections/StoredList.h"
#include "core/data/LsqCycleState.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace vek {

BiasCorrectionStateBlock BiasCorrectionState;

namespace {

// The user's own fix and restraint lines while a run of this procedure
// sets others.
std::optional<std::vector<std::string>> g_userFixLines, g_userRestraintLines;

int32_t Atoms() {
    return Atomi.Exists() ? std::clamp<int32_t>(AtomCounts.AtomCount, 0, static_cast<int32_t>(Atomi.Columns())) : 0;
}

void RLine(const char* after) {
    if (ReflectionCounts.PhasesPresent != 1) return;
    WriteListing(ListWrite({after}));
    WriteListing(FortranWrite("(A,F6.2,A)", {std::string(" SFC  RPirn = "), LsqRun.RFactor, std::string("%")}));
}

} // namespace

void LsqRestraintsSetUp(int32_t mode, int32_t flag) {
    auto& RL = RefinementLists;
    if (!g_userFixLines) {
        std::vector<std::string> kept;
        for (std::size_t k = 1; k <= RL.UserFixLines.size(); ++k) kept.push_back(RL.UserFixLines(k));
        g_userFixLines = kept;
    }
    if (!g_userRestraintLines) {
        std::vector<std::string> kept;
        for (std::size_t k = 1; k <= RL.RestraintLines.size(); ++k) kept.push_back(RL.RestraintLines(k));
        g_userRestraintLines = kept;
    }
    // The restraints of the model's bonds go with the B values held only.
    if (mode != 1) flag = 0;
    if (flag > 0) {
        const ModelRestraintLines restraints = BuildModelRestraints(flag);
        StoreRestraintLines(restraints.Lines);
        if (ReflectionCounts.PhasesPresent == 1) {
            WriteListing(ListWrite({restraints.Distances, "DISTANZE"}));
            WriteListing(ListWrite({restraints.Angles, "ANGOLI"}));
        }
    } else {
        StoreRestraintLines(*g_userRestraintLines);
    }
    if (mode != 1 && mode != 2) {
        StoreUserFixLines(*g_userFixLines);
        g_userFixLines.reset();
        g_userRestraintLines.reset();
        return;
    }
    const int32_t n = Atoms();
    std::vector<std::string> lines;
    for (int32_t i = 1; i <= n; ++i)
        lines.push_back("fixed  " + std::string(Trimmed(Atomi.AtLabel.Get(static_cast<std::size_t>(i)))) +
                        (mode == 1 ? "  b[iso]" : "  x  y  z"));
    if (!lines.empty()) lines.push_back("end");
    StoreUserFixLines(lines);
    if (ReflectionCounts.PhasesPresent == 1)
        WriteListing(ListWrite({mode == 1 ? "FIXED BFAC FOR " : "FIXED X Y Z FOR ", n, "  ATOMS"}));
}

float FinalSfcAndLsq_XyzFirst() {
    auto& B = BiasCorrectionState;
    auto& C = ReflectionCounts;
    auto& R = Riflessi;
    B.FinalStage = 1;
    const int32_t n = Atoms();
    // The anisotropic terms cleared; an anisotropic atom goes on as an
    // isotropic one with its B (cleared terms would leave it without a
    // displacement).
    if (Atomi.AtAniso.allocated())
        for (int32_t i = 1; i <= n; ++i) {
            const auto u = static_cast<std::size_t>(i);
            for (std::size_t k = 1; k <= 6; ++k) Atomi.AtAniso(k, u) = 0.0f;
            if (Atomi.AtThermalKind.allocated() && Atomi.AtThermalKind(u) == 1) Atomi.AtThermalKind(u) = 2;
        }
    ClearStatusFlag(12);
    ClearStatusFlag(31);
    const bool electrons = C.RadiationKind == 2;
    B.LsqReflections = C.numbgen > 0 ? std::max(ReflectionStoreSize.nreflDim - C.numbgen, 0) : 0;
    int32_t status = 0;
    RunLsqCycles(status, 1, 0, 1.0f, -1, 0);
    RLine("DOPO runlsq - solo sfc");
    LsqRestraintsSetUp(1, 0);
    RunLsqCycles(status, 2, 3, 0.5f, -1, 0);
    RLine("DOPO 2a runlsq - solo XYZ");
    if (!electrons) {
        LsqRestraintsSetUp(0, 0);
        RunLsqCycles(status, 2, 3, 1.0f, -1, 0);
        RLine("DOPO 3a runlsq - XYZ + BFAC");
    }
    LsqRestraintsSetUp(0, 0);
    if (C.PhasesPresent == 1) WriteListing(ListWrite({"***  FINAL SFC calculation (sftryyyc)"}));
    int32_t loaded = 0;
    LoadReflectionArrays(loaded, 3);
    // The final structure factors with the species as numbers.
    std::vector<int32_t> codes(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        codes[u - 1] = std::abs(Atomi.AtCode(u));
        Atomi.AtCode(u) = codes[u - 1] / 10000;
    }
    const int32_t nr = std::min<int32_t>(C.nrefl, static_cast<int32_t>(R.phaseWeight.size()));
    for (std::size_t i = static_cast<std::size_t>(std::max(nr, 0)) + 1; i <= R.phaseWeight.size(); ++i) R.phaseWeight(i) = 0.0f;
    float scale = 0;
    int32_t stop = 0;
    StructureFactorsAndMapCoefficients(0, 1, nr, scale, stop, 0);
    for (int32_t i = 1; i <= n; ++i) Atomi.AtCode(static_cast<std::size_t>(i)) = codes[static_cast<std::size_t>(i - 1)];
    const float rPercent = 100.0f * LsqCycleState.RFactor;
    if (C.PhasesPresent == 1) WriteListing(FortranWrite("(A,F8.3)", {std::string(" final sftryyyc in LSQ Rf% ="), rPercent}));
    if (B.BestR > rPercent) {
        B.BestR = rPercent;
        B.BestRun = {B.Block, B.Cycle};
        B.BestEntryCount = RippleCorrection.EntryCount;
        B.BestAtomCount = n;
        auto& P = CorrMod;
        if (!P.ReflectionPairs1.allocated() || static_cast<int32_t>(P.ReflectionPairs1.cols()) < nr) AllocCorrMod(3);
        for (int32_t i = 1; i <= std::min<int32_t>(nr, static_cast<int32_t>(P.ReflectionPairs1.cols())); ++i) {
            const auto u = static_cast<std::size_t>(i);
            P.ReflectionPairs1(2, u).SetInt(R.phaseCurrent(u));
            P.ReflectionPairs2(2, u).SetReal(R.phaseWeight(u));
        }
    }
    B.FinalStage = 0;
    return rPercent;
}

float ResolutionBiasCorrection_OneBlock() {
    auto& B = BiasCorrectionState;
    auto& C = ReflectionCounts;
    auto& R = Riflessi;
    const bool reference = C.PhasesPresent == 1;
    DataSettings.BiasSwitch = 1;
    CorrectionAtomsFromModel();
    B.SavedAtomCount = Atoms();
    const int32_t n = std::min<int32_t>(C.nrefl, static_cast<int32_t>(R.phaseWeight.size()));
    auto compare = [&](int label) {
        PhaseErrorVsReference(label, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), n, 0, &R.phaseWeight(1), 1);
    };
    // The correction table, the phases and weights kept across it.
    {
        const std::vector<int32_t> phases(R.phaseCurrent.data(), R.phaseCurrent.data() + n);
        const std::vector<float> weights(R.phaseWeight.data(), R.phaseWeight.data() + n);
        int32_t count = n, status = 0;
        CreaMappaCorrezione(-99, count, status);
        std::copy(phases.begin(), phases.end(), R.phaseCurrent.data());
        std::copy(weights.begin(), weights.end(), R.phaseWeight.data());
        // The table's peak searches replaced the atom list: the model comes
        // back from the correction-map list.
        const auto& list = CorrectionAtoms.atoms;
        for (int32_t i = 1; i <= B.SavedAtomCount; ++i) {
            const auto u = static_cast<std::size_t>(i);
            for (std::size_t c = 0; c < 5; ++c) Atomi.AtPosition(c + 1, u) = list[u - 1].row[c];
            Atomi.AtBiso(u) = list[u - 1].b;
            Atomi.AtCode(u) = list[u - 1].code;
        }
        AtomCounts.AtomCount = B.SavedAtomCount;
    }
    AllocMaptest(1);
    WriteListing(" ");
    WriteListing("  ***  RESOLUTION BIAS CORRECTION PROCEDURE  ***");
    SetRunStatus(1, "Performing Resolution Bias Correction Procedure");
    // The peaks asked for: the model's atoms and twice the C, N and O atoms
    // of the cell content per equivalent position.
    const auto& S = SymmetryData;
    const int32_t equivalent = (S.centro + 1) * std::max(1, S.opCount) * std::max(1, LatticeCentringCount(latticeType));
    RippleCorrection.EntryCount = 0;
    int32_t light = 0;
    for (int32_t s = 1; s <= CrystalData.nSpecies; ++s) {
        const int32_t z = CrystalData.speciesZ(static_cast<std::size_t>(s));
        if (z >= 6 && z <= 8) light += CrystalData.speciesInCell(static_cast<std::size_t>(s));
    }
    const int32_t peaks = std::min<int32_t>(
        B.SavedAtomCount + 2 * static_cast<int32_t>(std::lround(static_cast<float>(light) / static_cast<float>(equivalent))),
        static_cast<int32_t>(Atomi.Columns()));
    compare(-666);
    // The reflection list of the structure factors: every reflection in
    // store order while the block runs, the list found here afterwards.
    auto& list = R.reflList;
    const std::vector<int32_t> entryList =
        list.allocated() ? std::vector<int32_t>(list.data(), list.data() + list.size()) : std::vector<int32_t>{};
    auto listEvery = [&] {
        for (std::size_t i = 1; i <= entryList.size(); ++i) list(i) = static_cast<int32_t>(i);
    };
    auto listBack = [&] {
        if (list.allocated() && list.size() == entryList.size()) std::copy(entryList.begin(), entryList.end(), list.data());
    };
    listEvery();
    B.Block = 1;
    if (reference) WriteListing(ListWrite({"  *** RESOL. BIAS CORR. BLOCK   n°", B.Block, "  ***"}));
    ClearStatusFlag(31);
    B.LsqReflections = C.numbgen > 0 ? std::max(ReflectionStoreSize.nreflDim - C.numbgen, 0) : 0;
    int32_t status = 0;
    RunLsqCycles(status, 1, 0, 1.0f, -1, 0);
    RLine("DOPO runlsq - solo sfc");
    LoadReflectionArrays(status, 3);
    compare(-444);
    listEvery();
    // The block: one map correction.
    B.Cycle = 1;
    if (reference) {
        WriteListing(" *** Resolution Bias Correction Block " + FormatI(B.Block, 2) + " /" + FormatI(1, 2) + " ***");
        WriteListing(" ***  Map Correction & LSQ procedures" + FormatI(B.Cycle, 2) + " /" + FormatI(1, 2) + " ***");
    }
    SetRunStatus(1, "Resolution Bias Correction Block " + FormatI(B.Block, 2) + " /" + FormatI(1, 2) + " - Map Correction procedure" +
                        FormatI(B.Cycle, 2) + " /" + FormatI(1, 2));
    AtomCounts.AtomCount = B.SavedAtomCount;
    ++RippleCorrection.EntryCount;
    int32_t peakStatus = 0;
    MapCorrection_Driver(n, B.SavedAtomCount, peaks, peakStatus);
    compare(-777);
    listBack();
    // The structure factors of the first peaks of the corrected map (as
    // many as the model had atoms, with its species and B), the species
    // codes as species numbers.
    AtomCounts.AtomCount = std::min(B.SavedAtomCount, static_cast<int32_t>(Atomi.Columns()));
    for (int32_t i = 1; i <= AtomCounts.AtomCount; ++i) {
        const auto u = static_cast<std::size_t>(i);
        Atomi.AtCode(u) = std::abs(Atomi.AtCode(u)) / 10000;
    }
    float scale = 0;
    int32_t stop = 0;
    StructureFactorsAndMapCoefficients(0, 1, n, scale, stop, 0);
    compare(-444);
    EdmControl.RPercent = 100.0f * LsqCycleState.RFactor;
    if (reference) WriteListing(FortranWrite("(A,F8.3)", {std::string("  Rf% da sftryyyc ="), EdmControl.RPercent}));
    listBack();
    DataSettings.BiasSwitch = 0;
    CorrectionAtoms.Reset();
    AllocMaptest(2);
    return EdmControl.RPercent;
}

} // namespace vek
