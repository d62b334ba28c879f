// Element, residue, nucleotide, chain and secondary-structure tables with
// their display colours, and the sequence composition reader.
#include "gui/services/Tables.h"

#include "gui/services/BoundedText.h"
#include "gui/services/FileSystem.h"

#include <glib.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace vek {

namespace {

constexpr Rgba C8(int r, int g, int b, int a = 255) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            static_cast<float>(a) / 255.0f};
}

struct BuiltInElement {
    const char* symbol;
    const char* name;
    unsigned char r, g, b;
};

// The element colour scheme of the Jmol viewer (hydrogen excepted). The
// scheme ends at Mt; Ds and Rg carry on its last colour.
constexpr BuiltInElement kElements[BuiltInElements] = {
    {"H", "Hydrogen", 217, 217, 255},     {"He", "Helium", 217, 255, 255},      {"Li", "Lithium", 204, 128, 255},
    {"Be", "Beryllium", 194, 255, 0},     {"B", "Boron", 255, 181, 181},        {"C", "Carbon", 144, 144, 144},
    {"N", "Nitrogen", 48, 80, 248},       {"O", "Oxygen", 255, 13, 13},         {"F", "Fluorine", 144, 224, 80},
    {"Ne", "Neon", 179, 227, 245},        {"Na", "Sodium", 171, 92, 242},       {"Mg", "Magnesium", 138, 255, 0},
    {"Al", "Aluminium", 191, 166, 166},   {"Si", "Silicon", 240, 200, 160},     {"P", "Phosphorus", 255, 128, 0},
    {"S", "Sulphur", 255, 255, 48},       {"Cl", "Chlorine", 31, 240, 31},      {"Ar", "Argon", 128, 209, 227},
    {"K", "Potassium", 143, 64, 212},     {"Ca", "Calcium", 61, 255, 0},        {"Sc", "Scandium", 230, 230, 230},
    {"Ti", "Titanium", 191, 194, 199},    {"V", "Vanadium", 166, 166, 171},     {"Cr", "Chromium", 138, 153, 199},
    {"Mn", "Manganese", 156, 122, 199},   {"Fe", "Iron", 224, 102, 51},         {"Co", "Cobalt", 240, 144, 160},
    {"Ni", "Nickel", 80, 208, 80},        {"Cu", "Copper", 200, 128, 51},       {"Zn", "Zinc", 125, 128, 176},
    {"Ga", "Gallium", 194, 143, 143},     {"Ge", "Germanium", 102, 143, 143},   {"As", "Arsenic", 189, 128, 227},
    {"Se", "Selenium", 255, 161, 0},      {"Br", "Bromine", 166, 41, 41},       {"Kr", "Krypton", 92, 184, 209},
    {"Rb", "Rubidium", 112, 46, 176},     {"Sr", "Strontium", 0, 255, 0},       {"Y", "Ytrium ", 148, 255, 255},
    {"Zr", "Zirconium", 148, 224, 224},   {"Nb", "Niobium", 115, 194, 201},     {"Mo", "Molybdenum", 84, 181, 181},
    {"Tc", "Technetium", 59, 158, 158},   {"Ru", "Ruthenium", 36, 143, 143},    {"Rh", "Rhodium", 10, 125, 140},
    {"Pd", "Palladium", 0, 105, 133},     {"Ag", "Silver", 192, 192, 192},      {"Cd", "Cadmium", 255, 217, 143},
    {"In", "Indium", 166, 117, 115},      {"Sn", "Tin", 102, 128, 128},         {"Sb", "Antimony", 158, 99, 181},
    {"Te", "Tellurium", 212, 122, 0},     {"I", "Iodine", 148, 0, 148},         {"Xe", "Xenon", 66, 158, 176},
    {"Cs", "Caesium", 87, 23, 143},       {"Ba", "Barium", 0, 201, 0},          {"La", "Lanthanum", 112, 212, 255},
    {"Ce", "Cerium", 255, 255, 199},      {"Pr", "Praseodymium", 217, 255, 199}, {"Nd", "Neodymium", 199, 255, 199},
    {"Pm", "Promethium", 163, 255, 199},  {"Sm", "Samarium", 143, 255, 199},    {"Eu", "Europium", 97, 255, 199},
    {"Gd", "Gadolinium", 69, 255, 199},   {"Tb", "Terbium", 48, 255, 199},      {"Dy", "Dysprosium", 31, 255, 199},
    {"Ho", "Holmium", 0, 255, 156},       {"Er", "Erbium", 0, 230, 117},        {"Tm", "Thulium", 0, 212, 82},
    {"Yb", "Ytterbium", 0, 191, 56},      {"Lu", "Lutetium", 0, 171, 36},       {"Hf", "Hafnium", 77, 194, 255},
    {"Ta", "Tantalum", 77, 166, 255},     {"W", "Tungsten", 33, 148, 214},      {"Re", "Rhenium", 38, 125, 171},
    {"Os", "Osmium", 38, 102, 150},       {"Ir", "Iridium", 23, 84, 135},       {"Pt", "Platinum", 208, 208, 224},
    {"Au", "Gold", 255, 209, 35},         {"Hg", "Mercury", 184, 184, 208},     {"Tl", "Thalium", 166, 84, 77},
    {"Pb", "Lead", 87, 89, 97},           {"Bi", "Bismuth", 158, 79, 181},      {"Po", "Polonium", 171, 92, 0},
    {"At", "Astatine", 117, 79, 69},      {"Rn", "Radon", 66, 130, 150},        {"Fr", "Francium", 66, 0, 102},
    {"Ra", "Radium", 0, 125, 0},          {"Ac", "Actinium", 112, 171, 250},    {"Th", "Thorium", 0, 186, 255},
    {"Pa", "Protactinium", 0, 161, 255},  {"U", "Uranium", 0, 143, 255},        {"Np", "Neptunium", 0, 128, 255},
    {"Pu", "Plutonium", 0, 107, 255},     {"Am", "Americium", 84, 92, 242},     {"Cm", "Curium", 120, 92, 227},
    {"Bk", "Berkelium", 138, 79, 227},    {"Cf", "Californium", 161, 54, 212},  {"Es", "Einsteinium", 179, 31, 212},
    {"Fm", "Fermium", 179, 31, 186},      {"Md", "Mendelevium", 179, 13, 166},  {"No", "Nobelium", 189, 13, 135},
    {"Lr", "Lawrencium", 199, 0, 102},    {"Rf", "Rutherfordium", 204, 0, 89},  {"Db", "Dubnium", 209, 0, 79},
    {"Sg", "Seaborgium", 217, 0, 69},     {"Bh", "Bohrium", 224, 0, 56},        {"Hs", "Hassium", 230, 0, 46},
    {"Mt", "Meitnerium", 235, 0, 38},     {"Ds", "Darmstadtium", 235, 0, 38},   {"Rg", "Roentgenium", 235, 0, 38},
};

