#include "core/refine/LigandProcedure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/data/Atomi.h"
#include "core/data/ColumnCopies.h"
#include "core/data/Connectivity.h"
#include "core/data/CurrentModel.h"
#include "core/data/LsqCycleState.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/data/ZubiModel.h"
#include "core/data/ModelStoreGrowth.h"
#include "core/maps/FftBox.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapGrid.h"
#include "core/maps/PeakSearch.h"
#include "core/model/Display2D.h"
#include "core/model/ModelLoading.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/ModelStructureFactors.h"
#include "core/reflections/StoredList.h"
#include "core/refine/DiagonalLsq.h"
#include "core/refine/FinalOutputSection.h"
#include "core/refine/LigandOutput.h"
#include "core/refine/LigandPlacement.h"
#include "core/refine/LigandRestraints.h"
#include "core/refine/LsqRefinementStep.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

namespace vek {

namespace {

using Z = std::size_t;

int AtomCount() {
    return std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(Atomi.Columns())));
}

std::string Symbol(int32_t s) {
    s = std::abs(s);
    return s >= 1 && s <= CrystalData.nSpecies ? CrystalData.speciesSymbol(s) : std::string("    ");
}

// The phase error of reflections 1..n against the reference phases, when
// the data carry them and the comparison is at hand.
void ReferencePhaseError(int label, int32_t n) {
    if (ReflectionCounts.PhasesPresent != 1 || LsqCoreHooks.PhaseErrorVsReference == nullptr)
        return;
    float e1 = 0, e2 = 0;
    LsqCoreHooks.PhaseErrorVsReference(label, n, 1, e1, e2); // the result line on the listing
}

void ReferenceComparison(int32_t n) {
    if (ReflectionCounts.PhasesPresent == 1 && LsqCoreHooks.CompareWithReferenceStructure != nullptr)
        LsqCoreHooks.CompareWithReferenceStructure(1, n);
}

int32_t Fail(const std::string& text) {
    WriteListing(text);
    ShowMessage("ERROR", text, MessageKinds.MsgError);
    return -1;
}

// The map of the kept phases (coefficients w E) and its peaks, the output
// section and one refinement step: the host atoms of the run.
int32_t HostFromKeptPhases(float& r) {
    auto& R = Riflessi;
    auto& L = LsqCycleState;
    const int32_t n = std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(R.phaseCurrent.size()));
    float atoms = ImportState.AtomsPerAsu;
    if (atoms < 1.0f)
        atoms = AtomsInAsymmetricUnit(false);
    AtomCounts.AtomCount = std::max(1, static_cast<int32_t>(atoms));
    if (Atomi.Exists())
        AllocAtomi(2);
    AllocAtomi(1);
    InitModelDisplay();

    // The map of this cell and grid, with plans of its own shape.
    int32_t control = 0;
    SetUpFourier(control);
    DestroyFftPlans();
    if (Mappa.MapCurrent.allocated())
        AllocMappa(2);
    AllocMappa(1);
    for (int32_t i = 1; i <= n; ++i)
        R.aux24(static_cast<Z>(i)) = R.phaseWeight(static_cast<Z>(i)) * R.eObs(static_cast<Z>(i));
    FillFftBox(R.aux24, R.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);

    L.StepCount = 0;
    // The host keeps as many peaks as the asymmetric unit holds atoms.
    FourierSetup.ExpectedAtoms = std::max(1, static_cast<int32_t>(std::lround(atoms)));
    FourierSetup.PeakCountTable[0] = static_cast<float>(FourierSetup.ExpectedAtoms);
    int32_t reflections = n, status = 0;
    FindFourierPeaks(0, reflections, status);
    if (status < 0)
        return status;
    for (int i = 1; i <= static_cast<int>(Atomi.Columns()); ++i)
        Atomi.AtBiso(static_cast<Z>(i)) = ReflectionCounts.WilsonB;
    L.ModelMeanB = ReflectionCounts.WilsonB;

    // Every reflection, strongest first, takes part in the step.
    for (int32_t i = 1; i <= static_cast<int32_t>(R.reflList.size()); ++i)
        R.reflList(static_cast<Z>(i)) = i <= n ? i : 0;
    L.TrialReflections = n;
    int32_t mode = 2;
    FinalOutputSection(mode);
    L.StepCount = 6;
    int32_t stop = 0;
    reflections = n;
    LsqRefinementStep(6, reflections, stop);
    if (stop == 1)
        return -1;
    r = L.RFactor;
    return 0;
}

} // namespace

