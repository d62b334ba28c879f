// Reader of the installation space-group table file.
#include "core/crystal/SpaceGroupTable.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/util/CoreBlocks.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/SpaceGroupList.h"
#include "core/util/Text.h"
#include "platform/Paths.h"

namespace vek {

namespace {

std::string& PathOverride() {
    static std::string p;
    return p;
}

std::string Field(const std::string& line, std::size_t from, std::size_t width) {
    if (from >= line.size()) return std::string(width, ' ');
    return Padded(std::string_view(line).substr(from, width), width);
}

// Fortran-style numeric field: blank reads as 0.
double NumberField(const std::string& line, std::size_t from, std::size_t width, bool& ok) {
    std::string f = Field(line, from, width);
    std::size_t b = f.find_first_not_of(' ');
    if (b == std::string::npos) return 0.0;
    const char* s = f.c_str() + b;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    while (end && *end == ' ') ++end;
    if (end == s || (end && *end != '\0')) ok = false;
    return v;
}

std::string CompressKey(std::string_view symbol) {
    std::string out;
    bool prevBlank = true;
    for (char c : symbol) {
        if (c == '\0') c = ' ';
        if (c == ' ') {
            if (!prevBlank) out += ' ';
            prevBlank = true;
        } else {
            out += c;
            prevBlank = false;
        }
    }
    return Padded(Trimmed(out), 16);
}

bool ReadLines(std::vector<std::string>& lines) {
    std::ifstream in(SpaceGroupTablePath());
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        for (char& c : line)
            if (c == '\r') c = ' ';
        lines.push_back(line);
    }
    return true;
}

// Decodes one record into the table from position pos (0-based); returns
// the next free position.
int DecodeRecord(const std::string& line, std::array<float, 120>& t, int pos, bool& ok) {
    float lim[6];
    int counts[6];
    for (int k = 0; k < 6; ++k) {
        const double v = NumberField(line, 20 + 5 * static_cast<std::size_t>(k), 5, ok);
        lim[k] = v != 0.0 ? static_cast<float>(1.0 / v) : 0.f;
    }
    for (int k = 0; k < 6; ++k) counts[k] = static_cast<int>(NumberField(line, 51 + 2 * static_cast<std::size_t>(k), 2, ok));
    for (int k = 0; k < 6 && pos < 120; ++k) t[static_cast<std::size_t>(pos++)] = lim[k];
    for (int k = 0; k < 6 && pos < 120; ++k) t[static_cast<std::size_t>(pos++)] = static_cast<float>(counts[k]);
    int planes = 0;
    for (int k = 0; k < 6; ++k) planes += counts[k];
    planes = std::min(planes, 48 / 5 + 1); // at most 48 group values are taken from a line
    int values = 0;
    for (int g = 0; g < planes; ++g) {
        const std::size_t base = 64 + 19 * static_cast<std::size_t>(g);
        float v[5];
        for (int c = 0; c < 3; ++c) v[c] = static_cast<float>(NumberField(line, base + 3 * static_cast<std::size_t>(c), 3, ok));
        const double d = NumberField(line, base + 9, 5, ok);
        v[3] = d != 0.0 ? static_cast<float>(1.0 / d) : 0.f;
        v[4] = static_cast<float>(NumberField(line, base + 14, 5, ok));
        for (int c = 0; c < 5 && pos < 120 && values < 48; ++c, ++values) t[static_cast<std::size_t>(pos++)] = v[c];
    }
    return pos;
}

} // namespace

std::string SpaceGroupTablePath() {
    if (!PathOverride().empty()) return PathOverride();
    return SpaceGroupListFile();
}

void SetSpaceGroupTablePath(std::string path) {
    // The designation look-up of the utility library reads the same list.
    SpaceGroupListPath.Path = Padded(path, SpaceGroupListPathBlock::kLength);
    PathOverride() = std::move(path);
}

SpaceGroupTableResult FillSpaceGroupTable(std::string_view symbol) {
    SpaceGroupTableResult r;
    r.table.fill(9.9f);
    const std::string key = CompressKey(symbol);
    std::vector<std::string> lines;
    if (!ReadLines(lines)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%5d", -1);
        ShowMessage("ERROR", std::string(" Open error, code =") + buf + " file is " + SpaceGroupTablePath(),
                    MessageKinds.MsgError);
        return r;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string name = Padded(Field(lines[i], 0, 12), 16);
        if (Trimmed(name) == "$$$$") break;
        if (name != key) continue;
        bool ok = true;
        r.lineCount = static_cast<int>(NumberField(lines[i], 12, 3, ok));
        r.number = static_cast<int>(NumberField(lines[i], 15, 5, ok));
        int pos = DecodeRecord(lines[i], r.table, 0, ok);
        // The further line of the entry is the Fourier asymmetric unit.
        if (r.lineCount >= 2 && i + 1 < lines.size()) pos = DecodeRecord(lines[i + 1], r.table, pos, ok);
        r.used = pos;
        if (!ok) {
            // Unreadable fields count as 0; say where they are.
            char buf[64];
            std::snprintf(buf, sizeof buf, ", line %zu", i + 1);
            WriteListing(" Unreadable number in " + SpaceGroupTablePath() + buf);
        }
        return r;
    }
    return r;
}

void DefaultPattersonLimits(int crystalSystem, float lim[6]) {
    lim[0] = lim[1] = lim[2] = 0.f;
    lim[3] = 0.5f;
    lim[4] = crystalSystem == 1 ? 1.f : 0.5f;
    lim[5] = crystalSystem <= 2 ? 1.f : 0.5f;
}

} // namespace vek
