// Atom lists of the directive lines against the current atom arrays.
#include "core/model/AtomListSelection.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cstdlib>

namespace vek {

namespace {

using Z = std::size_t;

int ModelAtomCount() {
    if (!Atomi.Exists()) return 0;
    return static_cast<int>(std::clamp<int64_t>(AtomCounts.AtomCount, 0, Atomi.Columns()));
}

std::string LabelOf(int i) { return Padded(Atomi.AtLabel.Get(static_cast<Z>(i)), 16); }

int SpeciesOf(int i) { return std::abs(Atomi.AtCode(static_cast<Z>(i))) / 10000; }

std::vector<std::string> Words(const std::string& text) { return BlankSeparatedWords(text); }

} // namespace

std::string JoinWords(const std::vector<std::string>& w, Z from) {
    std::string s;
    for (Z i = from; i < w.size(); ++i) s += (s.empty() ? "" : " ") + w[i];
    return s;
}

// Keyword rule: the entry is a prefix of the word.
bool KeywordMatch(const std::string& word, const char* entry) {
    const std::string e(Trimmed(entry));
    return !e.empty() && word.size() >= e.size() && word.compare(0, e.size(), e) == 0;
}

// The species of a lower-cased word; 0 none.
int SpeciesOfWord(const std::string& word) {
    for (int s = 1; s <= CrystalData.nSpecies && s <= static_cast<int>(kMaxSpecies); ++s) {
        const std::string sym = LowerCaseCopy(Trimmed(CrystalData.speciesSymbol(static_cast<Z>(s))));
        if (!sym.empty() && sym == word) return s;
    }
    return 0;
}

void SelectAtoms(std::string& text, int32_t single, int32_t& status, std::vector<int32_t>& flags) {
    status = 0;
    const int n = ModelAtomCount();
    if (flags.size() < static_cast<Z>(n)) flags.resize(static_cast<Z>(n), 0);
    std::vector<std::string> w = Words(LowerCaseCopy(text));
    if (w.empty()) {
        std::fill(flags.begin(), flags.begin() + n, 1);
        text.assign(text.size(), ' ');
        return;
    }
    if (n == 0) {
        status = 2;
        return;
    }
    // The first atom at or after `from` whose label's first word is the word.
    auto byLabel = [&](const std::string& word, int from) {
        for (int i = from; i <= n; ++i) {
            const std::vector<std::string> lw = Words(LowerCaseCopy(LabelOf(i)));
            if (!lw.empty() && lw[0] == word) return i;
        }
        return 0;
    };
    auto single_atom = [&](const std::string& word, int from) {
        if (KeywordMatch(word, "firs")) return 1;
        if (KeywordMatch(word, "last")) return n;
        return byLabel(word, from);
    };
    Z i = 0;
    while (i < w.size()) {
        const std::string& word = w[i];
        if (KeywordMatch(word, "unti")) {
            status = 1;
            break;
        }
        if (const int s = SpeciesOfWord(word); s > 0 && !KeywordMatch(word, "firs") && !KeywordMatch(word, "last")) {
            bool any = false;
            for (int a = 1; a <= n; ++a)
                if (SpeciesOf(a) == s) {
                    flags[static_cast<Z>(a - 1)] = 1;
                    any = true;
                }
            ++i;
            if (!any) {
                status = 2;
                break;
            }
        } else {
            const int start = single_atom(word, 1);
            if (start == 0) {
                status = 1;
                break;
            }
            int end = start;
            if (i + 1 < w.size() && KeywordMatch(w[i + 1], "unti")) {
                if (i + 2 < w.size()) {
                    const std::string& to = w[i + 2];
                    end = KeywordMatch(to, "last") ? n : byLabel(to, start + 1);
                    if (end == 0) end = n;
                    i += 3;
                } else {
                    end = n;
                    i += 2;
                }
            } else {
                ++i;
            }
            for (int a = start; a <= end; ++a) flags[static_cast<Z>(a - 1)] = 1;
        }
        if (single == 1) break;
    }
    text = Padded(JoinWords(w, i), text.size());
}

} // namespace vek
