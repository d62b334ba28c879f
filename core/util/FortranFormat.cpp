// Fortran edit-descriptor formatting: see FortranFormat.h.
#include "core/util/FortranFormat.h"

#include "core/util/Errors.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>

namespace vek {

// ---------------------------------------------------------------------------
// Exact decimal rounding
// ---------------------------------------------------------------------------

namespace {

using Size = std::size_t;

// Significant digits of a > 0 printed with p digits (printf rounds at the
// last one); a = 0.dig x 10^e.
void Printed(double a, int p, std::string& dig, int& e) {
    std::vector<char> buf(static_cast<Size>(p) + 32);
    std::snprintf(buf.data(), buf.size(), "%.*e", p - 1, a);
    const char* s = buf.data();
    dig.clear();
    dig.push_back(s[0]);
    const char* q = s + 1;
    if (*q == '.') ++q;
    while (*q && *q != 'e') dig.push_back(*q++);
    e = (*q == 'e') ? std::atoi(q + 1) + 1 : 1;
}

// 800 significant digits hold the exact expansion of every double.
constexpr int kExactDigits = 800;

DecimalDigits RoundPrinted(bool negative, const std::string& dig, int e, int keep) {
    DecimalDigits r;
    r.negative = negative;
    if (keep < 0) return r;
    const bool up = keep < static_cast<int>(dig.size()) && dig[static_cast<Size>(keep)] >= '5';
    std::string res = dig.substr(0, std::min(static_cast<Size>(keep), dig.size()));
    res.resize(static_cast<Size>(keep), '0');
    int exponent = e;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && res[static_cast<Size>(i)] == '9') res[static_cast<Size>(i--)] = '0';
        if (i >= 0) {
            ++res[static_cast<Size>(i)];
        } else {
            res.insert(res.begin(), '1');
            ++exponent;
        }
    }
    while (!res.empty() && res.back() == '0') res.pop_back();
    if (res.empty()) return r;
    r.digits = std::move(res);
    r.exponent = exponent;
    return r;
}

// Digits of a precise enough to round at `keep`: exact where a tie could
// hide behind printf's own rounding.
void DigitsFor(double a, int keep, std::string& dig, int& e) {
    int p = std::clamp(keep + 20, 24, kExactDigits);
    Printed(a, p, dig, e);
    if (keep >= 0 && keep < static_cast<int>(dig.size()) && dig[static_cast<Size>(keep)] == '5' &&
        dig.find_first_not_of('0', static_cast<Size>(keep) + 1) == std::string::npos && p < kExactDigits)
        Printed(a, kExactDigits, dig, e);
}

// Zero, or a value without digits (infinite, not a number), keeps only its sign.
DecimalDigits ZeroDigits(double value) {
    DecimalDigits r;
    r.negative = value < 0;
    return r;
}

} // namespace

DecimalDigits RoundSignificant(double value, int keep) {
    const double a = std::fabs(value);
    if (!(a > 0) || !std::isfinite(a)) return ZeroDigits(value);
    std::string dig;
    int e = 0;
    DigitsFor(a, keep, dig, e);
    return RoundPrinted(value < 0, dig, e, keep);
}

DecimalDigits RoundDecimals(double value, int decimals) {
    const double a = std::fabs(value);
    if (!(a > 0) || !std::isfinite(a)) return ZeroDigits(value);
    std::string dig;
    int e = 0;
    Printed(a, 24, dig, e);
    const int keep = e + decimals;
    DigitsFor(a, keep, dig, e);
    return RoundPrinted(value < 0, dig, e, e + decimals);
}

// ---------------------------------------------------------------------------
// Single fields
// ---------------------------------------------------------------------------

