// The best-trial store: the best few trial models of a phasing run, each
// as a complete model slot (atoms, bonds, ten figures), and the list of
// kept trials that the final report, the GUI and the project file work on.
//
// Figures of a trial record (values 1..10 of its slot):
//   1 R% (100 x R)      2 atoms of the reference structure
//   3 model atoms used in that comparison  4 matches  5 mean match distance (Å)
//   6 mean phase error against the known phases (degrees)
//   7 trial number      8 candidate space-group number (0 without candidates)
//   9 kind: 1 SHELX files, 2 PDB files, 3 annealing solutions   10 reserved
#pragma once

#include "core/model/ModelSlots.h"
#include "core/model/RecordIo.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vek {

struct BestTrialsBlock {
    static constexpr int KeySlots = 20;
    ModelSlotArray BestTrialStore;  // best trials of the running procedure
    ModelSlotArray TrialList;       // kept trials: report, GUI, project file
    int32_t TrialCount = 0;         // records in use (store for mode 1, list for modes 2-9)
    int32_t BestTrialCapacity = 0;  // trials to keep; 0: the store does nothing
    // Per store slot: R key (R x 10000, rounded half away from zero) and atom count.
    std::array<std::array<int32_t, 2>, KeySlots> TrialKeys{};
    std::string TrialFileExtension = "res"; // "res", "pdb" or "cif"
    int32_t LastStoredTrial = 0;
    int32_t TrialLoadedFlag = 0;    // 1 once a kept trial became the current model (mode 6)
    // The project's .bin name (80 characters) the trial file names are made
    // from; the project file sets it when it writes or reads the project.
    std::string ProjectBinName = std::string(80, ' ');
    void Reset() { *this = BestTrialsBlock{}; }
};
extern BestTrialsBlock BestTrials;

// Figures of the current trial that a mode-1 offer copies into the record
// besides R (CurrentModelState.ModelRFactor) and the trial number
// (CurrentModelState.ModelTrialNumber): the last comparison with the
// reference structure, the last mean phase error and the candidate space
// group being tried. All 0 unless a reference or candidates are known.
struct CurrentTrialFiguresBlock {
    int32_t ReferenceAtoms = 0, ReferenceAtomsUsed = 0, ReferenceMatches = 0;
    float ReferenceMeanDistance = 0;
    float PhaseError = 0;
    int32_t CandidateSpaceGroup = 0;        // number of the candidate in force; 0 none
    std::vector<std::string> CandidateNames; // 16-character names of the candidates, 1..n
    void Reset() { *this = CurrentTrialFiguresBlock{}; }
};
extern CurrentTrialFiguresBlock CurrentTrialFigures;

// Settings and services of the report of the best trials (mode 4). The
// phasing driver sets the switches from its directives; the writers of the
// coordinate files live in the structure-model folder and are installed by
// the run driver (an unset service is reported in the listing).
struct BestTrialReportBlock {
    int32_t ShelxOutput = 1;      // 1 SHELX trial files, 0 PDB files
    int32_t CrystalsOutput = 0;   // 1: each trial also to the CRYSTALS-style file
    std::string CrystalsFileName = std::string(80, ' '); // the .res work-file name, or the crys / shel file
    int32_t TestMode = 0;         // a reference structure is known
    int32_t KnownPhases = 0;      // reference phases were read with the data
    int32_t CandidateCount = 0;   // candidate space groups tried
    int32_t DisplaySwitch = 0;    // 1 with the graphics output on
    int32_t DisplayLevel = 0;
    int32_t CoordinateUnit = 31;  // unit of the trial files
    // Results: the last structure file written (256 characters) and the
    // centre (mean x, y, z of the atoms with a species) of the best model.
    std::string LastWrittenFile = std::string(256, ' ');
    std::array<float, 3> BestModelCentre{};

    // Working reflection arrays reloaded (mode 4 of the loader).
    std::function<void()> ReloadReflections;
    // The current model written on the open unit: SHELX instruction file
    // (kind 1) or PDB file (kind 2) of the trial number.
    std::function<void(int unit, int kind, int32_t trial)> WriteTrialFile;
    // The current model written as a CRYSTALS-style file on the open unit.
    std::function<void(int unit)> WriteCrystalsFile;
    // Mean phase error of the current atoms against the known phases
    // (degrees); unset: the figure the trial was kept with stands.
    std::function<float()> TrialPhaseError;
    // Comparison with the reference structure: atoms published, used,
    // found, mean distance; unset: the trial's own figures stand.
    std::function<void(std::array<float, 4>& figures)> CompareWithReference;
    // "Final coordinates stored in <file>" for the graphics message panel;
    // best is true for the first (best) trial only.
    std::function<void(const std::string& text, bool best)> AnnounceFile;
    void Reset() { *this = BestTrialReportBlock{}; }
};
extern BestTrialReportBlock BestTrialReport;

