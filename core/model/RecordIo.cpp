// Little-endian words inside record payloads.
#include "core/model/RecordIo.h"

#include <algorithm>
#include <cstring>

namespace vek {

void AppendWord(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}
void AppendInt(std::string& out, int32_t v) { AppendWord(out, static_cast<uint32_t>(v)); }
void AppendFloat(std::string& out, float v) { AppendWord(out, FloatToBits(v)); }
void AppendText(std::string& out, std::string_view text, std::size_t length) {
    const std::size_t n = std::min(text.size(), length);
    out.append(text.substr(0, n));
    out.append(length - n, ' ');
}
uint32_t WordAt(std::string_view payload, std::size_t offset) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(payload[offset + i])) << (8 * i);
    return v;
}
int32_t IntAt(std::string_view payload, std::size_t offset) { return static_cast<int32_t>(WordAt(payload, offset)); }
float FloatAt(std::string_view payload, std::size_t offset) { return BitsToFloat(WordAt(payload, offset)); }
uint32_t FloatToBits(float v) {
    uint32_t b = 0;
    std::memcpy(&b, &v, 4);
    return b;
}
float BitsToFloat(uint32_t bits) {
    float f = 0;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace vek
