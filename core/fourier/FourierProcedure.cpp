#include "core/fourier/FourierProcedure.h"
#include "core/fourier/PeakComparison.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/fourier/ReferenceComparison.h"
#include "core/maps/AreaDensity.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapArea.h"
#include "core/maps/MapGrid.h"
#include "core/maps/PeakSearch.h"
#include "core/model/Display2D.h"
#include "core/phasing/ReferenceStructure.h"
#include "core/refine/BondedNeighbours.h"
#include "core/reflections/KnownPhases.h"
#include "core/reflections/StoredList.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Messages.h"

namespace vek {

FourierServicesBlock FourierServices;

namespace {

// Old atom count as the new-peak comparison reads it.
int32_t OldAtomCountCopy = 0;
// The old model of the running procedure.
AtomArray OldAtoms;
BondArray OldBonds;

// The lowest and highest h, k and l of reflections 1..n of Riflessi.
void ReflectionIndexBounds(int32_t n, std::array<int32_t, 3>& low, std::array<int32_t, 3>& high) {
    low = {0, 0, 0};
    high = {0, 0, 0};
    for (int32_t r = 1; r <= n; ++r)
        for (std::size_t a = 0; a < 3; ++a) {
            const int32_t v = Riflessi.hkl(a + 1, static_cast<std::size_t>(r));
            low[a] = std::min(low[a], v);
            high[a] = std::max(high[a], v);
        }
}

// The scale that puts the observed amplitudes on the scale of the
// calculated ones: sum Fc / sum Fo over the observed reflections.
float ObservedToCalculatedScale(int32_t n) {
    const auto& W = Riflessi;
    const float t = ReflectionCounts.ObservationThreshold;
    double so = 0, sc = 0;
    for (int32_t r = 1; r <= n; ++r) {
        const auto rr = static_cast<std::size_t>(r);
        if (t * W.sigmaF(rr) > W.fObs(rr)) continue;
        so += W.fObs(rr);
        sc += W.fCalc(rr);
    }
    return so > 0 && sc > 0 ? static_cast<float>(sc / so) : 1.0f;
}

// F(000)/2: half the electrons of the cell.
float HalfF000() {
    const auto& cd = CrystalData;
    double e = 0;
    for (int s = 1; s <= std::min(cd.nSpecies, kMaxSpecies); ++s)
        e += static_cast<double>(cd.speciesZ(s)) * static_cast<double>(cd.speciesInCell(s));
    return static_cast<float>(0.5 * e);
}

// Saves the model as the old atom list and fixes the number of peaks.
void SaveOldModel() {
    auto& F = FourierSettings;
    OldAtomCountCopy = AtomCounts.AtomCount;
    PackSharedAtoms(OldAtoms);
    PackSharedBonds(OldBonds);
    PeakComparison.OldAtoms = OldAtoms;
    for (int32_t i = 1; i <= AtomCounts.AtomCount; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        Atomi.AtCode(ii) = std::abs(Atomi.AtCode(ii)) / 10000;
        ++F.RequestedPeaks;
    }
    F.RequestedPeaks = std::min(F.RequestedPeaks, AtomCounts.AtomCapacity);
    F.NewPeaks = (F.MapKind == 3 || F.RegionOption == 1) ? F.RequestedPeaks - AtomCounts.AtomCount : F.RequestedPeaks;
    ModelAtomsBeforeFourier = AtomCounts.AtomCount;
}

void RunMapAndSelection(int32_t& status) {
    auto& F = FourierSettings;
    auto& P = FourierSetup;
    const int32_t room = std::max(0, AtomCounts.AtomCapacity - 20);
    P.RequestedPeaks = std::min(F.RequestedPeaks, room);
    P.PeaksWanted = P.PeaksToSearch = P.RequestedPeaks;
    RunFourierSynthesis(status);
    if (status == 0) {
        for (int32_t i = 1; i <= AtomCounts.AtomCount; ++i) Atomi.AtCode(static_cast<std::size_t>(i)) = 0;
        SelectNewPeaks(F.RegionOption, OldAtoms, OldBonds, F.NewPeaks, status);
    }
    OldAtoms.clear();
    OldBonds.clear();
}

// The set-up a Fourier needs when no procedure of the run has made one.
void EnsureFourierSetup() {
    if (!Atomi.Exists()) AllocAtomi(1);
    if (FourierSetup.OperatorCount == 0) {
        int32_t control = 0;
        SetUpFourier(control);
    }
}

void Banner(std::string_view name) {
    if (FourierServices.WriteRoutineBanner) FourierServices.WriteRoutineBanner(name);
}

} // namespace

void WriteFourierBanner(int32_t code) {
    auto& F = FourierSettings;
    if (code == 1 && F.PeakThreshold < 0) F.PeakThreshold = 50;
    WriteListing("");
    WriteListing(" Fourier synthesis map (vers. 0710)");
    switch (code) {
    case 7: WriteListing(" 2*F(obs)-F(calc) Observed fourier"); break;
    case 5: WriteListing(" Difference fourier"); break;
    case 4: WriteListing(" Calculated fourier"); break;
    case 3: WriteListing(" Observed fourier"); break;
    case 2: WriteListing(" Calculated patterson"); break;
    case 1: WriteListing(" Observed patterson"); break;
    default: break;
    }
    if (code == 3 || code == 4 || code == 5 || code == 7)
        WriteListing(" R(F)% of the s.f.c........ " + FormatF(KnownPhases.RFactor, 7, 2));
    if (code >= 3) WriteListing(" No. of atoms in model..... " + FormatI(AtomCounts.AtomCount, 7));
    WriteListing(" Rho scale factor.......... " + FormatF(F.RhoScale, 7, 1));
    WriteListing(" Peak searching requested  ");
    WriteListing(" Method of peak interpolation (" + FormatI(F.InterpolationMode, 1) + ")");
    WriteListing(" No of peaks to be searched " + FormatI(F.PeaksWanted, 7));
}

namespace {

// With the listing level above 2: the peaks of the map and their match
// with the reference structure of test mode.
void ListPeaksAgainstReference(int32_t nrefl) {
    if (ReferenceComparisonInputs.ListingLevel <= 2) return;
    const auto& F = FourierSettings;
    WriteListing(" ----lista mia" + FormatI(F.PeaksWanted, 12) + FormatI(AtomCounts.AtomCount, 12) +
                 FormatI(F.PeakLevel10, 12));
    const int32_t n = Atomi.Exists() ? std::min<int32_t>(AtomCounts.AtomCount, static_cast<int32_t>(Atomi.Columns())) : 0;
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        WriteListing(FormatI(i, 5) + FormatF(Atomi.AtPosition(1, ii), 10, 4) + FormatF(Atomi.AtPosition(2, ii), 10, 4) +
                     FormatF(Atomi.AtPosition(3, ii), 10, 4) + FormatF(Atomi.AtPosition(4, ii), 10, 0) +
                     FormatF(Atomi.AtPosition(5, ii), 10, 3));
    }
    CompareWithReferenceStructure(1, nrefl);
    WriteListing(" " + std::string(21, '-'));
}

} // namespace

