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

} // namespace vek
