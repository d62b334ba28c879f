// The second Fourier peak of a Patterson solution and its symmetry scores.
#include "core/phasing/SecondFourierPeak.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/WorkSets.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapGrid.h"
#include "core/maps/PeakSearch.h"
#include "core/maps/ReferenceMap.h"
#include "core/phasing/CmapSynthesis.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

PattersonAtomListBlock PattersonAtomList;

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

Vec3f Frac(const Vec3f& v) { return Vec3f(FractionalPart(v(1)), FractionalPart(v(2)), FractionalPart(v(3))); }

// Rounds half away from zero, wrapped into 0 .. n - 1.
int GridIndex(float v, int n) {
    const auto i = static_cast<int>(std::lround(v * static_cast<float>(n)));
    return ((i % n) + n) % n;
}

float PattersonAt(const Vec3f& v, int32_t mode) {
    const auto& g = MapGrids.MapGrid;
    return NeighbourhoodMaximum(MapPatterson.Map1, GridIndex(v(1), g[0]), GridIndex(v(2), g[1]), GridIndex(v(3), g[2]),
                                mode);
}

bool Near(float v, float target, float tol) { return std::fabs(v - target) <= tol; }

// A coordinate on a special value of the crystal system.
bool SpecialCoordinate(float v) {
    const auto& S = SymmetryData;
    if (Near(v, 0.0f, 0.001f) || Near(v, 1.0f, 0.001f)) return true;
    if (S.trigonalMarker != 1 && Near(v, 0.5f, 0.001f)) return true;
    if (S.crystalSystem == 4 && (Near(v, 0.25f, 1e-4f) || Near(v, 0.75f, 1e-4f))) return true;
    if (S.crystalSystem == 5) {
        if (Near(v, 1.0f / 3.0f, 1e-4f) || Near(v, 2.0f / 3.0f, 1e-4f)) return true;
        if (S.trigonalMarker == 0 && (Near(v, 1.0f / 6.0f, 1e-4f) || Near(v, 5.0f / 6.0f, 1e-4f))) return true;
    }
    return false;
}

} // namespace

float SymmetryMinimumScore(const Vec3f& t, int32_t mode) {
    const int ops = SymmetryData.opCount;
    float total = 0.0f;
    for (const Vec3f& x : PattersonAtomList.Atoms) {
        if (ops < 1) {
            total += std::numeric_limits<float>::max();
            continue;
        }
        const Vec3f y = Frac(x + t);
        float smallest = std::numeric_limits<float>::max();
        for (int b = 1; b <= ops; ++b) smallest = std::min(smallest, PattersonAt(t - ApplySymmetry(y, b, 1.0f, 1), mode));
        total += smallest;
    }
    return total;
}

float SymmetrySumMaximum(const Vec3f& x, const Vec3f& t, int32_t mode) {
    const auto& O = OriginShiftTable;
    float best = 0.0f;
    const int32_t shifts = std::min<int32_t>(O.Count, 32);
    for (int32_t c = 0; c < shifts; ++c) {
        // A free polar axis (256) takes no shift.
        Vec3f shift;
        for (int a = 0; a < 3; ++a) {
            const float v = O.Shift[U(a)][U(c)];
            shift(a + 1) = v >= 255.0f ? 0.0f : v;
        }
        for (const float s : {1.0f, -1.0f}) {
            const Vec3f u = Frac(t * s + shift);
            float sum = 0.0f;
            for (int b = 1; b <= SymmetryData.opCount; ++b) sum += PattersonAt(x - ApplySymmetry(u, b, 1.0f, 1), mode);
            best = std::max(best, sum);
        }
    }
    return best;
}

