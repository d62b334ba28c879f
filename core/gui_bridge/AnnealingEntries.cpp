#include "core/gui_bridge/AnnealingEntries.h"

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/run/RunMessages.h"
#include "core/util/Messages.h"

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

int PrepareSaDialog(float& lowerLimit, float& upperLimit, SaSettingsBlock& settings, SaMoveOptionsBlock& move,
                    SaCycleOptionsBlock& cycle, int, AntiBumpSettingsBlock& bump) {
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
    if (SaSetupHooks.DescribeModel) SaSetupHooks.DescribeModel(Fragments, Torsions);
    auto& H = SaDialogHooks;
    if (H.ResetRestraints) H.ResetRestraints(0);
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

void RunSaFromDialog(SaSettingsBlock& settings, const SaMoveOptionsBlock& move, const SaCycleOptionsBlock& cycle,
                     float, const AntiBumpSettingsBlock& bump) {
    // The records are the core's from now on, for the next opening and for
    // the procedure once it is part of the program.
    SaSettings = settings;
    SaMoveOptions = move;
    SaCycleOptions = cycle;
    AntiBumpSettings = bump;
    ShowRunMessage("Info", "RunSaFromDialog: not available in this build.", 1);
    settings = SaSettings;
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

void RandomizeSaParameters() { ShowRunMessage("Info", "RandomizeSaParameters: not available in this build.", 1); }

void ReleaseSaDialog() {
    // The annealing words of the atoms stay with the model; the shift
    // flags, fragments and torsions are the dialog's work data.
    ShiftFlags.clear();
    Fragments.clear();
    Torsions.clear();
}

} // namespace vek
