#include "core/refine/LsqDialog.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/KeptModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/RiflessiNew.h"
#include "core/refine/ModelAtoms.h"
#include "core/refine/DefaultDirectives.h"
#include "core/refine/GhostAtoms.h"
#include "core/refine/LsqRun.h"
#include "core/refine/RefineState.h"
#include "core/refine/RefinementInfo.h"
#include "core/refine/ReflectionLimits.h"
#include "core/refine/Restraints.h"
#include "core/refine/UserFixes.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

LsqDialogBlock LsqDialog;
LsqDialogServicesBlock LsqDialogServices;

namespace {

using Z = std::size_t;

int StoredCount() {
    const auto& N = RiflessiNew;
    if (!N.RnFObs.allocated() || !N.RnSigmaF.allocated() || !N.RnReflTag.allocated()) return 0;
    return static_cast<int>(std::clamp<int64_t>(ReflectionCounts.NStored, 0,
                                                static_cast<int64_t>(std::min({N.RnFObs.size(), N.RnSigmaF.size(), N.RnReflTag.size()}))));
}

// Reflections classified observed (flag 0).
int ObservedCount() {
    int n = 0;
    for (int i = 1; i <= StoredCount(); ++i)
        if (RiflessiNew.RnReflTag(static_cast<Z>(i)) == 0) ++n;
    return n;
}

int32_t& Element(Z k) { return LsqDialog.LsqInterface(k); }

bool Hydrogen(int i) {
    const int s = std::abs(Atomi.AtCode(static_cast<Z>(i))) / 10000;
    return s >= 1 && s <= CrystalData.nSpecies && CrystalData.speciesZ(static_cast<Z>(s)) == 1;
}

} // namespace

void BuildSigmaHistogram() {
    // Reflections with Fo/sigma >= k - 1 in bin k; a sigma below 0.001
    // counts in every bin, a negative ratio in none.
    auto& h = LsqDialog.SigmaHistogram;
    std::fill(h.begin(), h.begin() + 10, 0);
    const int stored = StoredCount();
    for (int i = 1; i <= stored; ++i) {
        const Z ii = static_cast<Z>(i);
        const float fo = RiflessiNew.RnFObs(ii), s = RiflessiNew.RnSigmaF(ii);
        const int k = s < 0.001f ? 10 : static_cast<int>(std::min(10.0f, std::trunc(fo / s + 1.0f)));
        for (int b = 1; b <= k; ++b) ++h[static_cast<Z>(b - 1)];
    }
}

void PrepareRestraintDialog(int32_t& status) {
    auto& D = LsqDialog;
    if (ReflectionCounts.NStored <= 0) {
        const std::string text = "No restraints can be set, no reflections supplied.";
        MessageText = text;
        ShowMessage("ERROR", text, 8);
        status = -1;
        return;
    }
    status = 0;
    if (ModelAtomCount() > 0) CheckGhostAtoms(status);
    D.RestraintListSaved = RestraintList;
    if (LsqDialogServices.ShowRestraintsIn2D) LsqDialogServices.ShowRestraintsIn2D();
    D.GuiRestraintList = RestraintList;
    const int n = ModelAtomCount();
    D.GuiAtomLabels.assign(static_cast<Z>(n) + 1, std::string(8, ' '));
    for (int i = 1; i <= n; ++i)
        D.GuiAtomLabels[static_cast<Z>(i - 1)] = Padded(Trimmed(Atomi.AtLabel.Get(static_cast<Z>(i)).substr(0, 8)), 8);
}

void AgreementLimitsForGui(int32_t& status) {
    auto& D = LsqDialog;
    if (ReflectionCounts.NStored <= 0) {
        const std::string text = std::string("Agreement info not available,") + " no reflections supplied.";
        MessageText = text;
        ShowMessage("ERROR", text, 8);
        status = -1;
        return;
    }
    InitialiseDataLimits();
    status = 0;
    const auto& U = DataLimits.User;
    for (Z n = 1; n <= 10; ++n) {
        D.AgreementLimits[2 * n - 2] = U.Min(n);
        D.AgreementLimits[2 * n - 1] = U.Max(n);
    }
}

