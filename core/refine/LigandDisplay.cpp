#include "core/refine/LigandDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/model/Display2D.h"
#include "core/peaks/SharedPeaks.h"
#include "core/util/MathHelpers.h"
#include "core/util/Plotting.h"
#include "core/util/RunFlags.h"

namespace vek {

namespace {

using Z = std::size_t;

Vec3f Fractional(const Vec3f& x) {
    return FractionalFromOrth() * x;
}

void PutAtom(int k, const Vec3f& frac, float height, float occupancy, int32_t species, float b, const std::string& name,
             const std::string& residue) {
    auto& A = Atomi;
    const Z kz = static_cast<Z>(k);
    A.AtPosition(1, kz) = frac(1);
    A.AtPosition(2, kz) = frac(2);
    A.AtPosition(3, kz) = frac(3);
    A.AtPosition(4, kz) = height;
    A.AtPosition(5, kz) = occupancy;
    A.AtCode(kz) = std::abs(species) * 10000;
    A.AtBiso(kz) = b;
    std::string n = name.substr(0, 4), r = residue.substr(0, 4);
    n.resize(4, ' ');
    r.resize(4, ' ');
    A.AtLabel.Set(kz, n + r);
}

float Radius(int32_t s) {
    s = std::abs(s);
    return s >= 1 && s <= CrystalData.nSpecies ? CrystalData.speciesCovRadius(s) : 0.0f;
}

} // namespace

int BuildLigandDisplayModel(const LigandSearchModel& host, const std::vector<LigandCopyAtom>& copy,
                            const std::vector<Vec3f>& positions) {
    auto& A = Atomi;
    const int nl = static_cast<int>(std::min(copy.size(), positions.size()));
    int nh = 0;
    for (const LigandHostAtom& h : host.Host)
        nh += h.Species > 0 ? 1 : 0;
    ClearStatusFlag(FlagModelAtoms);
    AtomCounts.AtomCount = std::max(nh + nl, 1);
    if (!A.Exists() || A.Columns() < nh + nl)
        AllocAtomi(-1);
    // The host atoms and their bonds by the interpretation, every peak free.
    int k = 0;
    for (const LigandHostAtom& h : host.Host)
        if (h.Species > 0)
            PutAtom(++k, Fractional(h.X), std::fabs(h.Height), std::fabs(h.Occupancy), h.Species, h.B, h.Name,
                    h.Residue);
    AtomCounts.AtomCount = k;
    PeakFixedFlag.assign(static_cast<Z>(k), 0);
    if (A.AtBondList.allocated())
        A.AtBondList(1) = -9999;
    if (k > 0)
        MainclOnCurrentModel(5, 2);
    const int hostCount = AtomCounts.AtomCount;
    // The copy after them, with its own bonds.
    if (!A.Exists() || A.Columns() < hostCount + nl) {
        AtomCounts.AtomCount = hostCount + nl;
        AllocAtomi(-1);
    }
    for (int j = 1; j <= nl; ++j) {
        const LigandCopyAtom& c = copy[static_cast<Z>(j - 1)];
        PutAtom(hostCount + j, Fractional(positions[static_cast<Z>(j - 1)]), 100.0f * std::abs(c.Species), 1.0f,
                c.Species, c.B, c.Name, c.Residue);
    }
    AtomCounts.AtomCount = hostCount + nl;
    if (A.AtBondList.allocated()) {
        int32_t nb = std::max(0, A.AtBondList(1));
        const int64_t capacity = A.BondWords() / 3;
        for (int i = 1; i <= nl; ++i)
            for (int j = i + 1; j <= nl; ++j) {
                const Vec3f d = positions[static_cast<Z>(i - 1)] - positions[static_cast<Z>(j - 1)];
                const float r = std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
                if (r >= Radius(copy[static_cast<Z>(i - 1)].Species) + Radius(copy[static_cast<Z>(j - 1)].Species) + 0.41f)
                    continue;
                if (nb >= capacity)
                    continue;
                ++nb;
                A.AtBondList(static_cast<Z>(3 * nb - 1)) = hostCount + i;
                A.AtBondList(static_cast<Z>(3 * nb)) = hostCount + j;
                A.AtBondList(static_cast<Z>(3 * nb + 1)) = 1;
            }
        A.AtBondList(1) = nb;
    }
    return hostCount;
}

int SetUpLigandDisplay(const LigandSearchModel& host, const std::vector<LigandCopyAtom>& copy,
                       const std::vector<Vec3f>& positions) {
    if (RunFlags.GuiUp != 1)
        return 0;
    const int hostCount = BuildLigandDisplayModel(host, copy, positions);
    ResetModelDisplay2D(Display2D.CurrentStyle, 0);
    DrawModel2D(1);
    PumpGuiEvents();
    return hostCount;
}

void ShowLigandPlacement(int hostCount, const std::vector<Vec3f>& positions, int a, const Vec3f& P) {
    if (RunFlags.GuiUp != 1)
        return;
    const int n = std::min<int>(static_cast<int>(positions.size()), AtomCounts.AtomCount - hostCount);
    for (int j = 1; j <= n; ++j) {
        const Vec3f x = Fractional(positions[static_cast<Z>(j - 1)] + P * static_cast<float>(a));
        for (int r = 1; r <= 3; ++r)
            Atomi.AtPosition(static_cast<Z>(r), static_cast<Z>(hostCount + j)) = x(r);
    }
    ResetModelDisplay2D(Display2D.CurrentStyle, 1);
    DrawModel2D(0);
    PumpGuiEvents();
}

} // namespace vek
