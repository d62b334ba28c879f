// A value with its standard uncertainty as crystallographic text: the s.u.
// in parentheses in units of the value's last digit, 10.123(2) for
// 10.123 +- 0.002, with the number of decimals chosen so that the s.u.
// has the significant digits asked for.
#pragma once

#include <string>

namespace vek {

// Writes the value, and the parenthesised s.u. when it is not 0, into the
// buffer (columns 1..size; the caller blanks it). With `decimals` the
// value's last digit stands in column `end`; the decimal point stays in
// column end - decimals whatever number of decimals the s.u. settles on.
// The s.u.'s sign is ignored; an s.u. of 0 writes the value alone with
// `decimalsWithoutSu` decimals. With fixedDecimals the decimals never
// change and the s.u. is given in units of the last decimal however many
// digits that takes (an s.u. below half a unit disappears). Otherwise
// decimals are added while the s.u. has fewer than `significantDigits`
// digits and removed while it has more; an s.u. of one unit or more leaves
// the integer part of the value as written and the s.u. in units.
// Single-precision arithmetic, halves rounded away from zero.
void FormatValueSu(float value, float su, int decimals, int decimalsWithoutSu, int significantDigits, bool fixedDecimals,
                   std::string& buffer, int end);

// The value(su) text with 4 decimals to start, one significant digit and
// adaptive decimals, left-justified in `text` (cut or blank-padded to its
// size; 40 characters when it is empty); returns the length without
// trailing blanks.
int ValueSuText(float value, float su, int decimalsWithoutSu, std::string& text);

// The digits of |n| right-aligned so that the last one stands in `column`
// (1-based), "-" in front of a negative number; `column` comes back as the
// column just left of the first character written.
void PutIntegerDigits(int& column, long n, std::string& buffer);

} // namespace vek
