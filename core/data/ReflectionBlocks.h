// The program-wide words that size and select the reflection array sets:
// ReflectionStoreSize, ReflectionCounts (144 words, saved with the project
// and backed up word for word), the data state of the store, the counts
// backup, and the data-status flags.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace vek {

struct ReflectionStoreSizeBlock {
    // 1 workbench, 2 protein program, 5 viewer program. A density-modification
    // step of the workbench sets 2 for the length of one call.
    int32_t ProgramKind = 1;
    // Reflections the store and the stored list must hold; set by callers
    // before they ask for the arrays.
    int32_t nreflDim = 0;
    // Data columns beyond the native one: one per derivative data set, 1 for
    // twinned data.
    int32_t ExtraColumnCount = 0;
    void Reset() { *this = ReflectionStoreSizeBlock{}; }
};
extern ReflectionStoreSizeBlock ReflectionStoreSize;

// 144 four-byte words. The named fields lie at the word given in the
// comment; the other words hold settings of other procedures and are
// addressed by number through Word()/SetWord().
struct ReflectionCountsBlock {
    int32_t NStored = 0;          // 1: entries of the stored list
    int32_t nrefl = 0;            // 2: reflections of the current working set
    int32_t nUnobserved = 0;      // 3: below the observation threshold
    int32_t nRejected = 0;        // 4
    float ObservationThreshold = 0; // 5: in sigma units
    int32_t NPhasing = 0;         // 6: strongest reflections used by the phasing
    int32_t NWeak = 0;            // 7: weakest reflections whose codes the loader keeps
    int32_t nObserved = 0;        // 8: measured reflections without the added ones
    int32_t HklMax[3] = {0, 0, 0}; // 9-11: largest |h|, |k|, |l|
    int32_t DerivativeRecordSwitch = 0; // 12: project file carries the derivative record
    int32_t PhasesPresent = 0;    // 13: the reflection file carries phases
    float WilsonB = 0;            // 14: overall B (Å²)
    float WilsonK = 0;            // 15: absolute scale; negative while not determined
    float FSelect = 0;            // 16
    int32_t AmplitudeKind = 0;    // 17: 1 |F|, 2 F²
    int32_t SigmaState = 0;       // 18
    int32_t RadiationKind = 0;    // 19: 0 X-ray, 1 neutron, 2 electron
    int32_t KeyConstants[4] = {0, 0, 0, 0}; // 20-23: radices of the index key
    int32_t P1Request = 0;        // 24
    int32_t DerivativeKind = 0;   // 25: 0 native, 1 anomalous, 2 derivative data
    float ResolutionLimit = 0;    // 26: d (Å)
    int32_t numbgen = 0;          // 27: generated reflections appended to the list
    int32_t SizeClass = 0;        // 28: 1 xs, 2 s, 3 m, 4 l, 5 xl, 6 xxl, 7 huge
    int32_t NAdded = 0;           // 29: reflections added to the measured ones
    int32_t TwinFlag = 0;         // 30: 1 when the data are declared twinned
    int32_t DataSetCount = 0;     // 31: native plus derivatives or wavelengths
    int32_t BinCount = 0;         // 32: bins of the equal-count fits
    uint32_t Other[112] = {};     // 33-144

    static constexpr int WordCount = 144;
    // Word k (1..144), bit for bit.
    uint32_t Word(int k) const {
        uint32_t w;
        std::memcpy(&w, reinterpret_cast<const unsigned char*>(this) + 4 * (k - 1), 4);
        return w;
    }
    void SetWord(int k, uint32_t w) { std::memcpy(reinterpret_cast<unsigned char*>(this) + 4 * (k - 1), &w, 4); }
    void Reset() { *this = ReflectionCountsBlock{}; }
};
static_assert(sizeof(ReflectionCountsBlock) == 4 * ReflectionCountsBlock::WordCount);
extern ReflectionCountsBlock ReflectionCounts;

// 0 no reflection data set up, 1 reflections read (the store must be set
// up), 2 the store is allocated and initialised.
extern int32_t ReflectionDataState;

// The four reflection-limit words the reflection reader keeps beside the
// counts (copied bit for bit by the backup).
struct ReflectionLimitsBlock {
    std::array<uint32_t, 4> Words{};
    void Reset() { *this = ReflectionLimitsBlock{}; }
};
extern ReflectionLimitsBlock ReflectionLimits;

