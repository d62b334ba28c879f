// Numbered output units and the listing.
#include "core/util/Listing.h"

#include "core/util/Errors.h"

#include <array>
#include <cstdio>
#include <string>

namespace vek {

UnitNumbersBlock UnitNumbers;

namespace {
std::array<std::FILE*, 100>& Streams() {
    static std::array<std::FILE*, 100> s{};
    return s;
}
} // namespace

void AttachUnit(int unit, std::FILE* stream) {
    if (unit >= 0 && unit < 100) Streams()[static_cast<std::size_t>(unit)] = stream;
}

std::FILE* UnitStream(int unit) {
    if (unit < 0 || unit >= 100) return nullptr;
    std::FILE* f = Streams()[static_cast<std::size_t>(unit)];
    if (!f && unit == 6) return stdout;
    return f;
}

bool WriteRecord(int unit, std::string_view text) {
    std::FILE* f = UnitStream(unit);
    if (!f) return false;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f) != text.size()) return false;
    return std::fputc('\n', f) != EOF;
}

[[noreturn]] void ProgrammingError(const char* routine, const char* file, int line) {
    std::string text = std::string("Programming error in ") + routine;
    WriteListing(text);
    std::fprintf(stderr, "%s (%s:%d)\n", text.c_str(), file, line);
    throw ProcedureError(text);
}

} // namespace vek
