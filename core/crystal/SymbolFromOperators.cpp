// Space-group symbol from the operator set, and the symmetry printout.
#include "core/crystal/SymbolFromOperators.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/crystal/SymmetryData.h"
#include "core/util/Errors.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"
#include "platform/Paths.h"

namespace vek {

namespace {
std::string& CnvPath() {
    static std::string p;
    return p;
}
} // namespace

void SetConversionFilePath(const std::string& path) { CnvPath() = path; }

int64_t OperatorCode(const Mat3i& r, const Vec3f& t) {
    int64_t code = 0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) code = code * 10 + (r(i, j) + 1);
    for (int i = 1; i <= 3; ++i) {
        float v = t(i);
        if (v < 0) v += 1.f;
        else if (v > 1) v -= 1.f;
        const int h = static_cast<int>(v * 100.f);
        int digit = -1;
        switch (h) {
        case 0: digit = 0; break;
        case 16: digit = 6; break;
        case 25: digit = 4; break;
        case 33: digit = 3; break;
        case 50: digit = 2; break;
        case 66: digit = 7; break;
        case 75: digit = 8; break;
        case 83: digit = 9; break;
        default: break;
        }
        if (digit < 0) {
            // Formerly the end of the run: an error of the procedure now.
            char buf[64];
            std::snprintf(buf, sizeof buf, " %g", static_cast<double>(t(i)));
            WriteListing(buf);
            throw ProcedureError("Translation " + std::string(buf + 1) +
                                 " of a symmetry operator is not a multiple of 1/6 or 1/4");
        }
        code = code * 10 + digit;
    }
    return code;
}

void LookUpSpaceGroupSymbol(int& found) {
    auto& S = SymmetryData;
    found = 0;
    std::vector<int64_t> codes;
    for (int k = 1; k <= std::min(S.generalPositionCount, kMaxGeneralPositions); ++k) codes.push_back(OperatorCode(S.rot(k), S.trans(k)));
    std::sort(codes.begin(), codes.end(), std::greater<int64_t>());
    std::ifstream in(CnvPath().empty() ? InstallationDataDir() + "/Vek.cnv" : CnvPath());
    std::string header;
    while (in && std::getline(in, header)) {
        if (Trimmed(header).empty()) continue;
        const std::string symbol = Padded(header.substr(0, std::min<std::size_t>(16, header.size())), 16);
        const int n = header.size() > 16 ? std::atoi(header.substr(16, 5).c_str()) : 0;
        if (n < 0 || n > kMaxGeneralPositions) break;
        std::vector<int64_t> entry;
        std::string line;
        while (static_cast<int>(entry.size()) < n && std::getline(in, line)) {
            std::istringstream ls(line);
            long long v;
            while (ls >> v) entry.push_back(v);
        }
        if (static_cast<int>(entry.size()) != n || n != static_cast<int>(codes.size())) continue;
        if (entry != codes) continue;
        std::string s = LowerCaseCopy(symbol);
        s[0] = UpperCaseCharOf(s[0]);
        S.symbol = s;
        found = 1;
        return;
    }
    if (S.opCount == 1) {
        static const char kLetters[8] = {'P', 'P', 'A', 'B', 'C', 'I', 'F', 'R'};
        const char l = latticeType >= 1 && latticeType <= 7 ? kLetters[latticeType] : 'P';
        S.symbol = Padded(std::string(1, l) + " 1", 16);
        found = 1;
    } else {
        S.symbol = std::string(16, ' ');
    }
}

namespace {

std::string CoordText(int c) {
    switch (c) {
    case -4: return "  -z";
    case -3: return "  -y";
    case -2: return " x-y";
    case -1: return "  -x";
    case 1: return "   x";
    case 2: return " y-x";
    case 3: return "   y";
    case 4: return "   z";
    default: return "    ";
    }
}

std::string TransText(float t) {
    const float a = std::fabs(t);
    const int k = a <= 0.01f ? 0 : static_cast<int>(std::lround(24.0 * a));
    switch (k) {
    case 3: return "+1/8";
    case 4: return "+1/6";
    case 6: return "+1/4";
    case 8: return "+1/3";
    case 9: return "+3/8";
    case 12: return "+1/2";
    case 16: return "+2/3";
    case 18: return "+3/4";
    case 20: return "+5/6";
    default: return "    ";
    }
}

std::string OriginSlot(float v, char axis) {
    if (v >= 1) return std::string(" ") + axis + " ";
    if (v < 0.1f) return " 0 ";
    if (v < 0.2f) return "1/6";
    if (v < 0.3f) return "1/4";
    if (v < 0.4f) return "1/3";
    if (v < 0.6f) return "1/2";
    if (v < 0.7f) return "2/3";
    if (v < 0.8f) return "3/4";
    if (v < 0.9f) return "5/6";
    return std::string(" ") + axis + " ";
}

void PrintLimits(int unit, const char* title, const Fixed1<float, 6>& lim) {
    static const char kAxes[3] = {'x', 'y', 'z'};
    char buf[128];
    for (int a = 1; a <= 3; ++a) {
        std::snprintf(buf, sizeof buf, "%s%6.3f <   %c   < %6.3f", a == 1 ? title : "                    ", lim(a), kAxes[a - 1], lim(a + 3));
        WriteRecord(unit, buf);
    }
}

} // namespace

