// Files, directories and the environment for the GUI side: UTF-8 paths
// handed to the C library in the locale's character set, the home, working,
// program and installation directories, the program search, the browser
// and the installation-date file. New texts are g_free'd by the caller.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace vek {

// ---- File operations on UTF-8 paths ----
int MakeDirectory(const char* path);   // 0 or -1 (also for null)
int RemoveFile(const char* path);      // 0 or -1
int ChangeDirectory(const char* path); // 0 or -1
FILE* OpenFileLocale(const char* path, const char* mode);
// 1 when access allows the test: 'r' read, 'w' write, 'm' read and write,
// 'x' execute, any other letter existence; else 0.
int FileAccess(const char* path, char mode);
// Copies source over destination; nothing when both name one file (also
// "a" and "./a").
void CopyFileUtf8(const char* source, const char* destination);

// ---- Environment ----
char* GetEnvCopy(const char* name);
// $PROCESSOR_ARCHITECTURE when set, else the machine architecture.
char* ProcessorArchitecture();
std::string BitsText();
// $NUMBER_OF_PROCESSORS when set, else the processors online.
int NumberOfProcessors();

// ---- Directories ----
// A new 255-byte buffer with the current directory ("Warning: error in
// getPWD\n" and an empty buffer on failure).
char* CurrentDirectoryCopy();
// The current directory into a 256-byte text (blanks after its NUL), its
// length and status (-1 when empty). A final '/' is cut except for "/".
void getPWD(char* text, int* length, int* status);
// A new 256-byte buffer: $HOME, $USERPROFILE, $HOMEDRIVE$HOMEPATH, or the
// current directory.
char* HomeDirectory();
// The directory where the per-user configuration may be written into text:
// $VEKCFGDIR when set, else the home directory. Stops the program through
// FatalConsoleBox when it is not readable and writable.
void WritableHomeDirectory(char* text, std::size_t capacity);
// Part of the path before its last '/' or '\'; null when it has neither.
char* DirPartOf(const char* path);
// A new 256-byte buffer with the absolute directory of the program.
char* ResolveProgramDir(const char* programPath);
// '<parent of programDir>/share/qandor/<name>' when that exists, else
// '<programDir>/<name>'; also kept as the installation data directory.
char* ShareDataPath(const char* programDir, const char* name);
// The kept installation data directory and '/' into buffer; *capacity in,
// length out.
void DataDirWithSeparator(char* buffer, int* capacity);

// ---- Program search ----
char* FindOnPath(const char* name);
int ProgramOnPath(const char* name);
// The first entry of dir (in directory order) that is a directory and
// whose case-folded name matches the glob pattern (lower case), as
// "dir/name"; null when none.
char* FindMatchingSubdir(const char* dir, const char* pattern);
// CCP4's bin directory and its python: 0 when CCP4_MASTER or CBIN is
// unset or no python is found, else 1.
int FindCcp4Python(char* cbin, char* python, std::size_t capacity);

// ---- Browser ----
// A new copy of the browser program ($BROWSER, else xdg-open); "" when none.
char* DefaultBrowserPath();

// ---- Installation date ----
std::string InstallDateText(const char* path);
char* DateStamp(); // "2017 Oct 05"
char* DayStamp();  // "2017 277": year and day of the year from 0

// ---- Time ----
// The C library's asctime text of the local time ("Thu Oct  5 14:03:09
// 2017\n", 26 bytes with the NUL) into a buffer of at least 26 bytes; a
// null buffer prints "Sorry. No buffer allocated for OraFormatoasc\n".
void OraFormatoasc(char* buffer);

// ---- Keys ----
// The GDK key value as UTF-8 text (ScriviStringa); returns its byte count.
int KeyvalToUtf8(const unsigned* keyval, char* buffer, std::size_t capacity);

} // namespace vek
