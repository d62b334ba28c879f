// Messages, console lines and the launcher's status file of the run driver.
#pragma once

#include <string>
#include <string_view>

namespace vek {

// The message routine (boxed into the listing, a dialog with the window up);
// returns the answer (1 OK or Yes).
int ShowRunMessage(std::string_view title, std::string_view text, int kind);

// One line on the console (standard output).
void ConsoleLine(std::string_view text);

// The per-user configuration directory: the one the entry handed over in
// RunPaths, else $VEKCFGDIR, else $HOME/.qandor followed by the machine name.
std::string ConfigDirectoryPath();

// Writes the launcher's status line "state count" into qandor1.lock in the
// configuration directory (whole file written, then renamed into place), then
// looks for the project's stop file (the .bin name with "stop" in place of
// "bin"); when it is there it is deleted and stopFound is 1.
void UpdateJobLock(int state, int count, int& stopFound);
inline void UpdateJobLock(int state, int count) {
    int s = 0;
    UpdateJobLock(state, count, s);
}
// The status file's path.
std::string JobLockPath();

// Writes contents to path through a temporary file in the same directory
// and a rename; false (and path untouched) on failure.
bool WriteFileAtomically(const std::string& path, std::string_view contents);

} // namespace vek
