// Running the scripts written for outside programs and starting the viewer
// program. Every child starts from an argument vector: names that come
// from a user's files are never read by a shell.
#pragma once

#include <string>
#include <vector>

namespace vek {

// Makes the script executable (0700) and runs it to its end in its own
// directory; the program's working directory does not change. A script
// without a "#!" line is run by /bin/sh. Returns the exit status, or -1
// when it could not be started ("Error spawning file: %s" is logged).
int RunScript(const char* path);
// Owner read, write and execute (0700); 0 or -1.
int MakeExecutable(const char* path);
// With the main window built, starts "<ProgramDirectory>/ovix" with the
// arguments made from the texts and returns at once. A text whose first
// non-blank character is '-' is an option text (split by SplitOptions);
// any other non-blank text is a file name, made absolute. Blank texts are
// skipped. A start failure is shown in an error box.
void StartViewer(const char* const* texts, int n);
// Splits an option text into arguments, appends them and returns their
// number: a '-' outside quotes (and not right after a starting dash)
// begins a new argument, double quotes group and are dropped.
int SplitOptions(const char* text, std::vector<std::string>& arguments);
// Starts the program with the arguments without waiting: 0, or -1 with the
// error text filled.
int SpawnCommand(const std::string& program, const std::vector<std::string>& arguments, std::string* errorText);

} // namespace vek
