#include "core/density/BatchWeights.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/EdmWorkArrays.h"
#include "core/density/SigmaAEstimation.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/ExtendSigmaA.h"
#include "core/density/ExtendedAmplitudes.h"
#include "core/density/WilsonShells.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

namespace vek {

BatchMeansBlock BatchMeans;

namespace {

// The batch weights with the measured reflections weighted by measured(nobs).
// wholeSet: every generated reflection is weighted (no batch).
void BatchWeights(int32_t n, float scale, float frac, int32_t verbose, BatchColumns& c,
                  const std::function<void(int32_t nobs)>& measured, bool wholeSet = false) {
    const int32_t nobs = std::min(std::max(ReflectionCounts.nrefl, 0), std::max(n, 0));
    if (n < 1) return;
    // Weak calculated amplitudes to zero, the others matched to the Wilson
    // distribution.
    double sum = 0;
    for (int32_t i = 1; i <= n; ++i) sum += c.ec(i);
    const auto t = static_cast<float>(0.1 * sum / n);
    std::vector<int32_t> kept;
    for (int32_t i = 1; i <= n; ++i) {
        if (c.ec(i) < t) c.ec(i) = 0.0f;
        else kept.push_back(i);
    }
    const auto m = static_cast<int32_t>(kept.size());
    if (m > 0 && HistoStuff.HistoE.allocated() && HistoStuff.HistoE.size() >= kept.size()) {
        for (int32_t j = 1; j <= m; ++j) HistoStuff.HistoE(j) = c.ec(kept[static_cast<std::size_t>(j - 1)]);
        EqualCountShellLimits(m);
        for (int32_t j = 1; j <= m; ++j) c.ec(kept[static_cast<std::size_t>(j - 1)]) = HistoStuff.HistoE(j);
    }
    measured(nobs);
    double sw = 0, swe = 0;
    for (int32_t i = 1; i <= nobs; ++i) {
        if (c.w(i) < 0.001f) c.w(i) = 0.0f;
        sw += c.w(i), swe += c.w(i) * c.ec(i);
    }
    BatchMeans.meanEcMeasured = sw > 0 ? static_cast<float>(swe / sw) : 0.0f;
    if (verbose > 0 && nobs > 0) WriteListing(FortranWrite("(A,I12,2F8.2)", {"Occhio1", nobs, 1.0f, BatchMeans.meanEcMeasured}));
    const int32_t ngen = n - nobs;
    BatchMeans.batchCount = 0;
    BatchMeans.meanEcGenerated = 0;
    if (ngen < 1) return;
    ExtendSigmaA(c.ec, n, c.x2);
    for (int32_t k = 1; k <= ngen; ++k) {
        const int32_t i = nobs + k;
        const float q = scale * c.ec(i) * c.ec(i);
        const float ratio = c.x2(k) > 0 ? q / c.x2(k) : 0.0f;
        c.x2(k) = ratio;
        c.x1(k) = q;
        c.sigF(i) = ratio;
    }
    // The batch: the K generated reflections of largest ratio (all of a
    // tie at the K-th), K = trunc(ngen frac) within 1..ngen.
    float t2 = -std::numeric_limits<float>::max();
    if (!wholeSet) {
        const auto k = std::clamp(static_cast<int32_t>(static_cast<float>(ngen) * frac), 1, ngen);
        std::vector<float> sorted(c.x2.data(), c.x2.data() + ngen);
        std::sort(sorted.begin(), sorted.end(), std::greater<float>());
        t2 = sorted[static_cast<std::size_t>(k - 1)];
    }
    double sw2 = 0, swe2 = 0;
    int32_t count = 0;
    for (int32_t j = 1; j <= ngen; ++j) {
        const int32_t i = nobs + j;
        if (c.sigF(i) >= t2) {
            c.w(i) = BesselRatio(c.x1(j));
            ++count, sw2 += c.w(i), swe2 += c.w(i) * c.ec(i);
        } else {
            c.w(i) = 0.0f;
        }
    }
    BatchMeans.batchCount = count;
    BatchMeans.meanEcGenerated = sw2 > 0 ? static_cast<float>(swe2 / sw2) : 0.0f;
    if (verbose > 0)
        WriteListing(FortranWrite("(A,I12,2F8.2)", {"Occhio2", count, static_cast<float>(count) / static_cast<float>(ngen), BatchMeans.meanEcGenerated}));
}

} // namespace

void WeightsForBatch(int32_t n, float scale, float frac, int32_t verbose, BatchColumns& c) {
    BatchWeights(n, scale, frac, verbose, c, [&](int32_t nobs) {
        for (int32_t i = 1; i <= nobs; ++i) c.w(i) = BesselRatio(scale * c.eo(i) * c.ec(i));
    });
}

void WeightsForWholeBatch(int32_t n, float scale, int32_t verbose, BatchColumns& c) {
    BatchWeights(
        n, scale, 1.0f, verbose, c,
        [&](int32_t nobs) {
            for (int32_t i = 1; i <= nobs; ++i) c.w(i) = BesselRatio(scale * c.eo(i) * c.ec(i));
        },
        true);
}

void WeightsForBatchSigmaA(int32_t mode, int32_t n, float scale, float frac, int32_t verbose, BatchColumns& c) {
    if (mode == 1) {
        WeightsForBatch(n, scale, frac, verbose, c);
        return;
    }
    auto& R = Riflessi;
    auto& W = EdmWork;
    // The sigmaA estimation works in the EDM work arrays; a call without
    // them has them for its own duration.
    const bool own = !W.StartPhases.allocated();
    if (own) SaveReflectionArrays(1);
    BatchWeights(n, scale, frac, verbose, c, [&](int32_t nobs) {
        // Calculated amplitudes on the scale of the observed ones, then the
        // sigmaA weights of the measured reflections.
        DenormaliseCalculatedE(nobs, c.ec, R.fObs);
        float meanSigmaA = 0;
        SigmaAEstimation(meanSigmaA, 1, R.fObs, R.sigmaF, R.fObs, R.phaseCode, R.sinTheta2, R.epsilon, c.ec, R.phase2,
                         R.phaseCurrent, c.w, W.StartPhases, W.StartWeights, W.SigmaAVariance, W.SigmaAFom,
                         W.SigmaAShellFactor, W.VldObsTerm, W.VldModelTerm, static_cast<int32_t>(W.SigmaAFom.size()), nobs,
                         nobs, 1, 1.0f, 1.0f, verbose > 0 ? 1 : 0);
    });
    if (own) SaveReflectionArrays(2);
}

float DenormaliseGenerated(const Array1<float>& ec, Array1<float>& fo) {
    DenormaliseWithCurve(ec, fo);
    return 1.0f;
}

} // namespace vek
