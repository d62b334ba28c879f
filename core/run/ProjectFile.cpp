// The project binary file.
#include "core/run/ProjectFile.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/ZubiModel.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/util/Errors.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace vek {

ProjectExtrasBlock ProjectExtras;

namespace {
void AppendLe(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}
uint32_t ReadLe(const std::string& s, std::size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)])) << (8 * i);
    return v;
}
uint32_t FloatBits(float f) {
    uint32_t b = 0;
    std::memcpy(&b, &f, 4);
    return b;
}
float BitsFloat(uint32_t b) {
    float f = 0;
    std::memcpy(&f, &b, 4);
    return f;
}
} // namespace

// ---- writer ----

void ProjectFileWriter::Begin() {
    start_ = bytes_.size();
    AppendLe(bytes_, 0);
    open_ = true;
}
void ProjectFileWriter::PutWord(uint32_t v) { AppendLe(bytes_, v); }
void ProjectFileWriter::PutInt(int32_t v) { AppendLe(bytes_, static_cast<uint32_t>(v)); }
void ProjectFileWriter::PutFloat(float v) { AppendLe(bytes_, FloatBits(v)); }
void ProjectFileWriter::PutText(std::string_view text, std::size_t length) { bytes_ += Padded(text, length); }
void ProjectFileWriter::End() {
    const uint32_t n = static_cast<uint32_t>(bytes_.size() - start_ - 4);
    for (int i = 0; i < 4; ++i) bytes_[start_ + static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFFu);
    AppendLe(bytes_, n);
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
        const uint32_t len = ReadLe(bytes_, at);
        if (len > bytes_.size() - at - 8) {
            error = path + ": record " + std::to_string(n) + " claims " + std::to_string(len) +
                    " bytes, more than the file holds";
            return false;
        }
        if (ReadLe(bytes_, at + 4 + len) != len) {
            error = path + ": record " + std::to_string(n) + " has different leading and trailing lengths";
            return false;
        }
        records_.push_back({at + 4, len});
        at += 8 + len;
    }
    return true;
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
    const uint32_t v = ReadLe(bytes_, pos_);
    pos_ += 4;
    return v;
}
int32_t ProjectFileReader::GetInt() { return static_cast<int32_t>(GetWord()); }
float ProjectFileReader::GetFloat() { return BitsFloat(GetWord()); }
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
// Data this build cannot put into the file: refused rather than lost.
std::string MissingGroups() {
    std::string why;
    if (ReflectionCountsBackup.Word(1) != 0) why += " reflections (the extended reflection set),";
    if (ProjectExtras.BestTrialCount > 0) why += " kept best trials,";
    if (ZubiModel.ModelAtomCount.allocated() && ZubiModel.ModelAtomCount.size() >= 1 && ZubiModel.ModelAtomCount(1) > 0)
        why += " models,";
    if (ProjectExtras.TestModelCount > 0) why += " test models,";
    if (ProjectExtras.LsqSwitch > 0) why += " least-squares directives,";
    if (SolveOptions.KeptSolutionCount > 0 && DataStatusFlags(FlagKeptFinalPhases) > 0) why += " kept phase sets,";
    if (!why.empty()) why.pop_back();
    return why;
}

void WriteProject(const std::string& name, int& status) {
    const std::string missing = MissingGroups();
    if (!missing.empty()) {
        ShowRunMessage("ERROR", "The project file " + name + " cannot be written: this build cannot save its" + missing + ".", 8);
        status = -1;
        return;
    }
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
    w.PutText(ProjectExtras.CrystalPhases, ProjectExtrasBlock::CrystalPhaseBytes);
    for (int k = 1; k <= ReflectionCountsBackupBlock::WordCount; ++k) w.PutWord(ReflectionCountsBackup.Word(k));
    w.PutInt(ProjectExtras.LoadedModelCount);
    w.PutInt(ProjectExtras.BestTrialCount);
    w.End();
    // Second header record.
    w.Begin();
    w.PutInt(AtomCounts.AtomCapacity);
    w.PutInt(ImportState.ModelSlotCount);
    w.PutInt(0); // atom count of model 1
    w.PutInt(0); // its second count
    w.PutInt(ProjectExtras.LsqSwitch);
    w.PutInt(0); // model 2
    w.PutInt(0);
    w.PutInt(ProjectExtras.TestModelCount);
    w.PutInt(ProjectExtras.TestPairCount);
    w.PutFloat(ReaderSettings.MatchTolerance);
    w.PutInt(ProjectExtras.DisplayStyle);
    w.End();
    std::string error;
    if (!w.Commit(name, error)) {
        ShowRunMessage("ERROR", "Error writing the project file: " + error, 8);
        status = -1;
    }
}

