// Crystal system from the cell geometry and the candidate Laue groups of
// each crystal system.
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/reflections/SgDetTables.h"
#include "core/reflections/SgDetermination.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

SgDetInputBlock SgDetInput;
SgDetStateBlock SgDet;
ClassStatsBlock ClassStats;
ExtinctionListBlock ExtinctionList;

void SgDetStateBlock::Reset() {
    *this = SgDetStateBlock{};
    for (int g = 1; g <= 5; ++g) LaueSymbol(g) = std::string(16, ' ');
}

void ExtinctionListBlock::Reset() {
    ListWords = 1;
    ListEntries = 1;
    ListValue.fill(0);
    ListLattice.fill(0);
    ListSymbol.fill(0);
    ListLaue.fill(10);
    for (int p = 0; p < 2; ++p) {
        PassList[p].fill(0);
        ExtSymbol[p].fill(std::string(20, ' '));
        ExtLaueText[p].fill(std::string(20, ' '));
        ExtGroup[p].fill(0);
    }
    overflow = false;
}

namespace {

// Index image written as text ("k,-h-k,l") to the direct-space rotation R
// whose ImageOfIndex h R gives that image.
Mat3i RotationFromIndexImage(std::string_view text) {
    Mat3i m; // m(i, j): coefficient of index j in component i of the image
    int comp = 1, sign = 1;
    for (char ch : text) {
        if (ch == ',') { ++comp; sign = 1; }
        else if (ch == '-') sign = -1;
        else if (ch == '+') sign = 1;
        else if (ch == 'h' || ch == 'k' || ch == 'l') {
            const int j = ch == 'h' ? 1 : ch == 'k' ? 2 : 3;
            m(comp, j) += sign;
            sign = 1;
        }
    }
    return m.Transposed(); // image_i = sum_j m(i,j) h_j = sum_j h_j R(j,i)
}

const char* const kMonoA[] = {"h,k,l", "h,-k,-l"};
const char* const kMonoB[] = {"h,k,l", "-h,k,-l"};
const char* const kMonoC[] = {"h,k,l", "-h,-k,l"};
const char* const kOrtho[] = {"h,k,l", "-h,-k,l", "-h,k,-l", "h,-k,-l"};
const char* const kTetra[] = {"h,k,l", "-h,-k,l", "k,-h,l", "-k,h,l", "-h,k,-l", "h,-k,-l", "k,h,-l", "-k,-h,-l"};
const char* const kHex[] = {"h,k,l",   "k,-h-k,l",  "-h-k,h,l", "k,h,-l",  "h,-h-k,-l", "-h-k,k,-l",
                            "-k,-h,-l", "-h,h+k,-l", "h+k,-k,-l", "-h,-k,l", "-k,h+k,l",  "h+k,-h,l"};
const char* const kCubic[] = {"h,k,l",  "-h,-k,l", "-h,k,-l", "h,-k,-l", "k,l,h",   "-k,-l,h", "-k,l,-h", "k,-l,-h",
                              "l,h,k",  "-l,-h,k", "-l,h,-k", "l,-h,-k", "k,h,-l",  "-k,-h,-l", "-k,h,l", "k,-h,l",
                              "h,-l,k", "-h,l,k",  "-h,-l,-k", "h,l,-k", "-l,k,h",  "l,-k,h",  "l,k,-h", "-l,-k,-h"};

void LoadOperators(const char* const* ops, int n) {
    for (int i = 1; i <= n; ++i) SgDet.LaueOperator(i) = RotationFromIndexImage(ops[i - 1]);
}

void SetCandidate(int g, const char* symbol, int first, int last, int count) {
    SgDet.LaueSymbol(g) = Padded(symbol, 16);
    SgDet.LaueOpFirst(g) = first;
    SgDet.LaueOpLast(g) = last;
    SgDet.LaueOpCount(g) = count;
}

bool Near(float x, float y, float tol) { return std::fabs(x - y) <= tol; }

const char* const kTetraA[] = {"h,k,l", "h,-k,-l", "h,l,-k", "h,-l,k", "-h,k,-l", "-h,-k,l", "-h,l,k", "-h,-l,-k"};
const char* const kTetraB[] = {"h,k,l", "-h,k,-l", "-l,k,h", "l,k,-h", "h,-k,-l", "-h,-k,l", "l,-k,h", "-l,-k,-h"};

} // namespace

