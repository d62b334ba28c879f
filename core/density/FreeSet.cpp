#include "core/density/FreeSet.h"

#include "core/util/MathHelpers.h"

#include <cmath>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/DensityInputs.h"
#include "core/util/Errors.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

FreeSetColumnsSet FreeSetColumns;
FreeSetShellsBlock FreeSetShells;

namespace {

int32_t Reflections() {
    const int32_t n = ReflectionCounts.nrefl;
    const std::size_t need = static_cast<std::size_t>(n > 0 ? n : 0);
    const auto& R = Riflessi;
    if (n < 0 || R.phaseWeight.size() < need || R.freeFlag.size() < need || R.freeSetFlag.size() < need ||
        FreeSetColumns.FreeFcalc.size() < need || FreeSetColumns.FobsSaved.size() < need ||
        R.sinTheta2.size() < need)
        VEK_PROGRAMMING_ERROR("free set: the reflection columns are shorter than the working set");
    return n;
}

// Shell h of q among the limits, with the node weights u (node h-1) and v
// (node h).
void LocateShell(float q, int32_t& h, float& u, float& v) {
    const auto& S = FreeSetShells;
    const int32_t n = S.ShellCount;
    h = n;
    for (int32_t k = 1; k <= n - 1; ++k) {
        const float lk = S.Limit[static_cast<std::size_t>(k)];
        if (q < 1.0f / (lk * lk)) {
            h = k;
            break;
        }
    }
    const float lo = h == 1 ? 0.0f : 1.0f / (S.Limit[static_cast<std::size_t>(h - 1)] * S.Limit[static_cast<std::size_t>(h - 1)]);
    const float hi = 1.0f / (S.Limit[static_cast<std::size_t>(h)] * S.Limit[static_cast<std::size_t>(h)]);
    u = (hi - q) / (hi - lo);
    v = (q - lo) / (hi - lo);
}

} // namespace

void AllocFreeSetColumns(int32_t mode, int64_t n) {
    auto& C = FreeSetColumns;
    if (mode == 1) {
        int st = C.FreeFcalc.allocated() ? 0 : C.FreeFcalc.Allocate(n, -1.0f);
        st |= C.FobsSaved.allocated() ? 0 : C.FobsSaved.Allocate(n, 0.0f);
        if (st != 0) ReportAllocationFailure("FreeSetColumns Allocation Error", MessageUnit::Listing);
        return;
    }
    if (C.FreeFcalc.allocated()) C.FreeFcalc.Release();
    if (C.FobsSaved.allocated()) C.FobsSaved.Release();
}

void InitFreeFlags() {
    const int32_t n = Reflections();
    auto& R = Riflessi;
    for (int32_t i = 1; i <= n; ++i) {
        const std::size_t ii = static_cast<std::size_t>(i);
        FreeSetColumns.FreeFcalc(ii) = -1.0f;
        R.freeSetFlag(ii) = R.phaseWeight(ii) > 0.0f ? 1.0f : 0.0f;
    }
}

void CountFreeReflections(int32_t index, int32_t mode, int32_t counter) {
    int32_t t = index;
    if (mode == 1) {
        t = counter % 20 + 1;
    } else if (mode > 1 && index == mode) {
        return;
    }
    const int32_t n = Reflections();
    auto& R = Riflessi;
    int64_t all[2] = {0, 0}, selected[2] = {0, 0}; // by work flag 0, 1
    for (int32_t i = 1; i <= n; ++i) {
        const std::size_t ii = static_cast<std::size_t>(i);
        const int32_t w = R.freeSetFlag(ii) > 0.5f ? 1 : 0;
        ++all[w];
        if (NearestInt(R.freeFlag(ii)) == t) {
            ++selected[w];
            R.freeSetFlag(ii) = -1.0f;
        }
    }
    if (DensityInputs.ReferencePhases > 0) {
        WriteListing("  Included reflections for Rfree: " + FormatI(selected[1], 7) + " /  " + FormatI(all[1], 7));
        WriteListing("  Excluded reflections for Rfree: " + FormatI(selected[0], 7) + " /  " + FormatI(all[0], 7));
        WriteListing("     Total reflections for Rfree: " + FormatI(selected[0] + selected[1], 7) + " /  " +
                     FormatI(all[0] + all[1], 7));
    }
}