// The project file's unit for modes 7 and 8: the project file binds its
// record sink or source here for the duration of the call.
struct ProjectRecordUnitBlock {
    RecordSink* Sink = nullptr;
    RecordSource* Source = nullptr;
};
extern ProjectRecordUnitBlock ProjectRecordUnit;

// Entry of the GUI's list of kept trials: a 256-character blank-padded
// text (the trial file name, ";" and the candidate space group when there
// is one, then a NUL) and the count of characters before the NUL.
struct TrialListEntry {
    std::string Text = std::string(256, ' ');
    int32_t Length = 0;
};

// Modes:
//  0 (re)sizes the store to BestTrialCapacity, TrialCount 0, keys cleared
//  1 offers the current model as a best trial
//  2 loads the best kept trial as the current model and adds it as the
//    next model record
//  3 loads the kept trial whose trial number is arg
//  4 report of the best trials (sorted by R, best first) and their
//    coordinate files (BestTrialReport)
//  5 fills the GUI's list (trial numbers, R%, entries)
//  6 loads record arg of the list and sets TrialLoadedFlag
//  7 writes the list to the project file (ProjectRecordUnit.Sink)
//  8 reads it back (ProjectRecordUnit.Source)
//  9 shows record arg in the viewer
// 10 appends the store to the list
// With BestTrialCapacity 0 every mode returns at once. status (when
// given): 0, or -1 when the mode could not do its work (the reason is in
// the listing).
void StoreBestTrials(int32_t mode, int32_t arg, std::vector<int32_t>* numbers = nullptr, std::vector<float>* rPercent = nullptr,
                     std::vector<TrialListEntry>* entries = nullptr, int32_t* status = nullptr);
// Mode 1 of StoreBestTrials.
void StoreCurrentTrial();

// What mode 1 offers the store: the current model (atoms, bonds, its R%,
// reference figures and trial number as values), its trial and its key
// (the R key and the atom count; an offer with a key the store holds is
// the same model again).
struct BestTrialOffer {
    ViewerModelSlot Slot;
    int32_t Trial = 0;
    std::array<int32_t, 2> Key{};
};
BestTrialOffer CurrentModelOffer();
// The offer taken into the store as mode 1 takes the current model: a
// model of the last stored trial replaces that trial's record when its R
// is not higher, a full store gives up its worst record for a better one.
void OfferModelSlot(const BestTrialOffer& offer);
// Told of every offer of mode 1 before the store takes it (the trial
// processes of a trial loop send their offers back to the loop).
struct BestTrialOfferHooksBlock {
    std::function<void(const BestTrialOffer&)> Record;
    void Reset() { *this = BestTrialOfferHooksBlock{}; }
};
extern BestTrialOfferHooksBlock BestTrialOfferHooks;
int32_t BestTrialCount();
// Mode 9 for trial n.
void ShowBestTrialInViewer(int32_t n);
// The annealing solutions become the kept trials (kind 3, trial number the
// whole part of their fifth value, files "cif").
void TakeAnnealingTrials(const ModelSlotArray& solutions);

// The trial file name of a record: form 1 (kinds 1 and 2), with every "/"
// of the candidate space-group name turned into "_over_" when overSlash is
// set (the project name's directories are kept); form 2 the "_best" name
// of annealing solutions.
std::string TrialFileName(const ViewerModelSlot& record, int kind, bool overSlash);

// The current model (atoms 1..AtomCount of the shared atom arrays, every
// occupancy 1.0) and its bonds (the shared bond list without deleted
// bonds; length from the cell, tolerance 0.3).
void PackCurrentAtoms(SlotAtomArray& atoms);
void PackCurrentBonds(const SlotAtomArray& atoms, SlotBondArray& bonds);
// The atoms become the shared atom arrays and the current atom count.
void UnpackCurrentAtoms(const SlotAtomArray& atoms);

} // namespace vek
