// Text tools of the numerical core. Core texts are fixed-length and
// blank-padded: a std::string whose size is the declared length.
#pragma once

#include <string>
#include <string_view>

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

} // namespace vek
