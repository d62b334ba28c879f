// Small text helpers of the run driver: fixed-length lines, words, case and
// the date and time texts of the listing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vek::run {

std::string Lower(std::string_view s);
std::string Upper(std::string_view s);
// Control characters (and DEL) become blanks, leading and trailing blanks
// are dropped.
std::string CleanLine(std::string_view s);
// First blank-separated word of a cleaned line, and the cleaned rest after it.
std::string FirstWord(std::string_view s);
std::string AfterFirstWord(std::string_view s);
// Runs of blanks become one blank; leading and trailing blanks are dropped.
std::string Collapse(std::string_view s);
// Every blank dropped.
std::string NoBlanks(std::string_view s);
// Numbers of a text read as blank-separated fields made of "0123456789.-+"
// (and exponent letters). Stops at the first field that is not a number;
// ok is false then.
std::vector<double> ParseNumbers(std::string_view s, bool* ok = nullptr);
// printf into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Fortran-style Iw: right-justified in w columns, asterisks when it does not fit.
std::string IntField(long value, int w);
// Fortran-style Fw.d.
std::string RealField(double value, int w, int d);
// "Thu Dec 17  2026 at 11:05:00": weekday, month, day, two blanks, year,
// " at " and the time (28 characters).
std::string DateTimeText();
// "At hh:mm:ss " (12 characters).
std::string TimeText();
// A row of n copies of c.
inline std::string Row(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }
// Position (1-based) of the first occurrence of part in s, 0 when absent;
// Last: of the last occurrence.
int Index(std::string_view s, std::string_view part);
int LastIndex(std::string_view s, std::string_view part);

} // namespace vek::run
