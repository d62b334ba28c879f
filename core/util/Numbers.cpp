// Number scanning and parsing: see Numbers.h.
#include "core/util/Numbers.h"

#include "core/util/CoreBlocks.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace vek {

int32_t GetnumStatus = 0;
std::string GetnumMessage(150, ' ');
int32_t WorkRecordLength = 512;

namespace {

using Size = std::size_t;

// Trimmed length counting NUL as a character (blanks only are trimmed).
int LastNonSpace(std::string_view text) {
    Size n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return static_cast<int>(n);
}

float Pow10(float exponent) { return static_cast<float>(std::pow(10.0f, exponent)); }

int32_t Saturate(long long w) {
    if (w > INT32_MAX) return INT32_MAX;
    if (w < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(w);
}

// Character classes of ScanReal.
enum Cls { kBlank, kSep, kSign, kPoint, kExp, kDigit, kOther };

Cls Classify(char c) {
    if (c == ' ' || c == '\t') return kBlank;
    if (c == ',' || c == ';') return kSep;
    if (c == '+' || c == '-') return kSign;
    if (c == '.') return kPoint;
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') return kExp;
    if (c >= '0' && c <= '9') return kDigit;
    return kOther;
}

// Next state by state (1..11) and class; 0 ends the scan before the
// character; 12 consumes the separator and stops.
constexpr int kNext[12][7] = {
    {0, 0, 0, 0, 0, 0, 0},
    {1, 1, 2, 4, 6, 3, 0},
    {2, 12, 0, 4, 6, 3, 0},
    {11, 12, 0, 4, 6, 3, 0},
    {11, 12, 0, 0, 6, 5, 0},
    {11, 12, 0, 0, 6, 5, 0},
    {0, 12, 7, 9, 0, 8, 0},
    {0, 12, 0, 9, 0, 8, 0},
    {11, 12, 0, 9, 0, 8, 0},
    {11, 12, 0, 0, 0, 10, 0},
    {11, 12, 0, 0, 0, 10, 0},
    {11, 12, 0, 0, 0, 0, 0},
};

// Adds the digits of a mantissa (digits and points, first point fixing
// the place of the first digit) as GETNUM and ParseNumbers do. Returns
// false at any other character.
bool SumDigits(std::string_view mant, float& value, long long& whole) {
    value = 0;
    whole = 0;
    Size p = mant.find('.');
    int k = static_cast<int>(p == std::string_view::npos ? mant.size() : p) - 1;
    for (char c : mant) {
        if (c == '.') continue;
        if (c < '0' || c > '9') return false;
        const int d = c - '0';
        value += static_cast<float>(d) * Pow10(static_cast<float>(k));
        if (k >= 0 && whole < (1LL << 40)) whole = 10 * whole + d;
        --k;
    }
    return true;
}

} // namespace

void ScanReal(std::string_view text, float& value, int& status, int* last) {
    value = 0;
    const int L = LastNonSpace(text);
    const int upto = (L == 0 && !text.empty()) ? 1 : L;
    int state = 1;
    float signM = 1, signE = 1, M = 0, D = 1, F = 0, V = 1;
    int lastPos = L;
    bool stopped = false;
    for (int i = 1; i <= upto; ++i) {
        const char c = text[static_cast<Size>(i - 1)];
        const Cls cls = Classify(c);
        const int next = kNext[state][cls];
        if (next == 0) {
            lastPos = i - 1;
            stopped = true;
            break;
        }
        if (cls == kSign) {
            if (state == 1) signM = c == '-' ? -1.0f : 1.0f;
            else if (state == 6) signE = c == '-' ? -1.0f : 1.0f;
        } else if (cls == kDigit) {
            const float d = static_cast<float>(c - '0');
            if (state <= 5) {
                M = 10 * M + d;
                if (state == 4 || state == 5) D *= 10;
            } else {
                F = 10 * F + d;
                if (state == 9 || state == 10) V *= 10;
            }
        }
        state = next;
        if (state == 12) {
            lastPos = i;
            stopped = true;
            break;
        }
    }
    if (!stopped) lastPos = L;
    if (last) *last = lastPos;
    if (state == 1 || state == 2 || state == 6 || state == 7) {
        status = state;
        return;
    }
    status = 0;
    float P = 1;
    if (F != 0) {
        if (V == 1) P = static_cast<float>(std::pow(10.0, static_cast<double>(signE * F)));
        else P = Pow10(signE * F / V);
    }
    value = signM * P * M / D;
}

void TextIsReal(std::string_view text, float& value, bool& ok) {
    int status = 0, last = 0;
    ScanReal(text, value, status, last);
    ok = status == 0 && last >= LastNonSpace(text);
    if (!ok) value = 0;
}

bool RealsOfWords(const std::vector<std::string>& words, std::size_t from, std::vector<float>& v) {
    v.clear();
    for (std::size_t j = from; j < words.size(); ++j) {
        float x = 0;
        bool ok = false;
        TextIsReal(words[j], x, ok);
        if (!ok) return false;
        v.push_back(x);
    }
    return true;
}

void GETNUM(std::string_view text, std::vector<float>& reals, std::vector<int32_t>* ints, int& count) {
    GetnumStatus = 0;
    GetnumMessage.assign(150, ' ');
    count = 0;
    std::fill(reals.begin(), reals.end(), 0.0f);
    if (ints) std::fill(ints->begin(), ints->end(), 0);
    std::string line = UpperCaseCopy(text);
    std::string token(line.size(), ' ');
    auto fail = [&](const char* message) {
        GetnumStatus = -1;
        GetnumMessage = Padded(message, 150);
    };
    for (;;) {
        int nLine = 0, nToken = 0;
        PopToken(line, nLine, token, nToken);
        if (nToken == 0) break;
        std::string_view t(token.data(), static_cast<Size>(nToken));
        if (t.find_first_not_of("E0123456789.-+") != std::string_view::npos) {
            fail("The variable cannot be computed as a number in GETNUM ");
            return;
        }
        const bool negative = t[0] == '-';
        const Size start = negative ? 1 : 0;
        const Size x = t.find('E');
        const Size mantEnd = x == std::string_view::npos ? t.size() : x;
        float value = 0;
        long long whole = 0;
        if (start < mantEnd && !SumDigits(t.substr(start, mantEnd - start), value, whole)) {
            fail("Limits of digit variable exceeded in GETNUM");
            return;
        }
        int e = 0;
        bool negExp = false;
        if (x != std::string_view::npos) {
            Size j = x + 1;
            if (j < t.size() && (t[j] == '-' || t[j] == '+')) negExp = t[j++] == '-';
            for (; j < t.size(); ++j) {
                if (t[j] < '0' || t[j] > '9') {
                    fail("Limits of digit variable exceeded in GETNUM");
                    return;
                }
                if (e < 100000) e = 10 * e + (t[j] - '0');
            }
        }
        float r = (negative ? -1.0f : 1.0f) * value;
        if (x != std::string_view::npos) {
            const float scale = static_cast<float>(std::pow(10.0, static_cast<double>(e)));
            r = negExp ? r * (1.0f / scale) : r * scale;
        }
        if (static_cast<Size>(count) >= reals.size()) break;
        ++count;
        reals[static_cast<Size>(count - 1)] = r;
        if (ints && static_cast<Size>(count) <= ints->size())
            (*ints)[static_cast<Size>(count - 1)] = Saturate(negative ? -whole : whole);
        if (nLine == 0) break;
    }
}

void ParseNumbers(std::string& line, std::array<float, 40>& reals, std::array<int32_t, 40>& ints, int& count,
                  int& status) {
    CrToBlank(line);
    int n = 0;
    LeftJustify(line, n);
    count = 0;
    reals.fill(0.0f);
    const int maximum = status > 0 ? std::min(status, 40) : 40;
    static std::string buffer;
    buffer = Padded(line, 780);
    static std::string token;
    for (;;) {
        token.assign(80, ' ');
        const Size m = buffer.find(' ');
        const int k = m == std::string::npos ? -1 : std::min(static_cast<int>(m), 80);
        if (k > 0) {
            token.replace(0, static_cast<Size>(k), buffer.substr(0, static_cast<Size>(k)));
            std::fill(buffer.begin(), buffer.begin() + k, ' ');
        }
        int left = 0;
        LeftJustify(buffer, left);
        if (k < 1) return;
        const bool negative = token[0] == '-';
        std::string_view digits(token.data() + (negative ? 1 : 0), static_cast<Size>(k - (negative ? 1 : 0)));
        float value = 0;
        long long whole = 0;
        if (!digits.empty() && !SumDigits(digits, value, whole)) {
            status = -1;
            return;
        }
        ++count;
        reals[static_cast<Size>(count - 1)] = negative ? -value : value;
        ints[static_cast<Size>(count - 1)] = Saturate(negative ? -whole : whole);
        if (left < 0) {
            status = 1;
            return;
        }
        if (count >= maximum) return;
    }
}

float TextToReal(std::string& text) {
    int n = 0;
    LeftJustify(text, n);
    float sign = 1;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        if (text[0] == '-') sign = -1;
        text[0] = ' ';
        LeftJustify(text, n);
    }
    const int L = LastNonBlank(text);
    if (L == 0) return 0;
    std::string_view t(text.data(), static_cast<Size>(L));
    Size p = t.find('.');
    int k = static_cast<int>(p == std::string_view::npos ? t.size() : p) - 1;
    float value = 0;
    for (char c : t) {
        if (c == '.') continue;
        value += static_cast<float>(c - 48) * Pow10(static_cast<float>(k));
        --k;
    }
    return sign * value;
}

