// Symmetry-library look-up and entry reader.
#include "core/crystal/SymInfo.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sys/stat.h>

#include "core/crystal/OperatorText.h"
#include "core/crystal/SpaceGroupDerived.h"
#include "core/util/Text.h"

namespace vek {

namespace {

const SettingRow kRows[] = {
#define VEK_SETTINGS_ROWS
#include "core/crystal/SettingsTableRows.inc"
#undef VEK_SETTINGS_ROWS
};
const char* const kSchoenflies[] = {
#include "core/crystal/SettingsTableSchoenflies.inc"
};

std::string NoBlanksLower(std::string_view s) {
    std::string r;
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\0') r += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

bool EqualNoBlanks(std::string_view a, std::string_view b) { return NoBlanksLower(a) == NoBlanksLower(b); }


std::string LeftTrim(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t");
    return b == std::string_view::npos ? std::string() : std::string(Trimmed(s.substr(b)));
}

// Takes the first blank-delimited word off the front of the line.
std::string PopWord(std::string& line) {
    std::size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) {
        line.clear();
        return "";
    }
    std::size_t e = line.find_first_of(" \t", b);
    std::string w = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    line = e == std::string::npos ? std::string() : line.substr(e);
    return w;
}

// Non-empty texts between pairs of single quotes, at most two.
std::vector<std::string> QuotedItems2(std::string_view s) {
    std::vector<std::string> items;
    std::size_t p = 0;
    while (items.size() < 2) {
        const std::size_t a = s.find('\'', p);
        if (a == std::string_view::npos) break;
        const std::size_t b = s.find('\'', a + 1);
        if (b == std::string_view::npos) break;
        if (b > a + 1) items.emplace_back(s.substr(a + 1, std::min<std::size_t>(b - a - 1, 40)));
        p = b + 1;
    }
    return items;
}

std::string Unquoted(std::string_view rest) {
    std::string t = LeftTrim(rest);
    if (!t.empty() && t.front() == '\'') {
        const std::size_t e = t.find('\'', 1);
        t = t.substr(1, e == std::string::npos ? std::string::npos : e - 1);
    }
    return LeftTrim(t);
}

// The "patt" items persist from one entry to the next.
std::array<std::string, 2> gPatt{std::string(10, ' '), std::string(10, ' ')};

struct CachedFile {
    std::string path;
    long long mtime = -1;
    long long size = -1;
    std::vector<std::string> lines;
};

} // namespace

const std::vector<SettingRow>& SpaceGroupSettings() {
    static const std::vector<SettingRow> rows(std::begin(kRows), std::end(kRows));
    return rows;
}

std::string SchoenfliesSymbol(int number) {
    if (number < 1 || number > 230) return "";
    return kSchoenflies[number - 1];
}

bool SettingTableLookup(std::string_view symbol, SettingRow& row) {
    const std::string key = NoBlanksLower(symbol);
    bool found = false;
    for (const SettingRow& r : SpaceGroupSettings()) {
        std::string_view name = r.shortName;
        const std::size_t eq = name.find("= ");
        if (eq != std::string_view::npos) name = name.substr(eq + 2);
        if (NoBlanksLower(name) == key) {
            row = r;
            found = true;
        }
    }
    if (found) {
        static std::string hallCopy;
        hallCopy = LeftTrim(row.hall);
        row.hall = hallCopy.c_str();
    }
    return found;
}

void ParseAsuRange(std::string_view text, float& lower, float& upper, bool& lowerIncl, bool& upperIncl) {
    lower = upper = 0;
    lowerIncl = upperIncl = false;
    int lt = 0;
    long num = 0, den = 0;
    bool frac = false, neg = false, any = false;
    auto value = [&] {
        double v = frac && den != 0 ? static_cast<double>(num) / static_cast<double>(den) : static_cast<double>(num);
        return static_cast<float>(neg ? -v : v);
    };
    for (char c : text) {
        if (c == '<') {
            if (lt == 0) lower = value();
            ++lt;
            num = den = 0;
            frac = neg = false;
            any = false;
        } else if (c == '=') {
            if (lt == 1) lowerIncl = true;
            else if (lt == 2) upperIncl = true;
        } else if (c >= '0' && c <= '9') {
            // Several digits make one number (2/3, 11/12).
            if (frac) den = den * 10 + (c - '0');
            else num = num * 10 + (c - '0');
            any = true;
        } else if (c == '/') {
            frac = true;
        } else if (c == '-') {
            neg = true;
        }
    }
    (void)any;
    upper = value();
}

namespace {
// The three ';'-separated axis ranges of a mapasu or cheshire line: each
// axis's upper limit and whether it is included.
template <class Take> void ForEachAxisRange(const std::string& r, Take take) {
    std::size_t from = 0;
    for (int a = 1; a <= 3; ++a) {
        const std::size_t sc = r.find(';', from);
        const std::string part = r.substr(from, sc == std::string::npos ? std::string::npos : sc - from);
        float lo, up;
        bool li, ui;
        ParseAsuRange(part, lo, up, li, ui);
        take(a, up, ui);
        from = sc == std::string::npos ? r.size() : sc + 1;
    }
}
} // namespace

bool SymInfoLines(std::vector<std::string>& lines) {
    bool ok = false;
    lines = SymInfoLinesRef(ok);
    return ok;
}

const std::vector<std::string>& SymInfoLinesRef(bool& ok) {
    static CachedFile cache;
    static const std::vector<std::string> kNone;
    ok = false;
    const std::string path = SymInfoFile();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, " Can't find the symmetry file %s\n", path.c_str());
        return kNone;
    }
    if (cache.path == path && cache.mtime == static_cast<long long>(st.st_mtime) && cache.size == static_cast<long long>(st.st_size)) {
        ok = true;
        return cache.lines;
    }
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, " Error opening the symmetry file %s\n", path.c_str());
        return kNone;
    }
    cache = CachedFile{path, static_cast<long long>(st.st_mtime), static_cast<long long>(st.st_size), {}};
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        cache.lines.push_back(line.substr(0, std::min<std::size_t>(line.size(), 200)));
    }
    ok = true;
    return cache.lines;
}

