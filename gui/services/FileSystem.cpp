// Files, directories and the environment for the GUI side.
#include "gui/services/FileSystem.h"

#include "gui/services/BoundedText.h"
#include "gui/services/Console.h"
#include "platform/Files.h"
#include "platform/Process.h"

#include <gdk/gdk.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vek {

namespace {

std::string Local(const char* path) { return Utf8ToLocaleStd(path); }

char* NewBuffer(std::size_t n) { return static_cast<char*>(g_malloc0(n)); }

std::string ParentOf(const std::string& dir) {
    gchar* p = g_path_get_dirname(dir.c_str());
    std::string r = p;
    g_free(p);
    return r;
}

bool Exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

} // namespace

int MakeDirectory(const char* path) {
    if (!path) return -1;
    return ::mkdir(Local(path).c_str(), 0777) == 0 ? 0 : -1;
}

int RemoveFile(const char* path) {
    if (!path) return -1;
    return ::unlink(Local(path).c_str()) == 0 ? 0 : -1;
}

int ChangeDirectory(const char* path) {
    if (!path) return -1;
    return ::chdir(Local(path).c_str()) == 0 ? 0 : -1;
}

FILE* OpenFileLocale(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    return std::fopen(Local(path).c_str(), mode);
}

int FileAccess(const char* path, char mode) {
    if (!path) return 0;
    int how = F_OK;
    switch (mode) {
    case 'r': how = R_OK; break;
    case 'w': how = W_OK; break;
    case 'm': how = R_OK | W_OK; break;
    case 'x': how = X_OK; break;
    default: break;
    }
    return ::access(Local(path).c_str(), how) == 0 ? 1 : 0;
}

void CopyFileUtf8(const char* source, const char* destination) {
    if (!source || !destination || std::strcmp(source, destination) == 0) return;
    (void)CopyFileContents(Local(source), Local(destination));
}

char* GetEnvCopy(const char* name) {
    if (!name) return nullptr;
    const char* v = std::getenv(name);
    return v ? g_strdup(v) : nullptr;
}

char* ProcessorArchitecture() {
    if (const char* v = std::getenv("PROCESSOR_ARCHITECTURE")) return g_strdup(v);
    return g_strdup(MachineArchitecture().c_str());
}

std::string BitsText() {
    char* arch = ProcessorArchitecture();
    const bool is64 = std::strstr(arch, "64") != nullptr;
    g_free(arch);
    return is64 ? "Compiled on 64 bit" : "Compiled on 32 bit";
}

int NumberOfProcessors() {
    if (const char* v = std::getenv("NUMBER_OF_PROCESSORS")) return std::atoi(v);
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 0;
}

char* CurrentDirectoryCopy() {
    char* buf = NewBuffer(255);
    const std::string dir = CurrentDirectory();
    if (dir.empty() || dir.size() >= 255) {
        g_print("Warning: error in getPWD\n");
        return buf;
    }
    std::memcpy(buf, dir.c_str(), dir.size());
    return buf;
}

void getPWD(char* text, int* length, int* status) {
    const std::string dir = CurrentDirectory();
    if (dir.empty() || dir.size() >= 255) std::printf("Warning: error in getPWD\n");
    char work[255] = {};
    if (!dir.empty() && dir.size() < 255) std::memcpy(work, dir.c_str(), dir.size());
    if (text) CopiaStringa(text, 256, work);
    int len = static_cast<int>(std::strlen(work));
    // "/a/b/" loses its final '/', the root keeps it.
    if (len > 1 && work[len - 1] == '/') {
        --len;
        if (text) text[len] = '\0';
    }
    if (length) *length = len;
    if (status) *status = len == 0 ? -1 : 0;
}

char* HomeDirectory() {
    char* buf = NewBuffer(256);
    const std::string home = HomeDirectoryPath();
    // Too long a value leaves the buffer empty with CopiaStringa's warning.
    CopiaStringa(buf, 256, home.c_str());
    std::memset(buf + std::strlen(buf), 0, 256 - std::strlen(buf));
    return buf;
}

void WritableHomeDirectory(char* text, std::size_t capacity) {
    const std::string dir = WritableBaseDirectory();
    ScriviStringa(text, capacity, "%s", dir.c_str());
    if (!FileAccess(text, 'm'))
        FatalConsoleBox("You must set the environment variable\n            VEKCFGDIR\n to a directory with write "
                        "permission!\n(see \"Installing the program\" in Help)");
}

char* DirPartOf(const char* path) {
    if (!path) return nullptr;
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    const char* last = slash > back ? slash : back;
    if (!last) return nullptr;
    return g_strndup(path, static_cast<gsize>(last - path));
}

char* ResolveProgramDir(const char* programPath) {
    char* result = NewBuffer(256);
    if (!programPath || !*programPath) return result;
    std::string part;
    if (g_path_is_absolute(programPath)) {
        gchar* d = g_path_get_dirname(programPath);
        part = d;
        g_free(d);
    } else if (char* d = DirPartOf(programPath)) {
        part = d;
        g_free(d);
    } else {
        // A bare name: where the program search finds it; "." when it is
        // not found, so the program is taken to run from here.
        const std::string found = LocateProgram(programPath);
        if (found.empty()) {
            part = ".";
        } else {
            gchar* dir = g_path_get_dirname(found.c_str());
            part = dir;
            g_free(dir);
        }
    }
    const std::string cwd = CurrentDirectory();
    std::string out;
    if (g_path_is_absolute(part.c_str())) out = part;
    else if (part == ".") out = cwd;
    else if (part.rfind("./", 0) == 0) out = cwd + "/" + part.substr(2);
    else if (part == "..") out = ParentOf(cwd);
    else if (part.size() >= 3 && part[0] == '.' && (part[1] == '.' && part[2] == '/'))
        out = ParentOf(cwd) + "/" + part.substr(3);
    else if (part[0] == '.') out = "";
    else out = cwd + "/" + part;
    ScriviStringa(result, 256, "%s", out.c_str());
    return result;
}