namespace {

std::string Stars(int w) { return std::string(static_cast<Size>(std::max(w, 0)), '*'); }

std::string RightIn(const std::string& s, int w) {
    if (w <= 0) return s;
    if (static_cast<int>(s.size()) > w) return Stars(w);
    return std::string(static_cast<Size>(w) - s.size(), ' ') + s;
}

std::string SignText(bool negative, bool plus) { return negative ? "-" : (plus ? "+" : ""); }

std::string FormatIWith(long long value, int w, int m, bool plus) {
    const bool neg = value < 0;
    unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    std::string digits = (m == 0 && mag == 0) ? std::string() : std::to_string(mag);
    if (m > 0 && static_cast<int>(digits.size()) < m) digits.insert(0, static_cast<Size>(m) - digits.size(), '0');
    if (m == 0 && mag == 0) return std::string(static_cast<Size>(std::max(w, 0)), ' ');
    return RightIn(SignText(neg, plus) + digits, w);
}

std::string FormatFWith(double value, int w, int d, bool plus, int scale = 0) {
    if (!std::isfinite(value)) return RightIn(std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : (plus ? "+Inf" : "Inf")), w);
    if (d < 0) d = 0;
    double v = scale != 0 ? value * std::pow(10.0, scale) : value;
    DecimalDigits r = RoundDecimals(v, d);
    std::string intPart;
    if (r.zero() || r.exponent <= 0) intPart = "0";
    else
        for (int i = 0; i < r.exponent; ++i) intPart.push_back(r.at(i));
    std::string frac;
    for (int j = 0; j < d; ++j) frac.push_back(r.zero() ? '0' : r.at(r.exponent + j));
    const std::string sign = SignText(std::signbit(value), plus);
    std::string s = sign + intPart + "." + frac;
    if (w > 0 && static_cast<int>(s.size()) > w && intPart == "0") s = sign + "." + frac;
    return RightIn(s, w);
}

std::string ExponentText(int expo, int e, char letter) {
    const int a = std::abs(expo);
    const char sign = expo < 0 ? '-' : '+';
    if (e > 0) {
        std::string digits = std::to_string(a);
        if (static_cast<int>(digits.size()) > e) return std::string();
        return std::string(1, letter) + sign + std::string(static_cast<Size>(e) - digits.size(), '0') + digits;
    }
    if (a <= 99) return std::string(1, letter) + sign + (a < 10 ? "0" : "") + std::to_string(a);
    if (a <= 999) return std::string(1, sign) + std::to_string(a);
    return std::string();
}