namespace {

// A free-format real as list-directed input reads it: the value runs from
// the first non-blank to a blank, comma or slash. False when it is not a
// number (or out of the single-precision range).
bool FreeFormatReal(std::string_view text, float& value) {
    value = 0;
    Size i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\0')) ++i;
    Size j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != ',' && text[j] != '/' && text[j] != '\0')
        ++j;
    std::string_view f = text.substr(i, j - i);
    if (f.empty()) return false;
    std::string norm;
    Size k = 0;
    if (f[k] == '+' || f[k] == '-') norm.push_back(f[k++]);
    int digits = 0;
    bool point = false;
    for (; k < f.size(); ++k) {
        char c = f[k];
        if (c >= '0' && c <= '9') {
            ++digits;
            norm.push_back(c);
        } else if (c == '.' && !point) {
            point = true;
            norm.push_back(c);
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (k < f.size()) {
        char c = f[k];
        if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') ++k;
        else if (c != '+' && c != '-') return false;
        norm.push_back('e');
        if (k < f.size() && (f[k] == '+' || f[k] == '-')) norm.push_back(f[k++]);
        int expDigits = 0;
        for (; k < f.size(); ++k) {
            if (f[k] < '0' || f[k] > '9') return false;
            ++expDigits;
            norm.push_back(f[k]);
        }
        if (expDigits == 0) return false;
    }
    errno = 0;
    const float v = std::strtof(norm.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(v)) return false;
    value = v;
    return true;
}

} // namespace

float TextToRealAny(std::string& text, int& status) {
    status = 0;
    if (text.find_first_of("eE") == std::string::npos) return TextToReal(text);
    float value = 0;
    if (!FreeFormatReal(text, value)) {
        status = -1;
        return 0;
    }
    return value;
}

void ParseInteger(std::string_view text, int32_t& value, int& bad, int& last) {
    value = 0;
    bad = 0;
    Size i = 0;
    const Size L = static_cast<Size>(LastNonBlank(text));
    while (i < L && text[i] == ' ') ++i;
    bool negative = false;
    if (i < L && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
        while (i < L && text[i] == ' ') ++i;
    }
    if (i >= L) {
        bad = 1;
        last = 0;
        return;
    }
    if (text[i] < '0' || text[i] > '9') {
        bad = 1;
        return;
    }
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = 10 * v + (text[i] - '0');
        if (v > 2147483648LL) {
            bad = 1;
            value = 0;
            return;
        }
    }
    if (negative) v = -v;
    if (v > INT32_MAX) {
        bad = 1;
        return;
    }
    value = static_cast<int32_t>(v);
    last = static_cast<int>(i);
}

