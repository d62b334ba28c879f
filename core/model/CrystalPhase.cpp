#include "core/model/CrystalPhase.h"

#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>

namespace vek {

void CrystalPhase::SetPhase(const AtomArray* newAtoms, const BondArray* newBonds, std::optional<std::string_view> newName,
                            const SpaceGroupRecord* newGroup, const CellRecord* newCell) {
    if (newAtoms) CopyAtomArray(*newAtoms, atoms);
    if (newBonds) CopyBondArray(*newBonds, bonds);
    if (newName) {
        std::string_view n = Trimmed(*newName);
        while (!n.empty() && n.front() == ' ') n.remove_prefix(1);
        name = Padded(n.substr(0, std::min<std::size_t>(n.size(), 100)), 100);
    }
    if (newGroup) spacegroup = *newGroup;
    if (newCell) cell = *newCell;
}

void CrystalPhase::ReportPhase(int unit) const {
    spacegroup.WriteReport(unit, false);
    WriteRecord(unit, "");
    WriteRecord(unit, "");
    const std::array<float, 6> noEsd{};
    PrintLatticeParameters(cell.cellParams, &noEsd, "", unit);
}

namespace {

template <class T> void ResizeKept(std::vector<T>& v, int n, bool keep) {
    if (n <= 0) {
        v.clear();
        v.shrink_to_fit();
        return;
    }
    if (!keep) v.clear();
    v.resize(static_cast<std::size_t>(n));
}

} // namespace

void ResizePhaseArray(CrystalPhaseArray& phases, int n, bool keep) { ResizeKept(phases, n, keep); }
void ResizeErrorArray(ErrorArray& errors, int n, bool keep) { ResizeKept(errors, n, keep); }
int PhaseArraySize(const CrystalPhaseArray& phases) { return static_cast<int>(phases.size()); }

} // namespace vek