char* ShareDataPath(const char* programDir, const char* name) {
    char* buf = NewBuffer(256);
    if (!programDir || !name) return buf;
    const std::string parent = ParentOf(programDir);
    ScriviStringa(buf, 256, "%s%cshare%c%s%c%s", parent.c_str(), '/', '/', "qandor", '/', name);
    if (!Exists(Local(buf))) ScriviStringa(buf, 256, "%s%c%s", programDir, '/', name);
    SetStoredDataDirectory(buf);
    return buf;
}

void DataDirWithSeparator(char* buffer, int* capacity) {
    if (!buffer || !capacity || *capacity <= 0) return;
    ScriviStringa(buffer, static_cast<std::size_t>(*capacity), "%s%c", StoredDataDirectory().c_str(), '/');
    *capacity = static_cast<int>(std::strlen(buffer));
}

char* FindOnPath(const char* name) {
    if (!name || !*name) return nullptr;
    const std::string found = LocateProgram(Local(name));
    return found.empty() ? nullptr : g_strdup(found.c_str());
}

int ProgramOnPath(const char* name) {
    char* p = FindOnPath(name);
    const int r = p ? 1 : 0;
    g_free(p);
    return r;
}

char* FindMatchingSubdir(const char* dir, const char* pattern) {
    if (!dir || !pattern) return nullptr;
    DIR* d = ::opendir(Local(dir).c_str());
    if (!d) return nullptr;
    char* found = nullptr;
    while (const dirent* e = ::readdir(d)) {
        gchar* folded = g_utf8_casefold(e->d_name, -1);
        const bool match = g_pattern_match_simple(pattern, folded);
        g_free(folded);
        if (!match) continue;
        const std::string full = std::string(dir) + "/" + e->d_name;
        struct stat st {};
        if (::stat(Local(full.c_str()).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            found = g_strdup(full.c_str());
            break;
        }
    }
    ::closedir(d);
    return found;
}

int FindCcp4Python(char* cbin, char* python, std::size_t capacity) {
    const char* master = std::getenv("CCP4_MASTER");
    const char* bin = std::getenv("CBIN");
    if (!master || !bin) return 0;
    ScriviStringa(cbin, capacity, "%s", bin);
    if (char* p = FindOnPath("python")) {
        ScriviStringa(python, capacity, "%s", p);
        g_free(p);
        return 1;
    }
    char* found = FindMatchingSubdir(master, "python*");
    if (!found) return 0;
    ScriviStringa(python, capacity, "%s/%s", found, "python");
    g_free(found);
    return 1;
}

char* DefaultBrowserPath() {
    static std::string kept;
    if (kept.empty()) kept = BrowserProgram();
    return g_strdup(kept.c_str());
}

char* DateStamp() {
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm t {};
    localtime_r(&now, &t);
    return g_strdup_printf("%4.4d %s %2.2d", t.tm_year + 1900, months[t.tm_mon], t.tm_mday);
}

char* DayStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm t {};
    localtime_r(&now, &t);
    return g_strdup_printf("%4.4d %3.3d", t.tm_year + 1900, t.tm_yday);
}

void OraFormatoasc(char* buffer) {
    if (!buffer) {
        std::fputs("Sorry. No buffer allocated for OraFormatoasc\n", stdout);
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm t {};
    localtime_r(&now, &t);
    // asctime's layout, in English whatever the locale; a year beyond four
    // digits is cut so that the 26 bytes are never overrun.
    static const char* const days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[t.tm_wday % 7], months[t.tm_mon % 12],
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
    const std::size_t n = std::min<std::size_t>(std::strlen(text), 25);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

std::string InstallDateText(const char* path) {
    if (!path) return {};
    if (FILE* f = OpenFileLocale(path, "r")) {
        char line[256] = {};
        const bool got = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        const std::string first = got ? StripLineEnds(line) : std::string();
        if (got && std::strlen(line) > 1) return "Created on " + first;
    }
    char* date = DateStamp();
    char* day = DayStamp();
    const std::string contents = std::string(date) + "\n" + day + "\n";
    (void)ReplaceFileAtomically(Local(path), contents);
    std::string result = std::string("Created on ") + date;
    g_free(date);
    g_free(day);
    return result;
}

int KeyvalToUtf8(const unsigned* keyval, char* buffer, std::size_t capacity) {
    if (!keyval || !buffer) return 0;
    char utf8[8] = {};
    const gunichar ch = gdk_keyval_to_unicode(*keyval);
    const int n = ch ? g_unichar_to_utf8(ch, utf8) : 0;
    utf8[n] = '\0';
    ScriviStringa(buffer, capacity, "%s", utf8);
    return n;
}

} // namespace vek