void ReadSymInfoEntry(const std::vector<std::string>& lines, std::size_t& pos, SpaceGroupRecord& g, bool keepHall, int& status) {
    g.numPrimOps = 0;
    g.numCen = 0;
    g.centric = 0;
    std::vector<std::string> texts;
    std::vector<std::size_t> textLines;
    status = -1;
    for (; pos < lines.size(); ++pos) {
        std::string rest = lines[pos];
        const std::string w1 = PopWord(rest);
        if (w1 == "number") {
            g.number = std::atoi(rest.c_str());
            g.crystalSystem = CrystalSystemOfNumber(g.number);
        } else if (w1 == "symbol") {
            const std::string w2 = PopWord(rest);
            if (w2 == "Hall") {
                if (keepHall) g.hall = SpaceGroupRecord::Padded40(Unquoted(rest));
            } else if (w2 == "xHM") {
                const std::string s = Unquoted(rest);
                if (!s.empty()) g.hm = SpaceGroupRecord::Padded40(s);
            } else if (w2 == "old") {
                int slot = 0;
                for (const std::string& it : QuotedItems2(rest))
                    if (!SameTextNoCase(it, g.hm) && slot < 2) g.altHm[static_cast<std::size_t>(slot++)] = SpaceGroupRecord::Padded40(it);
            } else if (w2 == "laue") {
                const auto it = QuotedItems2(rest);
                g.laue = it.size() >= 2 ? LaueClassIndex(it[1]) : 0;
            } else if (w2 == "pgrp") {
                const auto it = QuotedItems2(rest);
                g.pgroup = it.size() >= 2 ? PointGroupIndex(it[1]) : 0;
            } else if (w2 == "patt") {
                const auto it = QuotedItems2(rest);
                for (std::size_t k = 0; k < 2; ++k) gPatt[k] = Padded(k < it.size() ? it[k] : "", 10);
            }
        } else if (w1 == "symop") {
            if (static_cast<int>(texts.size()) < kRecordMaxOps) {
                texts.push_back(LeftTrim(rest));
                textLines.push_back(pos + 1);
            }
        } else if (w1 == "cenop") {
            if (g.numCen < 4) {
                SymOp c;
                ParseOperator(LeftTrim(rest), c);
                g.cenVec(++g.numCen) = c.t;
            }
        } else if (w1 == "mapasu") {
            const std::string w2 = PopWord(rest);
            if (w2 == "zero") {
                const std::string r = LeftTrim(rest);
                g.asu = SpaceGroupRecord::Padded80(r);
                ForEachAxisRange(r, [&](int a, float up, bool ui) {
                    g.asuUpper(a) = up;
                    g.asuUpperIncl(a) = ui ? 1 : 0;
                });
            }
        } else if (w1 == "cheshire") {
            const std::string r = LeftTrim(rest).substr(0, std::min<std::size_t>(LeftTrim(rest).size(), 40));
            if (!r.empty()) {
                g.cheshire = SpaceGroupRecord::Padded80(r);
                ForEachAxisRange(r, [&](int a, float up, bool) { g.cheshireUpper(a) = up; });
            }
        } else if (w1 == "end_spacegroup") {
            status = 0;
            ++pos;
            break;
        }
    }
    if (status != 0) return;
    // Post-processing.
    g.numPrimOps = static_cast<int>(texts.size());
    if (g.numPrimOps * g.numCen > kRecordMaxOps) g.numCen = kRecordMaxOps / std::max(1, g.numPrimOps);
    g.numOps = g.numPrimOps * g.numCen;
    for (int i = 1; i <= g.numPrimOps; ++i) {
        int errors = 0;
        ParseOperator(texts[static_cast<std::size_t>(i - 1)], g.ops(i), errors);
        if (errors != 0)
            std::fprintf(stderr, " %s, line %zu: cannot read the operator '%s'\n", SymInfoFile().c_str(),
                         textLines[static_cast<std::size_t>(i - 1)], texts[static_cast<std::size_t>(i - 1)].c_str());
    }
    int n = g.numPrimOps;
    for (int m = 2; m <= g.numCen; ++m)
        for (int i = 1; i <= g.numPrimOps; ++i) {
            SymOp o = g.ops(i);
            o.t = o.t + g.cenVec(m);
            NormaliseTranslation(o);
            g.ops(++n) = o;
        }
    for (int i = 1; i <= g.numOps; ++i) g.opText(i) = SpaceGroupRecord::Padded40(OperatorToText(g.ops(i)));
    g.centric = 0;
    for (int i = 1; i <= g.numOps; ++i) {
        bool inv = true;
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b)
                if (std::fabs(g.ops(i).r(a, b) - (a == b ? -1.f : 0.f)) >= 1e-5f) inv = false;
        if (!inv) continue;
        const Vec3f& t = g.ops(i).t;
        if (std::fabs(t(1)) < 1e-5f && std::fabs(t(2)) < 1e-5f && std::fabs(t(3)) < 1e-5f) {
            g.centric = 1;
            break;
        }
        g.centric = 2;
    }
    g.schoenflies = Padded(SchoenfliesSymbol(g.number), 6);
    if (Trimmed(gPatt[1]) == "Unknown") g.patterson = Padded(gPatt[1], 8);
    else g.patterson = Padded(std::string(1, gPatt[0].size() > 1 ? gPatt[0][1] : ' ') + std::string(Trimmed(gPatt[1])), 8);
    SetOriginData(g);
    LatticeLetterFromCentring(g, g.lattice);
}

