#include "core/fourier/RestraintRegrouping.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/data/Molcom.h"
#include "core/model/Display2D.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

RestraintListBlock RestraintListEdited;
RestraintListBlock RestraintListSaved;

namespace {

int32_t Word(const RestraintListBlock& list, std::size_t p) { return static_cast<int32_t>(std::lround(list.W(p))); }

// The first 8 characters of the label of atom i of the display's molecule.
std::string Label8(int32_t i) {
    const auto& L = Molcom.McLabel;
    std::string s = i >= 1 && static_cast<std::size_t>(i) <= L.size() ? std::string(L.Get(static_cast<std::size_t>(i))) : std::string();
    s.resize(8, ' ');
    return s;
}

// The labels five to a line: the first line goes after head, the others
// (at most 100) are indented by 32 blanks; a head of "" starts the labels
// on their own lines.
void ListLabels(const std::string& head, const std::vector<int32_t>& atoms, bool ownLines) {
    std::string line = head;
    std::size_t k = 0;
    int further = 0;
    if (ownLines) {
        WriteListing(head);
        line = std::string(32, ' ');
        further = 1;
    }
    for (; k < atoms.size(); ++k) {
        if (k > 0 && k % 5 == 0) {
            WriteListing(line);
            if (++further > 100) return;
            line = std::string(32, ' ');
        }
        line += Label8(atoms[k]);
    }
    if (!atoms.empty() || !ownLines) WriteListing(line);
}

const char* const kHeadings[7] = {" on Distance  ESD    Distance   Atoms", " on Angle     ESD    Angle      Atoms",
                                  " on Tors.Ang. ESD    Angle      Atoms", " on Plane     ESD               Atoms",
                                  " on Sum       ESD    Parameters Atoms", " on Limit  ESD(x) ESD(B) ESD(bij) Atoms",
                                  " on Site      ESD    Angle      Atoms"};

const char* const kParameterNames[15] = {"    X ", "    Y ", "    Z ", "B[iso]", "    11", "    12", "    13", "    22",
                                         "    23", "    33", "   Occ", "  Occ1", "  Occ2", "  Occ3", "  Occ4"};

void ListRecord(const RestraintListBlock& out, std::size_t p, int32_t kind, const std::vector<int32_t>& atoms) {
    const std::string pad(10, ' ');
    const float esd = out.W(p + 2);
    const bool all = atoms.empty();
    switch (kind) {
    case 4:
        if (all) WriteListing(pad + FormatF(esd, 9, 5) + std::string(13, ' ') + "All Atoms");
        else ListLabels(pad + FormatF(esd, 9, 5) + std::string(13, ' '), atoms, false);
        return;
    case 5: {
        const int32_t m = Word(out, p + 3);
        std::string names;
        for (int32_t c = 1; c <= m; ++c) {
            const int32_t code = Word(out, p + 3 + static_cast<std::size_t>(c));
            names += "  " + std::string(code >= 1 && code <= 15 ? kParameterNames[code - 1] : "      ");
        }
        std::string squeezed;
        for (char ch : names)
            if (ch != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += ch;
        const std::string text(Trimmed(squeezed));
        std::string first12 = text.substr(0, std::min<std::size_t>(12, text.size()));
        first12.resize(12, ' ');
        const std::string head = pad + FormatF(esd, 9, 5) + " ";
        if (all) WriteListing(head + first12 + "All Atoms");
        else if (text.size() < 13) ListLabels(head + first12, atoms, false);
        else ListLabels(head + text, atoms, true);
        return;
    }
    case 6: {
        const std::string head = pad + FormatF(out.W(p + 2), 7, 4) + FormatF(out.W(p + 3), 7, 4) + FormatF(out.W(p + 4), 7, 4);
        if (all) WriteListing(head + "All Atoms");
        else ListLabels(head, atoms, true);
        return;
    }
    default:
        ListLabels(pad + FormatF(esd, 9, 5) + FormatF(out.W(p + 3), 8, 3) + std::string(5, ' '), atoms, false);
    }
}

} // namespace

void RegroupRestraints(int32_t mode) {
    auto& E = RestraintListEdited;
    auto& A = RestraintList;
    if (mode == 2) {
        E.RecordCount = A.RecordCount;
        E.Words = A.Words;
    }
    A.RecordCount = E.RecordCount;
    if (E.RecordCount < 1) return;
    const bool list = mode == 1;
    if (list) {
        WriteListing("");
        WriteListing("");
        WriteListing(" List of restraints ");
    }
    std::vector<float> words(RestraintListBlock::MaxWords, 0.0f);
    std::size_t out = 1;
    int32_t copied = 0;
    for (int32_t kind = 1; kind <= 7; ++kind) {
        bool headed = false;
        std::size_t p = 1;
        for (int32_t r = 1; r <= E.RecordCount; ++r) {
            const std::size_t length = RestraintRecordWords(E, p);
            // A record that cannot be measured or runs past the list ends the walk.
            if (length == 0 || p + length - 1 > RestraintListBlock::MaxWords) break;
            if (Word(E, p) == kind && out + length - 1 <= RestraintListBlock::MaxWords) {
                if (list && !headed) {
                    WriteListing("");
                    WriteListing(kHeadings[kind - 1]);
                    headed = true;
                }
                const int32_t n = std::max(0, Word(E, p + 1));
                // The leading words, then the atoms (sorted for planes, sums and limits).
                const std::size_t lead = length - static_cast<std::size_t>(n);
                for (std::size_t w = 0; w < lead; ++w) words[out - 1 + w] = E.W(p + w);
                std::vector<float> atoms(E.Words.begin() + static_cast<std::ptrdiff_t>(p - 1 + lead),
                                         E.Words.begin() + static_cast<std::ptrdiff_t>(p - 1 + length));
                if (kind >= 4 && kind <= 6) std::sort(atoms.begin(), atoms.end());
                std::copy(atoms.begin(), atoms.end(), words.begin() + static_cast<std::ptrdiff_t>(out - 1 + lead));
                ++copied;
                if (list) {
                    std::vector<int32_t> numbers;
                    for (float a : atoms) numbers.push_back(static_cast<int32_t>(std::lround(a)));
                    RestraintListBlock view;
                    view.Words.assign(words.begin() + static_cast<std::ptrdiff_t>(out - 1), words.begin() + static_cast<std::ptrdiff_t>(out - 1 + length));
                    ListRecord(view, 1, kind, numbers);
                }
                out += length;
            }
            p += length;
        }
    }
    A.Words = std::move(words);
    A.RecordCount = copied;
    if (list) WriteListing("");
}

void CopyEditedRestraints() {
    RestraintList.RecordCount = RestraintListEdited.RecordCount;
    RestraintList.Words = RestraintListEdited.Words;
    DrawModel2D(0);
}

} // namespace vek
