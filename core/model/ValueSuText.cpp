#include "core/model/ValueSuText.h"

#include <cmath>
#include <cstdlib>

#include "core/util/Text.h"

namespace vek {

namespace {

// Nearest integer, halves away from zero, in single precision.
long RoundAway(float v) { return static_cast<long>(v < 0 ? std::ceil(v - 0.5f) : std::floor(v + 0.5f)); }

long PowerOfTen(int n) {
    long p = 1;
    for (int k = 0; k < n; ++k) p *= 10;
    return p;
}

void Put(std::string& buffer, int column, char c) {
    if (column >= 1 && column <= static_cast<int>(buffer.size())) buffer[static_cast<std::size_t>(column - 1)] = c;
}

// The digits of a non-negative number, the last in `column`, padded with
// zeros to at least `width` digits; returns the column left of the first.
int PutDigits(std::string& buffer, int column, long n, int width) {
    int written = 0;
    do {
        Put(buffer, column--, static_cast<char>('0' + n % 10));
        n /= 10;
        ++written;
    } while (n > 0 || written < width);
    return column;
}

// The value with n decimals, the last digit in column e; returns the
// column of its decimal point.
int WriteValue(std::string& buffer, float value, int n, int e) {
    const float a = std::fabs(value);
    const long f = PowerOfTen(n);
    long i = static_cast<long>(a);
    long d = RoundAway((a - static_cast<float>(i)) * static_cast<float>(f));
    if (d >= f) {
        d = 0;
        ++i;
    }
    int column = e;
    if (n > 0) column = PutDigits(buffer, e, d, n);
    const int point = column;
    Put(buffer, point, '.');
    column = PutDigits(buffer, point - 1, i, 1);
    if (value < 0) Put(buffer, column, '-');
    return point;
}

} // namespace

void FormatValueSu(float value, float su, int decimals, int decimalsWithoutSu, int significantDigits, bool fixedDecimals,
                   std::string& buffer, int end) {
    const int point = end - decimals; // column of the decimal point
    if (su == 0.0f) {
        WriteValue(buffer, value, decimalsWithoutSu, point + decimalsWithoutSu);
        return;
    }
    const float s = std::fabs(su);
    const int k = std::max(1, significantDigits);
    int n = decimals;
    int direction = 0; // +1 once decimals were added, -1 once removed
    long shown = 0;
    int suColumn = 0;
    for (;;) {
        const int e = point + n;
        WriteValue(buffer, value, n, e);
        const long f = PowerOfTen(n);
        long si = static_cast<long>(s);
        long sf = RoundAway((s - static_cast<float>(si)) * static_cast<float>(f));
        if (sf >= f) {
            sf = 0;
            ++si;
        }
        if (si >= 1 && fixedDecimals) {
            shown = sf + si * f;
            suColumn = e + 1;
            break;
        }
        if (si >= 1) {
            // The integer part as written stands; the s.u. in units where
            // the decimal point was.
            for (int c = point; c <= e; ++c) Put(buffer, c, ' ');
            shown = si;
            suColumn = point;
            break;
        }
        if (!fixedDecimals && sf < PowerOfTen(k - 1) && direction >= 0 && n < 9) {
            ++n;
            direction = 1;
            continue;
        }
        if (!fixedDecimals && sf >= PowerOfTen(k) && direction <= 0 && n > 0) {
            --n;
            direction = -1;
            continue;
        }
        shown = sf;
        suColumn = e + 1;
        break;
    }
    for (int c = suColumn; c < suColumn + decimals + 3; ++c) Put(buffer, c, ' ');
    if (shown <= 0) return;
    std::string digits = std::to_string(shown);
    Put(buffer, suColumn, '(');
    int c = suColumn + 1;
    for (char d : digits) Put(buffer, c++, d);
    Put(buffer, c, ')');
}

int ValueSuText(float value, float su, int decimalsWithoutSu, std::string& text) {
    std::string buffer(40, ' ');
    FormatValueSu(value, su, 4, decimalsWithoutSu, 1, false, buffer, 20);
    const std::size_t size = text.empty() ? 40 : text.size();
    // Shifted left before it is cut to the caller's size, so that a short
    // text still receives the value.
    int n = 0;
    LeftJustify(buffer, n);
    text = buffer;
    text.resize(size, ' ');
    const auto last = text.find_last_not_of(' ');
    return last == std::string::npos ? 0 : static_cast<int>(last) + 1;
}

void PutIntegerDigits(int& column, long n, std::string& buffer) {
    column = PutDigits(buffer, column, std::labs(n), 1);
    if (n < 0) Put(buffer, column--, '-');
}

} // namespace vek
