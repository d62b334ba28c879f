// Text tools of the numerical core. Core texts are fixed-length and
// blank-padded: a std::string whose size is the declared length. Routines
// that change a text in place take std::string& and never change its size.
// Only the ASCII letters take part in case conversion and case-free
// comparison; "blank" is the space (32) unless a routine says otherwise.
//
// Text lists are std::vector<std::string>: the vector's size is the number
// of elements, each element's size its declared length. Positions inside a
// text and indices returned into a list are 1-based, 0 meaning "none".
//
// Not re-entrant where noted (shared work buffers); the core is
// single-threaded.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// Position (1-based) of the last character that is neither blank nor NUL;
// 0 for an empty or all-blank text. Tab counts as a character.
inline int LastNonBlank(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
    return static_cast<int>(n);
}

// A blank-padded text of the given declared length (cut when longer).
inline std::string Padded(std::string_view s, std::size_t length) {
    std::string r(length, ' ');
    r.replace(0, std::min(length, s.size()), s.substr(0, std::min(length, s.size())));
    return r;
}

// The trimmed text (characters 1 to LastNonBlank).
inline std::string_view Trimmed(std::string_view s) { return s.substr(0, static_cast<std::size_t>(LastNonBlank(s))); }

// The text without its leading and trailing blanks ("" for a blank text).
inline std::string BlankTrimmed(std::string_view s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return {};
    return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

// ---- Trimming, justifying and cleaning (in place) ----

// Bytes below 32 become blanks, then the text moves left over its leading
// blanks. n = new trimmed length, -1 when the text is blank.
void LeftJustify(std::string& text, int& n);
// LeftJustify, then every blank inside the trimmed text is deleted.
// n = resulting length (0 for a blank text).
void RemoveBlanks(std::string& text, int& n);
// Runs of two or more blanks inside the trimmed text become one blank
// (a leading run too). Tabs are not blanks here.
void CollapseBlanks(std::string& text);
// Every carriage return becomes a blank.
void CrToBlank(std::string& text);
// Every byte outside 32..126 becomes a blank.
void BlankNonPrintable(std::string& text);
// Takes the first word (up to the first blank, at most 80 characters) off
// a left-justified line into word; nWord = min(b - 1, 80) with b the first
// blank (so -1 when the line holds none, 0 when it starts with a blank).
// The line is then cleaned and left-justified; nLine = its trimmed length
// or -1.
void CleanAndSplitWord(std::string& line, int& nLine, std::string& word, int& nWord);
// Takes the first blank-separated token off the line. Any of nLine, token,
// nToken may be null. nToken = 0 when the line is blank.
void PopToken(std::string& line, int* nLine, std::string* token, int* nToken);
inline void PopToken(std::string& line, int& nLine, std::string& token, int& nToken) {
    PopToken(line, &nLine, &token, &nToken);
}
// Splits the trimmed text into blank-separated tokens (PopToken); list
// elements are blanked first, items beyond the list's size are dropped.
void SplitIntoList(std::string_view text, std::vector<std::string>& list, int& n);
// The words of a text between blanks, tabs and line ends, every one kept.
std::vector<std::string> BlankSeparatedWords(std::string_view text);
// Stores the items between pairs of quotes ('); '' is skipped, an unclosed
// quote ends the scan, text outside quotes is ignored.
void QuotedStrings(std::string_view text, std::vector<std::string>& list, int& n);
// Splits the trimmed text into words at white space; a word starting with
// a quote runs to the next quote ('' gives one blank).
void SplitWords(std::string_view text, std::vector<std::string>& list, int& n);
// Deletes "(" ... ")" spans (not nested: a(b(x)d)e gives ad)e).
void DeleteParenthesised(std::string& text);
// Shifts text[from..] right by to - from + 1 and blanks from..to.
void InsertBlanks(std::string& text, int from, int to);
// Deletes every occurrence of part (matched with its full length, trailing
// blanks included; LastNonBlank(part) characters removed per match).
void DeleteAllOccurrences(std::string& text, std::string_view part, int* count = nullptr);
// The characters other than blank and tab, in a text of the argument's
// trimmed length.
std::string RemoveBlanksAndTabs(std::string_view text);

// ---- Case ----
void UpperCase(std::string& text);
void LowerCase(std::string& text);
std::string UpperCaseCopy(std::string_view text);
std::string LowerCaseCopy(std::string_view text);
// Equal over the shorter length ignoring case, the rest of the longer one
// blank (NUL is not blank here).
bool SameTextNoCase(std::string_view a, std::string_view b);
// Equal non-blank character sequences, ignoring case.
bool SameTextNoCaseNoBlanks(std::string_view a, std::string_view b);
// 1-based index of the first element equal to the word over their trimmed
// lengths ignoring case (leading blanks count); 0 when none.
int FindNoCase(std::string_view word, const std::vector<std::string>& list);

// ---- Characters ----
inline bool IsUpperLetter(char ch) { return ch >= 'A' && ch <= 'Z'; }
inline bool IsLowerLetter(char ch) { return ch >= 'a' && ch <= 'z'; }
inline bool IsLetter(char ch) { return IsUpperLetter(ch) || IsLowerLetter(ch); }
inline bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
inline bool IsWhiteSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}
// Every character of the text, over its full length, is a letter (a
// trailing blank makes it false).
bool IsAllLetters(std::string_view text);
// Every character is a letter or a digit.
bool IsAlphanumeric(std::string_view text);
// value = 0..9 for a digit, 0 for a blank, -1 otherwise.
void DigitValue(char ch, int& value);
inline char UpperCaseCharOf(char ch) { return IsLowerLetter(ch) ? static_cast<char>(ch - 32) : ch; }
inline void UpperCaseChar(char& ch) { ch = UpperCaseCharOf(ch); }
inline bool SameCharNoCase(char a, char b) { return UpperCaseCharOf(a) == UpperCaseCharOf(b); }

