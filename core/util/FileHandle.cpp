// File handles, unit routines and the small file-name and record routines.
#include "core/util/FileHandle.h"

#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace vek {

namespace {

std::string TrimmedName(std::string_view name) { return std::string(Trimmed(name)); }

// Units in the order they are handed out.
int32_t NextFreeUnit() {
    for (int u = 1; u <= MaxUnit; ++u) {
        if (u == 5 || u == 6 || u == 9) continue;
        if (!UnitConnected(u)) return u;
    }
    return 0;
}

} // namespace

int32_t FILE_HANDLE::FileOpen(std::string_view name, std::optional<std::string_view> mode) {
    unit = NextFreeUnit();
    OpenSpec how;
    how.status = OpenStatus::Old;
    how.action = OpenAction::Read;
    how.formatted = true;
    if (mode) {
        if (mode->find('w') != std::string_view::npos) {
            how.action = OpenAction::Write;
            how.status = OpenStatus::Unknown;
        }
        if (mode->find('b') != std::string_view::npos) how.formatted = false;
    }
    message.assign(FileMessageLength, ' ');
    if (unit == 0) {
        iostat = IostatSystemBase + 24; // EMFILE: no unit left
        message = Padded("no free unit for file " + TrimmedName(name), FileMessageLength);
        return iostat;
    }
    std::string text;
    iostat = ConnectUnit(unit, name, how, &text);
    message = Padded(text, FileMessageLength);
    return iostat;
}

int32_t FILE_HANDLE::FileClose() {
    iostat = CloseUnit(unit);
    return iostat;
}

int32_t FindFreeUnit() { return NextFreeUnit(); }

bool FileExists(std::string_view name) {
    const std::string n = TrimmedName(name);
    struct stat st {};
    return !n.empty() && stat(n.c_str(), &st) == 0;
}

std::string FileExtension(std::string_view name) {
    const std::string_view t = Trimmed(name);
    const std::size_t dot = t.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == t.size()) return " ";
    return std::string(t.substr(dot + 1));
}

std::string BaseNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == path.size()) return " ";
    const std::string_view t = Trimmed(path);
    if (slash + 1 >= t.size()) return " ";
    return std::string(t.substr(slash + 1));
}

bool StartsWithAny(std::string_view text, std::string_view first, std::optional<std::string_view> second,
                   std::optional<std::string_view> third) {
    if (text.starts_with(first)) return true;
    if (second && text.starts_with(*second)) return true;
    return third && text.starts_with(*third);
}

std::string StripComment(std::string_view line, std::string_view marker) {
    const std::size_t at = marker.empty() ? std::string_view::npos : line.find(marker);
    if (at == std::string_view::npos) return std::string(line);
    std::string out(line.size(), ' ');
    out.replace(0, at, line.substr(0, at));
    WriteRecord(0, " line=" + std::string(Trimmed(out)));
    return out;
}

void ReadUntilMarker(int unit, std::string_view marker, int32_t& count, std::string& line, int32_t& status) {
    int errorsInRow = 0;
    const std::size_t declared = line.size(); // 0: records are taken whole
    for (;;) {
        if (declared == 0) line.clear();
        status = ReadRecord(unit, line);
        if (status < 0) return;
        ++count;
        if (status > 0) {
            // A unit that keeps failing is given up rather than read forever.
            if (++errorsInRow >= ReadUntilMarkerErrorLimit) return;
            continue;
        }
        errorsInRow = 0;
        if (line.find(marker) != std::string::npos) return;
    }
}

void WriteTextList(const std::vector<std::string>& texts, int n, int unit, std::optional<std::string_view> prefix) {
    if (n <= 0) return;
    n = std::min<int>(n, static_cast<int>(texts.size()));
    if (n <= 0) return;
    std::string record(prefix ? *prefix : std::string_view());
    for (int i = 0; i < n; ++i) {
        if (i > 0) record += ',';
        record += Trimmed(texts[static_cast<std::size_t>(i)]);
    }
    WriteRecord(unit, record);
}

