#include "core/density/EdmGridSetup.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/DensityInputs.h"
#include "core/density/EdmDedmDirectives.h"
#include "core/density/EdmWorkArrays.h"
#include "core/density/HistogramLibrary.h"
#include "core/density/SolventEnvelope.h"
#include "core/maps/MapGrid.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vek {

ResolutionStateBlock ResolutionState;

namespace {

// Raises each maximum index while the reflection on that axis stays within
// the limit (the larger of 0.25 and the given s^2).
void ExtendIndexLimits(float limit) {
    const float s2 = std::max(0.25f, limit);
    auto& hm = ReflectionCounts.HklMax;
    for (int a = 0; a < 3; ++a) {
        for (int step = 0; step < 9999; ++step) {
            int h[3] = {0, 0, 0};
            h[a] = hm[a] + 1;
            if (ReflectionS2Of(h[0], h[1], h[2]) > s2) break;
            ++hm[a];
        }
    }
}

} // namespace

int32_t PrepareEdmGrid(int32_t) {
    auto& S = ResolutionState;
    const int32_t nrefl = ReflectionCounts.nrefl;
    const float dmin = ReflectionCounts.ResolutionLimit;
    const double volume = CrystalData.volume;
    S.expectedCount = dmin > 0 ? static_cast<int64_t>(4.0f * std::numbers::pi_v<float> * static_cast<float>(volume) / (3.0f * dmin * dmin * dmin)) : 0;
    const int64_t positions = std::max(1, SymmetryData.generalPositionCount);
    S.observedCount = static_cast<int64_t>(2.0f * static_cast<float>(static_cast<int64_t>(nrefl) * positions));
    if (nrefl <= 0 || S.expectedCount <= 0) {
        ShowMessage("ERROR",
                    nrefl <= 0 ? "No reflections for the effective resolution of the EDM grid."
                               : "No lattice point lies inside the resolution sphere of the data: no effective resolution.",
                    MessageKinds.MsgError);
        return -1;
    }
    S.completeness = std::min(static_cast<float>(S.observedCount) / static_cast<float>(S.expectedCount), 1.0f);
    S.effectiveResolution = dmin / std::pow(S.completeness, 0.3333f);
    DensityInputs.EffectiveResolution = S.effectiveResolution;
    ++S.firstUse;
    if (S.firstUse == 1) {
        SetOrthogonalisationMatrices();
        ReadHistogramLibrary();
    }
    auto& E = EdmControl;
    E.MacrocycleCount = 1;
    for (auto& c : E.MacrocycleCycles) c = 50;
    GRIDRES();
    return 0;
}

void GRIDRES() {
    auto& C = ReflectionCounts;
    auto& E = EdmControl;
    auto& S = ResolutionState;
    const bool combined = DensityInputs.CombinedData == 1;
    E.SigmaASet = C.numbgen == 0 ? 0 : 1;
    if (C.numbgen != 0 && combined) {
        ExtendIndexLimits(ReflLimits.MaxS2);
        EdmDedmInput.edmMode[0] = 1;
    }
    MapModule.GridFitMode = 1;
    SetEdmSpheresAndSwitches(combined ? 1 : 0);
    E.HistogramMatchingSwitch = 0;
    E.EdmMapMode = 2;
    if (S.keepIndexLimits == 0) {
        S.savedIndexLimits = {C.HklMax[0], C.HklMax[1], C.HklMax[2]};
        const auto& R = Riflessi;
        float s2max = -std::numeric_limits<float>::max();
        std::array<int32_t, 3> measured{0, 0, 0};
        for (int32_t i = 1; i <= C.nrefl; ++i) {
            s2max = std::max(s2max, R.sinTheta2(i));
            for (int a = 0; a < 3; ++a) measured[static_cast<std::size_t>(a)] = std::max(measured[static_cast<std::size_t>(a)], std::abs(R.hkl(static_cast<std::size_t>(a + 1), static_cast<std::size_t>(i))));
        }
        ReflLimits.MaxS2 = s2max;
        if (C.nrefl > 0)
            for (int a = 0; a < 3; ++a) C.HklMax[a] = measured[static_cast<std::size_t>(a)];
    }
    ChooseFftGridByStep();
    const auto& g = MapGrids.MapGrid;
    if (C.PhasesPresent == 1)
        WriteListing(ListWrite({"GRIDRES", C.ResolutionLimit, g[0], g[1], g[2], C.HklMax[0], C.HklMax[1], C.HklMax[2],
                                S.savedIndexLimits[0], S.savedIndexLimits[1], S.savedIndexLimits[2]}));
    AllocMaptest(2);
    AllocMaptest(1);
    EdmWorkSizes.SphereTermWidth = 2;
    EdmWorkSizes.SphereTermCount = 2 * static_cast<int64_t>(CountReflectionsInSphere());
    EdmWorkSizes.FftBoxSize = static_cast<int64_t>(g[0]) * g[1] * (g[2] + 2);
}

} // namespace vek

namespace vek {

int32_t SetUpPerturbationGrid() {
    auto& C = ReflectionCounts;
    const auto& R = Riflessi;
    if (C.nrefl <= 0) return -1;
    AllocMappa(0);
    float s2max = -std::numeric_limits<float>::max();
    std::array<int32_t, 3> measured{0, 0, 0};
    for (int32_t i = 1; i <= C.nrefl; ++i) {
        s2max = std::max(s2max, R.sinTheta2(i));
        for (int a = 0; a < 3; ++a)
            measured[static_cast<std::size_t>(a)] = std::max(measured[static_cast<std::size_t>(a)], std::abs(R.hkl(static_cast<std::size_t>(a + 1), static_cast<std::size_t>(i))));
    }
    ReflLimits.MaxS2 = s2max;
    for (int a = 0; a < 3; ++a) C.HklMax[a] = measured[static_cast<std::size_t>(a)];
    ChooseFftGridByStep();
    const auto& g = MapGrids.MapGrid;
    EdmWorkSizes.SphereTermWidth = 2;
    // The index box of the resolution limit dmin itself.
    const float dmin = std::sqrt(1.0f / (4.0f * s2max));
    EdmWorkSizes.SphereTermCount = 2 * static_cast<int64_t>(CountReflectionsInSphere(dmin));
    EdmWorkSizes.FftBoxSize = static_cast<int64_t>(g[0]) * g[1] * (g[2] + 2);
    if (C.PhasesPresent == 1) WriteListing(ListWrite({"Perturba", g[0], g[1], g[2]}));
    AllocMappa(1);
    ResolutionState.trialReflections = static_cast<int32_t>(0.7f * static_cast<float>(C.nrefl));
    return 0;
}

} // namespace vek
