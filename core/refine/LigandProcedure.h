// The `ligand` section procedure: a built-in group (heme core or
// iron-sulphur cube) placed, copy after copy, in the host model that the
// kept phase set of an earlier phasing run of the project gives (weighted
// E map, peaks, one refinement step), refined with the host atoms held and
// written as <stem>_vek.pdb.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/refine/LigandDirectives.h"
#include "core/refine/LigandMerge.h"

namespace vek {

// What the procedure needs of the run driver.
struct LigandProcedureHooks {
    std::function<void(std::string_view)> Banner;
    std::function<void(std::string_view text, int current, int total)> StatusProgress;
    std::string Stem; // the project's structure name without its task suffix
    int Threads = 0;  // orientation search (0: the cores of the run)
};

// The two models of a run: the host list (Cartesian, from the refined
// peaks) and one copy of the group to place, with the section's
// directives and the R of the starting model (a fraction).
struct LigandRunModels {
    LigandDirectives Directives;
    LigandSearchModel Host;
    std::vector<LigandCopyAtom> Group;
    float StartR = 0;
};

// The set-up: the kept phase set's map and peaks, interpreted and refined
// once, become the host; the directives are read and the group built.
// Returns 0, or a negative status after a message (no kept phase set, no
// reflections, a refinement step that failed, a directive error).
int32_t StartLigandProcedure(const std::vector<std::string>& lines, LigandRunModels& m);

// The atoms of the host list into the working list (fractional, species
// code = plain index, label = name + residue); heights of the atoms from
// `heldFrom` on are made negative (held by the ligand least squares).
void LoadLigandModelIntoAtoms(const LigandSearchModel& host, int heldFrom);

// R (fraction) of the working list over the first n reflections, with
// the " R =" line; species codes are packed again afterwards.
float LigandModelR(int32_t n);

// The ligand record (model 2) takes a copy of the working atom list and
// becomes the current model; nothing when the model store was opened with
// a single slot.
void StoreLigandRecord();

// The whole section: banner, set-up, placement of the copies (R of the
// merged model after each), the refinement the section asked for, the PDB
// file. status 0, or negative when the run could not go on.
void LigandProcedure(const std::vector<std::string>& lines, const LigandProcedureHooks& hooks, int32_t& status);

} // namespace vek
