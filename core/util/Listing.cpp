// Numbered I/O units, the listing and the unit table.
#include "core/util/Listing.h"

#include "core/util/Errors.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace vek {

UnitNumbersBlock UnitNumbers;

namespace {

struct UnitEntry {
    std::FILE* stream = nullptr;
    bool owned = false; // opened here, closed by CloseUnit
    bool scratch = false;
    bool direct = false;
    bool formatted = true;
    int32_t recordLength = 0;
    std::string name;
};

std::array<UnitEntry, MaxUnit + 1>& Table() {
    static std::array<UnitEntry, MaxUnit + 1> t{};
    return t;
}

bool ValidUnit(int unit) { return unit >= 0 && unit <= MaxUnit; }

UnitEntry* Entry(int unit) { return ValidUnit(unit) ? &Table()[static_cast<std::size_t>(unit)] : nullptr; }

std::string TrimName(std::string_view name) {
    std::size_t n = name.size();
    while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\0')) --n;
    return std::string(name.substr(0, n));
}

int32_t StatusOfErrno(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return IostatFileNotFound;
    case ENAMETOOLONG:
    case EISDIR:
    case EINVAL:
        return IostatBadFileName;
    default:
        return IostatSystemBase + e;
    }
}

void SetMessage(std::string* message, int e, int unit, const std::string& name) {
    if (!message) return;
    *message = std::string(std::strerror(e)) + ", unit " + std::to_string(unit) + ", file " + name;
}

