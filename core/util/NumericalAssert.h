// Precondition checks of the numerical library. A check that holds returns
// at once (the size checks return the agreed size, which the caller takes as
// its problem size); a check that fails writes one line on standard output,
// " nrerror: ..." with the tag, and ends the run through FatalStop. A broken
// precondition of the numerical library is always fatal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace vek {

// Writes " nrerror: " and the text, then stops with
// "program terminated by nrerror".
[[noreturn]] void nrerror(std::string_view text);

// Stops with "program terminated by assert1" when the condition is false.
void assert1(bool condition, std::string_view tag);

// Size checks: the first size when all agree; otherwise the line
// " nrerror: an assert_eq failed with this tag:" and the tag, and the stop.
int32_t assert_eq2(int32_t n1, int32_t n2, std::string_view tag);
int32_t assert_eq3(int32_t n1, int32_t n2, int32_t n3, std::string_view tag);
// Every element against the first; `count` elements (at least one) taken
// every `stride` elements from `sizes`.
int32_t assert_eqn(const int32_t* sizes, std::size_t count, std::string_view tag, std::size_t stride = 1);

// The one generic name, chosen by the form of the arguments.
inline int32_t assert_eq(int32_t n1, int32_t n2, std::string_view tag) { return assert_eq2(n1, n2, tag); }
inline int32_t assert_eq(int32_t n1, int32_t n2, int32_t n3, std::string_view tag) {
    return assert_eq3(n1, n2, n3, tag);
}
inline int32_t assert_eq(std::initializer_list<int32_t> sizes, std::string_view tag) {
    return assert_eqn(sizes.begin(), sizes.size(), tag);
}

} // namespace vek
