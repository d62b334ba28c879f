// The Hermann–Mauguin symbol of the operator set held in SymmetryData,
// found in the installation conversion file Vek.cnv; and the printout of
// the current space group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// Path of Vek.cnv (default InstallationDataDir()/Vek.cnv; empty restores it).
void SetConversionFilePath(const std::string& path);
// 12-digit code of one operator: R_ij + 1 in row order, then the
// translation digits (0 0, 1/6 6, 1/4 4, 1/3 3, 1/2 2, 2/3 7, 3/4 8, 5/6 9).
// A translation outside these fractions throws ProcedureError.
int64_t OperatorCode(const Mat3i& r, const Vec3f& t);
// found 1 when the symbol was set from the file or the triclinic fallback.
void LookUpSpaceGroupSymbol(int& found);

// The description of the current space group on a listing unit.
void PrintSymmetryOperators(int unit);

} // namespace vek
