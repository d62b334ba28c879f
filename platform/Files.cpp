// Files, directories and the environment on POSIX.
#include "platform/Files.h"

#include "platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace vek {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string TrimmedCore(std::string_view t) {
    std::size_t n = t.size();
    while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\0')) --n;
    return std::string(t.substr(0, n));
}

void PutPadded(std::string& text, const std::string& value) {
    if (text.empty()) return;
    const std::size_t n = std::min(value.size(), text.size());
    text.replace(0, n, value, 0, n);
    for (std::size_t i = n; i < text.size(); ++i) text[i] = ' ';
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool WriteAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool IsRegularFile(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string& StoredDir() {
    static std::string dir;
    return dir;
}

} // namespace

std::string CurrentDirectory() {
    std::string buf(4096, '\0');
    if (!::getcwd(buf.data(), buf.size())) return {};
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

std::string MachineArchitecture() {
    struct utsname u {};
    if (::uname(&u) != 0) return {};
    return u.machine;
}

std::string HomeDirectoryPath() {
    if (const std::string h = Env("HOME"); !h.empty()) return h;
    if (const std::string p = Env("USERPROFILE"); !p.empty()) return p;
    const char* drive = std::getenv("HOMEDRIVE");
    const char* path = std::getenv("HOMEPATH");
    if (drive && path) return std::string(drive) + path;
    return CurrentDirectory();
}

std::string UserConfigDirectory() {
    if (const std::string d = Env("VEKCFGDIR"); !d.empty()) return d;
    return HomeDirectoryPath() + "/.qandor" + MachineArchitecture();
}

std::string WritableBaseDirectory() {
    if (const std::string d = Env("VEKCFGDIR"); !d.empty()) return d;
    return HomeDirectoryPath();
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view contents, std::string* error) {
    auto fail = [&](const std::string& what, int err) {
        if (error) *error = what + " " + path + ": " + std::strerror(err);
        return false;
    };
    const std::string dir = DirectoryOf(path);
    std::string tmpl = (dir == "/" ? std::string() : dir) + "/.vektmp.XXXXXX";
    if (path.find('/') == std::string::npos) tmpl = ".vektmp.XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return fail("cannot create a temporary file for", errno);
    // Keep the permissions of the file being replaced.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 07777);
    else (void)::fchmod(fd, 0644);
    if (!WriteAll(fd, contents.data(), contents.size()) || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(tmpl.c_str());
        return fail("cannot write", err);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return fail("cannot write", err);
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return fail("cannot replace", err);
    }
    return true;
}

bool CopyFileContents(const std::string& source, const std::string& destination, std::string* error) {
    if (source == destination || SameFile(source, destination)) return true;
    FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) {
        if (error) *error = "cannot open " + source + ": " + std::strerror(errno);
        return false;
    }
    std::string data;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) data.append(buf, n);
    const bool readError = std::ferror(in) != 0;
    std::fclose(in);
    if (readError) {
        if (error) *error = "cannot read " + source;
        return false;
    }
    return ReplaceFileAtomically(destination, data, error);
}

int MakeExecutable(const std::string& path) { return ::chmod(path.c_str(), 0700) == 0 ? 0 : -1; }

std::string LocateProgram(const std::string& name) {
    if (name.empty()) return {};
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::string own = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
    std::vector<std::string> dirs;
    if (const char* path = std::getenv("PATH")) {
        std::string p = path;
        std::size_t start = 0;
        while (start <= p.size()) {
            const std::size_t colon = p.find(':', start);
            const std::string d = p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            dirs.push_back(d.empty() ? "." : d);
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    dirs.push_back(own);
    for (const std::string& d : dirs) {
        const std::string full = (d == "/" ? std::string() : d) + "/" + base;
        if (IsRegularFile(full) && ::access(full.c_str(), X_OK) == 0) return full;
        if (IsRegularFile(full)) return full;
    }
    return {};
}

void SetStoredDataDirectory(const std::string& dir) { StoredDir() = dir; }
const std::string& StoredDataDirectory() { return StoredDir(); }

void CopyFileCore(std::string_view source, std::string_view destination) {
    (void)CopyFileContents(TrimmedCore(source), TrimmedCore(destination));
}

int RemoveFileCore(std::string_view path) {
    const std::string p = TrimmedCore(path);
    if (p.empty()) return -1;
    return ::unlink(p.c_str()) == 0 ? 0 : -1;
}

void WorkingDirectory(std::string& text, int& length, int& status) {
    std::string dir = CurrentDirectory();
    if (dir.empty()) std::printf("Warning: error in getPWD\n");
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.size() >= text.size()) {
        // Too long for the text: the core gets nothing rather than a cut path.
        std::printf("Warning: string too small in CopiaStringa\n");
        dir.clear();
    }
    PutPadded(text, dir);
    length = static_cast<int>(dir.size());
    status = dir.empty() ? -1 : 0;
}

void InstallDirPath(std::string& text, int& length) {
    std::string dir = StoredDataDirectory().empty() ? InstallationDataDir() : StoredDataDirectory();
    if (dir.empty() || dir.back() != '/') dir += '/';
    if (dir.size() > text.size()) {
        PutPadded(text, "");
        length = 0;
        return;
    }
    PutPadded(text, dir);
    length = static_cast<int>(dir.size());
}

int IsWindowsPlatform() { return 0; }

void SetEnvironment(std::string_view text) {
    const std::string t = TrimmedCore(text);
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos || eq == 0) return;
    const std::string name = t.substr(0, eq);
    const std::string value = t.substr(eq + 1);
    if (value.empty()) ::unsetenv(name.c_str());
    else ::setenv(name.c_str(), value.c_str(), 1);
}

void FlushOutput() { std::fflush(nullptr); }

int IsProgramOnPath(std::string_view name) { return LocateProgram(TrimmedCore(name)).empty() ? 0 : -1; }

void FileAccessCore(std::string_view path, int& status) {
    const std::string p = TrimmedCore(path);
    status = !p.empty() && ::access(p.c_str(), R_OK | W_OK) == 0 ? 1 : 0;
}

int ChangeDirectoryCore(std::string_view path) {
    const std::string p = TrimmedCore(path);
    if (p.empty()) return -1;
    return ::chdir(p.c_str()) == 0 ? 0 : -1;
}

} // namespace vek
