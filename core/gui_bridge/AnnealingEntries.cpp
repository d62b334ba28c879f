#include "core/gui_bridge/AnnealingEntries.h"

#include "core/anneal/AnnealDirectives.h"
#include "core/anneal/AnnealDriver.h"
#include "core/anneal/AntiBump.h"
#include "core/anneal/CloseAtoms.h"
#include "core/anneal/AnnealRestraints.h"
#include "core/anneal/OccupancyCorrection.h"
#include "core/model/AtomTables.h"
#include "core/reflections/CellContent.h"
#include "core/gui_bridge/RunStatus.h"
#include "core/gui_bridge/ViewPan.h"
#include "core/model/Display2D.h"
#include "core/model/StructureExport.h"
#include "core/plot/GraphicsArea.h"
#include "core/run/RunState.h"
#include "core/model/DofGroups.h"
#include "core/model/Connectivity.h"
#include "core/model/ModelRecords.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/run/RunMessages.h"
#include "core/util/FortranFormat.h"
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

SaSettingsBlock SaSettings;
SaMoveOptionsBlock SaMoveOptions;
SaCycleOptionsBlock SaCycleOptions;
AntiBumpSettingsBlock AntiBumpSettings;
SaDialogReceivers SaDialogHooks;
SaSetupServices SaSetupHooks;

