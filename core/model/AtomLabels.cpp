// Texts on atom labels.
#include "core/model/AtomLabels.h"

#include "core/util/Text.h"

#include <cctype>

namespace vek {

void SplitAtomLabel(const std::string& label, std::string* element, int& number, int& error, char* suffix) {
    number = 0;
    error = 0;
    const std::string t(Trimmed(label));
    const int n = static_cast<int>(t.size());
    auto digit = [&](int k) { return std::isdigit(static_cast<unsigned char>(t[static_cast<std::size_t>(k)])) != 0; };
    int last = n - 1;
    while (last >= 0 && !digit(last)) --last;
    int first = last;
    while (first > 0 && digit(first - 1)) --first;
    const bool splits = n > 0 && last >= 0 && first > 0 && last >= n - 2 && last - first < 9;
    if (splits) number = std::stoi(t.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1)));
    else error = 1;
    if (element) *element = error ? t : t.substr(0, static_cast<std::size_t>(first));
    if (suffix) {
        *suffix = ' ';
        if (splits && last == n - 2 && std::isalpha(static_cast<unsigned char>(t[static_cast<std::size_t>(n - 1)])))
            *suffix = t[static_cast<std::size_t>(n - 1)];
    }
}

std::string TextWithNumber(const std::string& text, int number) {
    const std::string t(Trimmed(text));
    return Padded(t + "(" + std::to_string(number) + ")", t.size() + 12);
}

std::string FormatAtomLabelList(const std::vector<int32_t>& list, const std::vector<std::string>& labels,
                                bool withNumbers, int maxLength) {
    if (list.empty()) return " ";
    auto piece = [&](int32_t n) {
        const std::string label =
            n >= 1 && static_cast<std::size_t>(n) <= labels.size() ? labels[static_cast<std::size_t>(n - 1)] : std::string();
        return withNumbers ? std::string(Trimmed(TextWithNumber(label, n))) : std::string(Trimmed(label));
    };
    std::string result = piece(list.front());
    for (std::size_t k = 1; k < list.size(); ++k) {
        const std::string p = piece(list[k]);
        if (maxLength >= 0 && static_cast<int>(result.size() + p.size()) >= maxLength) {
            result += " ...";
            break;
        }
        result += "," + p;
    }
    return result;
}

} // namespace vek
