// Text tools of the numerical core: see Text.h.
#include "core/util/Text.h"

#include "core/util/Errors.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace vek {

namespace {

using Size = std::size_t;

Size Sz(int i) { return static_cast<Size>(i); }

// Position (1-based) of the first blank in text, 0 when none.
int FirstBlank(std::string_view text) {
    Size p = text.find(' ');
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

// Copies src into dst blank-padded or cut to dst's length.
void Assign(std::string& dst, std::string_view src) {
    Size n = std::min(dst.size(), src.size());
    dst.replace(0, n, src.substr(0, n));
    std::fill(dst.begin() + static_cast<std::ptrdiff_t>(n), dst.end(), ' ');
}

// Moves leading blanks (spaces only) to the end.
void ShiftOverLeadingBlanks(std::string& text) {
    Size first = text.find_first_not_of(' ');
    if (first == std::string::npos || first == 0) return;
    std::string rest = text.substr(first);
    Assign(text, rest);
}

void BlankList(std::vector<std::string>& list) {
    for (auto& e : list) std::fill(e.begin(), e.end(), ' ');
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

} // namespace

// ---- Trimming, justifying and cleaning ----

void LeftJustify(std::string& text, int& n) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    ShiftOverLeadingBlanks(text);
    n = LastNonBlank(text);
    if (n == 0) n = -1;
}

void RemoveBlanks(std::string& text, int& n) {
    LeftJustify(text, n);
    const int last = LastNonBlank(text);
    std::string kept;
    kept.reserve(Sz(last));
    for (int i = 0; i < last; ++i)
        if (text[Sz(i)] != ' ') kept.push_back(text[Sz(i)]);
    Assign(text, kept);
    n = static_cast<int>(kept.size());
}

void CollapseBlanks(std::string& text) {
    const int last = LastNonBlank(text);
    std::string out;
    out.reserve(Sz(last));
    for (int i = 0; i < last; ++i) {
        char c = text[Sz(i)];
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out.push_back(c);
    }
    Assign(text, out);
}

void CrToBlank(std::string& text) { std::replace(text.begin(), text.end(), '\r', ' '); }

void BlankNonPrintable(std::string& text) {
    for (char& c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u > 126) c = ' ';
    }
}

void CleanAndSplitWord(std::string& line, int& nLine, std::string& word, int& nWord) {
    std::fill(word.begin(), word.end(), ' ');
    const int b = FirstBlank(line);
    nWord = std::min(b - 1, 80);
    if (nWord > 0) {
        Size k = Sz(nWord);
        Size m = std::min(k, word.size());
        word.replace(0, m, line.substr(0, m));
        std::fill(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(k), ' ');
    }
    LeftJustify(line, nLine);
}

void PopToken(std::string& line, int* nLine, std::string* token, int* nToken) {
    if (nLine) *nLine = 0;
    if (nToken) *nToken = 0;
    if (token) std::fill(token->begin(), token->end(), ' ');
    ShiftOverLeadingBlanks(line);
    if (LastNonBlank(line) == 0) return;
    const int a = FirstBlank(line);
    std::string_view tok;
    std::string copy;
    if (line.size() == 1 || a == 0) {
        copy = line;
        tok = copy;
        if (nToken) *nToken = line.size() == 1 ? 1 : LastNonBlank(copy);
        std::fill(line.begin(), line.end(), ' ');
    } else {
        copy = line.substr(0, Sz(a - 1));
        tok = copy;
        if (nToken) *nToken = LastNonBlank(copy);
        std::string rest = line.substr(Sz(a - 1));
        Assign(line, rest);
        ShiftOverLeadingBlanks(line);
        if (nLine) *nLine = LastNonBlank(line);
    }
    if (token) Assign(*token, tok);
}

void SplitIntoList(std::string_view text, std::vector<std::string>& list, int& n) {
    BlankList(list);
    n = 0;
    std::string work(Trimmed(text));
    if (work.empty()) return;
    while (Sz(n) < list.size()) {
        std::string token(list[Sz(n)].size(), ' ');
        int nToken = 0;
        // Token of the whole remaining length so that nothing is cut before
        // the element's own length applies.
        std::string full(work.size(), ' ');
        PopToken(work, nullptr, &full, &nToken);
        if (nToken == 0) break;
        Assign(list[Sz(n)], full);
        ++n;
    }
}

