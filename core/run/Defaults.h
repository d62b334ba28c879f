// Program defaults: the constant tables every run starts from.
#pragma once

#include <array>
#include <cstdint>

#include "core/util/CoreBlocks.h"

namespace vek {

// 19 one-character code words: "() ,*#0123456789+-." each in the first byte
// of a 4-byte word with blanks behind it.
struct CharacterCodesBlock {
    int32_t LeftParen = 0, RightParen = 0, Blank = 0, Comma = 0, Asterisk = 0, Hash = 0;
    std::array<int32_t, 10> Digits{}; // digit d at index d (0-based storage)
    int32_t Plus = 0, Minus = 0, Point = 0;
};
extern CharacterCodesBlock CharacterCodes;

// sin of 0..449 whole degrees; entry i (1-based) is sin(i - 1 degrees).
extern std::array<float, 450> SineTable;
inline float SineOfDegrees(int i) { return SineTable[static_cast<std::size_t>(i - 1)]; }

struct SpecialFractionsBlock {
    std::array<float, 5> First{};
    std::array<float, 5> Second{};
};
extern SpecialFractionsBlock SpecialFractions;

// The second copies of the two conversion factors that some routines read
// (the first five constants are MathConstants of core/util/CoreBlocks.h,
// which the defaults set to their exact values).
struct MathConstantCopiesBlock {
    float RadToDeg = 0, DegToRad = 0;
};
extern MathConstantCopiesBlock MathConstantCopies;

// The character code word of one character.
int32_t CharacterCodeWord(char c);

void SetProgramDefaults();
void ResetProgramDefaults(int& mode);

} // namespace vek
