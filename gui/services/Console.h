// Console boxes: the fatal stops and the notice that need no window. On
// this platform the console is standard error; a box waits for Return only
// when standard input is a terminal (and, for the stops that honour it,
// when the run is not hidden).
#pragma once

namespace vek {

// "Program Stopped.\n", the text, "\nCheck Output File.\n" and, when the
// box waits, "Press <Return> to close.\n" (500 bytes at most); exits with
// status -1 (255). noWait: the run is hidden.
[[noreturn]] void StopConsoleBox(const char* text, const int* noWait, int textLength = 0);
// The text and "\nPress <Return> to continue."; waits unless noWait is set
// or standard input is not a terminal; returns.
void PauseConsoleBox(const char* text, const int* noWait);
// The message wrapped at 40 columns, "\nProgram will be terminated." and
// "\nPress <Enter> to continue\n"; waits (at a terminal) and exits with -1.
[[noreturn]] void FatalConsoleBox(const char* message);
// 1 opens the console, 2 closes it; on this platform standard error is
// always there, so only the state is kept.
void ConsoleControl(const int* operation);
bool ConsoleIsOpen();

// Whether a console box may wait for a key: standard input is a terminal.
bool ConsoleCanWait();

} // namespace vek
