// The structure-factor least-squares refinement run: its settings and
// results, the weighting schemes, the refinement map from the directive
// lines, the cycle driver with its listing, and the entries of the
// least-squares section and of other procedures.
#pragma once

#include "core/refine/SfEngine.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vek {

struct LsqRunBlock {
    int32_t LsqRunKind = 2;        // 1 structure factors only, 2 refinement
    int32_t CyclesRequested = 3;   // 0: up to 20 cycles with the convergence stop
    float Dampi = 1.0f;
    int32_t MatrixType = 2;
    int32_t LsqListLevel = 0;      // -1 quiet, 0 listing
    int32_t RefineOnRun = 1;       // 1 Fo, 2 Fo**2
    float ScaleFactor = -1.0f;     // negative: determined from the data first
    float ScaleEsd = 0;
    float OverallB = 0;            // overall isotropic B increment
    float Extinction = 0;          // extinction parameter x
    float Polarity = 0;            // absolute-structure (Flack) parameter
    float TwinFraction = 0;        // fraction of the second twin component
    float PolarityEsd = 0, TwinFractionEsd = 0;
    // The twin law: the indices of the second component are TwinMatrix x
    // (h k l). Identity until a twin law is set.
    std::array<std::array<int, 3>, 3> TwinMatrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    float RFactor = 0, WRFactor = 0, GoodnessOfFit = 0; // per cent, per cent, S
    float MinimisationFunction = 99999;
    float MaxShiftEsd = 0, MeanShiftEsd = 0; // largest and mean |shift/e.s.d.| of the last cycle
    int32_t CycleNumber = 1;
    int32_t RefinedParamCount = 0;
    int32_t RestraintRecords = 0;  // rows of the restraint list in the last run
    // E.s.d.s of the last solution: scale, overall B, extinction, polarity,
    // twin fraction; per atom its columns (x y z B b11..b33 occ).
    std::array<float, 5> OverallEsds{};
    std::vector<std::array<float, SfColumns>> AtomEsds;
    int32_t Threads = 0;           // structure-factor pass threads; 0 the hardware's count
    // Up to 20 rows h k l Fo kFc |Fo-kFc| sigma(Fo), the count found bad.
    std::vector<std::array<float, 7>> BadReflections;
    int32_t BadCount = 0;
    // Of the last refinement set-up (MnqdGetAllInfo): the number of
    // normal-matrix blocks and the block of the scale (from 1), and the flag
    // that says refinement information exists.
    int32_t BlockCount = 1, ScaleBlock = 1;
    int32_t LsqInfoPresent = 0;
    std::string SetupError; // why the last set-up could not apply the directives
    void Reset() { *this = LsqRunBlock{}; }
};
extern LsqRunBlock LsqRun;

// Square root of the weight of a reflection under the current scheme
// (Weighting.nWeight with WeightPar). F the refined quantity, G its model
// counterpart, sigma the uncertainty of F, s = sin(theta)/lambda; nBad
// counts non-positive variances. A scheme outside 1..18 gives weight 1 and
// counts as bad (the callers refuse such a scheme where it is set).
float ComputeWeight(float f, float g, float sigma, float s, int& nBad);
// The listing text of scheme 1..18 (empty otherwise).
std::string WeightingSchemeText(int scheme);
// Stores the default parameters of every scheme and makes scheme 6 on Fo
// current on the first call (a loaded scheme is kept); a requested scheme
// 1..18 becomes current. false with a message for a scheme outside 0..18.
bool SelectWeightingScheme(int requested);
void PrintWeightingScheme();
// Makes scheme s (1..18) current with its stored parameters.
void LoadWeightingScheme(int s);
// The default parameters of every scheme computed again for the stored
// data and the quantity refined on (Weighting.RefineOn); the current
// scheme takes its defaults.
void ResetWeightingDefaults();

// Atom i (from 1) of the shared atom arrays as the engine sees it (species
// from 0).
SfAtom ModelAtom(std::size_t i);

// B of an isotropic atom; the equivalent isotropic B of an anisotropic one.
double EquivalentB(const SfAtom& a);

// The model as the refinement sees it, on the listing: "Atomic parameters",
// the overall parameters and every atom with the e.s.d.s of the last
// solution (LsqRun.OverallEsds, AtomEsds; 0 where none), the species
// statistics and the bond list.
void ListAtomicParameters();
// The bond list of the current model as 25-character cells: a blank, the
// marks ("*" for an atom stored negative) and first 8 characters of the
// two labels joined by "- "; a bond with a negative flag gets omitted.
std::vector<std::string> BondListCells(const std::string& omitted);

