// Files, directories and the environment on POSIX, for the core and the GUI
// side alike: the working and configuration directories, file identity and
// copying, atomic replacement, the program search along PATH, and the
// entry points through which the core (fixed-length texts) reaches them.
#pragma once

#include <string>
#include <string_view>

namespace vek {

// The current directory; empty when it cannot be read.
std::string CurrentDirectory();
// The machine architecture as `uname -m` gives it ("x86_64").
std::string MachineArchitecture();
// The home directory: $HOME, else $USERPROFILE, else $HOMEDRIVE$HOMEPATH
// (both set), else the current directory.
std::string HomeDirectoryPath();
// The per-user configuration directory: $VEKCFGDIR when set, else
// $HOME/.qandor followed by the machine architecture.
std::string UserConfigDirectory();
// The directory the configuration lives under: $VEKCFGDIR when set (the
// user's way round an unwritable home), else the home directory.
std::string WritableBaseDirectory();

// True when both names exist and name one file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);
// Copies source over destination. Two names of one file are left alone
// (true). The copy goes to a temporary file beside the destination and is
// renamed into place, so a failed copy leaves the destination as it was.
bool CopyFileContents(const std::string& source, const std::string& destination, std::string* error = nullptr);
// Writes the contents to a unique temporary file in the same directory,
// syncs it and renames it over path. False (and the reason in error) when
// any step fails; the old file is then untouched and no temporary is left.
bool ReplaceFileAtomically(const std::string& path, std::string_view contents, std::string* error = nullptr);
// chmod 0700; 0 or -1.
int MakeExecutable(const std::string& path);
// Full path of the program: the directories of PATH (split at ':') in
// order, then the directory part of the name ("." for a bare name); in
// each, an executable file wins, else an existing regular file. A name
// holding '/' that names an existing file is taken as it is. Empty when
// not found.
std::string LocateProgram(const std::string& name);

// The installation data directory that the GUI side's configuration set
// last (empty until then).
void SetStoredDataDirectory(const std::string& dir);
const std::string& StoredDataDirectory();

// ---- Entry points for the core (blank-padded fixed-length texts) ----
// Copies the file named by the trimmed source text onto the trimmed
// destination text (nothing when they name one file).
void CopyFileCore(std::string_view source, std::string_view destination);
// Removes the file; 0 or -1.
int RemoveFileCore(std::string_view path);
// The current directory into the text (blank-padded), its length, status 0;
// status -1 and "Warning: error in getPWD\n" on standard output when it
// cannot be read. A final '/' is cut off except for the root "/".
void WorkingDirectory(std::string& text, int& length, int& status);
// The installation data directory and '/', blank-padded, and its length.
void InstallDirPath(std::string& text, int& length);
// 0 on this platform: the core's callers choose '/'.
int IsWindowsPlatform();
// Sets the variable from a text "NAME=value" without its trailing blanks.
void SetEnvironment(std::string_view text);
// Flushes every output stream so that GUI and core output reach the
// listing in order.
void FlushOutput();
// -1 (true) when the trimmed name is found along PATH, else 0.
int IsProgramOnPath(std::string_view name);
// status = 1 when the file named by the trimmed text may be read and
// written, else 0.
void FileAccessCore(std::string_view path, int& status);
// Changes the working directory to the trimmed text; 0 or -1.
int ChangeDirectoryCore(std::string_view path);

} // namespace vek