namespace {

void SecondPeak(float& x, float& y, float& z, int32_t mode, int32_t& index, float& score, bool earlier) {
    const auto& S = SymmetryData;
    auto& F = FourierSetup;
    index = 0;
    score = -1.0e10f;
    const float table = F.PeakCountTable[0];
    F.PeakCountTable[0] = 100.0f;
    int32_t reflections = 0, status = 0;
    SearchMapPeaks(-1, 0, reflections, status);
    F.PeakCountTable[0] = table;
    const Vec3f first(x, y, z);
    std::vector<Vec3f> images;
    for (int n = 1; n <= S.generalPositionCount; ++n) images.push_back(Frac(ApplySymmetryOperator(n, x, y, z)));
    const std::array<float, 3> edge = {CrystalData.cell(1), CrystalData.cell(2), CrystalData.cell(3)};
    const int32_t peaks = status < 0 ? 0 : std::min<int32_t>(AtomCounts.AtomCount, 100);
    Vec3f kept = first;
    for (int32_t k = 1; k <= peaks; ++k) {
        const Vec3f p(Atomi.AtPosition(1, U(k)), Atomi.AtPosition(2, U(k)), Atomi.AtPosition(3, U(k)));
        Vec3f diff;
        if (S.crystalSystem == 1 && ShortestDistance(Vec3f(0, 0, 0), p, diff) < 0.5f) continue;
        float d = 9999.0f;
        bool onAxis = false;
        for (const Vec3f& e : images) {
            d = std::min(d, ShortestDistance(e, p, diff));
            for (int a = 1; a <= 3 && !onAxis; ++a)
                if (a != mode && std::fabs(diff(a)) * edge[U(a - 1)] < 0.01f) onAxis = true;
            if (onAxis) break;
        }
        if (onAxis || d < 3.0f) continue;
        if (!earlier && S.crystalSystem >= 2) {
            bool special = false;
            for (int a = 1; a <= 3; ++a)
                if (a != mode && SpecialCoordinate(p(a))) special = true;
            if (special) {
                if (PeakSearchSettings.TraceLevel >= 1) WriteListing("Special peak eliminated ");
                continue;
            }
        }
        const float s = earlier ? SymmetryMinimumScore(p, mode) : SymmetryMinimumScore(p, mode) * SymmetrySumMaximum(p, first, mode);
        if (s > score) {
            score = s;
            index = k;
            kept = p;
        }
    }
    if (index == 0) {
        WriteListing("Second peak not found");
        return;
    }
    x = kept(1);
    y = kept(2);
    z = kept(3);
    if (!earlier || PeakSearchSettings.TraceLevel >= 1)
        WriteListing("Fourier peak 2" + FormatF(x, 8, 3) + FormatF(y, 8, 3) + FormatF(z, 8, 3) + FormatI(index, 8) +
                     FormatF(score, 20, 1));
    // The symmetry-minimum map of the kept peak.
    const auto& g = MapGrids.MapGrid;
    Grid3& out = Mappa.MapSecond;
    if (!out.allocated()) return;
    for (int k = 0; k < g[2]; ++k)
        for (int j = 0; j < g[1]; ++j)
            for (int i = 0; i < g[0]; ++i) {
                const Vec3f point(static_cast<float>(i) / static_cast<float>(g[0]), static_cast<float>(j) / static_cast<float>(g[1]),
                                  static_cast<float>(k) / static_cast<float>(g[2]));
                float v = 9999999.0f;
                for (int b = 1; b <= S.opCount; ++b) {
                    const Vec3f q = point - ApplySymmetry(kept, b, 1.0f, 1);
                    const auto& P = MapPatterson.Map1;
                    v = std::min(v, P(GridIndex(q(1), g[0]), GridIndex(q(2), g[1]), GridIndex(q(3), g[2])));
                }
                out(i, j, k) = v;
            }
}

} // namespace

void FindSecondFourierPeak(float& x, float& y, float& z, int32_t mode, int32_t& index, float& score) {
    SecondPeak(x, y, z, mode, index, score, false);
}

void FindSecondFourierPeakEarlier(float& x, float& y, float& z, int32_t mode, int32_t& index, float& score) {
    SecondPeak(x, y, z, mode, index, score, true);
}

} // namespace vek
