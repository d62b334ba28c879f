// The restraint list and its directive lines.
#include "core/refine/Restraints.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/refine/ModelAtoms.h"
#include "core/refine/RefineState.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vek {

RestraintListBlock RestraintList;

namespace {

using Z = std::size_t;

// The parameter-name table, and the names the line writer gives the
// parameter columns.
const char* const kParamNames[32] = {"x",    "y",    "z",    "b[is", "11",   "12",   "13",   "22",
                                     "23",   "33",   "occ",  "occ1", "occ2", "occ3", "occ4", "tau",
                                     "thet", "phi",  "psi",  "alph", "alp1", "alp2", "alp3", "alp4",
                                     "xs",   "ij",   "ii",   "scal", "bove", "exti", "pola", "twin"};
const char* const kColumnNames[15] = {"    x", "    y", "    z", "b[iso]", "    11", "    12", "    13", "    22",
                                      "    23", "    33", "   occ", "  occ1", "  occ2", "  occ3", "  occ4"};
// Keyword table of the restraint lines; the code is the position.
const char* const kRestraintKeywords[10] = {"dist", "angl", "tors", "plan", "sum", "cont", "limi", "site", "diso", "end"};

std::string LabelOf(int i) { return Padded(Atomi.AtLabel.Get(static_cast<Z>(i)), 16); }

int SpeciesOf(int i) { return std::abs(Atomi.AtCode(static_cast<Z>(i))) / 10000; }

std::string SymbolOf(int s) { return std::string(Trimmed(CrystalData.speciesSymbol(static_cast<Z>(s)))); }

std::vector<std::string> Words(const std::string& text) { return BlankSeparatedWords(text); }

// Leading words that are numbers, at most max, taken off the list.
std::vector<float> TakeNumbers(std::vector<std::string>& w, Z max) {
    std::vector<float> v;
    while (!w.empty() && v.size() < max) {
        const char* s = w.front().c_str();
        char* end = nullptr;
        const float x = std::strtof(s, &end);
        if (end == s || *end != '\0') break;
        v.push_back(x);
        w.erase(w.begin());
    }
    return v;
}

// Atoms of a word of a restraint line: an atom, or every atom of a species.
bool AtomsOfWord(const std::string& word, std::vector<int>& atoms) {
    const int32_t a = LookupAtomWord(word);
    if (a > 0) {
        atoms.push_back(a);
        return true;
    }
    if (a == -2) {
        const int s = SpeciesOfWord(LowerCaseCopy(word));
        const int n = ModelAtomCount();
        bool any = false;
        for (int i = 1; i <= n; ++i)
            if (SpeciesOf(i) == s) {
                atoms.push_back(i);
                any = true;
            }
        return any;
    }
    return false;
}

std::vector<int> Flagged(const std::vector<int32_t>& flags) {
    std::vector<int> a;
    for (Z i = 0; i < flags.size(); ++i)
        if (flags[i] == 1) a.push_back(static_cast<int>(i + 1));
    return a;
}

// A label in eight places, or whole with a blank after it when longer.
std::string A8Whole(const std::string& text) {
    const std::string t(Trimmed(text));
    return t.size() >= 8 ? t + " " : Padded(t, 8);
}
std::string RightA8(const std::string& text) {
    const std::string t(Trimmed(text));
    return t.size() >= 8 ? t.substr(0, 8) : std::string(8 - t.size(), ' ') + t;
}

} // namespace

int32_t RestraintKeywordCode(const std::string& line) {
    const std::vector<std::string> w = Words(LowerCaseCopy(line));
    if (w.empty()) return 0;
    const std::string key = w[0].substr(0, 4);
    for (int k = 0; k < 10; ++k)
        if (KeywordMatch(key, kRestraintKeywords[k])) return k + 1;
    return 0;
}

std::size_t RestraintRecordWords(const RestraintListBlock& list, std::size_t p) {
    if (p + 1 > RestraintListBlock::MaxWords) return 0;
    const int kind = static_cast<int>(std::lround(list.W(p)));
    const Z n = static_cast<Z>(std::max(0L, std::lround(list.W(p + 1))));
    switch (kind) {
    case 1: case 2: case 3: case 4: case 7: return 4 + n;
    case 5: return p + 3 <= RestraintListBlock::MaxWords ? 4 + static_cast<Z>(std::max(0L, std::lround(list.W(p + 3)))) + n : 0;
    case 6: return 5 + n;
    case 8: return 2 + n;
    default: return 0;
    }
}