void RunFourierSynthesis(int32_t& status) {
    auto& F = FourierSettings;
    status = 0;
    // The reflection arrays hold the current reflections with their
    // phases and the saved set-up.
    if (ReflectionCounts.NStored > 0) {
        ReflectionStoreSize.nreflDim = std::max(ReflectionStoreSize.nreflDim, ReflectionCounts.NStored);
        AllocRiflessi(1);
        int32_t st = 0;
        LoadReflectionArrays(st, 11);
        RestoreReflectionCounts();
        RestoreReflectionSetup(static_cast<int32_t>(std::lround(ReflectionCounts.ObservationThreshold)));
        if (st == 0) LoadReflectionArrays(st, 10);
        if (st < 0) {
            status = -1;
            return;
        }
    }
    const int32_t nrefl = ReflectionCounts.nrefl;
    if (nrefl < 1 || !Riflessi.hkl.allocated()) {
        WriteListing(" No reflections are loaded: no Fourier map.");
        status = -1;
        return;
    }
    ReflectionIndexBounds(nrefl, F.IndexLow, F.IndexHigh);
    MapModule.GridStep = 1.0f / 3.0f;
    F.ProjectionAxis = 0;
    FourierSetup.PeakCountTable[0] = static_cast<float>(F.NewPeaks);
    if (F.RegionOption != -1) {
        UserDefinedFourier(F.MapKind, F.RegionOption, ObservedToCalculatedScale(nrefl), nrefl);
        if (AtomCounts.AtomCount < 1) {
            OldAtomCountCopy = 0;
            return;
        }
        ListPeaksAgainstReference(nrefl);
        return;
    }
    F.PrintLevel = 0;
    F.InterpolationMode = 1;
    F.MapTypeCode = F.MapKind == 2 ? MapTwoFoFcFourier : F.MapKind == 3 ? MapDifferenceFourier : MapObservedFourier;
    F.FourierFlag = 1;
    F.ReciprocalVolume = CrystalData.volume > 0 ? 1.0f / CrystalData.volume : 0.0f;
    F.RhoScale = 10.0f;
    F.AbsoluteScale = ObservedToCalculatedScale(nrefl);
    F.PeaksWanted = F.NewPeaks > 0 ? F.NewPeaks : AtomCounts.AtomCount;
    F.CosineOnly = SymmetryData.centro;
    F.PeakThreshold = F.PeakLevel10;
    F.F000Half = F.MapTypeCode == MapDifferenceFourier ? 0.0f : HalfF000();
    F.BorderFlag = -1;
    F.SectionMode = 0;
    F.FourierArea = WholeCellFourierArea(MapModule.GridStep);
    WriteFourierBanner(F.MapTypeCode);
    status = ComputeMapArea(1, nrefl);
    if (status == 0 && AtomCounts.AtomCount < 1) {
        WriteListing(" *** ERROR: No Peaks Found ***");
        status = -2;
    }
    if (status == 0) ListPeaksAgainstReference(nrefl);
}