std::string FormatEWith(double value, int w, int d, int e, int scale, bool plus, char letter) {
    if (!std::isfinite(value)) return RightIn(std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf"), w);
    if (d < 0) d = 0;
    if (scale <= -d || scale > d + 1) return Stars(w);
    const int keep = scale <= 0 ? d + scale : d + 1;
    DecimalDigits r = RoundSignificant(value, keep);
    const int expo = r.zero() ? 0 : r.exponent - scale;
    std::string mant;
    bool leadingZero = false;
    if (scale <= 0) {
        mant = "0.";
        leadingZero = true;
        mant.append(static_cast<Size>(-scale), '0');
        for (int i = 0; i < keep; ++i) mant.push_back(r.at(i));
    } else {
        for (int i = 0; i < scale; ++i) mant.push_back(r.at(i));
        mant.push_back('.');
        for (int i = scale; i < keep; ++i) mant.push_back(r.at(i));
    }
    std::string ex = ExponentText(expo, e, letter);
    if (ex.empty()) return Stars(w);
    const std::string sign = SignText(std::signbit(value), plus);
    std::string s = sign + mant + ex;
    if (w > 0 && static_cast<int>(s.size()) > w && leadingZero) s = sign + mant.substr(1) + ex;
    return RightIn(s, w);
}

std::string FormatESWith(double value, int w, int d, int e, bool plus) {
    if (!std::isfinite(value)) return RightIn(std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf"), w);
    DecimalDigits r = RoundSignificant(value, d + 1);
    const int expo = r.zero() ? 0 : r.exponent - 1;
    std::string mant(1, r.at(0));
    mant.push_back('.');
    for (int i = 1; i <= d; ++i) mant.push_back(r.at(i));
    std::string ex = ExponentText(expo, e, 'E');
    if (ex.empty()) return Stars(w);
    return RightIn(SignText(std::signbit(value), plus) + mant + ex, w);
}

std::string FormatGWith(double value, int w, int d, int e, int scale, bool plus) {
    if (!std::isfinite(value)) return RightIn(std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf"), w);
    const int n = e > 0 ? e + 2 : 4;
    const std::string tail(static_cast<Size>(n), ' ');
    if (d <= 0) return FormatEWith(value, w, d, e, scale, plus, 'E');
    if (value == 0) {
        std::string f = FormatFWith(value, w - n, d - 1, plus);
        if (f.find('*') != std::string::npos) return Stars(w);
        return f + tail;
    }
    DecimalDigits r = RoundSignificant(value, d);
    if (r.exponent >= 0 && r.exponent <= d) {
        std::string f = FormatFWith(value, w - n, d - r.exponent, plus);
        if (f.find('*') != std::string::npos) return Stars(w);
        return f + tail;
    }
    return FormatEWith(value, w, d, e, scale, plus, 'E');
}

} // namespace

std::string FormatI(long long value, int w, int m) { return FormatIWith(value, w, m, false); }
std::string FormatF(double value, int w, int d) { return FormatFWith(value, w, d, false); }
std::string FormatE(double value, int w, int d, int e, int scale) { return FormatEWith(value, w, d, e, scale, false, 'E'); }
std::string FormatES(double value, int w, int d, int e) { return FormatESWith(value, w, d, e, false); }
std::string FormatG(double value, int w, int d, int e) { return FormatGWith(value, w, d, e, 0, false); }

// ---------------------------------------------------------------------------
// Format parsing
// ---------------------------------------------------------------------------

namespace {

enum class Op { Group, I, F, E, ES, D, G, A, L, X, T, TL, TR, Slash, Colon, P, SP, SS, S, BN, BZ, Lit };

struct Node {
    Op op = Op::Group;
    int repeat = 1;
    int w = -1, d = -1, m = -1, e = 0;
    std::string lit;
    std::vector<Node> kids;
};

bool IsData(Op op) {
    return op == Op::I || op == Op::F || op == Op::E || op == Op::ES || op == Op::D || op == Op::G || op == Op::A ||
           op == Op::L;
}

struct FormatSyntaxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    Node Parse() {
        Node top;
        SkipBlanks();
        if (Peek() == '(') {
            ++i_;
            top.kids = List(true);
        } else {
            top.kids = List(false);
        }
        SkipBlanks();
        if (i_ < s_.size()) Fail("text after the closing parenthesis");
        return top;
    }

private:
    [[noreturn]] void Fail(const std::string& what) {
        throw FormatSyntaxError("bad format \"" + std::string(s_) + "\" at character " + std::to_string(i_ + 1) + ": " +
                                what);
    }
    void SkipBlanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }
    char Peek() {
        SkipBlanks();
        return i_ < s_.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(s_[i_]))) : '\0';
    }
    char Next() {
        char c = Peek();
        if (c) ++i_;
        return c;
    }
    bool Number(int& v) {
        SkipBlanks();
        if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return false;
        long long x = 0;
        while (i_ < s_.size()) {
            SkipBlanks();
            if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) break;
            x = x * 10 + (s_[i_++] - '0');
            if (x > 100000) Fail("number too large");
        }
        v = static_cast<int>(x);
        return true;
    }
    int NeedNumber(const char* what) {
        int v = 0;
        if (!Number(v)) Fail(std::string("expected ") + what);
        return v;
    }
    void WidthDot(Node& n, bool needD) {
        n.w = NeedNumber("a field width");
        if (Peek() == '.') {
            ++i_;
            n.d = NeedNumber("the digits after '.'");
        } else if (needD) {
            Fail("expected '.d'");
        }
    }

    std::vector<Node> List(bool closed) {
        std::vector<Node> out;
        for (;;) {
            char c = Peek();
            if (c == ',') {
                ++i_;
                continue;
            }
            if (c == ')') {
                if (!closed) Fail("unbalanced ')'");
                ++i_;
                return out;
            }
            if (c == '\0') {
                if (closed) Fail("missing ')'");
                return out;
            }
            out.push_back(Item());
        }
    }

    Node Item() {
        Node n;
        bool negative = false;
        if (Peek() == '-' || Peek() == '+') {
            negative = Next() == '-';
        }
        int count = 0;
        const bool hasCount = Number(count);
        if (negative && !hasCount) Fail("sign without a number");
        if (negative) count = -count;
        const Size at = i_;
        char c = Next();
        if (hasCount && count == 0 && c != 'P' && c != 'X') Fail("repeat count 0");
        if (hasCount && c != 'P') n.repeat = count;
        switch (c) {
        case '(':
            if (++depth_ > kMaxDepth) Fail("groups nested too deeply");
            n.op = Op::Group;
            n.kids = List(true);
            --depth_;
            return n;
        case '\'':
        case '"': {
            if (hasCount) Fail("repeat count before a literal");
            i_ = at + 1;
            n.op = Op::Lit;
            for (;;) {
                if (i_ >= s_.size()) Fail("unclosed literal");
                char ch = s_[i_++];
                if (ch == c) {
                    if (i_ < s_.size() && s_[i_] == c) {
                        n.lit.push_back(c);
                        ++i_;
                        continue;
                    }
                    break;
                }
                n.lit.push_back(ch);
            }
            return n;
        }
        case 'H':
            if (!hasCount || count <= 0) Fail("H without a count");
            if (i_ + static_cast<Size>(count) > s_.size()) Fail("H text runs past the end");
            n.op = Op::Lit;
            n.repeat = 1;
            n.lit = std::string(s_.substr(i_, static_cast<Size>(count)));
            i_ += static_cast<Size>(count);
            return n;
        case 'P':
            if (!hasCount) Fail("P without a scale factor");
            n.op = Op::P;
            n.w = count;
            return n;
        case 'X':
            n.op = Op::X;
            n.repeat = 1;
            n.w = hasCount ? count : 1;
            return n;
        case '/':
            n.op = Op::Slash;
            return n;
        case ':':
            n.op = Op::Colon;
            return n;
        case 'T': {
            char k = Peek();
            if (k == 'L' || k == 'R') {
                ++i_;
                n.op = k == 'L' ? Op::TL : Op::TR;
            } else {
                n.op = Op::T;
            }
            n.w = NeedNumber("a tab position");
            return n;
        }
        case 'S': {
            char k = Peek();
            if (k == 'P') { ++i_; n.op = Op::SP; return n; }
            if (k == 'S') { ++i_; n.op = Op::SS; return n; }
            if (k == 'E') {
                ++i_;
                n.op = Op::ES;
                WidthDot(n, true);
                if (Peek() == 'E') { ++i_; n.e = NeedNumber("exponent digits"); }
                return n;
            }
            n.op = Op::S;
            return n;
        }
        case 'B': {
            char k = Next();
            if (k == 'N') n.op = Op::BN;
            else if (k == 'Z') n.op = Op::BZ;
            else Fail("expected BN or BZ");
            return n;
        }
        case 'I':
            n.op = Op::I;
            n.w = NeedNumber("a field width");
            if (Peek() == '.') {
                ++i_;
                n.m = NeedNumber("the minimum digits");
            }
            return n;
        case 'F':
            n.op = Op::F;
            WidthDot(n, true);
            return n;
        case 'E':
        case 'D':
        case 'G':
            if (c == 'E' && Peek() == 'S') {
                ++i_;
                n.op = Op::ES;
                WidthDot(n, true);
                if (Peek() == 'E') { ++i_; n.e = NeedNumber("exponent digits"); }
                return n;
            }
            n.op = c == 'E' ? Op::E : c == 'D' ? Op::D : Op::G;
            WidthDot(n, c != 'G');
            if (c == 'G' && n.d < 0) n.d = 0;
            if (c != 'D' && Peek() == 'E') {
                ++i_;
                n.e = NeedNumber("exponent digits");
            }
            return n;
        case 'A': {
            n.op = Op::A;
            int w = 0;
            if (Number(w)) n.w = w;
            return n;
        }
        case 'L':
            n.op = Op::L;
            n.w = NeedNumber("a field width");
            return n;
        default:
            i_ = at;
            Fail(c ? std::string("unknown edit descriptor '") + c + "'" : std::string("unexpected end"));
        }
    }

    static constexpr int kMaxDepth = 32;
    std::string_view s_;
    Size i_ = 0;
    int depth_ = 0;
};

