// The end of a resolution-bias correction on an atomic model: least squares
// of growing scope (structure factors, positions with B fixed, positions
// and B), the final structure factors of the whole reflection set, their R
// and the record of the best result met so far.
#pragma once

#include <array>
#include <cstdint>

namespace vek {

struct BiasCorrectionStateBlock {
    int32_t SavedAtomCount = 0;   // atoms of the model when the correction began
    int32_t Block = 0;            // correction block counter
    int32_t Cycle = 0;            // map-correction cycle counter
    int32_t FinalStage = 0;       // 1 while the final structure factors and least squares run
    float BestR = 9999.99f;       // lowest R (per cent) so far
    std::array<int32_t, 2> BestRun{}; // block and cycle of the best result
    int32_t BestEntryCount = 0;   // RippleCorrection.EntryCount at the best result
    int32_t BestAtomCount = 0;    // atoms at the best result
    int32_t LsqReflections = 0;   // reflections of the least squares (0: all)
    void Reset() { *this = BiasCorrectionStateBlock{}; }
};
extern BiasCorrectionStateBlock BiasCorrectionState;

// Which atom parameters the next least squares keeps fixed: mode 1 the B
// values, 2 the positions, 0 none (the user's own fixes and restraint
// lines, kept aside by the first call, come back). With mode 1 a positive
// flag also restrains the distances and angles of the model's bonds
// (BuildModelRestraints with the flag as its mode; with reference phases
// their counts are listed with "DISTANZE" and "ANGOLI"); otherwise the
// user's restraint lines stand. With reference phases the listing says
// which parameters are held ("FIXED BFAC FOR ", "FIXED X Y Z FOR " with
// the atom count).
void LsqRestraintsSetUp(int32_t mode, int32_t flag);

// The final stage, positions first: three least-squares runs (structure
// factors only; positions with B fixed; positions and B, not for electron
// data), the final structure factors of reflections 1..nrefl (species
// codes as species numbers for the call, then back), R% into
// LsqRun.RFactor's listing line, and, when R% is below BestR, the best
// result recorded with its phases and weights in the second column of
// CorrMod.ReflectionPairs1 and ReflectionPairs2 (allocated for the call
// when they are not). Every anisotropic term is cleared first. Returns the
// final R in per cent.
float FinalSfcAndLsq_XyzFirst();

// One block of the resolution-bias correction with one map correction: the
// correction table of a point atom at the data's resolution, the model's
// structure factors, the light-atom correction of the map of |E| w
// (MapCorrection_Driver with the model's atoms as the correction-map list
// and the atom count plus twice the C, N, O atoms of the cell content per
// equivalent position as peaks), then the structure factors of the model
// as it was (species codes left as species numbers) and its R (per cent,
// EdmControl.RPercent, returned). The bias switch of the data settings is
// 1 while it runs and 0 after.
float ResolutionBiasCorrection_OneBlock();

} // namespace vek
