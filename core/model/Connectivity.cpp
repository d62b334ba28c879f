// The connectivity builder and the model operations built on it.
#include "core/model/Connectivity.h"

#include "core/crystal/CrystalData.h"
#include "core/model/AtomArrays.h"
#include "core/model/BondArrays.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/BondSearch.h"
#include "core/model/ConnectivityListing.h"
#include "core/model/DofGroups.h"
#include "core/model/ImportServices.h"
#include "core/model/SymmetryImages.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vek {

namespace {

const std::string kRule = " " + std::string(79, '=');

void PrintSearchHeader(const FindBondsArgs& a) {
    WriteListing(kRule);
    WriteListing(std::string(30, ' ') + "Creating Connectivity");
    WriteListing("  Bond distance range");
    WriteListing("    distance >= mindist " + std::string(a.TolMin >= 0 ? "+ " : "- ") + FormatF(std::fabs(a.TolMin), 0, 3));
    WriteListing("    distance <= maxdist " + std::string(a.TolMax >= 0 ? "+ " : "- ") + FormatF(std::fabs(a.TolMax), 0, 3));
    if (a.AngleCheck)
        WriteListing("  Angle checking            : angle < " + FormatF(a.AngleLimit, 0, 2) + " will be rejected");
    else
        WriteListing("  Angle checking            : disabled");
    WriteListing(std::string("  Regroup                   : ") + (a.Regroup ? "enabled" : "disabled"));
}

void PrintSearchResult(const AtomArray& atoms, const BondArray& bonds) {
    WriteListing("");
    WriteListing("  " + FormatI(static_cast<long long>(bonds.size()), 0) + " bonds were found");
    if (!bonds.empty()) {
        std::vector<std::string> labels;
        labels.reserve(atoms.size());
        for (const AtomRecord& a : atoms) labels.push_back(a.Label);
        ConnectivitySections s;
        s.Bonds = &bonds;
        PrintConnectivity(labels, s, UnitNumbers.Output);
    }
    WriteListing("");
    WriteListing(kRule);
}

// A Cartesian work copy of the atoms.
AtomArray WorkCopy(const AtomArray& atoms, const CellRecord& cell, bool cartesian) {
    AtomArray work = atoms;
    if (!cartesian) TransformAtoms(work, cell.OrthMatrixOfCell());
    return work;
}

// The bonds of the members of a group searched again after the group has
// moved: appended to bonds, skipping the pairs already listed (the bonds
// inside the group were kept and are found again).
void RebondMovedAtoms(AtomArray& atoms, BondArray& bonds, const std::vector<int32_t>& members) {
    BondArray found;
    FindBondsArgs args;
    args.Selection = &members;
    FindBonds(atoms, &found, CurrentCellRecord(), args);
    AppendBonds(bonds, found, 0, true);
}

// The atomic number the search gives each atom: none without a species,
// else that of its species in the cell content, or the atom's own element
// when the content does not list the species (a model shown on its own).
std::vector<int> SearchElements(const AtomArray& atoms) {
    std::vector<int> z(atoms.size(), 0);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        if (SpeciesOf(atoms[i]) == 0) continue;
        const int fromSpecies = AtomicNumberOf(atoms[i]);
        z[i] = fromSpecies > 0 ? fromSpecies : AtomElementNumber(atoms[i]);
    }
    return z;
}

void Search(const AtomArray& work, BondArray& found, const FindBondsArgs& a, const std::vector<int32_t>* selection,
            int mode, int verbosity) {
    BondsFromDistanceTable(work, SearchElements(work), found, a.TolMin, a.TolMax, selection, mode, a.AngleCheck,
                           a.AngleLimit, verbosity);
}

} // namespace

