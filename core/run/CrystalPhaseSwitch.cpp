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

Mat3f OrthMatrix_AstarX(const std::array<float, 6>& cell) {
    constexpr float kDeg = 0.017453294f;
    const float a = cell[0], b = cell[1], c = cell[2];
    const float ca = std::cos(cell[3] * kDeg), cb = std::cos(cell[4] * kDeg), cg = std::cos(cell[5] * kDeg);
    const float sa = std::sin(cell[3] * kDeg), sb = std::sin(cell[4] * kDeg);
    // gamma* from the direct angles (International Tables Vol. B, 1.1.3).
    const float cgs = (ca * cb - cg) / (sa * sb);
    const float sgs = std::sqrt(std::max(0.0f, 1.0f - cgs * cgs));
    Mat3f m;
    m(1, 1) = a * sb * sgs;
    m(2, 1) = -a * sb * cgs;
    m(3, 1) = a * cb;
    m(2, 2) = b * sa;
    m(3, 2) = b * ca;
    m(3, 3) = c;
    return m;
}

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
