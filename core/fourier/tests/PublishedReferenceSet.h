// The published structure of fixtures/p21212_reference_cc.txt in the
// store as a test-mode data set: cell, space group, amplitudes with the
// model's phases as reference and current phases, unit weights, the map
// grid, and the reference map (the observed map) written under stem.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "core/maps/MapGrid.h"
#include "core/maps/ReferenceMap.h"
#include "core/maps/tests/MapsTestSupport.h"
#include "core/phasing/P1Switch.h"
#include "core/phasing/PhaseError.h"
#include "core/reflections/DataSection.h"

namespace mapstest {

struct PublishedReferenceSet {
    double cctbxCc = 0; // cctbx's correlation of the maps of the reference and moved phases
    // h, k, l, the model's phase, the phase with errors at another origin
    // and hand (degrees).
    std::vector<std::array<int, 5>> rows;
    int32_t n = 0;
};

inline void LoadPublishedReferenceSet(const std::string& stem, PublishedReferenceSet& set) {
    std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/p21212_reference_cc.txt");
    ASSERT_TRUE(in);
    float cell[6];
    for (float& v : cell) in >> v;
    std::string symbol;
    in >> std::ws;
    std::getline(in, symbol);
    in >> set.cctbxCc;
    std::vector<float> amp;
    for (int h, k, l, ref, moved; in >> h >> k >> l;) {
        float f = 0;
        in >> f >> ref >> moved;
        set.rows.push_back({h, k, l, ref, moved});
        amp.push_back(f);
    }
    ASSERT_GT(set.rows.size(), 800u);
    SetCellEdges(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
    InterpretGroup(symbol.c_str());
    PhaseErrorResult.Reset();
    PhaseComparisonSwitches.Reset();
    P1State.P1Working = 0;
    const auto n = static_cast<int32_t>(set.rows.size());
    set.n = n;
    auto& R = Riflessi;
    R.hkl.Allocate(3, n);
    for (auto* col : {&R.fObs, &R.phaseWeight}) col->Allocate(n);
    for (auto* col : {&R.phaseCurrent, &R.phaseCode, &R.phase2}) col->Allocate(n);
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const auto& r = set.rows[ii - 1];
        for (int c = 0; c < 3; ++c) {
            R.hkl(static_cast<std::size_t>(c + 1), ii) = r[static_cast<std::size_t>(c)];
            ReflectionCounts.HklMax[c] = std::max(ReflectionCounts.HklMax[c], std::abs(r[static_cast<std::size_t>(c)]));
        }
        R.fObs(ii) = amp[ii - 1];
        R.phase2(ii) = r[3];
        R.phaseCurrent(ii) = r[3];
        R.phaseWeight(ii) = 1.0f;
        R.phaseCode(ii) = 1;
    }
    ReflectionCounts.nrefl = n;
    ReflectionCounts.PhasesPresent = 1;
    MapModule.GridStep = -0.3f;
    ChooseFftGrid();
    AllocMappa(2);
    AllocMappa(1);
    DataSectionContext.ProjectStem = stem;
    FillFftBox(R.fObs, R.phase2, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    ASSERT_EQ(Scrivi_Mappa_Vera(2), 0);
}

} // namespace mapstest
