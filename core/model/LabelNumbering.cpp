// Label numbering and atom duplication.
#include "core/model/LabelNumbering.h"

#include "core/crystal/CrystalData.h"
#include "core/model/AnnealingServices.h"
#include "core/model/AtomArrays.h"
#include "core/model/AtomLabels.h"
#include "core/model/BondArrays.h"
#include "core/model/ImportServices.h"
#include "core/util/Text.h"

#include <algorithm>
#include <set>

namespace vek {

namespace {

std::string SymbolOf(int32_t s) {
    if (s < 1 || s > kMaxSpecies) return "Q";
    return std::string(Trimmed(CrystalData.speciesSymbol(s)));
}

std::string LabelText(const std::string& letters, int number) {
    return Padded((std::string(Trimmed(letters)) + std::to_string(number)).substr(0, 16), 16);
}

} // namespace

void LabelAtomsBySpecies(AtomArray& atoms, const std::vector<int32_t>& list) {
    std::vector<int32_t> valid;
    for (int32_t i : list)
        if (i >= 1 && static_cast<std::size_t>(i) <= atoms.size()) valid.push_back(i);
    if (valid.empty()) return;
    int32_t dmax = 0;
    for (int32_t i : valid) dmax = std::max(dmax, SpeciesOf(atoms[static_cast<std::size_t>(i - 1)]));
    std::vector<int> counter(static_cast<std::size_t>(dmax) + 1, 0);
    const std::set<int32_t> listed(valid.begin(), valid.end());
    for (std::size_t l = 0; l < atoms.size(); ++l) {
        if (listed.count(static_cast<int32_t>(l + 1))) continue;
        std::string letters;
        int number = 0, error = 0;
        SplitAtomLabel(atoms[l].Label, &letters, number, error);
        if (error) continue;
        if (SameTextNoCase(letters, "Q")) {
            counter[0] = std::max(counter[0], number);
            continue;
        }
        for (int32_t s = 1; s <= dmax; ++s)
            if (SameTextNoCase(letters, SymbolOf(s))) {
                counter[static_cast<std::size_t>(s)] = std::max(counter[static_cast<std::size_t>(s)], number);
                break;
            }
    }
    for (int32_t i : valid) {
        AtomRecord& a = atoms[static_cast<std::size_t>(i - 1)];
        const int32_t s = SpeciesOf(a);
        a.Label = LabelText(SymbolOf(s), ++counter[static_cast<std::size_t>(s)]);
    }
}

int AtomLabelNumber(const AtomRecord& atom) {
    std::string letters;
    int number = 0, error = 0;
    char suffix = ' ';
    SplitAtomLabel(atom.Label, &letters, number, error, &suffix);
    return error || suffix != ' ' ? -1 : number;
}

bool LabelRepeatsEarlier(const AtomArray& atoms, int n) {
    if (n < 2 || static_cast<std::size_t>(n) > atoms.size()) return false;
    for (int i = 1; i < n; ++i)
        if (SameTextNoCase(atoms[static_cast<std::size_t>(i - 1)].Label, atoms[static_cast<std::size_t>(n - 1)].Label)) return true;
    return false;
}

int HighestLabelNumber(const AtomArray& atoms, const std::string& text) {
    std::string wanted;
    int number = 0, error = 0;
    SplitAtomLabel(text, &wanted, number, error);
    int highest = 0;
    for (const AtomRecord& a : atoms) {
        std::string letters;
        int n = 0, e = 0;
        SplitAtomLabel(a.Label, &letters, n, e);
        if (!e && SameTextNoCase(letters, wanted)) highest = std::max(highest, n);
    }
    return highest;
}

void DuplicateAtomsShifted(AtomArray& atoms, BondArray* bonds, const std::vector<int32_t>* selection) {
    const int n = static_cast<int>(atoms.size());
    if (n == 0) return;
    std::vector<float> shift;
    AtomArray copies;
    BondArray newBonds;
    if (selection) {
        ResizeAtomArray(copies, static_cast<int>(selection->size()));
        std::size_t w = 0;
        for (int32_t i : *selection)
            if (i >= 1 && i <= n) copies[w++] = atoms[static_cast<std::size_t>(i - 1)];
        if (bonds && !bonds->empty()) BondsAmongAtoms(*bonds, *selection, newBonds);
    } else {
        copies = atoms;
        if (bonds) newBonds = *bonds;
    }
    RandomNumbersInRange(shift, 3, 0.0f, 0.5f);
    ShiftAtoms(copies, Vec3f(shift[0], shift[1], shift[2]));
    AtomCentroid(copies);
    for (const AtomRecord& c : copies) atoms.push_back(c);
    if (bonds) AppendBonds(*bonds, newBonds, n);
    std::vector<int32_t> added;
    for (int i = n + 1; i <= static_cast<int>(atoms.size()); ++i) added.push_back(i);
    LabelAtomsBySpecies(atoms, added);
}

} // namespace vek
