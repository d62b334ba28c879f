// Starting outside programs from an argument vector: never through a shell
// command line, so names from a user's files cannot change the command.
#pragma once

#include <string>
#include <vector>

namespace vek {

// Where the child's standard streams go; an empty path keeps the parent's.
struct ProcessStreams {
    std::string input;
    std::string output; // created or truncated
    std::string error;  // created or truncated; "&1" joins it to output
};

// Runs argv[0] (searched along PATH when it holds no '/') with argv as its
// arguments and waits for it. workdir, when not empty, is the child's
// working directory; the parent's stays where it is. Returns the exit
// status (0-255), 128 + the signal number when a signal ended the child, or
// -1 when the program could not be started (the reason in error).
int RunProcess(const std::vector<std::string>& argv, const std::string& workdir = {},
               const ProcessStreams& streams = {}, std::string* error = nullptr);

// Starts the program without waiting (the child is not watched and leaves
// no zombie). False, with the reason in error, when it cannot be started.
bool StartProcess(const std::vector<std::string>& argv, const std::string& workdir = {},
                  std::string* error = nullptr);

// The web browser: the first entry of $BROWSER (':'-separated), else
// xdg-open found along PATH; empty when neither is known.
std::string BrowserProgram();
// Opens the address in the browser (argument vector: browser, address).
bool OpenUrl(const std::string& address, std::string* error = nullptr);

} // namespace vek