void PrepareLsqRun(int32_t interactive, int32_t reflectionCount, int32_t scheme, int32_t& errorFlag) {
    auto& D = LsqDialog;
    errorFlag = 0;
    InitialiseDataLimits();
    SetFreeOriginCount(1);
    BuildSigmaHistogram();
    D.CutOff = static_cast<int32_t>(std::trunc(ReflectionCounts.ObservationThreshold));
    RestoreReflectionSetup(D.CutOff);
    const int observed = ObservedCount();
    D.NRefLsq = reflectionCount > 0 ? std::min(reflectionCount, observed) : observed;
    D.ReflectionCapInForce = reflectionCount > 0 ? 1 : 0;
    ReflectionIndexLimits(2, DataLimits.Working);
    if (!SelectWeightingScheme(scheme >= 1 && scheme <= 18 ? scheme : 0)) {
        errorFlag = 1;
        return;
    }
    MnqdGetAllInfo(interactive, errorFlag, 0, 0);
    LsqRun.Dampi = 1.0f;
    if (interactive == 0) return;

    // The dialog's record and the GUI copies, sized from the model.
    const int n = ModelAtomCount();
    D.LsqInterface.assign(LsqDialogBlock::HeaderWords + static_cast<Z>(n), 0);
    const auto& RL = RefinementLists;
    Element(1) = RL.DirectiveCodes.size() >= 1 ? RL.DirectiveCodes(1) : 2;
    LsqRun.MatrixType = Element(1);
    Element(2) = LsqRun.BlockCount;
    D.BlockWord = LsqRun.BlockCount;
    Element(3) = static_cast<int32_t>(std::lround(1000.0 * LsqRun.Dampi));
    Element(4) = D.CutOff;
    Element(5) = Weighting.nWeight;
    Element(6) = D.SigmaHistogram[static_cast<Z>(std::clamp(D.CutOff, 0, 9))];
    // No reflection with a ratio of 0 or more: no percentage (0).
    Element(7) = D.SigmaHistogram[0] > 0 ? static_cast<int32_t>(std::lround(100.0 * Element(6) / D.SigmaHistogram[0])) : 0;
    Element(10) = RestraintList.ParamCount;
    Element(11) = 3;
    Element(12) = Weighting.WeightParCount;
    Element(14) = 0;
    Element(15) = LsqRun.ScaleBlock;
    Element(16) = Weighting.RefineOn == 2 ? 2 : 1;
    for (Z k = 1; k <= LsqDialogBlock::HeaderWords; ++k) D.LsqInterfacePrevious[k - 1] = Element(k);
    for (Z k = 0; k < 10; ++k) D.GuiSigmaHistogram[k] = D.SigmaHistogram[k];
    D.SigmaHistogram[10] = D.SigmaHistogram[11] = 0;
    // The weighting data.
    const auto& W = Weighting;
    D.GuiSchemeParCount = W.SchemeParCount;
    D.GuiSchemeParams = W.SchemeParams;
    D.wpar = W.WeightPar;
    // Per atom: its label for the dialog, its displacement type and its
    // fixes.
    D.GuiTextLines.assign(static_cast<Z>(n), std::string());
    D.kFixGTK.assign(LsqDialogBlock::FixColumns, static_cast<Z>(n), 0);
    const int columns = std::clamp<int>(RestraintList.ParamCount, 1, static_cast<int>(UserFixesBlock::MaxParams));
    for (int j = 1; j <= n; ++j) {
        const Z jj = static_cast<Z>(j);
        std::string label(Trimmed(Atomi.AtLabel.Get(jj).substr(0, 8)));
        label += '\0';
        D.GuiTextLines[jj - 1] = Padded(label, LsqDialogBlock::TextLineLength);
        Element(LsqDialogBlock::HeaderWords + jj) = Atomi.AtThermalKind(jj);
        for (int c = 1; c <= columns; ++c) D.kFixGTK(static_cast<Z>(c), jj) = UserFixes.Fixed(static_cast<Z>(c), jj) ? 1 : 0;
    }
}