std::vector<std::string> BlankSeparatedWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const auto blank = [&](std::size_t k) { return std::isspace(static_cast<unsigned char>(text[k])) != 0; };
    while (i < text.size()) {
        while (i < text.size() && blank(i)) ++i;
        const std::size_t start = i;
        while (i < text.size() && !blank(i)) ++i;
        if (i > start) words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

void QuotedStrings(std::string_view text, std::vector<std::string>& list, int& n) {
    BlankList(list);
    n = 0;
    std::string_view t = Trimmed(text);
    Size pos = 0;
    while (Sz(n) < list.size()) {
        Size open = t.find('\'', pos);
        if (open == std::string_view::npos) break;
        Size close = t.find('\'', open + 1);
        if (close == std::string_view::npos) break;
        if (close > open + 1) {
            Assign(list[Sz(n)], t.substr(open + 1, close - open - 1));
            ++n;
        }
        pos = close + 1;
    }
}

void SplitWords(std::string_view text, std::vector<std::string>& list, int& n) {
    BlankList(list);
    n = 0;
    std::string_view t = Trimmed(text);
    Size i = 0;
    auto store = [&](std::string_view w) {
        if (Sz(n) < list.size()) Assign(list[Sz(n)], w);
        ++n;
    };
    while (i < t.size()) {
        if (IsWhiteSpace(t[i])) {
            ++i;
            continue;
        }
        if (t[i] == '\'') {
            Size close = t.find('\'', i + 1);
            if (close == std::string_view::npos) {
                store(t.substr(i + 1));
                i = t.size();
            } else {
                store(close == i + 1 ? std::string_view(" ") : t.substr(i + 1, close - i - 1));
                i = close + 1;
            }
        } else {
            Size j = i;
            while (j < t.size() && !IsWhiteSpace(t[j])) ++j;
            store(t.substr(i, j - i));
            i = j;
        }
    }
    n = std::min(n, static_cast<int>(list.size()));
}

void DeleteParenthesised(std::string& text) {
    for (;;) {
        const int last = LastNonBlank(text);
        if (last == 0) return;
        Size open = text.find('(');
        if (open == std::string::npos || static_cast<int>(open) + 1 >= last) return;
        Size close = text.find(')', open + 1);
        if (close == std::string::npos) return;
        std::string rest = text.substr(close + 1);
        std::string head = text.substr(0, open);
        Assign(text, head + rest);
    }
}

void InsertBlanks(std::string& text, int from, int to) {
    const int len = static_cast<int>(text.size());
    if (to < from || from > len) return;
    from = std::max(from, 1);
    to = std::min(to, len);
    if (to < from) return;
    const Size width = Sz(to - from + 1);
    std::string moved = text.substr(Sz(from - 1));
    std::string out = text.substr(0, Sz(from - 1)) + std::string(width, ' ') + moved;
    out.resize(text.size());
    text = out;
}

void DeleteAllOccurrences(std::string& text, std::string_view part, int* count) {
    int deletions = 0;
    const int cut = LastNonBlank(part);
    if (cut > 0 && !part.empty()) {
        Size pos = 0;
        for (;;) {
            std::string_view t = Trimmed(text);
            Size p = t.find(part, pos);
            if (p == std::string_view::npos) break;
            std::string rest = text.substr(p + Sz(cut));
            std::string head = text.substr(0, p);
            Assign(text, head + rest);
            ++deletions;
            pos = p;
        }
    }
    if (count) *count = deletions;
}

std::string RemoveBlanksAndTabs(std::string_view text) {
    std::string_view t = Trimmed(text);
    std::string out(t.size(), ' ');
    Size k = 0;
    for (char c : t)
        if (c != ' ' && c != '\t') out[k++] = c;
    return out;
}

// ---- Case ----

void UpperCase(std::string& text) {
    for (char& c : text) c = UpperCaseCharOf(c);
}

void LowerCase(std::string& text) {
    for (char& c : text) c = Lower(c);
}

std::string UpperCaseCopy(std::string_view text) {
    std::string r(text);
    UpperCase(r);
    return r;
}

std::string LowerCaseCopy(std::string_view text) {
    std::string r(text);
    LowerCase(r);
    return r;
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
    const Size n = std::min(a.size(), b.size());
    for (Size i = 0; i < n; ++i)
        if (!SameCharNoCase(a[i], b[i])) return false;
    std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
    return rest.find_first_not_of(' ') == std::string_view::npos;
}

bool SameTextNoCaseNoBlanks(std::string_view a, std::string_view b) {
    std::string_view ta = Trimmed(a), tb = Trimmed(b);
    Size i = 0, j = 0;
    for (;;) {
        while (i < ta.size() && ta[i] == ' ') ++i;
        while (j < tb.size() && tb[j] == ' ') ++j;
        if (i == ta.size() || j == tb.size()) return i == ta.size() && j == tb.size();
        if (!SameCharNoCase(ta[i], tb[j])) return false;
        ++i;
        ++j;
    }
}

int FindNoCase(std::string_view word, const std::vector<std::string>& list) {
    std::string_view w = Trimmed(word);
    for (Size i = 0; i < list.size(); ++i) {
        std::string_view e = Trimmed(list[i]);
        if (e.size() == w.size() && SameTextNoCase(e, w)) return static_cast<int>(i) + 1;
    }
    return 0;
}

// ---- Characters ----

bool IsAllLetters(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return IsLetter(c); });
}

