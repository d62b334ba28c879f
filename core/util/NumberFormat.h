// Number formatting of the core: significant-digit writing (RealToText),
// values with their standard uncertainty in parentheses (FormatWithEsd),
// integers (IntToText), 14-character reals (FormatReal), table rows
// (WriteTableRow), and the small text tools that sit beside them.
//
// Three notations, each in 14 characters and then left-adjusted:
//   integer:       the decimal integer;
//   fixed (d):     optional '-', integer digits ('0' below one), '.', d
//                  digits, rounded to nearest (exact ties away from zero);
//   general (d):   fixed with (d - k) decimals in 10 characters and 4
//                  blanks when the value rounded to d digits is below
//                  10^d, else "0.ddddddE+xx".
// A number that does not fit becomes 14 '*'.
//
// Not re-entrant only in the sense that the core is single-threaded; no
// state is kept between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// Writes x with n significant digits (clamped to 1..14) into out (its
// size is the field): exponent form "sD.DDDE+XX" when form starts with an
// upper-case 'E', else fixed form. Exponents outside -40..40 are written as
// "INF" / "-INF" after the digits; zero and NaN as zero.
void RealToText(double x, int n, std::string_view form, std::string& out);
// The exponent form of RealToText alone.
void RealToExponentText(double x, int n, std::string& out);

// "value(uncertainty)" with the uncertainty's one or two significant
// digits deciding the decimals (12.3456, 0.0123 gives 12.346(12)); the
// value alone in 13 characters when s is below 2^-23, in 14 with seven
// decimals when more than seven decimals would be needed, and for
// |v| > 999999 (FormatReal's text, trimmed).
std::string FormatWithEsd(float v, float s);

// The older writer of a value with its uncertainty, on RealToText, into
// a 100-character text, left-adjusted. The uncertainty is rounded to one
// significant digit, or two when that digit is 1; the value is rounded to
// the same last place and written in fixed form: 12.3456, 0.0123 gives
// 12.346(12), 1234.5, 25 gives 1230(30) (the uncertainty in the units of
// the value as written). Without a usable uncertainty (s <= 0, not finite)
// or when the value would need more than 14 significant digits, the value
// alone with 5 significant digits.
inline constexpr int EsdFieldLength = 100;
std::string FormatWithEsdField(float v, float s);

// A 150-character program-wide text with its counter, for the callers
// that build a line piece by piece.
inline constexpr int ModuleTextLength = 150;
struct ModuleTextBlock {
    std::string Text = std::string(ModuleTextLength, ' ');
    int32_t Count = 0;
    void Reset() { *this = ModuleTextBlock{}; }
};
extern ModuleTextBlock ModuleText;
// Blanks ModuleText's text and sets its counter to 0.
void ClearModuleText();

// The integer in a 100-character text, left-adjusted; the most negative
// value gives '-' and ten '*'.
std::string IntToText(int32_t n);

// 14-character reals: integral values in integer notation; otherwise fixed
// with 6 decimals below 999999.5 and general with 6 digits above.
std::string FormatReal(float x);
// With decimals d: d < 0 and an integral x give integer notation;
// otherwise fixed (|d| decimals) or general (|d| digits).
std::string FormatReal(float x, int decimals);
// FormatReal(x); with the option present, fixed with 7 decimals or
// general with 7 digits.
std::string FormatRealPrecise(float x);
std::string FormatRealPrecise(float x, int option);

// Writes one record of 10-character cells for the columns whose mask is
// true and whose kind is 1 (integer), 3 (text, centred when 1 to 8
// characters) or >= 20 (real with kind mod 20 decimals, cut to 10). No
// record when no cell is made. Absent vectors may be null.
void WriteTableRow(const std::vector<bool>& mask, const std::vector<int>& kinds, const std::vector<int32_t>* ints,
                   const std::vector<float>* reals, const std::vector<std::string>* texts, int unit);

// 1-based position of the first element equal to text (blank-padded,
// case-sensitive), skipping the excluded positions; 0 when none.
int FindTextInList(std::string_view text, const std::vector<std::string>& list,
                   const std::vector<int>* excluded = nullptr);
// "'" + the text up to its last non-blank + "'".
std::string QuoteText(std::string_view text);
// The text up to its last non-blank, with a matching pair of enclosing
// quotes (" or ') blanked in place.
std::string StripQuotes(std::string_view text);
// The word starts with the key's trimmed characters, ignoring case.
bool MatchKeyword(std::string_view word, std::string_view key);
// Reads the number after position pos (1-based): white space is passed
// over, then digits, '.' and a leading '-' are taken; pos ends on the last
// character passed or taken. status 1: pos beyond the trimmed line; 2: no
// number; otherwise ScanReal's status.
void ReadRealAfter(std::string_view line, int& pos, float& value, int& status);
// ReadRealAfter behind the first occurrence of key; status 2 without it.
void ReadRealAfterKey(std::string_view line, std::string_view key, float& value, int& status);

// Smaller tools.
char DigitChar(int value);                     // '0'..'9', '*' otherwise
double DecimalMantissa(double x);              // x / 10^floor(log10 |x|)
double RoundToSignificant(double x, int n);    // 0 when n is 0
std::string DoubleToText14(double x);          // general notation, 6 digits
std::string NameWithIndex(std::string_view name, int index); // "name(index)"
// The trimmed names at the given 1-based positions joined by ",", each
// as name(position) when withIndex; a single blank for an empty list.
std::string JoinNamesWithIndex(const std::vector<std::string>& names, const std::vector<int>& positions,
                               bool withIndex);
// Splits a label such as "C12A" into the text before its last run of
// digits ("C"), the integer of those digits (an optional sign and blanks
// may stand before them) and the letter directly after the digits when it
// ends the label (' ' when none). number = 0 when the label has no digit.
void SplitLabelNumber(std::string_view label, std::string& prefix, int& number, char& letter);
// Binary search of text among the first n elements of an ascending list;
// 1-based position or 0.
int FindSortedText(std::string_view text, const std::vector<std::string>& list, int n);
// n significant digits, exponent form for large values, left-adjusted in
// n + 8 characters (single: when > 1 and nint(log10) > n; double: when
// nint(log10) >= n).
std::string RealToTextAutoSingle(float x, int n);
std::string RealToTextAuto(double x, int n);
// On a unit: a blank and 78 '+', an empty record, each text centred (or
// indented by one blank where flags holds a letter other than 'c'), an
// empty record and the '+' line again.
void WriteBannerBox(int unit, const std::vector<std::string>& texts, const std::vector<char>* flags = nullptr);

} // namespace vek
