// Space-group determination from the systematic absences: crystal system
// from the cell, Laue-class candidates with their internal agreement,
// statistics of the normalised intensities in 13 reflection classes under
// every index condition, probabilities of the symmetry elements, figures
// of merit of every extinction symbol of the crystal system and the
// ranked extinction groups (numbers of the installation's Vek.egr).
//
// Indices of candidate Laue groups and of the working space group are
// transformed with ImageOfIndex (h' = h R, SymOps.h) only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/util/Matrix3.h"

namespace vek {

// ---------------------------------------------------------------- input
// The reflections the determination works on: read under the identity,
// so that no two measurements are merged.
struct SgDetReflection {
    int h = 0, k = 0, l = 0;
    float F = 0, sigF = 0;
    float E = 0;        // normalised amplitude under the current candidate
    int multiplicity = 1;
};

struct SgDetInputBlock {
    std::vector<SgDetReflection> refl; // 0-based vector of reflections
    float s2Max = 0;                   // largest (sin theta / lambda)^2
    int hklMax[3] = {0, 0, 0};
    void Reset() { *this = SgDetInputBlock{}; }
};
extern SgDetInputBlock SgDetInput;

// Fills SgDetInput from reflections 1..nrefl of Riflessi (indices, F,
// sigma, multiplicity) and the reciprocal metric of CrystalData.
void SgDetLoadFromRiflessi();
// Sets s2Max and hklMax from the reflections of SgDetInput.
void SgDetUpdateLimits();

// Normalisation of SgDetInput under the current space group of
// SymmetryData: sets E of every reflection. false when no E could be
// computed. Replaceable (tests); when none is installed the Wilson plot
// normalises the data whenever the cell content gives expected
// intensities, the shell normalisation otherwise.
using SgDetNormaliserFn = std::function<bool()>;
void SetSgDetNormaliser(SgDetNormaliserFn fn); // empty: the built-in choice
// E^2 = I / (eps <I/eps>) with <I/eps> interpolated between resolution
// shells of equal count (eps from the current space group).
bool NormaliseByShells();
// The data section's Wilson plot (quiet) on a working set made from
// SgDetInput, followed by its E computation and pseudo-translation section
// (which fills PseudoClasses); the program-wide reflection data are put
// back afterwards. Falls back to NormaliseByShells when the cell content
// gives no expected intensity or the plot has no usable range.
bool NormaliseByWilsonPlot();
// Whether the cell content of CrystalData gives expected intensities.
bool SgDetWilsonPlotPossible();

// ---------------------------------------------------------------- state
inline constexpr int kMaxListEntries = 999;
inline constexpr int kListWordsDim = 2000;

struct SgDetStateBlock {
    // Crystal-system codes: 0 triclinic, 1..3 monoclinic unique axis a, b, c,
    // 4 orthorhombic, 5 tetragonal, 6 trigonal/hexagonal, 7 cubic,
    // 8 rhombohedral; 9 after a finished triclinic analysis.
    int msys = 0;
    int ChosenCrystalSystem = 0; // 0 none, else code + 10 (space-group dialog)
    int RadiationKind = 0;       // 2 electron data
    int KnownPhases = 0;         // test runs: set only by an explicit directive
    int InteractiveFlag = 0;     // the markup file is written while positive
    std::string MarkupFileName;  // "<stem>_spg.txt"

    float Completeness = 0, CompletenessThreshold = 50, ResolutionLimit = 0;

    // Candidate Laue groups of the current system.
    int NumLaueClasses = 1;
    Fixed1<std::string, 5> LaueSymbol;   // 16 characters
    Fixed1<int, 5> LaueOpFirst, LaueOpLast, LaueOpCount;
    Fixed1<Mat3i, 24> LaueOperator;      // direct-space rotation R: image h R
    Fixed1<float, 6> ProbL;
    Fixed1<Fixed1<float, 7>, 9> ProbSys;
    int numsysEle = 1, kfin = 1, ProbSysRow = 1;
    Fixed1<float, 6> CellWork, CellEsdWork;

