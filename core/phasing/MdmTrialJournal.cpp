// The journal of an MDM trial's candidate test (see MdmTrialJournal.h).
#include "core/phasing/MdmTrialJournal.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/Maps.h"
#include "core/phasing/VldProcedure.h"
#include "core/data/LsqCycleState.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/util/Listing.h"
#include "core/util/TrialWorkers.h"

namespace vek {

namespace {

template <class T> void Put(std::string& out, const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

void PutText(std::string& out, const std::string& text) {
    Put(out, static_cast<uint64_t>(text.size()));
    out += text;
}

void PutRecord(std::string& out, const BondRecord& b) { Put(out, b); }
void PutRecord(std::string& out, const AtomImage& m) { Put(out, m); }
void PutRecord(std::string& out, const AtomRecord& a) {
    for (float v : {a.X, a.Y, a.Z, a.Biso}) Put(out, v);
    Put(out, a.Uaniso);
    for (float v : {a.Occupancy, a.SiteFactor, a.ZCode}) Put(out, v);
    Put(out, a.SpeciesCode);
    PutText(out, a.Label);
    Put(out, a.Image);
    for (int32_t v : {a.BParam, a.AnnealFlag, a.Element}) Put(out, v);
    Put(out, a.SigmaXYZ);
    Put(out, a.Spare);
}

template <class T> void PutRecords(std::string& out, const RecordArray<T>& a) {
    Put(out, static_cast<uint64_t>(a.size()));
    Put(out, static_cast<int32_t>(a.Allocated() ? 1 : 0));
    for (const T& r : a) PutRecord(out, r);
}

struct Reader {
    const std::string& in;
    std::size_t at = 0;
    bool ok = true;
    template <class T> T Get() {
        static_assert(std::is_trivially_copyable_v<T>);
        T v{};
        if (!ok || in.size() - at < sizeof v) {
            ok = false;
            return v;
        }
        std::memcpy(&v, in.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    std::string Text() {
        const uint64_t n = Get<uint64_t>();
        if (!ok || in.size() - at < n) {
            ok = false;
            return {};
        }
        std::string s = in.substr(at, static_cast<std::size_t>(n));
        at += static_cast<std::size_t>(n);
        return s;
    }
    void Record(BondRecord& b) { b = Get<BondRecord>(); }
    void Record(AtomImage& m) { m = Get<AtomImage>(); }
    void Record(AtomRecord& a) {
        a.X = Get<float>();
        a.Y = Get<float>();
        a.Z = Get<float>();
        a.Biso = Get<float>();
        a.Uaniso = Get<std::array<float, 6>>();
        a.Occupancy = Get<float>();
        a.SiteFactor = Get<float>();
        a.ZCode = Get<float>();
        a.SpeciesCode = Get<int32_t>();
        a.Label = Text();
        a.Image = Get<std::array<int32_t, 3>>();
        a.BParam = Get<int32_t>();
        a.AnnealFlag = Get<int32_t>();
        a.Element = Get<int32_t>();
        a.SigmaXYZ = Get<std::array<float, 3>>();
        a.Spare = Get<std::array<uint32_t, 2>>();
    }
    template <class T> void Records(RecordArray<T>& a) {
        const uint64_t n = Get<uint64_t>();
        const bool allocated = Get<int32_t>() == 1;
        if (!ok || n > in.size() - at) {
            ok = false;
            return;
        }
        a.resize(static_cast<std::size_t>(n));
        a.SetAllocated(allocated);
        for (T& r : a) Record(r);
    }
};

constexpr uint32_t kMark = 0x4d444a32;  // "MDJ2"

// FNV-1a over bytes.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void Add(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    template <class T> void Add(const T& v) { Add(&v, sizeof v); }
};

} // namespace

std::string SerializeJournal(const CandidateTestJournal& j) {
    std::string out;
    Put(out, kMark);
    Put(out, j.Digest);
    Put(out, static_cast<int32_t>(j.Plain ? 1 : 0));
    PutText(out, j.Listing);
    Put(out, static_cast<uint64_t>(j.Offers.size()));
    for (const BestTrialOffer& o : j.Offers) {
        Put(out, o.Trial);
        Put(out, o.Key);
        Put(out, o.Slot.ValueBits);
        PutRecords(out, o.Slot.Atoms);
        PutRecords(out, o.Slot.Bonds);
        PutRecords(out, o.Slot.Images);
    }
    Put(out, j.FinalFom);
    Put(out, j.LsqR);
    Put(out, j.PassCount);
    Put(out, j.RFactor);
    Put(out, static_cast<int32_t>(j.HeaderPending ? 1 : 0));
    Put(out, kMark);
    return out;
}

bool ParseJournal(const std::string& bytes, CandidateTestJournal& j) {
    Reader r{bytes};
    j = CandidateTestJournal{};
    if (r.Get<uint32_t>() != kMark) return false;
    j.Digest = r.Get<uint64_t>();
    j.Plain = r.Get<int32_t>() == 1;
    j.Listing = r.Text();
    const uint64_t offers = r.Get<uint64_t>();
    if (!r.ok || offers > bytes.size()) return false;
    j.Offers.resize(static_cast<std::size_t>(offers));
    for (BestTrialOffer& o : j.Offers) {
        o.Trial = r.Get<int32_t>();
        o.Key = r.Get<std::array<int32_t, 2>>();
        o.Slot.ValueBits = r.Get<std::array<uint32_t, ViewerModelSlot::ValueCount>>();
        r.Records(o.Slot.Atoms);
        r.Records(o.Slot.Bonds);
        r.Records(o.Slot.Images);
    }
    j.FinalFom = r.Get<float>();
    j.LsqR = r.Get<float>();
    j.PassCount = r.Get<int32_t>();
    j.RFactor = r.Get<float>();
    j.HeaderPending = r.Get<int32_t>() == 1;
    return r.Get<uint32_t>() == kMark && r.ok && r.at == bytes.size();
}

uint64_t CandidateTestDigest(float corre) {
    Digest d;
    const auto& R = Riflessi;
    const int32_t n = std::max(ReflectionCounts.nrefl, 0);
    d.Add(n);
    if (n > 0) {
        d.Add(R.phaseCurrent.data(), sizeof(int32_t) * static_cast<std::size_t>(n));
        d.Add(R.phaseWeight.data(), sizeof(float) * static_cast<std::size_t>(n));
        d.Add(R.fCalc.data(), sizeof(float) * static_cast<std::size_t>(n));
    }
    d.Add(Mappa.MapCurrent.data(), sizeof(float) * Mappa.MapCurrent.size());
    d.Add(VldArrays.SigmaA.data(), sizeof(float) * VldArrays.SigmaA.size());
    const auto& C = VldControl;
    for (float v : {corre, C.FinalFom, C.FinalFom2, C.SA, C.SaFOM, C.MeanSigmaA, C.StopFinalFom, C.StopFinalFom2}) d.Add(v);
    for (int32_t v : {C.CurrentTrial, C.Nstr, C.KWStop, C.IfTidevifermare, C.CandidateEdmCycles}) d.Add(v);
    return d.h;
}

namespace {
// A line a trial process would add to the run's report file is held back:
// a test that has one is run again by the loop.
bool reportLineDue = false;
} // namespace

void HoldBackReportLine(const std::string&) { reportLineDue = true; }

void RecordCandidateTest(float corre, CandidateTestJournal& j) {
    auto& C = VldControl;
    auto& L = LsqCycleState;
    j = CandidateTestJournal{};
    j.Digest = CandidateTestDigest(corre);
    const std::size_t begin = TrialListingSoFar().size();
    const float bestR = L.VldBestR;
    const int32_t seed = FomInputs.RandomSeed, passes = L.PassCount, solved = C.SolvedTrial, stopped = C.KWStop;
    BestTrialOfferHooks.Record = [&j](const BestTrialOffer& o) { j.Offers.push_back(o); };
    reportLineDue = false;
    LsqCoreHooks.AppendPhasingReport = HoldBackReportLine;
    Ingrana(corre);
    BestTrialOfferHooks.Reset();
    j.Listing = TrialListingSoFar().substr(begin);
    // Only a test that filed results can be taken over: a model better
    // than the run's best, an accepted candidate or a drawn random number
    // leave state the loop keeps, and the loop runs such a test itself.
    j.Plain = !reportLineDue && stopped == 0 && C.KWStop == 0 && L.VldBestR == bestR && FomInputs.RandomSeed == seed &&
              C.SolvedTrial == solved && BestTrials.LastStoredTrial == C.CurrentTrial;
    j.FinalFom = C.FinalFom;
    j.LsqR = C.LsqR;
    j.PassCount = L.PassCount - passes;
    j.RFactor = L.RFactor;
    j.HeaderPending = C.HeaderPending;
}

void ApplyCandidateTest(const CandidateTestJournal& j, int32_t t) {
    auto& C = VldControl;
    auto& L = LsqCycleState;
    // The state the test started from, as the test keeps it.
    VldTables.Saved.Save();
    if (C.SA > C.PercCamminoSA) C.PercCamminoSA = C.SA;
    C.IfExamin = 1;
    WritePartialRecord(UnitNumbers.Output, j.Listing);
    for (const BestTrialOffer& o : j.Offers) {
        OfferModelSlot(o);
        BestTrials.LastStoredTrial = o.Trial;
        L.LastTrial = o.Trial;
    }
    L.TrialNumber = t;
    L.RelaxEnabled = C.RelaxMode == 1 ? 1 : 0;
    L.ProcedureStop = 0;
    L.PassCount += j.PassCount;
    L.RFactor = j.RFactor;
    C.LsqR = j.LsqR;
    C.FinalFom = j.FinalFom;
    C.HeaderPending = j.HeaderPending;
    // The note the test puts in the graphics area (its listing lines came
    // with the journal).
    if (C.FinalFom > C.StopFinalFom) CandidateGraphicsMessage();
}


std::string SerializeJournals(const std::vector<CandidateTestJournal>& tests) {
    std::string out;
    Put(out, static_cast<uint64_t>(tests.size()));
    for (const CandidateTestJournal& j : tests) PutText(out, SerializeJournal(j));
    return out;
}

bool ParseJournals(const std::string& bytes, std::vector<CandidateTestJournal>& tests) {
    Reader r{bytes};
    tests.clear();
    const uint64_t n = r.Get<uint64_t>();
    if (!r.ok || n > bytes.size()) return false;
    for (uint64_t k = 0; k < n; ++k) {
        const std::string one = r.Text();
        CandidateTestJournal j;
        if (!r.ok || !ParseJournal(one, j)) return false;
        tests.push_back(std::move(j));
    }
    return r.at == bytes.size();
}

} // namespace vek
