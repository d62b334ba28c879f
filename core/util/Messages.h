// Messages of the core: the one message routine with its listing box, the
// message kinds, status and progress, the console notices and the fatal
// stop.
//
// The GUI side of these services (dialogs, timed notices, the progress and
// status bars, console boxes) lives in the GUI library, which installs its
// functions in GuiHooks at start-up. Every hook is null by default: in a
// batch run, and in every core test, the core side writes the listing and
// nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vek {

struct MessageKindsBlock {
    int MsgInfo = 1, MsgOkCancel = 2, MsgOkCancel2 = 3, MsgYesNo = 4, MsgYesNo2 = 5;
    int MsgWarning = 7, MsgError = 8, MsgFatal = 9;
    void Reset() { *this = MessageKindsBlock{}; }
};
extern MessageKindsBlock MessageKinds;

// Shared message texts, fixed length and blank-padded.
inline constexpr int MessageTextLength = 780;
inline constexpr int ShortTextLength = 128;
extern std::string MessageText; // the message being shown (780 characters)
extern std::string ShortText;   // work text; titles of messages (128 characters)
// Restores both texts to blanks of their declared lengths.
void ResetMessageTexts();

// Text of the core's save dialogs (256 characters): the GUI's save-file
// chooser starts from it and writes the chosen name into it.
inline constexpr int SaveFileNameLength = 256;
extern std::string SaveFileName;

// Functions of the GUI side that the core calls. Texts are NUL-terminated.
// The GUI library fills these in; null means "not in this run".
struct GuiHooksBlock {
    // Modal dialog for a message of the given kind (MessageKinds); returns
    // the answer (1 OK/Yes, 2 Cancel/No for questions, else the dialog's
    // response code).
    int32_t (*MessageDialogBridge)(const char* title, const char* text, int32_t kind) = nullptr;
    // Self-closing notice; returns when it has closed.
    void (*TimedNotice)(const char* title, const char* text, int32_t kind, int32_t milliseconds) = nullptr;
    // Progress and status bar: op 1 fraction i/n, 2 show at 0, 3 hide,
    // 4 status text (the 257-byte buffer), other nothing. Returns 0.
    int32_t (*ProgressService)(int32_t op, int32_t i, int32_t n, const char* text) = nullptr;
    // Fatal console stop; must not return. Without it FatalStop writes its
    // box on standard error.
    void (*StopConsoleBox)(const char* text, int32_t noWait) = nullptr;
    // Console notice; returns. Without it the notice goes to standard error.
    void (*PauseConsoleBox)(const char* text, int32_t noWait) = nullptr;
    // 1 opens a console (80 x 24), 2 closes it.
    void (*ConsoleControl)(int32_t op) = nullptr;
    // Repaints the graphics area from its offscreen surface.
    int32_t (*InvalidatePlotWindow)() = nullptr;
    // Saves the graphics area as a PNG file.
    void (*WritePlotPng)(const char* name) = nullptr;
    // The character of a GDK key value as NUL-terminated UTF-8 in the
    // buffer (at most capacity bytes with the NUL); returns its byte count.
    int (*KeyvalToUtf8)(const unsigned* keyval, char* buffer, std::size_t capacity) = nullptr;
    void Reset() { *this = GuiHooksBlock{}; }
};
extern GuiHooksBlock GuiHooks;

// The character of a GDK key value as UTF-8 (at most 6 bytes) at the start
// of the text, blank-padded, and the number of its bytes in length. Without
// the GUI side (batch runs), for a key value without a character, or when
// the bytes do not fit the text, the text is blank and length 0.
void KeyvalToUtf8Text(int32_t keyval, std::string& text, int& length);

// The program's display name, written after a fatal message and in the
// closing line. The run driver installs the source of the name; without one
// the name of RunFlags.Program is used ("Korvan", "Pelkar", "Ovix", "Qandor").
using ProgramNameSource = std::function<std::string()>;
void SetProgramNameSource(ProgramNameSource source);
std::string ProgramDisplayName();

// Length of the next box line of a text of the given width: the text up to
// its first NUL; 1 for an empty text; up to the first line feed when that
// comes at or before the width; otherwise up to the last blank at or before
// index width (0 when there is none beyond index 0).
int WrapPosition(std::string_view text, int width);

// Boxes the message into the listing (only while UnitNumbers.Output is 6)
// and, with RunFlags.GraphicsWanted, shows it: as a dialog whose answer is
// stored in `answer`, or with RunFlags.AutomaticRun as a 6-second "Warning"
// notice that leaves the answer alone. The text is cut at 600 characters,
// the title at 80. A run of more than 70 characters without a blank is
// broken at 70 so that nothing is lost.
void ShowMessage(std::string_view title, std::string_view text, int kind, int32_t& answer);
void ShowMessage(std::string_view title, std::string_view text, int kind);

// With RunFlags.GraphicsWanted: a "Warning" notice that closes itself after
// 6000 ms. Nothing in the listing.
void ShowTimedWarning(std::string_view text);

// Sets the message kinds (1, 2, 3, 4, 5, 7, 8, 9). Called at start-up
// before any message.
void InitMessageKinds();

// Status bar of the main window (with RunFlags.GraphicsWanted only).
void ClearStatus();
void ShowStatus(std::string_view text);

// Progress and status: puts the trimmed text into the gateway's text buffer
// for op 4 (a single blank for other ops) and calls the progress service.
void SetProgress(int32_t op, int32_t i, int32_t n, std::string_view text);
// 1 opens a console, 2 closes it (nothing without the GUI side's console).
void ConsoleControl(int32_t op);
// A console notice with "\nPress <Return> to continue."; waits for Return
// unless the run is hidden (and, on the default console, only when
// standard input is a terminal).
void ShowConsoleMessage(std::string_view text);

// Never returns: prints "Program Stopped.", the text and "\nCheck Output
// File.\n" on the console and ends the process with status -1 (255), or
// calls the handler a test installed.
[[noreturn]] void FatalStop(std::string_view text);

// Thrown by the test handler installed with ThrowOnFatalStop().
struct FatalStopCalled {
    std::string text;
};

using FatalStopHandler = std::function<void(std::string_view text)>;
// Installs a handler (it must not return; FatalStop aborts if it does).
// An empty handler restores the production behaviour.
void SetFatalStopHandler(FatalStopHandler handler);
// Test helper: FatalStop throws FatalStopCalled.
void ThrowOnFatalStop();

} // namespace vek
