// One crystal structure of a file that can describe several (a CIF data
// block each): its atoms, bonds, space group, cell and name; and the
// growable arrays of such structures and of their error records.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crystal/SpaceGroupRecord.h"
#include "core/crystal/UnitCell.h"
#include "core/model/ModelRecords.h"
#include "core/util/ErrorRecord.h"

namespace vek {

struct CrystalPhase {
    AtomArray atoms;
    BondArray bonds;
    SpaceGroupRecord spacegroup;               // number 0 when no group is known
    CellRecord cell;
    std::string name = std::string(100, ' ');  // 100 characters

    CrystalPhase() { spacegroup.number = 0; }
    // The phase's space group is known (its number is not 0).
    bool PhaseDefined() const { return spacegroup.number != 0; }
    // Copies each argument given; the other fields stay. The name is
    // trimmed and cut at 100 characters.
    void SetPhase(const AtomArray* newAtoms = nullptr, const BondArray* newBonds = nullptr,
                  std::optional<std::string_view> newName = std::nullopt, const SpaceGroupRecord* newGroup = nullptr,
                  const CellRecord* newCell = nullptr);
    // The space-group report, two empty lines and the lattice parameters
    // with the volume, on the listing unit.
    void ReportPhase(int unit) const;
};
using CRYSTAL_PHASE_TYPE = CrystalPhase;

using CrystalPhaseArray = std::vector<CrystalPhase>;
using ErrorArray = std::vector<ERROR_TYPE>;

// n = 0 empties the array; keep false sizes it afresh with default
// elements; otherwise the first min(old, n) elements are kept and the rest
// are default elements.
void ResizePhaseArray(CrystalPhaseArray& phases, int n, bool keep = true);
void ResizeErrorArray(ErrorArray& errors, int n, bool keep = true);
int PhaseArraySize(const CrystalPhaseArray& phases);

} // namespace vek
