#include "core/density/EnvelopeMask.h"

#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/DensityInputs.h"
#include "core/density/SolventEnvelope.h"
#include "core/maps/MapInversion.h"
#include "core/maps/MapLevels.h"
#include "core/util/Errors.h"
#include "core/util/Listing.h"
#include "core/util/Plotting.h"

namespace vek {

EnvelopeMapInputsBlock EnvelopeMapInputs;

namespace {

void LetGuiRepaint() {
    RefreshPlot();
    PumpGuiEvents();
}

} // namespace

void FillMapCoefficients(int32_t mode, float /*fraction*/, Grid3& map, FftPlanPair& plans) {
    DestroyFftPlanPair(plans);
    auto& R = Riflessi;
    const int32_t n = ReflectionCounts.nrefl;
    if (mode == 0 || mode == 2) {
        const bool matched = EdmControl.HistogramMatchingSwitch > 0;
        const Array1<float>* amp = matched ? EnvelopeMapInputs.MapAmplitude : &R.fObs;
        if (amp == nullptr || amp->size() < static_cast<std::size_t>(n)) VEK_PROGRAMMING_ERROR("FillMapCoefficients");
        for (int32_t i = 1; i <= n; ++i) {
            const std::size_t ii = static_cast<std::size_t>(i);
            R.fCalcWork(ii) = R.phaseWeight(ii) * (*amp)(ii);
        }
        FillFftBox(R.fCalcWork, R.phaseCurrent, n, 0, map, plans);
    } else if (mode == 1) {
        for (int32_t i = 1; i <= n; ++i) R.fCalcWork(static_cast<std::size_t>(i)) = R.fObs(static_cast<std::size_t>(i));
        FillFftBox(R.fCalcWork, R.phase2, n, 0, map, plans);
    }
}

void EnvelopeLevelFromHistogram(const Grid3& map, int64_t w) { EnvelopeMaskLevel(map, w); }

void ThresholdEnvelopeMask(Grid3& map, float level, int64_t& count) { count = ThresholdEnvelope(map, level, 50.0f); }

void EnvelopeMaskFromMap(int32_t mode, float limit, float fraction, Grid3& map, FftPlanPair& plans) {
    const auto& g = MapGrids.MapGrid;
    const bool listing = DensityInputs.OutputLevel > 0;
    if (listing) {
        WriteListing("");
        WriteListing("      **********************************");
        WriteListing("      *        MAP ==> ENVELOPE MASK   *");
        WriteListing("      **********************************");
    }
    LetGuiRepaint();
    MarkEnvelopePoints(map, map, 0.0f, 4, 0);
    SmoothEnvelopeMap(g[0], g[1], g[2], limit, EdmControl.EnvelopeSphereRadius, map, plans);
    LetGuiRepaint();
    const int64_t w = static_cast<int64_t>(static_cast<double>(g[0]) * g[1] * g[2] * fraction);
    EnvelopeLevelFromHistogram(map, w);
    LetGuiRepaint();
    int64_t count = 0;
    ThresholdEnvelopeMask(map, MapLevels.DensityLevelPos, count);
    LetGuiRepaint();
    if (listing) {
        if (mode == 1) WriteListing("   === True Phases ===");
        WriteEnvelopeTable(EdmControl.EnvelopeSphereRadius, fraction, limit > 0.0f ? 1.0f / std::sqrt(limit) : 0.0f,
                           MapLevels.DensityLevelPos, count);
    }
}

} // namespace vek