namespace {

void ApplySettingRow(SpaceGroupRecord& g) {
    SettingRow row{};
    if (SettingTableLookup(g.hm, row)) {
        g.hall = SpaceGroupRecord::Padded40(row.hall);
        g.setting = SpaceGroupRecord::Padded8(row.code);
    }
}

} // namespace

void SymInfoLookupByNumber(SpaceGroupRecord& g, int number, int& setting, bool& found) {
    g.SetUnknown();
    found = false;
    bool ok = false;
    const std::vector<std::string>& lines = SymInfoLinesRef(ok);
    if (!ok) return;
    int counter = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].empty() && lines[i][0] == '#') continue;
        const std::size_t at = lines[i].find("number");
        if (at == std::string::npos) continue;
        char* end = nullptr;
        const char* s = lines[i].c_str() + at + 6;
        const long n = std::strtol(s, &end, 10);
        if (end == s) continue;
        if (n != number) continue;
        if (++counter != setting) continue;
        g.number = number;
        g.crystalSystem = CrystalSystemOfNumber(number);
        g.standard = true;
        std::size_t pos = i + 1;
        int status = 0;
        ReadSymInfoEntry(lines, pos, g, true, status);
        ApplySettingRow(g);
        found = true;
        ++setting;
        return;
    }
}

