// The project binary file.
#include "core/run/ProjectFile.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/CrystalPhases.h"
#include "core/data/Atomi.h"
#include "core/data/Connectivity.h"
#include "core/data/CurrentModel.h"
#include "core/data/KeptModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/ModelSets.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/data/TrialPhases.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/ZubiModel.h"
#include "core/model/RecordIo.h"
#include "core/refine/BestTrials.h"
#include "core/refine/DefaultDirectives.h"
#include "core/refine/LsqDirectives.h"
#include "core/refine/RefineState.h"
#include "core/refine/Restraints.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/util/Errors.h"
#include "core/util/Listing.h"
#include "core/util/SpaceGroupList.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>

namespace vek {

ProjectExtrasBlock ProjectExtras;


// ---- writer ----

void ProjectFileWriter::Begin() {
    start_ = bytes_.size();
    AppendWord(bytes_, 0);
    open_ = true;
}
void ProjectFileWriter::PutWord(uint32_t v) { AppendWord(bytes_, v); }
void ProjectFileWriter::PutInt(int32_t v) { AppendWord(bytes_, static_cast<uint32_t>(v)); }
void ProjectFileWriter::PutFloat(float v) { AppendWord(bytes_, FloatToBits(v)); }
void ProjectFileWriter::PutText(std::string_view text, std::size_t length) { bytes_ += Padded(text, length); }
void ProjectFileWriter::End() {
    const uint32_t n = static_cast<uint32_t>(bytes_.size() - start_ - 4);
    for (int i = 0; i < 4; ++i) bytes_[start_ + static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFFu);
    AppendWord(bytes_, n);
    open_ = false;
}
bool ProjectFileWriter::Commit(const std::string& path, std::string& error) const {
    if (open_) {
        error = "a record was not closed";
        return false;
    }
    if (!WriteFileAtomically(path, bytes_)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// ---- reader ----

bool ProjectFileReader::Load(const std::string& path, std::string& error) {
    path_ = path;
    records_.clear();
    next_ = 0;
    current_ = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    bytes_ = ss.str();
    std::size_t at = 0;
    int n = 0;
    while (at < bytes_.size()) {
        ++n;
        if (bytes_.size() - at < 8) {
            error = path + ": record " + std::to_string(n) + " is cut off at the end of the file";
            return false;
        }
        const uint32_t len = WordAt(bytes_, at);
        if (len > bytes_.size() - at - 8) {
            error = path + ": record " + std::to_string(n) + " claims " + std::to_string(len) +
                    " bytes, more than the file holds";
            return false;
        }
        if (WordAt(bytes_, at + 4 + len) != len) {
            error = path + ": record " + std::to_string(n) + " has different leading and trailing lengths";
            return false;
        }
        records_.push_back({at + 4, len});
        at += 8 + len;
    }
    return true;
}

void ProjectFileReader::Rewind() {
    next_ = 0;
    current_ = 0;
    pos_ = end_ = 0;
}

void ProjectFileReader::Next() {
    if (next_ >= records_.size())
        throw InputError(path_, 0, "record " + std::to_string(next_ + 1) + " is missing (the file ends early)");
    pos_ = records_[next_].first;
    end_ = pos_ + records_[next_].second;
    ++next_;
    current_ = static_cast<int>(next_);
}

std::size_t ProjectFileReader::RecordLength() const { return current_ > 0 ? records_[static_cast<std::size_t>(current_ - 1)].second : 0; }

void ProjectFileReader::Need(std::size_t n) const {
    if (current_ == 0 || end_ - pos_ < n)
        throw InputError(path_, 0, "record " + std::to_string(current_) + " is shorter than its contents");
}
uint32_t ProjectFileReader::GetWord() {
    Need(4);
    const uint32_t v = WordAt(bytes_, pos_);
    pos_ += 4;
    return v;
}
int32_t ProjectFileReader::GetInt() { return static_cast<int32_t>(GetWord()); }
float ProjectFileReader::GetFloat() { return BitsToFloat(GetWord()); }
std::string ProjectFileReader::GetText(std::size_t length) {
    Need(length);
    std::string s = bytes_.substr(pos_, length);
    pos_ += length;
    return s;
}

// ---- run-kind code ----

int32_t FoldRunKind() {
    const auto& E = ProjectExtras;
    if (E.RunSwitch3 == 1) return E.RunSwitch4 != 0 ? 3 : -E.RunKindNumber;
    if (E.RunSwitch1 == 1) return 1;
    return 2;
}

void UnfoldRunKind(int32_t code) {
    auto& E = ProjectExtras;
    E.RunSwitch1 = E.RunSwitch2 = E.RunSwitch3 = E.RunSwitch4 = 0;
    if (code == 1) E.RunSwitch1 = 1;
    else if (code == 2) E.RunSwitch2 = 1;
    else if (code == 3) E.RunSwitch4 = 1;
    else {
        E.RunKindNumber = -code;
        E.RunSwitch3 = 1;
        E.RunKindCompanion = 1 - code;
    }
}

std::string ProjectFileName(int variant) {
    std::string name = WorkFileNames.Trimmed(1);
    if (variant == 2) {
        const auto p = name.find(".bin");
        if (p != std::string::npos) name.replace(p + 1, 3, "sav");
    }
    return name;
}

namespace {

using Z = std::size_t;

constexpr std::size_t kHeaderBytes = 4 + 80 + 13 * 4 + 64 + 8 + ProjectExtrasBlock::CrystalPhaseBytes + 424 + 8;
constexpr std::size_t kSecondHeaderBytes = 44;
constexpr std::size_t kReflectionABytes = 17 * 4;
constexpr std::size_t kReflectionBBytes = 5 * 4;
constexpr std::size_t kModelHeaderBytes = 21 * 4;
// 1 (5), 4, 6, 7 (6), 16 (4 chars), 17 (4 chars), 18 (1 char), 19 (16
// chars), 20 (1 char), 23, 22 (1 char), 15, 25, 5, 26, 27 (4), 28 (3),
// 30 (4), 31, 29, 32 (6), 33.
constexpr std::size_t kModelAtomBytes = 20 + 4 + 4 + 24 + 4 + 4 + 1 + 16 + 1 + 4 + 1 + 4 + 4 + 4 + 4 + 16 + 12 + 16 + 4 + 4 + 24 + 4;
constexpr std::size_t kBondBytes = 12;
constexpr std::size_t kTestAtomBytes = 4 + 20 + 16;
constexpr std::size_t kTestPairBytes = 8;
constexpr std::size_t kFiguresBytes = NumTrialFigures * 4;
// The weighting record: three integers and 40 reals, the slots of WeightPar
// followed by the first stored values of the scheme table.
constexpr std::size_t kWeightParWords = WeightingBlock::ParameterSlots;
constexpr std::size_t kSchemeWords = 40 - kWeightParWords;
constexpr std::size_t kWeightingBytes = 3 * 4 + 40 * 4;
constexpr std::size_t kListCountsBytes = 5 * 4;
constexpr std::size_t kLineCodeBytes = 4;
constexpr std::size_t kLineBytes = RefinementListsBlock::LineLength;
constexpr std::size_t kLimitsHeadBytes = 55 * 4;
constexpr std::size_t kLimitSetBytes = 28 * 4;
constexpr std::size_t kOmitBytes = 12;
// The real quantities of a limit set in the order the file holds them.
constexpr Z kLimitRealOrder[] = {4, 13, 3, 1, 14, 2, 5, 6, 7, 11, 12};
// The word of ReflectionCounts the header carries in word 7 of the counts
// backup.
constexpr int kCarriedCountsWord = 6;
constexpr int kCarriedBackupWord = 7;

bool BDueNow() { return ReflectionCounts.DerivativeKind != 0; }
bool CDueNow() { return ReflectionCounts.DerivativeKind == 2 || ReflectionCounts.TwinFlag == 1; }

int32_t ReflectionsToSave() { return static_cast<int32_t>(ReflectionCountsBackup.Word(1)); }

// Atom count and bond count of model slot u as the store holds them; 0
// and 0 when the slot holds no per-atom arrays.
void ModelCountsOf(int u, int32_t& atoms, int32_t& bonds) {
    atoms = 0;
    bonds = 0;
    ZubiModelSet& z = ZubiModel;
    if (!z.RecordsAllocated || static_cast<std::size_t>(u) > z.ModelRecords.size() || !z.ModelAtomCount.allocated() ||
        z.ModelAtomCount.size() < static_cast<Z>(u) || !z.Record(u).Allocated())
        return;
    atoms = std::max(z.ModelAtomCount(static_cast<Z>(u)), 0);
    if (Connectivity.ConnectivityCount.allocated() && Connectivity.ConnectivityCount.size() >= static_cast<Z>(u))
        bonds = std::max(Connectivity.ConnectivityCount(static_cast<Z>(u)), 0);
}

int32_t KeptSetsToSave() {
    if (SolveOptions.KeptSolutionCount <= 0) return 0;
    if (!FinalPhases.allocated) return 0;
    return std::min<int32_t>(SolveOptions.KeptSolutionCount, static_cast<int32_t>(FinalPhases.finalPhases.size()));
}

// Kept best trials the file carries: only records that hold trials.
int32_t BestTrialsToSave() {
    return std::min<int32_t>(std::max(BestTrials.TrialCount, 0), static_cast<int32_t>(BestTrials.TrialList.size()));
}

// The refinement code's view of the file: whole record payloads.
class WriterSink : public RecordSink {
public:
    explicit WriterSink(ProjectFileWriter& w) : w_(w) {}
    void PutRecord(const std::string& payload) override {
        w_.Begin();
        w_.PutText(payload, payload.size());
        w_.End();
    }

private:
    ProjectFileWriter& w_;
};

class ReaderSource : public RecordSource {
public:
    explicit ReaderSource(ProjectFileReader& r) : r_(r) {}
    bool GetRecord(std::string& payload) override {
        if (r_.AtEnd()) return false;
        r_.Next();
        payload = r_.GetText(r_.RecordLength());
        return true;
    }

private:
    ProjectFileReader& r_;
};

// Binds the project file's records as the unit of the best-trial store
// for the duration of one call.
struct TrialUnitBinding {
    TrialUnitBinding(RecordSink* sink, RecordSource* source) { ProjectRecordUnit = {sink, source}; }
    ~TrialUnitBinding() { ProjectRecordUnit = {}; }
    TrialUnitBinding(const TrialUnitBinding&) = delete;
    TrialUnitBinding& operator=(const TrialUnitBinding&) = delete;
};

// What the store holds that the file cannot carry, or that does not fit
// the counts the file would announce: refused rather than written wrong.
std::string WriteProblems() {
    std::string why;
    const int32_t n = ReflectionsToSave();
    if (n > 0) {
        const RiflessiNewSet& r = RiflessiNew;
        const int64_t m = ReflectionStoreSize.ExtraColumnCount;
        if (r.Capacity() < n) why += " the stored reflection list holds fewer than " + std::to_string(n) + " reflections,";
        else if (BDueNow() && r.RnAnomalous1.size() < static_cast<Z>(n))
            why += " the anomalous columns of the stored reflections are missing,";
        else if (CDueNow() && (m < 0 || r.RnDerivative1.rows() < static_cast<Z>(n) ||
                               r.RnDerivative1.cols() < static_cast<Z>(m) || r.RnDerivative7.size() < static_cast<Z>(n)))
            why += " the derivative columns of the stored reflections are missing,";
    }
    for (int u = 1; u <= 2; ++u) {
        int32_t atoms = 0, bonds = 0;
        ModelCountsOf(u, atoms, bonds);
        if (atoms == 0) continue;
        const ModelRecord& rec = ZubiModel.Record(u);
        if (rec.MrAtomLayer5.extent(2) < static_cast<Z>(atoms) || rec.MrAtomLayer5.extent(3) < 1)
            why += " model " + std::to_string(u) + " counts more atoms than its record holds,";
        if (bonds > 0 && (!Connectivity.RecordsAllocated || Connectivity.ModelConnectivity.size() < static_cast<Z>(u) ||
                          Connectivity.Slot(u).BondEntries.cols() < static_cast<Z>(bonds)))
            why += " model " + std::to_string(u) + " counts more bonds than its table holds,";
    }
    if (ProjectExtras.TestModelCount > 0 &&
        (!TestModel.TmPosition.allocated() || TestModel.TmPosition.cols() < static_cast<Z>(ProjectExtras.TestModelCount)))
        why += " test models counted beyond the test-model arrays,";
    if (ProjectExtras.TestPairCount > 0 && ProjectExtras.TestModelCount > 0 &&
        (!TestModel.TmPairs.allocated() || TestModel.TmPairs.cols() < static_cast<Z>(ProjectExtras.TestPairCount)))
        why += " test pairs counted beyond the test-model arrays,";
    const RefinementListsBlock& rl = RefinementLists;
    if (rl.DirectiveCodes.size() != rl.DirectiveLines.size() || rl.UserFixCodes.size() != rl.UserFixLines.size() ||
        rl.RestraintCodes.size() != rl.RestraintLines.size())
        why += " refinement directive lines without their codes,";
    if (DataLimits.LimitsInitialised == 1 && DataLimits.OmitCount > 0 &&
        DataLimits.OmitList.cols() < static_cast<Z>(DataLimits.OmitCount))
        why += " more omitted reflections counted than listed,";
    if (!why.empty()) why.pop_back();
    return why;
}

// Directive lines written: their count when they are stored; a count of 1
// or more whose lines are not stored is written as 0, so that the count
// always matches the records that follow it.
int32_t DirectiveCountToSave() {
    const RefinementListsBlock& rl = RefinementLists;
    const int32_t l = rl.DirectiveCount;
    if (l <= 0) return l;
    return rl.ConditionsStored == 1 && rl.DirectiveLines.size() >= static_cast<Z>(l) ? l : 0;
}

void PutWeighting(ProjectFileWriter& w) {
    const WeightingBlock& g = Weighting;
    w.Begin();
    w.PutInt(g.RefineOn);
    w.PutInt(g.nWeight);
    w.PutInt(g.WeightParCount);
    for (Z j = 1; j <= kWeightParWords; ++j) w.PutFloat(j <= g.WeightPar.size() ? g.WeightPar(j) : 0.0f);
    for (Z s = 1; s <= kSchemeWords; ++s)
        w.PutFloat(s <= g.SchemeParams.rows() && g.SchemeParams.cols() >= 1 ? g.SchemeParams(s, 1) : 0.0f);
    w.End();
}

void GetWeighting(ProjectFileReader& rd) {
    WeightingBlock& g = Weighting;
    rd.Next();
    g.RefineOn = rd.GetInt();
    g.nWeight = rd.GetInt();
    g.WeightParCount = rd.GetInt();
    if (g.WeightPar.size() < kWeightParWords) g.WeightPar.resize(kWeightParWords, 0.0f);
    for (Z j = 1; j <= kWeightParWords; ++j) g.WeightPar(j) = rd.GetFloat();
    if (g.SchemeParams.rows() < kSchemeWords || g.SchemeParams.cols() < 1)
        g.SchemeParams.assign(std::max(kSchemeWords, WeightingBlock::SchemeSlots), WeightingBlock::PositionsPerScheme, 0.0f);
    for (Z s = 1; s <= kSchemeWords; ++s) g.SchemeParams(s, 1) = rd.GetFloat();
    if (g.nWeight >= 1 && g.nWeight <= 18) g.WeightsInitialised = 1;
    else if (g.nWeight != -100) {
        // A scheme outside the table is not taken over: the next
        // preparation starts from the default scheme.
        WriteListing(" Weighting scheme " + std::to_string(g.nWeight) +
                     " of the project is not allowed (schemes 1 to 18): the next refinement starts from scheme 6");
        g.nWeight = -100;
        g.WeightsInitialised = 0;
    }
}

void PutLines(ProjectFileWriter& w, const Array1<int32_t>& codes, const Array1<std::string>& lines, int32_t n) {
    for (Z i = 1; i <= static_cast<Z>(n); ++i) {
        w.Begin();
        w.PutInt(codes(i));
        w.End();
    }
    for (Z i = 1; i <= static_cast<Z>(n); ++i) {
        w.Begin();
        w.PutText(lines(i), kLineBytes);
        w.End();
    }
}

void GetLines(ProjectFileReader& rd, Array1<int32_t>& codes, Array1<std::string>& lines, int32_t n) {
    codes.assign(static_cast<Z>(std::max(n, 0)), 0);
    lines.assign(static_cast<Z>(std::max(n, 0)));
    for (Z i = 1; i <= codes.size(); ++i) {
        rd.Next();
        codes(i) = rd.GetInt();
    }
    for (Z i = 1; i <= lines.size(); ++i) {
        rd.Next();
        lines(i) = rd.GetText(kLineBytes);
    }
}

// The restraint lines are written anew from the restraint list; without
// restraint records none are written.
void PutRefinementLists(ProjectFileWriter& w) {
    const RefinementListsBlock& rl = RefinementLists;
    int32_t r = 0;
    if (RestraintList.RecordCount >= 1) {
        int32_t st = 0;
        WriteRestraintDirectives(st);
        r = static_cast<int32_t>(rl.RestraintLines.size());
    }
    const int32_t l = DirectiveCountToSave();
    const int32_t u = static_cast<int32_t>(rl.UserFixLines.size());
    w.Begin();
    w.PutInt(l);
    w.PutInt(rl.MatrixMode);
    w.PutInt(rl.RestraintLineCount);
    w.PutInt(u);
    w.PutInt(r);
    w.End();
    if (l > 0) PutLines(w, rl.DirectiveCodes, rl.DirectiveLines, l);
    PutLines(w, rl.UserFixCodes, rl.UserFixLines, u);
    PutLines(w, rl.RestraintCodes, rl.RestraintLines, r);
}

// A file without lines of a kind leaves none of that kind: lines of an
// earlier project are not carried into the one read.
void GetRefinementLists(ProjectFileReader& rd) {
    RefinementListsBlock& rl = RefinementLists;
    rd.Next();
    rl.DirectiveCount = rd.GetInt();
    rl.MatrixMode = rd.GetInt();
    rl.RestraintLineCount = rd.GetInt();
    const int32_t u = rd.GetInt();
    const int32_t r = rd.GetInt();
    rl.ConditionsStored = 0;
    GetLines(rd, rl.DirectiveCodes, rl.DirectiveLines, rl.DirectiveCount);
    if (rl.DirectiveCount > 0) {
        rl.ConditionsStored = 1;
        rl.DirectiveCountSaved = rl.DirectiveCount;
    }
    GetLines(rd, rl.UserFixCodes, rl.UserFixLines, u);
    GetLines(rd, rl.RestraintCodes, rl.RestraintLines, r);
    // The restraint list is the one the file's lines give; a file without
    // restraint lines leaves none of an earlier project.
    if (r > 0) {
        int32_t st = 0;
        RestraintListFromLines(st);
    } else {
        RestraintList.RecordCount = 0;
    }
    // A file without directive lines gets the default ones.
    if (rl.ConditionsStored == 0) {
        int32_t st = 0;
        BuildDefaultLsqDirectives(2, st);
        if (st != 0) WriteListing(" Error(a) list 62 from sub PutGetRefi!");
        else rl.ConditionsStored = 1;
    }
}

void PutLimitSet(ProjectFileWriter& w, const LimitRangeSet& set) {
    w.Begin();
    for (Z q = 8; q <= 10; ++q) w.PutInt(static_cast<int32_t>(std::lround(set.Min(q))));
    for (Z q = 8; q <= 10; ++q) w.PutInt(static_cast<int32_t>(std::lround(set.Max(q))));
    for (Z q : kLimitRealOrder) {
        w.PutFloat(set.Min(q));
        w.PutFloat(set.Max(q));
    }
    w.End();
}

void GetLimitSet(ProjectFileReader& rd, LimitRangeSet& set) {
    rd.Next();
    for (Z q = 8; q <= 10; ++q) set.Min(q) = static_cast<float>(rd.GetInt());
    for (Z q = 8; q <= 10; ++q) set.Max(q) = static_cast<float>(rd.GetInt());
    for (Z q : kLimitRealOrder) {
        set.Min(q) = rd.GetFloat();
        set.Max(q) = rd.GetFloat();
    }
}

void PutDataLimits(ProjectFileWriter& w) {
    const DataLimitsBlock& d = DataLimits;
    w.Begin();
    w.PutInt(d.LimitsInitialised);
    for (Z i = 1; i <= 3; ++i) w.PutInt(d.EquivIndexMin(i));
    for (Z i = 1; i <= 3; ++i) w.PutInt(d.EquivIndexMax(i));
    w.PutInt(d.OmitCount);
    for (Z c = 1; c <= DataLimitsBlock::OmitClasses; ++c) w.PutInt(d.OmitClass(c));
    for (Z q = 1; q <= LimitRangeSet::Quantities; ++q) w.PutInt(d.LimitCode(q));
    w.End();
    if (d.LimitsInitialised != 1) return;
    PutLimitSet(w, d.User);
    PutLimitSet(w, d.Working);
    PutLimitSet(w, d.Observed);
    for (Z k = 1; k <= static_cast<Z>(std::max(d.OmitCount, 0)); ++k) {
        w.Begin();
        for (Z i = 1; i <= 3; ++i) w.PutInt(d.OmitList(i, k));
        w.End();
    }
}

// A file whose limits were not initialised gives only the first record:
// the range sets and the omitted list keep what they held.
void GetDataLimits(ProjectFileReader& rd) {
    DataLimitsBlock& d = DataLimits;
    rd.Next();
    d.LimitsInitialised = rd.GetInt();
    for (Z i = 1; i <= 3; ++i) d.EquivIndexMin(i) = rd.GetInt();
    for (Z i = 1; i <= 3; ++i) d.EquivIndexMax(i) = rd.GetInt();
    d.OmitCount = rd.GetInt();
    for (Z c = 1; c <= DataLimitsBlock::OmitClasses; ++c) d.OmitClass(c) = rd.GetInt();
    for (Z q = 1; q <= LimitRangeSet::Quantities; ++q) d.LimitCode(q) = rd.GetInt();
    if (d.LimitsInitialised != 1) return;
    GetLimitSet(rd, d.User);
    GetLimitSet(rd, d.Working);
    GetLimitSet(rd, d.Observed);
    if (d.OmitCount <= 0) return;
    d.OmitList.assign(3, static_cast<Z>(d.OmitCount), 0);
    for (Z k = 1; k <= static_cast<Z>(d.OmitCount); ++k) {
        rd.Next();
        for (Z i = 1; i <= 3; ++i) d.OmitList(i, k) = rd.GetInt();
    }
}

void PutReflections(ProjectFileWriter& w) {
    const int32_t n = ReflectionsToSave();
    const RiflessiNewSet& r = RiflessiNew;
    const Z m = static_cast<Z>(std::max(ReflectionStoreSize.ExtraColumnCount, 0));
    const bool b = BDueNow(), c = CDueNow();
    for (Z i = 1; i <= static_cast<Z>(n); ++i) {
        w.Begin();
        for (Z k = 1; k <= 3; ++k) w.PutInt(r.RnIndices(k, i));
        w.PutFloat(r.RnFObs(i));
        w.PutFloat(r.RnValue2(i));
        w.PutFloat(r.RnSigmaF(i));
        w.PutFloat(r.RnSigma2(i));
        w.PutFloat(r.RnEObs(i));
        w.PutWord(r.RnColumn7(i).bits);
        w.PutFloat(r.RnS2(i));
        w.PutFloat(r.RnFCalc(i));
        w.PutFloat(r.RnWeight(i));
        w.PutInt(r.RnPhase2(i));
        w.PutInt(r.RnPhase(i));
        w.PutWord(r.RnColumn13(i).bits);
        w.PutInt(r.RnPhaseCode(i));
        w.PutInt(r.RnReflTag(i));
        w.End();
        if (b) {
            w.Begin();
            w.PutFloat(r.RnAnomalous1(i));
            w.PutFloat(r.RnAnomalous2(i));
            w.PutFloat(r.RnAnomalous3(i));
            w.PutFloat(r.RnAnomalous4(i));
            w.PutFloat(r.RnAnomalous5(i));
            w.End();
        }
        if (c) {
            w.Begin();
            for (const auto* t : {&r.RnDerivative1, &r.RnDerivative2, &r.RnDerivative3, &r.RnDerivative4,
                                  &r.RnDerivative5, &r.RnDerivative6})
                for (Z j = 1; j <= m; ++j) w.PutFloat((*t)(i, j));
            w.PutFloat(r.RnDerivative7(i));
            w.PutFloat(r.RnDerivative8(i));
            w.PutFloat(r.RnDerivative9(i));
            w.End();
        }
    }
}

void GetReflections(ProjectFileReader& rd, int32_t n, bool b, bool c, Z m) {
    RiflessiNewSet& r = RiflessiNew;
    for (Z i = 1; i <= static_cast<Z>(n); ++i) {
        rd.Next();
        for (Z k = 1; k <= 3; ++k) r.RnIndices(k, i) = rd.GetInt();
        r.RnFObs(i) = rd.GetFloat();
        r.RnValue2(i) = rd.GetFloat();
        r.RnSigmaF(i) = rd.GetFloat();
        r.RnSigma2(i) = rd.GetFloat();
        r.RnEObs(i) = rd.GetFloat();
        r.RnColumn7(i).bits = rd.GetWord();
        r.RnS2(i) = rd.GetFloat();
        r.RnFCalc(i) = rd.GetFloat();
        r.RnWeight(i) = rd.GetFloat();
        r.RnPhase2(i) = rd.GetInt();
        r.RnPhase(i) = rd.GetInt();
        r.RnColumn13(i).bits = rd.GetWord();
        r.RnPhaseCode(i) = rd.GetInt();
        r.RnReflTag(i) = rd.GetInt();
        if (b) {
            rd.Next();
            r.RnAnomalous1(i) = rd.GetFloat();
            r.RnAnomalous2(i) = rd.GetFloat();
            r.RnAnomalous3(i) = rd.GetFloat();
            r.RnAnomalous4(i) = rd.GetFloat();
            r.RnAnomalous5(i) = rd.GetFloat();
        }
        if (c) {
            rd.Next();
            for (auto* t : {&r.RnDerivative1, &r.RnDerivative2, &r.RnDerivative3, &r.RnDerivative4, &r.RnDerivative5,
                            &r.RnDerivative6})
                for (Z j = 1; j <= m; ++j) (*t)(i, j) = rd.GetFloat();
            r.RnDerivative7(i) = rd.GetFloat();
            r.RnDerivative8(i) = rd.GetFloat();
            r.RnDerivative9(i) = rd.GetFloat();
        }
    }
}

void PutModels(ProjectFileWriter& w, int models, const int32_t atoms[2], const int32_t bonds[2]) {
    for (int u = 1; u <= models; ++u) {
        const ModelRecord& r = ZubiModel.Record(u);
        const Z uz = static_cast<Z>(u);
        w.Begin();
        for (Z k = 5; k <= 13; ++k) w.PutWord(r.Scalars[k - 1].bits);
        w.PutWord(r.Scalars[2].bits);
        w.PutWord(r.Scalars[3].bits);
        w.PutFloat(ZubiModel.ModelScale(uz));
        w.PutFloat(ZubiModel.ModelOverallB(uz));
        w.PutFloat(ZubiModel.ModelExtinction(uz));
        w.PutFloat(ZubiModel.ModelPolarity(uz));
        w.PutFloat(ZubiModel.ModelTwinning(uz));
        for (Z k = 1; k <= 5; ++k) w.PutFloat(ZubiModel.ModelOverallExtra(k, uz));
        w.End();
        for (Z j = 1; j <= static_cast<Z>(atoms[u - 1]); ++j) {
            w.Begin();
            for (Z k = 1; k <= 5; ++k) w.PutFloat(r.MrAtomLayer5(k, j, 1));
            w.PutInt(r.MrAtomLayerA(j, 1));
            w.PutFloat(r.MrAtomLayerB(j, 1));
            for (Z k = 1; k <= 6; ++k) w.PutFloat(r.MrAtomLayer6a(k, j, 1));
            w.PutText(r.MrAtomText4a.Get(j, 1), 4);
            w.PutText(r.MrAtomText4b.Get(j, 1), 4);
            w.PutText(r.MrAtomChar1a.Get(j, 1), 1);
            w.PutText(r.MrAtomLabel.Get(j), 16);
            w.PutText(r.MrAtomChar1b.Get(j, 1), 1);
            w.PutInt(r.MrAtomLayerC(j, 1));
            w.PutText(r.MrAtomChar1d.Get(j, 1), 1);
            w.PutInt(r.MrAtomB(j));
            w.PutInt(r.MrAtomLayerD(j, 1));
            w.PutInt(r.MrAtomA(j));
            w.PutWord(r.MrAtomC(j).bits);
            for (Z k = 1; k <= 4; ++k) w.PutWord(r.MrAtom4a(k, j).bits);
            for (Z k = 1; k <= 3; ++k) w.PutWord(r.MrAtomLayer3c(k, j, 1).bits);
            for (Z k = 1; k <= 4; ++k) w.PutWord(r.MrAtom4b(k, j).bits);
            w.PutWord(r.MrAtomLayerE(j, 1).bits);
            w.PutWord(r.MrAtomD(j).bits);
            for (Z k = 1; k <= 6; ++k) w.PutWord(r.MrAtomLayer6b(k, j, 1).bits);
            w.PutWord(r.MrAtomE(j).bits);
            w.End();
        }
        for (Z b = 1; b <= static_cast<Z>(bonds[u - 1]); ++b) {
            const auto& t = Connectivity.Slot(u).BondEntries;
            w.Begin();
            for (Z k = 1; k <= 3; ++k) w.PutInt(static_cast<int32_t>(std::lround(t(k, b))));
            w.End();
        }
    }
}

void GetModels(ProjectFileReader& rd, int models, const int32_t atoms[2], const int32_t bonds[2]) {
    // The model store is made anew for two slots.
    AllocZubiModel(2);
    AllocConnectivity(99);
    ImportState.ModelSlotCount = 2;
    // The atom arrays are sized from the larger model of the file (mode -1),
    // not from the cell content (mode 1), which may count fewer atoms than
    // the file holds.
    AtomCounts.AtomCount = std::max(atoms[0], atoms[1]);
    AllocAtomi(-1);
    AllocZubiModel(0);
    AllocConnectivity(0);
    ZubiModelSet& z = ZubiModel;
    for (int u = 1; u <= 2; ++u) {
        const Z uz = static_cast<Z>(u);
        z.ModelAtomCount(uz) = u <= models ? atoms[u - 1] : 0;
        Connectivity.ConnectivityCount(uz) = u <= models ? bonds[u - 1] : 0;
    }
    for (int u = 1; u <= models; ++u) {
        const Z uz = static_cast<Z>(u);
        if (ModelCopyCount.Get(u) < 1) ModelCopyCount.Set(u, 1);
        CurrentModel = u;
        AllocZubiModel(1);
        // A bond table holds the bond capacity of the arrays as they are
        // now; a model that was saved with more bonds (a larger capacity
        // at the time) gets a table of its own size, so that no bond of the
        // file is written past the table's end.
        AllocArray2<float>& table = Connectivity.Slot(u).BondEntries;
        if (!table.allocated() && bonds[u - 1] > AtomCounts.BondCapacity &&
            table.Allocate(4, bonds[u - 1], 0.0f) != 0)
            ReportAllocationFailure("Connectivity Allocation Error", MessageUnit::StandardOutput);
        AllocConnectivity(1);
        ModelRecord& r = z.Record(u);
        rd.Next();
        for (Z k = 5; k <= 13; ++k) r.Scalars[k - 1].bits = rd.GetWord();
        r.Scalars[2].bits = rd.GetWord();
        r.Scalars[3].bits = rd.GetWord();
        z.ModelScale(uz) = rd.GetFloat();
        z.ModelOverallB(uz) = rd.GetFloat();
        z.ModelExtinction(uz) = rd.GetFloat();
        z.ModelPolarity(uz) = rd.GetFloat();
        z.ModelTwinning(uz) = rd.GetFloat();
        for (Z k = 1; k <= 5; ++k) z.ModelOverallExtra(k, uz) = rd.GetFloat();
        for (Z j = 1; j <= static_cast<Z>(atoms[u - 1]); ++j) {
            rd.Next();
            for (Z k = 1; k <= 5; ++k) r.MrAtomLayer5(k, j, 1) = rd.GetFloat();
            r.MrAtomLayerA(j, 1) = rd.GetInt();
            r.MrAtomLayerB(j, 1) = rd.GetFloat();
            for (Z k = 1; k <= 6; ++k) r.MrAtomLayer6a(k, j, 1) = rd.GetFloat();
            r.MrAtomText4a.Set(j, 1, rd.GetText(4));
            r.MrAtomText4b.Set(j, 1, rd.GetText(4));
            r.MrAtomChar1a.Set(j, 1, rd.GetText(1));
            r.MrAtomLabel.Set(j, rd.GetText(16));
            r.MrAtomChar1b.Set(j, 1, rd.GetText(1));
            r.MrAtomLayerC(j, 1) = rd.GetInt();
            r.MrAtomChar1d.Set(j, 1, rd.GetText(1));
            r.MrAtomB(j) = rd.GetInt();
            r.MrAtomLayerD(j, 1) = rd.GetInt();
            r.MrAtomA(j) = rd.GetInt();
            r.MrAtomC(j).bits = rd.GetWord();
            for (Z k = 1; k <= 4; ++k) r.MrAtom4a(k, j).bits = rd.GetWord();
            for (Z k = 1; k <= 3; ++k) r.MrAtomLayer3c(k, j, 1).bits = rd.GetWord();
            for (Z k = 1; k <= 4; ++k) r.MrAtom4b(k, j).bits = rd.GetWord();
            r.MrAtomLayerE(j, 1).bits = rd.GetWord();
            r.MrAtomD(j).bits = rd.GetWord();
            for (Z k = 1; k <= 6; ++k) r.MrAtomLayer6b(k, j, 1).bits = rd.GetWord();
            r.MrAtomE(j).bits = rd.GetWord();
        }
        auto& t = Connectivity.Slot(u).BondEntries;
        for (Z b = 1; b <= static_cast<Z>(bonds[u - 1]); ++b) {
            rd.Next();
            for (Z k = 1; k <= 3; ++k) t(k, b) = static_cast<float>(rd.GetInt());
        }
    }
    CurrentModel = 1;
    LoadCurrentModel();
    int32_t value = 0;
    SaveModelFigures(1, value);
}

void PutTestModels(ProjectFileWriter& w) {
    const TestModelSet& t = TestModel;
    for (Z i = 1; i <= static_cast<Z>(ProjectExtras.TestModelCount); ++i) {
        w.Begin();
        w.PutInt(t.TmSpecies(i));
        for (Z k = 1; k <= 5; ++k) w.PutFloat(t.TmPosition(k, i));
        w.PutText(t.TmLabel.Get(i), 16);
        w.End();
    }
    for (Z p = 1; p <= static_cast<Z>(std::max(ProjectExtras.TestPairCount, 0)); ++p) {
        w.Begin();
        w.PutInt(t.TmPairs(1, p));
        w.PutInt(t.TmPairs(2, p));
        w.End();
    }
}

void GetTestModels(ProjectFileReader& rd, int32_t count, int32_t pairs) {
    TestModelSet& t = TestModel;
    for (Z i = 1; i <= static_cast<Z>(count); ++i) {
        rd.Next();
        t.TmSpecies(i) = rd.GetInt();
        for (Z k = 1; k <= 5; ++k) t.TmPosition(k, i) = rd.GetFloat();
        t.TmLabel.Set(i, rd.GetText(16));
    }
    for (Z p = 1; p <= static_cast<Z>(std::max(pairs, 0)); ++p) {
        rd.Next();
        t.TmPairs(1, p) = rd.GetInt();
        t.TmPairs(2, p) = rd.GetInt();
    }
}

void PutPhaseSets(ProjectFileWriter& w) {
    const FinalPhasesStore& s = FinalPhases;
    const int32_t kept = KeptSetsToSave();
    const int32_t n = kept > 0 ? std::max(s.nFinalRefl, 0) : 0;
    w.Begin();
    w.PutInt(kept);
    w.PutInt(n);
    for (Z k = 1; k <= static_cast<Z>(kept); ++k) w.PutFloat(k <= s.keptFom.size() ? s.keptFom(k) : 0.0f);
    for (Z k = 1; k <= static_cast<Z>(kept); ++k) w.PutInt(k <= s.keptSlot.size() ? s.keptSlot(k) : 0);
    w.End();
    for (int k = 1; k <= kept; ++k) {
        const TrialPhaseSet& t = FinalPhases.finalPhases[static_cast<Z>(k - 1)];
        w.Begin();
        for (Z f = 1; f <= static_cast<Z>(NumTrialFigures); ++f) w.PutWord(f <= t.figures.size() ? t.figures(f).bits : 0u);
        w.End();
        w.Begin();
        for (Z i = 1; i <= static_cast<Z>(n); ++i) w.PutInt(i <= t.phases.size() ? t.phases(i) : 0);
        w.End();
        w.Begin();
        for (Z i = 1; i <= static_cast<Z>(n); ++i) w.PutFloat(i <= t.weights.size() ? t.weights(i) : 0.0f);
        w.End();
        w.Begin();
        for (Z i = 1; i <= static_cast<Z>(n); ++i) w.PutFloat(i <= t.calcAmplitudes.size() ? t.calcAmplitudes(i) : 0.0f);
        w.End();
    }
}

void GetPhaseSets(ProjectFileReader& rd) {
    rd.Next();
    const int32_t kept = rd.GetInt();
    const int32_t n = rd.GetInt();
    Array1<float> fom(static_cast<Z>(kept));
    Array1<int32_t> slot(static_cast<Z>(kept));
    for (Z k = 1; k <= static_cast<Z>(kept); ++k) fom(k) = rd.GetFloat();
    for (Z k = 1; k <= static_cast<Z>(kept); ++k) slot(k) = rd.GetInt();
    if (kept == 0) return;
    AllocFinalPhases(1, n, kept);
    for (int k = 1; k <= kept; ++k) {
        TrialPhaseSet& t = FinalPhases.Slot(k);
        rd.Next();
        for (Z f = 1; f <= static_cast<Z>(NumTrialFigures); ++f) t.figures(f).bits = rd.GetWord();
        rd.Next();
        for (Z i = 1; i <= static_cast<Z>(n); ++i) t.phases(i) = rd.GetInt();
        rd.Next();
        for (Z i = 1; i <= static_cast<Z>(n); ++i) t.weights(i) = rd.GetFloat();
        rd.Next();
        for (Z i = 1; i <= static_cast<Z>(n); ++i) t.calcAmplitudes(i) = rd.GetFloat();
    }
    StoreKeptList(fom, slot, kept);
    SetStatusFlag(FlagKeptFinalPhases);
}

void WriteProject(const std::string& name, int& status) {
    const std::string problems = WriteProblems();
    if (!problems.empty()) {
        ShowRunMessage("ERROR", "The project file " + name + " cannot be written: " + problems + ".", 8);
        status = -1;
        return;
    }
    ReflectionCountsBackup.Word(kCarriedBackupWord) = ReflectionCounts.Word(kCarriedCountsWord);
    CurrentModel = 1;
    ProjectFileWriter w;
    w.Begin();
    w.PutText(ProjectExtras.HeadText, 4);
    w.PutText(JobTitle.TitleWords, 80);
    for (int i = 1; i <= 6; ++i) w.PutFloat(CrystalData.cell(i));
    for (int i = 1; i <= 6; ++i) w.PutFloat(CrystalData.cellEsd(i));
    w.PutFloat(CrystalData.volumeEsd);
    const std::string symbol = Padded(SymmetryData.symbol, 16);
    for (char c : symbol) w.PutText(std::string(1, c), 4);
    w.PutInt(SolveOptions.KeptSolutionCount);
    w.PutInt(FoldRunKind());
    for (const CrystalPhaseRecord& p : CrystalPhases) {
        const std::vector<uint8_t> b = p.ToBytes();
        w.PutText(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), CrystalPhaseRecord::kBytes);
    }
    for (int k = 1; k <= ReflectionCountsBackupBlock::WordCount; ++k) w.PutWord(ReflectionCountsBackup.Word(k));
    const int32_t trials = BestTrialsToSave();
    w.PutInt(ProjectExtras.LoadedModelCount);
    w.PutInt(trials);
    w.End();
    PutReflections(w);
    WriterSink sink(w);
    BestTrials.ProjectBinName = Padded(ProjectFileName(1), 80);
    if (trials > 0) {
        TrialUnitBinding unit(&sink, nullptr);
        StoreBestTrials(7, 0);
    }

    int32_t atoms[2] = {0, 0}, bonds[2] = {0, 0};
    ModelCountsOf(1, atoms[0], bonds[0]);
    ModelCountsOf(2, atoms[1], bonds[1]);
    w.Begin();
    w.PutInt(AtomCounts.AtomCapacity);
    w.PutInt(ImportState.ModelSlotCount);
    w.PutInt(atoms[0]);
    w.PutInt(bonds[0]);
    w.PutInt(LsqSectionStore.LsqSwitch);
    w.PutInt(atoms[1]);
    w.PutInt(bonds[1]);
    w.PutInt(ProjectExtras.TestModelCount);
    w.PutInt(ProjectExtras.TestPairCount);
    w.PutFloat(ReaderSettings.MatchTolerance);
    w.PutInt(ProjectExtras.DisplayStyle);
    w.End();
    if (atoms[0] > 0) PutModels(w, atoms[1] != 0 ? 2 : 1, atoms, bonds);
    if (ProjectExtras.TestModelCount > 0) PutTestModels(w);
    if (LsqSectionStore.LsqSwitch > 0) {
        int32_t st = 0;
        SaveLsqDirectives(1, &sink, nullptr, st);
    }
    PutWeighting(w);
    PutRefinementLists(w);
    PutDataLimits(w);
    if (SolveOptions.KeptSolutionCount > 0) PutPhaseSets(w);
    std::string error;
    if (!w.Commit(name, error)) {
        ShowRunMessage("ERROR", "Error writing the project file: " + error, 8);
        status = -1;
    }
}

// The counts the file announces, taken from its two header records.
struct ProjectPlan {
    int32_t reflections = 0;
    bool groupB = false, groupC = false;
    Z extraColumns = 0;
    int models = 0;
    int32_t atoms[2] = {0, 0}, bonds[2] = {0, 0};
    int32_t testAtoms = 0, testPairs = 0;
    int32_t keptSets = 0;
};

// Whether the space-group symbol of a project file can be interpreted; the
// symmetry state of the run is left as it was.
bool SymbolInterprets(const std::string& symbol) {
    const SymmetryDataBlock symmetry = SymmetryData;
    const SymmetryMatricesBlock matrices = SymmetryMatrices;
    const SpaceGroupIdBlock id = SpaceGroupId;
    const int32_t lattice = latticeType, marker = metricMarker;
    // A positive marker keeps the cell metric of the run untouched.
    metricMarker = 1;
    SymmetryData.symbol = symbol;
    SymmetryData.rhombohedralAxes = 0;
    int status = 0;
    try {
        InterpretSpaceGroupSymbol(status);
    } catch (const std::exception&) {
        status = -1;
    }
    SymmetryData = symmetry;
    SymmetryMatrices = matrices;
    SpaceGroupId = id;
    latticeType = lattice;
    metricMarker = marker;
    return status >= 0;
}

std::string RecordText(const ProjectFileReader& r, int record) {
    return "record " + std::to_string(record) + " (" + std::to_string(r.RecordLength()) + " bytes)";
}

// Walks every record of a loaded file against the counts of its headers
// and checks each record's length, before anything is allocated or
// changed. Throws InputError naming the file and the record.
ProjectPlan CheckProject(ProjectFileReader& r) {
    const std::string& name = r.Path();
    int record = 0;
    auto next = [&](std::size_t expect, const char* what) {
        ++record;
        r.Next();
        if (r.RecordLength() != expect)
            throw InputError(name, 0, RecordText(r, record) + " is not " + what + " (" + std::to_string(expect) + " bytes)");
    };
    ProjectPlan p;
    next(kHeaderBytes, "a project header");
    r.GetText(4 + 80);
    float cell[13];
    for (float& v : cell) v = r.GetFloat();
    std::string symbol;
    for (int i = 0; i < 16; ++i) symbol += r.GetText(4)[0];
    // A cell of zeros is a project without one.
    if (!(cell[0] == 0.0f)) {
        if (const std::string fault = CellFault(cell); !fault.empty()) throw InputError(name, 0, "record 1 holds a bad cell: " + fault);
    } else {
        for (int i = 0; i < 6; ++i)
            if (!std::isfinite(cell[i])) throw InputError(name, 0, "record 1 holds a cell parameter that is not a number");
    }
    if (LastNonBlank(symbol) > 0 && !SymbolInterprets(symbol))
        throw InputError(name, 0, "record 1 holds the space group \"" + std::string(Trimmed(symbol)) + "\", which cannot be interpreted");
    p.keptSets = r.GetInt();
    r.GetInt();
    static_assert(ProjectExtrasBlock::CrystalPhaseBytes == std::tuple_size_v<decltype(CrystalPhases)> * CrystalPhaseRecord::kBytes);
    for (std::size_t k = 1; k <= CrystalPhases.size(); ++k) {
        const std::string b = r.GetText(CrystalPhaseRecord::kBytes);
        const CrystalPhaseRecord c = CrystalPhaseRecord::FromBytes(reinterpret_cast<const uint8_t*>(b.data()));
        bool sane = c.speciesCount >= 0 && c.speciesCount <= static_cast<int32_t>(c.countInCell.size()) && std::isfinite(c.wavelength);
        for (int32_t n : c.countInCell) sane = sane && n >= 0 && n <= 10000000;
        if (!sane)
            throw InputError(name, 0, "record 1 holds crystal phase " + std::to_string(k) +
                                          " with a species count, an atom count or a wavelength out of range");
    }
    std::array<uint32_t, ReflectionCountsBackupBlock::WordCount> counts{};
    for (auto& c : counts) c = r.GetWord();
    r.GetInt();
    const int32_t best = r.GetInt();
    p.reflections = static_cast<int32_t>(counts[0]);
    if (p.reflections < 0) throw InputError(name, 0, "record 1 holds a negative reflection count");
    if (best < 0) throw InputError(name, 0, "record 1 holds a negative count of kept best trials");
    // The data kind and the twin switch as the counts backup restores them.
    const int32_t kind = static_cast<int32_t>(counts[static_cast<Z>(BackupWordOfCountsWord(25) - 1)]);
    const int32_t twin = static_cast<int32_t>(counts[static_cast<Z>(BackupWordOfCountsWord(30) - 1)]);
    p.groupB = kind != 0;
    p.groupC = kind == 2 || twin == 1;
    if (static_cast<int64_t>(p.reflections) * (1 + p.groupB + p.groupC) > r.RecordCount())
        throw InputError(name, 0, "the file announces " + std::to_string(p.reflections) +
                                      " reflections but holds only " + std::to_string(r.RecordCount()) + " records");
    for (int32_t i = 1; i <= p.reflections; ++i) {
        next(kReflectionABytes, "a reflection record");
        if (p.groupB) next(kReflectionBBytes, "an anomalous-data record");
        if (p.groupC) {
            ++record;
            r.Next();
            const std::size_t len = r.RecordLength();
            if (len < 12 || (len - 12) % 24 != 0)
                throw InputError(name, 0, RecordText(r, record) + " is not a derivative-data record");
            const Z m = (len - 12) / 24;
            if (i == 1) p.extraColumns = m;
            else if (m != p.extraColumns)
                throw InputError(name, 0, RecordText(r, record) + " holds another number of derivative columns");
        }
    }
    if (best > 0) {
        // Per trial at least its atom count, bond count and values.
        if (static_cast<int64_t>(best) * 3 + 1 > r.RecordCount())
            throw InputError(name, 0, "the kept best trials announce more records than the file holds");
        next(4, "a best-trial count record");
        if (r.GetInt() != best)
            throw InputError(name, 0, RecordText(r, record) + " does not hold the count of kept best trials of record 1");
        for (int32_t t = 0; t < best; ++t) {
            for (const auto& [bytes, what] : {std::pair{SlotAtom::Bytes, "atom"}, std::pair{SlotBond::Bytes, "bond"}}) {
                next(4, "a best-trial count record");
                const int32_t n = r.GetInt();
                if (n < 0) throw InputError(name, 0, RecordText(r, record) + " holds a negative count");
                if (n > 0)
                    next(static_cast<std::size_t>(n) * bytes, (std::string("the ") + what + " records of a kept trial").c_str());
            }
            next(ViewerModelSlot::ValuesBytes, "the figures of a kept trial");
        }
    }
    next(kSecondHeaderBytes, "the second project header");
    r.GetInt(); // atom capacity
    r.GetInt();
    p.atoms[0] = r.GetInt();
    p.bonds[0] = r.GetInt();
    const int32_t lsq = r.GetInt();
    p.atoms[1] = r.GetInt();
    p.bonds[1] = r.GetInt();
    p.testAtoms = r.GetInt();
    p.testPairs = r.GetInt();
    for (int u = 0; u < 2; ++u)
        if (p.atoms[u] < 0 || p.bonds[u] < 0)
            throw InputError(name, 0, "the second project header holds a negative count");
    if (p.atoms[0] > 0) {
        p.models = p.atoms[1] != 0 ? 2 : 1;
        for (int u = 0; u < p.models; ++u) {
            if (static_cast<int64_t>(p.atoms[u]) + p.bonds[u] + 1 > r.RecordCount())
                throw InputError(name, 0, "model " + std::to_string(u + 1) + " announces more records than the file holds");
            next(kModelHeaderBytes, "a model header");
            for (int32_t j = 0; j < p.atoms[u]; ++j) next(kModelAtomBytes, "an atom record");
            for (int32_t b = 0; b < p.bonds[u]; ++b) next(kBondBytes, "a bond record");
        }
    }
    if (p.testAtoms > 0) {
        if (static_cast<int64_t>(p.testAtoms) + std::max(p.testPairs, 0) > r.RecordCount())
            throw InputError(name, 0, "the test models announce more records than the file holds");
        for (int32_t i = 0; i < p.testAtoms; ++i) next(kTestAtomBytes, "a test-atom record");
        for (int32_t i = 0; i < p.testPairs; ++i) next(kTestPairBytes, "a test-pair record");
    }
    if (lsq > 0) {
        next(8, "a least-squares directive count record");
        const int32_t n = r.GetInt();
        if (n < 0 || n > r.RecordCount())
            throw InputError(name, 0, RecordText(r, record) + " does not hold a fitting count of least-squares directive lines");
        next(4 * LsqSectionStoreBlock::SettingWords, "a least-squares settings record");
        for (int32_t i = 0; i < n; ++i) next(LsqSectionStoreBlock::LineLength, "a least-squares directive line");
    }
    // Weighting, refinement lists and data limits, always present.
    next(kWeightingBytes, "a weighting record");
    next(kListCountsBytes, "a refinement-list counts record");
    int32_t lines[3] = {0, 0, 0}; // directive, user-fix and restraint lines
    lines[0] = std::max(r.GetInt(), 0);
    r.GetInt(); // matrix mode
    r.GetInt(); // restraint line count
    lines[1] = r.GetInt();
    lines[2] = r.GetInt();
    if (lines[1] < 0 || lines[2] < 0) throw InputError(name, 0, RecordText(r, record) + " holds a negative line count");
    if (2 * (static_cast<int64_t>(lines[0]) + lines[1] + lines[2]) > r.RecordCount())
        throw InputError(name, 0, "the refinement lists announce more records than the file holds");
    for (int32_t n : lines) {
        for (int32_t i = 0; i < n; ++i) next(kLineCodeBytes, "a directive-code record");
        for (int32_t i = 0; i < n; ++i) next(kLineBytes, "a directive-line record");
    }
    next(kLimitsHeadBytes, "a data-limits record");
    const int32_t limitsInitialised = r.GetInt();
    r.GetText(6 * 4);
    const int32_t omitted = r.GetInt();
    if (limitsInitialised == 1) {
        for (int s = 0; s < 3; ++s) next(kLimitSetBytes, "a data-limit set");
        if (omitted > r.RecordCount())
            throw InputError(name, 0, "the omitted reflections announce more records than the file holds");
        for (int32_t k = 0; k < omitted; ++k) next(kOmitBytes, "an omitted-reflection record");
    }
    if (p.keptSets > 0) {
        ++record;
        r.Next();
        if (r.RecordLength() < 8) throw InputError(name, 0, RecordText(r, record) + " is not a kept-list record");
        const int32_t kept = r.GetInt();
        const int32_t n = r.GetInt();
        if (kept < 0 || n < 0 || r.RecordLength() != 8 + 8 * static_cast<std::size_t>(kept))
            throw InputError(name, 0, RecordText(r, record) + " is not a kept-list record");
        if (static_cast<int64_t>(kept) * 4 > r.RecordCount())
            throw InputError(name, 0, "the kept phase sets announce more records than the file holds");
        for (int32_t k = 0; k < kept; ++k) {
            next(kFiguresBytes, "a trial-figures record");
            for (int v = 0; v < 3; ++v) next(4 * static_cast<std::size_t>(n), "a phase-set record");
        }
        p.keptSets = kept;
    }
    if (!r.AtEnd())
        throw InputError(name, 0, "the file holds records after its last group");
    return p;
}

void ReadProject(const std::string& name, int& status) {
    ProjectFileReader r;
    std::string error;
    if (!r.Load(name, error)) {
        ShowRunMessage("ERROR", "The project file cannot be read: " + error, 8);
        status = -1;
        return;
    }
    ProjectPlan plan;
    try {
        plan = CheckProject(r);
    } catch (const InputError& e) {
        ShowRunMessage("ERROR", std::string("The project file cannot be read: ") + e.what(), 8);
        status = -1;
        return;
    }
    // The file fits its counts: now it is taken in.
    r.Rewind();
    r.Next();
    ProjectExtras.HeadText = r.GetText(4);
    JobTitle.TitleWords = r.GetText(80);
    float p[13];
    for (float& v : p) v = r.GetFloat();
    std::string symbol;
    for (int i = 0; i < 16; ++i) symbol += r.GetText(4)[0];
    SolveOptions.KeptSolutionCount = r.GetInt();
    const int32_t runKind = r.GetInt();
    for (CrystalPhaseRecord& c : CrystalPhases) {
        const std::string b = r.GetText(CrystalPhaseRecord::kBytes);
        c = CrystalPhaseRecord::FromBytes(reinterpret_cast<const uint8_t*>(b.data()));
    }
    for (int k = 1; k <= ReflectionCountsBackupBlock::WordCount; ++k) ReflectionCountsBackup.Word(k) = r.GetWord();
    ProjectExtras.LoadedModelCount = r.GetInt();
    const int32_t trials = r.GetInt();
    ReflectionCounts.SetWord(kCarriedCountsWord, ReflectionCountsBackup.Word(kCarriedBackupWord));
    if (p[0] > 0.0f) SetCell(p);
    else {
        for (int i = 1; i <= 6; ++i) CrystalData.cell(i) = p[i - 1];
        for (int i = 1; i <= 6; ++i) CrystalData.cellEsd(i) = p[i + 5];
        CrystalData.volumeEsd = p[12];
    }
    UnfoldRunKind(runKind);
    SymmetryData.symbol = symbol;
    if (LastNonBlank(symbol) > 0) {
        int st = 0;
        InterpretSpaceGroupSymbol(st);
        if (st < 0) {
            ShowRunMessage("ERROR", " Error reading symmetry information", 8);
            status = -1;
            return;
        }
    }
    LoadCrystalPhase();
    RestoreReflectionCounts();
    ReflectionStoreSize.nreflDim = plan.reflections;
    if (plan.groupC) ReflectionStoreSize.ExtraColumnCount = static_cast<int32_t>(plan.extraColumns);
    AllocRiflessiNew(1);
    AllocRiflessi(1);
    GetReflections(r, plan.reflections, plan.groupB, plan.groupC, plan.extraColumns);
    ReflectionDataState = 1;
    ReaderSource source(r);
    BestTrials.ProjectBinName = Padded(ProjectFileName(1), 80);
    if (trials > 0) {
        TrialUnitBinding unit(nullptr, &source);
        StoreBestTrials(8, 0);
    }

    r.Next();
    AtomCounts.AtomCapacity = r.GetInt();
    ImportState.ModelSlotCount = r.GetInt();
    r.GetInt();
    r.GetInt();
    LsqSectionStore.LsqSwitch = r.GetInt();
    r.GetInt();
    r.GetInt();
    ProjectExtras.TestModelCount = r.GetInt();
    ProjectExtras.TestPairCount = r.GetInt();
    ReaderSettings.MatchTolerance = r.GetFloat();
    ProjectExtras.DisplayStyle = r.GetInt();
    if (plan.models > 0) {
        const int32_t capacity = AtomCounts.AtomCapacity;
        CurrentModel = 1;
        GetModels(r, plan.models, plan.atoms, plan.bonds);
        if (capacity > AtomCounts.AtomCapacity) AtomCounts.AtomCapacity = capacity;
    }
    if (plan.testAtoms > 0) {
        if (TestModel.TmPosition.allocated() &&
            (TestModel.TmPosition.cols() < static_cast<Z>(plan.testAtoms) ||
             TestModel.TmPairs.cols() < static_cast<Z>(std::max(plan.testPairs, 0))))
            AllocTestModel(2);
        // The test-model arrays are sized from the atom capacity; the test
        // models of the file may have been kept in arrays made for a larger
        // capacity than the one the file carries, so the arrays are made
        // large enough for what the file holds.
        const int32_t capacity = AtomCounts.AtomCapacity;
        const int64_t needed = std::max<int64_t>(plan.testAtoms, (std::max(plan.testPairs, 0) * 2 + 2) / 3);
        if (TestModelCapacityFor(capacity) < needed)
            AtomCounts.AtomCapacity = static_cast<int32_t>((needed * 2 + 2) / 3 + 1);
        AllocTestModel(1);
        AtomCounts.AtomCapacity = capacity;
        GetTestModels(r, plan.testAtoms, plan.testPairs);
        SetTestModelFlag(1);
    }
    if (LsqSectionStore.LsqSwitch > 0) {
        int32_t st = 0;
        SaveLsqDirectives(2, nullptr, &source, st);
    }
    GetWeighting(r);
    GetRefinementLists(r);
    GetDataLimits(r);
    if (SolveOptions.KeptSolutionCount > 0) GetPhaseSets(r);
    if (ZubiModel.ModelAtomCount.allocated() && ZubiModel.ModelAtomCount.size() >= 1 && ZubiModel.ModelAtomCount(1) > 0 &&
        ZubiModel.RecordsAllocated && ZubiModel.Record(1).Allocated()) {
        CurrentModel = 1;
        LoadCurrentModel();
    }
}
} // namespace

void SaveLoadProject(int mode, int variant, int& status) {
    status = 0;
    const std::string name = ProjectFileName(variant);
    if (name.empty() || name.rfind(".", 0) == 0) {
        status = -1;
        return;
    }
    if (mode == 1) WriteProject(name, status);
    else ReadProject(name, status);
}

bool CheckProjectFile(const std::string& path, std::string& error) {
    ProjectFileReader r;
    if (!r.Load(path, error)) return false;
    try {
        (void)CheckProject(r);
    } catch (const InputError& e) {
        error = e.what();
        return false;
    }
    return true;
}

void RestoreSavedProject(int& status) {
    status = 0;
    const std::string sav = ProjectFileName(2);
    const std::string bin = ProjectFileName(1);
    std::string error;
    if (!CheckProjectFile(sav, error)) {
        ShowRunMessage("ERROR", "The saved project cannot be restored: " + error, 8);
        status = -1;
        return;
    }
    std::ifstream in(sav, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    if (!in.good() && !in.eof()) {
        ShowRunMessage("ERROR", "The saved project cannot be restored: cannot read " + sav, 8);
        status = -1;
        return;
    }
    if (!WriteFileAtomically(bin, ss.str())) {
        ShowRunMessage("ERROR", "The saved project cannot be restored: cannot write " + bin, 8);
        status = -1;
        return;
    }
    SaveLoadProject(2, 1, status);
}

} // namespace vek