void LoadLigandModelIntoAtoms(const LigandSearchModel& host, int heldFrom) {
    auto& A = Atomi;
    const int n = static_cast<int>(host.Host.size());
    AtomCounts.AtomCount = std::max(n, 1);
    if (!A.Exists() || A.Columns() < n)
        AllocAtomi(-1);
    const Mat3f f = FractionalFromOrth();
    for (int k = 1; k <= n; ++k) {
        const LigandHostAtom& a = host.Host[static_cast<Z>(k - 1)];
        const Z kz = static_cast<Z>(k);
        const Vec3f x = f * a.X;
        A.AtPosition(1, kz) = x(1);
        A.AtPosition(2, kz) = x(2);
        A.AtPosition(3, kz) = x(3);
        const float height = std::fabs(a.Height) > 0 ? std::fabs(a.Height) : 1.0f;
        A.AtPosition(4, kz) = k >= heldFrom ? -height : height;
        A.AtPosition(5, kz) = std::fabs(a.Occupancy);
        A.AtCode(kz) = std::abs(a.Species) * 10000;
        A.AtBiso(kz) = a.B;
        // Isotropic atoms of full occupancy for the structure-factor least
        // squares, whatever an earlier model left in these columns.
        if (A.AtThermalKind.allocated())
            A.AtThermalKind(kz) = 2;
        if (A.AtOccupancy.allocated())
            A.AtOccupancy(kz) = std::fabs(a.Occupancy);
        for (Z r = 1; r <= 6; ++r)
            A.AtAniso(r, kz) = 0;
        std::string label = a.Name.substr(0, 4);
        label.resize(4, ' ');
        std::string residue = a.Residue.substr(0, 4);
        residue.resize(4, ' ');
        A.AtLabel.Set(kz, label + residue);
    }
    AtomCounts.AtomCount = n;
}

float LigandModelR(int32_t n) {
    auto& A = Atomi;
    const int na = AtomCount();
    std::vector<int32_t> kept(static_cast<Z>(na));
    for (int i = 1; i <= na; ++i) {
        kept[static_cast<Z>(i - 1)] = A.AtCode(static_cast<Z>(i));
        A.AtCode(static_cast<Z>(i)) = A.AtCode(static_cast<Z>(i)) / 10000;
    }
    auto& R = Riflessi;
    n = std::max(0, std::min<int32_t>(n, static_cast<int32_t>(R.reflList.size())));
    for (int32_t i = 1; i <= n; ++i)
        R.reflList(static_cast<Z>(i)) = i;
    WriteList(UnitNumbers.Output, {"NUMB", n});
    float scale = 0;
    int32_t stop = 0;
    CalcStructureFactors(0, 1, n, scale, stop, 2);
    for (int i = 1; i <= na; ++i)
        A.AtCode(static_cast<Z>(i)) = kept[static_cast<Z>(i - 1)];
    const float r = LsqCycleState.RFactor;
    WriteListing(FortranWrite("(' R =',F7.2,' using ',I5,' atoms')", {100.0f * r, na}));
    return r;
}

