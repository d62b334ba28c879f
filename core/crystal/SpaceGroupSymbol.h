// Hermann–Mauguin symbol interpreter: the symbol of SymmetryData becomes
// the operators, centring, seminvariants, origins, polar axes and map
// limits of the current space group. Needs no data file for the operators;
// Vek.spg supplies the number and the asymmetric-unit limits.
#pragma once

#include <string>
#include <string_view>

#include "core/util/Matrix3.h"

namespace vek {

// Full interpretation of SymmetryData.symbol. status 0 on success, -1 when
// the symbol cannot be interpreted (the message has been written).
void InterpretSpaceGroupSymbol(int& status);

// The light entry of the structure-file readers: operators, lattice type,
// lattice multiplicity and symmetry class, without the table look-up, the
// limits or the normalisation of the symbol text. The callers then run
// SetupCellMetric. originShift in 1/24 units when originShiftFlag is 1.
void DeriveSymmetryOperators(int originShiftFlag, const Vec3i& originShift, int& status);

// The parser and generator behind both entries.
void ParseSpaceGroupSymbol(int originShiftFlag, const Vec3i& originShift, int& status);
// The rhombohedral groups in rhombohedral axes.
void SetRhombohedralAxesGroup();

// Lower-cases a 16-character symbol and applies the "-3" rule of the cubic
// symbols (f m -3 m is read as f m 3 m).
void NormaliseSymbolText(std::string& symbol16);

// Sets flag to 1 when the lattice letter is 'r', |b - c| < 0.1 Å and
// |beta - gamma| < 0.1 degrees; otherwise leaves it unchanged.
void DetectRhombohedralAxes(std::string_view symbol, const float cell[6], int& flag);

// The last message of the interpreter (for the caller's dialog and tests).
const std::string& LastSymmetryMessage();

} // namespace vek