void SetLaueSystemCandidates() {
    auto& s = SgDet;
    switch (s.msys) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
        // the crystal-system table (tetragonal along c)
        const int keep = s.msys;
        SetLaueCandidates(1, 1);
        s.msys = keep;
        break;
    }
    case 6:
    case 7:
        s.NumLaueClasses = 2;
        SetCandidate(1, " P  4/m", 1, 4, 4);
        SetCandidate(2, " P  4/m m m", 5, 8, 8);
        LoadOperators(s.msys == 6 ? kTetraA : kTetraB, 8);
        break;
    case 8:
        s.NumLaueClasses = 5;
        SetCandidate(1, " P  -3", 1, 3, 3);
        SetCandidate(2, " P  -3 m 1", 4, 6, 6);
        SetCandidate(3, " P  -3 1 m", 7, 9, 6);
        SetCandidate(4, " P  6/m", 10, 12, 6);
        SetCandidate(5, " P  6/m m m", 4, 12, 12);
        LoadOperators(kHex, 12);
        break;
    case 9:
        s.NumLaueClasses = 2;
        SetCandidate(1, " P  m -3", 1, 12, 12);
        SetCandidate(2, " P  m -3 m", 13, 24, 24);
        LoadOperators(kCubic, 24);
        break;
    case 10:
        s.NumLaueClasses = 2;
        SetCandidate(1, " P  -3", 1, 3, 3);
        SetCandidate(2, " P  -3 m 1", 4, 6, 6);
        LoadOperators(kHex, 6);
        break;
    default: break;
    }
}

void CrystalSystemFromCell(int& code, int quiet) {
    auto& s = SgDet;
    for (int i = 1; i <= 6; ++i) s.CellWork(i) = CrystalData.cell(i);
    const bool esdGiven = CrystalData.cellEsd(1) > 0;
    for (int i = 1; i <= 6; ++i) s.CellEsdWork(i) = esdGiven ? CrystalData.cellEsd(i) : s.CellWork(i) / 1000.0f;

    if (s.ChosenCrystalSystem > 0) {
        code = s.ChosenCrystalSystem - 10;
    } else {
        const auto& c = s.CellWork;
        const auto& e = s.CellEsdWork;
        auto eq = [&](int i, int j) { return std::fabs(c(i) - c(j)) <= (e(i) + e(j)) / 2; };
        const float a = 0.05f;
        code = -1;
        if (eq(4, 5)) {
            if (Near(c(4), c(6), a)) {
                if (!eq(1, 2)) code = 4;
                else if (!eq(1, 3)) code = 5;
                else if (Near(c(4), 90, a)) code = 7;
                else code = 8;
            } else if (Near(c(4), 90, a)) {
                code = Near(c(6), 120, a) ? 6 : 3;
            }
        }
        if (code < 0) {
            if (eq(4, 6) && Near(c(4), 90, a)) code = 2;
            else if (eq(5, 6) && std::fabs(c(5) - 90) <= e(5)) code = 1;
            else code = 0;
        }
    }

    if (quiet == 0) {
        WriteListing(std::string(" ") + "      Crystal System determination" + " by geometrical analysis of the cell:");
        if (code >= 0 && code <= 8) WriteListing(" " + CrystalSystemLine(code));
        WriteListing(" ");
    }
}

void SetLaueCandidates(int quiet, int keep) {
    auto& s = SgDet;
    if (keep == 0) CrystalSystemFromCell(s.msys, quiet);
    static const int kCount[9] = {1, 1, 1, 1, 1, 2, 5, 2, 2};
    if (s.msys < 0 || s.msys > 8) return; // 9 (finished triclinic) and others: nothing to load
    s.NumLaueClasses = kCount[s.msys];
    switch (s.msys) {
    case 0:
        SetCandidate(1, " P  -1", 1, 1, 1);
        s.LaueOperator(1) = Mat3i::Identity();
        break;
    case 1: SetCandidate(1, " P  2/m 1 1", 1, 2, 2); LoadOperators(kMonoA, 2); break;
    case 2: SetCandidate(1, " P  1 2/m 1", 1, 2, 2); LoadOperators(kMonoB, 2); break;
    case 3: SetCandidate(1, " P  1 1 2/m", 1, 2, 2); LoadOperators(kMonoC, 2); break;
    case 4: SetCandidate(1, " P  m m m", 1, 4, 4); LoadOperators(kOrtho, 4); break;
    case 5:
        SetCandidate(1, " P  4/m", 1, 4, 4);
        SetCandidate(2, " P  4/m m m", 5, 8, 8);
        LoadOperators(kTetra, 8);
        break;
    case 6:
    case 8:
        SetCandidate(1, " P  -3", 1, 3, 3);
        SetCandidate(2, " P  -3 m 1", 4, 6, 6);
        SetCandidate(3, " P  -3 1 m", 7, 9, 6);
        SetCandidate(4, " P  6/m", 10, 12, 6);
        SetCandidate(5, " P  6/m m m", 4, 12, 12);
        LoadOperators(kHex, 12);
        break;
    case 7:
        SetCandidate(1, " P  m -3", 1, 12, 12);
        SetCandidate(2, " P  m -3 m", 13, 24, 24);
        LoadOperators(kCubic, 24);
        break;
    default: break;
    }
}

} // namespace vek