int32_t LookupAtomWord(const std::string& word) {
    const std::string w = LowerCaseCopy(Trimmed(word.substr(0, std::min<Z>(word.size(), 16))));
    if (w.empty()) return 0;
    if (KeywordMatch(w, "firs")) return 1;
    if (KeywordMatch(w, "last")) return ModelAtomCount();
    if (KeywordMatch(w, "unti")) return -1;
    if (SpeciesOfWord(w) > 0) return -2;
    const int n = ModelAtomCount();
    for (int i = 1; i <= n; ++i)
        if (LowerCaseCopy(Trimmed(LabelOf(i))) == w) return i;
    return 0;
}

int32_t ParameterNameIndex(const std::string& word) {
    const std::string w = LowerCaseCopy(Trimmed(word.substr(0, std::min<Z>(word.size(), 16))));
    if (w.empty()) return 0;
    for (int k = 0; k < 32; ++k)
        if (w == kParamNames[k]) return k + 1;
    for (int k = 0; k < 32; ++k)
        if (KeywordMatch(w, kParamNames[k])) return k + 1;
    return 0;
}

void SelectParameterByName(int32_t line, int32_t& index) {
    if (RefinementLists.GroupFlag == 1 && index >= 17 && index <= 24) index -= 5;
    auto& g = RestraintList.GlobalSel;
    auto mark = [&](int c) {
        if (line <= 0 && c >= 1 && c <= 19) g[static_cast<Z>(c - 1)] = 1;
    };
    if (index >= 1 && index <= 19) mark(index);
    else if (index == 25) {
        for (int c : {1, 2, 3}) mark(c);
    } else if (index == 26) {
        for (int c = 5; c <= 10; ++c) mark(c);
    } else if (index == 27) {
        for (int c : {5, 8, 10}) mark(c);
    }
    // 20..24 select nothing; 28..32 name overall parameters of a line.
}

