// Crystal-phase switch and the annealing cell set-up.
#include "core/run/CrystalPhaseSwitch.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/CrystalPhases.h"
#include "core/crystal/UnitCell.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/StoredList.h"
#include "core/run/RunDriver.h"
#include "core/run/RunState.h"

#include <cmath>

namespace vek {

AnnealingCellBlock AnnealingCell;

Mat3f OrthMatrix_Alt(const std::array<float, 6>& cell) { return OrthMatrix_CstarZ(cell); }

void SelectCrystalPhase(int& phase) {
    if (phase < 0 || phase > 5) return;
    int error = 0;
    StorePhaseRecordStub(phase, SpeciesMap, error);
    OrderSpeciesAndBondLimits();
    LoadCrystalPhase();
}

void SetUpAnnealingCell() {
    int status = 0;
    LoadReflectionArrays(status, 2);
    std::array<float, 6> cell{};
    for (int i = 1; i <= 6; ++i) cell[static_cast<std::size_t>(i - 1)] = CrystalData.cell(i);
    if (cell[0] > 0.0f && cell[1] > 0.0f && cell[2] > 0.0f) {
        AnnealingCell.AstarX = OrthMatrix_AstarX(cell);
        AnnealingCell.Alt = OrthMatrix_Alt(cell);
    }
    // The smallest positive (sin theta / lambda)^2 of the working
    // reflections gives the lowest resolution 0.5 / sqrt(s2); a set without
    // one (no reflections, or only 0 0 0) leaves the value alone rather than
    // dividing by zero.
    float smallest = 9999.0f;
    const int n = ReflectionCounts.nrefl;
    if (Riflessi.sinTheta2.allocated())
        for (int i = 1; i <= n && static_cast<std::size_t>(i) <= Riflessi.sinTheta2.size(); ++i) {
            const float s2 = Riflessi.sinTheta2(static_cast<std::size_t>(i));
            if (s2 > 0.0f && s2 < smallest) smallest = s2;
        }
    if (smallest > 0.0f && smallest < 9999.0f) ReaderSettings.AnnealingLowResolution = 0.5f / std::sqrt(smallest);
}

} // namespace vek
