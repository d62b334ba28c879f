// Work-array sets of the structure-factor least-squares refinement: the
// per-parameter tables (LsqStuff), the normal-matrix blocks (LsqStuff22),
// the saved directive lines (LsqStuff12_Sav), the expanded constraint and
// restraint entries (LsqStuff12_RT) and the refinement groups (Group(s)).
// The directive lines themselves, the lines of the user's fixes and the
// restraint lines live in RefinementLists (core/refine/RefineState.h).
//
// Each set has one allocation routine (LsqStuff22 two): mode 1 allocates,
// every other mode releases; the common rules are those of WorkSets.h.
// Extents are the counts of LsqCounts at the moment of the call.
#pragma once

#include <array>
#include <cstdint>

#include "core/data/Allocation.h"
#include "core/data/Word4.h"

namespace vek {

// Counts that size the least-squares sets; the refinement sets them before
// it calls the allocation routines.
struct LsqCountsBlock {
    static constexpr int32_t LsqMaxAtomParams = 15; // P: parameter slots of one parameter set
    static constexpr int32_t LsqOverallSets = 5;    // scale, ob(iso), extinction, polarity, twinning
    int32_t LsqParameterSets = 0;  // NS = atoms + GroupCount + LsqOverallSets
    int32_t LsqMatrixBlocks = 1;   // NB: blocks of the normal matrix (1: the full matrix)
    int32_t LsqMaxBlockSize = 0;   // MB: largest parameter count of a block
    int32_t LsqMaxPackedSize = 0;  // MP: largest n(n + 1)/2 over the blocks
    int32_t LsqComponentCount = 0; // NC: structure-factor components per derivative (1, 2, 4 or 8)
    int32_t LsqSavedLineCount = 0; // lines of LsqStuff12_Sav
    int32_t LsqEntryCount = 0;     // NE: entries of LsqStuff12_RT (never fewer than the lines)
    int32_t GroupCount = 0;        // NG: groups named in the group section
    int32_t GroupMaxAtoms = 0;     // NA: largest atom count of a library group (-99: no group read)
    int32_t GroupLineCount = 0;    // NL: non-blank lines of the group section, END included
    int32_t LsqLineCount = 0;      // NL: lines of LsqStuff12
    int32_t LsqUserLineCount = 0;  // NU: lines of LsqStuff12_byUser
    int32_t LsqRestraintCount = 0; // NR: lines of LsqRestraint
    void Reset() { *this = LsqCountsBlock{}; }
};
extern LsqCountsBlock LsqCounts;

// Per-parameter bookkeeping, P slots per parameter set (one set per atom,
// per group and five overall sets).
struct LsqStuffSet {
    AllocArray2<int32_t> ParamCode;       // 1 (P, NS)
    AllocArray3<int32_t> ParamFlags;      // 2 (P, 3, NS); a nonzero second flag keeps the parameter out
    AllocArray1<int32_t> SetOffset;       // 3 (NS + 1) running total over the sets
    AllocArray2<int32_t> ParamBlock;      // 4 (P, NS) block refining the parameter; <= 0 not refined
    AllocArray1<int32_t> SetWord1;        // 5 (NS)
    AllocArray1<int32_t> SetWord2;        // 6 (NS)
    AllocArray1<int32_t> SetWord3;        // 7 (NS)
    AllocArray2<int32_t> ParamPosition;   // 8 (P, NS) position inside its block
    AllocArray2<float> AtomParamValue;    // 9 (P, atom capacity)
    std::array<int32_t, 9> Status{};
};
extern LsqStuffSet LsqStuff;

// Blocks of the normal matrix. BlockSize (array 0) has its own routine; the
// six block arrays take their extents from the maxima the caller derives
// from it.
struct LsqStuff22Set {
    AllocArray1<int32_t> BlockSize;        // 0 (NB) refined parameters of each block
    AllocArray3<int32_t> BlockParam;       // 1 (NB, MB, 2): (b, j, 1) set, (b, j, 2) slot
    AllocArray2<double> PackedMatrix;      // 2 (MP, NB) packed triangle of each block
    AllocArray2<double> BlockVector1;      // 3 (MB, NB)
    AllocArray3<float> Derivatives;        // 4 (NB, MB, NC)
    AllocArray2<float> BlockValue;         // 5 (NB, MB)
    AllocArray2<double> BlockVector2;      // 6 (MB, NB)
    std::array<int32_t, 1> SizeStatus{};
    std::array<int32_t, 6> Status{};
};
extern LsqStuff22Set LsqStuff22;

// The refinement directive lines with the keyword code of each (the
// position of its first four characters in the refinement keyword table,
// 0 none).
struct LsqStuff12Set {
    AllocArray1<int32_t> LineCode; // 1 (NL)
    TextColumn LineText{80};       // 2 (NL)
    std::array<int32_t, 2> Status{};
};
extern LsqStuff12Set LsqStuff12;

// The line list of the refinement-parameter lookup (same form).
struct LsqStuff12_byUserSet {
    AllocArray1<int32_t> UserCode; // 1 (NU)
    TextColumn UserLine{80};       // 2 (NU)
    std::array<int32_t, 2> Status{};
};
extern LsqStuff12_byUserSet LsqStuff12_byUser;

// The restraint lines as the restraint writer formats them, with a code.
struct LsqRestraintSet {
    AllocArray1<int32_t> RestraintCode; // 1 (NR)
    TextColumn RestraintLine{80};       // 2 (NR)
    std::array<int32_t, 2> Status{};
};
extern LsqRestraintSet LsqRestraint;

// Saved copy of the refinement directive lines (code and 80-character
// text per line), taken by the cycle driver at the start of a run.
struct LsqStuff12_SavSet {
    AllocArray1<int32_t> SavedCode; // 1 (NS)
    TextColumn SavedLine{80};       // 2 (NS)
    std::array<int32_t, 2> Status{};
};
extern LsqStuff12_SavSet LsqStuff12_Sav;

// Expanded entries of the constraint and restraint directives, one per
// constrained item.
struct LsqStuff12_RTSet {
    AllocArray1<int32_t> EntryCode;   // 1 (NE) keyword code of the entry's line
    TextColumn EntryText{80};         // 2 (NE)
    AllocArray1<int32_t> EntryWord;   // 3 (NE)
    TextColumn EntryText2{80};        // 4 (NE)
    AllocArray2<int32_t> EntrySlots;  // 5 (P, NE) one integer per parameter slot
    AllocArray2<int32_t> EntryAtoms;  // 6 (4, NE) up to four atom numbers
    AllocArray1<float> EntryValue1;   // 7 (NE)
    AllocArray1<float> EntryValue2;   // 8 (NE)
    AllocArray2<float> EntryVector;   // 9 (3, NE)
    AllocArray1<int32_t> TextEntry;   // 10 (NE) entry whose text (array 2) this entry uses
    std::array<int32_t, 10> Status{};
};
extern LsqStuff12_RTSet LsqStuff12_RT;

// What the refinement keeps per group of atoms (groups and residues of the
// group library), NG groups of at most NA atoms.
struct GroupsSet {
    AllocArray1<int32_t> GroupAtomCount;  // 1 (NG) atoms of the group, from the library
    AllocArray1<Word4> GroupWord2;        // 2 (NG)
    AllocArray1<int32_t> GroupWord3;      // 3 (NG)
    AllocArray1<Word4> GroupLibName;      // 4 (NG) four characters of the library name
    AllocArray1<Word4> GroupWord5;        // 5 (NG)
    AllocArray2<Word4> GroupTriple6;      // 6 (3, NG)
    AllocArray1<float> GroupValue7;       // 7 (NG)
    AllocArray2<Word4> GroupSix8;         // 8 (6, NG)
    AllocArray1<Word4> GroupWord9;        // 9 (NG)
    AllocArray1<Word4> GroupWord10;       // 10 (NG)
    AllocArray1<Word4> GroupWord11;       // 11 (NG)
    AllocArray1<Word4> GroupWord12;       // 12 (NG)
    AllocArray2<Word4> GroupTriple13;     // 13 (3, NG)
    AllocArray1<Word4> GroupWord14;       // 14 (NG)
    AllocArray2<Word4> GroupSix15;        // 15 (6, NG)
    AllocArray1<Word4> GroupWord16;       // 16 (NG)
    AllocArray1<Word4> GroupWord17;       // 17 (NG)
    AllocArray1<Word4> GroupWord18;       // 18 (NG)
    AllocArray1<Word4> GroupWord19;       // 19 (NG)
    AllocArray2<float> GroupParams;       // 20 (P, NG) one value per parameter slot
    AllocArray1<int32_t> GroupWord21;     // 21 (NG)
    AllocArray2<Word4> GroupLabelWords;   // 22 (4, NG) the label as four words; not cleared
    AllocArray3<Word4> GroupMatrix23;     // 23 (3, 3, NG)
    AllocArray3<Word4> GroupMatrix24;     // 24 (3, 3, NG)
    AllocArray3<Word4> GroupMatrix25;     // 25 (3, 3, NG)
    AllocArray3<Word4> GroupMatrix26;     // 26 (3, 3, NG)
    AllocArray3<float> GroupAtomValues;   // 27 (3, NA, NG) three values per atom
    AllocArray1<int32_t> GroupNumber;     // 28 (NG) 1..NG
    TextTable GroupAtomLabel{16};         // 29 (NA, NG)
    TextColumn GroupLabel{16};            // 30 (NG) library name and number
    TextColumn GroupSectionLine{80};      // 31 (NL) the lines of the group section
    AllocArray2<int32_t> GroupAtomNumber; // 32 (NA, NG) atom numbers in the model's list
    AllocArray3<float> GroupAtomXyz;      // 33 (3, NA, NG) x, y, z from the model's atoms
    TextColumn GroupLibraryEntry{20};     // 34 (NG) the group's entry in the library
    std::array<int32_t, 34> Status{};
};
extern GroupsSet Groups;

void AllocLsqStuff(int32_t mode);
// Array 0 of LsqStuff22 (LsqMatrixBlocks entries).
void AllocLsqStuff22_Sizes(int32_t mode);
// Arrays 1-6 of LsqStuff22; released in the order 1, 2, 4, 5, 3, 6.
void AllocLsqStuff22(int32_t mode);
// Ensure form; codes zero and lines blank after every mode 1.
void AllocLsqStuff12(int32_t mode);
void AllocLsqStuff12_Sav(int32_t mode);
// Lines blank after mode 1, codes left to the caller; the release tests
// the lines.
void AllocLsqStuff12_byUser(int32_t mode);
void AllocLsqRestraint(int32_t mode);
// Released in the order 1, 2, 5, 3, 4, 7, 8, 10, 9, 6.
void AllocLsqStuff12_RT(int32_t mode);
// Mode 1 does nothing while array 1 is allocated; every array but 22 is
// cleared. Modes 2 and above release in fourteen groups, each run to the
// end of its own list or its first failure.
void AllocGroups(int32_t mode);

} // namespace vek
