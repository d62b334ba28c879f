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

// The report of a code: 5 the run's output file; 4 the least-squares
// information (refused without reflections); 6 the tables of the current
// results, written into "tmp.tmp" ("No tables are possible !!!" when there
// are none). 0 when shown, negative when there is nothing to show or the
// report is not available in this build.
int ShowReport(int code);

} // namespace vek
