// The run tool bar's state record and the list of geometric items defined
// from selected atoms (planes, lines, barycentres, groups, single atoms).
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <string>
#include <vector>

namespace vek {

// Record of four integers; the second to fourth set "Skip", "SkiporStop" and
// "ovix": negative hidden, 1 visible and sensitive, other visible and
// insensitive.
void SetRunToolbarState(const int record[4]);

inline constexpr int kDefinedItemKinds = 5;
inline constexpr int kDefinedItemCapacity = 100;

struct DefinedItemsBlock {
    int currentKind = 1;                                 // 1 plane ... 5 single atom
    std::array<int, kDefinedItemKinds> counts{};         // per kind
    std::array<std::vector<std::string>, kDefinedItemKinds> lines; // per kind, at most 100
    GtkWidget* window = nullptr; // the defined-items window ("lista_items", "defined_items")
    void Reset() { *this = DefinedItemsBlock{}; }
};
extern DefinedItemsBlock DefinedItems;

// The core's item computation; replaceable for tests. Default: the core entry.
using DefinedItemComputer = void (*)(int kind, float first[6], float second[6], int& error);
void SetDefinedItemComputer(DefinedItemComputer computer);

// The line of an item (n its number within the kind).
std::string DefinedItemLine(int kind, int n, const float first[6], const float second[6]);
// Adds an item of the current kind: the core's error flag (0 added); a kind
// already holding 100 items is refused with a message (-1), nothing computed.
int AddDefinedItem();
// "\n%d Quadratic planes\n..." of the five counts, also set on the label.
std::string ShowDefinedItemsSummary();

} // namespace vek
