// Normalisation of the determination's reflections by the Wilson plot of
// the data section under the candidate symmetry: the plot runs quietly on
// a working set made from the determination's reflections, with the cell
// content's expected intensities, and its E computation (the
// pseudo-translation section included) fills PseudoClasses for the
// corrected pass of electron data. Everything the plot changes in the
// program-wide reflection data is put back afterwards.
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/crystal/CrystalData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/Normalisation.h"
#include "core/reflections/PseudoTranslation.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/SgDetermination.h"
#include "core/reflections/Wilson.h"

namespace vek {

namespace {

// The program-wide data that the Wilson plot and the E computation write.
struct SavedReflectionState {
    ReflectionCountsBlock counts = ReflectionCounts;
    ReflectionCountsBackupBlock backup = ReflectionCountsBackup;
    ReflectionStoreSizeBlock size = ReflectionStoreSize;
    ReflectionLimitsState limits = ReflLimits;
    DataSettingsBlock settings = DataSettings;
    WilsonResultsBlock wilson = WilsonResults;
    NormalisationSwitchesBlock switches = NormalisationSwitches;
    EStatisticsBlock estat = EStatistics;
    PseudoTranslationInfoBlock pseudo = PseudoTranslationInfo;
    float sigma3Sigma2 = CellAnalysis.Sigma3Sigma2;
    RiflessiSet store;

    SavedReflectionState() { std::swap(store, Riflessi); }
    ~SavedReflectionState() {
        Riflessi = std::move(store);
        ReflectionCounts = counts;
        ReflectionCountsBackup = backup;
        ReflectionStoreSize = size;
        ReflLimits = limits;
        DataSettings = settings;
        WilsonResults = wilson;
        NormalisationSwitches = switches;
        EStatistics = estat;
        PseudoTranslationInfo = pseudo;
        CellAnalysis.Sigma3Sigma2 = sigma3Sigma2;
    }
    SavedReflectionState(const SavedReflectionState&) = delete;
    SavedReflectionState& operator=(const SavedReflectionState&) = delete;
};

} // namespace

bool SgDetWilsonPlotPossible() {
    const auto& c = CrystalData;
    double sum = 0;
    for (int t = 1; t <= c.nSpecies; ++t) {
        const float f = SpeciesScatteringFactor(t, 0.0f);
        sum += static_cast<double>(c.speciesInCell(t)) * f * f;
    }
    return sum > 0;
}

bool NormaliseByWilsonPlot() {
    auto& in = SgDetInput;
    const int n = static_cast<int>(in.refl.size());
    if (n == 0) return false;
    if (!SgDetWilsonPlotPossible()) return NormaliseByShells();
    int status = 0;
    std::vector<float> e(static_cast<size_t>(n), 0.0f);
    std::vector<int> mult(static_cast<size_t>(n), 1);
    bool any = false;
    PseudoClasses.Reset();
    {
        SavedReflectionState saved;
        auto& C = ReflectionCounts;
        C.Reset();
        C.nrefl = n;
        C.NStored = n;
        C.NAdded = 0;
        C.nObserved = n;
        C.DerivativeKind = 0;
        C.TwinFlag = 0;
        C.RadiationKind = SgDet.RadiationKind;
        C.WilsonK = 1.0f; // kept when no straight line can be fitted
        for (int a = 0; a < 3; ++a) C.HklMax[a] = in.hklMax[a];
        C.ResolutionLimit = in.s2Max > 0 ? 0.5f / std::sqrt(in.s2Max) : 0.0f;
        ReflectionStoreSize.nreflDim = n;
        ReflLimits.MaxS2 = in.s2Max;
        if (SgDet.s3s2 > 0) CellAnalysis.Sigma3Sigma2 = SgDet.s3s2;
        AllocRiflessi(1);
        auto& R = Riflessi;
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<size_t>(i);
            const SgDetReflection& r = in.refl[ii - 1];
            R.hkl(1, ii) = r.h;
            R.hkl(2, ii) = r.k;
            R.hkl(3, ii) = r.l;
            R.fObs(ii) = r.F;
            R.sigmaF(ii) = r.sigF;
        }
        SaveReflectionCounts();
        WilsonPlotOfWorkingSet(1, status);
        if (status >= 0 && R.hkl.allocated()) {
            for (int i = 1; i <= n; ++i) {
                const auto ii = static_cast<size_t>(i);
                const float v = R.eObs(ii);
                e[ii - 1] = std::isfinite(v) && v > 0 ? v : 0.0f;
                mult[ii - 1] = std::max(1, R.multiplicity(ii));
                any = any || e[ii - 1] > 0;
            }
        }
    }
    // A plot without a usable range leaves the determination the shell
    // normalisation.
    if (status < 0 || !any) return NormaliseByShells();
    for (int i = 0; i < n; ++i) {
        in.refl[static_cast<size_t>(i)].E = e[static_cast<size_t>(i)];
        in.refl[static_cast<size_t>(i)].multiplicity = mult[static_cast<size_t>(i)];
    }
    return true;
}

} // namespace vek
