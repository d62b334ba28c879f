// The second report of the space-group determination and the standard
// settings of monoclinic and orthorhombic candidates: the standard symbol,
// the cell in that setting and the matrix that transforms the indices.
#pragma once

#include <array>
#include <string>

#include "core/crystal/CrystalData.h"
#include "core/util/Matrix3.h"

namespace vek {

inline constexpr int kSettingCandidates = 30;

// The candidates whose standard setting is written: per candidate its
// space-group number and setting code (monoclinic 2-9, orthorhombic 2-6;
// below 2 the setting is already standard). Cleared with the rest of an
// absence analysis; the procedure that writes the blocks fills them.
struct SettingCandidatesBlock {
    int Count = 0;
    Fixed1<int, kSettingCandidates> SpaceGroup, SettingCode;
    void Reset() { *this = SettingCandidatesBlock{}; }
};
extern SettingCandidatesBlock SettingCandidates;

// What the second report prints beside the class statistics: the totals
// and, per (class, condition), the numbers of reflections (all, above 3
// sigma) and their means of fo and fo/sigma(fo).
struct SpaceGroupReportDataBlock {
    int Independent = 0, Considered = 0, Above3Sigma = 0;
    float MeanFo = 0, MeanFoOverSigma = 0;
    Fixed1<int, 13> ClassTotal;
    Fixed1<Fixed1<int, 8>, 13> CountAll, CountAbove3Sigma;
    Fixed1<Fixed1<float, 8>, 13> MeanFoCondition, MeanFoSigmaCondition;
    void Reset() { *this = SpaceGroupReportDataBlock{}; }
};
extern SpaceGroupReportDataBlock SpaceGroupReportData;

// The report on the listing for the crystal-system code (0-8).
void SpaceGroupReport(int crystalSystem);
// The legend of the standard-setting blocks; shown is set to 1.
void PrintSettingLegend(int& shown);
// The block of candidate i (1-based) of a monoclinic system.
void MonoclinicStandardSetting(int candidate);
// A block for every candidate of an orthorhombic system.
void OrthorhombicStandardSettings();

// The list's symbol (16 characters) of a space-group number; returns the
// number, or 0 (symbol unchanged) when the list does not hold it.
int FindSpaceGroupSymbol(int number, std::string& symbol);
// Angle (degrees) between two direct-space vectors of the current cell and
// the length of one (Å).
float VectorAngle(const Vec3f& u, const Vec3f& v);
float VectorLength(const Vec3f& u);
// The orthorhombic cell permuted by code 2 (b a c), 3 (b c a), 4 (c b a),
// 5 (c a b), 6 (a c b); other codes give a b c. Angles 90.
std::array<float, 6> PermuteOrthorhombicCell(int code);
// Matrix texts of the setting codes.
std::string MonoclinicMatrixText(int code);
std::string OrthorhombicMatrixText(int code);

} // namespace vek