bool IsAlphanumeric(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return IsLetter(c) || IsDigit(c); });
}

void DigitValue(char ch, int& value) {
    if (IsDigit(ch)) value = ch - '0';
    else if (ch == ' ') value = 0;
    else value = -1;
}

// ---- Centring ----

std::string CentreText(std::string_view text, int width) {
    if (width <= 0) return std::string();
    std::string_view t = Trimmed(text);
    Size first = t.find_first_not_of(' ');
    t = first == std::string_view::npos ? std::string_view() : t.substr(first);
    const int L = static_cast<int>(t.size());
    std::string out(Sz(width), ' ');
    if (L < width) {
        int offset = static_cast<int>(std::lround(width / 2.0) - std::lround(L / 2.0));
        offset = std::clamp(offset, 0, width - L);
        out.replace(Sz(offset), Sz(L), t);
    } else {
        out.replace(0, Sz(width), t.substr(0, Sz(width)));
    }
    return out;
}

void CentreBoxLine(int flag, int width, std::string& line, std::string_view text) {
    std::fill(line.begin(), line.end(), ' ');
    width = std::max(width, 0);
    int m = std::min(width, LastNonBlank(text));
    const int offset = (width - m) / 2;
    m = std::min(m, std::max(0, static_cast<int>(line.size()) - offset));
    if (m > 0) line.replace(Sz(offset), Sz(m), text.substr(0, Sz(m)));
    if (flag == 1) WriteListing("  *" + Padded(line, Sz(width)) + "*");
}

void CentreInPlace(std::string& text) {
    std::string_view t = Trimmed(text);
    Size first = t.find_first_not_of(' ');
    std::string body(first == std::string_view::npos ? std::string_view() : t.substr(first));
    const int L = static_cast<int>(body.size());
    const int offset = (static_cast<int>(text.size()) - L) / 2;
    Assign(text, std::string(Sz(offset), ' ') + body);
}

// ---- NUL-terminated strings ----

std::string FromCString(std::string_view text) {
    Size nul = text.find('\0');
    return Padded(text.substr(0, nul == std::string_view::npos ? text.size() : nul), text.size());
}

std::string ToCString(std::string_view text, int n) {
    std::string out(text.size() + 1, ' ');
    const int last = LastNonBlank(text);
    const int keep = (last >= n) ? std::max(n - 1, 0) : last;
    const Size k = std::min(Sz(keep), text.size());
    out.replace(0, k, text.substr(0, k));
    out[k] = '\0';
    return out;
}

std::string TrimToCString(std::string_view text) {
    std::string out(Trimmed(text));
    out.push_back('\0');
    return out;
}

// ---- Search and replace ----

namespace {
void SrepComplain(const char* title, const char* detail) {
    std::printf(" \n%s\n%s\n", title, detail);
    std::fflush(stdout);
}
} // namespace

