// What steers the EDM/DEDM cycles: the model-quality code, the weighting
// scheme with the number of cycles, and the stop rules (end of a pass
// loop, rejection of a cycle, convergence of the run), with their state.
#pragma once

#include <cstdint>
#include <vector>

#include "core/util/Array.h"

namespace vek {

struct EdmStopStateBlock {
    float rmsPrev = 0;   // phase-shift measure of the last pass
    float ccPrev = 0;    // Fobs/Fcalc correlation of the last cycle
    int32_t stopFlag = 0; // 1 a cycle was rejected, 2 the run converged
    // Largest measure of each cycle, cycles 1..count (sized to the run's
    // cycle count by ClearStopRules).
    std::vector<float> rmsMaxByCycle;
    float& RmsMax(int32_t cycle) { return rmsMaxByCycle[static_cast<std::size_t>(cycle - 1)]; }
    void Reset() { *this = EdmStopStateBlock{}; }
};
extern EdmStopStateBlock EdmStopState;

// Before the first cycle: stopFlag 0 and one cleared maximum per cycle.
void ClearStopRules(int32_t cycleCount);

// Q from the mean weight m of the reflections of lower resolution than
// 1.4 Å (rho: (sin theta/lambda)^2): 3 above 0.55, 2 above 0.45, 1 above
// 0.30, else 0; mode 1 raises Q to 2; after a cycle Q is 2 unless the
// set-up code setupCode was 3. Logs "modelQuality ".
int32_t ModelQualityCode(const Array1<float>& fom, const Array1<float>& rho, int32_t n, int32_t mode, bool afterCycle,
                         int32_t setupCode, float& meanFom);

// Scheme 1 above 1.81 Å (1.75 Å with sigPsigN > 1), else 0; the user's
// scheme - 1 when given; userCycleCount cycles when positive, else 10, one
// for size classes 1-3. Logs "dmin".
void ChooseWeightScheme(float s2max, float sigPsigN, int32_t userCycleCount, int32_t userWeightScheme, int32_t sizeClass,
                        int32_t& weightScheme, int32_t& cycleCount);

// The pass and rejection rules after a pass: the amplitude-weighted phase
// shift (degrees) against the cycle's start phases; returns the stop-pass
// flag. step: the driver's step counter IT.
int32_t PassStopRule(const Array1<float>& fobsStart, const Array1<int32_t>& phaseCur, const Array1<int32_t>& phaseCalc,
                     int32_t n, int32_t step, int32_t cycle);

// The convergence rule at the end of a cycle (fqTestMode >= 1): true when
// the run ends (stopFlag 2).
bool ConvergenceRule(const Array1<float>& fobs, const Array1<float>& fcalc, int32_t n, int32_t cycle, int32_t cycleCount);

} // namespace vek