// Number of leaf visits of one pass through the items, saturating.
long long Expanded(const std::vector<Node>& items) {
    long long total = 0;
    for (const Node& n : items) {
        const long long one = n.op == Op::Group ? Expanded(n.kids) : 1;
        total += std::max(n.repeat, 1) * one;
        if (total > (1LL << 40)) return 1LL << 40;
    }
    return total;
}

bool HasData(const Node& n) {
    if (IsData(n.op)) return true;
    return std::any_of(n.kids.begin(), n.kids.end(), HasData);
}

// Visits every leaf of the items [from, end) of a group, repeats expanded;
// stops when visit returns false.
bool Walk(const std::vector<Node>& items, Size from, const std::function<bool(const Node&)>& visit) {
    for (Size k = from; k < items.size(); ++k) {
        const Node& n = items[k];
        const int reps = std::max(n.repeat, 1);
        for (int r = 0; r < reps; ++r) {
            if (n.op == Op::Group) {
                if (!Walk(n.kids, 0, visit)) return false;
            } else if (!visit(n)) {
                return false;
            }
        }
    }
    return true;
}

// Output record under construction with a position (positional editing
// moves the position without extending the record).
struct Record {
    std::string text;
    Size pos = 0;
    void Put(std::string_view s) {
        if (text.size() < pos) text.resize(pos, ' ');
        if (text.size() < pos + s.size()) text.resize(pos + s.size(), ' ');
        text.replace(pos, s.size(), s);
        pos += s.size();
    }
};

