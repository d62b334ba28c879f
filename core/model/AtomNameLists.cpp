// Atom-name lists of directives.
#include "core/model/AtomNameLists.h"

#include "core/util/Numbers.h"
#include "core/util/Text.h"

#include <algorithm>

namespace vek {

void ListAtomsByName(const std::string& text, const AtomArray& atoms, std::vector<int32_t>& list, float* value,
                     float defaultValue, ERROR_TYPE& error) {
    error.ClearError();
    list.clear();
    const std::size_t first = text.find_first_not_of(' ');
    std::string t(first == std::string::npos ? std::string() : std::string(Trimmed(text.substr(first))));
    BlankNonPrintable(t);
    if (value) *value = defaultValue;
    if (Trimmed(t).empty()) return;
    // At most one word of 20 characters per atom.
    std::vector<std::string> words(atoms.size(), std::string(20, ' '));
    int n = 0;
    SplitIntoList(t, words, n);
    words.resize(static_cast<std::size_t>(std::clamp<int>(n, 0, static_cast<int>(atoms.size()))));
    for (std::string& w : words) w = std::string(Trimmed(w));
    if (value && !words.empty()) {
        float v = 0;
        bool ok = false;
        TextIsReal(words.back(), v, ok);
        if (ok) {
            *value = v;
            words.pop_back();
        }
    }
    std::vector<std::string> labels;
    labels.reserve(atoms.size());
    for (const AtomRecord& a : atoms) labels.push_back(a.Label);
    for (const std::string& w : words) {
        const int v = FindNoCase(w, labels);
        if (v != 0) {
            if (std::find(list.begin(), list.end(), v) != list.end()) {
                error.SetError("Duplicate atom: " + std::string(Trimmed(w)));
                break;
            }
            list.push_back(v);
        } else if (error.error) {
            error.AppendErrorText(", " + w);
        } else {
            error.SetError("Undefined atom(s) " + std::string(Trimmed(w)));
        }
    }
}

void MarkAtomsByName(const std::string& text, const AtomArray& atoms, std::vector<bool>& flags, float* value,
                     float defaultValue, ERROR_TYPE& error) {
    std::vector<int32_t> list;
    ListAtomsByName(text, atoms, list, value, defaultValue, error);
    if (flags.size() < atoms.size()) flags.resize(atoms.size(), false);
    for (int32_t v : list) flags[static_cast<std::size_t>(v - 1)] = true;
}

} // namespace vek
