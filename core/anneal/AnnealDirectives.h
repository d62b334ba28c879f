// The directives of an annealing job: the lines of the "sannel" section
// of a directives file set the schedule, the runs, the resolution, the
// fixed translations, orientations and bond rotations, added rotations,
// atom shifts, B refinement, the anti-bump term and geometry restraints of
// the annealing model. Keywords are recognised by their first letters
// without regard to case; a line whose first word is no keyword is
// ignored.
#pragma once

#include "core/anneal/AnnealDriver.h"
#include "core/anneal/AntiBump.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// What the directives set beside the problem and the job, and the model's
// bonds they read (BOND_TO_RES deletes the bond it turns into a restraint).
struct AnnealSectionState {
    int32_t BumpMode = 0;        // 0 off, 1 C, N, O and S, 2 the pairs or groups named
    float BumpWeight = 1.0f, BumpScale = 0.7f;
    int32_t Algorithm = 2, AlgorithmDefault = -1;
    int32_t GlobalCycles = 0;
    bool AutoGlobalCycles = true;
    float ResolutionRequest = -1.0f; // -1: none
    int32_t ShiftCount = 0;          // atoms given shifts
    std::vector<int32_t> DocFlags;   // per atom: occupancy correction asked for
    std::vector<BumpPair> BumpPairs; // the element-pair table (built from the model when empty)
    std::vector<std::array<int32_t, 2>> Bonds;
};

// Reads the lines in order; the line numbers of the file are firstLine,
// firstLine + 1, ... A wrong line stops the reading: nothing of the
// selections is applied, what earlier lines set stays, and the answer is
// the line's number with error "<file>, line <n>: <message>". 0 when all
// lines were read and applied (then job.Resolution follows RESM).
int ReadAnnealSection(const std::vector<std::string>& lines, std::string_view file, int32_t firstLine,
                      AnnealProblem& problem, AnnealJob& job, AnnealSectionState& state, std::string& error);
// The same with the place of every line given ("<file>, line <n>", as the
// section program keeps it); a line without one is named "<label>, line
// <k>" by its place k in the section. The answer is the wrong line's place
// in the section.
int ReadAnnealSection(const std::vector<std::string>& lines, const std::vector<std::string>& where,
                      std::string_view label, AnnealProblem& problem, AnnealJob& job, AnnealSectionState& state,
                      std::string& error);

// The lines of the directives file's "sannel" section (from its "%sannel"
// line to the next line starting with '%'), read as above. -1 with the
// message when the file cannot be read or holds no such section.
int ReadAnnealDirectivesFile(const std::string& path, AnnealProblem& problem, AnnealJob& job,
                             AnnealSectionState& state, std::string& error);

// The optimiser and the global search's generations of the job: ALGO's
// algorithm, or the automatic choice by the rotations and groups of the
// problem; NCYC's cycles, or (algorithm 2) the automatic ones.
void ChooseAnnealAlgorithm(const AnnealProblem& problem, const AnnealSectionState& state, AnnealJob& job);

// The rigid groups of the problem rebuilt from bonds: one free group per
// connected set of atoms, in the order of their first atoms.
void GroupsFromBonds(AnnealProblem& problem, const std::vector<std::array<int32_t, 2>>& bonds);

} // namespace vek
