// The starting conditions of Free Lunch and the start of the
// phantom-derivative procedure.
#include "core/density/FreeLunch.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/DensityInputs.h"
#include "core/density/ExpandProcedure.h"
#include "core/density/WilsonShells.h"
#include "core/maps/FftBox.h"
#include "core/phasing/PhaseError.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

} // namespace

float LargestS2(int32_t last) {
    float s2 = -std::numeric_limits<float>::max();
    for (int32_t i = 1; i <= last; ++i) s2 = std::max(s2, Riflessi.sinTheta2(U(i)));
    return s2;
}

void WeightTable(const std::string& label, int32_t n) {
    auto& R = Riflessi;
    if (n < 1) return;
    Array1<float> copy(U(n));
    for (int32_t i = 1; i <= n; ++i) copy(U(i)) = R.phaseWeight(U(i));
    int request = 1;
    PherrDisNew(label, &copy(1), &R.hkl(1, 1), &R.phaseCode(1), n, 0, &R.phaseCurrent(1), &R.phase2(1), &R.phaseWeight(1), 10,
                0.0f, request);
}

void RunFreeLunchFromStart(std::array<float, 10>& results, int32_t nCompare, int32_t tableSwitch, bool spacedParenthesis) {
    auto& R = Riflessi;
    auto& C = ReflectionCounts;
    const auto& in = PhaseImprovementInputs;
    const int32_t n = std::max(C.nrefl, 0);
    const int32_t nTot = std::min<int32_t>(n + std::max(C.numbgen, 0), static_cast<int32_t>(R.sinTheta2.size()));
    if (n < 1) return;
    const bool test = C.PhasesPresent == 1;
    Array1<float> d(U(std::max(nTot, 1)));
    for (int32_t i = 1; i <= nTot; ++i) d(U(i)) = 0.5f / std::sqrt(R.sinTheta2(U(i)));
    float mpe0 = 0, wmpe0 = 0;
    int count0 = 0;
    if (test) {
        PhaseErrorVsReference(-2, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), n, 0, &R.phaseWeight(1), 1);
        mpe0 = PhaseErrorResult.MeanPhaseError, wmpe0 = PhaseErrorResult.WeightedPhaseError;
        count0 = PhaseErrorResult.ComparedReflections;
    }
    DestroyFftPlans();
    const float resObs = 0.5f / std::sqrt(LargestS2(n));
    const float resMax = 0.5f / std::sqrt(LargestS2(static_cast<int32_t>(R.sinTheta2.size())));
    std::string name(Trimmed(DensityInputs.StructureName));
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    int32_t internal = 0;
    for (int32_t i = n + 1; i <= nTot; ++i) internal += d(U(i)) > resObs ? 1 : 0;
    const std::string rule(78, '-');
    const std::string head = "(/' ',A/' Free Lunch: starting conditions for ',A,', resolution range: ',F5.2,' - ',F5.2/";
    const std::string tail = "'   Generated reflections = ',I8,' (Internal =',I8,')'/'   Total reflections     = ',I8/' ',A/)";
    if (test) {
        WriteListing(FortranWrite("('MACRO 0',F6.2,' (',F6.2,')')", {mpe0, wmpe0}));
        const std::string phased = spacedParenthesis ? "'   Phased reflections    = ',I8,F8.2,' (',F6.2,' )'/"
                                                     : "'   Phased reflections    = ',I8,F8.2,' (',F6.2,')'/";
        WriteListing(FortranWrite(head + phased + tail, {rule, name, resObs, resMax, count0, mpe0, wmpe0, C.numbgen, internal, nTot, rule}));
    } else if (in.PhantomDerivativeCode == 0) {
        WriteListing(FortranWrite(head + "'   Phased reflections    = ',I8/" + tail,
                                  {rule, name, resObs, resMax, n, C.numbgen, internal, nTot, rule}));
    }
    if (tableSwitch > 0) WeightTable("Obs.  Wt.  ", n);
    AllocHistoStuff(1);
    SetUpResolutionShells(-1);
    if (test) {
        WriteListing(ListWrite({"NewExpand", resObs, resMax}));
        if (in.PhantomDerivativeCode == 1) {
            PhaseErrorVsReference(0, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), n, 0, &R.phaseWeight(1), 1);
            WeightTable("BEFORE FL  ", n);
        }
    }
    FreeLunch(nCompare, resObs, resMax, d, results);
    AllocHistoStuff(2);
}

void FreeLunchStart(std::array<float, 10>& results, float /*word2*/) {
    ExpandState.expandDone = 1;
    const int32_t count = PhaseImprovementInputs.TrialCount > 0 ? PhaseImprovementInputs.TrialCount : ReflectionCounts.nrefl;
    RunFreeLunchFromStart(results, count, PhaseImprovementInputs.PhaseErrorReport, true);
}

} // namespace vek
