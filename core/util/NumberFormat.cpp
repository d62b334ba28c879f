// Number formatting of the core: see NumberFormat.h.
#include "core/util/NumberFormat.h"

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace vek {

namespace {

using Size = std::size_t;

constexpr double kPow[17] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                             1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
constexpr double kInv[17] = {1e0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7, 1e-8,
                             1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16};

// 10^k from the tables, as q factors of 1e16 and one table entry.
double TablePow(int k) {
    const int a = std::abs(k);
    const double* table = k >= 0 ? kPow : kInv;
    if (a <= 16) return table[a];
    const int q = (a - 1) / 16;
    double p = 1;
    for (int i = 0; i < q; ++i) p *= table[16];
    return p * table[a - 16 * q];
}

std::string TwoDigits(int e) { return std::string(1, static_cast<char>('0' + e / 10)) + static_cast<char>('0' + e % 10); }

// The 32-character work text of RealToText (steps 1 to 6).
std::string WorkText(double x, int& n) {
    n = std::clamp(n, 1, 14);
    std::string W(32, ' ');
    if (x < 0) {
        W[0] = '-';
        x = -x;
    }
    if (!(x > 0)) {
        W = " 0." + std::string(static_cast<Size>(n - 1), '0') + "E+00";
        W.resize(32, ' ');
        return W;
    }
    const double g = std::log10(x);
    int e = g >= 0 ? static_cast<int>(std::trunc(g)) : static_cast<int>(std::trunc(g)) - 1;
    const double y = x * TablePow(-e) * TablePow(n - 1);
    const double r = std::round(y);
    double h = (r + 0.125) * TablePow(1 - n);
    if (h >= 10) {
        h *= 0.1;
        e += 1;
    }
    int d = static_cast<int>(std::trunc(h));
    W[1] = DigitChar(d);
    W[2] = '.';
    for (int j = 2; j <= n; ++j) {
        h = (h - d) * 10;
        d = static_cast<int>(std::trunc(h));
        W[static_cast<Size>(j + 1)] = DigitChar(d);
    }
    std::string ex;
    if (e >= 0 && e <= 40) ex = "E+" + TwoDigits(e);
    else if (e < 0 && e >= -40) ex = "E-" + TwoDigits(-e);
    else ex = e > 40 ? "INF" : "-INF";
    W.replace(static_cast<Size>(n + 2), ex.size(), ex);
    return W;
}

void Put(std::string& out, std::string_view s) { out = Padded(s, out.size()); }

// Leading blanks moved to the end, in a text of the same length.
std::string LeftAdjusted(std::string s) {
    Size first = s.find_first_not_of(' ');
    if (first == std::string::npos || first == 0) return s;
    return Padded(std::string_view(s).substr(first), s.size());
}

std::string IntegerNotation(long long v) { return Padded(std::to_string(v), 14); }

std::string FixedNotation(double x, int d) {
    std::string s = FormatF(x, 0, d);
    if (s.size() > 14) return std::string(14, '*');
    return Padded(s, 14);
}

std::string GeneralNotation(double x, int d) {
    std::string s = FormatG(x, 14, d);
    if (s.find('*') != std::string::npos) return std::string(14, '*');
    return LeftAdjusted(s);
}

std::string FixedOrGeneral(float x, int d) {
    return std::fabs(x) < 999999.5f ? FixedNotation(x, d) : GeneralNotation(x, d);
}

bool IsIntegral32(float x) {
    if (!(std::fabs(x) < 2147483648.0f)) return false;
    return x == static_cast<float>(static_cast<int32_t>(x));
}

long long Nint(double x) { return std::llround(x); }

} // namespace

char DigitChar(int value) { return value >= 0 && value <= 9 ? static_cast<char>('0' + value) : '*'; }

void RealToExponentText(double x, int n, std::string& out) { Put(out, WorkText(x, n)); }

void RealToText(double x, int n, std::string_view form, std::string& out) {
    const std::string W = WorkText(x, n);
    const bool expForm = !form.empty() && form[0] == 'E';
    const Size ep = static_cast<Size>(n + 2); // start of the exponent part (0-based)
    if (expForm || W[ep] != 'E') {
        Put(out, W);
    } else {
        const bool negExp = W[ep + 1] == '-';
        const int E = (W[ep + 2] - '0') * 10 + (W[ep + 3] - '0');
        std::string digits;
        digits.push_back(W[1]);
        for (int j = 2; j <= n; ++j) digits.push_back(W[static_cast<Size>(j + 1)]);
        std::string s(1, W[0]);
        if (negExp) {
            s += "0." + std::string(static_cast<Size>(E - 1), '0') + digits;
        } else if (E == 0) {
            s += digits.substr(0, 1) + "." + digits.substr(1);
        } else if (E <= n - 1) {
            s += digits.substr(0, static_cast<Size>(E + 1)) + "." + digits.substr(static_cast<Size>(E + 1));
        } else {
            s += digits + std::string(static_cast<Size>(E - n + 1), '0');
        }
        Put(out, s);
    }
    const int last = LastNonBlank(out);
    if (last > 0 && out[static_cast<Size>(last - 1)] == '.') out[static_cast<Size>(last - 1)] = ' ';
}

std::string IntToText(int32_t n) {
    if (n == INT32_MIN) return Padded("-" + std::string(10, '*'), 100);
    return Padded(std::to_string(n), 100);
}

std::string FormatReal(float x) {
    if (IsIntegral32(x)) return IntegerNotation(static_cast<int32_t>(x));
    return FixedOrGeneral(x, 6);
}

std::string FormatReal(float x, int decimals) {
    if (decimals < 0 && IsIntegral32(x)) return IntegerNotation(static_cast<int32_t>(x));
    return FixedOrGeneral(x, std::abs(decimals));
}

std::string FormatRealPrecise(float x) { return FormatReal(x); }

std::string FormatRealPrecise(float x, int /*option*/) { return FixedOrGeneral(x, 7); }

std::string FormatWithEsdField(float vIn, float sIn) {
    const double v = vIn, s = sIn;
    std::string out(EsdFieldLength, ' ');
    auto valueAlone = [&] {
        std::string t(32, ' ');
        RealToText(v, 5, "F", t);
        Put(out, LeftAdjusted(t));
        return out;
    };
    if (!(s > 0) || !std::isfinite(s) || !std::isfinite(v)) return valueAlone();
    // Last place of the uncertainty: one significant digit, two when it is 1.
    int e = static_cast<int>(std::floor(std::log10(s)));
    double digits = std::round(s / std::pow(10.0, e));
    if (digits >= 10) {
        ++e;
        digits = 1;
    }
    int place = e; // power of ten of the last digit written
    if (digits == 1) {
        --place;
        digits = std::round(s / std::pow(10.0, place));
    }
    const double unit = std::pow(10.0, place);
    const double rounded = std::round(v / unit) * unit;
    const int decimals = std::max(0, -place);
    std::string value;
    if (rounded == 0) {
        value = decimals > 0 ? "0." + std::string(static_cast<Size>(decimals), '0') : "0";
    } else {
        const int ev = static_cast<int>(std::floor(std::log10(std::fabs(rounded) * (1 + 1e-12))));
        const int n = ev - place + 1;
        if (n > 14) return valueAlone();
        std::string t(48, ' ');
        RealToText(rounded, n, "F", t);
        value = std::string(Trimmed(LeftAdjusted(t)));
        // Fixed form drops a point that ends the text; put the decimals back.
        const Size point = value.find('.');
        const int have = point == std::string::npos ? 0 : static_cast<int>(value.size() - point - 1);
        if (decimals > have) value += (point == std::string::npos ? "." : "") + std::string(static_cast<Size>(decimals - have), '0');
    }
    std::string T = std::to_string(static_cast<int>(digits));
    if (place > 0) T += std::string(static_cast<Size>(place), '0');
    Put(out, value + "(" + T + ")");
    return out;
}

ModuleTextBlock ModuleText;

void ClearModuleText() {
    ModuleText.Text.assign(ModuleTextLength, ' ');
    ModuleText.Count = 0;
}

std::string FormatWithEsd(float v, float s) {
    if (std::fabs(v) > 999999.0f) return std::string(Trimmed(FormatReal(v)));
    if (std::fabs(s) < 1.1920929e-7f) {
        const bool expForm = v > 1 && Nint(std::log10(v)) >= 6;
        std::string t(13, ' ');
        RealToText(v, 5, expForm ? "E" : "F", t);
        return LeftAdjusted(t);
    }
    std::string value, T;
    bool integerForm = false;
    if (s < 1) {
        const int k = std::abs(static_cast<int>(std::trunc(std::floor(std::log10(std::fabs(s))))));
        T = IntToText(static_cast<int32_t>(Nint(std::pow(10.0f, static_cast<float>(k + 1)) * s)));
        int h = k + 1;
        if (T[0] != '1') {
            T = IntToText(static_cast<int32_t>(Nint(std::pow(10.0f, static_cast<float>(k)) * s)));
            h = k;
        }
        if (h > 7) return FormatRealPrecise(v, 1);
        if (h == 0) integerForm = true;
        else value = FormatReal(v, h);
    } else {
        const int k = static_cast<int>(std::trunc(std::floor(std::log10(s))));
        const float p = std::pow(10.0f, static_cast<float>(1 - k));
        const float s2 = static_cast<float>(Nint(s * p)) / p;
        const float lead = std::trunc(s2 / std::pow(10.0f, std::trunc(std::floor(std::log10(s2)))));
        if (lead != 1) {
            const float q = std::pow(10.0f, static_cast<float>(-k));
            T = IntToText(static_cast<int32_t>(Nint(static_cast<float>(Nint(s * q)) / q)));
            integerForm = true;
        } else if (s2 < 2) {
            T = IntToText(static_cast<int32_t>(Nint(10 * s2)));
            value = FormatReal(v, 1);
        } else {
            T = IntToText(static_cast<int32_t>(Nint(s2)));
            integerForm = true;
        }
    }
    if (integerForm) value = IntToText(static_cast<int32_t>(Nint(v)));
    std::string_view vt = value;
    while (!vt.empty() && vt.back() == ' ') vt.remove_suffix(1);
    std::string_view tt = T;
    while (!tt.empty() && tt.back() == ' ') tt.remove_suffix(1);
    return std::string(vt) + "(" + std::string(tt) + ")";
}

void WriteTableRow(const std::vector<bool>& mask, const std::vector<int>& kinds, const std::vector<int32_t>* ints,
                   const std::vector<float>* reals, const std::vector<std::string>* texts, int unit) {
    std::string record;
    for (Size j = 0; j < mask.size(); ++j) {
        if (!mask[j] || j >= kinds.size()) continue;
        const int kind = kinds[j];
        if (kind == 1) {
            if (!ints || j >= ints->size()) continue;
            record += IntToText((*ints)[j]).substr(0, 10);
        } else if (kind == 3) {
            if (!texts || j >= texts->size()) continue;
            std::string cell = Padded((*texts)[j], 10);
            const int L = LastNonBlank(cell);
            if (L >= 1 && L <= 8) {
                const std::string body = cell.substr(0, static_cast<Size>(L));
                cell = Padded(std::string(static_cast<Size>((10 - L) / 2), ' ') + body, 10);
            }
            record += cell;
        } else if (kind >= 20) {
            if (!reals || j >= reals->size()) continue;
            record += FixedOrGeneral((*reals)[j], kind % 20).substr(0, 10);
        }
    }
    if (!record.empty()) WriteRecord(unit, record);
}

int FindTextInList(std::string_view text, const std::vector<std::string>& list, const std::vector<int>* excluded) {
    for (Size i = 0; i < list.size(); ++i) {
        const int pos = static_cast<int>(i) + 1;
        if (excluded && std::find(excluded->begin(), excluded->end(), pos) != excluded->end()) continue;
        std::string_view a = text, b = list[i];
        const Size n = std::min(a.size(), b.size());
        if (a.substr(0, n) != b.substr(0, n)) continue;
        std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
        if (rest.find_first_not_of(' ') == std::string_view::npos) return pos;
    }
    return 0;
}

std::string QuoteText(std::string_view text) { return "'" + std::string(Trimmed(text)) + "'"; }

std::string StripQuotes(std::string_view text) {
    std::string r(Trimmed(text));
    const Size first = r.find_first_not_of(' ');
    if (first == std::string::npos) return r;
    const char q = r[first];
    if ((q == '"' || q == '\'') && first + 1 < r.size() && r.back() == q) {
        r[first] = ' ';
        r.back() = ' ';
    }
    return r;
}

bool MatchKeyword(std::string_view word, std::string_view key) {
    const Size L = key.find_last_not_of(' ') == std::string_view::npos ? 0 : key.find_last_not_of(' ') + 1;
    if (word.size() < L) return false;
    for (Size i = 0; i < L; ++i)
        if (UpperCaseCharOf(word[i]) != UpperCaseCharOf(key[i])) return false;
    return true;
}

void ReadRealAfter(std::string_view line, int& pos, float& value, int& status) {
    value = 0;
    status = 0;
    const int L = static_cast<int>(line.find_last_not_of(' ') == std::string_view::npos ? 0 : line.find_last_not_of(' ') + 1);
    if (L < pos) {
        status = 1;
        return;
    }
    std::string taken;
    for (int i = std::max(pos + 1, 1); i <= L; ++i) {
        const char c = line[static_cast<Size>(i - 1)];
        if (taken.empty() && IsWhiteSpace(c)) {
            pos = i;
            continue;
        }
        if (IsDigit(c) || c == '.' || (c == '-' && taken.empty())) {
            taken.push_back(c);
            pos = i;
            continue;
        }
        break;
    }
    if (taken.empty()) {
        status = 2;
        return;
    }
    ScanReal(taken, value, status);
}

void ReadRealAfterKey(std::string_view line, std::string_view key, float& value, int& status) {
    value = 0;
    const Size at = line.find(key);
    if (key.empty() || at == std::string_view::npos) {
        status = 2;
        return;
    }
    int pos = static_cast<int>(at + key.size());
    ReadRealAfter(line, pos, value, status);
}

double DecimalMantissa(double x) { return x / std::pow(10.0, std::floor(std::log10(std::fabs(x)))); }

double RoundToSignificant(double x, int n) {
    if (n == 0 || x == 0) return 0;
    const double scale = std::pow(10.0, n - 1 - static_cast<int>(std::floor(std::log10(std::fabs(x)))));
    return std::round(x * scale) / scale;
}

std::string DoubleToText14(double x) { return GeneralNotation(x, 6); }

std::string NameWithIndex(std::string_view name, int index) {
    return std::string(Trimmed(name)) + "(" + std::to_string(index) + ")";
}

int FindSortedText(std::string_view text, const std::vector<std::string>& list, int n) {
    int lo = 1, hi = std::min(n, static_cast<int>(list.size()));
    const std::string key(Trimmed(text));
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const std::string e(Trimmed(list[static_cast<Size>(mid - 1)]));
        if (e == key) return mid;
        if (Padded(e, std::max(e.size(), key.size())) < Padded(key, std::max(e.size(), key.size()))) lo = mid + 1;
        else hi = mid - 1;
    }
    return 0;
}

