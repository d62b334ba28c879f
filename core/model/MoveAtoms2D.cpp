// The Move Atoms tool of the 2D display.
#include "core/model/MoveAtoms2D.h"

#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/Connectivity.h"
#include "core/model/Display2D.h"
#include "core/model/GroupToReference.h"
#include "core/model/ModelRecords.h"
#include "core/util/Messages.h"

#include <algorithm>
#include <cmath>

namespace vek {

MoveAtomsServicesBlock MoveAtomsServices;

namespace {

using Z = std::size_t;

constexpr int32_t kMaxPicks = 1000;

// The polygon's vertices up to the first negative x (at most 99), each
// repeat of the vertex before it dropped, the heights of any two vertices
// (the closing repeat of the first left out) moved at least 3 pixels apart
// by lowering the later one.
void PreparedPolygon(std::vector<int32_t>& x, std::vector<int32_t>& y) {
    const auto& d = Display2D;
    x.clear();
    y.clear();
    const std::size_t n = std::min(d.PolygonX.size(), d.PolygonY.size());
    for (std::size_t k = 0; k < n && k < 99 && d.PolygonX[k] >= 0; ++k) {
        if (!x.empty() && x.back() == d.PolygonX[k] && y.back() == d.PolygonY[k]) continue;
        x.push_back(d.PolygonX[k]);
        y.push_back(d.PolygonY[k]);
    }
    std::size_t m = x.size();
    if (m >= 2 && x.back() == x.front() && y.back() == y.front()) --m;
    for (int pass = 0; pass < 100000; ++pass) {
        bool changed = false;
        for (std::size_t i = 0; i < m; ++i)
            for (std::size_t j = i + 1; j < m; ++j)
                if (std::abs(y[i] - y[j]) < 3) {
                    --y[j];
                    changed = true;
                }
        if (!changed) break;
    }
}

// Entries 2 onward of the selection list: the atoms inside the polygon.
void CollectInside() {
    auto& d = Display2D;
    if (d.SelectionList.empty()) d.SelectionList.push_back(0);
    d.SelectionList.resize(1);
    d.SelectionCount = 1;
    std::vector<int32_t> x, y;
    PreparedPolygon(x, y);
    if (x.size() < 3 || !Molcom.Exists()) return;
    for (int32_t i = 1; i <= std::min(d.DisplayAtomCount, Molcom.MolcomCapacity); ++i) {
        const Z k = Z(i);
        if (Molcom.McRadius(k) <= -10.0f) continue;
        const int32_t px = Molcom.McPixel(1, k), py = Molcom.McPixel(2, k);
        if (!FindPointInPolygon2D(x, y, px, py) && !FindPointInPolygon2D(x, y, px, py - 1)) continue;
        if (d.SelectionCount >= kMaxPicks) break;
        d.SelectionList.push_back(i);
        ++d.SelectionCount;
    }
}

} // namespace

bool FindPointInPolygon2D(const std::vector<int32_t>& px, const std::vector<int32_t>& py, int32_t x, int32_t y) {
    const std::size_t n = std::min(px.size(), py.size());
    bool inside = false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = px[i], yi = py[i], xj = px[j], yj = py[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

void MoveAtomsToReference(int32_t& mode) {
    auto& d = Display2D;
    CollectInside();
    if (mode == 1) {
        if (d.SelectionCount <= 1) mode = -7;
        return;
    }
    mode = 0;
    const int32_t n = AtomCounts.AtomCount;
    const int32_t reference = d.SelectionList.empty() ? 0 : d.SelectionList[0];
    std::vector<int32_t> group;
    for (std::size_t k = 1; k < d.SelectionList.size(); ++k)
        if (d.SelectionList[k] >= 1 && d.SelectionList[k] <= n) group.push_back(d.SelectionList[k]);
    if (reference < 1 || reference > n || group.empty()) return;
    AtomArray atoms;
    BondArray bonds;
    PackSharedAtoms(atoms);
    PackSharedBonds(bonds);
    int32_t op = 1;
    std::array<int32_t, 3> t{};
    MoveGroupToReference(atoms, group, PositionOf(atoms, reference), op, t);
    // The bonds between the group and the rest lose their kind.
    auto moved = [&](int32_t a) { return std::find(group.begin(), group.end(), a) != group.end(); };
    for (BondRecord& b : bonds)
        if (b.Flag != -1 && moved(b.Atom1) != moved(b.Atom2)) b.Flag = 0;
    ShowStatus("Computing connectivity. Please wait...");
    if (MoveAtomsServices.RecomputeConnectivity) {
        UnpackAtomsToShared(atoms, &bonds);
        MoveAtomsServices.RecomputeConnectivity();
    } else {
        FindBonds(atoms, &bonds, CurrentCellRecord());
        UnpackAtomsToShared(atoms, &bonds);
    }
    // The model record.
    for (int32_t i = 1; i <= AtomCounts.AtomCount; ++i) {
        const Z k = Z(i);
        const int32_t species = std::abs(Atomi.AtCode(k) / 10000);
        if (species < 1) continue;
        const float occupancy = Atomi.AtOccupancy.allocated() ? Atomi.AtOccupancy(k) : 1.0f;
        ModelArrayAccess(i, 0, Atomi.AtLabel.Get(k), species,
                         {Atomi.AtPosition(1, k), Atomi.AtPosition(2, k), Atomi.AtPosition(3, k), occupancy,
                          Atomi.AtPosition(5, k), Atomi.AtBiso(k)});
        if (Atomi.AtThermalKind.allocated() && Atomi.AtThermalKind(k) == 1)
            ModelArrayAccess(i, 7, "", species,
                             {Atomi.AtAniso(1, k), Atomi.AtAniso(2, k), Atomi.AtAniso(3, k), Atomi.AtAniso(4, k),
                              Atomi.AtAniso(5, k), Atomi.AtAniso(6, k)});
    }
    ModelArrayAccess(0, 100, "", 0, {});
    if (d.Display2DOn) InitDrawingAtoms(1);
    d.ViewLimits = {kEmptyLimitLow, kEmptyLimitLow, kEmptyLimitHigh, kEmptyLimitHigh};
    ClearStatus();
}

} // namespace vek