namespace {

// Per atom: the five annealing words and the three shift flags.
std::vector<std::array<Word4, 5>> AtomWords;
std::vector<std::array<int32_t, 3>> ShiftFlags;
// The fragments and torsions of the last preparation.
std::vector<SaFragmentData> Fragments;
std::vector<SaTorsionData> Torsions;
// The bond rotations behind the torsion rows of the set-up (their moving
// atoms); empty when the set-up's hook gave the torsions.
std::vector<BondRotation> Rotations;
// The element pairs of the anti-bump page.
std::vector<BumpPair> BumpPairs;
// The solutions of the last run, ranked, with their files.
struct SolutionRecord {
    int32_t Run = 0;
    float Cost = 0;
    std::vector<AnnealAtom> Atoms;
    std::string File;
};
std::vector<SolutionRecord> Solutions;

std::string SolutionStem() {
    const std::string stem(Trimmed(WorkFileNames.ProjectStem));
    if (!stem.empty()) return stem;
    const std::string name(Trimmed(WorkFileNames.StructureName));
    return name.empty() ? std::string("struct") : name;
}

// The solution's atoms as the current model (positions and B).
void SolutionToModel(const SolutionRecord& s) {
    auto& A = Atomi;
    const std::size_t n = std::min<std::size_t>(s.Atoms.size(), A.AtPosition.allocated() ? A.AtPosition.cols() : 0);
    for (std::size_t i = 1; i <= n; ++i) {
        for (int k = 1; k <= 3; ++k) A.AtPosition(static_cast<std::size_t>(k), i) = s.Atoms[i - 1].Position(k);
        if (A.AtBiso.allocated()) A.AtBiso(i) = s.Atoms[i - 1].Biso;
    }
}

// Each solution in "<stem>_best<rank>.cif".
void WriteSolutionFiles() {
    AtomArray atoms;
    BondArray bonds;
    for (std::size_t r = 0; r < Solutions.size(); ++r) {
        auto& s = Solutions[r];
        s.File = SolutionStem() + "_best" + std::to_string(r + 1) + ".cif";
        PackSharedAtomsWithBonds(atoms, bonds);
        for (std::size_t i = 0; i < atoms.size() && i < s.Atoms.size(); ++i) {
            atoms[i].X = s.Atoms[i].Position(1), atoms[i].Y = s.Atoms[i].Position(2), atoms[i].Z = s.Atoms[i].Position(3);
            atoms[i].Biso = s.Atoms[i].Biso;
        }
        (void)WriteStructureFile(s.File, atoms, &bonds, 0, std::string(Trimmed(WorkFileNames.StructureName)),
                                 "Simulated annealing: run " + std::to_string(s.Run));
    }
}

void RedrawModel() {
    if (!Refresh2DModel()) DrawModel2D(1);
}

// The pairs of the elements of the current model (species order) at the
// contact distance of their radii.
void BuildModelBumpPairs() {
    const auto& C = CrystalData;
    std::vector<int32_t> elements;
    std::vector<float> radii;
    std::vector<bool> seen(static_cast<std::size_t>(kMaxSpecies) + 1, false);
    const int n = std::min<int>(AtomCounts.AtomCount, Atomi.AtCode.allocated() ? static_cast<int>(Atomi.AtCode.size()) : 0);
    for (int i = 1; i <= n; ++i) {
        const int s = std::abs(Atomi.AtCode(static_cast<std::size_t>(i))) / 10000;
        if (s >= 1 && s <= std::min(C.nSpecies, kMaxSpecies)) seen[static_cast<std::size_t>(s)] = true;
    }
    for (int s = 1; s <= std::min(C.nSpecies, kMaxSpecies); ++s) {
        if (!seen[static_cast<std::size_t>(s)]) continue;
        const int32_t z = C.speciesZ(s);
        if (std::find(elements.begin(), elements.end(), z) != elements.end()) continue;
        float radius = C.speciesContactRadius(s), mu = 0;
        if (!(radius > 0)) ElementAbsorptionAndRadius(C.speciesSymbol(s), mu, radius);
        elements.push_back(z);
        radii.push_back(radius);
    }
    BumpPairs = BuildBumpPairTable(elements, radii);
}
float MaximumShift = 0.5f;
// The copy the atomic-parameters dialog may bring back.
struct AtomicCopy {
    std::vector<float> Occupancy, Biso;
    std::vector<std::array<int32_t, 3>> Shifts;
    float MaximumShift = 0.5f;
};
AtomicCopy Kept;

void SizeAtomData(int n) {
    AtomWords.resize(static_cast<std::size_t>(std::max(n, 0)));
    ShiftFlags.resize(static_cast<std::size_t>(std::max(n, 0)));
}

// d (Å) of reflection i of the working set; 0 when it has no angle.
float Spacing(int i) {
    const float s2 = Riflessi.sinTheta2(static_cast<std::size_t>(i));
    return s2 > 0.0f ? 0.5f / std::sqrt(s2) : 0.0f;
}

int ReflectionsInMemory() {
    if (!Riflessi.sinTheta2.allocated()) return 0;
    return std::min<int>(ReflectionCounts.nrefl, static_cast<int>(Riflessi.sinTheta2.size()));
}

void DataLimits(float& lower, float& upper) {
    lower = 0;
    upper = 0;
    for (int i = 1; i <= ReflectionsInMemory(); ++i) {
        const float d = Spacing(i);
        if (d <= 0.0f) continue;
        lower = lower == 0.0f ? d : std::min(lower, d);
        upper = std::max(upper, d);
    }
}

// The annealing set-up's groups of the current model: one per connected
// fragment of its bonds (searched when the model has none), listed.
void DescribeModelByFragments(std::vector<SaFragmentData>& fragments, std::vector<SaTorsionData>& torsions) {
    AtomArray atoms;
    BondArray bonds;
    PackSharedAtomsWithBonds(atoms, bonds);
    if (bonds.empty() && atoms.size() > 1) FindBonds(atoms, &bonds, CurrentCellRecord());
    DofGroupList groups;
    int count = 0;
    SetupFragmentDofs(atoms, bonds, count, groups);
    std::vector<std::string> labels;
    for (const auto& a : atoms) labels.push_back(a.Label);
    ListGroupDofs(groups, labels);
    // The rotatable bonds.
    std::vector<std::array<int32_t, 2>> pairs;
    for (const auto& b : bonds) pairs.push_back({b.Atom1, b.Atom2});
    std::vector<Vec3f> positions;
    for (const auto& a : atoms) positions.push_back(Vec3f(a.X, a.Y, a.Z));
    const NeighbourTable table = NeighboursOfBonds(static_cast<int32_t>(atoms.size()), pairs);
    Rotations = FindBondRotations(positions, CrystalData.orthMatrixAX, table, pairs);
    ListBondRotations(labels, Rotations, 1);
    torsions.clear();
    for (const auto& r : Rotations) {
        SaTorsionData t;
        t.Atoms = r.TorsionAtoms;
        t.Refine = r.Refined;
        t.Value = r.Angle;
        t.Lower = r.LowAngle;
        t.Upper = r.HighAngle;
        torsions.push_back(t);
    }
    fragments.clear();
    for (const auto& g : groups) {
        SaFragmentData f;
        f.Atoms = g.atomIndex;
        for (std::size_t k = 0; k < 3; ++k) f.Refine[k] = g.translationCode[k], f.Refine[k + 3] = g.rotationCode[k];
        f.Lower = {g.lowerLimit(1), g.lowerLimit(2), g.lowerLimit(3)};
        f.Upper = {g.upperLimit(1), g.upperLimit(2), g.upperLimit(3)};
        f.Rotation = {g.rotationLow, g.rotationHigh};
        fragments.push_back(f);
    }
}

} // namespace

void SaSettingsBlock::Reset() {
    Words.fill(Word4{});
    SetInt(13, 1);
    SetInt(38, 1);
    SetInt(16, 10);
    SetInt(17, 1);
    SetInt(40, 2);
    SetInt(39, SaTrue);
    SetReal(41, -1.0f);
}

