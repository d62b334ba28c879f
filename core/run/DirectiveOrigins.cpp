#include "core/run/DirectiveOrigins.h"

#include "core/run/RunState.h"

namespace vek {

void NoteDirectiveOrigin(int record, std::string_view file, int line) {
    auto& P = SectionProgram;
    if (record < 1 || record > SectionProgramBlock::DirectiveCapacity) return;
    const auto i = static_cast<std::size_t>(record);
    P.DirectiveLines(i) = line > 0 ? line : 0;
    P.DirectiveFiles(i) = line > 0 ? std::string(file) : std::string();
}

std::vector<std::string> DirectiveOrigins(int first, int count) {
    const auto& P = SectionProgram;
    std::vector<std::string> where;
    for (int r = first + 1; r <= first + count && r <= SectionProgramBlock::DirectiveCapacity; ++r) {
        if (r < 1) continue;
        const auto i = static_cast<std::size_t>(r);
        const int line = P.DirectiveLines(i);
        where.push_back(line > 0 ? P.DirectiveFiles(i) + ", line " + std::to_string(line) : std::string());
    }
    return where;
}

std::vector<std::string> CurrentSectionOrigins() {
    const auto& P = SectionProgram;
    int first = 0;
    for (int s = 1; s < P.SectionPointer && s <= SectionProgramBlock::SectionCapacity; ++s)
        first += P.SectionDirectiveCounts(static_cast<std::size_t>(s));
    if (P.SectionPointer < 1 || P.SectionPointer > SectionProgramBlock::SectionCapacity) return {};
    return DirectiveOrigins(first, P.SectionDirectiveCounts(static_cast<std::size_t>(P.SectionPointer)));
}

} // namespace vek
