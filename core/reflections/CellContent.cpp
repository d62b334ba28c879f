#include "core/reflections/CellContent.h"

#include <cmath>
#include <sstream>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/util/MathHelpers.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"

namespace vek {

namespace {
const ElementRecord kElements[] = {
#include "core/reflections/ElementFormFactors.inc"
};
} // namespace

const ElementRecord* FindElement(std::string_view symbol) {
    const std::string s = LowerCaseCopy(Trimmed(symbol));
    for (const auto& e : kElements)
        if (LowerCaseCopy(e.symbol) == s) return &e;
    return nullptr;
}

void ReadCellContent(std::string_view line, std::vector<std::pair<std::string, int>>& pairs, int& count) {
    pairs.clear();
    std::istringstream in{std::string(line)};
    std::string symbol, number;
    count = 0;
    while (in >> symbol) {
        if (!(in >> number)) {
            count = -1;
            return;
        }
        float v = 0;
        bool ok = false;
        TextIsReal(number, v, ok);
        if (!ok) {
            count = -1;
            return;
        }
        if (count == kMaxSpecies) {
            count = -2;
            return;
        }
        pairs.emplace_back(symbol, static_cast<int>(v));
        ++count;
    }
}

std::string InstallCellContent(const std::vector<std::pair<std::string, int>>& pairs) {
    auto& C = CrystalData;
    for (const auto& [sym, n] : pairs)
        if (!FindElement(sym)) return "Unknown element symbol " + sym + " in the cell content.";
    C.nSpecies = static_cast<int32_t>(pairs.size());
    C.nonHydrogenTotal = 0;
    for (int t = 1; t <= C.nSpecies; ++t) {
        const auto& [sym, n] = pairs[static_cast<std::size_t>(t - 1)];
        const ElementRecord* e = FindElement(sym);
        std::string s = Padded(e->symbol, 4);
        UpperCase(s);
        C.speciesSymbol(t) = s;
        C.speciesName(t) = Padded(e->symbol, 12);
        C.speciesZ(t) = e->z;
        C.speciesInCell(t) = n;
        C.speciesValue(t) = C.radiationKind == 1 ? e->neutronLength : static_cast<float>(e->z);
        for (int j = 0; j < 4; ++j) {
            C.speciesA(t)[static_cast<std::size_t>(j)] = C.radiationKind == 1 ? 0.0f : e->a[j];
            C.speciesB(t)[static_cast<std::size_t>(j)] = C.radiationKind == 1 ? 0.0f : e->b[j];
        }
        C.speciesC(t) = C.radiationKind == 1 ? e->neutronLength : e->c;
        if (e->z > 1) C.nonHydrogenTotal += n;
    }
    return {};
}

float SpeciesScatteringFactor(int t, float s2) {
    const auto& C = CrystalData;
    if (C.radiationKind == 1) return C.speciesC(t);
    FormFactorCoefficients f;
    for (int j = 0; j < 4; ++j) {
        f.a[j] = C.speciesA(t)[static_cast<std::size_t>(j)];
        f.b[j] = C.speciesB(t)[static_cast<std::size_t>(j)];
    }
    f.c = C.speciesC(t);
    f.z = C.speciesZ(t);
    f.electron = C.radiationKind == 2 ? 1 : 0;
    return ScatteringFactor(f, s2);
}

float AtomsInAsymmetricUnit(bool withHydrogen) {
    const auto& C = CrystalData;
    float n = 0;
    for (int t = 1; t <= C.nSpecies; ++t)
        if (withHydrogen || C.speciesZ(t) > 1) n += static_cast<float>(C.speciesInCell(t));
    const int g = std::max(1, SymmetryData.generalPositionCount);
    return n / static_cast<float>(g);
}

} // namespace vek
