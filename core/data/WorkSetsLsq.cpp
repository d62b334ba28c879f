// Allocation of the least-squares work-array sets.
#include "core/data/WorkSetsLsq.h"

#include "core/data/Atomi.h"
#include "core/data/WorkSetsProtocol.h"

namespace vek {

LsqCountsBlock LsqCounts;
LsqStuffSet LsqStuff;
LsqStuff22Set LsqStuff22;
LsqStuff12Set LsqStuff12;
LsqStuff12_byUserSet LsqStuff12_byUser;
LsqRestraintSet LsqRestraint;
LsqStuff12_SavSet LsqStuff12_Sav;
LsqStuff12_RTSet LsqStuff12_RT;
GroupsSet Groups;

using namespace worksets;

void AllocLsqStuff(int32_t mode) {
    auto& s = LsqStuff;
    if (mode == 1) {
        const int64_t P = LsqCountsBlock::LsqMaxAtomParams, NS = LsqCounts.LsqParameterSets;
        const int64_t atoms = Atomi.Columns();
        s.Status = {};
        s.Status[0] = Ensure(s.ParamCode, P, NS);
        s.Status[1] = Ensure(s.ParamFlags, P, 3, NS);
        s.Status[2] = Ensure(s.SetOffset, static_cast<int64_t>(Extent(NS)) + 1);
        s.Status[3] = Ensure(s.ParamBlock, P, NS);
        s.Status[4] = Ensure(s.SetWord1, NS);
        s.Status[5] = Ensure(s.SetWord2, NS);
        s.Status[6] = Ensure(s.SetWord3, NS);
        s.Status[7] = Ensure(s.ParamPosition, P, NS);
        s.Status[8] = Ensure(s.AtomParamValue, P, atoms);
        if (Sum(s.Status) != 0) AllocationError("LsqStuff");
        s.ParamCode.fill(0);
        s.ParamFlags.fill(0);
        s.SetOffset.fill(0);
        s.ParamBlock.fill(0);
        s.SetWord1.fill(0);
        s.SetWord2.fill(0);
        s.SetWord3.fill(0);
        s.ParamPosition.fill(0);
        s.AtomParamValue.fill(0.0f);
        return;
    }
    if (!s.ParamCode.allocated()) return;
    if (!ReleaseInOrder(s.ParamCode, s.ParamFlags, s.SetOffset, s.ParamBlock, s.SetWord1, s.SetWord2, s.SetWord3,
                        s.ParamPosition, s.AtomParamValue))
        ReleaseError("LsqStuff");
}

void AllocLsqStuff22_Sizes(int32_t mode) {
    auto& s = LsqStuff22;
    if (mode == 1) {
        s.SizeStatus = {};
        s.SizeStatus[0] = Ensure(s.BlockSize, LsqCounts.LsqMatrixBlocks);
        if (s.SizeStatus[0] != 0) AllocationError("LsqStuff22");
        s.BlockSize.fill(0);
        return;
    }
    if (!s.BlockSize.allocated()) return;
    if (!ReleaseInOrder(s.BlockSize)) ReleaseError("LsqStuff22");
}

void AllocLsqStuff22(int32_t mode) {
    auto& s = LsqStuff22;
    if (mode == 1) {
        const int64_t NB = LsqCounts.LsqMatrixBlocks, MB = LsqCounts.LsqMaxBlockSize,
                      MP = LsqCounts.LsqMaxPackedSize, NC = LsqCounts.LsqComponentCount;
        s.Status = {};
        s.Status[0] = Ensure(s.BlockParam, NB, MB, 2);
        s.Status[1] = Ensure(s.PackedMatrix, MP, NB);
        s.Status[2] = Ensure(s.BlockVector1, MB, NB);
        s.Status[3] = Ensure(s.Derivatives, NB, MB, NC);
        s.Status[4] = Ensure(s.BlockValue, NB, MB);
        s.Status[5] = Ensure(s.BlockVector2, MB, NB);
        if (Sum(s.Status) != 0) AllocationError("LsqStuff22");
        s.BlockParam.fill(0);
        s.PackedMatrix.fill(0.0);
        s.BlockVector1.fill(0.0);
        s.Derivatives.fill(0.0f);
        s.BlockValue.fill(0.0f);
        s.BlockVector2.fill(0.0);
        return;
    }
    if (!s.BlockParam.allocated()) return;
    if (!ReleaseInOrder(s.BlockParam, s.PackedMatrix, s.Derivatives, s.BlockValue, s.BlockVector1, s.BlockVector2))
        ReleaseError("LsqStuff22");
}

void AllocLsqStuff12(int32_t mode) {
    auto& s = LsqStuff12;
    if (mode == 1) {
        const int64_t n = LsqCounts.LsqLineCount;
        s.Status = {};
        s.Status[0] = Ensure(s.LineCode, n);
        s.Status[1] = Ensure(s.LineText, n);
        if (Sum(s.Status) != 0) AllocationError("LsqStuff12");
        s.LineCode.fill(0);
        s.LineText.FillBlank();
        return;
    }
    if (!s.LineCode.allocated()) return;
    if (!ReleaseInOrder(s.LineCode, s.LineText)) ReleaseError("LsqStuff12");
}

void AllocLsqStuff12_byUser(int32_t mode) {
    auto& s = LsqStuff12_byUser;
    if (mode == 1) {
        const int64_t n = LsqCounts.LsqUserLineCount;
        s.Status = {};
        s.Status[0] = Ensure(s.UserCode, n);
        s.Status[1] = Ensure(s.UserLine, n);
        if (Sum(s.Status) != 0) AllocationError("LsqStuff12_byUser");
        s.UserLine.FillBlank();
        return;
    }
    if (!s.UserLine.allocated()) return;
    if (!ReleaseInOrder(s.UserCode, s.UserLine)) ReleaseError("LsqStuff12_byUser");
}

void AllocLsqRestraint(int32_t mode) {
    auto& s = LsqRestraint;
    if (mode == 1) {
        const int64_t n = LsqCounts.LsqRestraintCount;
        s.Status = {};
        s.Status[0] = Ensure(s.RestraintCode, n);
        s.Status[1] = Ensure(s.RestraintLine, n);
        if (Sum(s.Status) != 0) AllocationError("LsqRestraint");
        s.RestraintCode.fill(0);
        s.RestraintLine.FillBlank();
        return;
    }
    if (!s.RestraintCode.allocated()) return;
    if (!ReleaseInOrder(s.RestraintCode, s.RestraintLine)) ReleaseError("LsqRestraint");
}

void AllocLsqStuff12_Sav(int32_t mode) {
    auto& s = LsqStuff12_Sav;
    if (mode == 1) {
        const int64_t n = LsqCounts.LsqSavedLineCount;
        s.Status = {};
        s.Status[0] = Ensure(s.SavedCode, n);
        s.Status[1] = Ensure(s.SavedLine, n);
        if (Sum(s.Status) != 0) AllocationError("LsqStuff12_Sav");
        s.SavedCode.fill(0);
        s.SavedLine.FillBlank();
        return;
    }
    if (!s.SavedCode.allocated()) return;
    if (!ReleaseInOrder(s.SavedCode, s.SavedLine)) ReleaseError("LsqStuff12_Sav");
}

void AllocLsqStuff12_RT(int32_t mode) {
    auto& s = LsqStuff12_RT;
    if (mode == 1) {
        const int64_t NE = LsqCounts.LsqEntryCount, P = LsqCountsBlock::LsqMaxAtomParams;
        s.Status = {};
        s.Status[0] = Ensure(s.EntryCode, NE);
        s.Status[1] = Ensure(s.EntryText, NE);
        s.Status[2] = Ensure(s.EntryWord, NE);
        s.Status[3] = Ensure(s.EntryText2, NE);
        s.Status[4] = Ensure(s.EntrySlots, P, NE);
        s.Status[5] = Ensure(s.EntryAtoms, 4, NE);
        s.Status[6] = Ensure(s.EntryValue1, NE);
        s.Status[7] = Ensure(s.EntryValue2, NE);
        s.Status[8] = Ensure(s.EntryVector, 3, NE);
        s.Status[9] = Ensure(s.TextEntry, NE);
        if (Sum(s.Status) != 0) AllocationError("LsqStuff12_RT");
        s.EntryCode.fill(0);
        s.EntryText.FillBlank();
        s.EntryWord.fill(0);
        s.EntryText2.FillBlank();
        s.EntrySlots.fill(0);
        s.EntryAtoms.fill(0);
        s.EntryValue1.fill(0.0f);
        s.EntryValue2.fill(0.0f);
        s.EntryVector.fill(0.0f);
        s.TextEntry.fill(0);
        return;
    }
    if (!s.EntryCode.allocated()) return;
    if (!ReleaseInOrder(s.EntryCode, s.EntryText, s.EntrySlots, s.EntryWord, s.EntryText2, s.EntryValue1,
                        s.EntryValue2, s.TextEntry, s.EntryVector, s.EntryAtoms))
        ReleaseError("LsqStuff12_RT");
}

void AllocGroups(int32_t mode) {
    auto& s = Groups;
    if (mode == 1) {
        if (s.GroupAtomCount.allocated()) return;
        const int64_t NG = LsqCounts.GroupCount, NA = LsqCounts.GroupMaxAtoms, NL = LsqCounts.GroupLineCount,
                      P = LsqCountsBlock::LsqMaxAtomParams;
        s.Status = {};
        auto& st = s.Status;
        st[0] = Ensure(s.GroupAtomCount, NG);
        st[1] = Ensure(s.GroupWord2, NG);
        st[2] = Ensure(s.GroupWord3, NG);
        st[3] = Ensure(s.GroupLibName, NG);
        st[4] = Ensure(s.GroupWord5, NG);
        st[5] = Ensure(s.GroupTriple6, 3, NG);
        st[6] = Ensure(s.GroupValue7, NG);
        st[7] = Ensure(s.GroupSix8, 6, NG);
        st[8] = Ensure(s.GroupWord9, NG);
        st[9] = Ensure(s.GroupWord10, NG);
        st[10] = Ensure(s.GroupWord11, NG);
        st[11] = Ensure(s.GroupWord12, NG);
        st[12] = Ensure(s.GroupTriple13, 3, NG);
        st[13] = Ensure(s.GroupWord14, NG);
        st[14] = Ensure(s.GroupSix15, 6, NG);
        st[15] = Ensure(s.GroupWord16, NG);
        st[16] = Ensure(s.GroupWord17, NG);
        st[17] = Ensure(s.GroupWord18, NG);
        st[18] = Ensure(s.GroupWord19, NG);
        st[19] = Ensure(s.GroupParams, P, NG);
        st[20] = Ensure(s.GroupWord21, NG);
        st[21] = Ensure(s.GroupLabelWords, 4, NG);
        st[22] = Ensure(s.GroupMatrix23, 3, 3, NG);
        st[23] = Ensure(s.GroupMatrix24, 3, 3, NG);
        st[24] = Ensure(s.GroupMatrix25, 3, 3, NG);
        st[25] = Ensure(s.GroupMatrix26, 3, 3, NG);
        st[26] = Ensure(s.GroupAtomValues, 3, NA, NG);
        st[27] = Ensure(s.GroupNumber, NG);
        st[28] = Ensure(s.GroupAtomLabel, NA, NG);
        st[29] = Ensure(s.GroupLabel, NG);
        st[30] = Ensure(s.GroupSectionLine, NL);
        st[31] = Ensure(s.GroupAtomNumber, NA, NG);
        st[32] = Ensure(s.GroupAtomXyz, 3, NA, NG);
        st[33] = Ensure(s.GroupLibraryEntry, NG);
        if (Sum(st) != 0) AllocationError("Group(s)");
        s.GroupAtomCount.fill(0);
        for (AllocArray1<Word4>* a : {&s.GroupWord2, &s.GroupLibName, &s.GroupWord5, &s.GroupWord9, &s.GroupWord10,
                                      &s.GroupWord11, &s.GroupWord12, &s.GroupWord14, &s.GroupWord16, &s.GroupWord17,
                                      &s.GroupWord18, &s.GroupWord19})
            a->fill(Word4{});
        s.GroupWord3.fill(0);
        for (AllocArray2<Word4>* a : {&s.GroupTriple6, &s.GroupSix8, &s.GroupTriple13, &s.GroupSix15})
            a->fill(Word4{});
        s.GroupValue7.fill(0.0f);
        s.GroupParams.fill(0.0f);
        s.GroupWord21.fill(0);
        for (AllocArray3<Word4>* a : {&s.GroupMatrix23, &s.GroupMatrix24, &s.GroupMatrix25, &s.GroupMatrix26})
            a->fill(Word4{});
        s.GroupAtomValues.fill(0.0f);
        s.GroupNumber.fill(0);
        s.GroupAtomLabel.FillBlank();
        s.GroupLabel.FillBlank();
        s.GroupSectionLine.FillBlank();
        s.GroupAtomNumber.fill(0);
        s.GroupAtomXyz.fill(0.0f);
        s.GroupLibraryEntry.FillBlank();
        return;
    }
    if (mode < 2) return;
    // Fourteen release groups; each stops at its own first failure, and
    // every group runs.
    std::array<int32_t, 14> group{};
    if (s.GroupAtomCount.allocated()) {
        group[0] = !ReleaseInOrder(s.GroupAtomCount, s.GroupWord2);
        group[1] = !ReleaseInOrder(s.GroupWord3, s.GroupLibName);
        group[2] = !ReleaseInOrder(s.GroupWord5, s.GroupTriple6, s.GroupValue7);
        group[3] = !ReleaseInOrder(s.GroupSix8, s.GroupWord9, s.GroupWord10);
        group[4] = !ReleaseInOrder(s.GroupWord11, s.GroupWord12, s.GroupTriple13);
        group[5] = !ReleaseInOrder(s.GroupWord14, s.GroupSix15, s.GroupWord16);
        group[6] = !ReleaseInOrder(s.GroupWord17, s.GroupWord18, s.GroupWord19);
        group[7] = !ReleaseInOrder(s.GroupWord21, s.GroupLabelWords, s.GroupMatrix23);
        group[8] = !ReleaseInOrder(s.GroupMatrix24, s.GroupMatrix25, s.GroupMatrix26);
        group[9] = !ReleaseInOrder(s.GroupAtomValues, s.GroupParams);
        group[10] = !ReleaseInOrder(s.GroupAtomLabel, s.GroupLabel);
        group[11] = !ReleaseInOrder(s.GroupSectionLine, s.GroupAtomNumber);
        group[12] = !ReleaseInOrder(s.GroupAtomXyz, s.GroupLibraryEntry);
        group[13] = !ReleaseInOrder(s.GroupNumber);
    }
    if (Sum(group) != 0) ReleaseError("Group(s)");
}

} // namespace vek
