#include "core/model/StructureElements.h"

#include "core/reflections/CellContent.h"
#include "core/util/Text.h"

#include <string>

namespace vek {

int ElementOfSymbol(std::string_view symbol) {
    std::string_view s = Trimmed(symbol);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    if (s.empty() || s.size() > 2 || !IsAllLetters(s)) return 0;
    const FormFactorRecord* e = FindElement(s);
    return e ? e->z : 0;
}

int ElementOfTypeSymbol(std::string_view type) {
    std::string_view s = Trimmed(type);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    std::size_t n = 0;
    while (n < s.size() && n < 2 && IsLetter(s[n])) ++n;
    for (; n >= 1; --n)
        if (const int z = ElementOfSymbol(s.substr(0, n))) return z;
    return 0;
}

int ElementOfLabelPrefix(std::string_view label) {
    std::string_view s = Trimmed(label);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    for (std::size_t n = std::min<std::size_t>(4, s.size()); n >= 1; --n)
        if (const int z = ElementOfSymbol(s.substr(0, n))) return z;
    return 0;
}

float DefaultBFactor(int z) {
    if (z == 1) return 6.0f;
    if (z == 2 || (z >= 6 && z <= 10) || (z >= 15 && z <= 18) || z == 35 || z == 36 || z == 53 || z == 54 || z == 86)
        return 3.0f;
    return 1.0f;
}

} // namespace vek

namespace vek {

std::string_view SymbolOfElement(int z) {
    static const char* const kSymbols[] = {
        "Q",  "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",
        "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As",
        "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",
        "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho",
        "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po",
        "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md",
        "No", "Lr"};
    constexpr int n = static_cast<int>(sizeof kSymbols / sizeof kSymbols[0]);
    return z >= 1 && z < n ? kSymbols[z] : kSymbols[0];
}

} // namespace vek
