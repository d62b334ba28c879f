#include "core/gui_bridge/SymmetryBuildEntries.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/data/SymmetryServices.h"
#include "core/gui_bridge/ViewPan.h"
#include "core/model/Display2D.h"
#include "core/refine/GhostAtoms.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"
#include "core/viewer/ViewerFileServices.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vek {

AidedBuildBlock AidedBuild;

namespace {

void Redraw() {
    if (!Refresh2DModel()) DrawModel2D(0);
}

int32_t AsymmetricCount() {
    const int32_t n = Display2D.AsymAtomCount > 0 ? Display2D.AsymAtomCount : AtomCounts.AtomCount;
    return std::clamp(n, 0, Molcom.Exists() ? Molcom.MolcomCapacity - 17 : 0);
}

Vec3f Fractional(int32_t i) {
    const auto k = static_cast<std::size_t>(i);
    return Vec3f(Atomi.AtPosition(1, k), Atomi.AtPosition(2, k), Atomi.AtPosition(3, k));
}

float MetricLength(const Vec3f& v) { return std::sqrt(std::max(0.0f, v.dot(CrystalData.metricG * v))); }

bool HasSpecies(int32_t i) {
    if (ItemSpeciesOf(i) > 0) return true;
    return Atomi.AtCode.allocated() && static_cast<std::size_t>(i) <= Atomi.AtCode.size() &&
           std::abs(Atomi.AtCode(static_cast<std::size_t>(i))) >= 10000;
}

void ShowAsymmetricUnitAndRedraw(int32_t n) {
    ShowAsymmetricUnit2D(n);
    AidedBuild.SymmetryState = 0;
    FitViewWindow2D();
    Redraw();
}

} // namespace

void AutomaticSymmetry2D() {
    int32_t answer = 0;
    CheckGhostAtoms(answer);
    const int32_t n = AsymmetricCount();
    if (n < 1) return;
    GrowAndPack2D(0, 0);
    AidedBuild.SymmetryState = Display2D.DisplayAtomCount > n ? 1 : 0;
    FitViewWindow2D();
    Redraw();
}

int32_t ResetAidedBuild2D() {
    const int32_t n = AsymmetricCount();
    if (Molcom.Exists()) ShowAsymmetricUnitAndRedraw(n);
    AidedBuild.SymmetryState = 0;
    return std::max(SymmetryData.generalPositionCount, 1);
}

void ShowAsymmetricUnitOnly() {
    AidedBuild.Codes.clear();
    if (Molcom.Exists()) ShowAsymmetricUnitAndRedraw(AsymmetricCount());
    AidedBuild.SymmetryState = 0;
}

void ApplySymmetryCode(int32_t& code) {
    auto& L = AidedBuild.Codes;
    if (code < 0) {
        const int32_t p = -code;
        if (p >= 1 && static_cast<std::size_t>(p) <= L.size()) L.erase(L.begin() + (p - 1));
        code = p;
    } else {
        L.push_back(code);
    }
    auto& d = Display2D;
    if (!Molcom.Exists() || !Atomi.Exists()) return;
    const int32_t n0 = std::min(AsymmetricCount(), static_cast<int32_t>(Atomi.Columns()));
    if (n0 < 1) return;
    const int32_t limit = Molcom.MolcomCapacity - std::max(d.ExtraPointCount, 8) - 9;
    ShowAsymmetricUnit2D(n0);
    std::vector<Vec3f> pos;
    std::vector<int32_t> parent, symmetry;
    for (int32_t i = 1; i <= n0; ++i) {
        pos.push_back(Fractional(i));
        parent.push_back(i);
        symmetry.push_back(1555);
    }
    bool full = false;
    for (const int32_t c : L) {
        const int32_t op = c / 1000;
        const Vec3f t(static_cast<float>(c / 100 % 10 - 5), static_cast<float>(c / 10 % 10 - 5), static_cast<float>(c % 10 - 5));
        for (int32_t i = 1; i <= n0 && !full; ++i) {
            if (!HasSpecies(i) || !(ItemRadius(i) > -10.0f)) continue;
            Vec3f image;
            int32_t match = -1;
            ApplyOperator(op, Fractional(i), image, match);
            image = Vec3f(image(1) + t(1), image(2) + t(2), image(3) + t(3));
            const bool near = std::any_of(pos.begin(), pos.end(), [&](const Vec3f& q) { return MetricLength(image - q) <= 0.1f; });
            if (near) continue;
            pos.push_back(image);
            parent.push_back(i);
            symmetry.push_back(c);
            if (static_cast<int32_t>(pos.size()) >= limit) {
                ShowMessage("Warning", " The number of atoms exceeds the allowed maximum.", 7);
                full = true;
            }
        }
    }
    const auto count = static_cast<int32_t>(pos.size());
    d.DisplayAtomCount = count;
    d.ItemSpecies.resize(static_cast<std::size_t>(count + 17), 0);
    d.DisplayFractional.assign(pos.begin(), pos.end());
    for (int32_t k = n0 + 1; k <= count; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const auto p = static_cast<std::size_t>(parent[kk - 1]);
        Molcom.McParent(kk) = static_cast<int32_t>(p);
        Molcom.McLabel.Set(kk, Molcom.McLabel.Get(p));
        d.ItemSpecies[kk - 1] = d.ItemSpecies[p - 1];
        Molcom.McColour(kk) = Molcom.McColour(p);
        Molcom.McColumn11(kk) = Molcom.McColumn11(p);
        Molcom.McRadius(kk) = Molcom.McRadius(p);
        Molcom.McColumn13(kk) = Molcom.McColumn13(p);
        Molcom.McLabelShown(kk) = 1;
        Molcom.McSymmetry(kk) = symmetry[kk - 1];
        SetItemXYZ(k, DisplayOrthMatrix() * pos[kk - 1]);
    }
    Molcom.MolcomCount = count;
    AidedBuild.SymmetryState = count > n0 ? 1 : 0;
    d.BondCount = 0;
    AddCellCornerAtoms();
    d.ViewLimits = {kEmptyLimitLow, kEmptyLimitLow, kEmptyLimitHigh, kEmptyLimitHigh};
    TransformDisplayList2D(d.ViewRotation, 1);
    FitViewWindow2D();
    InitDrawingWithBonds(3);
    d.ViewLimits = {kEmptyLimitLow, kEmptyLimitLow, kEmptyLimitHigh, kEmptyLimitHigh};
    Redraw();
}

std::string AidedBuildOperatorText(int32_t k) { return std::string(Trimmed(SymmetryOperatorText(k, 30))); }

} // namespace vek
