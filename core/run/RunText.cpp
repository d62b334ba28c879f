// Small text helpers of the run driver.
#include "core/run/RunText.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vek::run {

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string CleanLine(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    const auto b = r.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    const auto e = r.find_last_not_of(' ');
    return r.substr(b, e - b + 1);
}

std::string FirstWord(std::string_view s) {
    const std::string c = CleanLine(s);
    return c.substr(0, c.find(' '));
}

std::string AfterFirstWord(std::string_view s) {
    const std::string c = CleanLine(s);
    const auto p = c.find(' ');
    if (p == std::string::npos) return {};
    return CleanLine(std::string_view(c).substr(p));
}

std::string Collapse(std::string_view s) {
    std::string r;
    bool blank = false;
    for (char c : s) {
        if (c == ' ') {
            blank = true;
            continue;
        }
        if (blank && !r.empty()) r += ' ';
        blank = false;
        r += c;
    }
    return r;
}

std::string NoBlanks(std::string_view s) {
    std::string r;
    for (char c : s)
        if (c != ' ' && c != '\0') r += c;
    return r;
}

std::vector<double> ParseNumbers(std::string_view s, bool* ok) {
    std::vector<double> v;
    if (ok) *ok = true;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',')) ++i;
        if (i >= s.size()) break;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != ',') ++j;
        const std::string field(s.substr(i, j - i));
        char* end = nullptr;
        const double x = std::strtod(field.c_str(), &end);
        if (end == field.c_str() || *end != '\0' || field.find_first_not_of("0123456789.-+eEdD") != std::string::npos) {
            if (ok) *ok = false;
            break;
        }
        v.push_back(x);
        i = j;
    }
    return v;
}

std::string Format(const char* fmt, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

std::string IntField(long value, int w) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) > w) return Row('*', w);
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string RealField(double value, int w, int d) {
    if (!std::isfinite(value)) return Row('*', w);
    std::string s = Format("%.*f", d, value);
    if (s == Format("%.*f", d, -0.0)) s = Format("%.*f", d, 0.0);
    if (static_cast<int>(s.size()) > w) {
        // Fortran drops the leading zero of a value below 1 when it fits then.
        if (s.rfind("0.", 0) == 0 && static_cast<int>(s.size()) - 1 <= w) s.erase(0, 1);
        else if (s.rfind("-0.", 0) == 0 && static_cast<int>(s.size()) - 1 <= w) s.erase(1, 1);
        else return Row('*', w);
    }
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

std::string DateTimeText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a %b %d  %Y at %H:%M:%S", &tm);
    return buf;
}

std::string TimeText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "At %H:%M:%S ", &tm);
    return buf;
}

int Index(std::string_view s, std::string_view part) {
    const auto p = s.find(part);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int LastIndex(std::string_view s, std::string_view part) {
    const auto p = s.rfind(part);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

} // namespace vek::run
