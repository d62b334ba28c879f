// Bounded text buffers of the GUI side and the small text transforms the
// GUI code shares. Buffers are caller-owned byte arrays with their size in
// bytes (the terminating NUL included); the bounded functions never write
// past the size and print a one-line warning on standard output instead.
// New texts are allocated with g_strdup/g_malloc and freed by the caller
// with g_free.
#pragma once

#include <cstddef>
#include <string>

namespace vek {

// ---- Bounded family ----
// Formats into the buffer; on success every byte after the text is NUL.
// When the text and its NUL do not fit, the buffer holds the empty text and
// "Warning: string too small in ScriviStringa\n" is printed.
void ScriviStringa(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Copies the source (length < size); blanks after the NUL up to the end.
void CopiaStringa(char* buffer, std::size_t size, const char* source);
// Copies at most n characters (n < size) and terminates; nothing beyond
// the NUL is touched.
void CopiaStringan(char* buffer, std::size_t size, const char* source, std::size_t n);
// Appends the source when the joined text fits; nothing beyond the NUL is
// touched.
void AppendiStringa(char* buffer, std::size_t size, const char* source);
// Appends at most n characters when the buffer's text plus n fits (n
// itself, not the part actually taken); blanks after the NUL.
void AppendiStringan(char* buffer, std::size_t size, const char* source, std::size_t n);

// ---- Other helpers ----
char* StrDupOrNull(const char* text);
// True for null, empty, or only blank, tab, LF, VT and CR (not form feed).
bool IsBlankText(const char* text);
std::string& TrimLeft(std::string& s);  // leading isspace characters
std::string& TrimRight(std::string& s); // trailing isspace characters
std::string TrimBlanks(std::string s);  // only ' ' at both ends
std::string StripBlanks(std::string s);
std::string StripChar(std::string s, char c);
std::string StripLineEnds(const char* text);
// A new copy of a line read by fgets without its line feed.
char* StripLineFeed(const char* line);
char* ToLowerCopy(const char* text);
// A new copy cut before the first character that belongs to the set.
char* CutAtAnyOf(const char* text, const char* set);
// A new text with every '%' doubled.
char* DoublePercentSigns(const std::string& s);
// Drops the first n characters (n at most the text's length) in place.
void DropLeadingChars(char* text, std::size_t n);
// Word-wraps the text into lines of at most 40 characters, each ending in
// a line feed; empty lines vanish, a word longer than 40 characters is
// shown as "..." and its last 37 characters.
void WrapText(char* buffer, std::size_t size, const char* text);
// The real at the start of the text (leading white space skipped, trailing
// characters ignored); 0 when the text does not begin with a number.
float TextToFloat(const std::string& s);
// Parses an operator text such as "-x+1/2,y,z": rotation row by row into
// rot, translation into trans. False for a malformed text: fewer than two
// commas, a coefficient other than +1/-1, a letter twice, more than one
// constant, a zero denominator, characters that are no term, a component
// without a letter or a rotation whose determinant is not +1 or -1.
bool ParseSymmetryOperator(const char* text, int rot[9], float trans[3]);

// ---- Code pages ----
// UTF-8 to the locale's character set; unchanged when not valid UTF-8 or
// when the conversion fails.
std::string Utf8ToLocaleStd(const std::string& s);
// The text in UTF-8: itself when valid; converted from the locale's
// character set otherwise; " " or the converted prefix when that fails.
std::string ToUtf8(const char* text);

} // namespace vek
