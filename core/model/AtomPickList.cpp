// The pick list of atoms for discarding by displacement parameter.
#include "core/model/AtomPickList.h"

#include "core/data/Atomi.h"
#include "core/data/Molcom.h"
#include "core/util/FortranFormat.h"
#include "core/util/Messages.h"
#include "core/util/Sorting.h"
#include "core/util/Text.h"

#include <algorithm>

namespace vek {

AtomDiscardBlock AtomDiscard;

namespace {

PickListDialogHook& Dialog() {
    static PickListDialogHook hook;
    return hook;
}

} // namespace

void SetPickListDialog(PickListDialogHook hook) { Dialog() = std::move(hook); }

void AbbreviateText(std::string& text, int width) {
    const std::string t(Trimmed(text));
    if (static_cast<int>(t.size()) <= width) return;
    const std::size_t h = static_cast<std::size_t>(std::max((width - 2) / 2, 0));
    const std::string shortened = t.substr(0, h) + ".." + t.substr(t.size() - std::min<std::size_t>(3, t.size()));
    const std::size_t length = text.size();
    text = shortened;
    if (text.size() < length) text.resize(length, ' ');
}

void AtomPickList(const std::string& title, int mode, std::vector<int32_t>& answer, int count, int& chosen, int& button,
                  int style) {
    chosen = 0;
    button = 3;
    if (mode != 6) return;
    const int n = std::max(count, 0);
    std::vector<float> b(static_cast<std::size_t>(n));
    std::vector<int32_t> order(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        order[static_cast<std::size_t>(i - 1)] = i;
        b[static_cast<std::size_t>(i - 1)] =
            Atomi.AtBiso.allocated() && static_cast<std::size_t>(i) <= Atomi.AtBiso.size() ? Atomi.AtBiso(static_cast<std::size_t>(i)) : 0.0f;
    }
    SortRealsWithInts(-1, b, 1, n, order);
    std::vector<std::string> entries;
    std::vector<int32_t> checks(static_cast<std::size_t>(n) + 1, 0);
    answer.assign(static_cast<std::size_t>(n), 0);
    const bool display = Molcom.Exists();
    for (int k = 0; k < n; ++k) {
        const int32_t atom = order[static_cast<std::size_t>(k)];
        std::string label = display ? std::string(Molcom.McLabel.Get(static_cast<std::size_t>(atom))) : std::string(16, ' ');
        AbbreviateText(label, 8);
        label.resize(8, ' ');
        std::string entry = label + "B=" + FormatF(b[static_cast<std::size_t>(k)], 8, 2);
        entry.push_back('\0');
        entry.resize(60, ' ');
        entries.push_back(entry);
        answer[static_cast<std::size_t>(k)] = display ? Molcom.McParent(static_cast<std::size_t>(atom)) : atom;
        if (b[static_cast<std::size_t>(k)] > AtomDiscard.Threshold) checks[static_cast<std::size_t>(k)] = -1;
    }
    entries.push_back(std::string(1, '\0'));
    if (Dialog()) Dialog()(title.substr(0, title.find_last_not_of(' ') + 1), std::string(Trimmed(MessageText)), entries, checks, 1 | 4, style, button);
    if (button != 1) {
        button = 3;
        return;
    }
    std::vector<int32_t> kept;
    for (int k = 0; k < n; ++k)
        if (checks[static_cast<std::size_t>(k)] == 1) kept.push_back(answer[static_cast<std::size_t>(k)]);
    chosen = static_cast<int>(kept.size());
    std::copy(kept.begin(), kept.end(), answer.begin());
}

} // namespace vek
