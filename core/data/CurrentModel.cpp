// Moving models between the working arrays and the model slots.
#include "core/data/CurrentModel.h"

#include <cmath>
#include <cstdlib>

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/Connectivity.h"
#include "core/data/KeptModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/ZubiModel.h"

namespace vek {

CurrentModelStateBlock CurrentModelState;

namespace {

using Z = std::size_t;

// Atoms that both sides can hold.
Z AtomLimit(int64_t count, const ModelRecord& r) {
    Z n = std::min<Z>(Extent(count), r.MrAtomA.size());
    n = std::min<Z>(n, static_cast<Z>(Atomi.Columns()));
    return n;
}

int32_t WordInt(const Word4& w) { return w.i(); }

void ScalarsFromWorking(ModelRecord& r) {
    const CurrentModelStateBlock& s = CurrentModelState;
    r.Scalars[2].SetInt(s.ModelTrialNumber);
    r.Scalars[3].SetReal(s.ModelRFactor);
    for (int k = 0; k < 9; ++k) r.Scalars[static_cast<Z>(4 + k)].SetReal(s.ModelViewMatrix[static_cast<Z>(k)]);
}

void OverallToSlot(int n) {
    const auto& p = CurrentModelState.OverallParameters;
    ZubiModelSet& z = ZubiModel;
    const Z s = static_cast<Z>(n);
    z.ModelScale(s) = p[0];
    z.ModelOverallB(s) = p[1];
    z.ModelExtinction(s) = p[2];
    z.ModelPolarity(s) = p[3];
    z.ModelTwinning(s) = p[4];
    for (Z k = 1; k <= 5; ++k) z.ModelOverallExtra(k, s) = p[4 + k];
}

void OverallFromSlot(int n) {
    auto& p = CurrentModelState.OverallParameters;
    ZubiModelSet& z = ZubiModel;
    const Z s = static_cast<Z>(n);
    p[0] = z.ModelScale(s);
    p[1] = z.ModelOverallB(s);
    p[2] = z.ModelExtinction(s);
    p[3] = z.ModelPolarity(s);
    p[4] = z.ModelTwinning(s);
    for (Z k = 1; k <= 5; ++k) p[4 + k] = z.ModelOverallExtra(k, s);
}

bool HasCopy(const ModelRecord& r) { return r.MrAtomLayerA.cols() >= 1; }

} // namespace

void InitCurrentModel() {
    ZubiModelSet& z = ZubiModel;
    if (!z.RecordsAllocated) {
        AllocZubiModel(0);
        if (z.ModelAtomCount.allocated()) z.ModelAtomCount.fill(AtomCounts.AtomCapacity);
    }
    if (!z.Record(CurrentModel).Allocated()) {
        if (ModelCopyCount.Get(CurrentModel) < 1) ModelCopyCount.Set(CurrentModel, 1);
        AllocZubiModel(1);
    }
    if (!Connectivity.RecordsAllocated) {
        AllocConnectivity(0);
        if (Connectivity.ConnectivityCount.allocated()) Connectivity.ConnectivityCount.fill(AtomCounts.BondCapacity);
    }
}

void StoreCurrentModel() {
    ZubiModelSet& z = ZubiModel;
    AtomiSet& a = Atomi;
    InitCurrentModel();
    const int slot = CurrentModel;
    ModelRecord& r = z.Record(slot);
    ScalarsFromWorking(r);
    z.ModelAtomCount(static_cast<Z>(slot)) = AtomCounts.AtomCount;
    OverallToSlot(slot);

    const Z n = AtomLimit(AtomCounts.AtomCount, r);
    const bool copy = HasCopy(r);
    for (Z i = 1; i <= n; ++i) {
        if (copy) {
            for (Z k = 1; k <= 5; ++k) r.MrAtomLayer5(k, i, 1) = a.AtPosition(k, i);
            r.MrAtomLayerA(i, 1) = a.AtCode(i);
            r.MrAtomLayerB(i, 1) = a.AtBiso(i);
            for (Z k = 1; k <= 6; ++k) r.MrAtomLayer6a(k, i, 1) = a.AtAniso(k, i);
            r.MrAtomLayerD(i, 1) = a.AtThermalKind(i);
            for (Z k = 1; k <= 3; ++k) r.MrAtomLayer3c(k, i, 1) = Word4::FromReal(a.AtXyzSu(k, i));
            r.MrAtomLayerE(i, 1) = a.AtColumn7(i);
            for (Z k = 1; k <= 6; ++k) r.MrAtomLayer6b(k, i, 1) = a.AtColumn11(k, i);
        }
        r.MrAtomA(i) = a.AtLabelNumber(i);
        r.MrAtomB(i) = i <= Molcom.McColour.size() ? Molcom.McColour(i) : 0;
        r.MrAtomLabel.Set(i, a.AtLabel.Get(i));
        r.MrAtomC(i) = Word4::FromInt(a.AtSiteFlag(i));
        for (Z k = 1; k <= 4; ++k) r.MrAtom4a(k, i) = a.AtColumn10(k, i);
        r.MrAtomD(i) = a.AtColumn43(i);
        for (Z k = 1; k <= 4; ++k) r.MrAtom4b(k, i) = a.AtColumn44(k, i);
        r.MrAtomE(i) = a.AtColumn26(i);
    }

    ConnectivitySet& c = Connectivity;
    const int32_t bonds = a.AtBondList.size() >= 1 ? a.AtBondList(1) : 0;
    c.ConnectivityCount(static_cast<Z>(slot)) = bonds;
    if (!c.Slot(slot).BondEntries.allocated()) AllocConnectivity(1);
    AllocArray2<float>& t = c.Slot(slot).BondEntries;
    const Z nb = std::min<Z>({Extent(bonds), t.cols(), (a.AtBondList.size() - 1) / 3});
    for (Z k = 1; k <= nb; ++k)
        for (Z j = 1; j <= 3; ++j) t(j, k) = static_cast<float>(a.AtBondList(3 * k - 2 + j));
    SetStatusFlag(FlagCurrentModel);
}

void LoadCurrentModel() {
    ZubiModelSet& z = ZubiModel;
    AtomiSet& a = Atomi;
    const int slot = CurrentModel;
    ModelRecord& r = z.Record(slot);
    CurrentModelStateBlock& s = CurrentModelState;
    s.ModelRFactor = r.Scalars[3].f();
    s.ModelTrialNumber = WordInt(r.Scalars[2]);
    for (int k = 0; k < 9; ++k) s.ModelViewMatrix[static_cast<Z>(k)] = r.Scalars[static_cast<Z>(4 + k)].f();
    OverallFromSlot(slot);
    AtomCounts.AtomCount = z.ModelAtomCount(static_cast<Z>(slot));

    const Z n = AtomLimit(AtomCounts.AtomCount, r);
    const bool copy = HasCopy(r);
    for (Z i = 1; i <= n; ++i) {
        if (copy) {
            for (Z k = 1; k <= 5; ++k) a.AtPosition(k, i) = r.MrAtomLayer5(k, i, 1);
            a.AtCode(i) = r.MrAtomLayerA(i, 1);
            a.AtBiso(i) = r.MrAtomLayerB(i, 1);
            for (Z k = 1; k <= 6; ++k) a.AtAniso(k, i) = r.MrAtomLayer6a(k, i, 1);
            for (Z k = 1; k <= 3; ++k) a.AtXyzSu(k, i) = r.MrAtomLayer3c(k, i, 1).f();
            a.AtColumn7(i) = r.MrAtomLayerE(i, 1);
            for (Z k = 1; k <= 6; ++k) a.AtColumn11(k, i) = r.MrAtomLayer6b(k, i, 1);
        }
        a.AtLabelNumber(i) = r.MrAtomA(i);
        if (i <= Molcom.McColour.size()) Molcom.McColour(i) = r.MrAtomB(i);
        a.AtLabel.Set(i, r.MrAtomLabel.Get(i));
        a.AtSiteFlag(i) = r.MrAtomC(i).i();
        for (Z k = 1; k <= 4; ++k) a.AtColumn10(k, i) = r.MrAtom4a(k, i);
        a.AtColumn43(i) = r.MrAtomD(i);
        for (Z k = 1; k <= 4; ++k) a.AtColumn44(k, i) = r.MrAtom4b(k, i);
        a.AtColumn26(i) = r.MrAtomE(i);
        if (i <= a.AtDrawStructure.size()) a.AtDrawStructure(i) = std::abs(a.AtCode(i)) / 10000;
        const float u1 = a.AtAniso(1, i);
        if (u1 > 0.0f) {
            a.AtThermalKind(i) = 1;
            const float u[6] = {a.AtAniso(1, i), a.AtAniso(2, i), a.AtAniso(3, i),
                                a.AtAniso(4, i), a.AtAniso(5, i), a.AtAniso(6, i)};
            const float m[3][3] = {{u[0], u[1], u[2]}, {u[1], u[3], u[4]}, {u[2], u[4], u[5]}};
            for (Z p = 1; p <= 3; ++p)
                for (Z q = 1; q <= 3; ++q) a.AtUij(p, q, i) = m[p - 1][q - 1];
        } else {
            a.AtThermalKind(i) = 2;
        }
    }

    ConnectivitySet& c = Connectivity;
    const int32_t bonds = c.ConnectivityCount(static_cast<Z>(slot));
    const AllocArray2<float>& t = c.Slot(slot).BondEntries;
    const Z nb = std::min<Z>({Extent(bonds), t.cols(), a.AtBondList.size() >= 1 ? (a.AtBondList.size() - 1) / 3 : 0});
    if (a.AtBondList.size() >= 1) a.AtBondList(1) = static_cast<int32_t>(nb);
    for (Z k = 1; k <= nb; ++k)
        for (Z j = 1; j <= 3; ++j) a.AtBondList(3 * k - 2 + j) = static_cast<int32_t>(t(j, k));
    SetStatusFlag(FlagCurrentModel);
}

void AddModel(int32_t mode) {
    if (mode == 1) {
        ZubiModel.ModelAtomCount(static_cast<Z>(CurrentModel + 1)) = AtomCounts.AtomCapacity;
        ++CurrentModel;
        StoreCurrentModel();
        --CurrentModel;
        // Model 0 (the model before the first record) has no count of its own.
        if (CurrentModel >= 1) ZubiModel.ModelAtomCount(static_cast<Z>(CurrentModel)) = AtomCounts.AtomCount;
        SetStatusFlag(FlagModelAdded);
        return;
    }
    const int32_t t0 = CurrentModelState.ModelTrialNumber;
    ++CurrentModel;
    LoadCurrentModel();
    if (SolveOptions.VldRun == 1 && CurrentModelState.ModelTrialNumber != t0) {
        CurrentModelState.ModelTrialNumber = t0;
        CurrentModelState.ModelRFactor = 9999.0f;
    }
    int32_t value = 1;
    SaveModelFigures(1, value);
    --CurrentModel;
    SetStatusFlag(FlagCurrentModel);
}

void StoreAsSecondModel() {
    const int32_t keep = CurrentModel;
    ZubiModel.ModelAtomCount(2) = ZubiModel.ModelAtomCount(1);
    CurrentModel = 2;
    StoreCurrentModel();
    CurrentModel = keep;
}

void CopySecondModelToFirst() {
    CurrentModel = 2;
    LoadCurrentModel();
    CurrentModel = 1;
    StoreCurrentModel();
}

namespace {

// Copies one atom of every per-atom component; per-copy components at the
// given copies, component 25 over all copies both records hold.
void CopyAtom(ModelRecord& f, ModelAtomPair& fp, Z i, Z cf, ModelRecord& t, ModelAtomPair& tp, Z j, Z ct) {
    auto ok3 = [](const auto& x, Z atom, Z c) { return atom <= x.extent(2) && c >= 1 && c <= x.extent(3); };
    auto ok2 = [](const auto& x, Z atom, Z c) { return atom <= x.rows() && c >= 1 && c <= x.cols(); };
    auto okT = [](const TextTable& x, Z atom, Z c) { return atom <= x.extent(1) && c >= 1 && c <= x.extent(2); };
    auto c3 = [&](auto& a, auto& b) {
        if (ok3(a, i, cf) && ok3(b, j, ct))
            for (Z k = 1; k <= std::min(a.extent(1), b.extent(1)); ++k) b(k, j, ct) = a(k, i, cf);
    };
    auto c2 = [&](auto& a, auto& b) {
        if (ok2(a, i, cf) && ok2(b, j, ct)) b(j, ct) = a(i, cf);
    };
    auto cT = [&](TextTable& a, TextTable& b) {
        if (okT(a, i, cf) && okT(b, j, ct)) b.Set(j, ct, a.Get(i, cf));
    };
    auto c1 = [&](auto& a, auto& b) {
        if (i <= a.size() && j <= b.size()) b(j) = a(i);
    };
    auto cR = [&](auto& a, auto& b) { // rows x w
        if (i <= a.cols() && j <= b.cols())
            for (Z k = 1; k <= std::min(a.rows(), b.rows()); ++k) b(k, j) = a(k, i);
    };
    c3(f.MrAtomLayer5, t.MrAtomLayer5);
    c3(f.MrAtomLayer3a, t.MrAtomLayer3a);
    c3(f.MrAtomLayer3b, t.MrAtomLayer3b);
    c2(f.MrAtomLayerA, t.MrAtomLayerA);
    c1(f.MrAtomA, t.MrAtomA);
    c2(f.MrAtomLayerB, t.MrAtomLayerB);
    c3(f.MrAtomLayer6a, t.MrAtomLayer6a);
    c1(f.MrAtomB, t.MrAtomB);
    cT(f.MrAtomText4a, t.MrAtomText4a);
    cT(f.MrAtomText4b, t.MrAtomText4b);
    cT(f.MrAtomChar1a, t.MrAtomChar1a);
    if (i <= f.MrAtomLabel.size() && j <= t.MrAtomLabel.size()) t.MrAtomLabel.Set(j, f.MrAtomLabel.Get(i));
    cT(f.MrAtomChar1b, t.MrAtomChar1b);
    cT(f.MrAtomChar1c, t.MrAtomChar1c);
    cT(f.MrAtomChar1d, t.MrAtomChar1d);
    c2(f.MrAtomLayerC, t.MrAtomLayerC);
    for (Z c = 1; c <= std::min(f.MrAtomLayerD.cols(), t.MrAtomLayerD.cols()); ++c)
        if (i <= f.MrAtomLayerD.rows() && j <= t.MrAtomLayerD.rows()) t.MrAtomLayerD(j, c) = f.MrAtomLayerD(i, c);
    c1(f.MrAtomC, t.MrAtomC);
    cR(f.MrAtom4a, t.MrAtom4a);
    c3(f.MrAtomLayer3c, t.MrAtomLayer3c);
    c1(f.MrAtomD, t.MrAtomD);
    cR(f.MrAtom4b, t.MrAtom4b);
    c2(f.MrAtomLayerE, t.MrAtomLayerE);
    c3(f.MrAtomLayer6b, t.MrAtomLayer6b);
    c1(f.MrAtomE, t.MrAtomE);
    c2(f.MrAtomLayerF, t.MrAtomLayerF);
    cT(f.MrAtomText4c, t.MrAtomText4c);
    c1(fp.MrSerial, tp.MrSerial);
    c1(fp.MrActive, tp.MrActive);
}

void CopyFixedTables(ModelRecord& f, ModelRecord& t) {
    auto whole = [](const auto& a, auto& b) {
        if (a.allocated() && b.allocated() && a.size() == b.size())
            std::copy(a.data(), a.data() + a.size(), b.data());
    };
    whole(f.MrFixed4a, t.MrFixed4a);
    whole(f.MrFixed4b, t.MrFixed4b);
    whole(f.MrFixedA, t.MrFixedA);
    whole(f.MrFixed2, t.MrFixed2);
    whole(f.MrFixedB, t.MrFixedB);
    whole(f.MrFixedC, t.MrFixedC);
    whole(f.MrFixedD, t.MrFixedD);
}

} // namespace

void CopyModelRecord(int32_t from, int32_t to) {
    ZubiModelSet& z = ZubiModel;
    const Z f = static_cast<Z>(from), t = static_cast<Z>(to);
    z.ModelAtomCount(t) = z.ModelAtomCount(f);
    ModelRecord& rf = z.Record(from);
    ModelRecord& rt = z.Record(to);
    for (Z k = 2; k < 13; ++k) rt.Scalars[k] = rf.Scalars[k];
    rt.Scalars[0] = rf.Scalars[0];
    rt.Scalars[1] = rf.Scalars[1];
    z.ModelScale(t) = z.ModelScale(f);
    z.ModelOverallB(t) = z.ModelOverallB(f);
    z.ModelExtinction(t) = z.ModelExtinction(f);
    z.ModelPolarity(t) = z.ModelPolarity(f);
    z.ModelTwinning(t) = z.ModelTwinning(f);
    for (Z k = 1; k <= 5; ++k) z.ModelOverallExtra(k, t) = z.ModelOverallExtra(k, f);
    const Z a = Extent(ModelCopyCount.Get(from));
    const Z count = Extent(z.ModelAtomCount(f));
    for (Z i = 1; i <= count; ++i) CopyAtom(rf, z.Pair(from), i, a, rt, z.Pair(to), i, a);
    CopyFixedTables(rf, rt);
    ConnectivitySet& c = Connectivity;
    c.ConnectivityCount(t) = c.ConnectivityCount(f);
    const AllocArray2<float>& bf = c.Slot(from).BondEntries;
    AllocArray2<float>& bt = c.Slot(to).BondEntries;
    const Z nb = std::min<Z>({Extent(c.ConnectivityCount(f)), bf.cols(), bt.cols()});
    for (Z k = 1; k <= nb; ++k)
        for (Z j = 1; j <= 3; ++j) bt(j, k) = bf(j, k);
}

void CopyModelAtom(int32_t fromSlot, int32_t toSlot, int32_t copy, int32_t fromAtom, int32_t toAtom) {
    ZubiModelSet& z = ZubiModel;
    ModelRecord& rf = z.Record(fromSlot);
    ModelRecord& rt = z.Record(toSlot);
    CopyAtom(rf, z.Pair(fromSlot), Extent(fromAtom), Extent(copy), rt, z.Pair(toSlot), Extent(toAtom), Extent(copy));
    CopyFixedTables(rf, rt);
    rt.Scalars[0] = rf.Scalars[0];
    rt.Scalars[1] = rf.Scalars[1];
}

void DeleteMarkedAtoms(int32_t slot, const Array1<int32_t>& marks) {
    ZubiModelSet& z = ZubiModel;
    ModelRecord& r = z.Record(slot);
    const Z n = std::min<Z>(Extent(z.ModelAtomCount(static_cast<Z>(slot))), marks.size());
    const Z c = Extent(ModelCopyCount.Get(slot));
    Z kept = 0;
    for (Z j = 1; j <= n; ++j) {
        if (marks(j) == 1) continue;
        ++kept;
        if (kept == j) continue;
        auto m3 = [&](auto& x) {
            if (c >= 1 && c <= x.extent(3))
                for (Z k = 1; k <= x.extent(1); ++k) x(k, kept, c) = x(k, j, c);
        };
        auto m2 = [&](auto& x) {
            if (c >= 1 && c <= x.cols()) x(kept, c) = x(j, c);
        };
        auto mT = [&](TextTable& x) {
            if (c >= 1 && c <= x.extent(2)) x.Set(kept, c, std::string(x.Get(j, c)));
        };
        m3(r.MrAtomLayer5);
        m3(r.MrAtomLayer3a);
        m3(r.MrAtomLayer3b);
        m2(r.MrAtomLayerA);
        m2(r.MrAtomLayerB);
        m3(r.MrAtomLayer6a);
        r.MrAtomB(kept) = r.MrAtomB(j);
        mT(r.MrAtomText4a);
        mT(r.MrAtomText4b);
        mT(r.MrAtomChar1a);
        mT(r.MrAtomChar1b);
        mT(r.MrAtomChar1c);
        mT(r.MrAtomChar1d);
        m2(r.MrAtomLayerC);
        m2(r.MrAtomLayerF);
        mT(r.MrAtomText4c);
    }
    z.ModelAtomCount(static_cast<Z>(slot)) = z.ModelAtomCount(static_cast<Z>(slot)) - static_cast<int32_t>(n - kept);
}

namespace {

using namespace std::string_view_literals;

bool NonBlank(std::string_view s) { return s.find_first_not_of(" \0"sv) != std::string_view::npos; }

void DeleteAtom(ModelRecord& r, ModelAtomPair& p, Z n, Z count) {
    const Z copies = std::max<Z>(r.MrAtomLayerD.cols(), 1);
    for (Z i = n; i + 1 <= count; ++i) {
        for (Z c = 1; c <= copies; ++c) {
            auto m3 = [&](auto& x) {
                if (c <= x.extent(3))
                    for (Z k = 1; k <= x.extent(1); ++k) x(k, i, c) = x(k, i + 1, c);
            };
            auto m2 = [&](auto& x) {
                if (c <= x.cols()) x(i, c) = x(i + 1, c);
            };
            auto mT = [&](TextTable& x) {
                if (c <= x.extent(2)) x.Set(i, c, std::string(x.Get(i + 1, c)));
            };
            m3(r.MrAtomLayer5);
            m2(r.MrAtomLayerA);
            m2(r.MrAtomLayerB);
            m3(r.MrAtomLayer6a);
            m2(r.MrAtomLayerD);
            m3(r.MrAtomLayer3c);
            m2(r.MrAtomLayerE);
            m3(r.MrAtomLayer6b);
            m2(r.MrAtomLayerF);
            mT(r.MrAtomText4c);
        }
        r.MrAtomA(i) = r.MrAtomA(i + 1);
        r.MrAtomB(i) = r.MrAtomB(i + 1);
        r.MrAtomLabel.Set(i, std::string(r.MrAtomLabel.Get(i + 1)));
        r.MrAtomC(i) = r.MrAtomC(i + 1);
        for (Z k = 1; k <= 4; ++k) r.MrAtom4a(k, i) = r.MrAtom4a(k, i + 1);
        r.MrAtomD(i) = r.MrAtomD(i + 1);
        for (Z k = 1; k <= 4; ++k) r.MrAtom4b(k, i) = r.MrAtom4b(k, i + 1);
        r.MrAtomE(i) = r.MrAtomE(i + 1);
        (void)p;
    }
}

} // namespace

void ModelArrayAccess(int32_t n, int32_t code, std::string_view label, int32_t species,
                      const std::array<float, 6>& values) {
    ZubiModelSet& z = ZubiModel;
    const int slot = CurrentModel;
    ModelRecord& r = z.Record(slot);
    int32_t& count = z.ModelAtomCount(static_cast<Z>(slot));
    const Z w = r.MrAtomA.size();
    const Z i = Extent(n);
    auto inRange = [&](Z k) { return k >= 1 && k <= w && HasCopy(r); };
    switch (code) {
    case 0: {
        if (!inRange(i)) return;
        if (NonBlank(label)) {
            r.MrAtomLabel.Set(i, label);
            if (i <= Atomi.AtLabelNumber.size()) r.MrAtomA(i) = Atomi.AtLabelNumber(i);
        }
        for (Z k = 1; k <= 3; ++k) r.MrAtomLayer5(k, i, 1) = values[k - 1];
        if (values[3] > 0.0001f) r.MrAtomLayer5(4, i, 1) = values[3];
        if (values[4] > 0.0001f) r.MrAtomLayer5(5, i, 1) = values[4];
        if (values[5] > 0.01f) r.MrAtomLayerB(i, 1) = values[5];
        const int32_t old = r.MrAtomLayerA(i, 1);
        const int32_t code4 = species * 10000 + std::abs(old) % 10000;
        r.MrAtomLayerA(i, 1) = old < 0 ? -code4 : code4;
        return;
    }
    case 1: {
        const Z c = Extent(count) + 1;
        if (!inRange(c)) return;
        count = static_cast<int32_t>(c);
        r.MrAtomB(c) = CurrentModelState.CurrentPlotStyle;
        if (i >= 1 && i <= Atomi.AtLabelNumber.size()) r.MrAtomA(c) = Atomi.AtLabelNumber(i);
        r.MrAtomLabel.Set(c, label);
        for (Z k = 1; k <= 5; ++k) r.MrAtomLayer5(k, c, 1) = values[k - 1];
        r.MrAtomLayerB(c, 1) = values[5];
        r.MrAtomLayerA(c, 1) = species * 10000;
        r.MrAtomLayerF(c, 1) = 0;
        const bool known = species >= 1 && species <= std::min(CrystalData.nSpecies, kMaxSpecies);
        r.MrAtomText4c.Set(c, 1, known ? std::string_view(CrystalData.speciesSymbol(species)) : "    ");
        return;
    }
    case 2:
        if (!inRange(i) || i > Extent(count)) return;
        DeleteAtom(r, z.Pair(slot), i, Extent(count));
        --count;
        return;
    case 3: {
        if (!inRange(i)) return;
        float v = values[5];
        if (static_cast<int32_t>(v) == 0) {
            v = 0.0f;
            if (r.MrAtomLayer6a(1, i, 1) > 0.0f)
                for (Z k = 1; k <= 6; ++k)
                    v += r.MrAtomLayer6a(k, i, 1) * CrystalData.betaEqFactors(static_cast<int>(k));
        }
        r.MrAtomLayerB(i, 1) = v;
        r.MrAtomLayerD(i, 1) = 2;
        for (Z k = 1; k <= 6; ++k) r.MrAtomLayer6a(k, i, 1) = 0.0f;
        return;
    }
    case 6:
        if (!inRange(i)) return;
        for (Z k = 1; k <= 3; ++k) r.MrAtomLayer5(k, i, 1) = values[k - 1];
        return;
    case 7:
        if (!inRange(i)) return;
        for (Z k = 1; k <= 6; ++k) r.MrAtomLayer6a(k, i, 1) = values[k - 1];
        return;
    case 100: {
        const AllocArray1<int32_t>& b = Atomi.AtBondList;
        if (b.size() < 1) return;
        const int32_t m = b(1);
        // A model without bonds keeps none (a negative count: none built).
        if (m < 0 || m > 9998) return;
        ConnectivitySet& c = Connectivity;
        AllocArray2<float>& t = c.Slot(slot).BondEntries;
        const Z nb = std::min<Z>({Extent(m), t.cols(), (b.size() - 1) / 3});
        c.ConnectivityCount(static_cast<Z>(slot)) = static_cast<int32_t>(nb);
        for (Z k = 1; k <= nb; ++k)
            for (Z j = 1; j <= 3; ++j) t(j, k) = static_cast<float>(b(3 * k - 2 + j));
        return;
    }
    case 200: {
        const Z m = std::min({Extent(count), w, Molcom.McColour.size()});
        for (Z k = 1; k <= m; ++k) r.MrAtomB(k) = Molcom.McColour(k);
        return;
    }
    default:
        return;
    }
}

} // namespace vek