std::string RealToTextAutoSingle(float x, int n) {
    const bool expForm = x > 1 && Nint(std::log10(x)) > n;
    std::string t(static_cast<Size>(std::max(n, 1) + 8), ' ');
    RealToText(x, n, expForm ? "E" : "F", t);
    return LeftAdjusted(t);
}

std::string RealToTextAuto(double x, int n) {
    const bool expForm = x != 0 && Nint(std::log10(std::fabs(x))) >= n;
    std::string t(static_cast<Size>(std::max(n, 1) + 8), ' ');
    RealToText(x, n, expForm ? "E" : "F", t);
    return LeftAdjusted(t);
}

void WriteBannerBox(int unit, const std::vector<std::string>& texts, const std::vector<char>* flags) {
    const std::string rule = " " + std::string(78, '+');
    WriteRecord(unit, rule);
    WriteRecord(unit, "");
    for (Size i = 0; i < texts.size(); ++i) {
        const std::string_view t = Trimmed(texts[i]);
        int indent = std::max(1, (78 - static_cast<int>(t.size())) / 2);
        if (flags && i < flags->size() && IsLetter((*flags)[i]) && (*flags)[i] != 'c') indent = 1;
        WriteRecord(unit, std::string(static_cast<Size>(indent), ' ') + std::string(t));
    }
    WriteRecord(unit, "");
    WriteRecord(unit, rule);
}

