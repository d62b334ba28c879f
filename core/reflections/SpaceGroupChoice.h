// The choice of one space group after the automatic determination: the
// installation's extinction-group file (Vek.egr) lists the space groups
// that each of the 217 extinction groups admits; the ranked extinction
// groups become candidate lines, and the best group's first space group
// is taken (runs without the main window) or the user picks one in the
// space-group dialog.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/reflections/SpaceGroupScan.h"

namespace vek {

inline constexpr int kChoiceTableLines = 1000;
inline constexpr int kChoiceLineLength = 60;
inline constexpr int kLastExtinctionGroup = 217;

// The choice table: lines 1..L the content lines of the file, L+1..L+m
// the candidate lines, L+m+1 the symbol the dialog writes. Every line is
// its text, one NUL and blanks (60 characters; a text of 60 or more is cut
// and has no NUL).
struct SpaceGroupChoiceTable {
    std::vector<std::string> lines;                 // 1-based: lines[0] unused
    std::array<int, kChoiceTableLines> first{}, last{}; // by extinction group (index = group)
    int fileLines = 0;                              // L
    int candidates = 0;                             // m
    std::array<int, kChoiceTableLines> candFirst{}, candLast{}; // by candidate 1..m
    int perLaue[2] = {0, 0};                        // n_1, n_2
    std::string& Line(int i) { return lines.at(static_cast<std::size_t>(i)); }
    const std::string& Line(int i) const { return lines.at(static_cast<std::size_t>(i)); }
    // The text of line i up to its NUL or last non-blank character.
    std::string Text(int i) const;
    void Reset();
};

// Stores text as a table line (60 characters, NUL after the text).
std::string ChoiceTableLine(std::string_view text);

// Reads the extinction-group file into table lines 1..L with the ranges of
// every group. false with a message naming the file and line when the file
// is missing, ends before group 217, numbers a group outside 1..999 or
// holds more lines than the table.
bool ReadExtinctionGroupFile(const std::string& path, SpaceGroupChoiceTable& table, std::string& error);

// The space groups of one Laue class within the block first..last of an
// extinction group: lines heading+1..last, heading being the "Laue" line
// of that class. A block without a heading of the class gives the whole
// block (heading is the block's opening "Laue" line, or first - 1).
struct LaueClassLines {
    int heading = 0, last = 0;
};
LaueClassLines SpaceGroupsOfLaueClass(const SpaceGroupChoiceTable& table, int first, int last, std::string_view laue);

// Path of the extinction-group file: the one set here (the run driver sets
// the installation's), else Vek.egr in the installation data directory.
void SetExtinctionGroupFilePath(std::string path);
std::string ExtinctionGroupFilePath();

// The space-group dialog of the main window: it reads the table (the
// candidate lines and the ranges), writes the chosen or typed symbol into
// line L+n1+n2+1 and answers r: -1 the user stops the run, 0 a typed
// symbol, r >= 1 candidate r. Without one installed the choice is made as
// in a run without the window.
using SpaceGroupDialogFn = std::function<int(SpaceGroupChoiceTable& table, const std::string& reportFile)>;
void SetSpaceGroupDialog(SpaceGroupDialogFn fn);

// The run's stored program for the scan of the probable space groups: get
// copies it out (false when there is none), put copies the rewritten
// program back and steps the section loop back by one section, so that the
// data section runs again with its first candidate. The run driver
// installs both; without them the scan is refused with a message.
struct StoredProgramAccess {
    std::function<bool(StoredDirectives&)> get;
    std::function<void(const StoredDirectives&)> put;
};
void SetStoredProgramAccess(StoredProgramAccess access);

struct SpaceGroupChoiceBlock {
    std::string SpareSymbol = std::string(16, ' '); // the chosen symbol, 16 characters
    std::string ReportFile;                         // "<stem>_spg.txt" of runs with the window
    SpaceGroupChoiceTable Table;                    // the table of the last choice
    int ScanCount = 0;                              // space groups the last scan repeats the program for
    void Reset() { *this = SpaceGroupChoiceBlock{}; }
};
extern SpaceGroupChoiceBlock SpaceGroupChoice;

// Turns the ranked extinction groups of the last determination into one
// space group (SpaceGroupChoice.SpareSymbol). state: the determination's
// state word (9 becomes 0). status 0 after a choice; -1 when the user
// stopped the run in the dialog or no choice was possible (with a message).
// After a choice DataSettings.SpaceGroupCode is -1 and the check flag 0.
// With the scan request (DataSettings.SpaceGroupScan) the stored program is
// rewritten for the space groups of the best extinction group instead.
void ChooseSpaceGroup(int& state, int& status);

} // namespace vek
