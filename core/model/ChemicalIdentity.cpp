// Species and element queries.
#include "core/model/ChemicalIdentity.h"

#include "core/crystal/CrystalData.h"
#include "core/util/Text.h"

#include <algorithm>

namespace vek {

int CountAtomsOfAtomicNumber(const AtomArray& atoms, int z) {
    return static_cast<int>(std::count_if(atoms.begin(), atoms.end(), [&](const AtomRecord& a) { return AtomicNumberOf(a) == z; }));
}

std::string SpeciesSymbolOfCode(int32_t code) {
    int32_t s = code / 10000;
    if (s < 0) s = -s;
    if (s < 1 || s > kMaxSpecies) return Padded("Q", 8);
    return Padded(std::string(Trimmed(CrystalData.speciesSymbol(s))), 8);
}

bool AtomHasSymbol(const AtomRecord& a, const std::string& symbol) {
    return SameTextNoCaseNoBlanks(SpeciesSymbolOfAtom(a), symbol);
}

int CountAtomsWithSymbol(const AtomArray& atoms, const std::string& symbol) {
    return static_cast<int>(std::count_if(atoms.begin(), atoms.end(), [&](const AtomRecord& a) { return AtomHasSymbol(a, symbol); }));
}

std::vector<int32_t> AtomsOfElement(int e, const AtomArray& atoms) {
    std::vector<int32_t> list;
    for (std::size_t i = 0; i < atoms.size(); ++i)
        if (atoms[i].Element == e) list.push_back(static_cast<int32_t>(i + 1));
    return list;
}

bool AtomSymbolInList(const AtomRecord& a, const std::vector<std::string>& symbols) {
    return std::any_of(symbols.begin(), symbols.end(), [&](const std::string& s) { return AtomHasSymbol(a, s); });
}

bool AnyAtomOfAtomicNumbers(const AtomArray& atoms, const std::vector<int>& z) {
    return std::any_of(atoms.begin(), atoms.end(), [&](const AtomRecord& a) {
        return std::find(z.begin(), z.end(), AtomicNumberOf(a)) != z.end();
    });
}

int32_t ValueForKey(int32_t key, const std::vector<int32_t>& keys, const std::vector<int32_t>& values) {
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i)
        if (keys[i] == key) return values[i];
    return 0;
}

std::vector<int32_t> SpeciesCodesFromAtomicNumbers(const std::vector<int>& z) {
    std::vector<int32_t> codes(z.size(), 0);
    const int n = std::min(CrystalData.nSpecies, kMaxSpecies);
    for (std::size_t i = 0; i < z.size(); ++i)
        for (int j = 1; j <= n; ++j)
            if (CrystalData.speciesZ(j) == z[i]) {
                codes[i] = j * 10000;
                break;
            }
    return codes;
}

} // namespace vek
