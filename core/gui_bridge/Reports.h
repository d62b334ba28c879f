// Reports the main window shows on request: the core writes or names the
// file, the window's viewer shows it.
#pragma once

#include <string>

namespace vek {

struct ReportHooksBlock {
    // Shows a report file (title, file name, mode: 1 HTML report, -1 the
    // comparison window, others the text viewer; 5 without Save As). Null:
    // nothing is shown.
    int (*ShowResultFile)(const char* title, const char* fileName, int mode) = nullptr;
    void Reset() { *this = ReportHooksBlock{}; }
};
extern ReportHooksBlock ReportHooks;

// The tables of the current results that report 6 shows (the tables
// report leaves them here).
extern std::string ResultTablesText;

// The report of a code, written into the scratch file "tmp.tmp" and shown
// in a text window: 1 the summary of the project's log ("<bin stem>.log",
// written first when the run has not), 4 the refinement conditions and
// the atoms' conditions (after the ghost-atom check), 5 the run's output
// file itself, 6 the tables of the current results ("No tables are
// possible !!!" when there are none), 8 and 9 the short and long distances
// of every atom of the model. Without an output file nothing is
// available yet; 1 and 4 need reflections. 0 when shown, negative otherwise (other codes are not
// available in this build).
int ShowReport(int code);
// The text of the log page on the unit: markup dropped, character
// references read, line ends where the page ends its lines, no run of
// blank lines.
void WriteLogSummary(int unit, const std::string& logName);

} // namespace vek
