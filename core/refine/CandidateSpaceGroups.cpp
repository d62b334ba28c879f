#include "core/refine/CandidateSpaceGroups.h"

#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymInfo.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/refine/BestTrials.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>

namespace vek {

CandidateSpaceGroupsBlock CandidateSpaceGroups;

namespace {

int FindCandidate(int32_t number) {
    const auto& c = CandidateSpaceGroups;
    const int n = std::clamp(c.Count, 0, CandidateSpaceGroupsBlock::MaxCandidates);
    for (int i = 0; i < n; ++i)
        if (c.Numbers[static_cast<std::size_t>(i)] == number) return i;
    return -1;
}

} // namespace

void SpaceGroupNameOfCandidate(int32_t number, std::string& name) {
    const int i = FindCandidate(number);
    if (i >= 0) name = Padded(CandidateSpaceGroups.Symbols[static_cast<std::size_t>(i)], 16).substr(0, 16);
}

void SwitchCandidateSpaceGroup(int32_t number, int32_t& status) {
    status = 0;
    const int i = FindCandidate(number);
    if (i < 0) {
        WriteListing(" Space group " + std::to_string(number) + " is not among the candidate space groups; the space group in force stays.");
        status = -1;
        return;
    }
    SymmetryData.SetSymbol(Padded(CandidateSpaceGroups.Symbols[static_cast<std::size_t>(i)], 16).substr(0, 16));
    int st = 0;
    InterpretSpaceGroupSymbol(st);
    if (st != 0) {
        status = -1;
        return;
    }
    if (BestTrialReport.KnownPhases != 0) {
        SetFreeOriginCount(0);
        SetFreeOriginCount(1);
    }
}

void SpaceGroupNameFromLibrary(int32_t number, std::string& name) {
    SpaceGroupRecord g;
    int setting = 1;
    bool found = false;
    SymInfoLookupByNumber(g, number, setting, found);
    name = Padded(found ? std::string(g.hm).substr(0, 10) : std::string(), 16);
}

} // namespace vek