CellRecord CurrentCellRecord() {
    CellParams p{};
    for (int k = 1; k <= 6; ++k) p[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    return NewCellRecord(p);
}

void FindBonds(AtomArray& atoms, BondArray* bondsOut, const CellRecord& cell, const FindBondsArgs& args) {
    if (!BondDistanceTable.Allocated()) InitBondDistanceTable();
    if (args.Verbosity >= 1) PrintSearchHeader(args);
    AtomArray work = WorkCopy(atoms, cell, args.Cartesian);
    BondArray found;
    Search(work, found, args, args.Selection, args.Mode, args.Verbosity);
    if (args.Regroup) {
        DofGroupList groups;
        int count = 0;
        SetupFragmentDofs(atoms, found, count, groups);
        if (groups.size() >= 2) {
            AssembleGroups(groups, atoms);
            work = WorkCopy(atoms, cell, args.Cartesian);
            found.clear();
            Search(work, found, args, nullptr, 1, 0);
        }
        AtomCentroid(atoms);
    }
    if (args.Verbosity >= 1) PrintSearchResult(atoms, found);
    if (!bondsOut) return;
    if (!args.Selection) CopyBondArray(found, *bondsOut);
    else AppendBonds(*bondsOut, found);
}

void RegroupFragments(AtomArray& atoms, BondArray& bonds, const CellRecord& cell, bool angleCheck, float tolMin,
                      float tolMax, float angleLimit) {
    DofGroupList groups;
    int count = 0;
    SetupFragmentDofs(atoms, bonds, count, groups);
    if (groups.size() >= 2) {
        AssembleGroups(groups, atoms);
        if (!BondDistanceTable.Allocated()) InitBondDistanceTable();
        const AtomArray work = WorkCopy(atoms, cell, false);
        BondArray found;
        FindBondsArgs args;
        args.AngleCheck = angleCheck;
        args.TolMin = tolMin;
        args.TolMax = tolMax;
        args.AngleLimit = angleLimit;
        Search(work, found, args, nullptr, 1, 0);
        CopyBondArray(found, bonds);
    }
    AtomCentroid(atoms);
}

void MoveFragmentsToTarget(AtomArray& atoms, BondArray& bonds, const std::vector<int32_t>& selection, int32_t target,
                           int& result) {
    const int n = static_cast<int>(atoms.size());
    result = 1;
    if (target < 1 || target > n) return;
    BondArray work = bonds;
    DropBondsCrossingSelection(n, work, selection);
    DofGroupList groups;
    int count = 0;
    SetupFragmentDofs(atoms, work, count, groups);
    std::vector<char> marked(groups.size(), 0);
    for (int32_t a : selection) {
        const int32_t g = FindGroupOfAtom(groups, a);
        if (g < 1) continue;
        const auto& members = groups[static_cast<std::size_t>(g - 1)].atomIndex;
        if (std::find(members.begin(), members.end(), target) == members.end()) marked[static_cast<std::size_t>(g - 1)] = 1;
    }
    work = bonds;
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (marked[g]) DropBondsCrossingSelection(n, work, groups[g].atomIndex);
    const std::size_t nMarked = groups.size();
    AddDofGroup(groups, atoms, {target});
    const DofGroup& targetGroup = groups.back();
    const AtomArray targetAtoms{atoms[static_cast<std::size_t>(target - 1)]};
    int moved = 0;
    for (std::size_t g = 0; g < nMarked; ++g) {
        if (!marked[g]) continue;
        const DofGroup& group = groups[g];
        AtomArray members;
        for (int32_t i : group.atomIndex) members.push_back(atoms[static_cast<std::size_t>(i - 1)]);
        float score = 0;
        int32_t op = 1;
        Vec3f t;
        ClosestGroupImage(targetGroup, group, targetAtoms, members, score, op, t);
        if (op == 1 && t == Vec3f(0, 0, 0)) continue;
        ++moved;
        ApplySymmetryToAtoms(op, members);
        ShiftAtoms(members, t);
        for (std::size_t k = 0; k < members.size(); ++k)
            SetPosition(atoms[static_cast<std::size_t>(group.atomIndex[k] - 1)], PositionOf(members[k]));
        RebondMovedAtoms(atoms, work, group.atomIndex);
    }
    if (moved > 0) {
        result = 0;
        CopyBondArray(work, bonds);
    }
}

void MoveAtomsBySymmetry(AtomArray& atoms, const std::array<float, 12>& op, const std::array<int32_t, 3>& shift,
                         const int* count, const std::vector<int32_t>& list, BondArray& bonds) {
    RealOperator m = op;
    for (std::size_t k = 0; k < 3; ++k) m[9 + k] += static_cast<float>(shift[k]);
    if (!count) {
        ApplyOperatorToAtoms(atoms, m);
        return;
    }
    const int n = static_cast<int>(atoms.size());
    std::vector<int32_t> moved;
    for (int k = 0; k < *count && static_cast<std::size_t>(k) < list.size(); ++k) {
        const int32_t i = list[static_cast<std::size_t>(k)];
        if (i < 1 || i > n) continue;
        AtomRecord& a = atoms[static_cast<std::size_t>(i - 1)];
        Vec3f x = PositionOf(a);
        ApplyOperatorToPoint(x, m);
        SetPosition(a, x);
        moved.push_back(i);
    }
    DropBondsCrossingSelection(n, bonds, moved);
    RebondMovedAtoms(atoms, bonds, moved);
}

} // namespace vek