Word4& SaAtomWord(int atom, int word) {
    if (atom > static_cast<int>(AtomWords.size())) SizeAtomData(atom);
    return AtomWords[static_cast<std::size_t>(atom - 1)][static_cast<std::size_t>(word - 1)];
}

int32_t GetAtomShiftFlag(int atom, int component) {
    if (atom < 1 || atom > static_cast<int>(ShiftFlags.size()) || component < 1 || component > 3) return 0;
    return ShiftFlags[static_cast<std::size_t>(atom - 1)][static_cast<std::size_t>(component - 1)];
}

void SetAtomShiftFlags(int atom, const std::array<int32_t, 3>& flags) {
    if (atom < 1) return;
    if (atom > static_cast<int>(ShiftFlags.size())) SizeAtomData(atom);
    ShiftFlags[static_cast<std::size_t>(atom - 1)] = flags;
}

namespace {
// A "sannel" section handed to the dialog, read when the dialog opens for
// it; what the section sets that the dialog has no rows for (its geometry
// restraints and occupancy-correction flags) goes with the dialog's run.
struct PendingSectionData {
    bool Set = false;
    std::vector<std::string> Lines, Where;
    std::string Label;
};
PendingSectionData PendingSection;
std::vector<AnnealRestraint> SectionRestraints;
std::vector<int32_t> SectionDocFlags;
void ReadPendingSectionIntoDialog();
} // namespace

int PrepareSaDialog(float& lowerLimit, float& upperLimit, SaSettingsBlock& settings, SaMoveOptionsBlock& move,
                    SaCycleOptionsBlock& cycle, int fromMenu, AntiBumpSettingsBlock& bump) {
    lowerLimit = upperLimit = 0;
    if (ReflectionDataState < 1 || ReflectionCounts.nrefl < 1) {
        ShowMessage("ERROR", "No reflections loaded !!!", 8);
        return -1;
    }
    // Without a model the workbench offers the import of a starting one.
    if (AtomCounts.AtomCount < 1) {
        if (SaDialogHooks.OfferStartingModel) SaDialogHooks.OfferStartingModel();
        else ShowMessage("ERROR", "No starting model for Simulated Annealing.", 8);
    }
    const int atoms = AtomCounts.AtomCount;
    if (atoms < 1) return -1;
    // Every opening starts from cleared annealing words.
    AtomWords.assign(static_cast<std::size_t>(atoms), {});
    ShiftFlags.assign(static_cast<std::size_t>(atoms), {0, 0, 0});
    DataLimits(lowerLimit, upperLimit);
    if (SaSettings.Real(12) <= 0.0f) SaSettings.SetReal(12, std::max(lowerLimit, 2.0f));
    settings = SaSettings;
    move = SaMoveOptions;
    cycle = SaCycleOptions;
    bump = AntiBumpSettings;
    Fragments.clear();
    Torsions.clear();
    Rotations.clear();
    if (SaSetupHooks.DescribeModel) SaSetupHooks.DescribeModel(Fragments, Torsions);
    else DescribeModelByFragments(Fragments, Torsions);
    // Opened for a section: its directives read over the set-up.
    SectionRestraints.clear();
    SectionDocFlags.clear();
    if (fromMenu == 0 && PendingSection.Set) {
        ReadPendingSectionIntoDialog();
        settings = SaSettings;
        move = SaMoveOptions;
        cycle = SaCycleOptions;
        bump = AntiBumpSettings;
    }
    PendingSection = PendingSectionData{};
    auto& H = SaDialogHooks;
    BuildModelBumpPairs();
    if (H.ResetRestraints) H.ResetRestraints(static_cast<int>(BumpPairs.size()));
    for (std::size_t k = 0; k < BumpPairs.size(); ++k)
        if (H.ReceiveRestraint)
            H.ReceiveRestraint(static_cast<int>(k), BumpPairs[k].Kind, BumpPairs[k].Distance, {BumpPairs[k].Za, BumpPairs[k].Zb});
    std::vector<int32_t> sizes;
    for (const auto& f : Fragments) sizes.push_back(static_cast<int32_t>(f.Atoms.size()));
    if (H.ReceiveModel) H.ReceiveModel(sizes, static_cast<int>(Torsions.size()), atoms, MaximumShift);
    for (std::size_t f = 0; f < Fragments.size(); ++f)
        if (H.ReceiveFragment) H.ReceiveFragment(static_cast<int>(f), Fragments[f]);
    return atoms;
}

void CountReflectionsToResolution(float resolution, int& count, float& twoTheta, int& error) {
    twoTheta = 0;
    float lower = 0, upper = 0;
    DataLimits(lower, upper);
    auto within = [&](float r) {
        int n = 0;
        for (int i = 1; i <= ReflectionsInMemory(); ++i) {
            const float d = Spacing(i);
            if (d >= r && d <= upper) ++n;
        }
        return n;
    };
    if (resolution < lower) {
        error = 1;
        count = within(SaSettings.Real(12));
        return;
    }
    error = 0;
    count = within(resolution);
}

