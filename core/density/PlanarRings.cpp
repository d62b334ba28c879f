// Planar atoms and rings of a peak model, and the distance spread of a
// point to the current model.
#include "core/density/PlanarRings.h"

#include "core/data/Maps.h"
#include "core/maps/AtomDensityMap.h"
#include "core/maps/Ccp4Maps.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/crystal/CrystalData.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/ZubiModel.h"
#include "core/phasing/ReferenceStructure.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

PlanarRingsBlock PlanarRings;

namespace {

constexpr int kListing = 6;
constexpr float kNeighbourDistance = 3.0f;
// Site factor l2/l1 of an atom whose neighbours lie exactly in a plane.
constexpr float kFlatPlaneRatio = 1.0e6f;

Vec3f AtomPosition(int64_t i) {
    return Vec3f{Atomi.AtPosition(1, i), Atomi.AtPosition(2, i), Atomi.AtPosition(3, i)};
}

// Eigenvalues of the symmetric s in increasing order, and the eigenvector
// of the smallest.
void SortedEigen(Mat3f s, float lambda[3], Vec3f& smallest) {
    Vec3f d;
    Mat3f v;
    int ok = 0;
    JacobiEigen3(s, d, v, ok);
    int order[3] = {1, 2, 3};
    std::stable_sort(order, order + 3, [&](int a, int b) { return d(a) < d(b); });
    for (int k = 0; k < 3; ++k) lambda[k] = d(order[k]);
    smallest = Vec3f{v(1, order[0]), v(2, order[0]), v(3, order[0])};
}

} // namespace

float SymmetricDistance(const Vec3f& p, const Vec3f& q, Vec3f& diff) {
    const auto& S = SymmetryData;
    float best = 999.0f;
    diff = Vec3f{0, 0, 0};
    const int centrings = std::max(1, S.latticePointCount);
    const int ops = std::max(1, S.opCount);
    for (int m = 1; m <= centrings; ++m)
        for (int sign = 1; sign >= -1; sign -= 2) {
            if (sign == -1 && S.centro != 1) continue;
            for (int n = 1; n <= ops; ++n) {
                const Vec3f image = S.opCount < 1 ? q : ApplySymmetry(q, n, static_cast<float>(sign), m);
                Vec3f v;
                const float d = ShortestDistance(p, image, v);
                if (d < best) {
                    best = d;
                    diff = v;
                }
            }
        }
    return best;
}

