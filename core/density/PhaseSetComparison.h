// Test-mode tables of the density procedures: phase differences between
// two phase sets and agreement of two amplitude sets, in bins of a key
// value, per bin and cumulated; and the difference-weighting tables of the
// EDM cycles built on them.
#pragma once

#include <cstdint>
#include <string>

#include "core/util/Array.h"

namespace vek {

struct EdmCycleArraysSet;
struct OriginShiftRecord;

// Bins of key over the reflections start..n with weights(i) >= 1e-8 and
// key(i) != 0: bins > 0, that many bins of equal width between the
// smallest and largest key; bins = -m, m bins of equal count by increasing
// key. ComparePhaseSets lists per bin and cumulated (from the top bin
// down) the count, the mean difference |phases - reference| (reference
// moved by the origin record: phi_ref + 360 h.x0; the opposite hand when
// its hand is negative), the weighted mean and the mean of aux; mode is
// the caller's label of the key and changes nothing. Nothing is changed
// but the listing.
void ComparePhaseSets(const std::string& title, int32_t mode, const Array1<float>& key, const Array2<int32_t>& hkl,
                      int32_t n, int32_t start, const Array1<int32_t>& reference, const Array1<int32_t>& phases,
                      const OriginShiftRecord& origin, const Array1<float>& weights, const Array1<float>* aux,
                      int32_t bins, float factor);

// The same bins over the reflections of positive weight: R = sum |O - C| /
// sum O, Rs with C scaled by sum O / sum C, and the correlation of O and C,
// per bin and cumulated.
void CorrelateByShell(const std::string& title, const Array1<float>& key, const Array1<float>& valuesO,
                      const Array1<float>& valuesC, int32_t n, int32_t start, const Array1<float>& weights, int32_t bins,
                      float factor);

// The difference-weighting test tables of the EDM/DEDM cycles over
// reflections 1..n (mode 1: all reflections by the cycle weights; other
// modes: the selection weights): the difference-phase errors by ten keys,
// the agreement of the true and current difference moduli, the phase
// errors by resolution, and the count of difference phases that moved
// towards the true ones ("giusto="). Snaps the difference phases of
// centric reflections to their allowed values.
void NewmodWeightTables(EdmCycleArraysSet& a, int32_t n, int32_t mode);

} // namespace vek
