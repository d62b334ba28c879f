// Elements of the atoms of a structure file: from an element symbol, from
// a CIF type symbol (charges and oxidation states after the letters), from
// the first characters of a label; and the starting B of an atom.
#pragma once

#include <string_view>

namespace vek {

// Atomic number of an element symbol (case ignored, trailing blanks
// ignored); 0 when the text is not an element symbol.
int ElementOfSymbol(std::string_view symbol);
// Atomic number of a type symbol such as "Fe3+" or "O2-": its leading
// letters (two, else one); 0 when they name no element.
int ElementOfTypeSymbol(std::string_view type);
// Atomic number of the longest of the first four, three, two or one
// characters of the label that is an element symbol; 0 when none is.
int ElementOfLabelPrefix(std::string_view label);
// Starting B (Å²) of an atom without one: 6 for H; 3 for He, C to Ne, P to
// Ar, Br, Kr, I, Xe and Rn; 1 for all others.
float DefaultBFactor(int atomicNumber);

} // namespace vek

namespace vek {
// Element symbol of an atomic number ("C", "Fe"); "Q" for 0 or an
// unknown number.
std::string_view SymbolOfElement(int atomicNumber);
} // namespace vek