    // R-int of the candidates (X-ray decision).
    Fixed1<float, 5> RintL, MeanEL;
    Fixed1<int, 5> NRefL, NSingleL;

    int iappl = 0;
    float CurrentLaueWeight = 1;
    float s3s2 = 0; // sum n z^3 / (sum n z^2)^(3/2) of the cell content, for the Wilson plot
    int OrthoFLikely = 0;
    bool NoStatistics = false; // the last determination could not run its statistics

    void Reset();
};
extern SgDetStateBlock SgDet;

// Statistics of (class k = 1..13, condition j = 1..8) of one candidate.
template <class T> using ClassCond = Fixed1<Fixed1<T, 8>, 13>;
struct ClassStatsBlock {
    Fixed1<int, 13> ClassRefl, CondCount;
    Fixed1<float, 13> ClassMeanE2, ClassWeightSum;
    ClassCond<float> ViolNum, ViolE2, ViolWE2, ViolW, ViolDE2, ViolMaxE2, ViolMinE2, StrongMeanE2;
    ClassCond<int> StrongCount, StrongCountAlt, ViolNumEle, ObeyNumEle, seenViol, seenObey;
    ClassCond<float> ObeyNum, ObeyE2, ObeyWE2, ObeyW, ObeyDE2, AbsenceRatio, OperatorIndex, PseudoFactor;
    // X-ray and neutron data: violating and obeying reflections observed
    // (I at least 3 sigma(I)), for the lattice-centring mark.
    ClassCond<int> ViolObserved, ObeyObserved;
    void Reset() { *this = ClassStatsBlock{}; }
};
extern ClassStatsBlock ClassStats;

// The extinction-group list: entry f owns words 2f-1 (figure of merit)
// and 2f (code 100 f + 10 s + 1).
struct ExtinctionListBlock {
    int ListWords = 1, ListEntries = 1;
    Fixed1<float, kListWordsDim> ListValue;
    Fixed1<int, kMaxListEntries + 1> ListLattice, ListSymbol, ListLaue;
    std::array<Fixed1<float, kListWordsDim>, 2> PassList; // [pass 0 / 1](word)
    std::array<Fixed1<std::string, kMaxListEntries + 1>, 2> ExtSymbol, ExtLaueText; // [pass](entry)
    std::array<Fixed1<int, kMaxListEntries + 1>, 2> ExtGroup;
    bool overflow = false; // entries refused because the list was full
    void Reset();
};
extern ExtinctionListBlock ExtinctionList;

// Reflection classes that the normalisation's pseudo-translation analysis
// flags (up to 74), in the order of its table: type code 1..74 (the class
// number), figure of merit (<E^2> in the class over <E^2> outside it),
// relative mean E^2 in the class, and the fraction of the scattering power
// that obeys the pseudo-translation (0..1).
struct PseudoClassesBlock {
    int count = 0;
    std::array<int, 74> type{};
    std::array<float, 74> fom{}, meanE2{}, fraction{};
    void Reset() { *this = PseudoClassesBlock{}; }
};
extern PseudoClassesBlock PseudoClasses;

// ---------------------------------------------------------------- routines
// Crystal-system code from the cell (quiet 0 lists the result).
void CrystalSystemFromCell(int& code, int quiet);
// keep 0 recomputes msys from the cell first; then loads the candidates.
void SetLaueCandidates(int quiet, int keep);

// Reads the reflections again under the identity (the caller's reader);
// returns the count, status negative on failure.
using SgDetReaderFn = std::function<int(int& status)>;
void SpgReadReflections(const SgDetReaderFn& reader, int& count, int& status, int& total);
// The determination on SgDetInput.
void SpaceGroupDetermination();
// Name of the determination's markup file for the project's work file:
// the part before the first ".bin" followed by "_spg.txt".
std::string SpgMarkupFileName(std::string_view binFileName);

void ReflectionStatistics(int mode);
void ClassifyReflection(int h, int k, int l, float value, float sigma, float weight, int mode);

void SystematicAbsences(int laueIndex);
void PrintAbsenceTable(int laueIndex, int unit);
float ProbByViolations(int k, int j, float p, float ref);
float ProbTowardHalf(int k, int j, float p);
void SortExtinctionGroups(int request);
// Lowers the pseudo-translation factors of the conditions that a
// pseudo-translation class of the given type imitates.
void ApplyPseudoClass(int type, float w);
void PrintExtinctionGroups();

void MonoclinicUniqueA();
void MonoclinicUniqueB();
void MonoclinicUniqueC();
void ExtinctionProbOrthorhombic();
void ExtinctionProbTetragonal(int laueIndex);
void ExtinctionProbHexagonal(int laueIndex);
void ExtinctionProbCubic(int laueIndex);
void ScrewSubsetCorrection(float& p, float q, int classA, int condA, int classB, int condB);

// Laue-class decision of X-ray and neutron data from R-int on E^2.
void LaueClassDetermination(int mode);
// Laue-class decision of electron data: every Laue system the cell allows,
// R-int on the amplitudes; leaves the ranked rows in ProbSys, numsysEle.
void LaueClassDeterminationEle(int mode);
// Candidates of a Laue-system code held in msys: 0..5 as the crystal
// systems, 6 and 7 tetragonal along a and b, 8 hexagonal, 9 cubic,
// 10 rhombohedral.
void SetLaueSystemCandidates();
// The user's choice among the Laue-class candidates (GUI); -1, -1 when
// nothing was chosen, always so without the main window.
using LaueChooserFn = std::function<void(int numsys, const int* codes, int& system, int& candidate)>;
void SetLaueChooser(LaueChooserFn fn);
// The determination's reflection store for the R-int passes: loaded from
// SgDetInput (one row per reflection, in input order) and released.
void LoadLaueStore();
void ReleaseLaueStore();
// R-int pass of candidate g of the loaded candidate table over values v
// (0-based, one per reflection of SgDetInput); candidate 1 merges the store
// into the unique reflections that the later candidates walk. Sets RintL,
// NRefL, NSingleL of g (RintL and ProbL -99 without data). Loads the store
// when it is not loaded for the current reflections.
void RunCandidatePass(int g, const std::vector<float>& values);

// Twinning tests of tetragonal, trigonal/hexagonal and cubic cells; the
// statistics are listed and kept in TwinResults (nothing is decided).
void TwinningTests();
struct TwinResultsBlock {
    std::vector<float> ShellRatio; // <I^2>/<I>^2 by shell
    float MeanRatio = 0, WholeRatio = 0;
    struct Law {
        int candidate = 0;
        std::string op;
        int general = 0, found = 0, considered = 0;
        float meanH = 0, meanH2 = 0, fraction = 0, uncertainty = 0;
    };
    std::vector<Law> Laws;
    void Reset() { *this = TwinResultsBlock{}; }
};
extern TwinResultsBlock TwinResults;

// Ranked results of the last determination: the extinction symbol text
// (20 characters), its group number and figure of merit, best first.
struct RankedGroup {
    std::string symbol;
    int group = 0;
    float fom = 0;
    int laue = 0;
};
std::vector<RankedGroup> RankedExtinctionGroups(int pass = 0);

// Lattice centrings that the absence table of class h k l marks (X-ray and
// neutron data): a condition with at least kCentringMinViolators violating
// reflections whose absence ratio [E] is at most kCentringRatioLimit and of
// which a fraction observed at 3 sigma at most kCentringObservedShare times
// that of the obeying ones (a pseudo-centring weakens the violators, a
// centring leaves them unobserved); 1 C, 2 A, 3 B, 4 I, 5 F, 6 R obverse,
// 7 R reverse, 8 H, ascending.
inline constexpr float kCentringRatioLimit = 0.15f;
inline constexpr float kCentringMinViolators = 20.0f;
inline constexpr float kCentringObservedShare = 0.25f;
std::vector<int> MarkedCentringConditions();
// When the lattice test marks a centring and the ranking puts a group of
// another lattice first, the best group of the marked lattice moves to the
// top of each ranked list, with a warning in the listing (also when no
// group of that lattice fits, which keeps the ranking).
void PreferMarkedCentring();

} // namespace vek