namespace {

// The annealing model of the current model and data: the atoms of Atomi
// (positions, B, site factor, species), the groups of the set-up's
// fragments (or the whole model as one rigid group), the per-atom shift
// and B flags of the dialog, the reflections of the working set.
void BuildProblemFromModel(AnnealProblem& problem, float maximumShift) {
    const auto& A = Atomi;
    const int n = std::min<int>(AtomCounts.AtomCount, A.AtPosition.allocated() ? static_cast<int>(A.AtPosition.cols()) : 0);
    problem.StartingAtoms.clear();
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        AnnealAtom a;
        a.Position = Vec3f(A.AtPosition(1, k), A.AtPosition(2, k), A.AtPosition(3, k));
        a.Biso = A.AtBiso.allocated() ? A.AtBiso(k) : 3.0f;
        const float site = A.AtPosition(5, k);
        a.Occupancy = site > 0 ? site : 1.0f;
        a.Species = A.AtCode.allocated() ? std::abs(A.AtCode(k)) / 10000 : 0;
        a.AtomicNumber = a.Species >= 1 && a.Species <= CrystalData.nSpecies ? CrystalData.speciesZ(a.Species) : 6;
        a.Label = std::string(Trimmed(A.AtLabel.Get(k)));
        a.RefineB = static_cast<std::size_t>(i) <= AtomWords.size() && SaAtomWord(i, 4).i() > 0 ? 1 : 0;
        for (int c = 1; c <= 3; ++c) a.ShiftFlags[static_cast<std::size_t>(c - 1)] = GetAtomShiftFlag(i, c) > 0 ? 1 : 0;
        problem.StartingAtoms.push_back(a);
    }
    problem.Atoms = problem.StartingAtoms;
    problem.MaxAtomShift = maximumShift > 0 ? maximumShift : 0.5f;
    AnnealOperatorsFromSymmetry(problem);
    problem.Orth = CrystalData.orthMatrixAX;
    problem.Frac = CrystalData.fracMatrixAX;
    problem.Groups.clear();
    for (const auto& f : Fragments) {
        DofGroup g = FreeGroup(f.Atoms);
        for (std::size_t k = 0; k < 3; ++k) {
            g.translationCode[k] = f.Refine[k] > 0 ? 1 : 0;
            g.rotationCode[k] = f.Refine[k + 3] > 0 ? 1 : 0;
        }
        // A box of no extent is the whole cell.
        for (int k = 1; k <= 3; ++k) {
            const auto i = static_cast<std::size_t>(k - 1);
            if (f.Upper[i] > f.Lower[i]) g.lowerLimit(k) = f.Lower[i], g.upperLimit(k) = f.Upper[i];
        }
        if (f.Rotation[1] > f.Rotation[0]) g.rotationLow = f.Rotation[0], g.rotationHigh = f.Rotation[1];
        problem.Groups.push_back(g);
    }
    // The rotations of the set-up with the dialog's refine flags and ranges.
    problem.Rotations.clear();
    if (Rotations.size() == Torsions.size())
        for (std::size_t k = 0; k < Rotations.size(); ++k) {
            BondRotation r = Rotations[k];
            r.Refined = Torsions[k].Refine > 0 ? 1 : 0;
            r.LowAngle = Torsions[k].Lower;
            r.HighAngle = Torsions[k].Upper;
            problem.Rotations.push_back(r);
        }
    if (problem.Groups.empty() && n > 0) {
        std::vector<int32_t> all;
        for (int i = 1; i <= n; ++i) all.push_back(i);
        problem.Groups.push_back(FreeGroup(all));
    }
    problem.Reflections.clear();
    const auto& R = Riflessi;
    const int nr = std::min<int>(ReflectionCounts.nrefl, R.fObs.allocated() ? static_cast<int>(R.fObs.size()) : 0);
    for (int i = 1; i <= nr; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!(R.fObs(k) > 0) || !(R.sinTheta2(k) > 0)) continue;
        problem.Reflections.push_back({{R.hkl(1, k), R.hkl(2, k), R.hkl(3, k)}, R.sinTheta2(k), R.fObs(k)});
    }
}

// The run toolbar's Skip and Stop, forgotten once read; the window's
// events are processed every 100 trial points so that they can be pressed.
int32_t PollRunToolbar() {
    static int32_t calls = 0;
    if (++calls % 100 == 0) PumpGuiEvents();
    const int32_t code = GuiState.RunActionCode;
    if (code == 0) return 0;
    GuiState.RunActionCode = 0;
    return code == 1 || code == 2 ? code : 0;
}

