// Whole atom arrays and the shared model arrays.
#include "core/model/AtomArrays.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/model/ImportServices.h"
#include "core/model/SymmetryImages.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>

namespace vek {

void TransformAtoms(AtomArray& atoms, const Mat3f& m) {
    for (AtomRecord& a : atoms) SetPosition(a, m * PositionOf(a));
}

void ApplyMatrixToAtoms(AtomArray& atoms, const Mat3f& m) { TransformAtoms(atoms, m); }

void ShiftAtoms(AtomArray& atoms, const Vec3f& v) {
    for (AtomRecord& a : atoms) SetPosition(a, PositionOf(a) + v);
}

AtomRecord TransformedAtom(const AtomRecord& atom, const Mat3f& m) {
    AtomRecord r = atom;
    SetPosition(r, m * PositionOf(atom));
    return r;
}

AtomRecord AtomToFractional(const AtomRecord& atom) { return TransformedAtom(atom, ModelCellMatrices.Frac); }

AtomRecord AtomAtOffset(const Vec3f& p, const Vec3f& v) {
    AtomRecord r;
    SetPosition(r, p + v);
    return r;
}

bool SamePosition(const Vec3f& p, const Vec3f& q) {
    constexpr float kUnit = 1.1920929e-7f;
    for (int k = 1; k <= 3; ++k)
        if (std::fabs(p(k) - q(k)) > kUnit) return false;
    return true;
}

void PackAtomArray(AtomArray& atoms, const AtomColumns& c) {
    const std::size_t n = c.Coordinates ? c.Coordinates->size() : 0;
    ResizeAtomArray(atoms, static_cast<int>(n));
    auto has = [&](const auto* col, std::size_t i) { return col && i < col->size(); };
    for (std::size_t i = 0; i < n; ++i) {
        AtomRecord& a = atoms[i];
        SetPosition(a, (*c.Coordinates)[i]);
        if (has(c.Biso, i)) a.Biso = (*c.Biso)[i];
        if (has(c.Uaniso, i)) a.Uaniso = (*c.Uaniso)[i];
        if (has(c.SiteFactor, i)) a.SiteFactor = (*c.SiteFactor)[i];
        if (has(c.Occupancy, i)) a.Occupancy = (*c.Occupancy)[i];
        if (has(c.SpeciesCode, i)) a.SpeciesCode = (*c.SpeciesCode)[i];
        if (has(c.ZCode, i)) a.ZCode = (*c.ZCode)[i];
        if (has(c.Label, i)) a.Label = Padded((*c.Label)[i], 16);
    }
}

int UnpackAtomArray(const AtomArray& atoms) {
    auto& A = Atomi;
    const int32_t n = AtomCounts.AtomCount;
    if (n <= 0 || !A.Exists()) return 0;
    const int32_t m = static_cast<int32_t>(std::min<int64_t>({static_cast<int64_t>(n), static_cast<int64_t>(atoms.size()), A.Columns()}));
    for (int32_t i = 1; i <= m; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const AtomRecord& r = atoms[k - 1];
        A.AtPosition(1, k) = r.X;
        A.AtPosition(2, k) = r.Y;
        A.AtPosition(3, k) = r.Z;
        A.AtPosition(4, k) = r.ZCode;
        A.AtPosition(5, k) = r.SiteFactor;
        A.AtCode(k) = r.SpeciesCode;
        if (A.AtOccupancy.allocated()) A.AtOccupancy(k) = r.Occupancy;
        A.AtBiso(k) = r.Biso;
        A.AtLabel.Set(k, Padded(r.Label, 16));
        // The hydrogen fields travel with the record (none for a new atom).
        if (A.AtColumn26.allocated() && k <= A.AtColumn26.size()) A.AtColumn26(k).bits = r.Spare[0];
    }
    return m;
}

int LoadAtomsIntoSharedArrays(AtomArray& atoms, bool setDefaultB, bool resetOccupancy) {
    SetSiteMultiplicity(atoms, false);
    for (AtomRecord& a : atoms) {
        if (resetOccupancy) a.Occupancy = 1.0f;
        if (setDefaultB) SetDefaultBfactor(a);
    }
    AtomCounts.AtomCount = static_cast<int32_t>(atoms.size());
    for (AtomRecord& a : atoms) SetAtomicNumberCode(a);
    NumberAtomLabels(atoms);
    UnpackAtomArray(atoms);
    return static_cast<int>(atoms.size());
}

void NumberAtomLabels(AtomArray& atoms) {
    std::vector<int32_t> counter;
    for (AtomRecord& a : atoms) {
        const auto s = static_cast<std::size_t>(SpeciesOf(a));
        if (counter.size() <= s) counter.resize(s + 1, 0);
        const int32_t k = ++counter[s];
        std::string symbol = "Q";
        if (s >= 1 && s <= static_cast<std::size_t>(kMaxSpecies))
            symbol = std::string(Trimmed(CrystalData.speciesSymbol(static_cast<int>(s))));
        a.Label = Padded(symbol + std::to_string(k), 16);
    }
}

void AppendOneAtom(AtomArray& atoms, const AtomRecord& atom, BondArray* bonds, const BondArray* newBonds) {
    ResizeAtomArray(atoms, static_cast<int>(atoms.size()) + 1);
    atoms.back() = atom;
    if (bonds && newBonds) AppendBonds(*bonds, *newBonds);
}

void MergeTripleLists(IconnTable& out, const IconnTable& a, const IconnTable& b, int32_t offset) {
    const int32_t ka = std::max(0, IconnCount(a)), kb = std::max(0, IconnCount(b));
    IconnTable merged;
    ResizeIntegerArray(merged, 3 * (ka + kb) + 1);
    merged[0] = ka + kb;
    std::size_t w = 1;
    for (int32_t k = 0; k < ka && static_cast<std::size_t>(3 * k + 3) < a.size(); ++k)
        for (std::size_t e = 1; e <= 3; ++e) merged[w++] = a[static_cast<std::size_t>(3 * k) + e];
    for (int32_t k = 0; k < kb && static_cast<std::size_t>(3 * k + 3) < b.size(); ++k) {
        merged[w++] = b[static_cast<std::size_t>(3 * k) + 1] + offset;
        merged[w++] = b[static_cast<std::size_t>(3 * k) + 2] + offset;
        merged[w++] = b[static_cast<std::size_t>(3 * k) + 3];
    }
    out = merged;
}

} // namespace vek
