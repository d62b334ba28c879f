// Shared set-up of the density tests: the map tests' blocks and listing,
// plus the density blocks and a P1 grid of the size asked for.
#pragma once

#include "core/maps/tests/MapsTestSupport.h"

#include "core/density/DensityInputs.h"
#include "core/density/EnvelopeMask.h"
#include "core/density/HistogramLibrary.h"
#include "core/density/SolventEnvelope.h"
#include "core/density/SolventMask.h"
#include "core/maps/MapLevels.h"

namespace densitytest {

using namespace vek;
using namespace mapstest;

class DensityTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        DensityInputs.Reset();
        HistogramLibrary.Reset();
        MapLevels.Reset();
        EnvelopeHistogram.Reset();
        EnvelopeMapInputs.Reset();
    }
    // A P1 cell and a grid of nx x ny x nz with the Mappa arrays.
    void Grid(int nx, int ny, int nz, float a = 20, float b = 22, float c = 24) {
        SetCellEdges(a, b, c);
        SetOperators(OpsP1(), 0);
        MapGrids.MapGrid = {nx, ny, nz};
        AllocMappa(2);
        AllocMappa(1);
    }
    // The listing with its message boxes opened up: '*' frames and line
    // breaks removed, runs of blanks made one.
    std::string FlatListing() const {
        std::string out;
        for (char ch : Listing()) {
            if (ch == '*' || ch == '\n') ch = ' ';
            if (ch == ' ' && !out.empty() && out.back() == ' ') continue;
            out += ch;
        }
        return out;
    }
    static std::size_t Points() {
        const auto& g = MapGrids.MapGrid;
        return static_cast<std::size_t>(g[0]) * g[1] * g[2];
    }
};

} // namespace densitytest