// The ranked solutions kept and written, the chosen model made the current
// model, the torsion rows and the counts updated, "Final R value" shown.
void KeepJobResult(const AnnealProblem& problem, const AnnealJob& job) {
    Solutions.clear();
    for (const auto& sol : job.Solutions) Solutions.push_back({sol.Run, sol.Cost, sol.Atoms, ""});
    WriteSolutionFiles();
    // The chosen model becomes the current model.
    auto& A = Atomi;
    for (std::size_t i = 1; i <= problem.Atoms.size(); ++i) {
        const auto& a = problem.Atoms[i - 1];
        for (int k = 1; k <= 3; ++k) A.AtPosition(static_cast<std::size_t>(k), i) = a.Position(k);
        if (A.AtBiso.allocated()) A.AtBiso(i) = a.Biso;
    }
    // Every torsion row shows its angle now.
    std::vector<Vec3f> positions;
    for (const auto& a : problem.Atoms) positions.push_back(a.Position);
    for (std::size_t k = 0; k < Rotations.size() && k < Torsions.size(); ++k)
        Torsions[k].Value = RotationTorsionAngle(Rotations[k], positions, CrystalData.orthMatrixAX);
    SaSettings.SetInt(1, job.ParameterCount);
    SaSettings.SetInt(2, job.InternalDof);
    SaSettings.SetInt(3, job.ExternalDof);
    std::string text = "Final R value = " + FormatF(100.0f * job.FinalR, 6, 2) + "% using all (" +
                       FormatI(job.UsedReflections, 9) + " ) reflections";
    std::string collapsed;
    for (char ch : text)
        if (!(ch == ' ' && !collapsed.empty() && collapsed.back() == ' ')) collapsed.push_back(ch);
    const auto first = collapsed.find_first_not_of(' ');
    ShowStatus(first == std::string::npos ? collapsed : collapsed.substr(first));
}

} // namespace

void RunSaFromDialog(SaSettingsBlock& settings, const SaMoveOptionsBlock& move, const SaCycleOptionsBlock& cycle,
                     float maximumShift, const AntiBumpSettingsBlock& bump) {
    SaSettings = settings;
    SaMoveOptions = move;
    SaCycleOptions = cycle;
    AntiBumpSettings = bump;
    MaximumShift = maximumShift > 0 ? maximumShift : MaximumShift;
    if (ReflectionCounts.nrefl < 1 || AtomCounts.AtomCount < 1) {
        ShowMessage("ERROR", ReflectionCounts.nrefl < 1 ? "No reflections loaded !!!" : "No starting model for Simulated Annealing.", 8);
        return;
    }
    AnnealProblem problem;
    BuildProblemFromModel(problem, MaximumShift);
    for (const auto& r : SectionRestraints) InsertRestraint(problem.Restraints, r);
    if (SectionDocFlags.size() == problem.StartingAtoms.size()) SetDocFromAtoms(problem, SectionDocFlags);
    if (!problem.Restraints.empty()) WriteListing(" Geometry restraints: " + std::to_string(problem.Restraints.size()));
    AnnealJob job;
    // An algorithm chosen (by ALGO or the user) runs; otherwise annealing.
    if (SaSettings.Int(39) != SaTrue && SaSettings.Int(40) >= 1 && SaSettings.Int(40) <= 4) job.Algorithm = SaSettings.Int(40);
    if (job.Algorithm == 2 && cycle.Int(2) > 0) job.Global.Iterations = cycle.Int(2);
    job.Resolution = SaSettings.Real(12) > 0 ? SaSettings.Real(12) : 2.0f;
    job.CostFunction = SaSettings.Int(13) == 2 ? 2 : 1;
    job.Runs = std::max(SaSettings.Int(16), 1);
    job.Seed = static_cast<uint32_t>(std::max(SaSettings.Int(38), 1));
    auto& c = job.Control;
    if (move.Real(1) > 0) c.InitialTemperature = move.Real(1);
    if (move.Real(2) > 0 && move.Real(2) < 1) c.ReductionFactor = move.Real(2);
    if (move.Int(5) > 0) c.CyclesPerTemperature = move.Int(5);
    c.AutoTemperature = move.Int(9) == SaTrue;
    c.AutoCycles = move.Int(10) == SaTrue;
    if (cycle.Int(2) > 0 && job.Algorithm != 2) c.TemperatureSteps = cycle.Int(2);
    job.PollStop = PollRunToolbar;
    if (bump.Mode > 0) {
        BumpsFromPairTable(problem, BumpPairs, bump.Scale > 0 ? bump.Scale : 0.7f);
        problem.BumpWeight = bump.Weight;
        WriteListing(" Anti-bump restraints: " + std::to_string(problem.Bumps.size()));
    }
    ShowStatus("Running Simulated Annealing");
    GuiState.RunActionCode = 0;
    if (RunAnnealJob(problem, job) != 0) {
        ShowMessage("Warning", "Simulated Annealing: no parameter to refine or no reflections within the resolution.", 7);
        settings = SaSettings;
        return;
    }
    KeepJobResult(problem, job);
    settings = SaSettings;
}