// The refinement map of the directive lines in force, for the atoms of
// the run: full / diag / bloc / plus [atoms] [parameters] (no parameter
// names: x y z and the displacement terms; an occupancy is refined when a
// line names it and the user's fixes leave it free); fix [atom | species]
// [parameters] (a parameter alone pins the first atom; atoms alone fix
// their coordinates and displacement terms); equi atom a b (b follows a); fact atom b factor
// (ties of displacement terms hold between the stored beta terms, cross
// terms doubled, as the site-symmetry codes give them: b12 = b11 on a
// threefold axis);
// ride parents riders (each bond of the bond list from a parent to a
// rider; without bonds " ERROR! no connectivity!"); sum sigma axis (the
// shifts along a polar axis sum to zero); end. The overall parameters
// named on a full, diag or fix line (scal, bove, exti, pola, twin) are refined. Any other keyword, an
// unknown atom or parameter: false with the reason in error, naming the
// line. rider gives each riding atom's parent (-1 none).
struct LsqMapInput {
    std::vector<std::string> labels;   // per atom
    std::vector<std::string> species;  // per atom, lower case symbol
    std::vector<SfAtom> atoms;
    std::array<std::array<double, 3>, 3> orth{}; // fractional -> Cartesian
    std::vector<std::pair<std::size_t, std::size_t>> bonds; // the bond list (atoms from 0)
    // The user's fixes per atom (UserFixes.FixMask): a fixed column is not
    // refined whatever the lines say. Without entries for an atom only its
    // occupancy stays fixed.
    std::vector<std::array<bool, SfColumns>> fixed;
};
struct LsqSumRestraint {
    int axis = 0;      // 0 x, 1 y, 2 z
    double sigma = 1;
};
bool BuildLsqParamMap(const std::vector<std::string>& lines, const LsqMapInput& in, SfParamMap& map,
                      std::vector<LsqSumRestraint>& sums, std::vector<int>& rider, std::string& error);

// The refinement map on the listing: the blocks of the overall
// parameters, then per atom its column names, link factors x 1000, master
// atoms and columns (0 none), fixes (the occupancy stays fixed) and blocks
// (0 not refined), and one line per column that follows another.
void DumpRefinementMap(const SfParamMap& map, const LsqMapInput& in);

// What a run, a report or the dialog needs of the refinement set-up: the
// default directive lines when none are stored (" Error(a) list 62 from sub
// MnqdGetAllInfo!" when they cannot be built), then the refinement map of
// the directive lines. interactive 0 with LsqRunKind 1 stops before the
// directives. print 1 lists the conditions (cell, symmetry, weighting,
// atomic parameters, directive lines, data limits) first; print 1 or more
// lists the restraints and the map after a good build. keepLists 0 puts the
// directive lines, the restraint lines and the restraint list back as they
// were. errorFlag 1 when the directives could not be applied (the reason in
// LsqRun.SetupError, and on the listing when print is 1 or more).
void MnqdGetAllInfo(int32_t interactive, int32_t& errorFlag, int32_t print, int32_t keepLists);

// The refinement map of the stored directive lines (with the user's fix
// lines and the lines of site and diso lines) for the current model, and
// the model as the map sees it; false with the reason in error.
bool CurrentRefinementMap(SfParamMap& map, LsqMapInput& in, std::string& error);

// The overall parameters, then one line per atom under the standard
// conditions (all coordinates and the displacement terms of its type
// refined, nothing tied), else a table of its columns: master atom and
// column, weight, refined or fixed.
void PrintRefinementConditions(const SfParamMap& map, const LsqMapInput& in);

// One refinement run on the current model and reflections. mode: 2 listed
// run of CyclesRequested cycles; 1 and 3 quiet (3 with the cycle count);
// kind 1 recomputes Fc and the agreement only. status 0, -1 refused or
// diverged (with a listing line).
void SflsCycleDriver(int& status, int mode, int restraintsOnly);

// The %lsq section: stores the section's lines as the directive lines (the
// defaults when there are none), then a listed run of three full-matrix
// cycles. banner writes the procedure banner.
void LeastSquaresSection(const std::vector<std::string>& sectionLines, int& status,
                         const std::function<void(std::string_view)>& banner);

// Other procedures: kind 1 Fc and agreement only, kind 2 refinement.
void RunLsqCycles(int& status, int kind, int cycles, float damping, int listLevel, int scheme);

} // namespace vek
