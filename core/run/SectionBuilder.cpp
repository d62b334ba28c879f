// The section program builder: adding sections and directive lines, and
// inserting sections behind a given one by setting the rest aside.
#include "core/run/DirectiveOrigins.h"
#include "core/run/ProgramBlocks.h"
#include "core/run/RunDriver.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/run/RunText.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <utility>
#include <vector>

namespace vek {

namespace {
struct SavedSection {
    int32_t code = 0;
    std::vector<std::string> records;
    std::vector<std::pair<std::string, int32_t>> origins; // file and line of each record
};
std::vector<SavedSection>& Tail() {
    static std::vector<SavedSection> t;
    return t;
}

// Records owned by sections 1..n.
int RecordsBefore(int n) {
    int sum = 0;
    for (int s = 1; s <= n && s <= SectionProgramBlock::SectionCapacity; ++s)
        sum += SectionProgram.SectionDirectiveCounts(static_cast<std::size_t>(s));
    return sum;
}
} // namespace

void AddSectionToProgram(int& inserted, std::string_view line, int& status) {
    auto& P = SectionProgram;
    const std::string text = run::CleanLine(line).substr(0, 256);
    if (!text.empty() && text[0] == '%') {
        // Three characters as they stand, against the first three of words 1-40;
        // the highest-numbered match wins.
        const std::string key = Padded(text.substr(1, 3), 3);
        int code = 0;
        for (int k = 1; k <= 40; ++k) {
            const std::string_view w = SectionWord(k);
            if (!w.empty() && Padded(w.substr(0, std::min<std::size_t>(3, w.size())), 3) == key) code = k;
        }
        if (code == 0) {
            // An error the caller reports, not a stop of the whole program.
            WriteListing(" Unknown section word in " + text);
            status = -1;
            return;
        }
        if (P.SectionPointer + 1 > SectionProgramBlock::SectionCapacity ||
            P.SectionCount + 1 > SectionProgramBlock::SectionCapacity) {
            WriteListing(" More than " + run::IntField(SectionProgramBlock::SectionCapacity, 5) + " commands used.");
            status = -1;
            return;
        }
        ++P.SectionPointer;
        ++P.SectionCount;
        ++inserted;
        P.SectionCodes(static_cast<std::size_t>(P.SectionPointer)) = code;
        P.SectionDirectiveCounts(static_cast<std::size_t>(P.SectionPointer)) = 0;
        return;
    }
    // Added lines may fill every record the program holds (the reader's
    // limit too).
    if (P.DirectivePointer + 1 > SectionProgramBlock::DirectiveCapacity) {
        WriteListing(" more than " + std::to_string(SectionProgramBlock::DirectiveCapacity) + " directives generated ");
        WriteListing(" reduce the number of reflections to modify");
        status = -1;
        return;
    }
    ++P.DirectivePointer;
    P.DirectiveRecords(static_cast<std::size_t>(P.DirectivePointer)) = Padded(text, SectionProgramBlock::RecordLength);
    NoteDirectiveOrigin(P.DirectivePointer, {}, 0);
    if (P.SectionPointer >= 1) ++P.SectionDirectiveCounts(static_cast<std::size_t>(P.SectionPointer));
}

void SaveProgramTail(int& saved, int& status) {
    auto& P = SectionProgram;
    saved = 0;
    auto& tail = Tail();
    tail.clear();
    const int p = std::max(P.SectionPointer, 0);
    int rec = RecordsBefore(p);
    const int used = RecordsBefore(P.SectionCount);
    for (int s = p + 1; s <= P.SectionCount; ++s) {
        SavedSection sec;
        sec.code = P.SectionCodes(static_cast<std::size_t>(s));
        const int n = P.SectionDirectiveCounts(static_cast<std::size_t>(s));
        for (int i = 0; i < n && rec < used; ++i) {
            const auto k = static_cast<std::size_t>(++rec);
            sec.records.push_back(P.DirectiveRecords(k));
            sec.origins.emplace_back(P.DirectiveFiles(k), P.DirectiveLines(k));
        }
        tail.push_back(std::move(sec));
        ++saved;
    }
    // The program now ends at section p; new sections and lines go behind it.
    for (int s = p + 1; s <= SectionProgramBlock::SectionCapacity; ++s) {
        P.SectionCodes(static_cast<std::size_t>(s)) = 0;
        P.SectionDirectiveCounts(static_cast<std::size_t>(s)) = 0;
    }
    const int keep = RecordsBefore(p);
    for (int r = keep + 1; r <= SectionProgramBlock::DirectiveCapacity; ++r) {
        P.DirectiveRecords(static_cast<std::size_t>(r)).assign(SectionProgramBlock::RecordLength, ' ');
        NoteDirectiveOrigin(r, {}, 0);
    }
    P.SectionCount = p;
    P.DirectivePointer = keep;
    (void)status;
}

void RestoreProgramTail(int inserted, int keptDirectivePointer) {
    auto& P = SectionProgram;
    const int p = P.SectionPointer;
    int s = P.SectionCount;
    int rec = RecordsBefore(s);
    for (auto& sec : Tail()) {
        if (s + 1 > SectionProgramBlock::SectionCapacity) break;
        ++s;
        P.SectionCodes(static_cast<std::size_t>(s)) = sec.code;
        int n = 0;
        for (std::size_t k = 0; k < sec.records.size(); ++k) {
            if (rec + 1 > SectionProgramBlock::DirectiveCapacity) break;
            P.DirectiveRecords(static_cast<std::size_t>(++rec)) = std::move(sec.records[k]);
            if (k < sec.origins.size()) NoteDirectiveOrigin(rec, sec.origins[k].first, sec.origins[k].second);
            ++n;
        }
        P.SectionDirectiveCounts(static_cast<std::size_t>(s)) = n;
    }
    Tail().clear();
    P.SectionCount = s;
    P.SectionPointer = p - inserted;
    P.DirectivePointer = keptDirectivePointer;
}

void CopyWorkUnit(int& status) {
    status = 0;
    RewindUnit(32);
    RewindUnit(31);
    std::string line(80, ' ');
    while (ReadRecord(32, line) == 0) WriteRecord(31, Trimmed(line));
}

void InsertSectionBefore(int position, std::string_view line, int& status) {
    auto& P = SectionProgram;
    const int keptDirective = P.DirectivePointer;
    const int keptSection = P.SectionPointer;
    P.SectionPointer = position - 1;
    int inserted = 0, saved = 0, st = 0;
    SaveProgramTail(saved, st);
    if (st < 0) {
        status = st;
        P.SectionPointer = keptSection;
        return;
    }
    AddSectionToProgram(inserted, line, st);
    // The rest of the program comes back in every case: nothing is lost.
    RestoreProgramTail(inserted, keptDirective);
    P.SectionPointer = keptSection;
    if (st < 0) {
        status = st;
        ShowRunMessage("ERROR", "Problems managing " + std::string(run::CleanLine(line)), 9);
    }
}

} // namespace vek