ElementEntry elements[ElementTableSize];
bool elementsReady = false;

void EnsureElements() {
    if (!elementsReady) ResetElementTable();
}

const ResidueEntry kResidues[26] = {
    {" Ala", "A", "Alanine", C8(255, 0, 0)},
    {" Arg", "R", "Arginine", C8(0, 0, 255)},
    {" Asn", "N", "Asparagine", C8(0, 255, 0)},
    {" Asp", "D", "Aspartic acid", C8(255, 255, 0)},
    {" Cys", "C", "Cysteine", C8(255, 0, 255)},
    {" Gln", "Q", "Glutamine", C8(0, 255, 255)},
    {" Glu", "E", "Glutamic acid", C8(255, 192, 192)},
    {" Gly", "G", "Glycine", C8(0, 192, 192)},
    {" His", "H", "Histidine", C8(166, 0, 166)},
    {" Ile", "I", "Isoleucine", C8(51, 127, 255)},
    {" Leu", "L", "Leucine", C8(255, 127, 0)},
    {" Lys", "K", "Lysine", C8(0, 153, 0)},
    {" Met", "M", "Methionine", C8(0, 0, 180)},
    {" Phe", "F", "Phenylalanine", C8(180, 0, 0)},
    {" Pro", "P", "Proline", C8(89, 204, 255)},
    {" Ser", "S", "Serine", C8(204, 204, 204)},
    {" Thr", "T", "Threonine", C8(190, 160, 110)},
    {" Trp", "W", "Tryptophan", C8(255, 140, 255)},
    {" Tyr", "Y", "Tyrosine", C8(255, 112, 66)},
    {" Val", "V", "Valine", C8(130, 130, 210)},
    {" Mse", "M", "Selenomethionine", C8(0, 0, 180)},
    // Nucleotides, codes 22-26.
    {"  DA", "A", "Adenine", C8(255, 255, 0)},
    {"  DC", "C", "Cytosine", C8(238, 166, 18)},
    {"  DG", "G", "Guanine", {0.75f, 0.0f, 0.0f, 1.0f}},
    {"  DT", "T", "Thymine", {0.0f, 0.75f, 0.0f, 1.0f}},
    {"   U", "U", "Uracil", {0.0f, 0.75f, 0.0f, 1.0f}},
};

