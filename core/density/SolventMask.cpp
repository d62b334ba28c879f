#include "core/density/SolventMask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/density/DensityInputs.h"
#include "core/util/Errors.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

void CheckGrid(const char* routine, const Grid3& map, const Grid3& mask) {
    const auto& g = MapGrids.MapGrid;
    for (const Grid3* a : {&map, &mask})
        if (g[0] < 1 || g[1] < 1 || g[2] < 1 || a->extent(1) != g[0] || a->extent(2) != g[1] || a->extent(3) != g[2])
            VEK_PROGRAMMING_ERROR(routine);
}

// Rule of the points coded 200: cleared for w = 0, else only a negative
// weighted value survives (S, the solvent mean level, is 0).
float SpecialPoint(float rho, float w) {
    if (w == 0.0f) return 0.0f;
    const float S = 0.0f;
    const float v = S + w * (rho - S);
    return v < 0.0f ? static_cast<float>(NearestInt(v)) : 0.0f;
}

// Counts per plane, summed in plane order.
template <std::size_t K, class Body> std::array<int64_t, K> PlaneCounts(Grid3& map, const Grid3& mask, Body body) {
    const int32_t nz = static_cast<int32_t>(map.extent(3));
    const std::size_t plane = static_cast<std::size_t>(map.extent(1)) * static_cast<std::size_t>(map.extent(2));
    std::vector<std::array<int64_t, K>> counts(static_cast<std::size_t>(nz));
    float* m = map.data();
    const float* k = const_cast<Grid3&>(mask).data();
    ForEachPlane(nz, static_cast<int64_t>(plane), [&](int32_t z) {
        const std::size_t zz = static_cast<std::size_t>(z);
        auto& c = counts[zz];
        c.fill(0);
        for (std::size_t p = zz * plane; p < (zz + 1) * plane; ++p) body(m[p], k[p], c);
    });
    std::array<int64_t, K> total{};
    for (const auto& c : counts)
        for (std::size_t i = 0; i < K; ++i) total[i] += c[i];
    return total;
}

void CountLine(const char* label, int64_t count) {
    const auto& g = MapGrids.MapGrid;
    const double points = static_cast<double>(g[0]) * g[1] * g[2];
    WriteListing("      " + std::string(label) + FormatI(count, 10) + "  ( " +
                 FormatF(100.0 * static_cast<double>(count) / points, 6, 2) + "% )");
}

void MaskHeading() {
    WriteListing(std::string(20, ' '));
    WriteListing("  ----- MASK ----- ");
}

} // namespace

void ApplySolventMask(Grid3& map, const Grid3& mask, int32_t mode, float w) {
    CheckGrid("ApplySolventMask", map, mask);
    const bool flip = DensityInputs.EffectiveResolution > DensityInputs.FlipResolutionThreshold &&
                      ReflectionCounts.SizeClass > 4;
    const auto c = PlaneCounts<2>(map, mask, [&](float& rho, float code, std::array<int64_t, 2>& n) {
        const int32_t cls = NearestInt(code) / 100;
        if (cls == 1) {
            ++n[0];
        } else if (cls == 2) {
            rho = SpecialPoint(rho, w);
        } else {
            if (cls == 0) ++n[1];
            if (mode == 1) rho = flip ? static_cast<float>(-NearestInt(rho)) : static_cast<float>(NearestInt(0.5f * rho));
        }
    });
    if (DensityInputs.OutputLevel > 0) {
        MaskHeading();
        if (c[0] > 0) CountLine("W.eq.1.0 =", c[0]);
        if (c[1] > 0) {
            CountLine("W.eq.0.5 =", c[1]);
            WriteListing("");
        }
    }
}

void ApplySolventMaskWeighted(Grid3& map, const Grid3& mask, int32_t mode, float w) {
    CheckGrid("ApplySolventMaskWeighted", map, mask);
    const float L = std::abs(mode) == 2 ? 0.32f * CrystalData.volume : 0.0f;
    // Counts: 100, 200, 50, 0, above 50.
    const auto c = PlaneCounts<5>(map, mask, [&](float& rho, float code, std::array<int64_t, 5>& n) {
        const int32_t cls = static_cast<int32_t>(code);
        if (cls == 100) {
            ++n[0];
            if (mode < 0) rho = 0.0f;
            return;
        }
        if (cls == 200) {
            ++n[1];
            rho = SpecialPoint(rho, w);
            return;
        }
        if (cls == 50) ++n[2];
        else if (cls == 0) ++n[3];
        else if (cls > 50) ++n[4];
        switch (mode) {
        case 1: rho = static_cast<float>(NearestInt(rho * code / 100.0f)); break;
        case 3:
        case -3: break;
        case -1: rho = -rho; break;
        default: rho = static_cast<float>(NearestInt(L)); break;
        }
    });
    if (DensityInputs.OutputLevel > 0) {
        MaskHeading();
        if (c[0] > 0) CountLine("W.eq.1.0 =", c[0]);
        if (c[2] > 0) CountLine("W.eq.0.5 =", c[2]);
        if (c[4] > 0) CountLine("W.gt.0.5 =", c[4]);
        if (c[3] > 0) {
            CountLine("W.eq.0.0 =", c[3]);
            WriteListing("");
        }
        if (c[1] > 0) {
            CountLine("W.eq.0.0 =", c[1]);
            WriteListing("");
        }
    }
}

} // namespace vek