int ListSaSolutions(std::vector<int32_t>& runs, std::vector<float>& costs, std::string& name) {
    runs.clear();
    costs.clear();
    for (const auto& s : Solutions) runs.push_back(s.Run), costs.push_back(s.Cost);
    name = SolutionStem();
    return static_cast<int>(Solutions.size());
}

void ShowSaSolution(int n) {
    if (n < 1 || n > static_cast<int>(Solutions.size())) return;
    const auto& s = Solutions[static_cast<std::size_t>(n - 1)];
    SolutionToModel(s);
    RedrawModel();
    AddGraphicsMessageText(n == 1 ? "The best structure (trial n." + std::to_string(s.Run) + ") was selected"
                                  : "The structure of trial n." + std::to_string(s.Run) + " was selected",
                           0, 2, 0);
    AddGraphicsMessageText("Saved in file " + s.File, 0, 2, 0);
    AddGraphicsMessageText("CF = " + std::string(Trimmed(FormatF(s.Cost, 14, 6))), 0, 2, 0);
}

void RestoreSaSolution(int n) {
    GuiState.SymmetryToggle = 0;
    ShowSaSolution(n);
}

void KeepSaSolution(int n) {
    if (n < 1 || n > static_cast<int>(Solutions.size())) return;
    GuiState.SymmetryToggle = 0;
    SolutionToModel(Solutions[static_cast<std::size_t>(n - 1)]);
    // The kept structure on the listing with the atoms that sit too close.
    WriteListing(" Solution n. " + std::to_string(n) + " was selected using Solutions menu");
    AtomArray atoms;
    BondArray bonds;
    PackSharedAtomsWithBonds(atoms, bonds);
    const std::string title = "Structure solution";
    AtomTableOptions options;
    options.Title = &title;
    PrintAtomTable(atoms, options);
    AnnealProblem problem;
    BuildProblemFromModel(problem, MaximumShift);
    ReportCloseAtoms(problem);
    RedrawModel();
}

void SetBumpPair(int pair, float distance, int32_t kind) {
    if (pair < 1 || pair > static_cast<int>(BumpPairs.size())) return;
    auto& p = BumpPairs[static_cast<std::size_t>(pair - 1)];
    p.Distance = distance;
    p.Kind = kind;
}

bool GetTorsionRow(int torsion, SaTorsionData& row) {
    if (torsion < 1 || torsion > static_cast<int>(Torsions.size())) return false;
    row = Torsions[static_cast<std::size_t>(torsion - 1)];
    return true;
}

void SetTorsionRow(int torsion, int32_t refine, float value, float lower, float upper) {
    if (torsion < 1 || torsion > static_cast<int>(Torsions.size())) return;
    auto& t = Torsions[static_cast<std::size_t>(torsion - 1)];
    t.Refine = refine;
    t.Value = value;
    t.Lower = lower;
    t.Upper = upper;
}

void SetFragmentDofRow(int fragment, const SaFragmentData& row) {
    if (fragment < 1 || fragment > static_cast<int>(Fragments.size())) return;
    auto& f = Fragments[static_cast<std::size_t>(fragment - 1)];
    f.Refine = row.Refine;
    f.Lower = row.Lower;
    f.Upper = row.Upper;
    f.Rotation = row.Rotation;
}

float SaMaximumShift() { return MaximumShift; }

void ApplyAtomicParameters(int mode, const std::vector<int32_t>& moves, float& maximumShift) {
    const int n = std::min<int>(AtomCounts.AtomCount, Atomi.AtBiso.allocated() ? static_cast<int>(Atomi.AtBiso.size()) : 0);
    auto& A = Atomi;
    if (mode == 0) {
        Kept = {};
        for (int i = 1; i <= n; ++i) {
            Kept.Occupancy.push_back(A.AtOccupancy.allocated() ? A.AtOccupancy(static_cast<std::size_t>(i)) : 1.0f);
            Kept.Biso.push_back(A.AtBiso(static_cast<std::size_t>(i)));
        }
        Kept.Shifts = ShiftFlags;
        Kept.MaximumShift = maximumShift;
    } else if (mode == 1) {
        for (int i = 1; i <= n && i <= static_cast<int>(moves.size()); ++i) {
            const int32_t m = moves[static_cast<std::size_t>(i - 1)] != 0 ? 1 : 0;
            SetAtomShiftFlags(i, {m, m, m});
        }
        MaximumShift = maximumShift;
    } else if (mode == 2) {
        for (int i = 1; i <= n && i <= static_cast<int>(Kept.Biso.size()); ++i) {
            if (A.AtOccupancy.allocated()) A.AtOccupancy(static_cast<std::size_t>(i)) = Kept.Occupancy[static_cast<std::size_t>(i - 1)];
            A.AtBiso(static_cast<std::size_t>(i)) = Kept.Biso[static_cast<std::size_t>(i - 1)];
        }
        ShiftFlags = Kept.Shifts;
        maximumShift = MaximumShift = Kept.MaximumShift;
    }
}