// ---- Centring ----
// The trimmed text without leading blanks, placed in a text of length width
// after nint(width/2) - nint(L/2) blanks; cut to width when L >= width.
std::string CentreText(std::string_view text, int width);
// Centres at most width characters of text in line (offset (width - m) div 2);
// with flag 1 writes "  *" + line(1:width) + "*" on the listing unit.
void CentreBoxLine(int flag, int width, std::string& line, std::string_view text);
// Centres the trimmed text in its own length, offset (length - L) div 2.
void CentreInPlace(std::string& text);

// ---- NUL-terminated strings ----
// The characters before the first NUL, blank-padded to the argument's length.
std::string FromCString(std::string_view text);
// A text one longer than the argument: the trimmed text (at most n - 1
// characters when the trimmed length is n or more) followed by NUL, then
// blanks.
std::string ToCString(std::string_view text, int n);
// The trimmed text followed by NUL.
std::string TrimToCString(std::string_view text);

// ---- Search and replace ----
// Replaces every occurrence of the trimmed old by the trimmed new. count
// (optional) = replacements, or -(made + 1) when a growing replacement no
// longer fits. Complaints go to standard output.
void S_REP(std::string& text, std::string_view oldPart, std::string_view newPart, int* count = nullptr);

// ---- Sorting ----
// Heap sort of index(1..n) (stored 1-based values in a 0-based vector of
// size >= n) so that texts[index - 1] ascend in blank-padded order. Not
// stable.
void IndexSortTexts(int n, const std::vector<std::string>& texts, std::vector<int>& index);

// ---- Smaller tools ----
// Blanks the last non-blank character when it is a carriage return.
void TrailingCrToBlank(std::string& text);
// Moves the text left over its leading blanks (blanks only; no cleaning).
void LeftAdjustShort(std::string& text);
// Scanning back from pos, pos = position before the last blank, '/' or '\\'
// at or before pos (0 when none).
void DirectoryPartEnd(std::string_view text, int& pos);
// text = trimmed text, one blank, word (cut to the text's length).
void AppendWord(std::string& text, std::string_view word);
// text = trimmed text, the first n characters of part, CR, LF.
void AppendLineCrLf(std::string& text, std::string_view part, int n);
void ReplaceChar(std::string& text, char oldCh, char newCh);
// Deletes positions from..to (to = from when absent, i.e. 0), shifting left.
void DeleteRange(std::string& text, int from, int to = 0);
// Inserts the trimmed part at pos, shifting right (characters pushed past
// the end are lost).
void InsertText(std::string& text, int pos, std::string_view part);
// Every ch inside the trimmed text becomes a blank.
void CharToBlank(std::string& text, char ch);
// Tabs become blanks, leading blanks go, inner runs shrink to one blank.
void SqueezeBlanksAndTabs(std::string& text);
// Copy with the first non-blank, non-tab character upper-cased.
std::string CapitaliseFirst(std::string_view text);
// All elements concatenated.
std::string JoinArray(const std::vector<std::string>& list);
// Trimmed elements joined by sep.
std::string JoinWithSeparator(const std::vector<std::string>& list, std::string_view sep);
// text = trimmed text followed by the value(s) written with a run-time
// Fortran format into a 100- (200-) character field; "*" in place of the
// field when the format cannot write them.
void AppendFormattedInt(std::string& text, int value, std::string_view format);
void AppendFormattedInts(std::string& text, const std::vector<int>& values, std::string_view format);
// "(i0)" for one value, "(n(i0,1x))" for n values.
std::string IntListFormat(std::size_t count);

// A duration as a short text, blank-padded to DurationTextLength: the
// seconds are rounded to a whole number (negative ones count as 0), then
// below a minute "45 sec", below an hour "3 min  20 sec", below a day
// "2 h  15 min", and from a day on the days with one decimal, "1.5 day".
inline constexpr int DurationTextLength = 20;
std::string DurationText(double seconds);

} // namespace vek