std::string Mismatch(const char* desc, const FortranValue& v) {
    const char* kind = v.kind() == FortranValue::Kind::Int    ? "an integer"
                       : v.kind() == FortranValue::Kind::Real ? "a real"
                       : v.kind() == FortranValue::Kind::Text ? "a text"
                                                              : "a logical";
    return std::string("FortranWrite: ") + kind + " for " + desc;
}

std::string WriteValue(const Node& n, const FortranValue& v, int scale, bool plus) {
    using K = FortranValue::Kind;
    switch (n.op) {
    case Op::I:
        if (v.kind() != K::Int) throw ProcedureError(Mismatch("I", v));
        return FormatIWith(v.integer(), n.w, n.m, plus);
    case Op::F:
    case Op::E:
    case Op::ES:
    case Op::D: {
        double x;
        if (v.kind() == K::Real) x = v.real();
        else if (v.kind() == K::Int) x = static_cast<double>(v.integer());
        else throw ProcedureError(Mismatch("a real edit descriptor", v));
        if (n.op == Op::F) return FormatFWith(x, n.w, n.d, plus, scale);
        if (n.op == Op::ES) return FormatESWith(x, n.w, n.d, n.e, plus);
        return FormatEWith(x, n.w, n.d, n.e, scale, plus, n.op == Op::D ? 'D' : 'E');
    }
    case Op::G:
        switch (v.kind()) {
        case K::Int: return FormatIWith(v.integer(), n.w, -1, plus);
        case K::Real: return FormatGWith(v.real(), n.w, n.d, n.e, scale, plus);
        case K::Text: {
            Node a = n;
            a.op = Op::A;
            return WriteValue(a, v, scale, plus);
        }
        case K::Logical:
            return std::string(static_cast<Size>(std::max(n.w - 1, 0)), ' ') + (v.logical() ? "T" : "F");
        }
        break;
    case Op::A: {
        if (v.kind() != K::Text) throw ProcedureError(Mismatch("A", v));
        const std::string& t = v.text();
        if (n.w < 0) return t;
        if (static_cast<Size>(n.w) <= t.size()) return t.substr(0, static_cast<Size>(n.w));
        return std::string(static_cast<Size>(n.w) - t.size(), ' ') + t;
    }
    case Op::L:
        if (v.kind() != K::Logical) throw ProcedureError(Mismatch("L", v));
        return std::string(static_cast<Size>(std::max(n.w - 1, 0)), ' ') + (v.logical() ? "T" : "F");
    default:
        break;
    }
    return std::string();
}

