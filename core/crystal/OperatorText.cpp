// Parser and writer of symmetry-operator texts.
#include "core/crystal/OperatorText.h"

#include <cmath>
#include <cstdio>

#include "core/util/Text.h"

namespace vek {

float NormaliseComponent(float t) { return std::fmod(t + 10.f, 1.f); }

void NormaliseTranslation(SymOp& op) {
    for (int i = 1; i <= 3; ++i) op.t(i) = NormaliseComponent(op.t(i));
}

void ParseOperatorText(std::string_view text, int firstPos, int& opIndex, std::vector<ParseMatrix>& matrices, int& errors) {
    errors = 0;
    const int end = LastNonBlank(text);
    int op = opIndex;
    auto ensure = [&](int k) {
        if (static_cast<int>(matrices.size()) < k) matrices.resize(static_cast<std::size_t>(k));
        matrices[static_cast<std::size_t>(k - 1)] = ParseMatrix();
    };
    ensure(op);
    int row = 1;
    // Per-row state: value v (numerator), column c, sign s, denominator.
    double v = 0, den = 0;
    int c = 4, s = 1, decimals = 0;
    bool frac = false, dec = false, rowHasTerm = false, badChar = false, badNumber = false;
    auto resetTerm = [&] {
        v = 0;
        den = 0;
        c = 4;
        frac = dec = false;
        decimals = 0;
    };
    auto pending = [&] { return v != 0 || c != 4; };
    auto store = [&] {
        if (frac && den == 0) badNumber = true; // "1/" without a denominator
        double value = frac && den != 0 ? v / den : v;
        if (!(c == 4 && value == 0)) {
            matrices[static_cast<std::size_t>(op - 1)](row, c) = static_cast<float>(value);
            rowHasTerm = true;
        }
        resetTerm();
    };
    auto endRow = [&]() -> bool { // false: parsing stops
        if (pending()) store();
        if (!rowHasTerm) {
            ++errors; // a row with nothing to parse
            return false;
        }
        rowHasTerm = false;
        s = 1;
        if (++row > 3) {
            row = 1;
            ++op;
            ensure(op);
        }
        return true;
    };
    int p = firstPos;
    for (; p <= end; ++p) {
        const char ch = text[static_cast<std::size_t>(p - 1)];
        if (ch == ' ' || ch == '\t') continue;
        if (ch == 'x' || ch == 'X' || ch == 'y' || ch == 'Y' || ch == 'z' || ch == 'Z') {
            c = (ch == 'x' || ch == 'X') ? 1 : (ch == 'y' || ch == 'Y') ? 2 : 3;
            if (frac) badNumber = true; // "1/2x" has no meaning
            if (v == 0) v = s;
        } else if (ch == '+' || ch == '-') {
            if (pending()) store();
            s = ch == '+' ? 1 : -1;
            if (p == end) {
                ++errors; // a sign as the last character
                return void(opIndex = op - 1);
            }
        } else if (ch >= '0' && ch <= '9') {
            const int d = ch - '0';
            if (frac) den = 10 * den + d;
            else if (dec) {
                ++decimals;
                v += s * d / std::pow(10.0, decimals);
            } else
                v = 10 * v + s * d;
        } else if (ch == '/') {
            if (frac) badNumber = true;
            frac = true;
        } else if (ch == '.') {
            dec = true;
        } else if (ch == ',' || ch == '*') {
            if (!endRow()) {
                opIndex = op;
                return;
            }
        } else {
            // An invalid character: the row ends without its pending term.
            ++errors;
            badChar = true;
            resetTerm();
            rowHasTerm = true;
            s = 1;
            if (++row > 3) {
                row = 1;
                ++op;
                ensure(op);
            }
        }
    }
    // End of the text.
    if (row == 1 && !pending() && !rowHasTerm) {
        // The text ends where a row should begin.
        ++errors;
        opIndex = op;
        if (badChar) ++errors;
        return;
    }
    if (pending()) store();
    if (!rowHasTerm || row < 3) {
        ++errors; // the text ends inside an operator
        opIndex = op - 1;
        if (badChar) ++errors;
        return;
    }
    opIndex = op;
    if (badChar) ++errors;
    if (badNumber) ++errors;
}

void ParseOperator(std::string_view text, SymOp& op, int& errors) {
    static std::vector<ParseMatrix> m;
    m.clear();
    int index = 1;
    ParseOperatorText(text, 1, index, m, errors);
    if (m.empty()) m.resize(1);
    const ParseMatrix& p = m[0];
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) op.r(i, j) = p(i, j);
        op.t(i) = p(i, 4);
    }
    NormaliseTranslation(op);
}

void ParseOperator(std::string_view text, SymOp& op) {
    int errors = 0;
    ParseOperator(text, op, errors);
}

namespace {

// Fraction text of a translation; sixths, quarters and thirds as in
// International Tables, any other multiple of 1/24 reduced, else decimals.
std::string FractionText(float d) {
    const double a = std::fabs(d);
    const long k24 = std::lround(a * 24.0);
    if (std::fabs(a * 24.0 - static_cast<double>(k24)) < 1e-3 && k24 > 0) {
        long num = k24, den = 24;
        for (long g = 24; g > 1; --g)
            if (num % g == 0 && den % g == 0) {
                num /= g;
                den /= g;
                break;
            }
        return std::to_string(num) + "/" + std::to_string(den);
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", a);
    return buf;
}

} // namespace

std::string MatrixToText(const ParseMatrix& m) {
    static const char kLetters[3] = {'X', 'Y', 'Z'};
    std::string out;
    for (int i = 1; i <= 3; ++i) {
        if (i > 1) out += ',';
        bool any = false;
        for (int j = 1; j <= 4; ++j) {
            const float d = m(i, j);
            if (d == 0) continue;
            if (d < 0) out += '-';
            else if (any) out += '+';
            if (j <= 3) {
                const long n = std::lround(std::fabs(d));
                if (n != 1) out += std::to_string(n);
                out += kLetters[j - 1];
            } else {
                out += FractionText(d);
            }
            any = true;
        }
        if (!any) out += '0';
    }
    return out;
}

std::string OperatorToText(const SymOp& op) {
    ParseMatrix m;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) m(i, j) = op.r(i, j);
        m(i, 4) = op.t(i);
    }
    std::string t;
    for (char ch : MatrixToText(m))
        if (ch != ' ') t += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::size_t first = t.find(','), last = t.rfind(',');
    if (first != std::string::npos) {
        t.insert(last + 1, " ");
        if (first != last) t.insert(first + 1, " ");
    }
    return t;
}

Mat3i TripletMatrix(const char* s) {
    Mat3i m;
    int row = 1, sign = 1;
    for (const char* p = s; *p; ++p) {
        switch (*p) {
        case ',': ++row; sign = 1; break;
        case '-': sign = -1; break;
        case '+': sign = 1; break;
        case 'x': m(row, 1) = sign; sign = 1; break;
        case 'y': m(row, 2) = sign; sign = 1; break;
        case 'z': m(row, 3) = sign; sign = 1; break;
        default: break;
        }
    }
    return m;
}

} // namespace vek