void ReadProject(const std::string& name, int& status) {
    ProjectFileReader r;
    std::string error;
    if (!r.Load(name, error)) {
        ShowRunMessage("ERROR", "The project file cannot be read: " + error, 8);
        status = -1;
        return;
    }
    try {
        // Everything is read before anything is changed.
        r.Next();
        if (r.RecordLength() != 4 + 80 + 13 * 4 + 64 + 8 + ProjectExtrasBlock::CrystalPhaseBytes + 424 + 8)
            throw InputError(name, 0, "record 1 is not a project header (" + std::to_string(r.RecordLength()) + " bytes)");
        const std::string head = r.GetText(4);
        const std::string title = r.GetText(80);
        float p[13];
        for (float& v : p) v = r.GetFloat();
        std::string symbol;
        for (int i = 0; i < 16; ++i) symbol += r.GetText(4)[0];
        const int32_t kept = r.GetInt();
        const int32_t runKind = r.GetInt();
        const std::string phases = r.GetText(ProjectExtrasBlock::CrystalPhaseBytes);
        std::array<uint32_t, ReflectionCountsBackupBlock::WordCount> counts{};
        for (auto& c : counts) c = r.GetWord();
        const int32_t models = r.GetInt();
        const int32_t best = r.GetInt();
        if (counts[0] != 0 || best > 0)
            throw InputError(name, 0, "the file holds reflections or best trials, which this build cannot read");
        r.Next();
        if (r.RecordLength() != 44) throw InputError(name, 0, "record 2 is not the second project header");
        int32_t second[9];
        for (int32_t& v : second) v = r.GetInt();
        const float tolerance = r.GetFloat();
        const int32_t style = r.GetInt();
        if (second[2] > 0 || second[3] > 0 || second[5] > 0 || second[6] > 0 || second[7] > 0)
            throw InputError(name, 0, "the file holds models or test models, which this build cannot read");
        if (!r.AtEnd())
            throw InputError(name, 0, "the file holds records after the headers (least-squares, agreement or phase-set "
                                      "records), which this build cannot read");

        ProjectExtras.HeadText = head;
        JobTitle.TitleWords = title;
        ProjectExtras.CrystalPhases = phases;
        for (int k = 1; k <= ReflectionCountsBackupBlock::WordCount; ++k) ReflectionCountsBackup.Word(k) = counts[static_cast<std::size_t>(k - 1)];
        ProjectExtras.LoadedModelCount = models;
        ProjectExtras.BestTrialCount = best;
        SolveOptions.KeptSolutionCount = kept;
        UnfoldRunKind(runKind);
        AtomCounts.AtomCapacity = second[0];
        ImportState.ModelSlotCount = second[1];
        ProjectExtras.LsqSwitch = second[4];
        ProjectExtras.TestModelCount = second[7];
        ProjectExtras.TestPairCount = second[8];
        ReaderSettings.MatchTolerance = tolerance;
        ProjectExtras.DisplayStyle = style;
        if (p[0] > 0.0f) SetCell(p);
        else {
            for (int i = 1; i <= 6; ++i) CrystalData.cell(i) = p[i - 1];
            for (int i = 1; i <= 6; ++i) CrystalData.cellEsd(i) = p[i + 5];
            CrystalData.volumeEsd = p[12];
        }
        RestoreReflectionCounts();
        SymmetryData.symbol = symbol;
        if (LastNonBlank(symbol) > 0) {
            int st = 0;
            InterpretSpaceGroupSymbol(st);
            if (st < 0) {
                ShowRunMessage("ERROR", " Error reading symmetry information", 8);
                status = 1;
                return;
            }
        }
    } catch (const InputError& e) {
        ShowRunMessage("ERROR", std::string("The project file cannot be read: ") + e.what(), 8);
        status = -1;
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

void RestoreSavedProject(int& status) {
    status = 0;
    const std::string sav = ProjectFileName(2);
    const std::string bin = ProjectFileName(1);
    ProjectFileReader r;
    std::string error;
    if (!r.Load(sav, error)) {
        ShowRunMessage("ERROR", "The saved project cannot be restored: " + error, 8);
        status = -1;
        return;
    }
    std::ifstream in(sav, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    if (!WriteFileAtomically(bin, ss.str())) {
        ShowRunMessage("ERROR", "The saved project cannot be restored: cannot write " + bin, 8);
        status = -1;
        return;
    }
    SaveLoadProject(2, 1, status);
}

} // namespace vek