std::string DoWrite(std::string_view format, const FortranValue* values, Size count) {
    Node top;
    try {
        top = Parser(format).Parse();
    } catch (const FormatSyntaxError& e) {
        throw ProcedureError(std::string("FortranWrite: ") + e.what());
    }
    const bool hasData = HasData(top);
    // Reversion point: the last top-level group, else the start.
    Size revert = 0;
    for (Size k = 0; k < top.kids.size(); ++k)
        if (top.kids[k].op == Op::Group) revert = k;

    std::string out;
    bool firstRecord = true;
    Record rec;
    auto endRecord = [&] {
        if (!firstRecord) out.push_back('\n');
        out += rec.text;
        firstRecord = false;
        rec = Record{};
    };
    Size cursor = 0;
    int scale = 0;
    bool plus = false;
    auto visit = [&](const Node& n) -> bool {
        if (IsData(n.op)) {
            if (cursor >= count) return false;
            rec.Put(WriteValue(n, values[cursor++], scale, plus));
            return true;
        }
        switch (n.op) {
        case Op::Lit: rec.Put(n.lit); break;
        case Op::X: rec.pos += static_cast<Size>(n.w); break;
        case Op::T: rec.pos = static_cast<Size>(std::max(n.w - 1, 0)); break;
        case Op::TL: rec.pos -= std::min(rec.pos, static_cast<Size>(n.w)); break;
        case Op::TR: rec.pos += static_cast<Size>(n.w); break;
        case Op::Slash: endRecord(); break;
        case Op::Colon:
            if (cursor >= count) return false;
            break;
        case Op::P: scale = n.w; break;
        case Op::SP: plus = true; break;
        case Op::SS:
        case Op::S: plus = false; break;
        default: break;
        }
        return true;
    };
    Size from = 0;
    for (;;) {
        if (!Walk(top.kids, from, visit)) break;
        if (cursor < count && hasData) {
            bool dataAhead = false;
            for (Size k = revert; k < top.kids.size(); ++k) dataAhead = dataAhead || HasData(top.kids[k]);
            if (!dataAhead)
                throw ProcedureError("FortranWrite: format \"" + std::string(format) +
                                     "\" has values left and no data descriptor to revert to");
            endRecord();
            from = revert;
            continue;
        }
        break;
    }
    endRecord();
    return out;
}

bool WriteRecords(int unit, const std::string& text) {
    Size start = 0;
    for (;;) {
        Size nl = text.find('\n', start);
        std::string_view line(text.data() + start, (nl == std::string::npos ? text.size() : nl) - start);
        if (!WriteRecord(unit, line)) return false;
        if (nl == std::string::npos) return true;
        start = nl + 1;
    }
}

} // namespace

std::string FortranWrite(std::string_view format, std::initializer_list<FortranValue> values) {
    return DoWrite(format, values.begin(), values.size());
}

std::string FortranWrite(std::string_view format, const std::vector<FortranValue>& values) {
    return DoWrite(format, values.data(), values.size());
}

bool WriteFormatted(int unit, std::string_view format, std::initializer_list<FortranValue> values) {
    return WriteRecords(unit, FortranWrite(format, values));
}

bool WriteFormatted(int unit, std::string_view format, const std::vector<FortranValue>& values) {
    return WriteRecords(unit, FortranWrite(format, values));
}

// ---------------------------------------------------------------------------
// List-directed output
// ---------------------------------------------------------------------------

