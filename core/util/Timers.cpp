// Timers and time stamps: see Timers.h.
#include "core/util/Timers.h"

#include "core/util/FortranFormat.h"
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/SpaceGroupList.h"
#include "core/util/Text.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sys/time.h>

namespace vek {

TimerLinksBlock TimerLinks;
IntervalTimersBlock IntervalTimers;
CpuTimeStackBlock CpuTimeStack;

namespace {

TimerClocks& Clocks() {
    static TimerClocks c;
    return c;
}

int32_t LinkValue(const int32_t* p) { return p ? *p : 0; }

std::string Fixed(std::string_view s, std::size_t n) { return Padded(s, n); }

// Hours, minutes and seconds of t: w = whole seconds (truncated).
void SplitTime(float t, long long& hours, long long& minutes, float& seconds) {
    const long long w = static_cast<long long>(t);
    hours = w / 3600;
    minutes = (w % 3600) / 60;
    seconds = static_cast<float>(w % 60) + (t - static_cast<float>(w));
}

IntervalTimer& Slot(int slot, const char* routine) {
    if (slot > 10 || slot < 1) FatalStop(routine);
    return IntervalTimers.slot[static_cast<std::size_t>(slot)];
}

void WriteTimerBlock(std::string_view label, float t) {
    const std::string text = TimerBlockText(label, t);
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find('\n', start);
        WriteListing(std::string_view(text).substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
}

// CPUTIME and its whole-second form.
void CpuTimeReport(std::string_view label, int mode, bool wholeSeconds) {
    const int depth = CpuTimeStack.Depth;
    const float startTime = depth >= 0 && depth <= 10 ? CpuTimeStack.Start[static_cast<std::size_t>(depth)] : 0.0f;
    float t = CpuSecondsNow() - startTime;
    if (wholeSeconds) t = std::trunc(t);
    const long long secTot = std::llround(t);
    const long long minTot = std::llround(t / 60.0f);
    long long h = 0, m = 0;
    float s = 0;
    SplitTime(t, h, m, s);
    const bool minutes = LinkValue(TimerLinks.SizeClass) > 3;
    const long long total = minutes ? minTot : secTot;
    const char* word = minutes ? " MinTot" : " SecTot";
    if (mode == 1) {
        const std::string line = std::string(Trimmed(label)) + " CPU Time   " + FormatI(h, 6) + "h" + FormatI(m, 3) +
                                 "m" + FormatF(s, 6, 2) + "s" + FormatI(total, 10) + word;
        bool ok = WriteListing("") && WriteListing(line);
        if (ok && LinkValue(TimerLinks.RunStage) == 2 && LinkValue(TimerLinks.ConsoleFlag) == 1) {
            const std::string labelText = TimerLinks.SummaryLabel ? std::string(Trimmed(*TimerLinks.SummaryLabel)) : "";
            ok = WriteListing(labelText + FormatI(total, 10));
        }
        if (ok) std::fflush(nullptr);
    } else {
        ShortText = Padded("CPU Time" + FormatI(h, 4) + "h" + FormatI(m, 3) + "m" + FormatF(s, 6, 2) + "s" +
                               FormatI(total, 10) + word,
                           static_cast<std::size_t>(ShortTextLength));
        std::fflush(nullptr);
    }
    CpuTimeStack.Depth = depth - 1;
    if (CpuTimeStack.Depth < 0) FatalStop("CPUTIME");
}

} // namespace

void SetTimerClocks(TimerClocks clocks) { Clocks() = std::move(clocks); }

float CpuSecondsNow() {
    if (Clocks().cpuSeconds) return Clocks().cpuSeconds();
    return static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC);
}

double WallSecondsNow() {
    if (Clocks().wallSeconds) return Clocks().wallSeconds();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::tm LocalTimeNow() {
    if (Clocks().localTime) return Clocks().localTime();
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

std::string TimerBlockText(std::string_view label, float seconds) {
    long long h = 0, m = 0;
    float s = 0;
    SplitTime(seconds, h, m, s);
    const std::string stars = " " + std::string(60, '*');
    return stars + "\n " + Fixed(label, 40) + "\n CPU time:" + FormatI(h, 4) + ":" + FormatI(m, 2) + ":" +
           FormatF(s, 6, 3) + "\n" + stars;
}

void XTimeIN(int slot, std::string_view label) {
    IntervalTimer& t = Slot(slot, "XTimeIN");
    t.start = CpuSecondsNow();
    t.total = 0;
    t.label = Fixed(label, 40);
}

void XTimeINParz(int slot) { Slot(slot, "XTimeINParz").partialStart = CpuSecondsNow(); }

void XTimeParz(int slot, int printFlag) {
    IntervalTimer& t = Slot(slot, "XTimeParz");
    t.total += CpuSecondsNow() - t.partialStart;
    if (printFlag == 1 && LinkValue(TimerLinks.LsqPrintLevel) >= 0) WriteTimerBlock(t.label, t.total);
}

void XTimeOUT(int slot) {
    IntervalTimer& t = Slot(slot, "XTimeOUT");
    if (LinkValue(TimerLinks.LsqPrintLevel) >= 0) WriteTimerBlock(t.label, CpuSecondsNow() - t.start);
}

void CPUTIME0(std::string_view /*label*/) {
    CpuTimeStack.Depth += 1;
    if (CpuTimeStack.Depth > 10) FatalStop("CPUTIME0");
    if (CpuTimeStack.Depth >= 1) CpuTimeStack.Start[static_cast<std::size_t>(CpuTimeStack.Depth)] = CpuSecondsNow();
}

void CPUTIME(std::string_view label, int mode) { CpuTimeReport(label, mode, false); }

void CpuTimeWholeSeconds(std::string_view label, int mode) { CpuTimeReport(label, mode, true); }

void ElapsedTimeText(int mode, float& value, std::string_view name, std::string& text) {
    static double started = 0;
    if (mode == 1) {
        started = WallSecondsNow();
        value = 0;
        return;
    }
    const float t = static_cast<float>(WallSecondsNow() - started);
    text = Padded("Elapsed time in " + std::string(name), text.size());
    const char* unit = nullptr;
    const float v = ElapsedInUnit(t, unit);
    text = Padded(std::string(Trimmed(text)) + ": " + FormatF(v, 15, 1) + unit, text.size());
    int n = 0, status = 0;
    CheckSpaceGroupSymbol(text, n, status);
    value = v;
}

float ElapsedInUnit(float seconds, const char*& unit) {
    if (seconds > 360) {
        unit = " h.";
        return seconds / 3600;
    }
    if (seconds > 60) {
        unit = " m.";
        return seconds / 60;
    }
    unit = " s.";
    return seconds;
}

void AscTimeText(std::string& text) {
    std::tm tm = LocalTimeNow();
    char buf[64];
    asctime_r(&tm, buf);
    text = Padded(buf, 26);
}

void TimeText(std::string& text, int& length) {
    std::string asc;
    AscTimeText(asc);
    const std::string head = "At " + asc.substr(11, 8) + " ";
    if (text.size() < 12) text.resize(12, ' ');
    text.replace(0, 12, head);
    length = 12;
}

void DateTimeText(std::string& text, int& length) {
    std::string asc;
    AscTimeText(asc);
    std::fill(text.begin(), text.end(), ' ');
    std::string date = asc.substr(0, 11) + asc.substr(19, 5);
    for (char& c : date)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    int n = 0;
    LeftJustify(date, n);
    const int dateLength = LastNonBlank(date);
    text = Padded(std::string(Trimmed(date)) + " at " + asc.substr(11, 8), text.size());
    length = dateLength + 12;
}

int32_t MillisecondsNow() {
    struct timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<int32_t>((tv.tv_sec % 86400) * 1000 + tv.tv_usec / 1000);
}

float PrintElapsedTime(std::string_view text) {
    static float previous = CpuSecondsNow();
    static float total = 0;
    const float now = CpuSecondsNow();
    const float step = now - previous;
    previous = now;
    total += step;
    WriteListing(std::string(Trimmed(text.substr(0, std::min<std::size_t>(text.size(), 200)))) + FormatF(step, 10, 2));
    return total;
}

void DrawCommandProbe() {
    int32_t result = 0;
    DrawCommand(result, -1, " ");
}

} // namespace vek
