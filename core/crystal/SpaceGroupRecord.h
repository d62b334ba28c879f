// A self-contained description of one space group, filled from the
// symmetry library (syminfo.lib) by SymInfoLookup (SymInfo.h), by the
// constructor NewSpaceGroup or from an operator list (SetFromOperators).
// A record is a value: copy it freely.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/util/Matrix3.h"

namespace vek {

// One operator: x'(i) = Σ r(i, j) x(j) + t(i). Translations of stored
// operators are normalised into [0, 1).
struct SymOp {
    Mat3f r;
    Vec3f t;
    static SymOp Identity() { return {Mat3f::Identity(), Vec3f(0, 0, 0)}; }
};

inline constexpr int kRecordMaxOps = 192;

struct SpaceGroupRecord {
    int number = 0;                     // International Tables number; 0 unknown
    std::string hall = Padded40("Unknown"); // 40 characters
    std::string hm = Padded40("Unknown");   // 40 characters
    std::array<std::string, 2> altHm{Padded40(""), Padded40("")};
    std::string schoenflies = std::string(6, ' ');
    std::string patterson = Padded8("Unknown");
    std::string setting = Padded8("Unknown");
    int numOps = 0;                     // operators including centring translations
    int numPrimOps = 0;                 // the first numPrimOps of ops carry no centring
    Fixed1<SymOp, kRecordMaxOps> ops;
    Fixed1<std::string, kRecordMaxOps> opText; // 40 characters, e.g. "x, y, z"
    int numCen = 0;                     // 1..4, the first (0,0,0)
    Fixed1<Vec3f, 4> cenVec;
    char lattice = ' ';                 // P A B C I F R
    int laue = 0;                       // 1..13 (LaueClassSymbols)
    int pgroup = 0;                     // 1..40 (PointGroupSymbols)
    int centric = 0;                    // 0 acentric, 1 -1 at the origin, 2 -1 elsewhere
    int crystalSystem = 0;              // 1 tricl. .. 5 trig. 6 hex. 7 cubic
    int numOrigins = 0;
    Fixed1<Vec3f, 16> origins;
    int numNeOrigins = 0;
    Fixed1<Vec3f, 8> neOrigins;
    std::array<bool, 3> polar{false, false, false};
    Vec3f asuUpper{1, 1, 1};
    Vec3i asuUpperIncl{0, 0, 0};
    std::string asu = Padded80("Unknown");
    Vec3f cheshireUpper{0, 0, 0};
    std::string cheshire = Padded80("Unknown");
    bool standard = false;

    // Operations of the record.
    void SetUnknown();
    void SetP1();
    std::string LaueSymbol() const;       // 7 characters
    std::string PointGroupSymbol() const; // 7 characters
    bool IsPolarXY() const { return polar[0] || polar[1]; }
    void ZeroPolarShifts(Vec3i& v) const;
    void ZeroPolarShifts(Vec3f& v) const;
    bool IsNonStandard() const { return !standard; }
    // Written by the report and the symmetry writers (SpaceGroupReport.h).
    void WriteReport(int unit, bool brief) const;
    void WriteOperators(int mode, int unit) const;
    // Builds the record from an operator list and symbols (SpaceGroupFromOps.h).
    void SetFromOperators(const std::vector<SymOp>& list, std::string_view hmSymbol, std::string_view hallSymbol);

    static std::string Padded40(std::string_view s);
    static std::string Padded8(std::string_view s);
    static std::string Padded80(std::string_view s);
};
using SPACEG_TYPE = SpaceGroupRecord;

// Module tables.
extern const char* const CrystalSystemNames[8];     // index 1..7
extern const char* const CentrosymmetryNames[3];    // index 0..2
extern const char* const LaueClassSymbols[14];      // index 0..13
extern const char* const PointGroupSymbols[41];     // index 0..40

// Name of the symmetry library file; SYMINFO, else Debian's
// /usr/share/ccp4/syminfo.lib, until SetSymInfoFile is called.
void SetSymInfoFile(std::string_view name);
std::string SymInfoFile();

bool RealMatricesClose(const float* a, const float* b, std::size_t n);
bool IntArraysEqual(const int* a, const int* b, std::size_t n);

int LaueClassIndex(std::string_view symbol);
int PointGroupIndex(std::string_view symbol);
int CrystalSystemOfNumber(int number);
int CrystalFamilyOfCell(const float cell[6]);

} // namespace vek
