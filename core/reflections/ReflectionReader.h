// Reading of measured reflections from a formatted, guessed-format or
// free-format text file into the reflection work file: index
// transformation, end markers, value and sigma rules, systematic
// absences, resolution limits and the conversion of squared amplitudes.
#pragma once

#include <string>

namespace vek {

// The format of a file from its first data line (lines beginning with '>'
// are comments); sets DataSettings.SigmaState to 1 (five fields) or 0.
// "(3i4,2f8.2)" when the file cannot be read.
std::string GuessReflectionFormat(const std::string& fileName);

// Reads DataSettings.ReflectionFileName with the format (80 characters,
// replaced by the guessed one when FormatGuess is set). count grows by the
// accepted reflections; status -1 after a reported error. mode 1 skips
// the systematic-absence test.
void ReadReflectionFile(std::string& format, int& count, int& status, int mode);

} // namespace vek
