// The pick list of atoms for discarding by displacement parameter: every
// atom of the model by falling B, those above the threshold proposed,
// shown in the pick-list dialog; the atoms left checked are handed back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vek {

// The threshold of the discard action (twice the mean B of the model's
// atoms), stored by the action before it asks for the list.
struct AtomDiscardBlock {
    float Threshold = 0;
    void Reset() { *this = AtomDiscardBlock{}; }
};
extern AtomDiscardBlock AtomDiscard;

// The modal pick-list dialog: title, the message text, the entries (60
// characters each), one check state per entry (-1 checked at the start;
// 1 for a checked entry afterwards) and the buttons (bit mask 1 OK, 2 All,
// 4 Cancel). button: 1 OK, 2 All, 3 Cancel or a closed window. Installed
// by the GUI; without it the list answers Cancel.
using PickListDialogHook = std::function<void(const std::string& title, const std::string& message,
                                              const std::vector<std::string>& entries, std::vector<int32_t>& checks,
                                              int buttons, int style, int& button)>;
void SetPickListDialog(PickListDialogHook hook);

// The text, trimmed, shortened to width when longer: its first
// (width - 2) / 2 characters, "..", its last three; blank-padded to its
// length.
void AbbreviateText(std::string& text, int width);

// mode 6 (the only list): the count atoms of the model by falling B; answer
// receives the model-atom numbers of the atoms checked on OK, in list
// order, chosen their number; button 1 OK, 3 Cancel.
void AtomPickList(const std::string& title, int mode, std::vector<int32_t>& answer, int count, int& chosen, int& button,
                  int style);

} // namespace vek
