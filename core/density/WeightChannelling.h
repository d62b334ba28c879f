// The histogram of the observed weights and the channelling that forces
// the weights of generated reflections to follow it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/util/Array.h"

namespace vek {

struct TargetHistogramBlock {
    std::array<float, 31> Limits{};     // L[0..30]; the observed histogram fills 0..11
    std::array<float, 31> LimitsCopy{};
    std::array<int32_t, 31> Counts{};   // observed weights in bin b = 1..11
    int32_t nBins = 0;                  // 0.1-wide bins, 10
    int32_t nCounted = 0;               // observed weights counted (> 0)
    float sumInt = 0, sumExt = 0;       // mean calculated amplitudes, observed and generated
    void Reset() { *this = TargetHistogramBlock{}; }
};
extern TargetHistogramBlock TargetHistogram;

// The phase errors of the reflections tags[k] (value values[k]) against the
// reference phases, at the origin and hand of the last comparison, by bins
// L[b-1] < v <= L[b] (b = 1..L.size() - 1; the first bin also takes the
// values below L[0], the last those above), with the cumulative values from
// the top; header adds the column line under the label.
void PhaseErrorBinTable(const std::string& label, const std::vector<float>& L, const std::vector<float>& values,
                        const std::vector<int32_t>& tags, const Array1<float>& w, const Array2<int32_t>& hkl,
                        const Array1<int32_t>& refPhase, const Array1<int32_t>& phase, bool header);

// TargetHistogram from the positive weights of weight(1..n).
void ObservedWeightHistogram(const Array1<float>& weight, int32_t n);
// The same from keys(first+1..last) of positive weight, over bins (10 when
// below 1, at most 30) 0.1 wide, the top limit the largest key (range when
// positive).
void RecordTargetHistogram(const Array1<float>& keys, int32_t last, int32_t first, const Array1<float>& weights, int32_t bins,
                           float range);

// Channels w(first+1..nLast) (the entries whose w2 is positive) onto the
// observed histogram: from bin nBins-1 down to 2, the values beyond the
// observed count of a bin move just below it, and beyond the observed
// total the lowest become 0. nBinsArg < 1 means 10 (at most 30); upper > 0
// is the top limit in place of the largest value.
void ChannelWeights(Array1<float>& w, const Array1<float>& w2, int32_t nLast, int32_t first, int32_t nBinsArg, float upper);

// ChannelWeights after the PherrDisNew table of reflections first+1..nLast
// classed by w (printFlag as its request).
void ChannelWeightsWithTable(const std::string& label, Array1<float>& w, const Array2<int32_t>& hkl,
                             const Array1<int32_t>& codes, int32_t nLast, int32_t first, const Array1<int32_t>& refPhase,
                             const Array1<int32_t>& phase, const Array1<float>& w2, int32_t nBins, float upper,
                             int32_t printFlag);

// The same channelling with 10 bins over the entries w2 selects, after, in
// test mode, the table of their phase errors against the reference phases
// by weight bin (at the origin and hand of the last comparison) with the
// cumulative values from the top; label heads the table.
void Canalizzazione(const std::string& label, Array1<float>& w, const Array2<int32_t>& hkl, int32_t nLast, int32_t first,
                    const Array1<int32_t>& refPhase, const Array1<int32_t>& phase, const Array1<float>& w2);

// Canalizzazione over bins (10 when below 1, at most 30) with the top limit
// range when positive: with reference phases the comparison first (flag 0)
// and the table, then the keys channelled onto the recorded histogram
// (when it has at least 3 bins) and the lowest surplus set to 0; flag
// becomes 0.
void CanalizzazioneNbin(const std::string& label, Array1<float>& keys, const Array2<int32_t>& hkl, const Array1<int32_t>& codes,
                        int32_t last, int32_t first, const Array1<int32_t>& refPhase, const Array1<int32_t>& phase,
                        const Array1<float>& weights, int32_t bins, float range, int32_t& flag);

} // namespace vek
