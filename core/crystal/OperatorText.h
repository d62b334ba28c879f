// Symmetry-operator text: "x,y,z" forms parsed into matrices and written
// back in the canonical form "-x+1/2, y+1/2, -z".
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/crystal/SpaceGroupRecord.h"

namespace vek {

// 4x4 parse matrix: rows 1-3 are the coordinate expressions, column 4 the
// translation; a fresh matrix is zero with (4,4) = 1.
struct ParseMatrix {
    std::array<float, 16> a{};
    ParseMatrix() { (*this)(4, 4) = 1.f; }
    float& operator()(int i, int j) { return a[static_cast<std::size_t>((j - 1) * 4 + (i - 1))]; }
    float operator()(int i, int j) const { return a[static_cast<std::size_t>((j - 1) * 4 + (i - 1))]; }
};

// Parses text from firstPos (1-based) to its trimmed end into matrices
// starting at index opIndex (1-based; the vector grows as needed). On
// return opIndex is the index of the last operator produced. Rows end at
// ',' or '*'; numerators and denominators may have several digits.
// errors counts the faults (0 when the text was read completely).
void ParseOperatorText(std::string_view text, int firstPos, int& opIndex, std::vector<ParseMatrix>& matrices, int& errors);

// One operator; translation normalised into [0, 1).
void ParseOperator(std::string_view text, SymOp& op, int& errors);
void ParseOperator(std::string_view text, SymOp& op);

// Rows 1-3 of a parse matrix as text, before the canonical clean-up.
std::string MatrixToText(const ParseMatrix& m);
// Canonical text: lower case, no blanks except one after the first and
// one after the last comma ("x, y, z", "-y, x-y, z+1/3").
std::string OperatorToText(const SymOp& op);

// t <- (t + 10) mod 1.
void NormaliseTranslation(SymOp& op);
float NormaliseComponent(float t);

// The rotation part of a coordinate triplet such as "x-y,-y,-z" (no
// translations; used for the compiled-in tables of rotations).
Mat3i TripletMatrix(const char* s);

} // namespace vek
