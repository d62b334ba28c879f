// The current space group of the run. SymmetryData is written as a whole
// by the symbol interpreter (InterpretSpaceGroupSymbol, SpaceGroupSymbol.h);
// the explicit-operator readers may fill the operator part directly and
// then call the routines of Seminvariants.h. SymmetryMatrices is its
// real-valued companion for the map, peak-search and symmetry-application
// code.
//
// Operators are numbered from 1; operator 1 is the identity. After the
// interpreter, entries 1..generalPositionCount of rot/trans are the full
// list of general positions: operators 1..opCount, then (centro = 1) their
// negations, then copies for each further centring vector.
// Convention: x' = R x + t (see SymOps.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/crystal/CrystalData.h"
#include "core/util/Matrix3.h"

namespace vek {

inline constexpr int kMaxGeneralPositions = 192;
inline constexpr int kMaxIndependentOps = 24;
inline constexpr int kMaxOriginTranslations = 32;

struct OriginTranslationsRecord {
    int32_t computed = 0;          // 1 when the table of allowed origins covered the group
    int32_t count = 0;             // number of translations
    int32_t rhombohedralMarker = 0;
    // Components as fractions; 128 / 256 mark a free (polar) coordinate.
    Fixed1<float, kMaxOriginTranslations> x, y, z;
    Fixed1<float, 3> axisCode;     // per axis: 2, 32, 4, or the marker 128 / 256
};

struct SymmetryDataBlock {
    int32_t rhombohedralAxes = 0;  // 1: rhombohedral group given in rhombohedral axes
    int32_t trigonalMarker = 0;    // 1: principal direction of the symbol is 3 or -3
    int32_t crystalSystem = 0;     // 1 tricl. 2 mono. 3 ortho. 4 tetr. 5 trig/hex 6 cubic 7 rhomb. axes
    int32_t generatorCount = 0;    // generators with a translation (1..3)
    int32_t spaceGroupNumber = 0;  // from Vek.spg; <= 0 when not listed
    int32_t spaceGroupTableLines = 0; // line count of the Vek.spg entry found
    Fixed1<Mat3i, kMaxGeneralPositions> rot; // rotation of each operator, entries -1, 0, 1
    std::string symbol = std::string(16, ' '); // 16 characters, lower case, lattice letter then a blank
    std::array<int32_t, 48 * 48> productTable{}; // working table of the interpreter (i, j) -> index
    Fixed1<int32_t, 9> seminvariantMatrix;   // seminvariant class matrix (by columns)
    int32_t seminvariantMatrixRows = 3;
    std::string seminvariantText = std::string(16, ' '); // 8 two-character cells: class (3), condition (5)
    Mat3i seminvariantRows;                  // the matrix arranged by rows
    Fixed1<Vec3f, kMaxGeneralPositions> trans; // translation of each operator (fractions)
    Fixed1<Vec3f, 4> centringVectors;        // lattice centring vectors, first (0,0,0), absent ones 0
    float centroPlusOne = 1, oneMinusCentro = 1;
    Fixed1<std::array<int32_t, 6>, kMaxIndependentOps> compactRot; // per row two slots: ±column
    int32_t opCount = 0;           // independent operators
    int32_t symmetryClass = 0;     // 1 tricl. 2 mono. 3 ortho. 4 tetr. 5 trig. 6 hex. 7 rhomb. axes 8 cubic
    int32_t centro = 0;            // 1 centrosymmetric
    int32_t generalPositionCount = 0; // (centro+1) x opCount x lattice points
    int32_t savedOpCount = 0, savedCentro = 0;
    float latticeMultiplicity = 1; // lattice points per cell (real)
    float equivalentPositionFactor = 1; // (centro+1) x latticeMultiplicity
    Fixed1<Vec3f, kMaxIndependentOps> transTriples; // translations of the independent operators
    int32_t latticePointCount = 1;
    int32_t polarCode = 0;         // 100x + 10y + z, digit 1 when that axis is polar; 0 if centro
    Fixed1<float, 6> metric;       // a², b², c², 2ab cos γ, 2ac cos β, 2bc cos α (Å²)
    Fixed1<float, 6> metricCell;   // the cell SetupCellMetric used (Å, degrees)
    Fixed1<float, 6> pattersonLimits; // asymmetric unit of the Patterson map: min x, y, z, max x, y, z
    Fixed1<float, 6> fourierLimits;   // the same for Fourier maps
    // The table of Vek.spg for the current group (120 reals, 9.9 unused) and
    // the number of entries used; extra boundary planes are read from here.
    std::array<float, 120> spaceGroupTable{};
    int32_t spaceGroupTableUsed = 0;
    OriginTranslationsRecord originTranslations;
    // Per-axis polar flags (1 polar) as the map code reads them, and the
    // per-axis origin code written by the fallback origin set-up.
    Fixed1<int32_t, 3> mapPolarFlags;
    Fixed1<int32_t, 3> mapOriginAxisCode;
    // The caller-side origin shift of the interpreter (1/24 units) and its text.
    Vec3i originShift;
    std::string originShiftText = std::string(20, ' ');
    // Operator texts of the general positions ("x,-y,z+1/2").
    Fixed1<std::string, kMaxGeneralPositions> opText;

    // The symbol without trailing blanks.
    std::string SymbolTrimmed() const;
    void SetSymbol(std::string_view s);
    void Reset();
};
extern SymmetryDataBlock SymmetryData;

// Real-valued companion of SymmetryData.
struct SymmetryMatricesBlock {
    int32_t cenCount = 1;                 // lattice translations: p 1; a, b, c, i 2; f 4; r 3
    Fixed1<Vec3f, 4> cenVectors;          // first (0,0,0); r: 0.333333 / 0.666667
    Fixed1<Mat3f, kMaxIndependentOps> rotMatrices; // row i gives new coordinate i
    void Reset();
};
extern SymmetryMatricesBlock SymmetryMatrices;

// Program-wide integers kept beside the block.
// Lattice type index: p 1, a 2, b 3, c 4, i 5, f 6, r 7 (1 for r in rhombohedral axes).
extern int32_t latticeType;
// -1: cell or group changed, metric and origins to recompute; 2: valid.
extern int32_t metricMarker;
// 1 once a space group has been interpreted.
extern int32_t spaceGroupReady;

// Resets SymmetryData, SymmetryMatrices and the three integers.
void ResetSymmetryState();

} // namespace vek
