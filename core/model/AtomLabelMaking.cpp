// Atom labels from per-species running counters.
#include "core/model/AtomLabelMaking.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/Display2D.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"
#include "core/util/Text.h"

namespace vek {

AtomLabelCountersBlock AtomLabelCounters;

namespace {

using Z = std::size_t;

std::string Padded16(std::string s, std::size_t n = 16) {
    s.resize(n, ' ');
    return s;
}

// Symbol and counter slot of a species index: 1..nSpecies its symbol,
// 19 a blank symbol, anything else (0, or a species the crystal data do
// not hold) "Q" in the peak slot.
std::string SymbolAndSlot(int s, int& slot) {
    const int ns = std::clamp(CrystalData.nSpecies, 0, kMaxSpecies);
    if (s >= 1 && s <= ns) {
        slot = s;
        return CrystalData.speciesSymbol(s);
    }
    slot = PeakLabelSlot;
    if (s != PeakLabelSlot) return std::string(1, 'Q');
    const std::string_view peak = Trimmed(Display2D.PeakSymbol);
    return std::string(peak.substr(0, std::min<std::size_t>(2, peak.size())));
}

// The anchor of display entry i: the label centred on the entry's pixel,
// a quarter of the font height below it.
void SetLabelAnchor(int i, std::string_view label) {
    const auto& m = Molcom;
    if (i < 1 || !m.McLabelAnchor.allocated() || !m.McPixel.allocated()) return;
    const auto k = static_cast<Z>(i);
    if (k > m.McLabelAnchor.cols() || k > m.McPixel.cols()) return;
    const float w = static_cast<float>(TextWidth(label, 2));
    Molcom.McLabelAnchor(1, k) = static_cast<int32_t>(static_cast<float>(m.McPixel(1, k)) - 0.5f * w);
    Molcom.McLabelAnchor(2, k) =
        static_cast<int32_t>(static_cast<float>(m.McPixel(2, k)) + 0.25f * Display2D.FontHeight);
}

bool HasAtom(int i) {
    return i >= 1 && Atomi.AtLabelNumber.allocated() && static_cast<Z>(i) <= Atomi.AtLabelNumber.size();
}

} // namespace

std::string AtomLabelText(std::string_view symbol, int number) {
    std::string s(symbol.substr(0, std::min<std::size_t>(4, symbol.size())));
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    std::string label;
    for (char c : s)
        if (c != ' ') label += c;
    label += std::to_string(number);
    return Padded16(label);
}

void AssignAtomLabels(int first, int last) {
    auto& A = Atomi;
    AtomLabelCounters.Reset();
    if (!A.AtLabel.allocated() || !A.AtCode.allocated()) return;
    const int n = static_cast<int>(std::min({static_cast<Z>(std::max(0, AtomCounts.AtomCount)), A.AtCode.size(),
                                             A.AtLabel.size()}));
    for (int i = std::max(first, 1); i <= std::min(last, n); ++i) {
        const auto k = static_cast<Z>(i);
        int slot = 0;
        const std::string symbol = SymbolAndSlot(std::abs(A.AtCode(k) / 10000), slot);
        const int number = ++AtomLabelCounters(slot);
        const std::string label = AtomLabelText(symbol, number);
        if (HasAtom(i)) A.AtLabelNumber(k) = number;
        SetLabelAnchor(i, label);
        A.AtLabel.Set(k, label);
    }
}

void MakeAtomLabel(int atom, int serial, int species, std::string& text) {
    int slot = 0;
    const std::string symbol = SymbolAndSlot(species, slot);
    const int counter = ++AtomLabelCounters(slot);
    int number = counter;
    if (serial > 0)
        number = HasAtom(serial) ? Atomi.AtLabelNumber(static_cast<Z>(serial)) : 0;
    else if (HasAtom(atom))
        Atomi.AtLabelNumber(static_cast<Z>(atom)) = counter;
    const std::string label = AtomLabelText(symbol, number);
    const std::size_t length = text.empty() ? 16 : text.size();
    text = Padded16(label, length);
    SetLabelAnchor(atom, text);
}

namespace {

// The mark of display relabelling: first when unmarked, 100 above 10,
// else increased by step.
void MarkAtom(int atom, int first, int step) {
    auto& marks = Display2D.AtomMarks;
    if (atom < 1) return;
    if (static_cast<Z>(atom) > marks.size()) marks.resize(static_cast<Z>(atom), 0);
    int32_t& m = marks[static_cast<Z>(atom - 1)];
    m = m == 0 ? first : (m > 10 ? 100 : m + step);
}

// Symbol (2 characters of the crystal data's symbol) and number, blanks
// deleted, first character upper case.
std::string SymbolNumberLabel(int species, int number) {
    std::string symbol;
    if (species >= 1 && species <= std::min(CrystalData.nSpecies, kMaxSpecies))
        symbol = std::string(CrystalData.speciesSymbol(species)).substr(0, 2);
    std::string label;
    for (char c : symbol + std::to_string(number))
        if (c != ' ') label += c;
    if (!label.empty()) label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    return label;
}

std::string LabelOf(int e) {
    std::string label(Molcom.McLabel.Get(static_cast<Z>(e)));
    label.resize(16, ' ');
    return label;
}

bool HasEntry(int e) {
    return e >= 1 && Molcom.McLabel.allocated() && static_cast<Z>(e) <= Molcom.McLabel.size();
}

void SetEntryLabel(int e, const std::string& label, int number) {
    Molcom.McLabel.Set(static_cast<Z>(e), Padded16(label));
    if (HasAtom(e)) Atomi.AtLabelNumber(static_cast<Z>(e)) = number;
}

} // namespace

void RelabelDisplayAtoms(int start, int species, std::string_view prefix) {
    auto& d = Display2D;
    if (!Molcom.Exists()) return;
    const std::string cut(Trimmed(prefix));
    if (species < 1) {
        int k = start;
        const auto n = std::min<Z>(static_cast<Z>(std::max(0, d.SelectionCount)), d.SelectionList.size());
        for (Z s = 0; s < n; ++s, ++k) {
            const int e = d.SelectionList[s];
            if (!HasEntry(e)) continue;
            MarkAtom(std::abs(Molcom.McParent(static_cast<Z>(e))), 5, 50);
            std::string label;
            if (cut.empty()) {
                label = SymbolNumberLabel(ItemSpeciesOf(e), k);
            } else {
                const std::string digits = std::to_string(k);
                const Z keep = digits.size() < 8 ? 8 - digits.size() : 0;
                for (char c : cut.substr(0, std::min(keep, cut.size())) + digits)
                    if (c != ' ') label += c;
            }
            SetEntryLabel(e, label, k);
        }
    } else {
        if (!HasEntry(start)) return;
        MarkAtom(start, 4, 40);
        const int slot = species <= std::min(CrystalData.nSpecies, kMaxSpecies) ? species : PeakLabelSlot;
        const int counter = ++AtomLabelCounters(slot);
        SetEntryLabel(start, SymbolNumberLabel(species, counter), counter);
    }
    // Names used twice among the selected entries and the others.
    const int32_t shown = std::min<int32_t>(d.DisplayAtomCount, static_cast<int32_t>(Molcom.McLabel.size()));
    const auto n = std::min<Z>(static_cast<Z>(std::max(0, d.SelectionCount)), d.SelectionList.size());
    for (Z s = 0; s < n; ++s) {
        const int e = d.SelectionList[s];
        if (!HasEntry(e)) continue;
        const std::string label = LabelOf(e);
        for (int32_t j = 1; j <= shown; ++j) {
            if (j == e || LabelOf(j) != label) continue;
            ShowMessage("W A R N I N G", "There is at least one couple of atoms with the same name (i.e. " + label + ")",
                        MessageKinds.MsgWarning);
            return;
        }
    }
}

void LayoutAtomLabels2D(int flag) {
    auto& d = Display2D;
    auto& m = Molcom;
    if (!m.Exists()) return;
    const int32_t shown = std::min(d.DisplayAtomCount, m.MolcomCapacity);
    if (d.LabelOffsets.size() < static_cast<Z>(std::max(0, m.MolcomCapacity)))
        d.LabelOffsets.resize(static_cast<Z>(std::max(0, m.MolcomCapacity)), {0.0f, 0.0f});
    for (int32_t i = 1; i <= shown; ++i) {
        const auto& off = d.LabelOffsets[static_cast<Z>(i - 1)];
        m.McLabelAnchor(1, static_cast<Z>(i)) = Nint2D(off[0] * static_cast<float>(d.AreaWidth));
        m.McLabelAnchor(2, static_cast<Z>(i)) = Nint2D((1.0f - off[1]) * static_cast<float>(d.AreaHeight));
    }
    if (shown >= 1) d.LabelsFixed = 1;
    for (int32_t i = 1; i <= shown; ++i) {
        const auto k = static_cast<Z>(i);
        const std::string label(m.McLabel.Get(k));
        const std::size_t last = label.find_last_not_of(" \0", std::string::npos, 2);
        if (last == std::string::npos) {
            m.McLabelAnchor(1, k) = m.McPixel(1, k);
            m.McLabelAnchor(2, k) = m.McPixel(2, k);
            continue;
        }
        std::string text = label.substr(0, std::min<Z>(8, last + 1));
        text.push_back('\0');
        m.McText.Set(k, text);
    }
    if (shown + 1 <= m.MolcomCapacity) m.McText.Set(static_cast<Z>(shown + 1), std::string(1, '\0'));
    if (flag == 0) DrawModel2D(0);
}

int32_t FindDisplayAtomByLabel(std::string_view text) {
    if (!Molcom.McLabel.allocated()) return 0;
    std::string want(text.substr(0, std::min<std::size_t>(16, text.size())));
    want.resize(16, ' ');
    const int32_t n = std::min<int32_t>(Display2D.DisplayAtomCount, static_cast<int32_t>(Molcom.McLabel.size()));
    for (int32_t i = 1; i <= n; ++i) {
        std::string label(Molcom.McLabel.Get(static_cast<Z>(i)));
        label.resize(16, ' ');
        if (label == want) return i;
    }
    return 0;
}

} // namespace vek
