// Sorting, relabelling and merging atom lists.
#include "core/model/AtomListEditing.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/model/AtomLabels.h"
#include "core/model/Connectivity.h"
#include "core/model/CrystalGeometry.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

namespace vek {

AtomArray SavedAtomSet;

namespace {

int LabelNumber(const AtomRecord& a) {
    int number = 0, error = 0;
    SplitAtomLabel(a.Label, nullptr, number, error);
    return error == 0 ? number : 0;
}

// The first species of the cell content with atomic number z; 0 for none.
int32_t FirstSpeciesOf(int z) {
    for (int s = 1; s <= CrystalData.nSpecies && s <= kMaxSpecies; ++s)
        if (CrystalData.speciesZ(s) == z) return s;
    return 0;
}

bool Differs(float a, float b, float tol) { return std::fabs(a - b) >= tol; }

} // namespace

void SortAtomsByElement(AtomArray& atoms, BondArray* bonds, std::vector<int32_t>* permutation) {
    const std::size_t n = atoms.size();
    std::vector<long> key(n);
    for (std::size_t k = 0; k < n; ++k) key[k] = 1000L * AtomicNumberOf(atoms[k]) - LabelNumber(atoms[k]);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key[a] > key[b]; });
    AtomArray sorted;
    sorted.reserve(n);
    for (std::size_t k : order) sorted.push_back(atoms[k]);
    std::copy(sorted.begin(), sorted.end(), atoms.begin());
    std::vector<int32_t> newNumber(n);
    for (std::size_t k = 0; k < n; ++k) newNumber[order[k]] = static_cast<int32_t>(k + 1);
    if (bonds && !bonds->empty()) {
        const Mat3f orth = CurrentCellRecord().OrthMatrixOfCell();
        auto valid = [&](int32_t i) { return i >= 1 && static_cast<std::size_t>(i) <= n; };
        for (BondRecord& b : *bonds) {
            if (!valid(b.Atom1) || !valid(b.Atom2)) continue;
            b.Atom1 = newNumber[static_cast<std::size_t>(b.Atom1 - 1)];
            b.Atom2 = newNumber[static_cast<std::size_t>(b.Atom2 - 1)];
            b.Length = CartesianDistance(orth * PositionOf(atoms[static_cast<std::size_t>(b.Atom1 - 1)]),
                                         orth * PositionOf(atoms[static_cast<std::size_t>(b.Atom2 - 1)]));
        }
    }
    if (permutation) *permutation = newNumber;
}

int RelabelAtoms(AtomArray& atoms, const std::vector<int32_t>& list, const std::string& prefix, int first,
                 std::vector<int32_t>* clashes) {
    const std::set<int32_t> listed(list.begin(), list.end());
    std::set<std::string> others;
    for (std::size_t k = 0; k < atoms.size(); ++k)
        if (!listed.count(static_cast<int32_t>(k + 1))) others.insert(std::string(Trimmed(atoms[k].Label)));
    if (clashes) clashes->clear();
    int count = 0;
    const std::string stem(Trimmed(prefix));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int32_t d = list[i];
        if (d < 1 || static_cast<std::size_t>(d) > atoms.size()) continue;
        AtomRecord& a = atoms[static_cast<std::size_t>(d - 1)];
        const int32_t s = SpeciesOf(a);
        if (s == 0) continue;
        std::string letters = stem;
        if (letters.empty() && s >= 1 && s <= kMaxSpecies) letters = std::string(Trimmed(CrystalData.speciesSymbol(s).substr(0, 4)));
        const std::string label = letters + std::to_string(first + static_cast<int>(i));
        a.Label = Padded(label.substr(0, std::min<std::size_t>(label.size(), 16)), 16);
        if (others.count(std::string(Trimmed(a.Label)))) {
            ++count;
            if (clashes) clashes->push_back(d);
        }
    }
    return count;
}

int MergeEditedAtoms(AtomArray& atoms, const AtomArray& edited) {
    int changes = 0;
    const std::size_t c = atoms.size(), b = edited.size();
    if (b > c) {
        atoms.resize(b);
        for (std::size_t k = c; k < b; ++k) {
            AtomRecord& a = atoms[k];
            a = edited[k];
            const int32_t s = FirstSpeciesOf(edited[k].SpeciesCode);
            a.SpeciesCode = s * 10000;
            a.ZCode = s > 0 ? static_cast<float>(CrystalData.speciesZ(s) * 10000) : 0.0f;
            a.Occupancy = 1.0f;
            SiteSymmetryList site;
            std::array<float, 11> in{}, out{};
            std::array<int, 10> codes{};
            in[0] = a.X;
            in[1] = a.Y;
            in[2] = a.Z;
            SpecialPositionConstraints(site, in, out, codes, a.Label, static_cast<int>(k + 1), 0, 1);
            a.X = out[0];
            a.Y = out[1];
            a.Z = out[2];
            a.SiteFactor = out[10];
        }
        changes = static_cast<int>(b - c);
    }
    for (std::size_t k = 0; k < std::min(c, b); ++k) {
        AtomRecord& a = atoms[k];
        const AtomRecord& e = edited[k];
        for (float AtomRecord::*field : {&AtomRecord::X, &AtomRecord::Y, &AtomRecord::Z, &AtomRecord::Biso})
            if (Differs(a.*field, e.*field, 1e-5f)) {
                a.*field = e.*field;
                ++changes;
            }
        if (Differs(a.Occupancy, e.Occupancy, 0.001f)) {
            a.Occupancy = e.Occupancy;
            ++changes;
        }
        if (AtomicNumberOf(a) != e.SpeciesCode) {
            a.SpeciesCode = FirstSpeciesOf(e.SpeciesCode) * 10000;
            ++changes;
        }
        if (Trimmed(a.Label) != Trimmed(e.Label)) {
            a.Label = Padded(e.Label.substr(0, std::min<std::size_t>(e.Label.size(), 16)), 16);
            ++changes;
        }
    }
    return changes;
}

void SaveAtomSet(const AtomArray& atoms) {
    SavedAtomSet = atoms;
    SavedAtomSet.SetAllocated(true);
}

void RestoreAtomSet(AtomArray& atoms, int& count) {
    if (!SavedAtomSet.Allocated()) return;
    count = static_cast<int>(SavedAtomSet.size());
    atoms.assign(SavedAtomSet.begin(), SavedAtomSet.end());
    atoms.SetAllocated(true);
}

void ClearSavedAtomSet() {
    SavedAtomSet.clear();
    SavedAtomSet.shrink_to_fit();
    SavedAtomSet.SetAllocated(false);
}

} // namespace vek