void ScanBySymbol(const std::vector<std::string>& lines, const std::string& t, bool hasSuffix, bool colonless,
                  SpaceGroupRecord& g, bool& found);

void SymInfoLookupBySymbol(SpaceGroupRecord& g, std::string_view symbolIn, bool& found) {
    g.SetUnknown();
    found = false;
    // Normalise the wanted symbol.
    std::string w(symbolIn.substr(0, std::min<std::size_t>(symbolIn.size(), 40)));
    for (char& c : w)
        if (c == '_' || c == '~') c = ' ';
    std::string t;
    for (char c : w)
        if (c != ' ' && c != '\t' && c != '\0') t += c;
    for (std::size_t p; (p = t.find("(1)")) != std::string::npos;) t.replace(p, 3, "1");
    if (const std::size_t p = t.find("{origin@-1"); p != std::string::npos && p >= 1) t = t.substr(0, p) + ":2";
    if (const std::size_t p = t.find("(origin"); p != std::string::npos) t = t.substr(0, p);
    if (!t.empty() && (t.back() == 'S' || t.back() == 's')) {
        if (t.size() >= 2 && t[t.size() - 2] == ':') t.back() = '1';
        else {
            t.pop_back();
            t += ":1";
            bool named = false;
            for (const SettingRow& r : SpaceGroupSettings())
                if (SameTextNoCase(r.shortName, t)) named = true;
            if (!named) t.resize(t.size() - 2);
        }
    } else if (!t.empty() && (t.back() == 'Z' || t.back() == 'z')) {
        if (t.size() >= 2 && t[t.size() - 2] == ':') t.back() = '2';
        else {
            t.pop_back();
            t += ":2";
        }
    }
    if (t.size() < 2) return;
    auto endsWith = [](const std::string& s, const char* suf) {
        const std::size_t n = std::char_traits<char>::length(suf);
        return s.size() >= n && s.compare(s.size() - n, n, suf) == 0;
    };
    const bool hasSuffix = endsWith(t, ":1") || endsWith(t, ":2") || endsWith(t, ":r") || endsWith(t, ":R") ||
                           endsWith(t, ":h") || endsWith(t, ":H");

    bool ok = false;
    const std::vector<std::string>& lines = SymInfoLinesRef(ok);
    if (!ok) return;
    // The short name with its ':' deleted ("Pn:c2" read as "Pnc2") would
    // shadow an orthorhombic symbol of the same letters that comes later in
    // the library: that reading is tried only when nothing else matched.
    for (int pass = 1; pass <= 2 && !found; ++pass)
        ScanBySymbol(lines, t, hasSuffix, pass == 2, g, found);
}

