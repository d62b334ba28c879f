// Fortran edit-descriptor formatting: the one writer of listing lines that
// are laid out as Fortran formats, and the reader of user-supplied formats
// (reflection files).
//
// Writing
//   std::string s = FortranWrite("(1X,A,I5,2F8.3)", {"hkl", 12, 1.5f, -0.25});
//   WriteFormatted(6, "(' Cycle',I3,' R =',F7.4)", {cycle, r});   // on unit 6
//   std::string l = ListWrite({"N =", n, x});                     // list-directed
// The result holds one or more records separated by '\n' (no final '\n');
// WriteFormatted writes each record with WriteRecord (Listing.h).
//
// Supported edit descriptors (case-free, blanks ignored outside literals):
//   Iw  Iw.m  Fw.d  Ew.d  Ew.dEe  ESw.d  Gw.d  Gw.dEe  Dw.d  Aw  A  Lw
//   nX  Tn  TLn  TRn  /  :  kP  SP SS S  BN BZ  'literal' "literal" nHtext
//   repeat counts (3I4, 2/) and parenthesised groups with repeat counts.
// w = 0 in I and F gives the minimal width. Rounding is exact: the value's
// exact decimal expansion is rounded half away from zero. A field that
// does not fit is w asterisks. A real with its sign bit set keeps its
// minus sign, also when it rounds to zero and for negative zero. When the
// values run out, output stops before the next data edit descriptor
// (literals in front of it are written); when the
// format ends with values left, a new record starts at the last top-level
// group (or at the start). Type mismatches (a real to I, a number to A)
// and malformed formats are programming errors (ProcedureError).
//
// List-directed output: the record starts with a blank; items are
// separated by one blank, adjacent texts are not; integers as I11, reals
// with 9 significant digits (doubles 17) in a G-style field of 16 (25),
// logicals as T/F.
//
// Reading
//   FortranReader r("(3I4,2F8.2)");
//   if (!r.ok()) report(r.error());
//   std::vector<FortranField> v;
//   if (!r.Read(line, v)) report(r.error());
// The format is parsed once; Read runs through it once per call (no
// reversion). '/' moves to the next line of the text ('\n'-separated);
// fields past the end of a line are blank. Blanks inside numeric fields
// are ignored (BN) unless BZ is given; an all-blank field is 0. A real
// field without a decimal point takes d implied decimals. Errors never
// stop the run: ok()/Read return false and error() names the column.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// One value handed to the writer.
class FortranValue {
public:
    enum class Kind { Int, Real, Text, Logical };
    FortranValue(int v) : kind_(Kind::Int), i_(v) {}
    FortranValue(long v) : kind_(Kind::Int), i_(v), wide_(true) {}
    FortranValue(long long v) : kind_(Kind::Int), i_(v), wide_(true) {}
    FortranValue(unsigned v) : kind_(Kind::Int), i_(v) {}
    FortranValue(float v) : kind_(Kind::Real), r_(v) {}
    FortranValue(double v) : kind_(Kind::Real), r_(v), wide_(true) {}
    FortranValue(bool v) : kind_(Kind::Logical), i_(v ? 1 : 0) {}
    FortranValue(const char* v) : kind_(Kind::Text), s_(v) {}
    FortranValue(std::string_view v) : kind_(Kind::Text), s_(v) {}
    FortranValue(const std::string& v) : kind_(Kind::Text), s_(v) {}

    Kind kind() const { return kind_; }
    long long integer() const { return i_; }
    double real() const { return r_; }
    const std::string& text() const { return s_; }
    bool logical() const { return i_ != 0; }
    // 64-bit integer or double precision real (list-directed widths).
    bool wide() const { return wide_; }

private:
    Kind kind_;
    long long i_ = 0;
    double r_ = 0;
    std::string s_;
    bool wide_ = false;
};

std::string FortranWrite(std::string_view format, std::initializer_list<FortranValue> values);
std::string FortranWrite(std::string_view format, const std::vector<FortranValue>& values);
// Writes the records on a unit (Listing.h); false on an I/O error.
bool WriteFormatted(int unit, std::string_view format, std::initializer_list<FortranValue> values);
bool WriteFormatted(int unit, std::string_view format, const std::vector<FortranValue>& values);

std::string ListWrite(std::initializer_list<FortranValue> values);
std::string ListWrite(const std::vector<FortranValue>& values);
bool WriteList(int unit, std::initializer_list<FortranValue> values);

// Single fields, as the descriptors above write them.
std::string FormatI(long long value, int w, int m = -1);
std::string FormatF(double value, int w, int d);
std::string FormatE(double value, int w, int d, int e = 0, int scale = 0);
std::string FormatES(double value, int w, int d, int e = 0);
std::string FormatG(double value, int w, int d, int e = 0);

// One value read by FortranReader.
struct FortranField {
    enum class Kind { Int, Real, Text, Logical } kind = Kind::Real;
    long long integer = 0;
    double real = 0;
    std::string text;
    bool logical = false;
    // The numeric value whatever the kind (0 for texts).
    double number() const { return kind == Kind::Int ? static_cast<double>(integer) : kind == Kind::Logical ? (logical ? 1.0 : 0.0) : real; }
};

class FortranReader {
public:
    explicit FortranReader(std::string_view format);
    ~FortranReader();
    FortranReader(const FortranReader&) = delete;
    FortranReader& operator=(const FortranReader&) = delete;

    // The format parsed; error() then explains the last failed Read.
    bool ok() const { return formatError_.empty(); }
    const std::string& error() const { return formatError_.empty() ? readError_ : formatError_; }
    // Number of values one Read yields.
    int ItemCount() const;
    // Reads one pass of the format from text; values are appended to out
    // after clearing it. False on a bad field (values before it are kept).
    bool Read(std::string_view text, std::vector<FortranField>& out);

private:
    struct Impl;
    Impl* impl_ = nullptr;
    std::string formatError_;
    std::string readError_;
};

// A finite double rounded half away from zero on its exact decimal
// expansion: value = 0.digits x 10^exponent, digits without leading zeros
// ("" for zero). RoundSignificant keeps `keep` significant digits;
// RoundDecimals keeps `decimals` digits after the decimal point.
struct DecimalDigits {
    std::string digits;
    int exponent = 0;
    bool negative = false;
    bool zero() const { return digits.empty(); }
    // Digit at 0-based significant position i ('0' outside the digits).
    char at(int i) const { return i >= 0 && i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0'; }
};
DecimalDigits RoundSignificant(double value, int keep);
DecimalDigits RoundDecimals(double value, int decimals);

} // namespace vek
