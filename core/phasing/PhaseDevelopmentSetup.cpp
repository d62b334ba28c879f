#include "core/phasing/PhaseDevelopmentSetup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSets.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/FiguresOfMeritTrials.h"
#include "core/phasing/HistogramMatching.h"
#include "core/phasing/TangentAlphas.h"
#include "core/phasing/TangentStrategy.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/reflections/StoredList.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

DsrRestartBlock DsrRestart;
TrialTableInputsBlock TrialTableInputs;
TrialSetupServicesBlock TrialSetupServices;
TrialSetupInputsBlock TrialSetupInputs;

namespace {

// Sequential records framed by their length before and after.
void PutRecord(std::ofstream& out, const void* data, uint32_t bytes) {
    out.write(reinterpret_cast<const char*>(&bytes), 4);
    out.write(static_cast<const char*>(data), bytes);
    out.write(reinterpret_cast<const char*>(&bytes), 4);
}

bool GetRecord(std::ifstream& in, std::vector<char>& data) {
    uint32_t head = 0, tail = 0;
    if (!in.read(reinterpret_cast<char*>(&head), 4)) return false;
    data.resize(head);
    if (!in.read(data.data(), head)) return false;
    return static_cast<bool>(in.read(reinterpret_cast<char*>(&tail), 4)) && tail == head;
}

struct Header {
    int32_t cycle;
    float dsr[2];
    float cc[2];
    float scores[10];
    float trialFom;
};
static_assert(sizeof(Header) == 64);

void Blank2() {
    WriteListing("");
    WriteListing("");
}

} // namespace

std::string DsrRestartFileName(int32_t iteration) {
    std::string stem = DsrRestart.BinFileName;
    const auto p = stem.find(".bin");
    if (p != std::string::npos) stem = stem.substr(0, p);
    std::string number = FormatI(iteration, 3);
    number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
    return stem + "_Iter" + number + ".pha";
}

void DsrRestartFile(int32_t& status) {
    status = 0;
    const int32_t r = DsrRestart.RestartIteration;
    const bool writing = r == 0;
    const std::string name = DsrRestartFileName(writing ? FomInputs.DsrIterationCount - 1 : r - 1);
    Grid3& map = Mappa.MapCurrent;
    const std::size_t points = map.allocated() ? map.size() : 0;
    const int32_t n = std::min<int32_t>(ReflectionStoreSize.nreflDim,
                                        static_cast<int32_t>(std::min(Riflessi.phaseCurrent.size(), Riflessi.phaseWeight.size())));
    if (writing) {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        if (!out) {
            WriteListing(" Errore scrittura riparti: " + name + " cannot be written; the run goes on without it");
            status = -1;
            return;
        }
        Header h{FomInputs.DsrCycle, {FomInputs.FFomScale, static_cast<float>(FomInputs.DsrIterationCount)},
                 {FomState.CCall_cur, FomState.CClarge_cur}, {}, FomState.TrialFom};
        const float scores[10] = {MapFoms.ScoreTerm1, MapFoms.ScoreTerm2, MapFoms.ScoreTerm3, MapFoms.TrialRankValue,
                                  FomState.RAT, FomState.numRAT, FomState.denomRAT, FomState.FFom0, FomState.NewRat,
                                  FomState.RatCCall};
        std::memcpy(h.scores, scores, sizeof scores);
        PutRecord(out, &h, sizeof h);
        PutRecord(out, points > 0 ? map.data() : nullptr, static_cast<uint32_t>(points * sizeof(float)));
        for (int32_t i = 1; i <= n; ++i) {
            struct {
                int32_t phase;
                float weight;
            } rec{Riflessi.phaseCurrent(static_cast<std::size_t>(i)), Riflessi.phaseWeight(static_cast<std::size_t>(i))};
            PutRecord(out, &rec, 8);
        }
        if (!out) {
            WriteListing(" Errore scrittura riparti: " + name + " was not written completely; the run goes on without it");
            status = -1;
            return;
        }
        Blank2();
        WriteListing(" Phases and weights stored in file " + name);
        Blank2();
        return;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        WriteListing(" Errore lettura riparti: " + name + " cannot be read; the run goes on without it");
        status = -1;
        return;
    }
    // Everything is read and checked before anything is taken over.
    std::vector<char> head, mapRecord, rec;
    std::vector<std::pair<int32_t, float>> phases;
    bool fits = GetRecord(in, head) && head.size() == sizeof(Header) && GetRecord(in, mapRecord) &&
                mapRecord.size() == points * sizeof(float);
    while (fits && GetRecord(in, rec)) {
        if (rec.size() != 8) {
            fits = false;
            break;
        }
        std::pair<int32_t, float> p;
        std::memcpy(&p.first, rec.data(), 4);
        std::memcpy(&p.second, rec.data() + 4, 4);
        phases.push_back(p);
    }
    if (!fits || static_cast<int32_t>(phases.size()) != n) {
        WriteListing(" Errore lettura riparti: " + name +
                     " does not belong to the current map grid and reflection set; the run goes on without it");
        status = -1;
        return;
    }
    Header h{};
    std::memcpy(&h, head.data(), sizeof h);
    FomInputs.DsrCycle = h.cycle;
    FomState.CCall_cur = h.cc[0];
    FomState.CClarge_cur = h.cc[1];
    MapFoms.ScoreTerm1 = h.scores[0];
    MapFoms.ScoreTerm2 = h.scores[1];
    MapFoms.ScoreTerm3 = h.scores[2];
    MapFoms.TrialRankValue = h.scores[3];
    FomState.TrialFom = h.trialFom;
    if (points > 0) std::memcpy(map.data(), mapRecord.data(), mapRecord.size());
    for (int32_t i = 1; i <= n; ++i) {
        Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = phases[static_cast<std::size_t>(i - 1)].first;
        Riflessi.phaseWeight(static_cast<std::size_t>(i)) = phases[static_cast<std::size_t>(i - 1)].second;
    }
    Blank2();
    WriteListing(" Restarting from Iteration #" + FormatI(r, 3));
    WriteListing(" Phases and weights restored from file " + name);
    Blank2();
}

