// Messages, console lines and the launcher's status file.
#include "core/run/RunMessages.h"

#include "core/run/ProgramBlocks.h"
#include "core/run/RunState.h"
#include "core/run/RunText.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace vek {

int ShowRunMessage(std::string_view title, std::string_view text, int kind) {
    int32_t answer = 1;
    ShowMessage(title, text, kind, answer);
    return answer;
}

void ConsoleLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string ConfigDirectoryPath() {
    std::string d(Trimmed(RunPaths.ConfigDirectory));
    if (!d.empty()) {
        while (d.size() > 1 && d.back() == '/') d.pop_back();
        return d;
    }
    if (const char* e = std::getenv("VEKCFGDIR"); e && *e) {
        d = e;
        while (d.size() > 1 && d.back() == '/') d.pop_back();
        return d;
    }
    const char* home = std::getenv("HOME");
    struct utsname u {};
    uname(&u);
    return std::string(home ? home : ".") + "/.qandor" + u.machine;
}

std::string JobLockPath() { return ConfigDirectoryPath() + "/qandor1.lock"; }

bool WriteFileAtomically(const std::string& path, std::string_view contents) {
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string tmpl = dir + "/.vektmpXXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < contents.size()) {
        const ssize_t w = ::write(fd, contents.data() + done, contents.size() - done);
        if (w <= 0) ok = false;
        else done += static_cast<std::size_t>(w);
    }
    if (ok && fsync(fd) != 0) ok = false;
    fchmod(fd, 0644);
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(name.data(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(name.data());
    return ok;
}

void UpdateJobLock(int state, int count, int& stopFound) {
    stopFound = 0;
    const std::string dir = ConfigDirectoryPath();
    ::mkdir(dir.c_str(), 0755);
    WriteFileAtomically(JobLockPath(), run::Format("%d %d\n", state, count));
    // The stop file: the .bin name up to and including the dot of ".bin",
    // followed by "stop".
    const std::string bin = WorkFileNames.Trimmed(1);
    const auto p = bin.find(".bin");
    const std::string stop = p == std::string::npos ? "stop" : bin.substr(0, p + 1) + "stop";
    if (::access(stop.c_str(), F_OK) == 0) {
        ::unlink(stop.c_str());
        WriteListing(" Run stopped by user.");
        stopFound = 1;
    }
}

} // namespace vek
