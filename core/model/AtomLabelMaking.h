// Atom labels made from per-species running counters: the labels of a run
// of model atoms, the label of one added atom, and the search of a display
// entry by its label.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

// The running counters shared by the label makers: counter s (1..18) for
// species s, counter 19 (PeakLabelSlot) for atoms without species.
inline constexpr int PeakLabelSlot = 19;
struct AtomLabelCountersBlock {
    std::array<int32_t, PeakLabelSlot> Count{};
    int32_t& operator()(int s) { return Count[static_cast<std::size_t>(s - 1)]; }
    void Reset() { Count.fill(0); }
};
extern AtomLabelCountersBlock AtomLabelCounters;

// The label of a symbol (up to 4 characters, first letter made upper case,
// the others as they are) and a number, blanks deleted, blank-padded to
// 16: ("cl", 2) -> "Cl2"; a blank symbol gives the number alone.
std::string AtomLabelText(std::string_view symbol, int number);

// Labels atoms first..last of Atomi from freshly reset counters: species
// s = |code| / 10000 takes its symbol and counter s (species 19 a blank
// symbol), an atom without species (or with a species the crystal data do
// not hold) "Q" and counter 19. The label number goes to AtLabelNumber;
// the label anchor of display entry i is set from its pixel position.
void AssignAtomLabels(int first, int last);

// One label continuing the counters: the counter of species (19 for 0) is
// increased; with serial > 0 the number is the label number of atom serial
// and atom's own is left alone, otherwise the counter, which also becomes
// atom's label number. The label goes into text, blank-padded to its
// length (16 when empty).
void MakeAtomLabel(int atom, int serial, int species, std::string& text);

// Relabels display entries. species < 1: the entries of the 2D display's
// selection list in order, numbered from start: the symbol of the entry's
// species (2 characters) and the number, or, with a non-blank prefix, the
// prefix cut to 8 - (digits of the number) characters and the number; the
// model atom of each entry is marked (5, 100 above 10, else +50). species
// >= 1: entry start only, symbol and the next number of the species'
// counter, marked 4 (100 above 10, else +40). The label numbers follow.
// Then, for the selected entries, a label that another entry already
// carries brings the warning "There is at least one couple of atoms with
// the same name (i.e. <label>)" once; the names stay.
void RelabelDisplayAtoms(int start, int species, std::string_view prefix);

// The label anchors of the display entries from their relative positions
// in the graphics area (LabelOffsets; the labels become fixed) and the
// drawn texts (at most 8 characters and a NUL, McText), a NUL text after
// the last entry; an entry without a label keeps its pixel as anchor.
// flag 0 also redraws the display afterwards.
void LayoutAtomLabels2D(int flag);

// The first display entry 1..DisplayAtomCount whose label equals text
// (blank-padded comparison), 0 when none.
int32_t FindDisplayAtomByLabel(std::string_view text);

} // namespace vek