void Init_RfacMatrix(int32_t& status) {
    status = 0;
    auto& T = TrialTableInputs;
    int32_t trials = 0, sets = 0;
    if (FomInputs.MdmProcedure == 1 || FomInputs.VldStrategy == 1) {
        sets = 1;
        trials = T.VldTrialCount - 1 + T.VldFirstTrial;
    } else if (T.DirectMethodsSwitch == 1 || TrialFilingInputs.PhasingStrategy == 1) {
        sets = T.TrialEntryCount;
        trials = T.LargestTrialsRequested;
    } else {
        WriteListing(" error in Init_RfacMatrix: no phasing strategy gives the size of the trial table");
        status = -1;
        return;
    }
    RfacMatrix.ntrial = trials;
    RfacMatrix.nblock = sets;
    AllocRfacMatrix(1);
    T.ReportTrialCount = trials;
    auto& t = RfacMatrix.TrialChartTable;
    t.fill(0.0f);
    for (int64_t b = 1; b <= t.extent(3); ++b)
        for (int64_t k = 1; k <= t.extent(2); ++k) {
            t(3, k, b) = -9999.0f;
            if (T.TrialTableMode == 0 && FomInputs.VldStrategy == 0) t(2, k, b) = -9999.9f;
        }
    if (T.TrialTableMode == 2) T.SecondReportCount = trials;
}

void PreparePhasingTrials(int32_t& status) {
    auto& C = ReflectionCounts;
    const auto& S = TrialSetupServices;
    if (StrategySettings.DirectMethodsSwitch != 0 || FomInputs.MdmProcedure != 0) {
        if (TrialSetupInputs.InvariantsDone == 0) {
            if (!S.InvariantsSection) {
                WriteListing(" Structure invariants: not available in this build");
                status = -1;
                return;
            }
            const int32_t psi0 = AlphaInputs.Psi0Switch, verbose = FomInputs.VerboseListing;
            S.InvariantsSection(status, 2);
            AlphaInputs.Psi0Switch = psi0;
            FomInputs.VerboseListing = verbose;
            if (status < 0) return;
            TrialSetupInputs.InvariantsDone = 1;
            if (C.DerivativeKind != 2) LoadReflectionArrays(status, C.numbgen != 0 ? 33 : 3);
            if (status < 0) return;
        }
        for (int32_t pass = 1; pass <= (AlphaInputs.AlphaRejectSwitch != 0 ? 2 : 1); ++pass) {
            AlphaInputs.AlphaPass = pass;
            AlphaPrimeTable(status);
            if (status < 0) return;
        }
    }
    if (TrialSetupInputs.FreeSeed == 0) FomInputs.RandomSeed = ReferenceSeed;
    if (C.DerivativeKind != 0 || C.RadiationKind != 0) return;
    AllocHistoStuff(1);
    const int32_t n = std::min<int32_t>(C.nrefl, static_cast<int32_t>(std::min(HistoStuff.HistoE.size(), Riflessi.eObs.size())));
    for (int32_t i = 1; i <= n; ++i) HistoStuff.HistoE(static_cast<std::size_t>(i)) = Riflessi.eObs(static_cast<std::size_t>(i));
    int32_t count = 0;
    ObservedE2Bins(count);
    if (FomInputs.MdmProcedure == 1) {
        if (TrialFilingInputs.OldFomMode == 0) {
            if (S.InitialFomReference) S.InitialFomReference();
            else WriteListing(" Reference of the map figures from the starting set: not available in this build");
        }
    } else if (S.KernelColumns && S.KernelColumns()) {
        const int32_t vld = FomInputs.VldCycleFlag;
        FomInputs.VldCycleFlag = 1;
        RandomFomReference(*S.KernelColumns());
        FomInputs.VldCycleFlag = vld;
    }
}

} // namespace vek