namespace {

std::string ListReal(double x, bool wide) {
    const int d = wide ? 17 : 9;
    const int w = wide ? 25 : 16;
    const int e = wide ? 3 : 2;
    if (!std::isfinite(x)) return RightIn(std::isnan(x) ? "NaN" : (x < 0 ? "-Infinity" : "Infinity"), w);
    if (x != 0) {
        DecimalDigits r = RoundSignificant(x, d);
        if (r.exponent < 0 || r.exponent > d) return FormatESWith(x, w, d - 1, e, false);
    }
    return FormatGWith(x, w, d, e, 0, false);
}

std::string DoListWrite(const FortranValue* values, Size count) {
    using K = FortranValue::Kind;
    std::string out;
    bool prevText = false;
    for (Size k = 0; k < count; ++k) {
        const FortranValue& v = values[k];
        const bool text = v.kind() == K::Text;
        if (!(text && prevText)) out.push_back(' ');
        switch (v.kind()) {
        case K::Int: out += FormatIWith(v.integer(), v.wide() ? 20 : 11, -1, false); break;
        case K::Real: out += ListReal(v.real(), v.wide()); break;
        case K::Text: out += v.text(); break;
        case K::Logical: out += v.logical() ? "T" : "F"; break;
        }
        prevText = text;
    }
    if (count == 0) out = "";
    return out;
}

} // namespace

std::string ListWrite(std::initializer_list<FortranValue> values) { return DoListWrite(values.begin(), values.size()); }
std::string ListWrite(const std::vector<FortranValue>& values) { return DoListWrite(values.data(), values.size()); }
bool WriteList(int unit, std::initializer_list<FortranValue> values) { return WriteRecord(unit, ListWrite(values)); }

// ---------------------------------------------------------------------------
// Reading with a format
// ---------------------------------------------------------------------------

// A read format from a file never expands to more fields than this.
constexpr long long kMaxReadFields = 100000;

struct FortranReader::Impl {
    Node top;
};

FortranReader::FortranReader(std::string_view format) : impl_(new Impl) {
    try {
        impl_->top = Parser(format).Parse();
    } catch (const FormatSyntaxError& e) {
        formatError_ = e.what();
        return;
    }
    // The field count first: the width check walks the expanded format.
    if (Expanded(impl_->top.kids) > kMaxReadFields) {
        formatError_ = "bad format \"" + std::string(format) + "\": too many fields";
        return;
    }
    bool bad = false;
    Walk(impl_->top.kids, 0, [&](const Node& n) {
        if (IsData(n.op) && n.op != Op::A && n.w <= 0) bad = true;
        return true;
    });
    if (bad) formatError_ = "bad format \"" + std::string(format) + "\": an input field needs a width above 0";
}

FortranReader::~FortranReader() { delete impl_; }

int FortranReader::ItemCount() const {
    if (!ok()) return 0;
    int count = 0;
    Walk(impl_->top.kids, 0, [&](const Node& n) {
        if (IsData(n.op)) ++count;
        return true;
    });
    return count;
}

namespace {

// Integer field: optional sign and digits, blanks already handled.
bool ParseIntField(const std::string& s, long long& v) {
    Size i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i == s.size()) {
        v = 0;
        return true;
    }
    long long x = 0;
    for (; i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        if (x > 922337203685477580LL) return false;
        x = x * 10 + (s[i] - '0');
    }
    v = neg ? -x : x;
    return true;
}

// Real field: sign, digits with an optional point, optional exponent
// (E, D or Q with an optional sign, or a bare sign). Without a point the
// last d digits are decimals; a scale factor applies without an exponent.
bool ParseRealField(const std::string& s, int d, int scale, double& v) {
    Size i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    std::string digits;
    int pointAt = -1;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (std::isdigit(static_cast<unsigned char>(c))) digits.push_back(c);
        else if (c == '.' && pointAt < 0) pointAt = static_cast<int>(digits.size());
        else break;
    }
    long long expo = 0;
    bool hasExp = false;
    if (i < s.size()) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
        if (c == 'E' || c == 'D' || c == 'Q') ++i;
        else if (c != '+' && c != '-') return false;
        hasExp = true;
        std::string ex(s.substr(i));
        if (ex.empty() || ex == "+" || ex == "-") return false;
        if (!ParseIntField(ex, expo) || expo > 100000 || expo < -100000) return false;
    }
    if (digits.empty()) {
        if (hasExp || pointAt >= 0) {
            if (hasExp) return false;
        }
        v = 0;
        if (neg) v = -0.0;
        return true;
    }
    long long shift = expo;
    if (pointAt >= 0) shift -= static_cast<long long>(digits.size()) - pointAt;
    else shift -= d;
    if (!hasExp) shift -= scale;
    std::string text = digits + "e" + std::to_string(shift);
    v = std::strtod(text.c_str(), nullptr);
    if (neg) v = -v;
    return true;
}

} // namespace

