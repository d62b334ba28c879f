// Space-group symbol check and list look-up: see SpaceGroupList.h.
#include "core/util/SpaceGroupList.h"

#include "core/util/CoreBlocks.h"
#include "core/util/FileHandle.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"
#include "core/util/Timers.h"
#include "platform/Paths.h"

#include <cmath>

namespace vek {

SpaceGroupIdBlock SpaceGroupId;

namespace {

using Size = std::size_t;

// Copies up to `limit` characters, skipping every blank whose predecessor
// in the symbol is a blank, then writes `limit` characters back.
void CollapseSymbolBlanks(std::string& symbol, Size limit) {
    std::string buffer(limit, ' ');
    Size written = 0;
    for (Size i = 0; i < symbol.size() && written < limit; ++i) {
        if (symbol[i] == ' ' && i > 0 && symbol[i - 1] == ' ') continue;
        buffer[written++] = symbol[i];
    }
    const Size n = std::min(limit, symbol.size());
    symbol.replace(0, n, buffer.substr(0, n));
}

bool IsGroupLetter(char c) { return c == 'm' || c == 'a' || c == 'b' || c == 'c' || c == 'n' || c == 'd'; }

int CheckSymbol(std::string_view s, int n) {
    auto at = [&](int pos) { return pos >= 1 && pos <= static_cast<int>(s.size()) ? s[static_cast<Size>(pos - 1)] : ' '; };
    static const std::string_view lattice = "pabcifr";
    if (lattice.find(at(1)) == std::string_view::npos || at(1) == ' ') return -1;
    if (n < 2) return 0;
    if (at(2) != ' ') return -1;
    enum State { Start, Bar, Digits, Slash, Letter } state = Start;
    int first = 0, count = 0, blanks = 0;
    bool bar = false;
    for (int pos = 2; pos <= n; ++pos) {
        const char c = at(pos);
        if (c == ' ') {
            // A group made only of "-" is not a group (checked at every
            // group end, so trailing blanks do not hide it).
            if (bar && count == 1) return -1;
            state = Start;
            bar = false;
            count = 0;
            ++blanks;
            continue;
        }
        if (blanks > 3) return -1;
        if (IsGroupLetter(c)) {
            if (state != Start && state != Slash) return -1;
            state = Letter;
        } else if (c == '-') {
            if (state != Start) return -1;
            state = Bar;
            bar = true;
            count = 1;
        } else if (c >= '1' && c <= '6') {
            const int d = c - '0';
            if (state == Start || state == Bar) {
                if (d == 5) return -1;
                first = d;
            } else if (state == Digits) {
                if (d >= first) return -1;
            } else {
                return -1;
            }
            if (count + 1 > 2) return -1;
            state = Digits;
            ++count;
        } else if (c == '/') {
            if (state != Digits) return -1;
            state = Slash;
        } else {
            return -1;
        }
    }
    if (bar && count == 1) return -1;
    return 0;
}

// A record of the list read as (A13, I2, I5).
struct ListRecord {
    std::string name; // 13 characters
    int code = 0;
    int number = 0;
    bool end = false;  // the "$$$$" record
};

bool ReadListRecord(ListRecord& r) {
    static FortranReader reader("(A13,I2,I5)");
    std::string line;
    if (ReadRecord(SpaceGroupListUnit, line) != 0) return false;
    r.end = line.compare(0, 4, "$$$$") == 0;
    r.name = Padded(line, 13);
    r.code = r.number = 0;
    std::vector<FortranField> v;
    if (!r.end && reader.Read(line, v) && v.size() == 3) {
        r.code = static_cast<int>(v[1].integer);
        r.number = static_cast<int>(v[2].integer);
    }
    return true;
}

// Reads the first record, rewinds and skips the 26 heading lines when the
// list does not start with the record of p 1.
void SkipHeading() {
    std::string first;
    const bool got = ReadRecord(SpaceGroupListUnit, first) == 0;
    RewindUnit(SpaceGroupListUnit);
    if (got && first.compare(0, 3, "p 1") != 0) {
        std::string skip;
        for (int i = 0; i < 26; ++i)
            if (ReadRecord(SpaceGroupListUnit, skip) != 0) break;
    }
}

} // namespace

SymbolWords WordsFromText(std::string_view text16) {
    SymbolWords w{};
    for (Size i = 0; i < 16; ++i) {
        const unsigned char c = i < text16.size() ? static_cast<unsigned char>(text16[i]) : ' ';
        // first byte the character, the other three blanks (little-endian words)
        w[i] = static_cast<int32_t>(static_cast<uint32_t>(c) | 0x20202000u);
    }
    return w;
}

std::string TextFromWords(const SymbolWords& words) {
    std::string t(16, ' ');
    for (Size i = 0; i < 16; ++i) t[i] = static_cast<char>(static_cast<uint32_t>(words[i]) & 0xFFu);
    return t;
}

void CheckSpaceGroupSymbol(std::string& symbol, int& n, int& status) {
    status = 0;
    if (n == 0) {
        CollapseSymbolBlanks(symbol, symbol.size());
        n = LastNonBlank(symbol);
        return;
    }
    CollapseSymbolBlanks(symbol, 16);
    status = CheckSymbol(symbol, n);
}

std::string SpaceGroupListFile() {
    const std::string listed(Trimmed(SpaceGroupListPath.Path));
    if (!listed.empty()) return listed;
    return InstallationDataDir() + "/Vek.spg";
}

void LookupSpaceGroup(SymbolWords& symbolWords, int& status) {
    SpaceGroupId.Reset();
    std::string s = TextFromWords(symbolWords);
    // Prepare: lower case, origin choice dropped, h read as r.
    LowerCase(s);
    const Size colon = s.find(':');
    if (colon != std::string::npos) std::fill(s.begin() + static_cast<std::ptrdiff_t>(colon), s.end(), ' ');
    if (s[0] == 'h') s[0] = 'r';
    const int lastChar = LastNonBlank(s);
    if (lastChar > 0 && s[static_cast<Size>(lastChar - 1)] == 'h') s[static_cast<Size>(lastChar - 1)] = ' ';

    std::string numbers = s;
    std::array<float, 40> reals{};
    std::array<int32_t, 40> ints{};
    int count = 0, parse = 0;
    ParseNumbers(numbers, reals, ints, count, parse);
    const std::string path = SpaceGroupListFile();
    int openStatus = 0;
    ListRecord r;
    if (count == 1 && parse != -1 && ints[0] > 0 && ints[0] < 231) {
        status = OpenUnit(SpaceGroupListUnit, path, 2, 1, openStatus);
        if (status != 0) {
            symbolWords = WordsFromText(s);
            return;
        }
        SkipHeading();
        while (ReadListRecord(r) && !r.end) {
            if (r.number == ints[0]) {
                s = Padded(r.name, 16);
                SpaceGroupId.SpaceGroupNumber = r.number;
                SpaceGroupId.SpaceGroupCode = r.code;
                break;
            }
        }
        CloseUnit(SpaceGroupListUnit);
        symbolWords = WordsFromText(s);
        return;
    }
    const bool open = OpenUnit(SpaceGroupListUnit, path, 2, 1, openStatus) == 0;
    if (open) {
        SkipHeading();
        const std::string key13 = s.substr(0, 13);
        bool found = false;
        while (ReadListRecord(r) && !r.end) {
            if (r.name == key13) {
                SpaceGroupId.SpaceGroupNumber = r.number;
                SpaceGroupId.SpaceGroupCode = r.code;
                found = true;
                break;
            }
        }
        if (!found) {
            std::string key = key13;
            ReplaceChar(key, '(', ' ');
            ReplaceChar(key, ')', ' ');
            int n = 0;
            RemoveBlanks(key, n);
            const std::string_view k = std::string_view(key).substr(0, static_cast<Size>(std::max(n, 0)));
            RewindUnit(SpaceGroupListUnit);
            SkipHeading();
            while (!k.empty() && ReadListRecord(r) && !r.end) {
                std::string name = r.name;
                int m = 0;
                RemoveBlanks(name, m);
                if (std::string_view(name).substr(0, static_cast<Size>(std::max(m, 0))) == k) {
                    SpaceGroupId.SpaceGroupNumber = r.number;
                    SpaceGroupId.SpaceGroupCode = r.code;
                    s = Padded(r.name, 16);
                    break;
                }
            }
        }
    }
    status = 0;
    int n = 16;
    CheckSpaceGroupSymbol(s, n, status);
    if (open) CloseUnit(SpaceGroupListUnit);
    symbolWords = WordsFromText(s);
}

void LookupSpaceGroupText(std::string& text, int& status) {
    status = 0;
    SymbolWords w = WordsFromText(text.substr(0, std::min<Size>(16, text.size())));
    LookupSpaceGroup(w, status);
    text = Padded(TextFromWords(w), text.size());
}

void RunElapsedTimeText(int mode, float& value, std::string_view /*label*/, std::string& text) {
    static double started = 0;
    if (mode == 1) {
        started = WallSecondsNow();
        value = 0;
        return;
    }
    const float t = static_cast<float>(WallSecondsNow() - started);
    const char* unit = nullptr;
    const float v = ElapsedInUnit(t, unit);
    value = v;
    text = Padded("Elapsed time: " + FormatF(v, 18, 1) + unit, text.size());
    int n = 0, status = 0;
    CheckSpaceGroupSymbol(text, n, status);
}

void CountHeaderLines(int unit, std::string& line, int& number, int& count) {
    number = 0;
    count = 0;
    RewindUnit(unit);
    if (ReadRecord(unit, line) != 0 || ReadRecord(unit, line) != 0) {
        RewindUnit(unit);
        return;
    }
    number = static_cast<int>(std::lround(TextToReal(line)));
    count = 2;
    while (ReadRecord(unit, line) == 0 && !line.empty() && line[0] == '#') ++count;
    RewindUnit(unit);
}

} // namespace vek
