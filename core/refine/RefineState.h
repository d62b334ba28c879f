// Program-wide state of the least-squares refinement that lives for the
// run and is kept in the project file: the weighting scheme in force, the
// stored refinement directive lines and the reflection data limits. The
// refinement cycles, the weighting analysis and the directive parser work
// on these blocks; each Reset() gives the values a run starts with.
#pragma once

#include "core/util/Array.h"

#include <cstdint>
#include <string>

namespace vek {

// The weighting scheme: the current scheme number and its parameters,
// with the table of parameters of every scheme.
struct WeightingBlock {
    static constexpr std::size_t SchemeSlots = 20;      // scheme slots per parameter position
    static constexpr std::size_t ParameterSlots = 20;   // length of WeightPar
    static constexpr std::size_t PositionsPerScheme = 7; // n + 2 for the largest scheme (16: five parameters)
    int32_t nWeight = -100;          // current scheme 1..18; -100 before the first preparation
    int32_t RefineOn = 1;            // 1: weights and refinement on Fo, 2: on Fo**2
    int32_t WeightParCount = 0;      // n, parameters of the current scheme
    Array1<float> WeightPar;         // P(1..n) then Sc (scheme 16: normalisation value, then Sc)
    Array1<int32_t> SchemeParCount;  // n per scheme 1..18
    Array2<float> SchemeParams;      // (scheme slot, parameter position), laid out like WeightPar
    int32_t WeightsInitialised = 0;  // 1 once a preparation or a project load set up the scheme
    WeightingBlock() { Reset(); }
    void Reset();
};
extern WeightingBlock Weighting;

// The refinement directive lines as stored: the directives proper with
// their keyword codes, the lines written from the user's per-atom fixes and
// the restraint lines, each 80 characters.
struct RefinementListsBlock {
    static constexpr std::size_t LineLength = 80;
    int32_t DirectiveCount = -1;       // L; -1 until directive lines exist
    int32_t MatrixMode = 0;
    int32_t RestraintLineCount = 0;
    Array1<int32_t> DirectiveCodes;
    Array1<std::string> DirectiveLines;
    Array1<int32_t> UserFixCodes;      // the lines of the user's per-atom fixes
    Array1<std::string> UserFixLines;
    Array1<int32_t> RestraintCodes;    // the restraint lines
    Array1<std::string> RestraintLines;
    int32_t ConditionsStored = 0;      // 1 once directive lines are stored
    int32_t DirectiveCountSaved = 0;
    int32_t GroupFlag = 0;             // 1 when a "grou" line is stored (rigid groups in use)
    RefinementListsBlock() { Reset(); }
    void Reset();
    // Appends a line (blank-padded or cut to LineLength) with its code.
    static void Append(Array1<int32_t>& codes, Array1<std::string>& lines, int32_t code, const std::string& line);
};
extern RefinementListsBlock RefinementLists;

// One range set of the fourteen reflection quantities (slots 8..10 are the
// indices h, k, l and hold whole numbers).
struct LimitRangeSet {
    static constexpr std::size_t Quantities = 14;
    Array1<float> Min = Array1<float>(Quantities), Max = Array1<float>(Quantities);
};

// The reflection data limits of the refinement: the observed, user-defined
// and working ranges, the limit codes, the omitted reflection classes and
// single reflections, and the ranges of the symmetry-equivalent indices.
struct DataLimitsBlock {
    static constexpr std::size_t OmitClasses = 33;
    int32_t LimitsInitialised = 0;
    Array1<int32_t> EquivIndexMin, EquivIndexMax; // |h|, |k|, |l|
    int32_t OmitCount = 0;
    Array1<int32_t> OmitClass;   // -1, or 1 when the class is omitted
    Array1<int32_t> LimitCode;   // -1 not used, 0 internal, 1 external
    LimitRangeSet User, Working, Observed;
    Array2<int32_t> OmitList;    // (h k l, omitted reflection)
    DataLimitsBlock() { Reset(); }
    void Reset();
};
extern DataLimitsBlock DataLimits;

} // namespace vek
