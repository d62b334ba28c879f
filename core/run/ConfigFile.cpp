// Project records in the per-user configuration file. The file is read
// whole, the chosen lines are replaced, and a complete new file is written
// and renamed into place, so that a failed write never loses lines.
#include "core/run/ProgramBlocks.h"
#include "core/run/RunDriver.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/run/RunText.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <cerrno>
#include <climits>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace vek {

namespace {
constexpr std::size_t kMaxLines = 10000;

bool ReadConfig(std::vector<std::string>& lines, std::string& path) {
    path = std::string(Trimmed(RunPaths.ConfigFile));
    errno = 0;
    std::ifstream in(path);
    if (path.empty() || !in) {
        WriteListing(" *** error ***  open error, code =" + run::IntField(errno ? errno : 2, 5) + " file is " + path);
        return false;
    }
    std::string l;
    while (lines.size() < kMaxLines && std::getline(in, l)) {
        if (l.size() > 256) l.resize(256);
        lines.push_back(std::string(Trimmed(l)));
    }
    return true;
}

bool WriteConfig(const std::vector<std::string>& lines, const std::string& path) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    if (!WriteFileAtomically(path, all)) {
        WriteListing(" *** error ***  write error on file " + path);
        return false;
    }
    return true;
}

std::string WorkingDirectoryText() {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return {};
    std::string d(buf);
    if (d.size() > 255) d.resize(255);
    return d;
}

std::string IntsLine(const std::vector<double>& v, std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s += run::IntField(i < v.size() ? static_cast<long>(v[i]) : 0, 5);
    return s;
}
} // namespace

void RecordRecentProject(int mode, std::string_view name, std::string_view listing) {
    if (ProgramInfo.NoConfig == 1) return;
    const std::string n(Trimmed(name));
    int k = 0;
    if (mode == 1) {
        k = run::Index(n, ".vek");
        if (k == 0) k = run::Index(n, ".VEK");
    } else {
        k = run::Index(n, ".bin");
    }
    const std::string stem = k > 0 ? n.substr(0, static_cast<std::size_t>(k - 1)) : n;
    std::vector<std::string> lines;
    std::string path;
    if (!ReadConfig(lines, path)) return;
    // Lines 2, 6, 7 and 8; a shorter file keeps its length.
    auto put = [&](std::size_t line, const std::string& text) {
        if (line <= lines.size()) lines[line - 1] = text;
    };
    put(2, std::string(Trimmed(RunPaths.ConfigDirectory)));
    put(6, WorkingDirectoryText());
    put(7, stem);
    put(8, std::string(Trimmed(listing)));
    WriteConfig(lines, path);
}

void UpdateRecentProjects_Core() {
    if (ProgramInfo.NoConfig == 1) return;
    const std::string bin = WorkFileNames.Trimmed(1);
    if (bin.rfind(".bin", 0) == 0 || bin.empty()) return;
    std::vector<std::string> lines;
    std::string path;
    if (!ReadConfig(lines, path)) return;
    if (lines.size() >= 12) {
        bool ok = true;
        const auto v = run::ParseNumbers(lines[11], &ok);
        if (ok && v.size() >= 7) lines[11] = IntsLine(v, 7); // kept as it was otherwise
    }
    if (lines.size() >= 13) {
        bool ok = true;
        const auto v = run::ParseNumbers(lines[12], &ok);
        if (ok && v.size() >= 4) lines[12] = IntsLine(v, 4);
    }
    if (lines.size() < 13) {
        WriteConfig(lines, path);
        return;
    }
    const std::string full = lines[5] + JobTitle.PathSeparator + bin;
    std::vector<std::string> recent{full};
    bool dropped = false;
    for (std::size_t i = 13; i < 17 && i < lines.size(); ++i) {
        if (lines[i] == full) dropped = true;
        else recent.push_back(lines[i]);
    }
    if (dropped && lines.size() > 17 && lines[17] != full) recent.push_back(lines[17]);
    std::vector<std::string> out(lines.begin(), lines.begin() + 13);
    for (auto& r : recent) out.push_back(r);
    for (std::size_t i = 18; i < lines.size(); ++i) out.push_back(lines[i]);
    if (out.size() > kMaxLines) out.resize(kMaxLines);
    if (!WriteConfig(out, path)) return;
    // The recent-project table the main window's menu reads.
    int count = 0;
    for (auto& r : recent) {
        if (count >= RunPathsBlock::RecentCapacity) break;
        if (Trimmed(r).empty()) continue;
        RunPaths.RecentProjects[static_cast<std::size_t>(count++)] = Padded(r, 256);
    }
    RunPaths.RecentCount = count;
}

} // namespace vek
