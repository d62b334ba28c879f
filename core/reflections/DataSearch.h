// The entry through which the workbench's dialogs and the structure-file
// imports load reflection data once the data settings are filled: the
// space-group search (or the check of a given group), the cell content,
// the reading and merging, the number of reflections to phase and the
// reflection summary.
#pragma once

#include <cstdint>
#include <string>

namespace vek {

// What the dialog side tells the entry besides the data settings.
struct DataSearchMarksBlock {
    // The cell content was given with the data (not carried over from an
    // earlier set-up): the nosp switch then leaves the counts as they are.
    int32_t ContentInSection = 0;
    void Reset() { *this = DataSearchMarksBlock{}; }
};
extern DataSearchMarksBlock DataSearchMarks;

// The space-group determination on the reflections read under the
// identity (or, for a check, in the given group), then the choice of one
// space group when none was given; the symmetry data then hold the chosen
// group. format and count as for the reading; scanned: the choice asked
// for the run through the probable space groups, which the repeated data
// sections carry out.
void DetermineAndChooseSpaceGroup(std::string& format, int& count, int& status, bool& scanned);

// format: the reflection format (80 characters, in/out); item: the count
// of accepted reflections of the reading (in/out); npq: receives the
// number of merged (independent) reflections; name, item5, item6: handed
// only to the reading of anomalous data; status: 0 when the data are
// ready, -1 after an error that has been shown.
void DataAndSpaceGroupSearch(std::string& format, int& item, int& npq, std::string& name, int& item5, int& item6,
                             int& status);

// The steps after the reading that the data section shares with this
// entry. The number of reflections to phase from the cell content and the
// symmetry of the group in force.
void SetPhasingCountFromContent();
// The reflection summary: one pass over the data read, or, with generated
// reflections beyond them, a pass over the measured and one over all.
void PrintReadingSummary(bool generated);
// The stored list with the generated reflections (independent: the merged
// count), the FFT grid, the working set that every later procedure refills
// from the list, and the counts saved; status -1 after an error shown.
void StoreAndLoadReflections(int independent, int& status);

} // namespace vek
