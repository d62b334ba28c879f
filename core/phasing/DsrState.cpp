#include "core/phasing/DsrState.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>

#include "core/data/Riflessi.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Timers.h"

namespace vek {

namespace {

std::size_t StoreSize() {
    return std::min({Riflessi.eObs.size(), Riflessi.phaseWeight.size(), Riflessi.phaseCurrent.size()});
}

} // namespace

void DsrSaveArea::Fit(std::size_t n) {
    if (Moduli.size() != n) Moduli.assign(n, 0.0f);
    if (Weights.size() != n) Weights.assign(n, 0.0f);
    if (Phases.size() != n) Phases.assign(n, 0.0f);
}

void DsrSaveArea::Clear() {
    Fit(StoreSize());
    std::fill(Moduli.begin(), Moduli.end(), 0.0f);
    std::fill(Weights.begin(), Weights.end(), 0.0f);
    std::fill(Phases.begin(), Phases.end(), 0.0f);
}

void DsrSaveArea::Save(int32_t n) {
    Fit(StoreSize());
    const std::size_t m = std::min(static_cast<std::size_t>(std::max(n, 0)), Moduli.size());
    for (std::size_t i = 1; i <= m; ++i) {
        Moduli[i - 1] = Riflessi.eObs(i);
        Weights[i - 1] = Riflessi.phaseWeight(i);
        Phases[i - 1] = static_cast<float>(Riflessi.phaseCurrent(i));
    }
}

void DsrSaveArea::Restore(int32_t n) {
    const std::size_t m = std::min({static_cast<std::size_t>(std::max(n, 0)), Moduli.size(), StoreSize()});
    for (std::size_t i = 1; i <= m; ++i) {
        Riflessi.eObs(i) = Moduli[i - 1];
        Riflessi.phaseWeight(i) = Weights[i - 1];
        Riflessi.phaseCurrent(i) = static_cast<int32_t>(Phases[i - 1]);
    }
}

void DsrContext::FitColumns() {
    const std::size_t n = StoreSize();
    for (Array1<float>* a : {&Ecalc, &EWork, &ArgWork, &WeightAlt, &MapCoef})
        if (a->size() != n) a->assign(n, 0.0f);
}

bool DsrContext::StopRequested(int32_t& status) const {
    if (status == 0 && Services.UserStopCode) status = Services.UserStopCode();
    return status == 1;
}

float LargestWeightThreshold(const float* w, int32_t n, int32_t K, std::vector<float>& scratch) {
    if (K <= 0) return std::numeric_limits<float>::infinity();
    if (K >= n) return 0.0f;
    scratch.assign(w, w + n);
    auto kth = scratch.begin() + (K - 1);
    std::nth_element(scratch.begin(), kth, scratch.end(), std::greater<float>());
    return *kth;
}

float KeepLargestWeights(float* w, int32_t n, int32_t K, std::vector<float>& scratch) {
    if (n <= 0) return 0.0f;
    const float t = LargestWeightThreshold(w, n, K, scratch);
    if (K <= 0) {
        std::fill(w, w + n, 0.0f);
        return t;
    }
    for (int32_t i = 0; i < n; ++i)
        if (w[i] < t) w[i] = 0.0f;
    return t;
}

int32_t DsrStoreCount() { return static_cast<int32_t>(StoreSize()); }

void ClearWeightsFrom(int32_t first) {
    auto& w = Riflessi.phaseWeight;
    for (std::size_t i = static_cast<std::size_t>(std::max(first, 1)); i <= w.size(); ++i) w(i) = 0.0f;
}

float MeanOf(const float* w, int32_t n) {
    if (n <= 0 || w == nullptr) return 0.0f;
    double s = 0;
    for (int32_t i = 0; i < n; ++i) s += w[i];
    return static_cast<float>(s / n);
}

bool DsrPhaseErrorLine(DsrContext& ctx, int32_t label, int32_t n, const std::string& head, float* mpe) {
    float e = 0, w = 0;
    int32_t count = 0;
    if (!ctx.Services.PhaseError || !ctx.Services.PhaseError(label, n, e, w, count)) return false;
    if (mpe) *mpe = e;
    if (!head.empty())
        WriteListing(head + FormatF(e, 6, 2) + "  (" + FormatF(w, 6, 2) + ")  over" + FormatI(count, 8) + " reflections");
    return true;
}

DsrCpuTimerScope::DsrCpuTimerScope(std::string_view start, std::string stop, int mode)
    : StopLabel(std::move(stop)), Mode(mode) {
    CPUTIME0(start);
}
DsrCpuTimerScope::~DsrCpuTimerScope() { CPUTIME(StopLabel, Mode); }

void DsrNotAvailable(std::string_view what) { WriteListing(" " + std::string(what) + ": not available in this build"); }

} // namespace vek
