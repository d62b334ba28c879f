// File handles and the unit routines of the core.
//
// A FILE_HANDLE picks a free unit by itself, opens a named file for reading
// or writing and keeps the status and the run time's message of its last
// open or close. OpenUnit and OpenDirectUnit serve callers that manage
// their own unit numbers. Nothing here stops the run or writes to the
// listing on a failed open: the status goes back to the caller.
#pragma once

#include "core/util/ErrorRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

inline constexpr int FileMessageLength = 200;

struct FILE_HANDLE {
    int32_t unit = 0;                              // 0 before an open found one
    int32_t iostat = 0;                            // 0 success, positive error
    std::string message = std::string(FileMessageLength, ' '); // run time's text of the last open

    // Opens the named file (trailing blanks ignored) on the first free unit.
    // Reads an existing formatted file unless the mode holds a lower-case
    // "w" (write; the file is created or replaced) or "b" (unformatted).
    // Returns the status, also kept in iostat.
    int32_t FileOpen(std::string_view name, std::optional<std::string_view> mode = std::nullopt);
    int32_t FileClose();
    bool FileOk() const { return iostat == 0; }
    int32_t FileUnit() const { return unit; }
    int32_t FileStatus() const { return iostat; }
    const std::string& FileErrorText() const { return message; }
};

// The first unconnected unit in the order 1, 2, 3, 4, 7, 8, 10, ..., 99
// (5, 6 and 9 are never handed out); 0 when none is free.
int32_t FindFreeUnit();

// Whether a file of that name (trailing blanks ignored) exists.
bool FileExists(std::string_view name);

// The characters after the last '.' up to the last non-blank character; a
// single blank when there is no '.' or it is the last non-blank character.
std::string FileExtension(std::string_view name);

// The characters after the last '/' of the trimmed path; blank when there
// is no '/' or it is the last character.
std::string BaseNameOf(std::string_view path);

// True when the text begins with the first text or with one of the others
// that are given; exact comparison, trailing blanks of a candidate count.
bool StartsWithAny(std::string_view text, std::string_view first,
                   std::optional<std::string_view> second = std::nullopt,
                   std::optional<std::string_view> third = std::nullopt);

// The line up to (not including) the first occurrence of the marker,
// blank-padded to the line's length. When it cuts, " line=" and the cut
// line, trimmed, go on unit 0.
std::string StripComment(std::string_view line, std::string_view marker);

// Reads records into `line` (cut or blank-padded to its size on entry, or
// whole when it comes in empty; see ReadRecord) and counts them in `count`
// until a line holds the marker (status 0) or the file ends (status -1).
// A read error counts as a record and reading goes on; after
// ReadUntilMarkerErrorLimit read errors in a row the error status is
// returned.
inline constexpr int ReadUntilMarkerErrorLimit = 100;
void ReadUntilMarker(int unit, std::string_view marker, int32_t& count, std::string& line, int32_t& status);

// Writes the first n texts, trimmed, on one record of the unit: the prefix
// (untrimmed), then the texts separated by ','. Nothing for n <= 0.
void WriteTextList(const std::vector<std::string>& texts, int n, int unit,
                   std::optional<std::string_view> prefix = std::nullopt);

// When the text begins with '(', '[' or '{': the content up to the matching
// closing bracket and the 1-based position of that bracket. The error flag
// is 1 when the text does not begin with an opening bracket, is at most one
// character long (trimmed) or has no matching closing bracket.
void BracketContent(std::string_view text, std::string& content, int32_t& endPosition, int32_t& error);

// Opens a sequential file on a unit. Mode 0: the named file, created when
// missing; 1: a scratch file; 2: an existing file; 3: created when missing
// and positioned at its end; other modes open nothing and leave `status`
// alone. Form 1 formatted, 2 unformatted. Returns -1 when the open fails
// (status positive), else 0; the unit is then rewound unless it is 5 or 6
// or the mode is 3.
int32_t OpenUnit(int unit, std::string_view name, int32_t mode, int32_t form, int32_t& status);

// Opens a direct-access unformatted file with records of `recordLength`
// bytes: mode 0 created when missing, 1 scratch, 2 existing; other modes
// return 0 without opening. -1 when the open fails.
int32_t OpenDirectUnit(int unit, std::string_view name, int32_t recordLength, int32_t mode, int32_t& status);

// Closes a work unit that OpenUnit or OpenDirectUnit connected (a scratch
// file goes with it); returns the close's status, 0 also for a unit that
// is not connected.
int32_t CloseWorkUnit(int unit);

// Opens the named file, which must exist, and deletes it; returns the
// open's status.
int32_t DeleteFileByName(std::string_view name);
// The path separator, "/".
std::string PathSeparator();
// The path up to and including its last '/'; a single blank when none.
std::string PathDirPart(std::string_view path);
// The trimmed name without its extension when the last '.' is followed by
// at most three non-blank characters; otherwise the trimmed name.
std::string StripShortExtension(std::string_view name);
// Runs a program from an argument vector (never through a shell), waits
// for it and returns its exit status, or -1 when it cannot be started or
// does not end normally.
int32_t RunCommandWait(const std::vector<std::string>& argv);
// The line ends of a file from its first 500 bytes: "STREAM_CR",
// "STREAM_CRLF" or "STREAM_LF", blank-padded to 11; blank when the file
// holds none or cannot be read.
std::string DetectStreamRecordType(std::string_view name);
// The message for a failed open by its status.
std::string OpenErrorText(int32_t status, std::string_view name);
// Marks the record as an error with the message of OpenErrorText.
void SetOpenError(ERROR_TYPE& record, int32_t status, std::string_view name);

} // namespace vek
