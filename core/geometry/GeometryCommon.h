// Helpers of the geometry files: the atoms of the current model as the
// geometric calculations read them, and the texts of their listings.
#pragma once

#include "core/util/Matrix3.h"

#include <string>
#include <vector>

namespace vek::geometry {

int AtomCount();
Vec3f Position(int atom);
Vec3f Su(int atom);
float SuSum(int atom);
std::string Label(int atom);
int LongestLabel();
std::string Padded(std::string s, int width);
std::string RightTrimmed(std::string s);
// A value with its s.u. as the geometry listings write it: the value's
// last digit at `column` with `decimals`, the text left-justified in
// `width` characters.
std::string ValueSu(float value, float su, int decimals, int decimalsWithoutSu, int column, int width,
                    int significantDigits = 1, bool fixedDecimals = false);
// The value(s.u.) text of the geometry commands, trimmed: 3 decimals for
// lengths, 1 for angles.
std::string ValueSuTrimmed(float value, float su, int decimals);
// Labels joined by "-", a new listing line before a label is added to a
// text of 61 characters or more.
void WriteLabelChain(const std::vector<std::string>& labels);
// The selection's labels as a chain.
void WriteSelectionHeading();

} // namespace vek::geometry
