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
