#include "core/density/FoFcScaling.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/data/EdmControl.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/CycleTestMode.h"
#include "core/density/DensityInputs.h"
#include "core/density/EdmCyclePasses.h"
#include "core/density/OriginShift.h"
#include "core/density/PhaseSetComparison.h"
#include "core/density/SigmaAEstimation.h"
#include "core/phasing/PhaseError.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

EdmCycleColumnsSet EdmCycleColumns;

void AllocEdmCycleColumns(int64_t n) {
    auto& C = EdmCycleColumns;
    const size_t m = static_cast<size_t>(std::max<int64_t>(n, 0));
    for (auto* c : {&C.dWeight, &C.fomAux, &C.errTerm, &C.FobsKeep, &C.FcalcKeep, &C.fomPrev, &C.Fwork}) c->assign(m);
    C.phasePrev.assign(m);
}

void ScaleFoFc(EdmCycleArraysSet& a, int32_t quality) {
    auto& R = Riflessi;
    auto& C = EdmCycleColumns;
    const int32_t n = std::max(ReflectionCounts.nrefl, 0);
    if (C.dWeight.size() < static_cast<size_t>(n)) AllocEdmCycleColumns(n);
    for (int i = 1; i <= n; ++i) C.Fwork(i) = 0;
    const int32_t test = DensityInputs.ReferencePhases > 0 ? 1 : 0;
    const bool small = ReflectionCounts.SizeClass <= 3;
    int32_t mode = 1;
    Array1<int32_t> phaseSave;
    if (!small) {
        const float s2 = ReflLimits.MaxS2;
        const float dmin = s2 > 0 ? 0.5f / std::sqrt(s2) : 0.0f;
        mode = dmin > 2.7f ? 1 : 5;
    } else {
        phaseSave = R.phaseCurrent;
        DensityInputs.FqTestMode = 0;
    }
    float meanSigmaA = 0;
    SigmaAEstimation(meanSigmaA, mode, R.fObs, R.sigmaF, C.Fwork, R.phaseCode, R.sinTheta2, R.epsilon, R.fCalc, R.phase2,
                     R.phaseCurrent, R.phaseWeight, C.phasePrev, C.fomPrev, C.errTerm, C.fomAux, C.dWeight, C.FobsKeep,
                     C.FcalcKeep, n, n, n, 0, 1.0f, 1.0f, test);
    if (small) {
        for (int i = 1; i <= n; ++i) R.phaseCurrent(i) = phaseSave(i);
        for (int i = 1; i <= n; ++i) {
            if (R.fObs(i) > 0 && R.eObs(i) - a.Ecalc(i) > -3.0f) {
                R.phaseWeight(i) = C.fomAux(i) = C.dWeight(i) = 1;
            } else {
                R.phaseWeight(i) = C.fomAux(i) = C.dWeight(i) = C.errTerm(i) = 0;
            }
        }
        double so = 0, sc = 0;
        for (int i = 1; i <= n; ++i)
            if (R.phaseWeight(i) > 0) so += R.fObs(i), sc += R.fCalc(i);
        // Without weighted reflections or calculated amplitudes the scale stays 1.
        const float k = sc > 0 ? static_cast<float>(so / sc) : 1.0f;
        WriteListing(ListWrite({"Scale(Fo,Fc)=", k}));
        for (int i = 1; i <= n; ++i) R.fCalc(i) *= k, C.FcalcKeep(i) = R.fCalc(i), C.FobsKeep(i) = R.fObs(i);
    } else if (test && n > 0) {
        // The phases against the reference by bins of the weights m.
        float mean = 0, weighted = 0;
        int count = 0;
        std::array<float, 4> shift{};
        PhaseErrorStatistics(&R.hkl(1, 1), &R.phaseCode(1), &R.phaseCurrent(1), &R.phase2(1), n, 1, 0,
                             &R.phaseWeight(1), mean, weighted, count, shift);
        EdmControl.PhaseErrCount = count;
        const OriginShiftRecord origin{shift[0], shift[1], shift[2], shift[3]};
        std::string title("dopo Pre");
        title.resize(80, ' ');
        ComparePhaseSets(title, 2, R.phaseWeight, R.hkl, n, 1, R.phase2, R.phaseCurrent, origin, R.phaseWeight, nullptr,
                         10, 1.0f);
    }
    float emin = 0, emax = 0;
    if (n > 0) {
        emin = emax = C.errTerm(1);
        for (int i = 1; i <= n; ++i) emin = std::min(emin, C.errTerm(i)), emax = std::max(emax, C.errTerm(i));
    }
    for (int i = 1; i <= n; ++i) a.ErrScaled(i) = emax > emin ? (C.errTerm(i) - emin) / (emax - emin) : 0.0f;
    for (int i = 1; i <= n; ++i) {
        const int32_t c = R.phaseCode(i);
        R.phaseCurrent(i) = static_cast<int32_t>(CycleCentricSnap(c, static_cast<float>(R.phaseCurrent(i))));
        if (test) R.phase2(i) = static_cast<int32_t>(CycleCentricSnap(c, static_cast<float>(R.phase2(i))));
        if (EdmCycleState.edmCycle == 0) a.FobsStart(i) = R.fObs(i);
        R.fObs(i) = C.FobsKeep(i), R.fCalc(i) = C.FcalcKeep(i);
        a.DiffCoef(i) = R.phaseWeight(i) * R.fObs(i) - C.dWeight(i) * R.fCalc(i);
        float psi = static_cast<float>(R.phaseCurrent(i));
        if (a.DiffCoef(i) <= 0) psi = std::fmod(psi + 180.0f, 360.0f);
        a.DiffPhase(i) = static_cast<int32_t>(std::lround(CycleCentricSnap(c, psi)));
        a.TrueDiffAmp(i) = 0, a.TrueDiffPhase(i) = 0;
        if (test) {
            const double pr = R.phase2(i) * M_PI / 180, pc = R.phaseCurrent(i) * M_PI / 180;
            const double re = R.fObs(i) * std::cos(pr) - R.fCalc(i) * std::cos(pc);
            const double im = R.fObs(i) * std::sin(pr) - R.fCalc(i) * std::sin(pc);
            a.TrueDiffAmp(i) = static_cast<float>(std::sqrt(re * re + im * im));
            const float t = ReducePhase(static_cast<float>(std::atan2(im, re) * 180 / M_PI));
            a.TrueDiffPhase(i) = static_cast<int32_t>(std::lround(CycleCentricSnap(c, t))) % 360;
        }
    }
    if (test && DensityInputs.FqTestMode < 10) TestDifferenceMap(a, n);
    for (int i = 1; i <= n; ++i) {
        a.FomCycle(i) = R.phaseWeight(i), a.FcalcScaled(i) = R.fCalc(i), a.PhaseCalc(i) = R.phaseCurrent(i);
        a.DiffAmp(i) = std::fabs(a.DiffCoef(i));
    }
    (void)quality; // the selection below runs at quality 0; the caller's code is unchanged
    CyclePassData d;
    d.Fobs = &R.fObs, d.dWeight = &C.dWeight, d.centric = &R.phaseCode, d.n = n;
    SelezionaPesi(a, d, 0, 0, 0);
}

} // namespace vek