void S_REP(std::string& text, std::string_view oldPart, std::string_view newPart, int* count) {
    int made = 0;
    if (count) *count = 0;
    const int L = static_cast<int>(text.size());
    if (L < 1) {
        SrepComplain("S_REP - Serious error!", "  Null string not allowed!");
        return;
    }
    const int lo = LastNonBlank(oldPart);
    int ln = LastNonBlank(newPart);
    if (lo == 0) {
        SrepComplain("S_REP - Serious error!", "  Null SUB1 not allowed!");
        return;
    }
    const std::string o(oldPart.substr(0, Sz(lo)));
    const std::string nw(newPart.substr(0, Sz(ln)));
    auto find = [&](int pos) -> int { // 1-based, 0 when none
        Size p = text.find(o, Sz(pos - 1));
        return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
    };
    if (lo == ln) {
        if (o == nw) {
            SrepComplain("S_REP - Warning!", "  Replacement = original!");
            return;
        }
        int pos = 1;
        while (pos <= L) {
            int p = find(pos);
            if (p == 0) break;
            text.replace(Sz(p - 1), Sz(lo), nw);
            ++made;
            pos = p + lo;
        }
    } else if (ln < lo) {
        int pos = 1;
        while (pos <= L) {
            int p = find(pos);
            if (p == 0) break;
            std::string tail = text.substr(Sz(p - 1 + lo));
            std::string rebuilt = text.substr(0, Sz(p - 1)) + nw + tail;
            Assign(text, rebuilt);
            ++made;
            pos = p + ln;
        }
    } else {
        int pos = 1;
        while (pos <= L) {
            int p = find(pos);
            if (p == 0) break;
            if (p + ln - 1 > L) {
                SrepComplain("S_REP - Warning!", "  Some replaceable elements remain!");
                if (count) *count = -(made + 1);
                return;
            }
            std::string rebuilt = text.substr(0, Sz(p - 1)) + nw + text.substr(Sz(p - 1 + lo));
            rebuilt.resize(text.size());
            text = rebuilt;
            ++made;
            pos = p + ln;
        }
    }
    if (count) *count = made;
}

// ---- Sorting ----

namespace {
// Blank-padded text order on byte values.
bool TextLess(std::string_view a, std::string_view b) {
    const Size n = std::max(a.size(), b.size());
    for (Size i = 0; i < n; ++i) {
        unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
        unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
        if (ca != cb) return ca < cb;
    }
    return false;
}
} // namespace

void IndexSortTexts(int n, const std::vector<std::string>& texts, std::vector<int>& index) {
    if (n <= 0) return;
    if (index.size() < Sz(n)) index.resize(Sz(n));
    // 1-based views of the index vector.
    auto ix = [&](int i) -> int& { return index[Sz(i - 1)]; };
    auto tx = [&](int k) -> std::string_view { return texts[Sz(k - 1)]; };
    for (int i = 1; i <= n; ++i) ix(i) = i;
    if (n == 1) return;
    int l = n / 2 + 1, r = n;
    for (;;) {
        int t;
        if (l > 1) {
            --l;
            t = ix(l);
        } else {
            t = ix(r);
            ix(r) = ix(1);
            --r;
            if (r == 1) {
                ix(1) = t;
                return;
            }
        }
        std::string_view pivot = tx(t).substr(0, 255);
        int i = l, j = 2 * l;
        while (j <= r) {
            if (j < r && TextLess(tx(ix(j)), tx(ix(j + 1)))) ++j;
            if (TextLess(pivot, tx(ix(j)))) {
                ix(i) = ix(j);
                i = j;
                j *= 2;
            } else {
                j = r + 1;
            }
        }
        ix(i) = t;
    }
}

// ---- Smaller tools ----

void TrailingCrToBlank(std::string& text) {
    int last = LastNonBlank(text);
    if (last > 0 && text[Sz(last - 1)] == '\r') text[Sz(last - 1)] = ' ';
}

void LeftAdjustShort(std::string& text) { ShiftOverLeadingBlanks(text); }

void DirectoryPartEnd(std::string_view text, int& pos) {
    int p = std::min(pos, static_cast<int>(text.size()));
    while (p > 0) {
        char c = text[Sz(p - 1)];
        if (c == ' ' || c == '/' || c == '\\') break;
        --p;
    }
    pos = std::max(p - 1, 0);
}