void finishlsq(int32_t mode, int32_t& status) {
    auto& D = LsqDialog;
    auto& L = LsqRun;
    auto& W = Weighting;
    status = 0;
    const Array1<std::string>& names = ParamNameTable();
    const int n = ModelAtomCount();
    auto refresh = [&] {
        CurrentModelState.ModelRFactor = L.RFactor / 100.0f;
        int32_t keepBonds = 1;
        SaveModelFigures(1, keepBonds);
        InitCurrentModel();
        if (LsqDialogServices.RefreshModelViews) LsqDialogServices.RefreshModelViews();
    };
    auto refuse = [&](const std::string& text) {
        MessageText = text;
        ShowMessage("ERROR", text, 8);
        status = -1;
        refresh();
    };
    if (D.LsqInterface.size() < LsqDialogBlock::HeaderWords + static_cast<Z>(n) || D.kFixGTK.cols() < static_cast<Z>(n)) {
        refuse(" The least-squares settings do not match the model: prepare the refinement again");
        return;
    }
    // A scheme outside the table stops here, before anything is taken over.
    const int32_t scheme = Element(5);
    if (scheme < 1 || scheme > 18) {
        refuse(" Weighting scheme not allowed: " + std::to_string(scheme) + " (schemes 1 to 18)");
        return;
    }
    L.MatrixType = Element(1);
    D.BlockWord = Element(2);
    L.Dampi = static_cast<float>(Element(3)) / 1000.0f;
    D.CutOff = std::clamp(Element(4), 0, 8);
    W.nWeight = scheme;
    D.ResetWord = Element(14);
    D.ScaleBlockWord = Element(15);
    // A new cut-off classifies the reflections again.
    if (Element(4) != D.LsqInterfacePrevious[3]) {
        RestoreReflectionSetup(D.CutOff);
        D.NRefLsq = ObservedCount();
        D.ReflectionCapInForce = 0;
        ReflectionIndexLimits(2, DataLimits.Working);
    }
    // Weights: a change between Fo and Fo**2 takes the scheme's defaults
    // for the new quantity; otherwise the dialog's parameters.
    if (Element(16) != D.LsqInterfacePrevious[15]) {
        W.RefineOn = Element(16) == 2 ? 2 : 1;
        ResetWeightingDefaults();
    } else {
        W.WeightParCount = Element(12);
        const Z values = static_cast<Z>(std::max(0, W.WeightParCount) + 1 + (scheme == 16 ? 1 : 0));
        for (Z p = 1; p <= values && p <= D.wpar.size() && p <= W.WeightPar.size(); ++p) W.WeightPar(p) = D.wpar(p);
    }
    L.RefineOnRun = W.RefineOn == 2 ? 2 : 1;
    for (Z k = 0; k < 10; ++k) D.SigmaHistogram[k] = D.GuiSigmaHistogram[k];
    // Displacement types: hydrogen stays isotropic; a change converts B and
    // the six terms into each other.
    const auto& C = CrystalData;
    for (int j = 1; j <= n; ++j) {
        const Z jj = static_cast<Z>(j);
        if (Hydrogen(j)) Element(LsqDialogBlock::HeaderWords + jj) = 2;
        const int t = Element(LsqDialogBlock::HeaderWords + jj) == 1 ? 1 : 2;
        if (t == Atomi.AtThermalKind(jj)) continue;
        Atomi.AtThermalKind(jj) = t;
        if (t == 1 && !(Atomi.AtAniso(1, jj) > 0)) {
            for (Z k = 1; k <= 6; ++k) {
                const float v = Atomi.AtBiso(jj) * C.s2CoefficientsRowOrder(k);
                Atomi.AtAniso(k, jj) = std::fabs(v) < 1e-20f ? 0.0f : v;
            }
        } else if (t == 2 && Atomi.AtAniso(1, jj) > 0) {
            float b = 0;
            for (Z k = 1; k <= 6; ++k) b += Atomi.AtAniso(k, jj) * C.betaEqFactors(k);
            Atomi.AtBiso(jj) = b;
            for (Z k = 1; k <= 6; ++k) Atomi.AtAniso(k, jj) = 0;
        }
    }
    // The user's fixes: the columns the dialog changed set or clear the
    // atom's bits; then the dialog's masks become the fixes and their lines.
    const int columns = std::clamp<int>(RestraintList.ParamCount, 1, static_cast<int>(UserFixesBlock::MaxParams));
    auto& U = UserFixes;
    if (U.FixMask.cols() < static_cast<Z>(n) || U.FixMask.rows() < UserFixesBlock::MaxParams) U.Defaults(static_cast<Z>(n) + 5);
    for (int j = 1; j <= n; ++j) {
        const Z jj = static_cast<Z>(j);
        const int last = Atomi.AtThermalKind(jj) == 1 ? 10 : 4;
        int32_t set = 0, clear = 0;
        for (int c = 1; c <= last; ++c) {
            const int32_t mine = D.kFixGTK(static_cast<Z>(c), jj), held = U.FixMask(static_cast<Z>(c), jj);
            if (mine == held) continue;
            (mine == 1 ? set : clear) |= 1 << (c - 1);
        }
        U.UserMask(jj) = (U.UserMask(jj) | set) & ~clear;
        for (int c = 1; c <= columns; ++c) U.FixMask(static_cast<Z>(c), jj) = D.kFixGTK(static_cast<Z>(c), jj);
    }
    int32_t st = 0;
    UserFixedParameters(1, names, st);
    BuildDefaultLsqDirectives(Element(1) == 1 ? 1 : 2, st);
    if (st != 0) {
        refuse(" The default refinement directives cannot be written (see the listing)");
        return;
    }
    if (Element(1) == 3) {
        L.CyclesRequested = 0;
        L.LsqRunKind = 1;
    } else {
        L.LsqRunKind = 2;
        L.CyclesRequested = Element(11) == 0 ? 3 : std::min(Element(11), 11);
    }
    // The directives applied once, the stored lines left as they are.
    int32_t errorFlag = 0;
    MnqdGetAllInfo(1, errorFlag, 0, 0);
    if (errorFlag != 0) {
        refuse(" The refinement directives cannot be applied: " + LsqRun.SetupError);
        return;
    }
    if (mode == 1) {
        if (LsqDialogServices.WriteRoutineBanner) LsqDialogServices.WriteRoutineBanner("Least-Squares");
        int driverStatus = 0;
        SflsCycleDriver(driverStatus, 2, 0);
        status = driverStatus;
        WriteListing("");
        WriteListing(" " + std::string(78, '+'));
        WriteListing("");
        WriteListing("");
        if (status >= 0) {
            MessageText = " R(F)% ( wR(F**2)% ) =" + FormatF(L.RFactor, 6, 2) + " (" + FormatF(L.WRFactor, 6, 2) + ")" +
                          " Goodness of Fit (S) =" + FormatF(L.GoodnessOfFit, 6, 2);
            if (LsqDialogServices.ShowStatusLine) LsqDialogServices.ShowStatusLine(MessageText);
        }
    }
    refresh();
}

} // namespace vek