bool FreeSetShellLimits(float qmax, float& rfree) {
    const int32_t n = Reflections();
    auto& S = FreeSetShells;
    const auto& R = Riflessi;
    const auto& fo = FreeSetColumns.FobsSaved;
    const auto& fc = FreeSetColumns.FreeFcalc;
    const float previous = rfree;
    const int32_t M = FreeSetShellsBlock::kBins;
    // 1-2. Histogram over 1/d^2.
    const float w = qmax / static_cast<float>(M - 1);
    S.Bins.fill(0.0f);
    if (w > 0.0f)
        for (int32_t i = 1; i <= n; ++i) {
            const std::size_t ii = static_cast<std::size_t>(i);
            if (!(fo(ii) > 0.0f)) continue;
            const int32_t b = static_cast<int32_t>(4.0f * R.sinTheta2(ii) / w) + 1;
            if (b >= 1 && b <= M) S.Bins[static_cast<std::size_t>(b)] += 1.0f;
        }
    // 3. Shells of more than 50 reflections spanning more than qmax/30.
    S.ShellCount = 0;
    int32_t c = 0;
    float a = 0.0f;
    for (int32_t j = 1; j <= M && S.ShellCount < FreeSetShellsBlock::kMaxShells; ++j) {
        c += static_cast<int32_t>(S.Bins[static_cast<std::size_t>(j)]);
        a += w;
        if (c > 50 && a > qmax / 30.0f) {
            S.Limit[static_cast<std::size_t>(++S.ShellCount)] = 1.0f / std::sqrt(static_cast<float>(j) * w);
            c = 0;
            a = 0.0f;
        }
    }
    if (!(qmax > 0.0f)) {
        WriteListing(" R-free: no resolution range; R-free set to 1");
        rfree = 1.0f;
        return previous < rfree;
    }
    if (S.ShellCount == 0) {
        // Too few reflections for two shells: the whole range is one shell.
        WriteListing(" R-free: fewer than 51 reflections with an observed amplitude; one resolution shell");
        S.ShellCount = 1;
    }
    S.Limit[static_cast<std::size_t>(S.ShellCount)] = 1.0f / std::sqrt(qmax);
    // 4-6. Node tables.
    const std::size_t nodes = static_cast<std::size_t>(S.ShellCount) + 1;
    for (std::size_t k = 0; k < nodes; ++k) S.NodeWeight[k] = S.NodeFo[k] = S.NodeFc[k] = 0.0f;
    for (int32_t i = 1; i <= n; ++i) {
        const std::size_t ii = static_cast<std::size_t>(i);
        if (!(fc(ii) >= 0.0f)) continue;
        int32_t h = 0;
        float u = 0, v = 0;
        LocateShell(4.0f * R.sinTheta2(ii), h, u, v);
        const std::size_t p = static_cast<std::size_t>(h - 1), q = static_cast<std::size_t>(h);
        S.NodeWeight[p] += u;
        S.NodeWeight[q] += v;
        S.NodeFo[p] += u * fo(ii) * fo(ii);
        S.NodeFo[q] += v * fo(ii) * fo(ii);
        S.NodeFc[p] += u * fc(ii) * fc(ii);
        S.NodeFc[q] += v * fc(ii) * fc(ii);
    }
    for (std::size_t k = 0; k < nodes; ++k) {
        const float wk = std::max(S.NodeWeight[k], 0.01f);
        S.NodeFo[k] = std::sqrt(S.NodeFo[k] / wk);
        S.NodeFc[k] = std::sqrt(S.NodeFc[k] / wk);
    }
    // 7-8. Scaled R over the free reflections.
    double num = 0.0, den = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        const std::size_t ii = static_cast<std::size_t>(i);
        if (!(fc(ii) >= 0.0f)) continue;
        int32_t h = 0;
        float u = 0, v = 0;
        LocateShell(4.0f * R.sinTheta2(ii), h, u, v);
        const std::size_t p = static_cast<std::size_t>(h - 1), q = static_cast<std::size_t>(h);
        const float kfo = u * S.NodeFo[p] + v * S.NodeFo[q];
        const float kfc = u * S.NodeFc[p] + v * S.NodeFc[q];
        num += std::fabs(fo(ii) - fc(ii) * kfo / std::max(kfc, 0.1f));
        den += fo(ii);
    }
    rfree = den > 0.0 ? static_cast<float>(num / den) : 1.0f;
    return previous < rfree;
}

void DrawFreeSetNumbers(Array1<float>& flags, int32_t n, float first) {
    int32_t seed = 67543;
    n = std::min<int32_t>(n, static_cast<int32_t>(flags.size()));
    for (int32_t i = 1; i <= n; ++i) {
        int32_t next = 0;
        float r = 0;
        RanduStep(seed, next, r);
        seed = next;
        flags(static_cast<std::size_t>(i)) = std::trunc(20.0f * r) + first;
    }
}

} // namespace vek