void RandomizeSaParameters() {
    if (AtomCounts.AtomCount < 1) return;
    AnnealProblem problem;
    BuildProblemFromModel(problem, MaximumShift);
    static SaRandom random;
    static bool seeded = false;
    if (!seeded) random.Seed(static_cast<uint32_t>(std::max(SaSettings.Int(38), 1))), seeded = true;
    PlaceFragmentsRandomly(problem, random);
    auto& A = Atomi;
    std::vector<Vec3f> positions;
    for (std::size_t i = 1; i <= problem.Atoms.size(); ++i) {
        for (int k = 1; k <= 3; ++k) A.AtPosition(static_cast<std::size_t>(k), i) = problem.Atoms[i - 1].Position(k);
        positions.push_back(problem.Atoms[i - 1].Position);
    }
    for (std::size_t k = 0; k < Rotations.size() && k < Torsions.size(); ++k)
        Torsions[k].Value = RotationTorsionAngle(Rotations[k], positions, CrystalData.orthMatrixAX);
}

void ReleaseSaDialog() {
    // The annealing words of the atoms stay with the model; the shift
    // flags, fragments and torsions are the dialog's work data.
    ShiftFlags.clear();
    Rotations.clear();
    Fragments.clear();
    Torsions.clear();
    SectionRestraints.clear();
    SectionDocFlags.clear();
}

} // namespace vek

