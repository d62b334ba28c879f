// The display list of the 2D display cut back to the asymmetric unit, or
// grown by the space-group operators and packed over one to three cells.
#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Molcom.h"
#include "core/data/SymmetryServices.h"
#include "core/model/Display2D.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"

namespace vek {

namespace {

constexpr const char* kTooManyAtoms = " The number of atoms exceeds the allowed maximum.";

Vec3f AtomFractional(int32_t i) {
    const auto k = static_cast<std::size_t>(i);
    return {Atomi.AtPosition(1, k), Atomi.AtPosition(2, k), Atomi.AtPosition(3, k)};
}

// Length in Å of a fractional vector.
float MetricLengthOf(const Vec3f& v) { return std::sqrt(std::max(0.0f, v.dot(CrystalData.metricG * v))); }

} // namespace

void ReduceIntoCell(Vec3f& x, std::array<int32_t, 3>& t) {
    for (int a = 1; a <= 3; ++a) {
        auto& ta = t[static_cast<std::size_t>(a - 1)];
        while (x(a) > 1.0f) {
            x(a) -= 1.0f;
            --ta;
        }
        while (x(a) < 0.0f) {
            x(a) += 1.0f;
            ++ta;
        }
    }
}

void ReduceIntoCellWithMargin(Vec3f& x, std::array<int32_t, 3>& t) {
    for (int a = 1; a <= 3; ++a) {
        const float m = Display2D.PackMargin[static_cast<std::size_t>(a - 1)];
        auto& ta = t[static_cast<std::size_t>(a - 1)];
        while (x(a) > 1.0f + m) {
            x(a) -= 1.0f;
            --ta;
        }
        while (x(a) < -m) {
            x(a) += 1.0f;
            ++ta;
        }
    }
}

void ClearSelection2D() {
    auto& d = Display2D;
    d.KeepLabelPositions = 0;
    if (d.DisplayAtomCount <= 0 || !Molcom.Exists()) return;
    Molcom.McColumn7.fill(Word4{});
    for (int32_t i = 1; i <= std::min(d.DisplayAtomCount, Molcom.MolcomCapacity); ++i) {
        const auto k = static_cast<std::size_t>(i);
        Molcom.McLabelAnchor(1, k) = Molcom.McPixel(1, k);
        Molcom.McLabelAnchor(2, k) = Molcom.McPixel(2, k);
    }
}

void ShowAsymmetricUnit2D(int32_t n) {
    auto& d = Display2D;
    if (!Molcom.Exists()) return;
    d.PackedDisplay = 0;
    n = std::clamp(n, 0, Molcom.MolcomCapacity - 17);
    // A copy that is shown makes its atom shown.
    for (int32_t k = n + 1; k <= std::min(d.DisplayAtomCount, Molcom.MolcomCapacity); ++k) {
        const float r = ItemRadius(k);
        const int32_t p = std::abs(Molcom.McParent(static_cast<std::size_t>(k)));
        if (r > 0 && p >= 1 && p <= n) Molcom.McRadius(static_cast<std::size_t>(p)) = r;
    }
    d.DisplayAtomCount = n;
    d.ItemSpecies.resize(static_cast<std::size_t>(n + 17), 0);
    const bool atoms = Atomi.Exists() && n <= Atomi.Columns();
    for (int32_t i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (atoms) {
            SetItemXYZ(i, DisplayOrthMatrix() * AtomFractional(i));
            Molcom.McLabel.Set(k, Atomi.AtLabel.Get(k));
        }
        Molcom.McParent(k) = i;
        Molcom.McSymmetry(k) = 1555;
    }
    Molcom.MolcomCount = n;
    if (d.DisplayKind == 2)
        for (std::size_t t = 0; t < d.TestModelXYZ.size() && t < d.TestModelFractional.size(); ++t)
            d.TestModelXYZ[t] = DisplayOrthMatrix() * d.TestModelFractional[t];
    d.BondCount = 0;
    AddCellCornerAtoms();
    d.ViewLimits = {kEmptyLimitLow, kEmptyLimitLow, kEmptyLimitHigh, kEmptyLimitHigh};
    TransformDisplayList2D(d.ViewRotation, 1);
    FitViewWindow2D();
    d.BondCount = std::min(d.AsymBondCount, Molcom.MolcomCapacity2);
    InitDrawingAtoms(2);
    for (int32_t b = 1; b <= d.BondCount; ++b)
        for (std::size_t r = 1; r <= 3; ++r)
            Molcom.McBonds(r, static_cast<std::size_t>(b)) = Molcom.McColumn9(r, static_cast<std::size_t>(b)).i();
}

void GrowAndPack2D(int32_t cellFlag, int32_t bondMode) {
    auto& d = Display2D;
    if (!Molcom.Exists() || !Atomi.Exists()) return;
    ClearSelection2D();
    const int32_t n0 = std::min(d.DisplayAtomCount, static_cast<int32_t>(Atomi.Columns()));
    const int32_t limit = Molcom.MolcomCapacity - std::max(d.ExtraPointCount, 8) - 9;
    if (n0 < 1 || n0 > limit) return;
    std::vector<Vec3f> pos;                      // fractional positions
    std::vector<std::array<int32_t, 3>> shift;   // whole-cell translations
    std::vector<int32_t> parent, op;
    for (int32_t i = 1; i <= n0; ++i) {
        PumpGuiEvents();
        Vec3f p = AtomFractional(i);
        if (cellFlag == 1) {
            int32_t match = 0;
            Vec3f image;
            ApplyOperator(1, p, image, match);
            p = image;
        }
        pos.push_back(p);
        shift.push_back({0, 0, 0});
        parent.push_back(i);
        op.push_back(1);
    }
    const auto duplicate = [&](const Vec3f& p) {
        for (const Vec3f& q : pos)
            if (MetricLengthOf(p - q) <= 0.1f) return true;
        return false;
    };
    bool full = false;
    // Symmetry images reduced into the cell.
    const int32_t ops = std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions);
    for (int32_t k = 1; k <= n0 && !full; ++k) {
        if (!(ItemRadius(k) > -10.0f)) continue;
        for (int32_t o = 1; o <= std::max(ops, 1) && !full; ++o) {
            Vec3f p;
            int32_t match = -1;
            ApplyOperator(o, pos[static_cast<std::size_t>(k - 1)], p, match);
            std::array<int32_t, 3> t{0, 0, 0};
            ReduceIntoCell(p, t);
            if (duplicate(p)) continue;
            const auto& tk = shift[static_cast<std::size_t>(k - 1)];
            pos.push_back(p);
            shift.push_back({tk[0] + t[0], tk[1] + t[1], tk[2] + t[2]});
            parent.push_back(k);
            op.push_back(o);
            if (static_cast<int32_t>(pos.size()) >= limit) {
                ShowMessage("Warning", kTooManyAtoms, 7);
                full = true;
            }
        }
    }
    // Whole cells and margins along a, b and c.
    for (int a = 0; a < 3 && !full; ++a) {
        const std::size_t n = pos.size();
        const int32_t cells = d.PackCells[static_cast<std::size_t>(a)];
        const float m = d.PackMargin[static_cast<std::size_t>(a)];
        const auto copy = [&](std::size_t j, int32_t s) {
            if (full) return;
            Vec3f p = pos[j];
            p(a + 1) += static_cast<float>(s);
            if (duplicate(p)) return;
            auto t = shift[j];
            t[static_cast<std::size_t>(a)] += s;
            pos.push_back(p);
            shift.push_back(t);
            parent.push_back(parent[j]);
            op.push_back(op[j]);
            if (static_cast<int32_t>(pos.size()) >= limit) {
                WriteListing(kTooManyAtoms);
                full = true;
            }
        };
        if (cells != 1)
            for (std::size_t j = 0; j < n; ++j) {
                if (cells == 3) copy(j, -1);
                copy(j, 1);
            }
        for (std::size_t j = 0; j < n; ++j) {
            const float c = pos[j](a + 1);
            if (c >= 0 && c < m) copy(j, cells == 2 || cells == 3 ? 2 : 1);
            if (c > 1 - m && c <= 1) copy(j, cells == 3 ? -2 : -1);
        }
    }
    // Finishing: parents' attributes, Cartesian positions, symmetry codes.
    const auto count = static_cast<int32_t>(pos.size());
    d.DisplayAtomCount = count;
    d.ItemSpecies.resize(static_cast<std::size_t>(count + 17), 0);
    d.DisplayFractional.assign(pos.begin(), pos.end());
    for (int32_t k = count; k >= 1; --k) {
        const auto kk = static_cast<std::size_t>(k);
        const auto p = static_cast<std::size_t>(std::abs(parent[kk - 1]));
        Molcom.McParent(kk) = static_cast<int32_t>(p);
        if (kk != p) {
            Molcom.McLabel.Set(kk, Molcom.McLabel.Get(p));
            d.ItemSpecies[kk - 1] = d.ItemSpecies[p - 1];
            Molcom.McColour(kk) = Molcom.McColour(p);
            Molcom.McColumn11(kk) = Molcom.McColumn11(p);
            Molcom.McRadius(kk) = Molcom.McRadius(p);
            Molcom.McColumn13(kk) = Molcom.McColumn13(p);
            Molcom.McLabelShown(kk) = 1;
        }
        SetItemXYZ(k, DisplayOrthMatrix() * pos[kk - 1]);
        const auto& t = shift[kk - 1];
        Molcom.McSymmetry(kk) = op[kk - 1] * 1000 + 100 * t[0] + 10 * t[1] + t[2] + 555;
    }
    Molcom.MolcomCount = count;
    d.PackedDisplay = count > n0 ? 1 : d.PackedDisplay;
    d.BondCount = 0;
    AddCellCornerAtoms();
    d.ViewLimits = {kEmptyLimitLow, kEmptyLimitLow, kEmptyLimitHigh, kEmptyLimitHigh};
    TransformDisplayList2D(d.ViewRotation, 1);
    FitViewWindow2D();
    InitDrawingWithBonds(bondMode == 0 ? 2 : 3);
    d.ViewLimits = {kEmptyLimitLow, kEmptyLimitLow, kEmptyLimitHigh, kEmptyLimitHigh};
}

} // namespace vek
