// Bounded text buffers and shared text transforms of the GUI side.
#include "gui/services/BoundedText.h"

#include <glib.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>

namespace vek {

void ScriviStringa(char* buffer, std::size_t size, const char* format, ...) {
    if (!buffer || size == 0 || !format) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (n < 0 || static_cast<std::size_t>(n) + 1 > size) {
        std::memset(buffer, 0, size);
        std::printf("Warning: string too small in ScriviStringa\n");
        return;
    }
    std::memset(buffer + n, 0, size - static_cast<std::size_t>(n));
}

void CopiaStringa(char* buffer, std::size_t size, const char* source) {
    if (!buffer || !source) return;
    const std::size_t len = std::strlen(source);
    if (len >= size) {
        std::printf("Warning: string too small in CopiaStringa\n");
        return;
    }
    std::memmove(buffer, source, len + 1);
    std::memset(buffer + len + 1, ' ', size - len - 1);
}

void CopiaStringan(char* buffer, std::size_t size, const char* source, std::size_t n) {
    if (!buffer) return;
    if (n >= size) {
        std::printf("Warning: string too small in CopiaStringan\n");
        return;
    }
    const std::size_t len = source ? strnlen(source, n) : 0;
    if (len > 0) std::memmove(buffer, source, len);
    buffer[len] = '\0';
}

void AppendiStringa(char* buffer, std::size_t size, const char* source) {
    if (!buffer || !source) return;
    const std::size_t have = strnlen(buffer, size);
    const std::size_t len = std::strlen(source);
    if (have + len >= size) {
        std::printf("Warning: string too small in AppendiStringa\n");
        return;
    }
    std::memmove(buffer + have, source, len + 1);
}

void AppendiStringan(char* buffer, std::size_t size, const char* source, std::size_t n) {
    if (!buffer || !source) return;
    const std::size_t have = strnlen(buffer, size);
    if (have + n >= size) {
        std::printf("Warning: string too small in AppendiStringan\n");
        return;
    }
    const std::size_t len = strnlen(source, n);
    std::memmove(buffer + have, source, len);
    buffer[have + len] = '\0';
    std::memset(buffer + have + len + 1, ' ', size - have - len - 1);
}

char* StrDupOrNull(const char* text) { return text ? g_strdup(text) : nullptr; }

bool IsBlankText(const char* text) {
    if (!text) return true;
    for (const char* p = text; *p; ++p)
        if (!std::strchr(" \t\n\v\r", *p)) return false;
    return true;
}

std::string& TrimLeft(std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    s.erase(0, i);
    return s;
}

std::string& TrimRight(std::string& s) {
    std::size_t n = s.size();
    while (n > 0 && std::isspace(static_cast<unsigned char>(s[n - 1]))) --n;
    s.erase(n);
    return s;
}

std::string TrimBlanks(std::string s) {
    const std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::size_t last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

std::string StripChar(std::string s, char c) {
    std::erase(s, c);
    return s;
}

std::string StripBlanks(std::string s) { return StripChar(std::move(s), ' '); }

std::string StripLineEnds(const char* text) {
    if (!text) return {};
    return StripChar(StripChar(text, '\r'), '\n');
}

char* StripLineFeed(const char* line) {
    if (!line) return nullptr;
    std::string s = line;
    // The line feed goes; from where it stood, one '.' and then one '*'
    // are dropped as well.
    std::size_t pos = 0;
    for (const char c : {'\n', '.', '*'}) {
        const std::size_t at = s.find(c, pos);
        if (at == std::string::npos) break;
        s.erase(at, 1);
        pos = at;
    }
    return g_strdup(s.c_str());
}

char* ToLowerCopy(const char* text) {
    if (!text) return nullptr;
    char* copy = g_strdup(text);
    for (char* p = copy; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return copy;
}

char* CutAtAnyOf(const char* text, const char* set) {
    if (!text) return nullptr;
    const std::size_t n = (set && *set) ? std::strcspn(text, set) : std::strlen(text);
    return g_strndup(text, n);
}

char* DoublePercentSigns(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (const char c : s) {
        out += c;
        if (c == '%') out += '%';
    }
    return g_strdup(out.c_str());
}

void DropLeadingChars(char* text, std::size_t n) {
    if (!text) return;
    const std::size_t len = std::strlen(text);
    if (n > len) n = len;
    std::memmove(text, text + n, len - n + 1);
}

void WrapText(char* buffer, std::size_t size, const char* text) {
    if (!buffer || size == 0) return;
    buffer[0] = '\0';
    std::string w = text ? text : "";
    constexpr std::size_t width = 40;
    std::size_t pos = 0;
    while (pos < w.size()) {
        if (w[pos] == '\n') {
            ++pos;
            continue;
        }
        const std::size_t rest = w.size() - pos;
        const std::size_t nl = w.find('\n', pos);
        std::size_t len;
        if (nl != std::string::npos && nl - pos <= width) {
            len = nl - pos;
        } else if (rest <= width) {
            len = rest;
        } else if (w[pos + width] == ' ') {
            len = width;
        } else {
            const std::size_t blank = w.rfind(' ', pos + width - 1);
            if (blank == std::string::npos || blank < pos) {
                // No blank to break at: the word is shortened from the front.
                w.replace(pos + 1, 3, "...");
                ++pos;
                continue;
            }
            len = blank - pos;
        }
        AppendiStringan(buffer, size, w.c_str() + pos, len);
        const std::size_t have = strnlen(buffer, size);
        if (have == 0 || buffer[have - 1] != '\n') AppendiStringa(buffer, size, "\n");
        pos += len + 1;
    }
}

float TextToFloat(const std::string& s) {
    std::istringstream in(s);
    in.imbue(std::locale::classic());
    float v = 0.0f;
    in >> v;
    return in.fail() ? 0.0f : v;
}

namespace {

// A number of a component: digits with at most one decimal point, and at
// least one digit. Advances pos past it; false when none stands there.
bool ScanNumber(const std::string& p, std::size_t& pos, float& value) {
    const std::size_t from = pos;
    bool digit = false, point = false;
    while (pos < p.size()) {
        const char c = p[pos];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        ++pos;
    }
    if (!digit) return false;
    value = TextToFloat(p.substr(from, pos - from));
    return true;
}

// One coordinate expression: signed terms, each a letter x, y or z (each at
// most once) or a constant n or n/m (at most one), the first term's sign
// optional. Anything else, a term without its sign or no letter at all
// refuses the component: the text is read, never evaluated.
bool ParseOperatorComponent(const std::string& p, int rot[3], float& trans) {
    bool letter = false, constant = false;
    std::size_t pos = 0;
    while (pos < p.size()) {
        int sign = 1;
        if (p[pos] == '+' || p[pos] == '-') {
            sign = p[pos] == '-' ? -1 : 1;
            ++pos;
        } else if (pos > 0) {
            return false; // "2x", "x1/2": a term must follow a sign
        }
        if (pos >= p.size()) return false;
        const char c = p[pos];
        if (c == 'x' || c == 'y' || c == 'z') {
            int& element = rot[c - 'x'];
            if (element != 0) return false;
            element = sign;
            letter = true;
            ++pos;
            continue;
        }
        float num = 0.0f;
        if (constant || !ScanNumber(p, pos, num)) return false;
        if (pos < p.size() && p[pos] == '/') {
            ++pos;
            float den = 0.0f;
            if (!ScanNumber(p, pos, den) || den == 0.0f) return false; // "x+1/0", "x+1/"
            num /= den;
        }
        trans = static_cast<float>(sign) * num;
        constant = true;
    }
    return letter;
}

} // namespace

bool ParseSymmetryOperator(const char* text, int rot[9], float trans[3]) {
    for (int i = 0; i < 9; ++i) rot[i] = 0;
    for (int i = 0; i < 3; ++i) trans[i] = 0.0f;
    if (!text) return false;
    char* lower = ToLowerCopy(text);
    std::string s = lower;
    g_free(lower);
    TrimRight(s);
    TrimLeft(s);
    s = StripBlanks(s);

    const std::size_t c1 = s.find(',');
    if (c1 == std::string::npos) return false;
    const std::size_t c2 = s.find(',', c1 + 1);
    if (c2 == std::string::npos) return false;
    const std::string part[3] = {s.substr(0, c1), s.substr(c1 + 1, c2 - c1 - 1), s.substr(c2 + 1)};
    for (int r = 0; r < 3; ++r)
        if (!ParseOperatorComponent(part[r], rot + 3 * r, trans[r])) return false;
    // A symmetry operator's rotation has determinant +1 or -1 ("x,x,z" is none).
    const int det = rot[0] * (rot[4] * rot[8] - rot[5] * rot[7]) - rot[1] * (rot[3] * rot[8] - rot[5] * rot[6]) +
                    rot[2] * (rot[3] * rot[7] - rot[4] * rot[6]);
    return det == 1 || det == -1;
}

std::string Utf8ToLocaleStd(const std::string& s) {
    if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) return s;
    GError* error = nullptr;
    gsize written = 0;
    gchar* converted = g_locale_from_utf8(s.data(), static_cast<gssize>(s.size()), nullptr, &written, &error);
    if (error || !converted) {
        if (error) g_error_free(error);
        g_free(converted);
        return s;
    }
    std::string out(converted, written);
    g_free(converted);
    return out;
}

std::string ToUtf8(const char* text) {
    if (!text) return " ";
    if (g_utf8_validate(text, -1, nullptr)) return text;
    GError* error = nullptr;
    gsize read = 0;
    gsize written = 0;
    gchar* converted = g_locale_to_utf8(text, -1, &read, &written, &error);
    if (!error && converted) {
        std::string out = converted;
        g_free(converted);
        return out;
    }
    if (error) g_error_free(error);
    g_free(converted);
    // Keep what converted cleanly; the bytes before the failure are the
    // ones the converter accepted.
    if (read == 0) return " ";
    std::string prefix(text, read);
    if (!g_utf8_validate(prefix.data(), static_cast<gssize>(prefix.size()), nullptr)) return " ";
    return prefix;
}

} // namespace vek