namespace vek {

namespace {

// The set-up of the dialog from the current model, then the section's
// lines read over it into the problem, the job and the section state. A
// wrong line: false with the message.
bool ReadSectionOverModel(const std::vector<std::string>& lines, const std::vector<std::string>& where,
                          std::string_view label, AnnealProblem& problem, AnnealJob& job, AnnealSectionState& state,
                          std::string& error) {
    const int atoms = AtomCounts.AtomCount;
    AtomWords.assign(static_cast<std::size_t>(atoms), {});
    ShiftFlags.assign(static_cast<std::size_t>(atoms), {0, 0, 0});
    Fragments.clear();
    Torsions.clear();
    Rotations.clear();
    if (SaSetupHooks.DescribeModel) SaSetupHooks.DescribeModel(Fragments, Torsions);
    else DescribeModelByFragments(Fragments, Torsions);
    BuildModelBumpPairs();
    BuildProblemFromModel(problem, 0.5f);
    job.Resolution = SaSettings.Real(12) > 0 ? SaSettings.Real(12) : 2.0f;
    job.Runs = std::max(SaSettings.Int(16), 1);
    job.Seed = static_cast<uint32_t>(std::max(SaSettings.Int(38), 1));
    state.BumpMode = AntiBumpSettings.Mode;
    state.BumpWeight = AntiBumpSettings.Weight;
    state.BumpScale = AntiBumpSettings.Scale > 0 ? AntiBumpSettings.Scale : 0.7f;
    state.BumpPairs = BumpPairs;
    {
        AtomArray model;
        BondArray bonds;
        PackSharedAtomsWithBonds(model, bonds);
        if (bonds.empty() && model.size() > 1) FindBonds(model, &bonds, CurrentCellRecord());
        for (const auto& b : bonds) state.Bonds.push_back({b.Atom1, b.Atom2});
    }
    return ReadAnnealSection(lines, where, label, problem, job, state, error) == 0;
}

// The rotations the directives fixed or added made the torsion rows.
void TorsionRowsFromProblem(const AnnealProblem& problem) {
    Rotations = problem.Rotations;
    Torsions.clear();
    for (const auto& r : Rotations) {
        SaTorsionData t;
        t.Atoms = r.TorsionAtoms, t.Refine = r.Refined, t.Value = r.Angle, t.Lower = r.LowAngle, t.Upper = r.HighAngle;
        Torsions.push_back(t);
    }
}

void ReadPendingSectionIntoDialog() {
    AnnealProblem problem;
    AnnealJob job;
    AnnealSectionState state;
    std::string error;
    // A wrong line is said; the dialog keeps what the lines before it set.
    if (!ReadSectionOverModel(PendingSection.Lines, PendingSection.Where, PendingSection.Label, problem, job, state, error)) {
        WriteListing(" " + error);
        ShowMessage("ERROR", error, 8);
    }
    ChooseAnnealAlgorithm(problem, state, job);
    if (state.ResolutionRequest > 0) SaSettings.SetReal(12, state.ResolutionRequest);
    SaSettings.SetInt(13, job.CostFunction);
    SaSettings.SetInt(16, job.Runs);
    SaSettings.SetInt(38, static_cast<int32_t>(job.Seed));
    if (state.AlgorithmDefault == 0) SaSettings.SetInt(39, 0), SaSettings.SetInt(40, state.Algorithm);
    const auto& c = job.Control;
    SaMoveOptions.SetInt(9, c.AutoTemperature ? SaTrue : 0);
    if (!c.AutoTemperature) SaMoveOptions.SetReal(1, c.InitialTemperature);
    SaMoveOptions.SetReal(2, c.ReductionFactor);
    SaMoveOptions.SetInt(10, c.AutoCycles ? SaTrue : 0);
    if (!c.AutoCycles) SaMoveOptions.SetInt(5, c.CyclesPerTemperature);
    if (!state.AutoGlobalCycles) SaCycleOptions.SetInt(2, state.GlobalCycles), SaCycleOptions.SetInt(6, 0);
    BumpPairs = state.BumpPairs;
    AntiBumpSettings.Mode = state.BumpMode;
    AntiBumpSettings.Weight = state.BumpWeight;
    AntiBumpSettings.Scale = state.BumpScale;
    if (state.ShiftCount >= 1) MaximumShift = problem.MaxAtomShift;
    for (std::size_t i = 0; i < problem.StartingAtoms.size() && i < ShiftFlags.size(); ++i) {
        const auto& a = problem.StartingAtoms[i];
        ShiftFlags[i] = {a.ShiftFlags[0] > 0 ? 1 : 0, a.ShiftFlags[1] > 0 ? 1 : 0, a.ShiftFlags[2] > 0 ? 1 : 0};
        if (a.RefineB > 0) SaAtomWord(static_cast<int>(i + 1), 4) = Word4::FromInt(1);
    }
    // The fixed translations and orientations, while the groups are the set-up's fragments.
    if (problem.Groups.size() == Fragments.size())
        for (std::size_t f = 0; f < Fragments.size(); ++f)
            for (std::size_t k = 0; k < 3; ++k) {
                Fragments[f].Refine[k] = problem.Groups[f].translationCode[k] > 0 ? 1 : 0;
                Fragments[f].Refine[k + 3] = problem.Groups[f].rotationCode[k] > 0 ? 1 : 0;
            }
    TorsionRowsFromProblem(problem);
    SectionRestraints = problem.Restraints;
    SectionDocFlags = state.DocFlags;
}

} // namespace

int RunSaSection(const std::vector<std::string>& lines, std::string_view label, const std::vector<std::string>& where) {
    if (AtomCounts.AtomCount < 1) return 0;
    if (ReflectionCounts.nrefl < 1) {
        ShowMessage("ERROR", "No reflections loaded !!!", 8);
        return -1;
    }
    // With the main window up in an ordinary run, the dialog takes the
    // job: it opens at the next wait for a command and reads the section.
    if (RunFlags.GuiUp && !RunFlags.AutomaticRun && !RunFlags.HiddenRun) {
        PendingSection.Set = true;
        PendingSection.Lines = lines, PendingSection.Where = where, PendingSection.Label = std::string(label);
        RequestAnnealingDialog();
        return 0;
    }
    AnnealProblem problem;
    AnnealJob job;
    AnnealSectionState state;
    std::string error;
    if (!ReadSectionOverModel(lines, where, label, problem, job, state, error)) {
        WriteListing(" " + error);
        ShowMessage("ERROR", error, 8);
        return -1;
    }
    ChooseAnnealAlgorithm(problem, state, job);
    BumpPairs = state.BumpPairs;
    AntiBumpSettings.Mode = state.BumpMode;
    AntiBumpSettings.Weight = state.BumpWeight;
    AntiBumpSettings.Scale = state.BumpScale;
    problem.BumpWeight = state.BumpWeight;
    // An anti-bump choice kept from before without a BUMP line: the active pairs.
    if (state.BumpMode > 0 && problem.Bumps.empty()) BumpsFromPairTable(problem, BumpPairs, state.BumpScale);
    TorsionRowsFromProblem(problem);
    if (!problem.Restraints.empty()) WriteListing(" Geometry restraints: " + std::to_string(problem.Restraints.size()));
    if (!problem.Bumps.empty()) WriteListing(" Anti-bump restraints: " + std::to_string(problem.Bumps.size()));
    job.PollStop = PollRunToolbar;
    GuiState.RunActionCode = 0;
    if (RunAnnealJob(problem, job) != 0) return -1;
    KeepJobResult(problem, job);
    return 0;
}

} // namespace vek