int32_t StartLigandProcedure(const std::vector<std::string>& lines, LigandRunModels& m) {
    auto& R = Riflessi;
    int32_t status = 0;
    LoadStructureFile(status);
    if (status < 0)
        return status;
    if (DataStatusFlags(FlagKeptFinalPhases) != 1 || !FinalPhases.allocated || FinalPhases.nKeptFinal < 1)
        return Fail(" No phase set of an earlier phasing run is kept: the ligand has no host model.");
    if (!R.hkl.allocated())
        AllocRiflessi(1);
    int st = 0;
    LoadReflectionArrays(st, 3);
    if (st < 0)
        return st;
    WriteList(UnitNumbers.Output, {"INIT ", ReflectionCounts.nrefl});

    const std::size_t cap = std::max<std::size_t>(FinalPhases.finalPhases.size(), 1);
    Array1<float> foms(cap);
    Array1<int32_t> slots(cap);
    int32_t count = 0;
    FetchKeptList(foms, slots, count);
    if (count < 1 || slots(1) < 1)
        return Fail(" No phase set of an earlier phasing run is kept: the ligand has no host model.");
    ClearStatusFlag(5);
    ClearStatusFlag(12);
    TrialFigures figures{};
    KeepFinalPhases(2, slots(1), figures);
    CopyReflectionColumns(4, R.phaseWeight, R.phaseCurrent, R.fCalc);
    if (ReflectionCounts.PhasesPresent == 1)
        SetFreeOriginCount(1);
    ReferencePhaseError(1, ReflectionCounts.nrefl);
    ShowStatus("Starting Ligand procedure");
    MapGridInputs.LowResolutionFlag = ReflectionCounts.ResolutionLimit >= 1.25f ? 1 : 0;

    float r = 0;
    status = HostFromKeptPhases(r);
    if (status < 0)
        return status;
    ReferencePhaseError(2, ReflectionCounts.nrefl);
    const int na = AtomCount();
    ShowStatus(FortranWrite("(' R =',F7.2)", {100.0f * r}));
    WriteListing(FortranWrite("(' R =',F7.2,' using ',I5,' atoms')", {100.0f * r, na}));
    m.StartR = r;
    for (int32_t i = 1; i <= static_cast<int32_t>(R.phaseWeight.size()); ++i)
        R.phaseWeight(static_cast<Z>(i)) = 0;
    for (int32_t i = 1; i <= static_cast<int32_t>(R.phaseCurrent.size()); ++i)
        R.phaseCurrent(static_cast<Z>(i)) = 0;

    // The host: every atom with a species, Cartesian.
    m.Host = LigandSearchModel{};
    for (int i = 1; i <= na; ++i) {
        const Z iz = static_cast<Z>(i);
        const int32_t s = std::abs(Atomi.AtCode(iz)) / 10000;
        if (s == 0)
            continue;
        LigandHostAtom h;
        const Vec3f x{Atomi.AtPosition(1, iz), Atomi.AtPosition(2, iz), Atomi.AtPosition(3, iz)};
        h.X = CrystalData.orthMatrix * x;
        h.Species = s;
        h.Height = Atomi.AtPosition(4, iz);
        h.Occupancy = Atomi.AtPosition(5, iz);
        h.B = Atomi.AtBiso(iz);
        const std::string label(Atomi.AtLabel.Get(iz));
        h.Name = label.substr(0, 4);
        h.Residue = label.size() >= 8 ? label.substr(4, 4) : std::string(4, ' ');
        m.Host.Host.push_back(h);
    }
    AtomCounts.AtomCount = static_cast<int32_t>(m.Host.Host.size());

    m.Directives = LigandDirectives{};
    if (ReadLigandDirectives(lines, m.Directives) < 0)
        return -1;
    // A section naming both groups places the iron-sulphur cube.
    m.Group = LigandGroupAtoms(!m.Directives.Fs4, m.Directives.CopyCount, ReflectionCounts.WilsonB);
    const Mat3f f = FractionalFromOrth();
    for (const LigandCopyAtom& a : m.Group) {
        const Vec3f x = f * a.X;
        WriteFormatted(UnitNumbers.Output, "(I5,2X,A,3F10.3)", {a.Species, Symbol(a.Species), x(1), x(2), x(3)});
    }
    return 0;
}

// The ligand record (model 2) takes a copy of the working atom list, sized
// afresh for it; the current model index stays at the ligand record. A
// store of a single slot grows to two and keeps the model and bond table it
// holds in slot 1 (the project file saves both).
void StoreLigandRecord() {
    auto& z = ZubiModel;
    if (ImportState.ModelSlotCount < 2)
        ImportState.ModelSlotCount = 2;
    if (!GrowModelStore(2)) {
        WriteListing(" The ligand record cannot be kept: no storage for a second model.");
        return;
    }
    AllocZubiModel(0);
    AllocConnectivity(0);
    if (!z.RecordsAllocated || z.ModelRecords.size() < 2 || !z.ModelAtomCount.allocated() ||
        z.ModelAtomCount.size() < 2 || !Connectivity.RecordsAllocated || Connectivity.ModelConnectivity.size() < 2)
        return;
    int32_t st = 0;
    if (z.Record(2).Allocated())
        FreeModelRecord(2, st);
    z.ModelAtomCount(2) = std::max<int32_t>(AtomCounts.AtomCount, 1);
    if (ModelCopyCount.Get(2) < 1)
        ModelCopyCount.Set(2, 1);
    CurrentModel = 2;
    StoreCurrentModel();
}

