// Negative quartets: the quartet lookup and cross-term classification, the
// search over pairs of psi-zero relations, and the improvement of the
// quartets through the quintets they form with the positive triplets.
//
// QuartetList rows as the search leaves them (seven words; r reflection,
// op operator within its equivalents, sigma +-1):
//   1..4  (r 32 + op) sigma             the four basis reflections
//   5     p + 32 B100                   symmetry shift (24ths), B in hundredths
//   6     Phi100 + 1000 G100            expected phase (hundredths of a
//                                       radian, below 629), reliability
//   7     cnt + 80 phiRef               cross terms used, reference phase
// After the improvement the kept rows carry in words 1..3
//   pack(r1, r2, -1), pack(r3, r4, -1), pack(1024, Bint, shift)
// (signed reflection numbers), read by the hand-over to the phasing.
#pragma once

#include <array>
#include <cstdint>

#include "core/phasing/Invariants.h"

namespace vek {

// The current quartet of the search: rows 1..4 its basis vectors, rows
// 5..7 its cross terms, each (code, h, k, l).
struct QuartetVectorsBlock {
    std::array<std::array<int32_t, 4>, 7> Rows{};
    std::array<float, 3> Eps{};
    std::array<int32_t, 182> Ref{}; // slots 2..181
    int32_t RefBase = 1;
    int32_t NotFound = 0, UnitE = 0, Extinct = 0, Special = 0;
    // The members' operators and signs, and the running cross-term sums.
    std::array<int32_t, 4> MemberOp{}, MemberSign{};
    double SumC = 0.0, SumS = 0.0;
    // The eps sums of every further symmetry arrangement so far (listed
    // at print level 2).
    double ArrangementEpsTotal = 0.0;
    void Reset() { *this = QuartetVectorsBlock{}; }
};
extern QuartetVectorsBlock QuartetVectors;

// The symmetry equivalents of the four members of the current quartet:
// table b, row s = (code, h, k, l, shift) of operator s.
struct EquivRowsBlock {
    std::array<std::array<std::array<int32_t, 5>, 25>, 4> Rows{};
    void Reset() { *this = EquivRowsBlock{}; }
};
extern EquivRowsBlock EquivRows;

struct QuartetSearchBlock {
    int32_t QuartetsFound = 0;
    void Reset() { *this = QuartetSearchBlock{}; }
};
extern QuartetSearchBlock QuartetSearch;

// Isr and the strong reflections' equivalents in the quartet encoding.
void QuartetLookupSetUp();
// Extinct and symmetry-special indices marked in Isr.
void MarkSpecialReflections();
// Classifies cross term n (row 1 + row n + 1): 0 acceptable, 1 reject the
// quartet, -1 leave it to another weak reflection.
int iedeb(int n, int weakRef, int mode);
// The stand-alone forms of the steps of the quartet lookup and search.
void BuildQuartetLookup();
void CopyMemberEquivalents(int reflection, int table, int operators);
// The further symmetry arrangements of the current quartet: 0 when all were
// evaluated (their cross terms added to SumC, SumS), -1 when one is rejected
// or RefBase reaches limit.
int EvaluateQuartet(int weak, int limit);
void MarkSpecialAxis(int sign, int op);
void MarkSpecialPlane(int sign, int op);
void MarkSpecialRowGeneral(int sign, int op);
void MarkOneSpecialReflection(int h, int k, int l);
// The negative-quartet search over the psi-zero relations of TripletList.
void negq(RelationCountsRecord& counts, int quiet);
// Psi-zero hand-over, quartet search and quintet improvement.
void ImproveQuartets(RelationCountsRecord& counts, int quiet);

} // namespace vek
