#include "core/density/SkeletonMapControl.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/ElementTyping.h"
#include "core/density/PlanarRings.h"
#include "core/maps/AtomDensityMap.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapStatistics.h"
#include "core/maps/PeakSearch.h"
#include "core/maps/Skeleton.h"
#include "core/phasing/PhaseError.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

int32_t Atoms() {
    return Atomi.Exists() ? std::clamp<int32_t>(AtomCounts.AtomCount, 0, static_cast<int32_t>(Atomi.Columns())) : 0;
}

// Fractional coordinates of a Cartesian point of the skeleton's frame.
Vec3f ToFractional(const Vec3f& r) {
    const Mat3f& a = CrystalData.recipBasis;
    return {a(1, 1) * r(1) + a(2, 1) * r(2) + a(3, 1) * r(3), a(1, 2) * r(1) + a(2, 2) * r(2) + a(3, 2) * r(3),
            a(1, 3) * r(1) + a(2, 3) * r(2) + a(3, 3) * r(3)};
}

// One atom of the model: position, height and site factor, B, species.
struct ModelAtom {
    std::array<float, 5> row{};
    float b = 0;
    int32_t code = 0;
};

ModelAtom Take(int32_t j) {
    ModelAtom a;
    for (std::size_t c = 0; c < 5; ++c) a.row[c] = Atomi.AtPosition(c + 1, U(j));
    a.b = Atomi.AtBiso(U(j));
    a.code = Atomi.AtCode(U(j));
    return a;
}

void Put(int32_t j, const ModelAtom& a) {
    for (std::size_t c = 0; c < 5; ++c) Atomi.AtPosition(c + 1, U(j)) = a.row[c];
    Atomi.AtBiso(U(j)) = a.b;
    Atomi.AtCode(U(j)) = a.code;
}

// The peaks of the current map, `wanted` of them asked for; their number.
int32_t SearchPeaks(int32_t wanted, int32_t nSkeleton) {
    AtomCounts.AtomCount = wanted;
    FourierSetup.PeakCountTable[0] = static_cast<float>(wanted);
    PeakSearchSettings.RecycleCycle = 0;
    int32_t scratch = 0, result = 0;
    SearchMapPeaks(-1, 1, scratch, result);
    const int32_t found = result == 0 ? Atoms() : 0;
    AtomCounts.AtomCount = found;
    WriteListing(ListWrite({"controllo", found, nSkeleton}));
    return found;
}

} // namespace

int32_t ThinSkeletonPoints(std::vector<Vec3f>& points, std::vector<float>& weights) {
    const auto n = static_cast<int32_t>(std::min(points.size(), weights.size()));
    int32_t dropped = 0;
    for (int32_t i = 1; i <= n - 1; ++i) {
        if (weights[U(i - 1)] < 0.01f) continue;
        for (int32_t j = i + 1; j <= std::min(i + 10, n); ++j) {
            if (weights[U(j - 1)] < 0.01f) continue;
            const Vec3f d = points[U(i - 1)] - points[U(j - 1)];
            if (std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3)) < 1.0f) {
                weights[U(j - 1)] = 0.0f;
                ++dropped;
            }
        }
    }
    if (dropped > 0) {
        std::vector<Vec3f> kept;
        std::vector<float> keptWeights;
        for (int32_t i = 1; i <= n; ++i)
            if (weights[U(i - 1)] > 0.01f) {
                kept.push_back(points[U(i - 1)]);
                keptWeights.push_back(weights[U(i - 1)]);
            }
        points = std::move(kept);
        weights = std::move(keptWeights);
    }
    return dropped;
}

int32_t FilterPeaksBySkeleton(const std::vector<Vec3f>& skeleton, float t) {
    std::vector<Vec3f> fractional;
    fractional.reserve(skeleton.size());
    for (const Vec3f& s : skeleton) fractional.push_back(ToFractional(s));
    const int32_t n = Atoms();
    int32_t kept = 0;
    for (int32_t j = 1; j <= n; ++j) {
        const Vec3f p{Atomi.AtPosition(1, U(j)), Atomi.AtPosition(2, U(j)), Atomi.AtPosition(3, U(j))};
        float d = 9999.0f;
        Vec3f diff;
        for (const Vec3f& s : fractional) d = std::min(d, SymmetricDistance(p, s, diff));
        if (d > t) continue;
        ++kept;
        if (kept != j) Put(kept, Take(j));
    }
    const int32_t dropped = n - kept;
    WriteListing(ListWrite({"icont", dropped}));
    AtomCounts.AtomCount = kept;
    return dropped;
}

