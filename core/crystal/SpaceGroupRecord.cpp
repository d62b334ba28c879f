// The space-group record, its Laue-class and point-group tables and the
// small queries that belong with them.
#include "core/crystal/SpaceGroupRecord.h"

#include <cmath>
#include <cstdlib>

#include "core/util/Text.h"

namespace vek {

const char* const CrystalSystemNames[8] = {"", "Triclinic", "Monoclinic", "Orthorhombic", "Tetragonal", "Trigonal",
                                           "Hexagonal", "Cubic"};
const char* const CentrosymmetryNames[3] = {"Acentric", "Centric (-1 at origin)", "Centric (-1 not at origin)"};
const char* const LaueClassSymbols[14] = {"Unknown", "-1",  "2/m", "mmm",  "4/m",  "4/mmm", "-3m",
                                          "-3",      "-3m1", "-31m", "6/m", "6/mmm", "m-3", "m-3m"};
const char* const PointGroupSymbols[41] = {
    "Unknown", "1",    "-1",   "2",    "m",    "2/m",  "222",  "mm2",   "mmm", "4",   "-4",  "4/m",  "422",  "4mm",
    "-42m",    "-4m2", "4/mmm", "3",   "-3",   "321",  "312",  "32",    "3m1", "31m", "3m",  "-3m1", "-31m", "-3m",
    "6",       "-6",   "6/m",  "622",  "6mm",  "-6m2", "-62m", "6/mmm", "23",  "m-3", "432", "-43m", "m-3m"};

namespace {
std::string& SymInfoName() {
    static std::string n;
    return n;
}
} // namespace

std::string SpaceGroupRecord::Padded40(std::string_view s) { return Padded(s, 40); }
std::string SpaceGroupRecord::Padded8(std::string_view s) { return Padded(s, 8); }
std::string SpaceGroupRecord::Padded80(std::string_view s) { return Padded(s, 80); }

void SpaceGroupRecord::SetUnknown() {
    number = 0;
    hall = Padded40("Unknown");
    hm = Padded40("Unknown");
    altHm = {Padded40(""), Padded40("")};
    schoenflies = std::string(6, ' ');
    patterson = Padded8("Unknown");
    setting = Padded8("Unknown");
    numOps = numPrimOps = 0;
    numCen = 0;
    cenVec.fill(Vec3f(0, 0, 0));
    lattice = ' ';
    laue = pgroup = centric = crystalSystem = 0;
    numOrigins = 0;
    origins.fill(Vec3f(0, 0, 0));
    numNeOrigins = 0;
    neOrigins.fill(Vec3f(0, 0, 0));
    polar = {false, false, false};
    asuUpper = Vec3f(1, 1, 1);
    asuUpperIncl = Vec3i(0, 0, 0);
    cheshireUpper = Vec3f(0, 0, 0);
    asu = Padded80("Unknown");
    cheshire = Padded80("Unknown");
    standard = false;
}

void SpaceGroupRecord::SetP1() {
    number = 1;
    hall = Padded40("P 1");
    hm = Padded40("P 1");
    altHm = {Padded40(""), Padded40("")};
    schoenflies = Padded("C1^1", 6);
    patterson = Padded8("P-1");
    setting = Padded8("");
    numOps = numPrimOps = 1;
    ops(1) = SymOp::Identity();
    opText(1) = Padded40("x, y, z");
    numCen = 1;
    cenVec(1) = Vec3f(0, 0, 0);
    lattice = 'P';
    laue = 1;
    pgroup = 1;
    centric = 0;
    crystalSystem = 1;
    numOrigins = 1;
    origins(1) = Vec3f(0, 0, 0);
    numNeOrigins = 1;
    neOrigins(1) = Vec3f(0, 0, 0);
    polar = {true, true, true};
    asuUpper = Vec3f(1, 1, 1);
    asuUpperIncl = Vec3i(0, 0, 0);
    asu = Padded80("0<=x<1; 0<=y<1; 0<=z<1");
    cheshireUpper = Vec3f(0, 0, 0);
    cheshire = Padded80("0<=x<=0; 0<=y<=0; 0<=z<=0");
    standard = true;
}

std::string SpaceGroupRecord::LaueSymbol() const {
    return Padded(laue >= 1 && laue <= 13 ? LaueClassSymbols[laue] : "Unknown", 7);
}

std::string SpaceGroupRecord::PointGroupSymbol() const {
    return Padded(pgroup >= 1 && pgroup <= 40 ? PointGroupSymbols[pgroup] : "Unknown", 7);
}

void SpaceGroupRecord::ZeroPolarShifts(Vec3i& v) const {
    for (int i = 1; i <= 3; ++i)
        if (polar[static_cast<std::size_t>(i - 1)]) v(i) = 0;
}
void SpaceGroupRecord::ZeroPolarShifts(Vec3f& v) const {
    for (int i = 1; i <= 3; ++i)
        if (polar[static_cast<std::size_t>(i - 1)]) v(i) = 0;
}

void SetSymInfoFile(std::string_view name) { SymInfoName() = std::string(Trimmed(name.substr(0, std::min<std::size_t>(name.size(), 256)))); }

std::string SymInfoFile() {
    if (!SymInfoName().empty()) return SymInfoName();
    if (const char* s = std::getenv("SYMINFO"); s && *s) return s;
    return "/usr/share/ccp4/syminfo.lib";
}

bool RealMatricesClose(const float* a, const float* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!(std::fabs(a[i] - b[i]) < 1e-5f)) return false;
    return true;
}

bool IntArraysEqual(const int* a, const int* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

int LaueClassIndex(std::string_view symbol) {
    for (int i = 1; i <= 13; ++i)
        if (SameTextNoCase(LaueClassSymbols[i], symbol)) return i;
    return 0;
}

int PointGroupIndex(std::string_view symbol) {
    for (int i = 1; i <= 40; ++i)
        if (SameTextNoCase(PointGroupSymbols[i], symbol)) return i;
    return 0;
}

int CrystalSystemOfNumber(int n) {
    if (n >= 1 && n <= 2) return 1;
    if (n >= 3 && n <= 15) return 2;
    if (n >= 16 && n <= 74) return 3;
    if (n >= 75 && n <= 142) return 4;
    if (n >= 143 && n <= 167) return 5;
    if (n >= 168 && n <= 194) return 6;
    if (n >= 195 && n <= 230) return 7;
    return 0;
}

int CrystalFamilyOfCell(const float c[6]) {
    auto eqL = [](float x, float y) { return std::fabs(x - y) <= 0.001f; };
    auto eqA = [](float x, float y) { return std::fabs(x - y) <= 0.01f; };
    const bool ab = eqL(c[0], c[1]), bc = eqL(c[1], c[2]);
    const bool al_be = eqA(c[3], c[4]), be_ga = eqA(c[4], c[5]);
    const bool a90 = eqA(c[3], 90), b90 = eqA(c[4], 90), g90 = eqA(c[5], 90), g120 = eqA(c[5], 120);
    if (ab && bc && al_be && be_ga) return a90 ? 7 : 5;
    if (ab && !bc && al_be && be_ga && a90) return 4;
    if (ab && !bc && al_be && !be_ga && a90 && g120) return 5;
    if (a90 && b90 && g90) return 3;
    if ((a90 && b90) || (b90 && g90) || (a90 && g90)) return 2;
    return 1;
}

} // namespace vek
