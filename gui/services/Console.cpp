// Console boxes on standard error.
#include "gui/services/Console.h"

#include "gui/services/BoundedText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace vek {

namespace {
bool consoleOpen = false;

void WriteConsole(const char* text) {
    std::fflush(stdout);
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void WaitForKey() { (void)std::getchar(); }
} // namespace

bool ConsoleCanWait() { return isatty(STDIN_FILENO) == 1; }

void StopConsoleBox(const char* text, const int* noWait, int /*textLength*/) {
    const bool hidden = noWait && *noWait != 0;
    const bool wait = !hidden && ConsoleCanWait();
    char box[500];
    CopiaStringa(box, sizeof box, "Program Stopped.\n");
    if (text && *text) AppendiStringa(box, sizeof box, text);
    AppendiStringa(box, sizeof box, "\nCheck Output File.\n");
    if (wait) AppendiStringa(box, sizeof box, "Press <Return> to close.\n");
    WriteConsole(box);
    if (wait) WaitForKey();
    std::exit(-1);
}

void PauseConsoleBox(const char* text, const int* noWait) {
    char box[500];
    box[0] = '\0';
    if (text && *text) CopiaStringa(box, sizeof box, text);
    AppendiStringa(box, sizeof box, "\nPress <Return> to continue.");
    const bool wait = !(noWait && *noWait != 0) && ConsoleCanWait();
    // Without a wait nobody ends the line with Return.
    if (!wait) AppendiStringa(box, sizeof box, "\n");
    WriteConsole(box);
    if (wait) WaitForKey();
}

void FatalConsoleBox(const char* message) {
    const std::size_t len = message ? std::strlen(message) : 0;
    std::vector<char> wrapped(len + 50);
    WrapText(wrapped.data(), wrapped.size(), message);
    std::vector<char> box(len + 120);
    ScriviStringa(box.data(), box.size(), "%s%s%s", wrapped.data(), "\nProgram will be terminated.",
                  "\nPress <Enter> to continue\n");
    WriteConsole(box.data());
    if (ConsoleCanWait()) WaitForKey();
    std::exit(-1);
}

void ConsoleControl(const int* operation) {
    if (!operation) return;
    if (*operation == 1) consoleOpen = true;
    else if (*operation == 2) consoleOpen = false;
}

bool ConsoleIsOpen() { return consoleOpen; }

} // namespace vek
