// Fixed tables of the GUI side: chemical elements (extended at start-up
// from the installation's element file), amino-acid residues, nucleotides,
// chain letters and secondary-structure kinds, each with a display colour,
// and the composition tables that estimate cell contents from a sequence.
// Colours are RGBA reals 0 to 1; positions and codes are 1-based.
#pragma once

#include <array>
#include <cstdint>

namespace vek {

using Rgba = std::array<float, 4>;

struct ElementEntry {
    char symbol[8] = {};
    char name[20] = {};
    Rgba colour{};
    int32_t atomicNumber = 0;
};
inline constexpr int ElementTableSize = 300;
inline constexpr int BuiltInElements = 111;
// Position 1 to 300.
ElementEntry& ElementAt(int position);
// Restores the built-in table (entries 112-300 empty).
void ResetElementTable();

struct ResidueEntry {
    char code[5] = {};   // " Ala", "  DA"
    char letter[2] = {}; // one-letter code
    char name[33] = {};
    Rgba colour{};
};
// Residues 1-21 and nucleotides 22-26 by code; null outside.
const ResidueEntry* ResidueByCode(int code);

// Position of the symbol (trimmed, ASCII case ignored) among the first
// count entries (all 300 for count 0); 0 when absent.
int ElementIndex(const char* symbol, int count);

// Colour by index: 0-299 elements, 300-320 residues, 321-346 chains A-Z,
// 347-351 nucleotides, 352-356 secondary structure, 357 (0, 204, 204);
// (0, 0, 0, 0) elsewhere.
Rgba ColourForIndex(int index);
// Per-table lookups, entry counted from 0; (0, 0, 0, 0) beyond the table.
Rgba ResidueColour(int entry);
Rgba ChainColour(int entry);
Rgba NucleotideColour(int entry);
Rgba SecondaryStructureColour(int entry);

// Residue code 1-21, or 0.
int ResidueIndex(const char* name);
// Nucleotide code 22-26, or 0; element may be null.
int NucleotideIndex(const char* name, const char* element);
// ResidueIndex, else NucleotideIndex, else 27.
int ResidueClassCode(const char* name, const char* element);
// Trims both texts in place, then ResidueIndex, else NucleotideIndex, else 0.
int ResidueOrNucleotideCode(char* name, char* element);

// 1 for a protein line (an upper-case letter outside "ACEGPRTUXYZ"), else 2.
int SequenceKind(const char* line);
// Adds the composition of a sequence file to counts (H, C, N, O, S, P);
// the number of residues, 0 for no file, -1 for a file that is not a
// sequence file.
int ReadSequenceComposition(const char* path, int counts[6]);
// Extends the element table from the installation's element file; the
// table size reached, or -1.
int LoadElementTable(const char* path);

} // namespace vek