bool FortranReader::Read(std::string_view text, std::vector<FortranField>& out) {
    out.clear();
    readError_.clear();
    if (!ok()) return false;
    std::vector<std::string_view> lines;
    for (Size start = 0;;) {
        Size nl = text.find('\n', start);
        lines.push_back(text.substr(start, (nl == std::string_view::npos ? text.size() : nl) - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    Size line = 0, pos = 0;
    int scale = 0;
    bool blankZero = false;
    std::string failure;
    auto field = [&](int w) {
        std::string_view l = line < lines.size() ? lines[line] : std::string_view();
        std::string f;
        if (w < 0) {
            f = pos < l.size() ? std::string(l.substr(pos)) : std::string();
            pos = std::max(pos, l.size());
            return f;
        }
        for (int k = 0; k < w; ++k) {
            Size p = pos + static_cast<Size>(k);
            char c = p < l.size() ? l[p] : ' ';
            f.push_back(c == '\r' ? ' ' : c);
        }
        pos += static_cast<Size>(w);
        return f;
    };
    auto visit = [&](const Node& n) -> bool {
        const Size startCol = pos + 1;
        switch (n.op) {
        case Op::I:
        case Op::F:
        case Op::E:
        case Op::ES:
        case Op::D:
        case Op::G:
        case Op::L: {
            std::string raw = field(n.w);
            std::string s;
            for (char c : raw) {
                if (c == ' ' || c == '\t') {
                    if (blankZero) s.push_back('0');
                } else {
                    s.push_back(c);
                }
            }
            if (blankZero && raw.find_first_not_of(" \t") == std::string::npos) s.clear();
            FortranField f;
            bool good = true;
            if (n.op == Op::L) {
                f.kind = FortranField::Kind::Logical;
                Size k = (!s.empty() && s[0] == '.') ? 1 : 0;
                char c = k < s.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(s[k]))) : '\0';
                good = c == 'T' || c == 'F';
                f.logical = c == 'T';
            } else if (n.op == Op::I) {
                f.kind = FortranField::Kind::Int;
                good = ParseIntField(s, f.integer);
            } else {
                f.kind = FortranField::Kind::Real;
                good = ParseRealField(s, std::max(n.d, 0), scale, f.real);
            }
            if (!good) {
                failure = "column " + std::to_string(startCol) + ": \"" + raw + "\" is not " +
                          (n.op == Op::I ? "an integer" : n.op == Op::L ? "a logical value" : "a number");
                return false;
            }
            out.push_back(std::move(f));
            return true;
        }
        case Op::A: {
            FortranField f;
            f.kind = FortranField::Kind::Text;
            f.text = field(n.w);
            out.push_back(std::move(f));
            return true;
        }
        case Op::Lit: pos += n.lit.size(); break;
        case Op::X:
        case Op::TR: pos += static_cast<Size>(n.w); break;
        case Op::T: pos = static_cast<Size>(std::max(n.w - 1, 0)); break;
        case Op::TL: pos -= std::min(pos, static_cast<Size>(n.w)); break;
        case Op::Slash:
            ++line;
            pos = 0;
            break;
        case Op::P: scale = n.w; break;
        case Op::BN: blankZero = false; break;
        case Op::BZ: blankZero = true; break;
        default: break;
        }
        return true;
    };
    Walk(impl_->top.kids, 0, visit);
    if (!failure.empty()) {
        readError_ = failure;
        return false;
    }
    return true;
}

} // namespace vek