void PrintSymmetryOperators(int unit) {
    const auto& S = SymmetryData;
    static const char* kFamilies[8] = {"", "Triclinic", "Monoclinic", "Orthorhombic", "Tetragonal", "Hexagonal", "Cubic", "Trigonal"};
    std::string family = S.trigonalMarker == 1 ? "Trigonal" : (S.crystalSystem >= 1 && S.crystalSystem <= 7 ? kFamilies[S.crystalSystem] : "");
    if (S.crystalSystem == 7) family = "Trigonal";
    WriteRecord(unit, "");
    WriteRecord(unit, " Crystal family" + std::string(29, ' ') + ":  " + Padded(family, 12) + (S.rhombohedralAxes == 1 ? " - Rhombohedral axes" : ""));
    WriteRecord(unit, "");
    std::string sym = Padded(S.symbol, 16);
    sym[0] = UpperCaseCharOf(sym[0]);
    WriteRecord(unit, (S.centro == 1 ? " Space group (centrosymmetric)" + std::string(14, ' ') : " Space group (noncentrosymmetric)" + std::string(11, ' ')) + ":  " + sym);
    WriteRecord(unit, "");
    WriteRecord(unit, " Symmetry-operations");
    WriteRecord(unit, "");
    const int n = S.centro == 1 ? 2 * S.opCount : S.opCount;
    std::string line;
    char buf[64];
    for (int k = 1; k <= n; ++k) {
        std::snprintf(buf, sizeof buf, " %3d) ", k);
        std::string entry = buf;
        for (int i = 1; i <= 3; ++i) {
            const Mat3i& r = S.rot(k);
            entry += CoordText(r(i, 1) + 3 * r(i, 2) + 4 * r(i, 3)) + TransText(S.trans(k)(i));
            if (i < 3) entry += ",";
        }
        line += entry + "    ";
        if (k % 2 == 0 || k == n) {
            WriteRecord(unit, line);
            line.clear();
        }
    }
    WriteRecord(unit, "");
    WriteRecord(unit, "");
    WriteRecord(unit, " Seminvariant condition : " + S.seminvariantText.substr(0, 6) + "    " + S.seminvariantText.substr(6, 10));
    WriteRecord(unit, " ");
    if (S.spaceGroupNumber > 0) {
        std::snprintf(buf, sizeof buf, " Space Group Number =%4d", S.spaceGroupNumber);
        WriteRecord(unit, buf);
    } else {
        WriteRecord(unit, " Space Group Symbol not found in Vek Data Base");
    }
    std::string cent;
    switch (latticeType) {
    case 2: cent = "-lattice: (0,0,0) + (0,1/2,1/2) "; break;
    case 3: cent = "-lattice: (0,0,0) + (1/2,0,1/2) "; break;
    case 4: cent = "-lattice: (0,0,0) + (1/2,1/2,0) "; break;
    case 5: cent = "-lattice: (0,0,0) + (1/2,1/2,1/2) "; break;
    case 6: cent = "-lattice: (0,0,0) + (0,1/2,1/2) + (1/2,0,1/2) + (1/2,1/2,0) "; break;
    case 7: cent = "-lattice: (0,0,0) + (2/3,1/3,1/3) + (1/3,2/3,2/3) "; break;
    default: cent = Padded("-lattice: (0,0,0)", 25); break;
    }
    WriteRecord(unit, std::string(" ") + sym[0] + cent);
    const auto& o = S.originTranslations;
    if (o.computed == 1) {
        WriteRecord(unit, "");
        WriteRecord(unit, " Allowed origin translations:");
        line = std::string(8, ' ');
        for (int k = 1; k <= o.count; ++k) {
            line += "(" + OriginSlot(o.x(k), 'x') + "," + OriginSlot(o.y(k), 'y') + "," + OriginSlot(o.z(k), 'z') + ")  ";
            if (k % 4 == 0 || k == o.count) {
                WriteRecord(unit, line);
                line = std::string(8, ' ');
            }
        }
    } else {
        WriteRecord(unit, "");
        WriteRecord(unit, " WARNING: the program has been unable to compute the");
        WriteRecord(unit, "          correct origin translations.");
        WriteRecord(unit, "          Standard translations assumed.");
    }
    WriteRecord(unit, "");
    PrintLimits(unit, " Patterson limits : ", S.pattersonLimits);
    PrintLimits(unit, " Fourier limits   : ", S.fourierLimits);
}

} // namespace vek