int32_t DetectPlanarRings() {
    if (!Atomi.Exists()) {
        WriteListing(" Planar rings: no atom list");
        return -1;
    }
    const int64_t slots = Atomi.Columns();
    const int64_t n = std::min<int64_t>(std::max(0, AtomCounts.AtomCount), slots);
    CompareWithReferenceStructure(2, ReflectionCounts.nrefl);

    PlanarRings.PlanarFlag.assign(static_cast<std::size_t>(slots), 0.0f);
    PlanarRings.PlaneNormal.assign(static_cast<std::size_t>(slots), Vec3f{0, 0, 0});
    const Mat3f& orth = CrystalData.orthMatrixAX;

    for (int64_t i = 1; i <= n; ++i) {
        Mat3f scatter;
        Vec3f sum{0, 0, 0};
        int neighbours = 0;
        const Vec3f pi = AtomPosition(i);
        for (int64_t j = 1; j <= n; ++j) {
            if (j == i) continue;
            Vec3f diff;
            const float d = SymmetricDistance(pi, AtomPosition(j), diff);
            if (d >= kNeighbourDistance) continue;
            const Vec3f v = orth * diff;
            for (int r = 1; r <= 3; ++r)
                for (int c = 1; c <= 3; ++c) scatter(r, c) += v(r) * v(c);
            sum = sum + v;
            ++neighbours;
        }
        if (neighbours < 4) continue;
        float lambda[3];
        Vec3f normal;
        SortedEigen(scatter, lambda, normal);
        // Neighbours on one line (l2 = 0) span no plane.
        const float p1 = lambda[1] > 0.0f ? 100.0f * lambda[0] / lambda[1] : 100.0f;
        const float p2 = lambda[2] > 0.0f ? 100.0f * lambda[1] / lambda[2] : 0.0f;
        const float c = std::sqrt(sum(1) * sum(1) + sum(2) * sum(2) + sum(3) * sum(3)) / static_cast<float>(neighbours);
        WriteFormatted(kListing, "('volum ',2I5,6F13.2)",
                       {static_cast<long long>(i), neighbours, lambda[0], lambda[1], lambda[2], p1, p2, c});
        if (p1 < 10.0f) {
            const auto k = static_cast<std::size_t>(i - 1);
            PlanarRings.PlanarFlag[k] = 1.0f;
            Atomi.AtPosition(5, i) = lambda[0] > lambda[1] / kFlatPlaneRatio ? lambda[1] / lambda[0] : kFlatPlaneRatio;
            PlanarRings.PlaneNormal[k] = normal;
        }
    }

    auto& label = PlanarRings.RingLabel;
    label.assign(static_cast<std::size_t>(slots), 0.0f);
    const auto planar = [&](int64_t i) { return PlanarRings.PlanarFlag[static_cast<std::size_t>(i - 1)] >= 1.0f; };
    const auto unlabelled = [&](int64_t i) { return label[static_cast<std::size_t>(i - 1)] <= 0.01f; };
    int32_t rings = 0;
    for (int64_t i = 1; i <= n - 1; ++i) {
        if (!planar(i) || !unlabelled(i)) continue;
        WriteList(kListing, {"uffa1", static_cast<long long>(i)});
        ++rings;
        label[static_cast<std::size_t>(i - 1)] = static_cast<float>(rings);
        int members = 0;
        int64_t single = 0;
        for (int64_t j = i + 1; j <= n; ++j) {
            if (!planar(j) || !unlabelled(j)) continue;
            Vec3f diff;
            if (SymmetricDistance(AtomPosition(i), AtomPosition(j), diff) < kNeighbourDistance) {
                label[static_cast<std::size_t>(j - 1)] = static_cast<float>(rings);
                ++members;
                single = j;
            }
        }
        if (members < 2) {
            --rings;
            label[static_cast<std::size_t>(i - 1)] = 0.0f;
            if (members == 1) label[static_cast<std::size_t>(single - 1)] = 0.0f;
        }
    }
    PlanarRings.RingCount = rings;

    WriteList(kListing, {"nring", rings});
    float involved = 0.0f;
    for (int32_t r = 1; r <= rings; ++r) {
        std::vector<FortranValue> atoms;
        for (int64_t j = 1; j <= n; ++j)
            if (std::fabs(label[static_cast<std::size_t>(j - 1)] - static_cast<float>(r)) < 0.01f)
                atoms.emplace_back(static_cast<long long>(j));
        WriteListing(ListWrite(atoms));
        WriteFormatted(kListing, "('anello ',I4,' contiene ',I4,' atomi')",
                       {r, static_cast<long long>(atoms.size())});
        involved += static_cast<float>(atoms.size());
    }
    WriteList(kListing, {"numero totale di atomi coinvolti", involved});

    // The model map of the atoms (the planar ones with l2/l1 as site
    // factor) in the envelope array, written as "planarsel.map".
    if (Mappa.MapThird.allocated() && Atomi.AtCode.allocated()) {
        MapFromModelAtoms(static_cast<int32_t>(n), Mappa.MapThird.data());
        WriteCcp4Map(0, Mappa.MapThird.data(), MapGrids.MapGrid, "planarsel.map");
    } else {
        WriteListing(" Model map of the planar atoms (planarsel.map): no map grid");
    }

    for (int64_t i = 1; i <= n; ++i)
        if (PlanarRings.PlanarFlag[static_cast<std::size_t>(i - 1)] < 0.5f)
            for (int k = 1; k <= 5; ++k) Atomi.AtPosition(k, i) = 0.0f;
    CompareWithReferenceStructure(2, ReflectionCounts.nrefl);
    return rings;
}

void DistanceSpreadToModel(float x, float y, float z, float t, float& s) {
    s = 0.0f;
    const int32_t n = AtomCounts.AtomCount;
    if (n <= 0 || !ZubiModel.RecordsAllocated || CurrentModel < 1 ||
        static_cast<std::size_t>(CurrentModel) > ZubiModel.ModelRecords.size())
        return;
    ModelRecord& record = ZubiModel.Record(CurrentModel);
    if (!record.Allocated()) return;
    const int64_t atoms = std::min<int64_t>(n, static_cast<int64_t>(record.MrAtomLayer5.extent(2)));
    const Vec3f p{x, y, z};
    int k = 0;
    double sum = 0.0, sum2 = 0.0;
    for (int64_t j = 1; j <= atoms; ++j) {
        const Vec3f q{record.MrAtomLayer5(1, j, 1), record.MrAtomLayer5(2, j, 1), record.MrAtomLayer5(3, j, 1)};
        Vec3f diff;
        const float d = SymmetricDistance(p, q, diff);
        if (d >= t) continue;
        ++k;
        sum += d;
        sum2 += static_cast<double>(d) * d;
    }
    if (k > 1) {
        const double mean = sum / k;
        s = static_cast<float>(std::sqrt(std::max(0.0, sum2 / k - mean * mean)));
    }
}

} // namespace vek
