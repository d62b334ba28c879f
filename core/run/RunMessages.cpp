// Messages, console lines and the launcher's status file.
#include "core/run/RunMessages.h"

#include "core/run/ProgramBlocks.h"
#include "core/run/RunState.h"
#include "core/run/RunText.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace vek {

namespace {
constexpr int kBoxWidth = 70;

std::vector<std::string> Wrap(std::string_view text, int width) {
    std::vector<std::string> lines;
    std::string paragraph;
    auto flush = [&](std::string_view para) {
        std::string line;
        std::size_t i = 0;
        const std::string p = run::Collapse(para);
        while (i < p.size()) {
            std::size_t j = p.find(' ', i);
            if (j == std::string::npos) j = p.size();
            std::string word = p.substr(i, j - i);
            while (static_cast<int>(word.size()) > width) {
                if (!line.empty()) lines.push_back(line), line.clear();
                lines.push_back(word.substr(0, static_cast<std::size_t>(width)));
                word.erase(0, static_cast<std::size_t>(width));
            }
            if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
                lines.push_back(line);
                line.clear();
            }
            if (!word.empty()) line += (line.empty() ? "" : " ") + word;
            i = j + 1;
        }
        lines.push_back(line);
    };
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        flush(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

std::string Centred(std::string_view s, int width) {
    const int pad = (width - static_cast<int>(s.size())) / 2;
    std::string r(static_cast<std::size_t>(std::max(pad, 0)), ' ');
    r += s;
    r.resize(static_cast<std::size_t>(width), ' ');
    return r;
}
} // namespace

std::string BoxedMessage(std::string_view title, std::string_view text, int kind) {
    std::string body(text);
    if (kind == 9) body += "\n" + std::string(ProgramInfo.Name()) + " will be terminated!!!";
    const int inner = kBoxWidth - 4;
    std::string out = " " + run::Row('*', kBoxWidth) + "\n";
    const std::string t = run::CleanLine(title);
    if (!t.empty()) out += " * " + Centred(t, inner) + " *\n * " + std::string(static_cast<std::size_t>(inner), ' ') + " *\n";
    for (const auto& l : Wrap(body, inner)) out += " * " + Centred(l, inner) + " *\n";
    out += " " + run::Row('*', kBoxWidth) + "\n";
    return out;
}

int ShowRunMessage(std::string_view title, std::string_view text, int kind) {
    std::string box = BoxedMessage(title, text, kind);
    box.pop_back();
    WriteListing("");
    WriteListing(box);
    return 1;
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
