#include "core/reflections/StandardSetting.h"

#include "core/reflections/SgDetTables.h"
#include "core/reflections/SgDetermination.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/SpaceGroupList.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

SettingCandidatesBlock SettingCandidates;
SpaceGroupReportDataBlock SpaceGroupReportData;

namespace {

const char* const kMonoclinicMatrices[10] = {
    "1 0 0  0 1 0  0 0 1  0. 0. 0.",   "0 0 1  0 1 0  -1 0 -1  0. 0. 0.", "-1 0 -1  0 1 0  1 0 0  0. 0. 0.",
    "0 -1 -1  1 0 0  0 0 1  0. 0. 0.", "0 1 0  1 0 0  0 -1 -1  0. 0. 0.", "0 0 1  1 0 0  0 1 0  0. 0. 0.",
    "-1 -1 0  0 0 1  0 1 0  0. 0. 0.", "1 0 0  0 0 1 -1 -1  0  0. 0. 0.", "0 1 0  0 0 1  1 0 0  0. 0. 0.",
    "0 0 1  0 -1 0  1 0 0  0. 0. 0."};
const char* const kOrthorhombicMatrices[6] = {
    "1 0 0  0 1 0  0 0 1  0. 0. 0.", "0 1 0  1 0 0  0 0 -1  0. 0. 0.", "0 1 0  0 0 1  1 0 0  0. 0. 0.",
    "0 0 1  0 1 0  -1 0 0  0. 0. 0.", "0 0 1  1 0 0  0 1 0  0. 0. 0.", "1 0 0  0 0 1  0 -1 0  0. 0. 0."};

float Dot(const Vec3f& u, const Vec3f& v) {
    const Mat3f& g = CrystalData.metricG;
    float s = 0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) s += u(i) * g(i, j) * v(j);
    return s;
}

Vec3f V(float x, float y, float z) {
    Vec3f v;
    v(1) = x, v(2) = y, v(3) = z;
    return v;
}

// The standard symbol of a space-group number: "P 2/c" and "P 21/c" for 13
// and 14, else the list's symbol with its lattice letter in upper case.
std::string StandardSymbol(int group, bool monoclinic) {
    if (monoclinic && group == 13) return Padded("P 2/c", 16);
    if (monoclinic && group == 14) return Padded("P 21/c", 16);
    std::string symbol(16, ' ');
    FindSpaceGroupSymbol(group, symbol);
    if (!symbol.empty()) symbol[0] = UpperCaseCharOf(symbol[0]);
    return Padded(symbol, 16);
}

void WriteBlock(const std::string& symbol, const std::array<float, 6>& cell, const std::string& matrix) {
    WriteListing("     Standard Space Group  " + symbol);
    std::string line = "     New Cell";
    for (int i = 0; i < 3; ++i) line += FormatF(cell[static_cast<std::size_t>(i)], 10, 3);
    for (int i = 3; i < 6; ++i) line += FormatF(cell[static_cast<std::size_t>(i)], 10, 2);
    WriteListing(line);
    WriteListing("    Transformation Matrix  ");
    WriteListing(matrix);
    WriteListing("    ");
}

} // namespace

std::string MonoclinicMatrixText(int code) {
    return code >= 1 && code <= 10 ? Padded(kMonoclinicMatrices[code - 1], 31) : std::string(31, ' ');
}

std::string OrthorhombicMatrixText(int code) {
    return code >= 1 && code <= 6 ? Padded(kOrthorhombicMatrices[code - 1], 30) : std::string(30, ' ');
}

float VectorLength(const Vec3f& u) { return std::sqrt(std::max(0.0f, Dot(u, u))); }

float VectorAngle(const Vec3f& u, const Vec3f& v) {
    float product = VectorLength(u) * VectorLength(v);
    if (product <= 1e-35f) product = 1e-5f;
    float c = Dot(u, v) / product;
    if (c > 1.0f && c < 1.1f) c = 1.0f;
    if (c < -1.0f && c > -1.1f) c = -1.0f;
    return std::acos(std::clamp(c, -1.0f, 1.0f)) * 57.29578f;
}

std::array<float, 6> PermuteOrthorhombicCell(int code) {
    const float a = CrystalData.cell(1), b = CrystalData.cell(2), c = CrystalData.cell(3);
    switch (code) {
    case 2: return {b, a, c, 90, 90, 90};
    case 3: return {b, c, a, 90, 90, 90};
    case 4: return {c, b, a, 90, 90, 90};
    case 5: return {c, a, b, 90, 90, 90};
    case 6: return {a, c, b, 90, 90, 90};
    default: return {a, b, c, 90, 90, 90};
    }
}

int FindSpaceGroupSymbol(int number, std::string& symbol) {
    if (number < 1 || number > 230) return 0;
    const SpaceGroupIdBlock kept = SpaceGroupId; // the look-up must not change the run's group
    std::string text = Padded(std::to_string(number), 20);
    int status = 0;
    LookupSpaceGroupText(text, status);
    const int found = status == 0 ? SpaceGroupId.SpaceGroupNumber : 0;
    SpaceGroupId = kept;
    if (found != number) return 0;
    symbol = text.substr(0, 16);
    return number;
}

void PrintSettingLegend(int& shown) {
    for (const char* line : {"", "  Legend:", "    Crystal System", "    Extintion Symbol consistent with the given data set",
                             "     Possible Space Group(s)", "     Space Group for the standard setting",
                             "     New cell in agreement to the standard setting",
                             "     Transformation Matrix to apply to the indicies"})
        WriteListing(line);
    shown = 1;
}