void WriteRestraintDirectives(int32_t& status) {
    status = 0;
    const RestraintListBlock& list = RestraintList;
    if (list.RecordCount <= 0) return;
    const int nAtoms = ModelAtomCount();
    // Atoms per species, and the label field of an atom.
    std::vector<int> perSpecies(kMaxSpecies + 1, 0);
    for (int i = 1; i <= nAtoms; ++i) {
        const int s = SpeciesOf(i);
        if (s >= 1 && s <= static_cast<int>(kMaxSpecies)) ++perSpecies[static_cast<Z>(s)];
    }
    auto label = [&](int a) {
        if (a < 1 || a > nAtoms) {
            status = 1;
            return std::string("?       ");
        }
        // The whole label (at least eight places): a label cut to eight
        // characters would name another atom, or none, when read back.
        return A8Whole(LabelOf(a));
    };
    std::vector<std::string> lines;
    auto add = [&](std::string line) {
        if (line.size() > 80) {
            WriteListing(" A restraint line is longer than 80 characters and is cut: " + line);
            status = 1;
        }
        lines.push_back(Padded(line, 80));
    };
    // The record starts, checked against the list's length.
    std::vector<Z> starts;
    for (Z p = 1, r = 0; r < static_cast<Z>(list.RecordCount); ++r) {
        const Z size = RestraintRecordWords(list, p);
        if (size == 0 || p + size - 1 > RestraintListBlock::MaxWords) {
            WriteListing(" The restraint list holds an unreadable record " + std::to_string(r + 1) +
                         "; the records from it on are not written.");
            status = 1;
            break;
        }
        starts.push_back(p);
        p += size;
    }
    // Species lines and the atoms they do not cover.
    auto coverBySpecies = [&](const std::vector<int>& atoms, std::vector<std::string>& symbols, std::vector<int>& rest) {
        std::vector<int> inRecord(kMaxSpecies + 1, 0);
        for (int a : atoms)
            if (a >= 1 && a <= nAtoms) {
                const int s = SpeciesOf(a);
                if (s >= 1 && s <= static_cast<int>(kMaxSpecies)) ++inRecord[static_cast<Z>(s)];
            }
        std::vector<bool> complete(kMaxSpecies + 1, false);
        for (int s = 1; s <= CrystalData.nSpecies && s <= static_cast<int>(kMaxSpecies); ++s)
            if (perSpecies[static_cast<Z>(s)] > 0 && inRecord[static_cast<Z>(s)] == perSpecies[static_cast<Z>(s)] &&
                !SymbolOf(s).empty()) {
                complete[static_cast<Z>(s)] = true;
                symbols.push_back(RightA8(SymbolOf(s)));
            }
        for (int a : atoms) {
            const int s = a >= 1 && a <= nAtoms ? SpeciesOf(a) : 0;
            if (s < 1 || s > static_cast<int>(kMaxSpecies) || !complete[static_cast<Z>(s)]) rest.push_back(a);
        }
    };
    auto allAtoms = [&](const std::vector<int>& atoms) {
        if (nAtoms == 0 || static_cast<int>(atoms.size()) != nAtoms) return false;
        std::vector<int> sorted = atoms;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < nAtoms; ++i)
            if (sorted[static_cast<Z>(i)] != i + 1) return false;
        return true;
    };
    // The species line (head, the symbols, tail) when some species is
    // complete; then the other atoms five labels to a line, the first led
    // by head (and followed by tail) when there was no species line, the
    // others continuations. Whatever does not fit in 80 characters goes on
    // continuation lines.
    auto grouped = [&](const std::string& head, const std::vector<std::string>& symbols, const std::vector<int>& rest,
                       const std::string& tail) {
        const Z room = (80 - std::min<Z>(80, head.size() + tail.size())) / 8;
        const Z firstSymbols = std::max<Z>(1, room), firstLabels = std::max<Z>(1, std::min<Z>(5, room));
        std::vector<std::string> items = symbols;
        for (int a : rest) items.push_back(label(a));
        const Z first = symbols.empty() ? std::min(firstLabels, items.size()) : std::min(firstSymbols, symbols.size());
        std::string line = head;
        for (Z k = 0; k < first; ++k) line += items[k];
        add(line + tail);
        // Continuations: the rest of the symbols, then the labels, never a
        // label right behind a symbol on one line.
        Z k = first;
        while (k < items.size()) {
            const bool symbol = k < symbols.size();
            const Z stop = symbol ? symbols.size() : items.size();
            line = "cont  ";
            for (Z c = 0; c < 5 && k < stop; ++c, ++k) line += items[k];
            add(line);
        }
    };
    for (int type = 1; type <= 8; ++type) {
        for (Z p : starts) {
            if (static_cast<int>(std::lround(list.W(p))) != type) continue;
            const int n = static_cast<int>(std::lround(list.W(p + 1)));
            auto atomsFrom = [&](Z first, int count) {
                std::vector<int> a;
                for (int k = 0; k < count; ++k) a.push_back(static_cast<int>(std::lround(list.W(first + static_cast<Z>(k)))));
                return a;
            };
            const float sigma = list.W(p + 2);
            if (type <= 3) {
                static const char* const words[3] = {"dist ", "angle", "torsion"};
                std::string line = std::string(words[type - 1]) + " " + FormatF(list.W(p + 3), 8, 3) + FormatF(sigma, 9, 5) + " ";
                for (int a : atomsFrom(p + 4, n)) line += label(a);
                add(line);
            } else if (type == 4 || type == 6) {
                const std::vector<int> atoms = atomsFrom(type == 4 ? p + 4 : p + 5, n);
                const std::string values = type == 4 ? FormatF(sigma, 9, 5)
                                                     : FormatF(list.W(p + 2), 7, 4) + FormatF(list.W(p + 3), 7, 4) +
                                                           FormatF(list.W(p + 4), 7, 4);
                const std::string head = std::string(type == 4 ? "plane" : "limit") + " " + values + " ";
                if (allAtoms(atoms)) {
                    add(head);
                    continue;
                }
                std::vector<std::string> symbols;
                std::vector<int> rest;
                coverBySpecies(atoms, symbols, rest);
                grouped(head, symbols, rest, "");
            } else if (type == 5) {
                const int m = static_cast<int>(std::lround(list.W(p + 3)));
                std::string names;
                for (int c : atomsFrom(p + 4, m))
                    names += c >= 1 && c <= 15 ? RightA8(kColumnNames[c - 1]) : std::string();
                const std::vector<int> atoms = atomsFrom(p + 4 + static_cast<Z>(m), n);
                const std::string head = "sum   " + FormatF(sigma, 9, 5) + " ";
                if (head.size() + 8 + names.size() > 80) {
                    // Too many columns for eight-character fields: the names
                    // one blank apart.
                    names.clear();
                    for (int c : atomsFrom(p + 4, m))
                        if (c >= 1 && c <= 15) names += " " + std::string(Trimmed(std::string(kColumnNames[c - 1]).substr(
                                                                   std::string(kColumnNames[c - 1]).find_first_not_of(' '))));
                }
                if (atoms.empty() || allAtoms(atoms)) {
                    add(head + names);
                    continue;
                }
                std::vector<std::string> symbols;
                std::vector<int> rest;
                coverBySpecies(atoms, symbols, rest);
                // The column names go on the first line, so that the parse
                // reads them with the record's first atoms.
                grouped(head, symbols, rest, names);
            } else if (type == 7) {
                std::vector<std::string> items;
                for (int a : atomsFrom(p + 4, n)) items.push_back(label(a));
                if (items.size() > 9) {
                    WriteListing(" A site restraint over more than 9 atoms keeps its first 9 atoms.");
                    items.resize(9);
                    status = 1;
                }
                std::string line = "site  ";
                for (const auto& s : items) line += s;
                add(line);
            } else {
                std::vector<std::string> items;
                for (int a : atomsFrom(p + 2, n)) items.push_back(label(a));
                std::string line = "diso  " + FormatI(n, 4) + " ";
                for (const auto& s : items) line += s;
                add(line);
            }
        }
    }
    add("end");
    StoreRestraintLines(lines);
}

