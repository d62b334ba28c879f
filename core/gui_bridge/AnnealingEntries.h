// The core side of the global-optimisation dialog (Solve > Simulated
// Annealing): the settings records the dialog edits, its preparation from
// the loaded data and the current model, the reflection count of a
// resolution, and the run, randomisation and release that hand the
// dialog's rows back. The run anneals the current model against the
// working reflections (core/anneal).
#pragma once

#include "core/data/Word4.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// Records of four-byte words shared with the dialog (word k at [k - 1]).
template <int N>
struct SaWords {
    std::array<Word4, N> Words{};
    int32_t Int(int k) const { return Words[static_cast<std::size_t>(k - 1)].i(); }
    float Real(int k) const { return Words[static_cast<std::size_t>(k - 1)].f(); }
    void SetInt(int k, int32_t v) { Words[static_cast<std::size_t>(k - 1)] = Word4::FromInt(v); }
    void SetReal(int k, float v) { Words[static_cast<std::size_t>(k - 1)] = Word4::FromReal(v); }
};
// 1 refined parameters, 2 and 3 internal and external degrees of freedom,
// 12 resolution (Å), 13 cost (1 R on F, 2 R on I), 16 runs, 38 seed,
// 39 automatic algorithm (logical), 40 algorithm 1-4.
struct SaSettingsBlock : SaWords<46> {
    SaSettingsBlock() { Reset(); }
    void Reset();
};
// 1 starting temperature, 2 reduction factor, 5 moves, 9 automatic
// temperature, 10 automatic moves (logicals), 11 RAND value.
struct SaMoveOptionsBlock : SaWords<11> {
    void Reset() { *this = SaMoveOptionsBlock{}; }
};
// 2 cycles, 6 automatic cycles (logical).
struct SaCycleOptionsBlock : SaWords<6> {
    void Reset() { *this = SaCycleOptionsBlock{}; }
};
// Logical words: -1 true, 0 false.
inline constexpr int32_t SaTrue = -1;

struct AntiBumpSettingsBlock {
    int32_t Mode = 0; // 0 none, 1 only C, N, O, S, 2 pairs from the list
    float Weight = 1.0f;
    float Scale = 0.7f;
    void Reset() { *this = AntiBumpSettingsBlock{}; }
};

// The core's records (the program defaults at start).
extern SaSettingsBlock SaSettings;
extern SaMoveOptionsBlock SaMoveOptions;
extern SaCycleOptionsBlock SaCycleOptions;
extern AntiBumpSettingsBlock AntiBumpSettings;

// A fragment of the model as the set-up found it.
struct SaFragmentData {
    std::vector<int32_t> Atoms; // 1-based atom numbers
    std::array<int32_t, 6> Refine{};
    std::array<float, 3> Lower{}, Upper{};
    std::array<float, 2> Rotation{};
};

// A torsion of the model: its four atoms (1-based), refine flag, value and
// limits in degrees.
struct SaTorsionData {
    std::array<int32_t, 4> Atoms{};
    int32_t Refine = 0;
    float Value = 0, Lower = -180.0f, Upper = 180.0f;
};

// The annealing set-up of the current model (its fragments and torsions),
// installed by the annealing driver; unset, the fragments are the model's
// connected fragments by its bonds (searched when it has none), each free
// in the whole cell, and there are no torsions.
struct SaSetupServices {
    void (*DescribeModel)(std::vector<SaFragmentData>& fragments, std::vector<SaTorsionData>& torsions) = nullptr;
};
extern SaSetupServices SaSetupHooks;

// The solutions of the last run (the best structure of each run, ranked by
// cost, each saved as "<stem>_best<rank>.cif", the stem the project's or
// the structure name): their count, run numbers, costs and the stem.
int ListSaSolutions(std::vector<int32_t>& runs, std::vector<float>& costs, std::string& name);
// Solution n (from 1) as the current model, redrawn, with its lines in the
// message area ("The best structure (trial n.k) was selected" or "The
// structure of trial n.k was selected", "Saved in file ...", "CF = ...").
void ShowSaSolution(int n);
// The same with the symmetry display off (the solution shown before the
// menu opened, on Cancel).
void RestoreSaSolution(int n);
// Solution n kept as the current model: symmetry display off, listed on
// the listing under "Structure solution".
void KeepSaSolution(int n);

// Row `pair` (from 1) of the anti-bump page: its contact distance before
// the scale (Å) and its state (4 active, -4 not). The preparation hands the
// rows to the dialog (ReceiveRestraint): one per pair of the model's
// elements at the contact distance of their radii (0.9 times for O-O and
// O-N), inactive; a run with an anti-bump mode above 0 keeps every atom
// pair of an active row from coming closer than distance x scale.
void SetBumpPair(int pair, float distance, int32_t kind);