bool SameFile(std::FILE* f, const std::string& name) {
    struct stat a {}, b {};
    if (fstat(fileno(f), &a) != 0 || stat(name.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

void AttachUnit(int unit, std::FILE* stream) {
    UnitEntry* e = Entry(unit);
    if (!e) return;
    *e = UnitEntry{};
    e->stream = stream;
}

std::FILE* UnitStream(int unit) {
    const UnitEntry* e = Entry(unit);
    if (!e) return nullptr;
    if (!e->stream && unit == 6) return stdout;
    if (!e->stream && unit == 0) return stderr;
    if (!e->stream && unit == 5) return stdin;
    return e->stream;
}

bool WriteRecord(int unit, std::string_view text) {
    std::FILE* f = UnitStream(unit);
    if (!f) return false;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) return false;
    return std::fputc('\n', f) != EOF;
}

bool WritePartialRecord(int unit, std::string_view text) {
    std::FILE* f = UnitStream(unit);
    if (!f) return false;
    return text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

bool UnitConnected(int unit) {
    const UnitEntry* e = Entry(unit);
    return e && e->stream != nullptr;
}

int32_t ConnectUnit(int unit, std::string_view name, const OpenSpec& how, std::string* message) {
    if (message) message->clear();
    UnitEntry* e = Entry(unit);
    if (!e) {
        SetMessage(message, EBADF, unit, TrimName(name));
        return IostatSystemBase + EBADF;
    }
    const bool scratch = how.status == OpenStatus::Scratch;
    const std::string file = scratch ? std::string() : TrimName(name);
    if (!scratch && file.empty()) {
        if (message) *message = "file name is blank, unit " + std::to_string(unit);
        return IostatBadFileName;
    }
    if (e->stream) {
        if (!scratch && !e->scratch && SameFile(e->stream, file)) return 0;
        CloseUnit(unit);
    }

    std::FILE* f = nullptr;
    errno = 0;
    if (scratch) {
        f = std::tmpfile();
    } else {
        struct stat st {};
        const bool exists = stat(file.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode)) {
            SetMessage(message, EISDIR, unit, file);
            return IostatBadFileName;
        }
        if (how.status == OpenStatus::Old && !exists) {
            SetMessage(message, ENOENT, unit, file);
            return IostatFileNotFound;
        }
        if (how.status == OpenStatus::New && exists) {
            SetMessage(message, EEXIST, unit, file);
            return IostatSystemBase + EEXIST;
        }
        const bool truncate = how.status == OpenStatus::Replace || how.status == OpenStatus::New;
        switch (how.action) {
        case OpenAction::Read:
            if (!exists) {
                std::FILE* c = std::fopen(file.c_str(), "wb");
                if (c) std::fclose(c);
            }
            f = std::fopen(file.c_str(), "rb");
            break;
        case OpenAction::Write:
            f = std::fopen(file.c_str(), how.append ? "ab" : "wb");
            break;
        case OpenAction::ReadWrite:
            if (how.append) {
                f = std::fopen(file.c_str(), "a+b");
            } else if (exists && !truncate) {
                f = std::fopen(file.c_str(), "r+b");
                // A file we may read but not write is still read.
                if (!f && (errno == EACCES || errno == EROFS)) f = std::fopen(file.c_str(), "rb");
            } else {
                f = std::fopen(file.c_str(), "w+b");
            }
            break;
        }
    }
    if (!f) {
        const int err = errno ? errno : EIO;
        SetMessage(message, err, unit, file);
        return StatusOfErrno(err);
    }
    e->stream = f;
    e->owned = true;
    e->scratch = scratch;
    e->direct = how.direct;
    e->formatted = how.formatted;
    e->recordLength = how.direct ? how.recordLength : 0;
    e->name = file;
    return 0;
}

int32_t CloseUnit(int unit, bool deleteFile) {
    UnitEntry* e = Entry(unit);
    if (!e || !e->stream) return 0;
    int32_t status = 0;
    if (e->owned && std::fclose(e->stream) != 0) status = StatusOfErrno(errno ? errno : EIO);
    if (deleteFile && !e->name.empty() && std::remove(e->name.c_str()) != 0 && status == 0)
        status = StatusOfErrno(errno);
    *e = UnitEntry{};
    return status;
}

bool RewindUnit(int unit) {
    std::FILE* f = UnitConnected(unit) ? UnitStream(unit) : nullptr;
    if (!f) return false;
    std::rewind(f);
    return true;
}

std::string UnitFileName(int unit) {
    const UnitEntry* e = Entry(unit);
    return e ? e->name : std::string();
}

bool UnitIsDirect(int unit) {
    const UnitEntry* e = Entry(unit);
    return e && e->stream && e->direct;
}

int32_t UnitRecordLength(int unit) {
    const UnitEntry* e = Entry(unit);
    return e ? e->recordLength : 0;
}

bool UnitIsFormatted(int unit) {
    const UnitEntry* e = Entry(unit);
    return !e || e->formatted;
}

int32_t ReadRecord(int unit, std::string& line) {
    std::FILE* f = UnitStream(unit);
    if (!f || f == stdout || f == stderr) return IostatNotConnected;
    std::string rec;
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        rec += static_cast<char>(c);
    }
    if (c == EOF && std::ferror(f)) {
        std::clearerr(f);
        return IostatSystemBase + EIO;
    }
    if (!any) return IostatEndOfFile;
    if (!rec.empty() && rec.back() == '\r') rec.pop_back();
    if (line.empty()) {
        line = std::move(rec);
    } else {
        const std::size_t n = line.size();
        rec.resize(n, ' ');
        line = std::move(rec);
    }
    return 0;
}

namespace {
// Positions a direct-access unit at the start of a record; 0 or the
// IOSTAT of the failure, with e the unit's entry.
int32_t SeekDirectRecord(int unit, int32_t record, const UnitEntry*& e) {
    e = Entry(unit);
    if (!e || !e->stream) return IostatNotConnected;
    if (!e->direct || e->recordLength <= 0 || record < 1) return IostatBadRecord;
    const long offset = static_cast<long>(record - 1) * e->recordLength;
    if (std::fseek(e->stream, offset, SEEK_SET) != 0) return StatusOfErrno(errno);
    return 0;
}
} // namespace

int32_t WriteDirectRecord(int unit, int32_t record, const void* data) {
    const UnitEntry* e = nullptr;
    if (const int32_t status = SeekDirectRecord(unit, record, e); status != 0) return status;
    const std::size_t n = static_cast<std::size_t>(e->recordLength);
    if (std::fwrite(data, 1, n, e->stream) != n) return IostatSystemBase + EIO;
    return std::fflush(e->stream) == 0 ? 0 : IostatSystemBase + EIO;
}

int32_t ReadDirectRecord(int unit, int32_t record, void* data) {
    const UnitEntry* e = nullptr;
    if (const int32_t status = SeekDirectRecord(unit, record, e); status != 0) return status;
    const std::size_t n = static_cast<std::size_t>(e->recordLength);
    if (std::fread(data, 1, n, e->stream) != n) {
        std::clearerr(e->stream);
        return IostatEndOfFile;
    }
    return 0;
}

[[noreturn]] void ProgrammingError(const char* routine, const char* file, int line) {
    std::string text = std::string("Programming error in ") + routine;
    WriteListing(text);
    std::fprintf(stderr, "%s (%s:%d)\n", text.c_str(), file, line);
    throw ProcedureError(text);
}

} // namespace vek
