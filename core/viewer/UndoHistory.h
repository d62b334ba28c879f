// The run-long undo history of the viewer's model edits: pairs of entries
// (state before, state after) per committed operation, one position.
#pragma once

#include "core/model/ModelRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vek {

// Saved cell content: atomic number, atoms in the cell and symbol per species.
struct ContentEntry {
    int32_t Z = 0, Count = 0;
    std::string Symbol = std::string(4, ' ');
    bool operator==(const ContentEntry&) const = default;
};

struct UndoEntry {
    int32_t Code = 0;
    std::optional<AtomArray> Atoms;          // unset: not saved
    std::optional<BondArray> Bonds;
    std::optional<std::vector<ContentEntry>> Contents;
    int32_t SpeciesCount = 0;
    int32_t Model = 0;
    // With whole atom sets: whether they were a macromolecule, and their
    // structure codes.
    bool Macromolecule = false;
    std::vector<char> StructureCodes;
};

struct UndoHistoryBlock {
    UndoEntry Scratch;
    std::vector<UndoEntry> Entries; // entry i at Entries[i - 1]
    int32_t N = 0, P = 0;
    void Reset() { *this = UndoHistoryBlock{}; }
};
extern UndoHistoryBlock UndoHistory;

// The 17-character operation names, codes 1..33 (blank outside).
std::string OperationName(int code);

// Mode 0: the state before an operation into the scratch entry; mode 1:
// commit the scratch entry and the present state as a new pair.
void RecordUndoState(int code, int mode, int model);
// Mode 0 saves the parts of slot `model` that the code changes into the
// entry; any other mode restores them into the slot the entry names.
void CopyUndoState(int code, int mode, UndoEntry& entry, int model);
void ResizeUndoArray(int n);
void UpdateUndoLabels(int position, int direction);
// -1 Undo, anything else Redo. A step outside 1..N is refused (false).
bool UndoRedoStep(int direction);
// Empties the history and blanks both labels (the core opens the viewer).
void ResetUndoHistory();

} // namespace vek