void FourierWithCurrentSettings(int32_t& status) {
    EnsureFourierSetup();
    SaveOldModel();
    Banner("Fourier");
    RunMapAndSelection(status);
}

void DifferenceFourier(int32_t& status) {
    auto& F = FourierSettings;
    F.ViewerHandOver = -1;
    F.RegionOption = -1;
    F.MapKind = 3;
    F.RequestedPeaks = 30;
    F.PeakLevel10 = 1;
    FourierWithCurrentSettings(status);
}

void UserDefinedFourier(int32_t mapKind, int32_t mode, float scale, int32_t n) {
    auto& F = FourierSettings;
    auto& C = MapCoefficients;
    const auto& W = Riflessi;
    DifferenceMapStatistics.Maximum = -9999.0f;
    DifferenceMapStatistics.Minimum = 9999.0f;
    DifferenceMapStatistics.SumOfSquares = 0;
    C.Amplitude.assign(static_cast<std::size_t>(std::max(0, n)));
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const float fo = scale * W.fObs(ii), fc = W.fCalc(ii);
        C.Amplitude(ii) = mapKind == 2 ? 2.0f * fo - fc : mapKind == 3 ? fo - fc : fo;
    }
    C.Count = n;
    if (mode == 1) {
        PrintMapArea(0.5f * (F.RegionSize > 0 ? F.RegionSize : 2.0f));
        return;
    }
    if (mode != 2) return;
    // Hydrogen atoms of the selected atom: 0.5 to 1.2 Å from it, at 90
    // degrees or more from each of its bonded neighbours.
    // The neighbours from the model's bond list, before the peaks replace
    // the model; with more than four bonds the slots stay empty and only
    // the distance test applies.
    std::array<int32_t, 4> bonded{}, codes{};
    std::array<float, 4> lengths{};
    const int bondCount = BondedNeighbours(F.SelectedAtom, bonded, lengths, codes);
    std::vector<Vec3f> neighbours;
    for (int j = 0; j < std::min(bondCount, 4); ++j) {
        const int32_t other = bonded[static_cast<std::size_t>(j)];
        if (other >= 1 && static_cast<std::size_t>(other) <= OldAtoms.size())
            neighbours.emplace_back(OldAtoms[static_cast<std::size_t>(other - 1)].X, OldAtoms[static_cast<std::size_t>(other - 1)].Y,
                                    OldAtoms[static_cast<std::size_t>(other - 1)].Z);
    }
    PrintMapArea(2.0f);
    auto& T = Atomi.AtPosition;
    const Mat3f& g = CrystalData.metricG;
    auto length = [&g](const Vec3f& d) {
        const Vec3f gd = g * d;
        return std::sqrt(std::max(0.0f, d(1) * gd(1) + d(2) * gd(2) + d(3) * gd(3)));
    };
    const Vec3f p = F.RegionCentre;
    auto compact = [&T]() {
        int32_t kept = 0;
        for (int32_t e = 1; e <= AtomCounts.AtomCount; ++e) {
            const auto ee = static_cast<std::size_t>(e);
            if (!(T(4, ee) > 0.1f)) continue;
            ++kept;
            for (std::size_t q = 1; q <= 5; ++q) T(q, static_cast<std::size_t>(kept)) = T(q, ee);
        }
        AtomCounts.AtomCount = kept;
    };
    for (int32_t e = 1; e <= AtomCounts.AtomCount; ++e) {
        const auto ee = static_cast<std::size_t>(e);
        if (!(T(4, ee) > 0.1f)) continue;
        const float d = length(Vec3f(T(1, ee), T(2, ee), T(3, ee)) - p);
        if (d < 0.5f || d > 1.2f) T(4, ee) = -1.0f;
    }
    compact();
    if (AtomCounts.AtomCount == 0 || neighbours.empty()) return;
    for (const Vec3f& q : neighbours)
        for (int32_t e = 1; e <= AtomCounts.AtomCount; ++e) {
            const auto ee = static_cast<std::size_t>(e);
            if (!(T(4, ee) > 0.1f)) continue;
            const Vec3f u = q - p, v = Vec3f(T(1, ee), T(2, ee), T(3, ee)) - p;
            const Vec3f gv = g * v;
            const float lu = length(u), lv = length(v);
            if (lu <= 0 || lv <= 0) continue;
            const float cosine = (u(1) * gv(1) + u(2) * gv(2) + u(3) * gv(3)) / (lu * lv);
            if (std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 180.0f / 3.14159265f < 90.0f) T(4, ee) = -1.0f;
        }
    compact();
}