void LigandProcedure(const std::vector<std::string>& lines, const LigandProcedureHooks& hooks, int32_t& status) {
    status = 0;
    if (hooks.Banner)
        hooks.Banner("Ligand ");
    SetFreeOriginCount(1);
    LigandRunModels m;
    status = StartLigandProcedure(lines, m);
    if (status < 0)
        return;
    const int32_t nrefl = ReflectionCounts.nrefl;
    const int nl = static_cast<int>(m.Group.size());
    std::vector<int32_t> bonds;
    LigandPlacementHooks place;
    place.AfterMerge = [&](int) {
        LoadLigandModelIntoAtoms(m.Host, static_cast<int>(m.Host.Host.size()) + 1);
        LigandModelR(nrefl);
        ReferencePhaseError(3, nrefl);
        ReferenceComparison(nrefl);
    };
    if (hooks.StatusProgress) {
        place.Status = [&](const std::string& text) { hooks.StatusProgress(text, 0, 0); };
        place.Progress = [&](int current, int total) { hooks.StatusProgress(" ", current, total); };
    }
    place.Show = RunFlags.GuiUp == 1;
    const int placed = PlaceLigandCopies(m.Host, m.Group, m.Directives, bonds, hooks.Threads, place);
    if (hooks.StatusProgress)
        hooks.StatusProgress(" ", 0, -1);
    const int ntot = placed * nl;

    LoadLigandModelIntoAtoms(m.Host, static_cast<int>(m.Host.Host.size()) + 1);
    // The ligand record keeps the working list after the diagonal least
    // squares of mode 1 and before the refinements of modes 2 and 3.
    if (m.Directives.RefinementMode != 1)
        StoreLigandRecord();
    switch (m.Directives.RefinementMode) {
    case 1: {
        // Only the first copy moves: every later atom is held.
        LoadLigandModelIntoAtoms(m.Host, nl + 1);
        auto& A = Atomi;
        const int n = AtomCount();
        std::vector<int32_t> kept(static_cast<Z>(n));
        for (int i = 1; i <= n; ++i) {
            kept[static_cast<Z>(i - 1)] = A.AtCode(static_cast<Z>(i));
            A.AtCode(static_cast<Z>(i)) /= 10000;
        }
        int32_t mode = 3, stop = 0;
        float scale = 1.0f;
        LsqCycleState.StepCount = 1;
        LigandLsqCycles(mode, 2, 7, nrefl, scale, stop);
        WriteListing(FortranWrite("(' R =',F7.2,' using ',I5,' atoms')", {100.0f * LsqCycleState.RFactor, n}));
        for (int i = 1; i <= n; ++i)
            A.AtCode(static_cast<Z>(i)) = kept[static_cast<Z>(i - 1)];
        // The refined positions and B back into the host list.
        for (int i = 1; i <= std::min<int>(n, static_cast<int>(m.Host.Host.size())); ++i) {
            const Z iz = static_cast<Z>(i);
            LigandHostAtom& h = m.Host.Host[iz - 1];
            h.X = CrystalData.orthMatrix * Vec3f{A.AtPosition(1, iz), A.AtPosition(2, iz), A.AtPosition(3, iz)};
            h.B = A.AtBiso(iz);
        }
        StoreLigandRecord();
        break;
    }
    case 2:
        if (hooks.StatusProgress)
            hooks.StatusProgress(" Rigid boby refinement", 0, -1);
        WriteListing(" Rigid-group refinement of the ligand: not available in this build; the placed model is kept.");
        break;
    case 3: {
        int32_t st = 0;
        RefineLigandWithRestraints(m.Host, bonds, ntot, nrefl, st);
        if (st < 0)
            WriteListing(" The restraint refinement of the ligand ended without a result; the placed model is kept.");
        break;
    }
    default:
        break;
    }
    ReferencePhaseError(4, nrefl);
    ReferenceComparison(nrefl);

    int32_t st = 0;
    WriteLigandPdb(m.Host, hooks.Stem, st);
    if (st < 0)
        status = st;
}

} // namespace vek
