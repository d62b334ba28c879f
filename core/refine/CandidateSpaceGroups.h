// The candidate space groups of a solution tried in several space groups:
// their numbers and symbols (from the phasing driver) with the Wilson
// scale and B of each (from the data section), and the switch that makes
// a candidate the current space group again.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vek {

struct CandidateSpaceGroupsBlock {
    static constexpr int MaxCandidates = 30;
    int32_t Count = 0; // 0: a single space group is used
    std::array<int32_t, MaxCandidates> Numbers{};
    std::array<std::string, MaxCandidates> Symbols{}; // 16 characters
    std::array<float, MaxCandidates> WilsonScale{}, WilsonB{};
    void Reset() { *this = CandidateSpaceGroupsBlock{}; }
};
extern CandidateSpaceGroupsBlock CandidateSpaceGroups;

// The symbol of the first candidate with space-group number `number` into
// name (16 characters); name unchanged when there is none.
void SpaceGroupNameOfCandidate(int32_t number, std::string& name);

// Makes the first candidate with space-group number `number` the current
// space group (its symbol interpreted; with reference phases known the
// origin bookkeeping is reset). status 0; -1 when no candidate has that
// number (the space group in force stays, with a listing line) or the
// symbol cannot be interpreted.
void SwitchCandidateSpaceGroup(int32_t number, int32_t& status);

// The name of space group `number` (1..230, its first setting) in the
// symmetry library: the first 10 characters of its Hermann-Mauguin
// symbol, blank-padded to 16; 16 blanks when the library has no such group.
void SpaceGroupNameFromLibrary(int32_t number, std::string& name);

} // namespace vek
