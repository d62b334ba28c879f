// Kept best model and its backup.
#include "core/data/KeptModel.h"

#include <cmath>

#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/data/ReflectionBlocks.h"

namespace vek {

KeptModelBlock KeptModel;

namespace {

using Z = std::size_t;

int32_t Nint(float x) { return static_cast<int32_t>(std::lround(x)); }

Z Limit(int64_t count) { return std::min<Z>(Extent(count), static_cast<Z>(Atomi.Columns())); }

// Copies a bond list (count, then triples) between two bond arrays.
template <class A, class B> void CopyBonds(const A& from, B& to) {
    if (from.size() < 1 || to.size() < 1) return;
    const auto word = [](const auto& v) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>, Word4>) return v.i();
        else return static_cast<int32_t>(v);
    };
    const int32_t n = word(from(1));
    const Z words = std::min<Z>({3 * Extent(n) + 1, from.size(), to.size()});
    for (Z k = 1; k <= words; ++k) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(to(1))>, Word4>)
            to(k) = Word4::FromInt(word(from(k)));
        else
            to(k) = word(from(k));
    }
}

} // namespace

void SaveModelFigures(int32_t mode, int32_t& value) {
    AtomiSet& a = Atomi;
    CurrentModelStateBlock& s = CurrentModelState;
    KeptFigures& k = KeptModel.Kept;
    if (mode == 1) {
        k.Reals = {s.ModelRFactor, s.RefinementFigure2, s.RefinementFigure3, static_cast<float>(s.ModelTrialNumber),
                   static_cast<float>(value), static_cast<float>(s.RefinementCounter1),
                   static_cast<float>(s.RefinementCounter2)};
        const Z n = Limit(AtomCounts.AtomCount);
        k.Count = static_cast<int32_t>(n);
        AtomCounts.KeptAtomCount = k.Count;
        for (Z i = 1; i <= n; ++i) {
            a.AtKeptColumn34(i) = Word4::FromInt(a.AtCode(i));
            a.AtKeptColumn36(i) = Word4::FromReal(a.AtBiso(i));
            a.AtKeptLabel.Set(i, a.AtLabel.Get(i));
            a.AtKeptColumn35(i) = Word4::FromInt(a.AtLabelNumber(i));
            for (Z r = 1; r <= 5; ++r) a.AtKeptPosition(r, i) = a.AtPosition(r, i);
        }
        k.ViewMatrix = s.ModelViewMatrix;
        if (value == 1) CopyBonds(a.AtBondList, a.AtBondColumn15);
        SetStatusFlag(FlagCurrentModel);
        return;
    }
    s.ModelRFactor = k.Reals[0];
    s.RefinementFigure2 = k.Reals[1];
    s.RefinementFigure3 = k.Reals[2];
    s.ModelTrialNumber = Nint(k.Reals[3]);
    value = Nint(k.Reals[4]);
    s.RefinementCounter1 = Nint(k.Reals[5]);
    s.RefinementCounter2 = Nint(k.Reals[6]);
    const Z n = Limit(k.Count);
    AtomCounts.AtomCount = static_cast<int32_t>(n);
    Molcom.MolcomCount = static_cast<int32_t>(n);
    for (Z i = 1; i <= n; ++i) {
        a.AtCode(i) = a.AtKeptColumn34(i).i();
        a.AtBiso(i) = a.AtKeptColumn36(i).f();
        a.AtLabel.Set(i, a.AtKeptLabel.Get(i));
        a.AtLabelNumber(i) = a.AtKeptColumn35(i).i();
        for (Z r = 1; r <= 5; ++r) a.AtPosition(r, i) = a.AtKeptPosition(r, i);
    }
    const Z listed = std::min<Z>(n + Extent(Molcom.CellCornerItemCount), Molcom.McOrder.size());
    for (Z i = 1; i <= listed; ++i) Molcom.McOrder(i) = static_cast<int32_t>(i);
    s.ModelViewMatrix = k.ViewMatrix;
    if (value == 1) CopyBonds(a.AtBondColumn15, a.AtBondList);
    if (n >= 1) SetStatusFlag(FlagCurrentModel);
}

void KeepModelFigures(int32_t mode) {
    AtomiSet& a = Atomi;
    KeptFigures& k = KeptModel.Kept;
    KeptFigures& b = KeptModel.Backup;
    if (mode == 1) {
        b = k;
        const Z n = Limit(k.Count);
        for (Z i = 1; i <= n; ++i) {
            a.AtBackupColumn39(i) = a.AtKeptColumn34(i);
            a.AtBackupColumn41(i) = a.AtKeptColumn36(i);
            a.AtBackupLabel.Set(i, a.AtKeptLabel.Get(i));
            a.AtBackupColumn40(i) = a.AtKeptColumn35(i);
            for (Z r = 1; r <= 5; ++r) a.AtBackupPosition(r, i) = a.AtKeptPosition(r, i);
        }
        if (Nint(k.Reals[4]) == 1) CopyBonds(a.AtBondColumn15, a.AtBondColumn16);
        SetStatusFlag(FlagKeptModelBackup);
        return;
    }
    k = b;
    AtomCounts.KeptAtomCount = k.Count;
    const Z n = Limit(b.Count);
    for (Z i = 1; i <= n; ++i) {
        a.AtKeptColumn34(i) = a.AtBackupColumn39(i);
        a.AtKeptColumn36(i) = a.AtBackupColumn41(i);
        a.AtKeptLabel.Set(i, a.AtBackupLabel.Get(i));
        a.AtKeptColumn35(i) = a.AtBackupColumn40(i);
        for (Z r = 1; r <= 5; ++r) a.AtKeptPosition(r, i) = a.AtBackupPosition(r, i);
    }
    if (Nint(k.Reals[4]) == 1) CopyBonds(a.AtBondColumn16, a.AtBondColumn15);
}

void FetchBackupModel(int32_t& count, int32_t& trial, int32_t& value) {
    AtomiSet& a = Atomi;
    trial = Nint(KeptModel.Kept.Reals[3]);
    value = Nint(KeptModel.Kept.Reals[4]);
    const Z n = Limit(KeptModel.Backup.Count);
    count = static_cast<int32_t>(n);
    for (Z i = 1; i <= n; ++i) {
        a.AtOldCode(i) = a.AtBackupColumn39(i).i();
        a.AtOldColumn31(i) = a.AtBackupColumn41(i);
        a.AtOldLabel.Set(i, a.AtBackupLabel.Get(i));
        for (Z r = 1; r <= 5; ++r) a.AtOldPosition(r, i) = a.AtBackupPosition(r, i);
    }
}

} // namespace vek
