#include "core/phasing/SigmaAShells.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/util/Listing.h"

namespace vek {

MrSubsetBlock MrSubset;

namespace {
void ReleaseWorkingShells() {
    auto& T = SigmaAShells;
    T.ShellOf.clear();
    T.ShellLimit.clear();
    T.Held = false;
}
} // namespace

bool SigmaAShellWeights(int32_t mode) {
    auto& T = SigmaAShells;
    if (mode != 1) {
        ReleaseWorkingShells();
        return true;
    }
    try {
        const auto& C = ReflectionCounts;
        int32_t n = (C.numbgen != 0 || C.DerivativeKind == 2) ? C.nrefl : ReflectionStoreSize.nreflDim;
        if (MrSubset.MrSubsetActive) n = static_cast<int32_t>(MrSubset.MrReflectionList.size());
        n = std::max(std::min<int32_t>(n, static_cast<int32_t>(Riflessi.sinTheta2.size())), 0);
        T.ShellCount = SigmaAShellCountFor(n);
        Array1<float> s(static_cast<std::size_t>(n));
        for (int32_t i = 1; i <= n; ++i) {
            int32_t r = i;
            if (MrSubset.MrSubsetActive) r = MrSubset.MrReflectionList[static_cast<std::size_t>(i - 1)];
            const float s2 = r >= 1 && static_cast<std::size_t>(r) <= Riflessi.sinTheta2.size()
                                 ? Riflessi.sinTheta2(static_cast<std::size_t>(r))
                                 : 0.0f;
            s(static_cast<std::size_t>(i)) = std::sqrt(std::max(s2, 0.0f));
        }
        Array2<float> windows;
        SigmaAByShell(windows, T.ShellLimit, T.ShellOf, s, n, T.ShellCount, 1);
        T.Held = true;
        return true;
    } catch (const std::bad_alloc&) {
        ReleaseWorkingShells();
        WriteListing(" SigmaA shells: the arrays of the resolution shells cannot be allocated");
        return false;
    }
}

} // namespace vek
