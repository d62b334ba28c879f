// Species codes, element indices and content lists of atoms.
#include "core/model/ContentLists.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/crystal/Fractions.h"
#include "core/model/ChemicalIdentity.h"
#include "core/model/LabelNumbering.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vek {

std::vector<int32_t> AssignSpeciesCodes(const std::vector<int>& elementIndices, const ContentList& content) {
    std::vector<int32_t> codes(elementIndices.size(), 0);
    const int species = std::min<int>(static_cast<int>(content.size()), std::clamp(CrystalData.nSpecies, 0, kMaxSpecies));
    for (std::size_t i = 0; i < elementIndices.size(); ++i)
        for (int j = 1; j <= species; ++j)
            if (content[static_cast<std::size_t>(j - 1)].tableIndex == elementIndices[i]) {
                codes[i] = j * 10000;
                break;
            }
    return codes;
}

std::vector<int> AtomElementNumbers(const std::vector<int32_t>& speciesCodes) {
    std::vector<int> out;
    out.reserve(speciesCodes.size());
    for (int32_t code : speciesCodes) out.push_back(std::max(0, FindElementBySymbol(SpeciesSymbolOfCode(code))));
    return out;
}

ContentList ContentFromAtoms(const AtomArray& atoms) {
    std::vector<int32_t> codes;
    codes.reserve(atoms.size());
    for (const AtomRecord& a : atoms) codes.push_back(a.SpeciesCode);
    ContentList list;
    ContentFromAtomElements(list, AtomElementNumbers(codes));
    return list;
}

void ContentCountsFromAtoms(const AtomArray& atoms, ContentList& content) {
    std::vector<int> indices;
    indices.reserve(atoms.size());
    for (const AtomRecord& a : atoms) indices.push_back(a.Element);
    ContentFromAtomElements(content, indices);
    std::map<int, double> count, weight;
    for (const AtomRecord& a : atoms) {
        count[a.Element] += a.SiteFactor;
        auto [w, fresh] = weight.try_emplace(a.Element, 1.0);
        w->second *= a.Occupancy;
    }
    std::vector<int> denominators;
    for (const ElementRecord& e : content) denominators.push_back(FractionOfReal(count[e.tableIndex]).den);
    const long l = denominators.empty() ? 1 : LcmOfArray(denominators);
    for (ElementRecord& e : content)
        e.countInCell = static_cast<float>(count[e.tableIndex] * static_cast<double>(l) * weight[e.tableIndex]);
}

void SetAtomSpecies(int a, AtomArray& atoms, int s, const ContentList& content) {
    if (a < 1 || static_cast<std::size_t>(a) > atoms.size()) return;
    AtomRecord& atom = atoms[static_cast<std::size_t>(a - 1)];
    atom.SpeciesCode = s * 10000;
    atom.Element = s >= 1 && static_cast<std::size_t>(s) <= content.size() ? content[static_cast<std::size_t>(s - 1)].tableIndex : 0;
    LabelAtomsBySpecies(atoms, std::vector<int32_t>{a});
}

} // namespace vek
