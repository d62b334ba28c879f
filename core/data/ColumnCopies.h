// Copies between the working columns of Riflessi (or a caller's lists) and
// the refinement columns of the stored list RiflessiNew:
//   observed RnFObs, sigma RnSigmaF, status RnReflTag (0 observed,
//   1 unobserved, negative rejected), restriction RnPhaseCode, refinement
//   phase RnPhase2, phase copy RnPhase, weight copy RnWeight, calculated
//   copy RnFCalc.
// Loops never run past the allocated columns.
#pragma once

#include <cstdint>

#include "core/util/Array.h"

namespace vek {

// Codes up to 9: copy the three lists whole into the refinement copies
// (reflections 1..NStored). 10..14: packed lists scattered into the
// reflections whose status the code selects (10 observed, 11 all, 12 all
// but unobserved, 13 all but rejected, 14 unobserved). 15 or more: nothing.
void CopyReflectionColumns(int32_t code, const Array1<float>& weights, const Array1<int32_t>& phases,
                           const Array1<float>& calcs);
// Calculated amplitudes and weights of the reflections held in Riflessi;
// added reflections also take the calculated amplitude as observed value
// while the extension switch is on.
void CopyReflectionColumn(const Array1<float>& calcs, const Array1<float>& weights);
void SetPhaseColumns(const Array1<int32_t>& phaseCopy, const Array1<int32_t>& refinementPhases);
void SetObservedColumns(const Array1<float>& observed, const Array1<float>& sigma);
// Refinement phases moved to the nearest phase the restriction code allows
// (1..360); with mode 1 or calculated data also the observed values and
// their square roots as sigmas.
void StoreSnappedPhases(int32_t mode, const Array1<int32_t>& phases, const Array1<float>& values);
// The allowed phase nearest to phi for restriction code r (1..360).
int32_t SnapPhase(int32_t r, int32_t phi);

} // namespace vek
