// Timers and time stamps of the core: interval timers 1..10 for the
// least-squares stages, the stack of CPU-time starts around procedures, a
// wall-clock timer for outside programs, and the time and date texts of
// banners and logs.
//
// CPU time is the process CPU time in seconds (single precision); wall
// time is the steady clock in seconds. Tests replace both clocks and the
// local time with SetTimerClocks.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace vek {

// The clocks the timers read.
struct TimerClocks {
    std::function<float()> cpuSeconds;   // process CPU time
    std::function<double()> wallSeconds; // monotonic wall clock
    std::function<std::tm()> localTime;  // the current local time
};
// Installs clocks; a member left empty keeps the system clock.
void SetTimerClocks(TimerClocks clocks);
float CpuSecondsNow();
double WallSecondsNow();
std::tm LocalTimeNow();

// Values the timers read but other parts of the core own. The owners
// point these at their variables at start-up; a null pointer reads 0
// (a blank label).
struct TimerLinksBlock {
    const int32_t* LsqPrintLevel = nullptr; // < 0 suppresses the interval-timer blocks
    const int32_t* SizeClass = nullptr;     // > 3: CPUTIME reports minutes
    const int32_t* RunStage = nullptr;      // 2 at the end of the run
    const int32_t* ConsoleFlag = nullptr;   // 1: the summary line follows
    const std::string* SummaryLabel = nullptr;
    void Reset() { *this = TimerLinksBlock{}; }
};
extern TimerLinksBlock TimerLinks;

// Interval timers, slots 1..10 (a slot above 10 stops the run).
struct IntervalTimer {
    float start = 0, partialStart = 0, total = 0;
    std::string label = std::string(40, ' ');
};
struct IntervalTimersBlock {
    std::array<IntervalTimer, 11> slot{}; // slot[1..10]
    void Reset() { *this = IntervalTimersBlock{}; }
};
extern IntervalTimersBlock IntervalTimers;

void XTimeIN(int slot, std::string_view label);
void XTimeINParz(int slot);
// total += now - partial start; with printFlag 1 (and the print level not
// negative) the timer block shows the total.
void XTimeParz(int slot, int printFlag);
// The timer block with now - start (print level not negative).
void XTimeOUT(int slot);
// The four lines of a timer block for a time in seconds.
std::string TimerBlockText(std::string_view label, float seconds);

// CPU-time stack: ten starts; Start[0] is never written.
struct CpuTimeStackBlock {
    std::array<float, 11> Start{};
    int Depth = 0;
    void Reset() { *this = CpuTimeStackBlock{}; }
};
extern CpuTimeStackBlock CpuTimeStack;

void CPUTIME0(std::string_view label);
// Mode 1 writes the time since the matching CPUTIME0 on the listing; any
// other mode puts it into ShortText. Then pops the stack.
void CPUTIME(std::string_view label, int mode);
// The same records, with the time first truncated to whole seconds.
void CpuTimeWholeSeconds(std::string_view label, int mode);

// Wall-clock timer: mode 1 starts (value 0, text untouched); any other mode
// writes "Elapsed time in <name>: <value> s.|m.|h." into text (blanks
// collapsed) and the time in that unit into value.
void ElapsedTimeText(int mode, float& value, std::string_view name, std::string& text);
// The unit of the elapsed-time texts: seconds, minutes above 60 s, hours
// above 360 s; answers the time in that unit and its text " s.", " m." or " h.".
float ElapsedInUnit(float seconds, const char*& unit);

// The C library's asctime text of the local time (26 characters with the
// line feed and a NUL) in a 26-character text.
void AscTimeText(std::string& text);
// "At hh:mm:ss " in the first 12 characters; length = 12.
void TimeText(std::string& text, int& length);
// "Thu Oct  5  2017 at 14:03:22"; length = date part + 12.
void DateTimeText(std::string& text, int& length);
// Milliseconds of the current time of day.
int32_t MillisecondsNow();
// Writes the text and the CPU time since the previous call on the listing
// and adds it to a running total (returned).
float PrintElapsedTime(std::string_view text);
// Calls the gateway with opcode -1 and a blank text.
void DrawCommandProbe();

} // namespace vek