struct Labelled {
    const char* label;
    Rgba colour;
};

const Labelled kChains[26] = {
    {" A, a", C8(192, 208, 255)}, {" B, b", C8(176, 255, 176)}, {" C, c", C8(255, 192, 200)},
    {" D, d", C8(255, 255, 128)}, {" E, e", C8(255, 192, 255)}, {" F, f", C8(176, 240, 240)},
    {" G, g", C8(255, 208, 112)}, {" H, h", C8(240, 128, 128)}, {" I, h", C8(245, 222, 179)},
    {" J, j", C8(0, 191, 255)},   {" K, k", C8(205, 92, 92)},   {" L, l", C8(102, 205, 170)},
    {" M, m", C8(154, 205, 50)},  {" N, n", C8(238, 130, 238)}, {" O, o", C8(0, 206, 209)},
    {" P, p", C8(0, 255, 127)},   {" Q, q", C8(60, 179, 113)},  {" R, r", C8(0, 0, 139)},
    {" S, s", C8(189, 183, 107)}, {" T, t", C8(0, 100, 0)},     {" U, u", C8(128, 0, 0)},
    {" V, v", C8(128, 128, 0)},   {" W, w", C8(128, 0, 128)},   {" X, x", C8(0, 128, 128)},
    {" Y, y", C8(184, 134, 11)},  {" Z, z", C8(178, 34, 34)},
};

const Labelled kSecondary[5] = {
    {"helix", C8(255, 0, 0)}, {"strand", C8(255, 255, 0)}, {"turn", C8(0, 0, 255)},
    {"coil", C8(0, 255, 0)},  {"other", C8(255, 105, 180)},
};

// Composition per upper-case letter: protein C, N, O, S; nucleic H, C, N, O, P.
struct Composition {
    char letter;
    int protein[4];
    int nucleic[5];
};
const Composition kComposition[] = {
    {'A', {3, 1, 1, 0}, {14, 10, 5, 7, 1}}, {'C', {3, 1, 1, 1}, {14, 9, 3, 8, 1}},
    {'D', {4, 1, 3, 0}, {}},                {'E', {5, 1, 3, 0}, {28, 30, 5, 9, 1}},
    {'F', {9, 1, 1, 0}, {}},                {'G', {2, 1, 1, 0}, {14, 10, 5, 8, 1}},
    {'H', {6, 3, 1, 0}, {}},                {'I', {6, 1, 1, 0}, {}},
    {'K', {6, 2, 1, 0}, {}},                {'L', {6, 1, 1, 0}, {}},
    {'M', {5, 1, 1, 1}, {}},                {'N', {4, 2, 1, 0}, {}},
    {'P', {5, 1, 1, 0}, {18, 13, 5, 7, 1}}, {'Q', {5, 2, 2, 0}, {}},
    {'R', {6, 4, 1, 0}, {22, 18, 5, 7, 1}}, {'S', {3, 1, 2, 0}, {}},
    {'T', {4, 1, 2, 0}, {15, 10, 2, 8, 1}}, {'U', {}, {13, 9, 2, 9, 1}},
    {'V', {5, 1, 1, 0}, {}},                {'W', {11, 2, 2, 0}, {}},
    {'X', {}, {27, 27, 5, 14, 1}},          {'Y', {9, 1, 2, 0}, {22, 18, 5, 7, 1}},
    {'Z', {}, {13, 9, 2, 7, 1}},
};

const Composition* CompositionOf(char letter) {
    for (const Composition& c : kComposition)
        if (c.letter == letter) return &c;
    return nullptr;
}