void BracketContent(std::string_view text, std::string& content, int32_t& endPosition, int32_t& error) {
    content.assign(content.empty() ? text.size() : content.size(), ' ');
    endPosition = 0;
    error = 0;
    const std::string_view t = Trimmed(text);
    if (t.size() <= 1) {
        error = 1;
        return;
    }
    const char open = t[0];
    char close = 0;
    if (open == '(') close = ')';
    else if (open == '[') close = ']';
    else if (open == '{') close = '}';
    if (close == 0) {
        error = 1;
        return;
    }
    int level = 1;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == open) ++level;
        else if (text[i] == close && --level == 0) {
            const std::string_view inner = text.substr(1, i - 1);
            const std::size_t n = std::min(inner.size(), content.size());
            content.replace(0, n, inner.substr(0, n));
            endPosition = static_cast<int32_t>(i + 1);
            return;
        }
    }
    error = 1;
}

int32_t OpenUnit(int unit, std::string_view name, int32_t mode, int32_t form, int32_t& status) {
    if (mode >= 0 && mode <= 3) {
        OpenSpec how;
        how.formatted = form != 2;
        switch (mode) {
        case 0: how.status = OpenStatus::Unknown; break;
        case 1: how.status = OpenStatus::Scratch; break;
        case 2: how.status = OpenStatus::Old; break;
        case 3: how.status = OpenStatus::Unknown; how.append = true; break;
        }
        status = ConnectUnit(unit, name, how);
        if (status > 0) return -1;
    }
    if (unit != 5 && unit != 6 && mode != 3) RewindUnit(unit);
    return 0;
}

int32_t OpenDirectUnit(int unit, std::string_view name, int32_t recordLength, int32_t mode, int32_t& status) {
    if (mode < 0 || mode > 2) return 0;
    OpenSpec how;
    how.formatted = false;
    how.direct = true;
    how.recordLength = recordLength;
    how.status = mode == 0 ? OpenStatus::Unknown : mode == 1 ? OpenStatus::Scratch : OpenStatus::Old;
    status = ConnectUnit(unit, name, how);
    return status > 0 ? -1 : 0;
}

int32_t CloseWorkUnit(int unit) { return CloseUnit(unit); }

int32_t DeleteFileByName(std::string_view name) {
    FILE_HANDLE h;
    const int32_t s = h.FileOpen(name);
    if (s != 0) return s;
    CloseUnit(h.unit, true);
    return s;
}

std::string PathSeparator() { return "/"; }

std::string PathDirPart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return " ";
    return std::string(path.substr(0, slash + 1));
}

std::string StripShortExtension(std::string_view name) {
    const std::string_view t = Trimmed(name);
    const std::size_t dot = t.rfind('.');
    if (dot != std::string_view::npos && t.size() - dot - 1 <= 3) return std::string(t.substr(0, dot));
    return std::string(t);
}

int32_t RunCommandWait(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) != pid) return -1;
    if (!WIFEXITED(wstatus)) return -1;
    return WEXITSTATUS(wstatus);
}

std::string DetectStreamRecordType(std::string_view name) {
    FILE_HANDLE h;
    if (h.FileOpen(name, "b") != 0) {
        h.FileClose();
        return std::string(11, ' ');
    }
    char buf[500];
    std::FILE* f = UnitStream(h.unit);
    const std::size_t n = f ? std::fread(buf, 1, sizeof buf, f) : 0;
    h.FileClose();
    for (std::size_t i = 0; i < n; ++i) {
        if (buf[i] == '\n') return Padded("STREAM_LF", 11);
        if (buf[i] == '\r') return Padded(i + 1 < n && buf[i + 1] == '\n' ? "STREAM_CRLF" : "STREAM_CR", 11);
    }
    return std::string(11, ' ');
}

std::string OpenErrorText(int32_t status, std::string_view name) {
    const std::string n = TrimmedName(name);
    if (status == IostatFileNotFound) return "Cannot find file " + n;
    if (status == IostatBadFileName) return "File " + n + " was bad";
    return "Error on opening file " + n;
}

void SetOpenError(ERROR_TYPE& record, int32_t status, std::string_view name) {
    record.SetError(OpenErrorText(status, name));
}

} // namespace vek