// Torsion i (from 1) of the last preparation: false when there is none.
bool GetTorsionRow(int torsion, SaTorsionData& row);
void SetTorsionRow(int torsion, int32_t refine, float value, float lower, float upper);
// Fragment i (from 1): its refine flags and limits.
void SetFragmentDofRow(int fragment, const SaFragmentData& row);

// What the preparation hands to the dialog, in this order.
struct SaDialogReceivers {
    void (*ResetRestraints)(int count) = nullptr;
    void (*ReceiveRestraint)(int index, int32_t state, float distance, const std::vector<int32_t>& elements) = nullptr;
    void (*ReceiveModel)(const std::vector<int32_t>& fragmentSizes, int torsions, int atoms, float maximumShift) = nullptr;
    void (*ReceiveFragment)(int index, const SaFragmentData& fragment) = nullptr;
    // The import of a starting model when there is none ("Import starting
    // model for Simulated Annealing").
    void (*OfferStartingModel)() = nullptr;
};
extern SaDialogReceivers SaDialogHooks;

// The five annealing words of each atom (1-based atom, word 1-5): word 4
// refine B[iso], word 5 dynamical occupancy correction.
Word4& SaAtomWord(int atom, int word);
// Position-shift flag (component 1-3) of an atom: 0 or 1.
int32_t GetAtomShiftFlag(int atom, int component);
void SetAtomShiftFlags(int atom, const std::array<int32_t, 3>& flags);

// Status -1 with "No reflections loaded !!!" (ERROR) without reflections,
// or when there is still no model after the offer of a starting one
// ("No starting model for Simulated Annealing." without a window); else the atom
// count, with the data's resolution limits (smallest and largest d, Å) and
// the records copied out. The model's fragments and torsions come from the
// annealing set-up (SaSetupHooks). Origin 0 (opened for a section): the
// section kept by RunSaSection is read over the set-up first (a wrong line
// is said; the lines before it stay in force).
int PrepareSaDialog(float& lowerLimit, float& upperLimit, SaSettingsBlock& settings, SaMoveOptionsBlock& move,
                    SaCycleOptionsBlock& cycle, int origin, AntiBumpSettingsBlock& bump);
// Reflections with d between the resolution and the largest d; error 1
// (and the count of the current setting) below the smallest d. 2-theta is
// always 0.
void CountReflectionsToResolution(float resolution, int& count, float& twoTheta, int& error);
// The dialog's records taken into the core, then the annealing of the
// current model: the set-up's fragments (or the whole model) as rigid
// groups, the atoms' shift and B flags, the reflections of the working
// set with d above the resolution (word 12), the cost (13), runs (16) and
// seed (38), the move options (temperature 1, factor 2, moves 5, automatic
// temperature 9 and moves 10) and the cycles (2). The best run's model
// becomes the current model, words 1-3 take the parameter counts and the
// status bar says "Final R value = ...". A model without atoms or data
// without amplitudes within the limit: a warning, nothing changed.
void RunSaFromDialog(SaSettingsBlock& settings, const SaMoveOptionsBlock& move, const SaCycleOptionsBlock& cycle,
                     float maximumShift, const AntiBumpSettingsBlock& bump);
// The "sannel" section of a directives file. With the main window up in a
// run that is neither automatic nor hidden the dialog takes the job: the
// section is kept, the dialog requested, and 0 answered; the dialog opened
// for it (PrepareSaDialog with origin 0) reads the section's lines into
// its records, and its run takes the section's restraints and occupancy
// correction. Otherwise: the set-up of the dialog from the current model,
// the section's lines read over it (a wrong line: its "<file>, line <n>"
// message on the listing and in an error box, -1 and nothing run), the
// optimiser ALGO chooses (or the automatic one), the run and its best
// model kept as the dialog keeps it. Without a model nothing is done (0).
// `where` holds the "<file>, line <n>" of each line as the section program
// keeps it; a line without one is named by its place in the section.
int RunSaSection(const std::vector<std::string>& lines, std::string_view label,
                 const std::vector<std::string>& where = {});
// A random starting model: the groups of the run (the set-up's fragments,
// or the whole model) placed at random in their boxes and turned at random,
// the draws continuing from one call to the next (first seeded by word 38).
void RandomizeSaParameters();
// The atomic-parameters dialog: mode 0 keeps a copy of the model's
// occupancies and B[iso], the shift flags and the maximum shift; mode 1
// takes the dialog's edits (each atom's three shift flags from its "moves"
// flag, 0 or 1) and the maximum shift; mode 2 brings the copy back.
void ApplyAtomicParameters(int mode, const std::vector<int32_t>& moves, float& maximumShift);
// The maximum shift on position the core holds (Å).
float SaMaximumShift();

// The work data of the dialog freed (the per-atom shift flags).
void ReleaseSaDialog();

} // namespace vek
