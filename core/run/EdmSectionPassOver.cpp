// The close of a large structure runs the final EDM itself: a following
// %edm section of the program is passed over so that it does not run again.
#include "core/run/RunDriver.h"
#include "core/run/RunState.h"

namespace vek {

void PassOverFollowingEdmSection() {
    auto& P = SectionProgram;
    auto code = [&](int s) {
        return s >= 1 && s <= P.SectionCount && s <= SectionProgramBlock::SectionCapacity
                   ? P.SectionCodes(static_cast<std::size_t>(s))
                   : 0;
    };
    if (code(P.SectionPointer + 2) == SecEdm) P.SectionPointer += 2;
    else if (code(P.SectionPointer + 1) == SecEdm) P.SectionPointer += 1;
}

} // namespace vek
