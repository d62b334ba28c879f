// The core's numbered I/O units. Unit 6 is the listing: the .out file once
// the run driver opens it, standard output before. Unit 5 is the input
// (standard input unless attached), unit 0 the error output (standard
// error unless attached). Units 1-99 are opened by the unit
// routines and file handles (FileHandle.h) or attached by their owners.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace vek {

struct UnitNumbersBlock {
    int Output = 6; // current listing unit; procedures may re-point it
    void Reset() { *this = UnitNumbersBlock{}; }
};
extern UnitNumbersBlock UnitNumbers;

inline constexpr int MaxUnit = 99;

// Attaches a C stream to a unit number (nullptr detaches). The stream is
// not owned here: it is neither closed on detach nor by CloseUnit.
void AttachUnit(int unit, std::FILE* stream);
// The stream of a unit; without an attached stream unit 6 is standard
// output, unit 5 standard input and unit 0 standard error; nullptr when the
// unit is not connected.
std::FILE* UnitStream(int unit);

// Writes one record (the text and a line feed) on a unit; false on an I/O
// error. Unit 6 without an attached stream writes to standard output.
bool WriteRecord(int unit, std::string_view text);
// Writes the text without ending the record (non-advancing output).
bool WritePartialRecord(int unit, std::string_view text);

// One record on the current listing unit.
inline bool WriteListing(std::string_view text) { return WriteRecord(UnitNumbers.Output, text); }

// Status values of the unit routines (iostat): 0 success, -1 end of file,
// positive an error. Open failures use these codes; other system errors
// come as IostatSystemBase + errno.
inline constexpr int32_t IostatEndOfFile = -1;
inline constexpr int32_t IostatFileNotFound = 29;
inline constexpr int32_t IostatBadFileName = 43;
inline constexpr int32_t IostatNotConnected = 101;
inline constexpr int32_t IostatBadRecord = 102;
inline constexpr int32_t IostatSystemBase = 1000;

// How a file is connected to a unit.
enum class OpenStatus { Old, New, Unknown, Scratch, Replace };
enum class OpenAction { Read, Write, ReadWrite };
struct OpenSpec {
    OpenStatus status = OpenStatus::Unknown;
    OpenAction action = OpenAction::ReadWrite;
    bool formatted = true;
    bool append = false;        // position at the end
    bool direct = false;        // direct access with fixed-length records
    int32_t recordLength = 0;   // bytes, direct access only
};

// Whether a unit is connected (an inquiry by unit).
bool UnitConnected(int unit);
// Connects the named file (trailing blanks ignored; not used for scratch
// files) to the unit. When the unit is already connected to the same file
// the connection stays as it is; a connection to another file is closed
// first. Returns the status; `message` (when given) receives the run time's
// text of a failure, blank on success.
int32_t ConnectUnit(int unit, std::string_view name, const OpenSpec& how, std::string* message = nullptr);
// Closes a unit the unit routines opened (an attached stream is only
// detached); `deleteFile` removes the file. Returns the status (0 also for a
// unit that was not connected).
int32_t CloseUnit(int unit, bool deleteFile = false);
// Back to the first record; false when the unit is not connected.
bool RewindUnit(int unit);
// The file name a unit was opened with (empty for attached streams and
// scratch files).
std::string UnitFileName(int unit);
// Whether the unit was opened for direct access, and its record length.
bool UnitIsDirect(int unit);
int32_t UnitRecordLength(int unit);
bool UnitIsFormatted(int unit);

// Reads one formatted record "(A)": the line without its line feed (a
// carriage return before it is dropped too). When `line` has a size it
// keeps it: the record is cut or blank-padded to it. Returns 0, -1 at the
// end of the file, or a positive status on a read error.
int32_t ReadRecord(int unit, std::string& line);

// Direct-access records (1-based record numbers) of the unit's record
// length; reading a record that was never written returns
// IostatEndOfFile.
int32_t WriteDirectRecord(int unit, int32_t record, const void* data);
int32_t ReadDirectRecord(int unit, int32_t record, void* data);

} // namespace vek