Rgba Entry(const Labelled* table, int count, int entry) {
    if (entry < 0 || entry >= count) return {0, 0, 0, 0};
    return table[entry].colour;
}

void CopyCapped(char* dst, std::size_t size, const std::string& src) {
    const std::size_t n = std::min(src.size(), size - 1);
    std::memcpy(dst, src.data(), n);
    std::memset(dst + n, 0, size - n);
}

std::string CapitalisedFirst(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

} // namespace

void ResetElementTable() {
    for (ElementEntry& e : elements) e = ElementEntry{};
    for (int i = 0; i < BuiltInElements; ++i) {
        ElementEntry& e = elements[i];
        CopyCapped(e.symbol, sizeof e.symbol, kElements[i].symbol);
        CopyCapped(e.name, sizeof e.name, kElements[i].name);
        e.colour = C8(kElements[i].r, kElements[i].g, kElements[i].b);
        e.atomicNumber = i + 1;
    }
    elementsReady = true;
}

ElementEntry& ElementAt(int position) {
    EnsureElements();
    return elements[position - 1];
}

const ResidueEntry* ResidueByCode(int code) {
    if (code < 1 || code > 26) return nullptr;
    return &kResidues[code - 1];
}

int ElementIndex(const char* symbol, int count) {
    EnsureElements();
    std::string s = symbol ? symbol : "";
    TrimRight(s);
    TrimLeft(s);
    const int n = (count <= 0 || count > ElementTableSize) ? ElementTableSize : count;
    for (int i = 0; i < n; ++i)
        if (g_ascii_strcasecmp(elements[i].symbol, s.c_str()) == 0) return i + 1;
    return 0;
}

Rgba ResidueColour(int entry) {
    if (entry < 0 || entry >= 21) return {0, 0, 0, 0};
    return kResidues[entry].colour;
}
Rgba NucleotideColour(int entry) {
    if (entry < 0 || entry >= 5) return {0, 0, 0, 0};
    return kResidues[21 + entry].colour;
}
Rgba ChainColour(int entry) { return Entry(kChains, 26, entry); }
Rgba SecondaryStructureColour(int entry) { return Entry(kSecondary, 5, entry); }

Rgba ColourForIndex(int index) {
    if (index >= 0 && index <= 299) return ElementAt(index + 1).colour;
    if (index >= 300 && index <= 320) return ResidueColour(index - 300);
    if (index >= 321 && index <= 346) return ChainColour(index - 321);
    if (index >= 347 && index <= 351) return NucleotideColour(index - 347);
    if (index >= 352 && index <= 356) return SecondaryStructureColour(index - 352);
    if (index == 357) return C8(0, 204, 204);
    return {0, 0, 0, 0};
}

int ResidueIndex(const char* name) {
    if (!name) return 0;
    for (int i = 0; i < 21; ++i)
        if (g_ascii_strcasecmp(kResidues[i].code + 1, name) == 0) return i + 1;
    return 0;
}

int NucleotideIndex(const char* name, const char* element) {
    if (!name) return 0;
    for (int i = 0; i < 5; ++i)
        if (g_ascii_strcasecmp(kResidues[21 + i].code + 2, name) == 0) return 22 + i;
    for (int i = 0; i < 5; ++i)
        if (g_ascii_strcasecmp(kResidues[21 + i].letter, name) == 0) return 22 + i;
    if (std::strlen(name) >= 2) {
        if (element) {
            static const char* const allowed[] = {"h", "c", "n", "o", "p"};
            bool ok = false;
            for (const char* a : allowed) ok = ok || std::strcmp(element, a) == 0;
            if (!ok) return 0;
        }
        const char second = static_cast<char>(std::toupper(static_cast<unsigned char>(name[1])));
        for (int i = 0; i < 5; ++i)
            if (kResidues[21 + i].letter[0] == second) return 22 + i;
    }
    return 0;
}

int ResidueClassCode(const char* name, const char* element) {
    if (const int r = ResidueIndex(name)) return r;
    if (const int n = NucleotideIndex(name, element)) return n;
    return 27;
}

int ResidueOrNucleotideCode(char* name, char* element) {
    if (name) g_strstrip(name);
    if (element) g_strstrip(element);
    if (const int r = ResidueIndex(name)) return r;
    return NucleotideIndex(name, element);
}

