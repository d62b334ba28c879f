#include "core/density/FreeLunchFromKeptTrial.h"

#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/DensityInputs.h"
#include "core/density/ExtendedAmplitudes.h"
#include "core/density/FreeLunch.h"
#include "core/density/NewExpand.h"
#include "core/density/WilsonShells.h"
#include "core/maps/MapGrid.h"
#include "core/phasing/PhaseError.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/StoredList.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

} // namespace

int32_t FreeLunchFromKeptTrial() {
    auto& R = Riflessi;
    auto& C = ReflectionCounts;
    PhaseImprovementInputs.FreeLunchSwitch = 1;
    const int32_t nrefl = std::max(C.nrefl, 0);
    // 3. The first trial of the kept list.
    Array1<float> foms(10);
    Array1<int32_t> slots(10);
    int32_t kept = 0;
    FetchKeptList(foms, slots, kept);
    if (kept < 1 || slots(1) < 1 || !FinalPhases.allocated) {
        WriteListing(" Free Lunch from the kept trial: no kept trial; nothing is extended.");
        return -1;
    }
    const int32_t t = slots(1);
    TrialFigures record{};
    KeepFinalPhases(2, t, record);
    WriteListing("     CICLO EDM = " + FormatI(t, 8) + std::string(8, ' ') + "CORR = ");
    const int32_t nAll = std::min<int32_t>(nrefl + std::max(C.numbgen, 0), static_cast<int32_t>(R.phaseCurrent.size()));
    // 5. Phases and weights kept by their indices.
    std::map<std::tuple<int32_t, int32_t, int32_t>, std::pair<int32_t, float>> byIndices;
    for (int32_t i = 1; i <= nAll; ++i)
        byIndices[{R.hkl(1, U(i)), R.hkl(2, U(i)), R.hkl(3, U(i))}] = {R.phaseCurrent(U(i)), R.phaseWeight(U(i))};
    const bool test = C.PhasesPresent == 1;
    float mpe = 0, wmpe = 0;
    int32_t compared = 0;
    bool phasesPresent = false;
    if (test && nrefl >= 1) {
        PhaseErrorVsReference(-2, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), nrefl, 0, &R.phaseWeight(1), 0);
        mpe = PhaseErrorResult.MeanPhaseError, wmpe = PhaseErrorResult.WeightedPhaseError;
        compared = PhaseErrorResult.ComparedReflections;
        int64_t sum = 0;
        for (int32_t i = nrefl + 1; i <= nAll; ++i) sum += R.phaseCurrent(U(i));
        phasesPresent = sum != 0;
        if (!phasesPresent)
            WriteListing(" Reference structure factors of the generated reflections (the structure's PDB model): "
                         "not available in this build.");
    }
    // 7. The working arrays refreshed from the stored list.
    if (C.NStored > 0) {
        int status = 0;
        LoadReflectionArrays(status, 5);
        C.nrefl = nrefl;
    }
    // 8. Amplitudes of the generated reflections from their calculated E.
    if (!phasesPresent) {
        for (int32_t i = 1; i <= nAll; ++i) R.phaseWeight(U(i)) = 1.0f;
        DenormaliseWithCurve(R.fCalc, R.fCalc);
    }
    // 9. The grid of the extended resolution.
    AllocMappa(0);
    const float s2All = LargestS2(nAll);
    if (s2All > 0) {
        C.ResolutionLimit = 0.5f / std::sqrt(s2All);
        ReflLimits.MaxS2 = s2All;
    }
    MapGridInputs.LowResolutionFlag = C.ResolutionLimit >= 1.25f ? 1 : 0;
    for (int32_t i = 1; i <= nAll; ++i)
        for (int a = 0; a < 3; ++a) C.HklMax[a] = std::max(C.HklMax[a], std::abs(R.hkl(U(a + 1), U(i))));
    ChooseFftGrid();
    AllocMappa(1);
    // 11. The kept phases and weights back, by indices.
    for (int32_t i = 1; i <= nAll; ++i) {
        const auto it = byIndices.find({R.hkl(1, U(i)), R.hkl(2, U(i)), R.hkl(3, U(i))});
        if (it == byIndices.end()) continue;
        R.phaseCurrent(U(i)) = it->second.first, R.phaseWeight(U(i)) = it->second.second;
    }
    // 13-15. The starting conditions.
    const float d1 = nrefl >= 1 ? 0.5f / std::sqrt(LargestS2(nrefl)) : 0.0f;
    const float d2 = nAll >= 1 ? 0.5f / std::sqrt(LargestS2(nAll)) : 0.0f;
    std::string name(Trimmed(DensityInputs.StructureName));
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    WriteListing("");
    WriteListing(" " + std::string(78, '-'));
    WriteListing("");
    WriteListing(FortranWrite("(' Free Lunch: starting conditions for ',A,', resolution range: ',F5.2,' - ',F5.2)", {name, d1, d2}));
    if (test)
        WriteListing(FortranWrite("('     Phased reflections    = ',I8,F8.2,' (',F6.2,' )')", {compared, mpe, wmpe}));
    else
        WriteListing(FortranWrite("('     Phased reflections    = ',I8)", {nrefl}));
    WriteListing(FortranWrite("('     Generated reflections = ',I8)", {nAll - nrefl}));
    WriteListing(FortranWrite("('     Total reflections     = ',I8)", {nAll}));
    // 16. The phase-error distribution of the phased set.
    if (nrefl >= 1) {
        Array1<float> w(U(nrefl));
        for (int32_t i = 1; i <= nrefl; ++i) w(U(i)) = R.phaseWeight(U(i));
        int request = 1;
        PherrDisNew("Int.  Wt.  ", &w(1), &R.hkl(1, 1), &R.phaseCode(1), nrefl, 0, &R.phaseCurrent(1), &R.phase2(1),
                    &R.phaseWeight(1), 10, 0.0f, request);
    }
    // 17-19. The shells and the batch extension.
    AllocHistoStuff(1);
    SetUpResolutionShells(-1);
    if (test) WriteListing(ListWrite({"NewExpand", d1, d2}));
    const int32_t count = DensityInputs.PhaseSetCount > 0 ? DensityInputs.PhaseSetCount : nrefl;
    NewExpand(count, d1, d2);
    // 20. The extended set becomes the trial's final phases.
    KeepFinalPhases(1, t, record);
    AllocHistoStuff(2);
    return 0;
}

} // namespace vek