// Switches of the data section read by the column copies.
struct ReflectionSwitchesBlock {
    int32_t ExtensionSwitch = 0;  // 1: added reflections take Fcalc as observed value
    int32_t CalculatedData = 0;   // 1: the data section works on calculated data
    int32_t PreviousThreshold = 0; // threshold of the last restore, for the least-squares driver
    void Reset() { *this = ReflectionSwitchesBlock{}; }
};
extern ReflectionSwitchesBlock ReflectionSwitches;

// Backup of the counts: 106 words, saved whole in the project file.
//   1, 2      counts words 1, 2
//   3         counts word 8
//   4..7      counts words 3..6
//   8         counts word 142
//   9         counts word 7
//   10..82    counts words 9..81
//   83        not used
//   84..102   counts words 83..101
//   103..106  the four reflection-limit words
struct ReflectionCountsBackupBlock {
    static constexpr int WordCount = 106;
    std::array<uint32_t, WordCount> Words{};
    uint32_t& Word(int k) { return Words[static_cast<std::size_t>(k - 1)]; }
    uint32_t Word(int k) const { return Words[static_cast<std::size_t>(k - 1)]; }
    void Reset() { *this = ReflectionCountsBackupBlock{}; }
};
extern ReflectionCountsBackupBlock ReflectionCountsBackup;

// Backup word that holds counts word k (0 for word 82 and words beyond
// 101 other than 142).
int BackupWordOfCountsWord(int k);

void SaveReflectionCounts();
void RestoreReflectionCounts();
// Restores, then classifies reflections 1..NStored of the stored list as
// observed (0) or unobserved (1) against the threshold n (sigma units);
// rejected ones (negative status) stay as they are.
void RestoreReflectionSetup(int32_t n);

// Table of 100 flags (1-based) that record which kinds of data are present.
struct DataStatusFlagsBlock {
    static constexpr int Count = 100;
    std::array<int32_t, Count> Flags{};
    int32_t& operator()(int i) { return Flags[static_cast<std::size_t>(i - 1)]; }
    int32_t operator()(int i) const { return Flags[static_cast<std::size_t>(i - 1)]; }
    void Reset() { *this = DataStatusFlagsBlock{}; }
};
extern DataStatusFlagsBlock DataStatusFlags;

// Flag indexes set by the data modules.
enum DataStatusFlag : int {
    FlagCell = 1, FlagSymmetry = 2, FlagSpecies = 3, FlagWeighting = 4, FlagModelAtoms = 5,
    FlagReflections = 6, FlagAtomGroups = 13, FlagCurrentModel = 15, FlagKeptInitialPhases = 16,
    FlagKeptFinalPhases = 17, FlagPseudoTranslation = 19, FlagKeptModelBackup = 30,
    FlagModelAdded = 32, FlagSubstructure = 34, FlagTestModels = 45, FlagRefinement = 62,
    FlagReflectionLimits = 68,
};

void ClearStatusFlag(int32_t index);
void SetStatusFlag(int32_t index);
// Mode 1 sets the test-model flag (45); other modes do nothing.
void SetTestModelFlag(int32_t mode);

// The fifteen pseudo-translation words the normalisation leaves in its
// program-wide data, in the order of the kept block (three single words,
// then twelve consecutive ones).
struct PseudoTranslationBlock {
    std::array<uint32_t, 15> Words{};
    void Reset() { *this = PseudoTranslationBlock{}; }
};
extern PseudoTranslationBlock PseudoTranslation;

// Mode 0 clears the kept words 1-15, mode 1 keeps the pseudo-translation
// words and the value, other modes give them back; every mode sets flag 19.
void KeepPseudoTranslation(int32_t mode, int32_t& value);

// Options of the phasing run that the data modules read or write.
struct SolveOptionsBlock {
    int32_t KeptSolutionCount = 0; // kept final phase sets
    int32_t VldRun = 0;            // 1 while a VLD run is going on
    int32_t PattersonRoute = 0;    // non-zero: the Patterson route was chosen
    int32_t MdmRoute = 0;          // non-zero: the MDM procedure was chosen
    int32_t MdmLine = 0;           // 1: the directives file holds an mdm line
    // Trials the VLD and MDM procedures ran in this session (the next run
    // starts after them), and the trials of their last run.
    int32_t VldTrialsDone = 0;
    int32_t VldTrialsRun = 0;
    // 1: the map of each least-squares pass is compared with the reference
    // map, and the pass takes every stored reflection (test mode).
    int32_t CcMapCheck = 0;
    void Reset() { *this = SolveOptionsBlock{}; }
};
extern SolveOptionsBlock SolveOptions;

// Resets every block of this header.
void ResetReflectionBlocks();

} // namespace vek
