// Number scanning and parsing of the numerical core: the readers of
// numbers in blank-padded text lines (directive lines, reflection and
// structure files, configuration files). They differ in what they accept
// and how they report failure; each is documented below. Arithmetic is in
// single precision and integer results are 32-bit, as the files' readers
// expect. Integer parts that exceed the 32-bit range saturate.
//
// Not re-entrant (ParseNumbers and SplitTrailingNumbers keep work buffers;
// GETNUM writes the program-wide report).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// One real with optional exponent from the front of the text, by a
// character-class state machine (blanks, tabs and the separators ',' and
// ';' may lead; a separator after the number ends the scan). status = 0 on
// success, else the state where the scan stopped (1 nothing but blanks and
// separators, 2 a sign without digits, 6 an exponent letter without digits,
// 7 an exponent sign without digits) with value 0. last = position of the
// separator that ended the scan, the trimmed length when the text was used
// up, else the position before the character that stopped it.
void ScanReal(std::string_view text, float& value, int& status, int* last = nullptr);
inline void ScanReal(std::string_view text, float& value, int& status, int& last) { ScanReal(text, value, status, &last); }

// True when the whole trimmed text is one real (ScanReal); else value = 0.
void TextIsReal(std::string_view text, float& value, bool& ok);
// The reals of words[from..] (TextIsReal) into v; false at the first word
// that is not a number.
bool RealsOfWords(const std::vector<std::string>& words, std::size_t from, std::vector<float>& v);

// Program-wide failure report of GETNUM: 0 and blanks after a good call,
// -1 and the reason (150 characters) after a failure.
extern int32_t GetnumStatus;
extern std::string GetnumMessage;

// Every blank-separated number of the text, exponents allowed, into reals
// and (when given) ints (the integer part, exponent ignored). The vectors'
// sizes are the arrays' sizes: values beyond them are not stored and count
// stops there. On failure GetnumStatus = -1, GetnumMessage says why and
// count is the number stored before.
void GETNUM(std::string_view text, std::vector<float>& reals, std::vector<int32_t>* ints, int& count);

// Up to 40 blank-separated numbers without exponents ('+' not allowed).
// line is cleaned and left-justified in place. status in: the maximum
// number of values (<= 0: 40); out: 1 when the line was used up, -1 at a
// token with a character that is not allowed, unchanged otherwise. The 40
// reals are zeroed at every call, the integers are not.
void ParseNumbers(std::string& line, std::array<float, 40>& reals, std::array<int32_t, 40>& ints, int& count,
                  int& status);

// The value of a clean decimal text (sign, digits, point, no exponent).
// The text is left-justified in place and loses its sign. Characters are
// not checked.
float TextToReal(std::string& text);

// TextToReal, or a free-format real (sign, digits, point, exponent by E or
// D, ended by a blank, comma or slash) when the text holds an 'e' or 'E'.
// status = 0, or -1 with value 0 when such a text is not a number (a
// reader reports it with its file and line; nothing stops the run).
float TextToRealAny(std::string& text, int& status);

// A signed integer after optional blanks; blanks may stand between the
// sign and the digits. bad = 1 and last = 0 for a blank text or a lone
// sign; bad = 1, value 0, last unchanged when no digit follows; bad = 1
// also for a value outside the 32-bit range.
void ParseInteger(std::string_view text, int32_t& value, int& bad, int& last);

// Takes trailing numbers off the second line buffer (LineBuffers.line(2)),
// blanking them; exactly nine numbers form JobNames.ReindexMatrix (given
// row by row on the line) and set its flag. name receives the rest of the
// line, n its trimmed length.
void SplitTrailingNumbers(std::string& name, int& n);

// A real from a text with an optional leading '+', '-' or '.'; the scan
// stops at the first blank, at a second '.' or at any other non-digit.
float SimpleTextToReal(std::string_view text);
// For each position i (1..count, within the flag text's trimmed length)
// whose flag is 'R', scans texts[i - 1] with ScanReal and appends the value
// to reals; stops at the first scan that fails. Returns the values stored.
int RealsFromFlaggedTexts(std::string_view flags, const std::vector<std::string>& texts, int count,
                          std::vector<float>& reals);
// Older variant of ParseNumbers: a token may start with '+', '-' or '.';
// digits before the point give 10 x value + digit, after it digit x 0.1,
// 0.01, ...; a second '.' ends the token's digits. Stores each real and
// its nearest integer; status as ParseNumbers.
void ParseNumbersNint(std::string& line, std::array<float, 40>& reals, std::array<int32_t, 40>& ints, int& count,
                      int& status);

// Record length (bytes) of the project's direct-access work files.
extern int32_t WorkRecordLength;
// Sets WorkRecordLength to 512 and clears the 512-word record buffer.
void ResetRecordLength();
// The 512-word record buffer cleared by ResetRecordLength.
std::array<int32_t, 512>& WorkRecordBuffer();

} // namespace vek