std::string JoinNamesWithIndex(const std::vector<std::string>& names, const std::vector<int>& positions,
                               bool withIndex) {
    std::string out;
    for (int p : positions) {
        if (p < 1 || p > static_cast<int>(names.size())) continue;
        if (!out.empty()) out += ",";
        const std::string& name = names[static_cast<Size>(p - 1)];
        out += withIndex ? NameWithIndex(name, p) : std::string(Trimmed(name));
    }
    return out.empty() ? std::string(" ") : out;
}

void SplitLabelNumber(std::string_view label, std::string& prefix, int& number, char& letter) {
    const std::string_view t = Trimmed(label);
    number = 0;
    letter = ' ';
    int end = static_cast<int>(t.size()); // one past the last digit
    if (end > 0 && IsLetter(t[static_cast<Size>(end - 1)]) && end >= 2 && IsDigit(t[static_cast<Size>(end - 2)])) {
        letter = t[static_cast<Size>(end - 1)];
        --end;
    }
    while (end > 0 && !IsDigit(t[static_cast<Size>(end - 1)])) --end;
    if (end == 0) {
        prefix = std::string(t);
        letter = ' ';
        return;
    }
    int start = end;
    while (start > 0 && IsDigit(t[static_cast<Size>(start - 1)])) --start;
    long long v = 0;
    for (int i = start; i < end; ++i) v = std::min(10 * v + (t[static_cast<Size>(i)] - '0'), 2147483647LL);
    int before = start;
    while (before > 0 && t[static_cast<Size>(before - 1)] == ' ') --before;
    if (before > 0 && (t[static_cast<Size>(before - 1)] == '-' || t[static_cast<Size>(before - 1)] == '+')) {
        if (t[static_cast<Size>(before - 1)] == '-') v = -v;
        --before;
        while (before > 0 && t[static_cast<Size>(before - 1)] == ' ') --before;
    }
    if (end < static_cast<int>(t.size()) - (letter != ' ' ? 1 : 0)) letter = ' ';
    prefix = std::string(t.substr(0, static_cast<Size>(before)));
    number = static_cast<int>(v);
}

} // namespace vek