void SplitTrailingNumbers(std::string& name, int& n) {
    ReindexMatrixWords& rm = JobNames.ReindexMatrix;
    rm.Flag = 0;
    std::string& line = LineBuffers.line(2);
    int a = LastNonBlank(line);
    int s = 9;
    std::array<int32_t, 10> slot{};
    int b = a;
    while (b >= 2) {
        if (line[static_cast<Size>(b - 2)] != ' ') {
            --b;
            continue;
        }
        std::string word = Padded(std::string_view(line).substr(static_cast<Size>(b - 1), static_cast<Size>(a - b + 1)), 256);
        std::array<float, 40> reals{};
        std::array<int32_t, 40> ints{};
        int count = 0, status = 0;
        ParseNumbers(word, reals, ints, count, status);
        if (status == -1) break;
        if (s >= 1) slot[static_cast<Size>(s)] = ints[0];
        std::fill(line.begin() + (b - 1), line.begin() + a, ' ');
        a = LastNonBlank(line);
        --s;
        b = a;
    }
    name = Padded(std::string_view(line).substr(0, static_cast<Size>(a)), name.size());
    n = a;
    if (s == 0) {
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) rm.m(i, j) = slot[static_cast<Size>((i - 1) * 3 + j)];
        rm.Flag = 1;
    }
}

