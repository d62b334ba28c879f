// The kept best model and its backup: the model that least squares, peak
// interpretation and the phasing procedures return to. The atoms live in
// Atomi's kept and backup arrays:
//   kept:   AtKeptPosition, AtKeptColumn34 (codes), AtKeptColumn35 (label
//           numbers), AtKeptColumn36 (B), AtKeptLabel, bonds AtBondColumn15;
//   backup: AtBackupPosition, AtBackupColumn39, 40, 41, AtBackupLabel,
//           bonds AtBondColumn16.
#pragma once

#include <array>
#include <cstdint>

namespace vek {

struct KeptFigures {
    // R, two further refinement figures, trial number, the caller's value
    // and two refinement counters (the integers held as reals).
    std::array<float, 7> Reals{};
    int32_t Count = 0;
    std::array<float, 9> ViewMatrix{};
};

struct KeptModelBlock {
    KeptFigures Kept;   // KeptModel (its count is also AtomCounts.KeptAtomCount)
    KeptFigures Backup; // KeptModelBackup
    void Reset() { *this = KeptModelBlock{}; }
};
extern KeptModelBlock KeptModel;

// Mode 1: working model -> kept model (with its bonds when value is 1).
// Other modes: kept model -> working model; value returned.
void SaveModelFigures(int32_t mode, int32_t& value);
// Mode 1: kept model -> backup (flag 30). Other modes: backup -> kept model.
void KeepModelFigures(int32_t mode);
// The backup's atoms into the comparison (previous) list; its count, and
// the kept model's trial number and value.
void FetchBackupModel(int32_t& count, int32_t& trial, int32_t& value);

} // namespace vek
