// Reader of the installation space-group table file.
#include "core/crystal/SpaceGroupTable.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/util/CoreBlocks.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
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

std::string NoBlanksNoParens(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '(' && c != ')' && c != '\0') out += c;
    return out;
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
int DecodeRecord(const std::string& line, std::array<float, 120>& t, int pos) {
    bool ok = true;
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
    const std::string listed(Trimmed(SpaceGroupListPath.Path));
    if (!listed.empty()) return listed;
    return InstallationDataDir() + "/Vek.spg";
}

void SetSpaceGroupTablePath(std::string path) { PathOverride() = std::move(path); }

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
        int pos = DecodeRecord(lines[i], r.table, 0);
        // The further line of the entry is the Fourier asymmetric unit.
        if (r.lineCount >= 2 && i + 1 < lines.size()) pos = DecodeRecord(lines[i + 1], r.table, pos);
        r.used = pos;
        if (!ok) r.used = pos; // unreadable fields read as 0
        return r;
    }
    return r;
}

int LookupDesignation(std::string& symbol16, int& lineCount, int& status) {
    status = 0;
    lineCount = 0;
    std::string s = Padded(symbol16, 16);
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
    const std::size_t colon = s.find(':');
    if (colon != std::string::npos)
        for (std::size_t k = colon; k < s.size(); ++k) s[k] = ' ';
    if (s[0] == 'h') s[0] = 'r';
    const int last = LastNonBlank(s);
    if (last > 1 && s[static_cast<std::size_t>(last - 1)] == 'h') s[static_cast<std::size_t>(last - 1)] = ' ';

    std::vector<std::string> lines;
    const bool have = ReadLines(lines);
    std::size_t start = 0;
    if (have && !lines.empty() && Field(lines[0], 0, 4) != "p 1 ") start = 26;
    auto name13 = [&](std::size_t i) { return Field(lines[i], 0, 13); };
    auto numberOf = [&](std::size_t i) {
        bool ok = true;
        return static_cast<int>(NumberField(lines[i], 15, 5, ok));
    };
    auto countOf = [&](std::size_t i) {
        bool ok = true;
        return static_cast<int>(NumberField(lines[i], 12, 3, ok));
    };
    int number = 0;
    // A designation that is a number 1..230.
    const std::string trimmed(Trimmed(s));
    std::size_t b = trimmed.find_first_not_of(' ');
    bool numeric = b != std::string::npos;
    for (std::size_t k = b == std::string::npos ? 0 : b; numeric && k < trimmed.size(); ++k)
        if (!IsDigit(trimmed[k])) numeric = false;
    if (numeric) {
        const int n = std::atoi(trimmed.c_str() + b);
        if (n > 0 && n < 231) {
            for (std::size_t i = start; have && i < lines.size(); ++i) {
                if (Field(lines[i], 0, 4) == "$$$$") break;
                if (numberOf(i) == n) {
                    s = Padded(name13(i), 16);
                    number = n;
                    lineCount = countOf(i);
                    break;
                }
            }
            symbol16 = s;
            return number;
        }
    }
    if (have) {
        const std::string key = Padded(std::string_view(s).substr(0, 13), 13);
        for (std::size_t i = start; i < lines.size(); ++i) {
            if (Field(lines[i], 0, 4) == "$$$$") break;
            if (name13(i) == key) {
                number = numberOf(i);
                lineCount = countOf(i);
                break;
            }
        }
        if (number == 0) {
            const std::string k2 = NoBlanksNoParens(key);
            for (std::size_t i = start; i < lines.size(); ++i) {
                if (Field(lines[i], 0, 4) == "$$$$") break;
                if (!k2.empty() && NoBlanksNoParens(name13(i)) == k2) {
                    number = numberOf(i);
                    lineCount = countOf(i);
                    s = Padded(name13(i), 16);
                    break;
                }
            }
        }
    }
    // Runs of blanks reduced to one, then the character check.
    s = CompressKey(s);
    static const std::string kAllowed = "pabcifrmnd-123456/ ";
    for (char c : s)
        if (kAllowed.find(c) == std::string::npos) status = -1;
    symbol16 = s;
    return number;
}

void DefaultPattersonLimits(int crystalSystem, float lim[6]) {
    lim[0] = lim[1] = lim[2] = 0.f;
    lim[3] = 0.5f;
    lim[4] = crystalSystem == 1 ? 1.f : 0.5f;
    lim[5] = crystalSystem <= 2 ? 1.f : 0.5f;
}

} // namespace vek