void MonoclinicStandardSetting(int candidate) {
    const int s = candidate >= 1 && candidate <= kSettingCandidates ? SettingCandidates.SettingCode(candidate) : 0;
    if (s < 2) {
        WriteListing("    ");
        return;
    }
    const int group = SettingCandidates.SpaceGroup(candidate);
    const std::string symbol = StandardSymbol(group, true);
    const auto& c = CrystalData.cell;
    const Vec3f a = V(1, 0, 0), b = V(0, 1, 0), cc = V(0, 0, 1);
    const Vec3f mac = V(-1, 0, -1), mbc = V(0, -1, -1), mab = V(-1, -1, 0);
    std::array<float, 6> cell{};
    auto set = [&](float x, float y, float z, float beta) { cell = {x, y, z, 90, beta, 90}; };
    if (s == 2 || s == 3) {
        // The cell with a and c exchanged first.
        set(c(3), c(2), c(1), c(5));
        WriteBlock(symbol, cell, MonoclinicMatrixText(s));
    }
    switch (s) {
    case 2: set(c(3), c(2), VectorLength(mac), VectorAngle(mac, cc)); break;
    case 3: set(VectorLength(mac), c(2), c(1), VectorAngle(mac, a)); break;
    case 4: set(VectorLength(mbc), c(1), c(3), VectorAngle(mbc, cc)); break;
    case 5: set(c(2), c(1), VectorLength(mbc), VectorAngle(mbc, b)); break;
    case 6: set(c(3), c(1), c(2), c(4)); break;
    case 7: set(VectorLength(mab), c(3), c(2), VectorAngle(mab, b)); break;
    case 8: set(c(1), c(3), VectorLength(mab), VectorAngle(mab, a)); break;
    case 9: set(c(2), c(3), c(1), c(6)); break;
    default: set(c(1), c(2), c(3), c(5)); break;
    }
    WriteBlock(symbol, cell, MonoclinicMatrixText(s));
}

void OrthorhombicStandardSettings() {
    for (int i = 1; i <= std::min(SettingCandidates.Count, kSettingCandidates); ++i) {
        const int s = SettingCandidates.SettingCode(i);
        if (s < 2) {
            WriteListing("    ");
            continue;
        }
        WriteBlock(StandardSymbol(SettingCandidates.SpaceGroup(i), false), PermuteOrthorhombicCell(s),
                   OrthorhombicMatrixText(s));
        WriteListing("    ");
    }
}

void SpaceGroupReport(int crystalSystem) {
    const auto& r = SpaceGroupReportData;
    WriteListing("                  Space Group Determination Routine");
    WriteListing("      Crystal System determination");
    WriteListing(" by geometrical analysis of the cell:");
    if (crystalSystem >= 0 && crystalSystem <= 8) WriteListing(CrystalSystemLine(crystalSystem));
    WriteListing("");
    WriteListing("Total number of independent reflections :   " + FormatI(r.Independent, 8));
    WriteListing("Total number of reflections considered:     " + FormatI(r.Considered, 8));
    WriteListing("Total number of reflections greater than 3s:" + FormatI(r.Above3Sigma, 8));
    WriteListing("< fo >Total :    " + FormatF(r.MeanFo, 10, 2));
    const bool withSigma = r.MeanFoOverSigma > 0;
    if (withSigma) WriteListing("< fo/sfo >Total :" + FormatF(r.MeanFoOverSigma, 10, 2));
    WriteListing("");

    if (!ReflectionConditionTables.filled) FillReflectionConditionTables();
    const auto& tables = ReflectionConditionTables;
    WriteListing("               SYSTEMATIC ABSENCE EXCEPTIONS");
    WriteListing("  ");
    WriteListing("  Note: Symbol # means not equal  ");
    if (!withSigma) WriteListing("        foT  means <fo>Total  ");
    WriteListing("");
    if (withSigma) {
        WriteListing(std::string("    Refl.") + "  Total" + "  Condition  " + "    " + "  N.Refl. " + "N.(>3s) " + "<fo>" +
                     " <fo/s> " + " Sym. Op.   ");
    } else {
        WriteListing(std::string("    Refl.") + "  Total" + "    Condition" + "    " + "  N.Refl. " + "  " + "<fo>" +
                     " <fo>/foT " + " Sym. Op.   ");
    }
    WriteListing(std::string("    Type") + "   Number");
    const int classes = crystalSystem <= 4 ? 7 : crystalSystem <= 6 ? 10 : 13;
    const auto& st = ClassStats;
    for (int j = 1; j <= classes; ++j) {
        const int conditions = std::clamp(st.CondCount(j), 0, kZoneConditions);
        if (conditions <= 0) continue;
        WriteListing("  " + Padded(tables.ZoneLabel(j), 8) + FormatI(r.ClassTotal(j), 6));
        if (r.ClassTotal(j) <= 0 || !withSigma) continue;
        for (int c = 1; c <= conditions; ++c) {
            int op = static_cast<int>(st.OperatorIndex(j)(c));
            if (st.ViolW(j)(c) < 0 || op < 1 || op > kSymOpLabels) op = 42;
            // "#" for "=" in the printed copy: the determination's own
            // listing keeps reading the table as it is.
            std::string condition = Padded(tables.Condition(j, c), 18);
            std::replace(condition.begin(), condition.end(), '=', '#');
            WriteListing(std::string(17, ' ') + condition + FormatI(r.CountAll(j)(c), 6) +
                         FormatI(r.CountAbove3Sigma(j)(c), 6) + " " + FormatF(r.MeanFoCondition(j)(c), 7, 1) +
                         FormatF(r.MeanFoSigmaCondition(j)(c), 7, 1) + " " + tables.SymOpLabel(op));
        }
    }
    WriteListing("  ");
    WriteListing("  ");
}

} // namespace vek