int32_t SkeletonMapControl() {
    Grid3& box = Mappa.MapCurrent;
    const auto& g = MapGrids.MapGrid;
    if (!box.allocated() || box.size() != static_cast<std::size_t>(g[0]) * U(g[1]) * U(g[2])) {
        WriteListing(" Skeleton-guided peaks: the current map is not set up");
        return -1;
    }
    auto& R = Riflessi;
    const int32_t nr = std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(R.phase2.size()));
    if (nr > 0) {
        float err = 0, werr = 0;
        int count = 0;
        std::array<float, 4> shift{};
        PhaseErrorStatistics(&R.hkl(1, 1), &R.phaseCode(1), &R.phaseCurrent(1), &R.phase2(1), nr, 1, 0, &R.phaseWeight(1),
                             err, werr, count, shift);
        WriteListing(ListWrite({"prima", err, werr}));
    }
    if (!Mappa.MapSecond.allocated() || Mappa.MapSecond.size() != box.size()) {
        if (Mappa.MapSecond.allocated()) Mappa.MapSecond.Release();
        Mappa.MapSecond.Allocate(box.extent(1), box.extent(2), box.extent(3));
    }
    std::copy(box.data(), box.data() + box.size(), Mappa.MapSecond.data());
    // The skeleton of the map, its close points thinned.
    if (SkeletoniseMap(box.data()) != 0) {
        WriteListing(" Skeleton-guided peaks: no skeleton of the map");
        return -1;
    }
    std::vector<Vec3f> skeleton = Bones.Point;
    std::vector<float> weights;
    for (int32_t c : Bones.Class) weights.push_back(static_cast<float>(c));
    WriteListing(ListWrite({"controllo skeleton", static_cast<int32_t>(skeleton.size())}));
    if (ThinSkeletonPoints(skeleton, weights) > 0)
        WriteListing(ListWrite({"controllo skeleton fine", static_cast<int32_t>(skeleton.size())}));
    const auto ns = static_cast<int32_t>(skeleton.size());
    float lo = 0, hi = 0, mean = 0, sigmaObs = 0;
    MapStatisticsByFlag(0, g[0], g[1], g[2], lo, hi, mean, sigmaObs, box.data());
    WriteListing(FortranWrite("(A,4F15.3)", {std::string("mappa def     "), hi, lo, mean, sigmaObs}));
    // The peaks of the map on the skeleton, all of species 1.
    AllocAtomi(1);
    if (!Atomi.Exists() || !Atomi.AtBiso.allocated()) {
        WriteListing(" Skeleton-guided peaks: no atom arrays");
        return -1;
    }
    SetUpSymmetryTables();
    const auto capacity = static_cast<int32_t>(Atomi.Columns());
    const float bW = ReflectionCounts.WilsonB;
    SearchPeaks(std::min(static_cast<int32_t>(ImportState.AtomsPerAsu), capacity), ns);
    int32_t r1 = FilterPeaksBySkeleton(skeleton, 1.0f);
    int32_t n = Atoms();
    for (int32_t j = 1; j <= n; ++j) {
        Atomi.AtCode(U(j)) = 10000;
        Atomi.AtBiso(U(j)) = bW;
    }
    SpeciesCounts.Reset();
    SpeciesCounts.count[0] = n;
    MapFromModelAtoms(n, box.data());
    for (int cycle = 1; cycle <= 10; ++cycle) {
        AssignSpeciesByDifference(sigmaObs);
        // The difference between the observed map and the scaled model map.
        float mlo = 0, mhi = 0, mmean = 0, msigma = 0;
        MapStatisticsByFlag(0, g[0], g[1], g[2], mlo, mhi, mmean, msigma, box.data());
        // A model without atoms has a flat map: the observed map stays.
        const float factor = msigma > 0.0f ? sigmaObs / msigma : 0.0f;
        for (std::size_t p = 0; p < box.size(); ++p)
            box.data()[p] = Mappa.MapSecond.data()[p] - (box.data()[p] - mmean) * factor;
        const int32_t saved = Atoms();
        std::vector<ModelAtom> kept;
        for (int32_t j = 1; j <= saved; ++j) kept.push_back(Take(j));
        const int32_t room = capacity - r1 - saved;
        WriteListing(ListWrite({"occhio", capacity, saved, r1, room}));
        if (room <= 20) {
            MapFromModelAtoms(saved, box.data());
            break;
        }
        SearchPeaks(room, ns);
        FilterPeaksBySkeleton(skeleton, 3.0f);
        const int32_t m = std::min(Atoms(), capacity - saved);
        for (int32_t j = 1; j <= m; ++j) {
            Atomi.AtCode(U(j)) = 10000;
            Atomi.AtBiso(U(j)) = bW;
        }
        SpeciesCounts.count[0] += m;
        for (int32_t j = 1; j <= saved; ++j) Put(m + j, kept[U(j - 1)]);
        n = m + saved;
        AtomCounts.AtomCount = n;
        MapFromModelAtoms(n, box.data());
        r1 = 0;
    }
    return DetectPlanarRings();
}

} // namespace vek
