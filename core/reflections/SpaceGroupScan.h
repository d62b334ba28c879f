// The scan of the most probable space groups (the run's stored directives
// repeated once per candidate, each copy with its own SpaceGroup line) and
// the offer of candidate crystal systems and Laue classes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vek {

// The run's stored program as the scan rewrites it: per section its code
// and the number of its lines (code 7 is %end), and the stored lines in
// section order. Entries are 0-based here; the run driver copies its own
// tables in and out and, after a scan, steps its section loop back by one
// section and resets its line index.
struct StoredDirectives {
    std::vector<int32_t> codes;
    std::vector<int32_t> counts;
    std::vector<std::string> lines;
    std::size_t sectionCapacity = 200;
    std::size_t lineCapacity = 100;
};

// Prints the selected result line (Laue class; extinction group; figure of
// merit) and the candidate space groups of lines first+1.. (lines that
// begin with "Laue" are skipped and lower the count last - first), for
// each of the two selection flags that is set. Rewrites the stored lines
// that contain " scan" as "SpaceGroup <first candidate>" and, with two or
// more candidates, appends one copy of the program per further candidate
// with every line containing "spac" replaced by "SpaceGroup <candidate>".
// results is 1-based (results[0] unused). Returns the number of
// candidates. A program that would not fit the tables gets only the
// copies that fit, with a message.
int ScanProbableSpaceGroups(bool flag1, bool flag2, int selected, int first, int last,
                            const std::vector<std::string>& results, StoredDirectives& program);

// The crystal-system dialog of the main window: cell constants, the
// crystal system deduced from the cell and the candidate rows (system,
// Laue class, probability); answers the chosen row, 0 for "Automatic" or
// Cancel.
struct CrystalSystemRow {
    std::string system, laueClass, probability;
};
using CrystalSystemDialogFn = std::function<int(const std::array<float, 6>& cell, int systemFromCell,
                                                const std::vector<CrystalSystemRow>& rows)>;
void SetCrystalSystemDialog(CrystalSystemDialogFn fn);

// The 12-character name of crystal system index s (0..10).
std::string CrystalSystemName(int s);

// Offers the Laue classes of n crystal systems (their indices, per system
// up to nine class names and probabilities) above probability 0.01, most
// probable first (at most 15 rows). knownModel > 0 lists every class with
// its probability. With a dialog installed and spaceGroupCode below 10 the
// user's row gives the system position (1..n) and Laue class (1..);
// otherwise both are -1. candidateLines receives the rows as written in
// the candidate table.
void ListCrystalSystemChoices(int n, const std::vector<int>& systems, const std::vector<std::vector<std::string>>& laueNames,
                              const std::vector<std::vector<float>>& probabilities, int knownModel, int spaceGroupCode,
                              const std::array<float, 6>& cell, int systemFromCell, int& systemPosition, int& laueClass,
                              std::vector<std::string>* candidateLines = nullptr);

} // namespace vek
