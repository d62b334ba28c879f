// Precondition checks of the numerical library.
#include "core/util/NumericalAssert.h"

#include "core/util/Messages.h"

#include <cstdio>
#include <string>

namespace vek {

namespace {

// The diagnostic line: a leading blank, the fixed text, then the tag at its
// full length.
void WriteDiagnostic(std::string_view fixed, std::string_view tag) {
    std::string line = " ";
    line += fixed;
    line += tag;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

constexpr std::string_view AssertEqText = "nrerror: an assert_eq failed with this tag:";

} // namespace

[[noreturn]] void nrerror(std::string_view text) {
    WriteDiagnostic("nrerror: ", text);
    FatalStop("program terminated by nrerror");
}

void assert1(bool condition, std::string_view tag) {
    if (condition) return;
    WriteDiagnostic("nrerror: an assertion failed with this tag:", tag);
    FatalStop("program terminated by assert1");
}

int32_t assert_eq2(int32_t n1, int32_t n2, std::string_view tag) {
    if (n1 == n2) return n1;
    WriteDiagnostic(AssertEqText, tag);
    FatalStop("program terminated by assert_eq2");
}

int32_t assert_eq3(int32_t n1, int32_t n2, int32_t n3, std::string_view tag) {
    if (n1 == n2 && n2 == n3) return n1;
    WriteDiagnostic(AssertEqText, tag);
    FatalStop("program terminated by assert_eq3");
}

int32_t assert_eqn(const int32_t* sizes, std::size_t count, std::string_view tag, std::size_t stride) {
    bool same = sizes != nullptr && count >= 1;
    for (std::size_t i = 1; same && i < count; ++i) same = sizes[i * stride] == sizes[0];
    if (same) return sizes[0];
    WriteDiagnostic(AssertEqText, tag);
    FatalStop("program terminated by assert_eqn");
}

} // namespace vek
