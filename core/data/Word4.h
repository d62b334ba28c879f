// A 4-byte element whose type (integer or real) is set by the procedures
// that use it. Zero-initialised; the two views share the same four bytes,
// so a cleared element reads 0 and 0.0.
#pragma once

#include <bit>
#include <cstdint>

namespace vek {

struct Word4 {
    uint32_t bits = 0;
    Word4() = default;
    static Word4 FromInt(int32_t v) { Word4 w; w.bits = static_cast<uint32_t>(v); return w; }
    static Word4 FromReal(float v) { Word4 w; w.bits = std::bit_cast<uint32_t>(v); return w; }
    int32_t i() const { return static_cast<int32_t>(bits); }
    float f() const { return std::bit_cast<float>(bits); }
    void SetInt(int32_t v) { bits = static_cast<uint32_t>(v); }
    void SetReal(float v) { bits = std::bit_cast<uint32_t>(v); }
    bool operator==(const Word4&) const = default;
};
static_assert(sizeof(Word4) == 4);

} // namespace vek
