// End of a phasing run: the final model is settled, its R value reported
// in the listing, the .log report and the status bar, and its atoms are
// written to the atom-information file (a SHELX instruction file, or a
// CRYSTALS atom file when the run asked for one), with an empty .plt file
// beside it.
//
// The routine reads the shared model and reflection sets directly (Atomi,
// AtomCounts, ZubiModel through LoadCurrentModel, CurrentModelState,
// ReflectionCounts, DataStatusFlags, Riflessi). The switches of the
// phasing procedures and of the run driver, which live in folders this one
// does not link, come in FinalModelRun; the procedures of those folders
// are reached through FinalModelServices (an unset service is skipped).
//
// Use from the graphics section of the run driver:
//
//   FinalModelRun run;            // fill from the phasing and run blocks
//   FinalModelServices services;  // best-trial store, report, display ...
//   WriteFinalModelFiles(status, work, run, services);
//   // copy back run.LsqCycles, run.SizeClassReset (size class and the two
//   // values of the phasing procedures to 0) when they changed
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/model/ModelExport.h"

namespace vek {

struct FinalModelRun {
    // ---- phasing procedures ----
    int32_t LsqCycles = 0;         // in/out: 0 none, -1 automatic, n cycles; -1 after a bias correction
    int32_t FastMode = 0;          // negative after the directive fast
    int32_t BestTrialSwitch = 0;   // 0: the list of stored best trials is reset first
    int32_t KeptPhaseSets = 0;     // phase sets the route kept
    // 0: the current model record is the final model; otherwise (the VLD
    // and MDM routes) without a model the kept phases give it.
    int32_t ModelSourceSwitch = 0;
    int32_t ReflectionsUsed = 0;   // reflections R was computed with
    int32_t Block = 0, Set = 0;    // printed in the least-squares R line
    int32_t RefineCounter1 = 0, RefineCounter2 = 0; // the first after a bias correction, else the second
    int32_t CrystalsSwitch = 0;    // 1: CRYSTALS atom file instead of SHELX
    int32_t P1Expansion = 0;       // 1 while the reflections are held expanded to P1
    // ---- reflection settings ----
    int32_t BiasCorrection = 0;    // 1 after bias, -1 after nobias
    int32_t RunModeSwitch = 0;
    int32_t CandidateCount = 0;    // candidate space groups tried one after the other
    int32_t CurrentCandidate = 0;
    // ---- run driver ----
    int32_t QuietSwitch = 0;
    int32_t SectionStep = 0;       // 1 for the first step of the section program
    std::string ResName;           // .res work-file name (or the crys / shel file), 80 characters
    std::string PltName;           // .plt work-file name, 80 characters
    std::string KnownModelName;    // the model file of the known phases (blank when none): never written over
    ExportIdentity Identity;       // .bin name and job name for the file headers
    int32_t ExportUnit = 31;       // unit of the atom file
    // ---- results ----
    std::string RText;             // 11 characters: " n.a." or 100 R as F10.2 and "%"
    std::string StatusText;        // last text shown in the status bar
    bool CandidateReset = false;   // step 20 ran: size class and the two values of the phasing procedures are 0
};

struct FinalModelServices {
    // StoreBestTrials with modes 10 (reset of the list), 4 (report and
    // trial files) and 2 (the stored trials become model records).
    std::function<void(int mode)> StoreBestTrials;
    // Entries of the list of stored best trials.
    std::function<int()> BestTrialCount;
    // Record of the current model allocated and initialised.
    std::function<void()> InitCurrentModel;
    // The final model rebuilt from the kept phases (prints its own R line).
    std::function<void()> FinalModelFromKeptPhases;
    // Banner of a procedure step in the listing.
    std::function<void(const std::string& name)> WriteRoutineBanner;
    // One line appended to the .log report (blank line for an empty text),
    // with the CPU-time text of the report.
    std::function<void(const std::string& cpuTime, const std::string& line)> AppendReportLine;
    // The two scaling values of the reflection store into the phasing
    // procedures' copies.
    std::function<void()> CopyScalingValues;
    // The 2D structure display re-initialised with its colour scheme.
    std::function<void()> ResetModelDisplay2D;
    // Program-wide status flag shared with the plotting code set to 0.
    std::function<void()> ClearPlotStatusFlag;
};

// status: -1 when there are no coordinates (also set by the reflection
// loader); work is set to 4 (the loader's mode).
void WriteFinalModelFiles(int32_t& status, int32_t& work, FinalModelRun& run, const FinalModelServices& services);

// The name the final model is written under: resName, unless it names the
// same file as knownModel (the model of the known phases, which the run
// must keep); then the name beside it with "_final" before the extension
// ("co110.res" becomes "co110_final.res").
std::string FinalModelFileName(const std::string& resName, const std::string& knownModel);

// The 11-character R text: " n.a." when 100 R <= 0, or when cycles are
// set and R > 9998; else 100 R as F10.2 followed by "%".
std::string FinalRText(float r, int32_t lsqCycles);

} // namespace vek
