// Test support: the stored list of a data section made from a list of
// reflections and loaded into the working store (mode 3), all of them
// selected.
#pragma once

#include <array>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/StoredList.h"

namespace vek::testing {

struct TestReflection {
    std::array<int, 3> Hkl{0, 0, 0};
    float E = 1.0f;      // F = 10 E
    float SigmaF = 1.0f;
    float S2 = 0.01f;    // (sin theta / lambda)^2
};

// The reflections in the given order with the first `phasing` of them to
// phase; returns the status of the load.
inline int LoadTestReflections(const std::vector<TestReflection>& list, int phasing) {
    const int n = static_cast<int>(list.size());
    ReflectionCounts.NStored = n;
    ReflectionCounts.nrefl = n;
    ReflectionCounts.NPhasing = phasing;
    ReflectionCounts.FSelect = 1.0e9f;
    ReflectionStoreSize.nreflDim = n;
    AllocRiflessiNew(1);
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const TestReflection& r = list[ii - 1];
        for (int c = 1; c <= 3; ++c) RiflessiNew.RnIndices(c, ii) = r.Hkl[static_cast<std::size_t>(c - 1)];
        RiflessiNew.RnEObs(ii) = r.E;
        RiflessiNew.RnFObs(ii) = 10.0f * r.E;
        RiflessiNew.RnSigmaF(ii) = r.SigmaF;
        RiflessiNew.RnS2(ii) = r.S2;
        RiflessiNew.RnPhaseCode(ii) = 1;
    }
    SaveReflectionCounts();
    ReflectionDataState = 1;
    AllocRiflessi(1);
    int status = 0;
    LoadReflectionArrays(status, 3);
    return status;
}

} // namespace vek::testing