void AppendWord(std::string& text, std::string_view word) {
    std::string s(Trimmed(text));
    s += ' ';
    s += word;
    Assign(text, s);
}

void AppendLineCrLf(std::string& text, std::string_view part, int n) {
    std::string s(Trimmed(text));
    s += part.substr(0, Sz(std::clamp(n, 0, static_cast<int>(part.size()))));
    s += "\r\n";
    Assign(text, s);
}

void ReplaceChar(std::string& text, char oldCh, char newCh) { std::replace(text.begin(), text.end(), oldCh, newCh); }

void DeleteRange(std::string& text, int from, int to) {
    if (to == 0) to = from;
    const int len = static_cast<int>(text.size());
    from = std::max(from, 1);
    to = std::min(to, len);
    if (from > to) return;
    std::string s = text.substr(0, Sz(from - 1)) + text.substr(Sz(to));
    Assign(text, s);
}

void InsertText(std::string& text, int pos, std::string_view part) {
    const int len = static_cast<int>(text.size());
    if (pos < 1 || pos > len) return;
    std::string s = text.substr(0, Sz(pos - 1));
    s += Trimmed(part);
    s += text.substr(Sz(pos - 1));
    Assign(text, s);
}

void CharToBlank(std::string& text, char ch) {
    const int last = LastNonBlank(text);
    for (int i = 0; i < last; ++i)
        if (text[Sz(i)] == ch) text[Sz(i)] = ' ';
}

void SqueezeBlanksAndTabs(std::string& text) {
    std::replace(text.begin(), text.end(), '\t', ' ');
    ShiftOverLeadingBlanks(text);
    CollapseBlanks(text);
}

std::string CapitaliseFirst(std::string_view text) {
    std::string r(text);
    for (char& c : r) {
        if (c == ' ' || c == '\t') continue;
        c = UpperCaseCharOf(c);
        break;
    }
    return r;
}

std::string JoinArray(const std::vector<std::string>& list) {
    std::string r;
    for (const auto& e : list) r += e;
    return r;
}

std::string JoinWithSeparator(const std::vector<std::string>& list, std::string_view sep) {
    std::string r;
    for (Size i = 0; i < list.size(); ++i) {
        if (i > 0) r += sep;
        r += Trimmed(list[i]);
    }
    return r;
}

std::string IntListFormat(std::size_t count) {
    if (count <= 1) return "(i0)";
    return "(" + std::to_string(count) + "(i0,1x))";
}

std::string DurationText(double seconds) {
    const double whole = std::isfinite(seconds) ? std::round(std::max(seconds, 0.0)) : 0.0;
    char buf[64];
    if (whole < 60) {
        std::snprintf(buf, sizeof buf, "%d sec", int(whole));
    } else if (whole < 3600) {
        const int w = int(whole);
        std::snprintf(buf, sizeof buf, "%d min  %d sec", w / 60, w % 60);
    } else if (whole < 86400) {
        const int w = int(whole);
        std::snprintf(buf, sizeof buf, "%d h  %d min", w / 3600, w % 3600 / 60);
    } else {
        std::snprintf(buf, sizeof buf, "%.1f day", whole / 86400);
    }
    std::string text(buf);
    text.resize(std::max<Size>(text.size(), DurationTextLength), ' ');
    return text;
}

namespace {
void AppendField(std::string& text, const std::vector<FortranValue>& values, std::string_view format, Size width) {
    std::string field;
    try {
        field = FortranWrite(format, values);
        field = field.substr(0, std::min(field.find('\n'), width));
    } catch (const ProcedureError&) {
        field = "*";
    }
    std::string s(Trimmed(text));
    s += field;
    Assign(text, s);
}
} // namespace

void AppendFormattedInt(std::string& text, int value, std::string_view format) {
    AppendField(text, {FortranValue(value)}, format, 100);
}

void AppendFormattedInts(std::string& text, const std::vector<int>& values, std::string_view format) {
    std::vector<FortranValue> v(values.begin(), values.end());
    AppendField(text, v, format, 200);
}

} // namespace vek
