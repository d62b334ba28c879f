// Helpers shared by the routines of the invariants stage.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "core/util/Matrix3.h"

namespace vek::inv {

// Nearest integer, halves away from zero.
int Nint(double x);
// Operators of the working group without inversion and centring (>= 1).
int OperatorCount();
// Indices of working reflection i.
Vec3i Indices(int i);
// (h, k, l) R of operator op (op 1 the identity).
Vec3i ImageUnderOperator(const Vec3i& h, int op);
// Phase shift of the equivalent under op in 24ths of a cycle, 0..23.
int ShiftOf(const Vec3i& h, int op);
// |E| of reflection i, brought to two decimals for difference data.
float EValue(int i);
// |E| of reflection i rounded to two decimals (trunc(100 E + 0.5) / 100).
float ETwoDecimals(int i);
// Isr entry of a code known to lie in 1..MaxIndexCode.
int32_t& IsrAt(int32_t code);
// True when code addresses an entry of Isr.
bool InIsr(int32_t code);
// Entry of the equivalents table for reflection i and operator op.
int EquivEntry(int i, int op);
// Clears the equivalents table and Isr, then enters every equivalent of the
// strong reflections 1..NPhasing (indices, phase shift, and the code, 0 for
// an equivalent met before) with strongValue(i, op) in Isr at its code, and
// the E in hundredths (at least 0.01) of every other working reflection at
// each of its equivalents.
void BuildStrongEquivalentLookup(const std::function<int32_t(int i, int op)>& strongValue);

} // namespace vek::inv

namespace vek {
// Index limits over every symmetry equivalent of the working reflections,
// the weak count, the index-code strides and the invariants work arrays;
// returns the limits that stood before.
std::array<int32_t, 3> PrepareInvariantWorkArrays();
// The table in use (sign table with reference phases, else the distribution
// of |g|) set up, and one triplet of estimate g and invariant phase added.
void InitStatisticsTableInUse(bool centro, bool known);
void AddToStatisticsTableInUse(float g, int phase, bool centro, bool known);
// Prints the statistics table in use: sign table with reference phases,
// else the distribution of |g|.
void PrintStatisticsTableInUse(bool centro, bool known);
} // namespace vek
