// Sucrose (P 1 21 1) to 0.8 A with its model phases: the reflections to
// dObs as the measured set with their true phases and unit weights, the
// rest as generated reflections without amplitude or phase, stored by
// decreasing d. Shared by the tests of the phase-extension procedures.
#pragma once

#include "DensityTestSupport.h"

#include "core/data/EdmControl.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/FreeLunch.h"
#include "core/density/WeightChannelling.h"
#include "core/density/WeightHistogramMatching.h"
#include "core/density/WilsonShells.h"
#include "core/phasing/PhaseError.h"
#include "core/maps/MapGrid.h"
#include "core/reflections/ReflectionSymmetry.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

namespace densitytest {

struct SucroseExtension {
    int nobs = 0, ntot = 0;
    std::vector<float> d; // d (A) of reflection i at d[i - 1]
};

// Fills Riflessi, the counts, the grid for 0.8 A, the Mappa maps and the
// Wilson shells; false when the fixture cannot be read.
inline bool LoadSucroseExtension(float dObs, SucroseExtension& out) {
    SetCellEdges(7.773f, 8.722f, 10.86f, 90, 103, 90);
    InterpretGroup("P 1 21 1");
    struct Row {
        int h, k, l;
        float e, phi, d;
    };
    std::vector<Row> rows;
    {
        std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/sucrose_phases.txt");
        Row r{};
        while (in >> r.h >> r.k >> r.l >> r.e >> r.phi) {
            r.d = 0.5f / std::sqrt(ReflectionS2Of(r.h, r.k, r.l));
            rows.push_back(r);
        }
    }
    if (rows.size() != 1573u) return false;
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.d > b.d; });
    int nobs = 0;
    for (const Row& r : rows) nobs += r.d >= dObs ? 1 : 0;
    const int ntot = static_cast<int>(rows.size());
    auto& C = ReflectionCounts;
    ReflectionStoreSize.nreflDim = ntot;
    AllocRiflessi(1);
    C.nrefl = nobs;
    C.numbgen = ntot - nobs;
    C.NPhasing = 300;
    C.SizeClass = 2;
    C.PhasesPresent = 1;
    auto& R = Riflessi;
    ReflLimits.S2Limit = 1.0e8f;
    out.d.clear();
    for (int i = 1; i <= ntot; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        Row r = rows[ii - 1];
        int shift = 0, code = 0, sign = 1, same = 0, outside = 0;
        float s2 = 0;
        ReflectionSymmetryInfo(1, r.h, r.k, r.l, shift, code, sign, same, s2, outside);
        int p = (static_cast<int>(std::lround(r.phi)) + shift) * sign % 360;
        if (p <= 0) p += 360;
        R.hkl(1, ii) = r.h, R.hkl(2, ii) = r.k, R.hkl(3, ii) = r.l;
        R.sinTheta2(ii) = s2;
        R.phaseCode(ii) = code;
        R.epsilon(ii) = 1;
        R.phase2(ii) = p;
        const bool measured = i <= nobs;
        R.eObs(ii) = measured ? r.e : 0.0f;
        R.fObs(ii) = R.eObs(ii);
        R.phaseCurrent(ii) = measured ? p : 0;
        R.phaseWeight(ii) = measured ? 1.0f : 0.0f;
        out.d.push_back(r.d);
    }
    ReflLimits.MaxS2 = 0.25f / (0.8f * 0.8f);
    float dGrid = 0.8f;
    FitGridToSymmetry(dGrid);
    AllocMappa(2);
    AllocMappa(1);
    EdmControl.ProteinFraction = 1.0f;
    AllocHistoStuff(1);
    out.nobs = nobs, out.ntot = ntot;
    return SetUpResolutionShells(-1) == 0;
}

// Weighted mean phase error (degrees) of reflections first+1..last at the
// origin the measured phases fix; -1 without weights.
inline double WeightedErrorAtFixedOrigin(int first, int last) {
    const auto& R = Riflessi;
    double sw = 0, swd = 0;
    for (int i = first + 1; i <= last; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const int diff = std::abs(R.phaseCurrent(ii) - R.phase2(ii)) % 360;
        sw += R.phaseWeight(ii), swd += R.phaseWeight(ii) * std::min(diff, 360 - diff);
    }
    return sw > 0 ? swd / sw : -1.0;
}

// The blocks of the phase-extension procedures cleared before and after a
// test on the sucrose set.
class SucroseRun : public DensityTest {
protected:
    void SetUp() override {
        DensityTest::SetUp();
        PhaseImprovementInputs.Reset();
        TargetHistogram.Reset();
        WeightReference.Reset();
    }
    void TearDown() override {
        AllocHistoStuff(2);
        AllocRiflessi(2);
        ReflectionStoreSize.Reset();
        ReflectionCounts.Reset();
        PhaseComparisonSwitches.Reset();
        PhaseImprovementInputs.Reset();
        WeightReference.Reset();
        DensityTest::TearDown();
    }
};

} // namespace densitytest