namespace {

void ScanBySymbolImpl(const std::vector<std::string>& lines, const std::string& t, bool hasSuffix, bool colonless,
                      SpaceGroupRecord& g, bool& found) {
    auto endsWith = [](const std::string& s, const char* suf) {
        const std::size_t n = std::char_traits<char>::length(suf);
        return s.size() >= n && s.compare(s.size() - n, n, suf) == 0;
    };
    int currentNumber = 0;
    std::string currentHall;
    std::size_t entryStart = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& L = lines[i];
        if (!L.empty() && L[0] == '#') continue;
        if (L.rfind("begin_spacegroup", 0) == 0) entryStart = i;
        if (L.find("number") != std::string::npos) {
            currentNumber = std::atoi(L.c_str() + L.find("number") + 6);
            continue;
        }
        if (L.find("Hall") != std::string::npos) {
            currentHall = Unquoted(L.substr(L.find("Hall") + 4));
            continue;
        }
        const std::size_t xp = L.find("xHM");
        if (xp == std::string::npos) continue;
        const std::string original = Unquoted(L.substr(xp + 3));
        std::string cand = original;
        bool match = false;
        if (cand.size() >= 2) {
            // 1. Without a suffix in the wanted symbol, origin choice 2 and
            //    hexagonal axes are the defaults.
            std::string c1 = cand;
            if (!hasSuffix && (endsWith(c1, ":2") || endsWith(c1, ":R") || endsWith(c1, ":H"))) c1.resize(c1.size() - 2);
            match = EqualNoBlanks(c1, t);
            // 2. Cubic symbols without the bar.
            if (!match && currentNumber >= 195 && cand.find("-3") != std::string::npos) {
                std::string c2 = cand;
                c2[c2.find("-3")] = ' ';
                match = EqualNoBlanks(c2, t);
            }
            // 3. Full symbols without their "1" directions.
            if (!match) {
                std::string c3 = cand;
                int deleted = 0;
                for (std::size_t p; (p = c3.find(" 1")) != std::string::npos; ++deleted) c3.erase(p, 2);
                if (deleted > 0) match = EqualNoBlanks(c3, t);
            }
        }
        SettingRow row{};
        const bool haveRow = SettingTableLookup(original, row);
        const std::string rowHall = haveRow ? std::string(row.hall) : std::string();
        // 4. The settings-table Hall symbol.
        if (!match && haveRow) match = EqualNoBlanks(rowHall, t);
        // 5. The library's Hall symbol.
        if (!match) match = EqualNoBlanks(currentHall, t);
        // 6. The short name of the settings row.
        if (!match && haveRow) {
            std::string sn = row.shortName;
            if (const std::size_t eq = sn.find('='); eq != std::string::npos) sn = sn.substr(0, eq);
            match = SameTextNoCase(sn, t);
            if (!match && colonless && sn.find(':') != std::string::npos) {
                std::string s2;
                for (char c : sn)
                    if (c != ':') s2 += c;
                match = SameTextNoCase(s2, t);
            }
        }
        // 7. The old symbols of the entry.
        if (!match && i + 1 < lines.size()) {
            std::string rest = lines[i + 1];
            PopWord(rest);
            const auto items = QuotedItems2(rest);
            if (!items.empty()) {
                const bool skip = cand.size() > 2 && endsWith(cand, ":1") &&
                                  EqualNoBlanks(cand.substr(0, cand.size() - 2), items[0]);
                if (!skip) match = EqualNoBlanks(items[0], t);
                if (!match && items.size() == 2 && !items[1].empty() && items[1][0] == 'H') match = EqualNoBlanks(items[1], t);
            }
        }
        if (!match) continue;
        // Back to the entry's start, remembered when it was passed.
        g.hall = SpaceGroupRecord::Padded40(haveRow ? rowHall : currentHall);
        if (haveRow) g.setting = SpaceGroupRecord::Padded8(row.code);
        g.standard = true;
        std::size_t pos = entryStart;
        int status = 0;
        ReadSymInfoEntry(lines, pos, g, false, status);
        found = true;
        return;
    }
}

} // namespace

void ScanBySymbol(const std::vector<std::string>& lines, const std::string& t, bool hasSuffix, bool colonless,
                  SpaceGroupRecord& g, bool& found) {
    ScanBySymbolImpl(lines, t, hasSuffix, colonless, g, found);
}

void SymInfoLookupByOperators(SpaceGroupRecord& g, const std::vector<SymOp>& ops, bool& found) {
    g.SetUnknown();
    found = false;
    const int n = static_cast<int>(ops.size());
    if (n < 1 || n > kRecordMaxOps) return;
    bool ok = false;
    const std::vector<std::string>& lines = SymInfoLinesRef(ok);
    if (!ok) return;
    std::size_t pos = 0;
    while (pos < lines.size()) {
        SpaceGroupRecord e;
        e.SetUnknown();
        int status = 0;
        ReadSymInfoEntry(lines, pos, e, true, status);
        if (status != 0) return;
        if (e.numOps != n) continue;
        bool all = true;
        for (const SymOp& o : ops) {
            bool f = false;
            for (int k = 1; k <= e.numOps && !f; ++k) f = SameOperator(o, e.ops(k));
            if (!f) {
                all = false;
                break;
            }
        }
        if (!all) continue;
        g = e;
        ApplySettingRow(g);
        g.standard = true;
        found = true;
        return;
    }
}

int SpaceGroupNumberOfSymbols(std::string_view hm, std::string_view hall) {
    SpaceGroupRecord g;
    bool found = false;
    if (!Trimmed(hall).empty()) {
        SymInfoLookupBySymbol(g, hall, found);
        if (found && g.number > 0) return -g.number;
    }
    if (!Trimmed(hm).empty()) {
        SymInfoLookupBySymbol(g, hm, found);
        if (found) return g.number;
    }
    return 0;
}

} // namespace vek