std::array<int32_t, 512>& WorkRecordBuffer() {
    static std::array<int32_t, 512> buffer{};
    return buffer;
}

void ResetRecordLength() {
    WorkRecordLength = 512;
    WorkRecordBuffer().fill(0);
}

namespace {

// The value of one token of the older readers; false at a character that
// is not allowed.
bool OldTokenValue(std::string_view t, float& value) {
    value = 0;
    float sign = 1;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) sign = t[i++] == '-' ? -1.0f : 1.0f;
    bool point = false;
    float place = 1;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '.') {
            if (point) break;
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        if (point) {
            place *= 0.1f;
            value += static_cast<float>(c - '0') * place;
        } else {
            value = 10 * value + static_cast<float>(c - '0');
        }
    }
    value *= sign;
    return true;
}

} // namespace

float SimpleTextToReal(std::string_view text) {
    std::size_t i = 0;
    float sign = 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1.0f : 1.0f;
    float value = 0, place = 1;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            if (point) break;
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (point) {
                place *= 0.1f;
                value += static_cast<float>(c - '0') * place;
            } else {
                value = 10 * value + static_cast<float>(c - '0');
            }
        } else {
            break;
        }
    }
    return sign * value;
}

int RealsFromFlaggedTexts(std::string_view flags, const std::vector<std::string>& texts, int count,
                          std::vector<float>& reals) {
    const int limit = std::min({count, LastNonBlank(flags), static_cast<int>(texts.size())});
    int stored = 0;
    for (int i = 1; i <= limit; ++i) {
        if (flags[static_cast<std::size_t>(i - 1)] != 'R') continue;
        float v = 0;
        int status = 0;
        ScanReal(texts[static_cast<std::size_t>(i - 1)], v, status);
        if (status != 0) break;
        reals.push_back(v);
        ++stored;
    }
    return stored;
}

void ParseNumbersNint(std::string& line, std::array<float, 40>& reals, std::array<int32_t, 40>& ints, int& count,
                      int& status) {
    CrToBlank(line);
    int n = 0;
    LeftJustify(line, n);
    count = 0;
    reals.fill(0.0f);
    const int maximum = status > 0 ? std::min(status, 40) : 40;
    std::string work = line;
    for (;;) {
        int nLine = 0, nToken = 0;
        std::string token(work.size(), ' ');
        PopToken(work, nLine, token, nToken);
        if (nToken == 0) return;
        float v = 0;
        if (!OldTokenValue(std::string_view(token).substr(0, static_cast<std::size_t>(nToken)), v)) {
            status = -1;
            return;
        }
        ++count;
        reals[static_cast<std::size_t>(count - 1)] = v;
        ints[static_cast<std::size_t>(count - 1)] = Saturate(std::llround(v));
        if (nLine == 0) {
            status = 1;
            return;
        }
        if (count >= maximum) return;
    }
}

} // namespace vek