void StoreRestraintLines(const std::vector<std::string>& lines) {
    RefinementListsBlock& rl = RefinementLists;
    rl.RestraintLines.assign(lines.size());
    rl.RestraintCodes.assign(lines.size(), 0);
    for (Z i = 1; i <= lines.size(); ++i) {
        rl.RestraintLines(i) = Padded(lines[i - 1], RefinementListsBlock::LineLength);
        rl.RestraintCodes(i) = RestraintKeywordCode(lines[i - 1]);
    }
}

void RestraintListFromLines(int32_t& status) {
    status = 0;
    RestraintListBlock& list = RestraintList;
    list.RecordCount = 0;
    std::fill(list.Words.begin(), list.Words.end(), 0.0f);
    const RefinementListsBlock& rl = RefinementLists;
    const int nAtoms = ModelAtomCount();
    Z p = 1;        // next free word
    Z lastGroup = 0; // first word of the last plan, sum or limi record
    std::vector<int32_t> flags;
    auto fail = [&](Z j, const std::string& why) {
        WriteListing(" Restraint line " + std::to_string(j) + " cannot be read (" + why + "): " +
                     std::string(Trimmed(rl.RestraintLines(j))));
        status = 1;
    };
    auto put = [&](float v) {
        if (p > RestraintListBlock::MaxWords) return false;
        list.W(p++) = v;
        return true;
    };
    for (Z j = 1; j <= rl.RestraintLines.size(); ++j) {
        flags.assign(static_cast<Z>(nAtoms), 0);
        const int code = j <= rl.RestraintCodes.size() ? rl.RestraintCodes(j) : 0;
        if (code == 10) break;
        if (code < 1 || code > 9) continue;
        std::vector<std::string> w = Words(LowerCaseCopy(rl.RestraintLines(j)));
        if (!w.empty()) w.erase(w.begin());
        if (w.empty()) return fail(j, "nothing follows the keyword");
        const Z start = p;
        bool full = false;
        auto record = [&](std::initializer_list<float> head) {
            for (float v : head)
                if (!put(v)) return false;
            ++list.RecordCount;
            return true;
        };
        auto appendFlagged = [&]() {
            int count = 0;
            for (int a : Flagged(flags)) {
                if (!put(static_cast<float>(a))) return -1;
                ++count;
            }
            return count;
        };
        auto select = [&](bool allWhenEmpty) {
            std::string text = Padded(JoinWords(w, 0), 80);
            if (!allWhenEmpty && Trimmed(text).empty()) return 1;
            int32_t st = 0;
            SelectAtoms(text, 0, st, flags);
            return static_cast<int>(st);
        };
        if (code <= 3) {
            const int n = code + 1;
            const std::vector<float> v = TakeNumbers(w, 2);
            if (v.empty()) return fail(j, "no target");
            full = !record({static_cast<float>(code), static_cast<float>(n), v.size() > 1 ? v[1] : 0.001f, v[0]});
            for (int k = 0; k < n && !full; ++k) {
                if (static_cast<Z>(k) >= w.size()) return fail(j, "too few atoms");
                const int32_t a = LookupAtomWord(w[static_cast<Z>(k)]);
                if (a <= 0) return fail(j, "no atom " + w[static_cast<Z>(k)]);
                full = !put(static_cast<float>(a));
            }
        } else if (code == 4) {
            const std::vector<float> v = TakeNumbers(w, 1);
            std::vector<int> atoms;
            for (const auto& word : w)
                if (!AtomsOfWord(word, atoms)) return fail(j, "no atom " + word);
            if (atoms.empty()) return fail(j, "no atoms");
            full = !record({4.0f, static_cast<float>(atoms.size()), v.empty() ? 0.0001f : v[0], 0.0f});
            for (Z k = 0; k < atoms.size() && !full; ++k) full = !put(static_cast<float>(atoms[k]));
            lastGroup = start;
        } else if (code == 5) {
            list.GlobalSel.fill(0);
            const std::vector<float> v = TakeNumbers(w, 1);
            if (w.empty()) return fail(j, "no atoms or parameters");
            Z k = 0;
            if (int32_t idx = ParameterNameIndex(w[0]); idx > 0) {
                std::fill(flags.begin(), flags.end(), 1);
                for (; k < w.size(); ++k) {
                    idx = ParameterNameIndex(w[k]);
                    if (idx == 0) return fail(j, "no parameter " + w[k]);
                    SelectParameterByName(0, idx);
                }
            } else {
                std::vector<int> atoms;
                for (; k < w.size(); ++k) {
                    const Z before = atoms.size();
                    if (!AtomsOfWord(w[k], atoms)) break;
                    for (Z q = before; q < atoms.size(); ++q) flags[static_cast<Z>(atoms[q] - 1)] = 1;
                }
                if (k == 0) return fail(j, "no atom " + w[0]);
                if (k == w.size() || (k + 1 == w.size() && ParameterNameIndex(w[k]) == 0)) {
                    for (int32_t c = 1; c <= 10; ++c) SelectParameterByName(0, c);
                } else {
                    for (; k < w.size(); ++k) {
                        int32_t named = ParameterNameIndex(w[k]);
                        if (named == 0) return fail(j, "no parameter " + w[k]);
                        SelectParameterByName(0, named);
                    }
                }
            }
            std::vector<int> cols;
            for (int u = 1; u <= std::min(list.ParamCount, 19); ++u)
                if (list.GlobalSel[static_cast<Z>(u - 1)] == 1) cols.push_back(u);
            const std::vector<int> atoms = Flagged(flags);
            full = !record({5.0f, static_cast<float>(atoms.size()), v.empty() ? 0.0001f : v[0], static_cast<float>(cols.size())});
            for (Z q = 0; q < cols.size() && !full; ++q) full = !put(static_cast<float>(cols[q]));
            for (Z q = 0; q < atoms.size() && !full; ++q) full = !put(static_cast<float>(atoms[q]));
            lastGroup = start;
        } else if (code == 7) {
            std::vector<float> v = TakeNumbers(w, 3);
            const float a = v.size() > 0 ? v[0] : 0.001f, b = v.size() > 1 ? v[1] : 0.1f, c = v.size() > 2 ? v[2] : 0.0001f;
            if (!w.empty() && select(false) != 0) return fail(j, "atom selection");
            if (w.empty()) std::fill(flags.begin(), flags.end(), 1);
            full = !record({6.0f, 0.0f, a, b, c});
            const int n = full ? 0 : appendFlagged();
            if (n < 0) full = true;
            else list.W(start + 1) = static_cast<float>(n);
            lastGroup = start;
        } else if (code == 8) {
            if (select(false) != 0) return fail(j, "atom selection");
            full = !record({7.0f, 0.0f, 0.0f, 0.0f});
            const int n = full ? 0 : appendFlagged();
            if (n < 0) full = true;
            else list.W(start + 1) = static_cast<float>(n);
        } else if (code == 9) {
            const std::vector<float> v = TakeNumbers(w, 2);
            if (v.size() != 1) return fail(j, "one pair count wanted");
            const int pairs = static_cast<int>(std::trunc(v[0]));
            if (select(false) != 0) return fail(j, "atom selection");
            full = !record({8.0f, static_cast<float>(pairs)});
            const int n = full ? 0 : appendFlagged();
            if (n < 0) full = true;
            else if (n != pairs) return fail(j, "the atoms do not match the count");
        } else if (code == 6) {
            if (lastGroup == 0) return fail(j, "no plane, sum or limit before it");
            if (select(false) != 0) return fail(j, "atom selection");
            const int n = appendFlagged();
            if (n < 0) full = true;
            else list.W(lastGroup + 1) += static_cast<float>(n);
        }
        // A continuation belongs to the record right before it.
        if (code <= 3 || code == 8 || code == 9) lastGroup = 0;
        if (full) {
            WriteListing(" The restraint list is full (" + std::to_string(RestraintListBlock::MaxWords) +
                         " words); the restraints from line " + std::to_string(j) + " on are not kept.");
            status = 1;
            return;
        }
    }
}

} // namespace vek