int SequenceKind(const char* line) {
    if (!line) return 2;
    for (const char* p = line; *p; ++p)
        if (*p >= 'A' && *p <= 'Z' && !std::strchr("ACEGPRTUXYZ", *p)) return 1;
    return 2;
}

int ReadSequenceComposition(const char* path, int counts[6]) {
    if (!path || IsBlankText(path)) return 0;
    FILE* f = OpenFileLocale(path, "r");
    if (!f) return 0;
    char line[150];
    bool bad = false;
    int total = 0;
    if (!std::fgets(line, sizeof line, f) || line[0] != '>') {
        std::fclose(f);
        return -1;
    }
    enum { H, C, N, O, S, P };
    while (std::fgets(line, sizeof line, f)) {
        if (IsBlankText(line) || line[0] == '>') continue;
        for (char* p = line; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        const bool protein = SequenceKind(line) == 1;
        int residues = 0;
        for (const char* p = line; *p; ++p) {
            const char ch = *p;
            if (ch >= 'A' && ch <= 'Z') {
                ++residues;
                if (protein) {
                    const Composition* c = CompositionOf(ch == 'X' ? 'A' : ch);
                    if (c) {
                        counts[C] += c->protein[0];
                        counts[N] += c->protein[1];
                        counts[O] += c->protein[2];
                        counts[S] += c->protein[3];
                    }
                } else if (ch != 'X') {
                    if (const Composition* c = CompositionOf(ch)) {
                        counts[H] += c->nucleic[0];
                        counts[C] += c->nucleic[1];
                        counts[N] += c->nucleic[2];
                        counts[O] += c->nucleic[3];
                        counts[P] += c->nucleic[4];
                    }
                }
            } else if (ch == ' ' || ch == '-' || ch == '\n' || ch == '\r' || (ch == '*' && protein)) {
                continue;
            } else {
                bad = true;
            }
        }
        if (protein) counts[H] += 8 * residues;
        total += residues;
    }
    std::fclose(f);
    return bad ? -1 : total;
}

int LoadElementTable(const char* path) {
    EnsureElements();
    std::ifstream in(path ? Utf8ToLocaleStd(path) : std::string());
    if (!path || !in) {
        std::printf("Could not read file: %s\n", path ? path : "(null)");
        return -1;
    }
    // Whole lines, each with its line feed as the file has it.
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    if (lines.size() < 2) return -1;
    const int n = std::atoi(lines[1].c_str());
    if (n < 1) return -1; // no group length: the table stays as it is
    const std::size_t first = 2 + 112 * static_cast<std::size_t>(n);
    const long extra = lines.size() > first ? static_cast<long>(lines.size() - first) : 0;
    int lastFilled = BuiltInElements; // position
    for (long k = 0; (k + 1) * n <= extra; ++k) {
        const int position = 112 + static_cast<int>(k);
        if (position > ElementTableSize) break;
        const std::string& head = lines[first + static_cast<std::size_t>(k * n)];
        std::string last = lines[first + static_cast<std::size_t>(k * n + n - 1)];
        if (!last.empty()) last.pop_back(); // its line feed
        ElementEntry& e = elements[position - 1];
        e = ElementEntry{};
        const std::size_t blank = head.find(' ');
        e.atomicNumber = blank == std::string::npos ? 0 : std::atoi(head.c_str() + blank + 1);
        const std::size_t sb = last.find(' ');
        const std::string symbol = last.substr(0, sb);
        std::string name = sb == std::string::npos ? std::string() : last.substr(sb + 1);
        name.erase(0, name.find_first_not_of(' ') == std::string::npos ? name.size() : name.find_first_not_of(' '));
        CopyCapped(e.symbol, sizeof e.symbol, CapitalisedFirst(symbol));
        CopyCapped(e.name, sizeof e.name, CapitalisedFirst(name));
        e.colour = {0.0f, 0.0f, 0.0f, 1.0f};
        lastFilled = position;
    }
    for (int p = lastFilled + 1; p <= ElementTableSize; ++p) {
        elements[p - 1] = ElementEntry{};
        elements[p - 1].colour = {0.0f, 0.0f, 0.0f, 1.0f};
    }
    const long lastGroup = extra > 0 ? (extra - 1) / n : -1;
    return static_cast<int>(std::min<long>(112 + lastGroup, ElementTableSize));
}

} // namespace vek