bool DisplayCentreInCell(Vec3f& centre) {
    const auto& D = Display2D;
    if (AtomCounts.AtomCount < 1 || !Atomi.Exists() || !Molcom.Exists() || D.DisplayAtomCount < 1) return false;
    // The centre of the display window back through the display's turns
    // and the fractionalisation, moved by the offset between the first
    // atom's position and the same transform of its display position.
    float det = 0;
    Mat3f turnBack;
    Invert3(D.ViewRotation, det, turnBack);
    if (det == 0) return false;
    const Mat3f back = DisplayFracMatrix() * turnBack;
    const Vec3f window(0.5f * (D.ViewWindow[0] + D.ViewWindow[2]), 0.5f * (D.ViewWindow[1] + D.ViewWindow[3]), 0.0f);
    const Vec3f first(Atomi.AtPosition(1, 1), Atomi.AtPosition(2, 1), Atomi.AtPosition(3, 1));
    const Vec3f shown = back * ItemXYZ(1);
    const Vec3f c = back * window;
    centre = Vec3f(c(1) + first(1) - shown(1), c(2) + first(2) - shown(2), c(3) + first(3) - shown(3));
    return true;
}

void FourierFromDialog(int32_t& status, const std::array<int32_t, 6>& dialog) {
    auto& F = FourierSettings;
    F.MapKind = dialog[0];
    F.RequestedPeaks = dialog[1];
    F.PeakLevel10 = dialog[2];
    F.ViewerHandOver = dialog[3];
    F.RegionStep = static_cast<float>(dialog[5]) / 100.0f;
    if (dialog[4] == -1 || dialog[4] == 1 || dialog[4] == 2) F.RegionOption = dialog[4];
    status = 0;
    EnsureFourierSetup();
    if (F.RegionOption == 1 && !DisplayCentreInCell(F.RegionCentre)) {
        ShowMessage("ERROR", "The 2D display shows no model: no centre for the Fourier map.", 8);
        status = -1;
        return;
    }
    if (F.RegionOption == 2) {
        // The selected atom of the 2D display and its position.
        const auto& D = Display2D;
        F.SelectedAtom = D.SelectionCount >= 1 && !D.SelectionList.empty() ? D.SelectionList.front() : 0;
        if (F.SelectedAtom < 1 || F.SelectedAtom > AtomCounts.AtomCount) {
            ShowMessage("ERROR", "Select the atom around which the Fourier map is computed.", 8);
            status = -1;
            return;
        }
        const auto sa = static_cast<std::size_t>(F.SelectedAtom);
        F.RegionCentre = Vec3f(Atomi.AtPosition(1, sa), Atomi.AtPosition(2, sa), Atomi.AtPosition(3, sa));
    }
    SaveOldModel();
    Banner(F.RegionOption == -1 ? "Fourier" : "User Defined Fourier");
    RunMapAndSelection(status);
}

} // namespace vek
