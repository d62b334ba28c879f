#include "core/reflections/SpaceGroupScan.h"

#include <algorithm>
#include <numeric>

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

namespace vek {

namespace {

CrystalSystemDialogFn& Dialog() {
    static CrystalSystemDialogFn fn;
    return fn;
}

std::string TrimBoth(std::string_view s) {
    std::string t(Trimmed(s));
    t.erase(0, std::min(t.size(), t.find_first_not_of(' ')));
    return t;
}

void Separator() {
    WriteListing("");
    WriteListing(" " + std::string(78, '+'));
    WriteListing("");
}

} // namespace

void SetCrystalSystemDialog(CrystalSystemDialogFn fn) { Dialog() = std::move(fn); }

int ScanProbableSpaceGroups(bool flag1, bool flag2, int selected, int first, int last,
                            const std::vector<std::string>& results, StoredDirectives& program) {
    auto line = [&](int i) -> std::string {
        if (i < 0 || static_cast<std::size_t>(i) >= results.size()) return {};
        const std::string& s = results[static_cast<std::size_t>(i)];
        return s.substr(0, std::min(s.size(), s.find('\0')));
    };
    Separator();
    WriteListing(" Scanning the most probable space group(s)");
    WriteListing("");
    std::vector<int> candidates;
    int count = 0;
    for (const bool flag : {flag1, flag2}) {
        if (!flag) continue;
        count = last - first;
        std::vector<std::string> fields;
        {
            std::string rest = line(selected);
            for (int f = 0; f < 2; ++f) {
                const auto p = rest.find(';');
                fields.push_back(TrimBoth(rest.substr(0, p)));
                rest = p == std::string::npos ? std::string() : rest.substr(p + 1);
            }
            fields.push_back(TrimBoth(rest));
        }
        WriteListing("         Laue Class: " + fields[0]);
        WriteListing("    Extintion Group: " + fields[1]);
        WriteListing("    Figure of Merit: " + fields[2]);
        std::vector<int> found;
        for (int i = first + 1; i <= last && static_cast<int>(found.size()) < count; ++i) {
            const std::string text = line(i);
            if (text.rfind("Laue", 0) == 0) {
                --count;
                continue;
            }
            WriteListing((i == first + 1 ? std::string("        Space Group: ") : std::string(21, ' ')) + TrimBoth(text));
            found.push_back(i);
        }
        if (candidates.empty()) candidates = found;
    }
    Separator();
    count = static_cast<int>(candidates.size());
    if (count == 0) return 0;

    // The program up to its %end.
    std::size_t sections = 0, lines = 0;
    while (sections < program.codes.size() && sections < 100 && program.codes[sections] != 7) {
        lines += static_cast<std::size_t>(std::max(0, program.counts[sections]));
        ++sections;
    }
    lines = std::min(lines, program.lines.size());
    auto spaceGroupLine = [&](int c) { return Padded("SpaceGroup " + TrimBoth(line(candidates[static_cast<std::size_t>(c)])), 780); };
    auto contains = [](const std::string& s, std::string_view part) {
        return LowerCaseCopy(s.substr(0, std::min<std::size_t>(256, s.size()))).find(part) != std::string::npos;
    };
    for (std::size_t k = 0; k < lines; ++k)
        if (contains(program.lines[k], " scan")) program.lines[k] = spaceGroupLine(0);
    if (count < 2) return count;

    // One copy of the program per further candidate, as many as fit.
    int copies = count - 1;
    const int bySections = sections > 0 ? static_cast<int>((program.sectionCapacity - 1) / sections) - 1 : copies;
    const int byLines = lines > 0 ? static_cast<int>(program.lineCapacity / lines) - 1 : copies;
    const int fit = std::max(0, std::min(bySections, byLines));
    if (fit < copies) {
        ShowMessage("WARNING",
                    "The directives repeated for " + std::to_string(count) + " space groups do not fit the stored program: only the first " +
                        std::to_string(fit + 1) + " are scanned.",
                    5);
        copies = fit;
    }
    program.codes.resize(sections);
    program.counts.resize(sections);
    program.lines.resize(lines);
    for (int c = 1; c <= copies; ++c) {
        for (std::size_t s = 0; s < sections; ++s) {
            program.codes.push_back(program.codes[s]);
            program.counts.push_back(program.counts[s]);
        }
        for (std::size_t k = 0; k < lines; ++k)
            program.lines.push_back(contains(program.lines[k], "spac") ? spaceGroupLine(c) : program.lines[k]);
    }
    program.codes.push_back(7);
    program.counts.push_back(0);
    return count;
}

std::string CrystalSystemName(int s) {
    static const char* names[] = {"Triclinic", "Monoclinic a", "Monoclinic b", "Monoclinic c", "Orthorhombic", "Tetragonal",
                                  "Tetragonal", "Tetragonal", "Hexagonal", "Cubic", "Rhomboedric"};
    if (s < 0 || s > 10) return std::string(12, ' ');
    return Padded(names[s], 12);
}

void ListCrystalSystemChoices(int n, const std::vector<int>& systems, const std::vector<std::vector<std::string>>& laueNames,
                              const std::vector<std::vector<float>>& probabilities, int knownModel, int spaceGroupCode,
                              const std::array<float, 6>& cell, int systemFromCell, int& systemPosition, int& laueClass,
                              std::vector<std::string>* candidateLines) {
    systemPosition = -1;
    laueClass = -1;
    struct Candidate {
        std::string line;
        float p;
        int code;
    };
    std::vector<Candidate> cand;
    for (int k = 1; k <= n && static_cast<std::size_t>(k) <= systems.size(); ++k) {
        const auto kk = static_cast<std::size_t>(k - 1);
        const std::string name = Padded(Trimmed(CrystalSystemName(systems[kk])), 20);
        const auto& names = laueNames.at(kk);
        const auto& probs = probabilities.at(kk);
        for (std::size_t l = 0; l < std::min<std::size_t>({names.size(), probs.size(), 9}); ++l) {
            const float p = probs[l];
            if (knownModel > 0) WriteListing(name + "  " + std::string(Trimmed(names[l])) + FormatF(p, 10, 2));
            if (p > 0.01f) cand.push_back({name + "  @" + Padded(Trimmed(names[l]), 20), p, 100 * k + static_cast<int>(l) + 1});
        }
    }
    std::stable_sort(cand.begin(), cand.end(), [](const Candidate& a, const Candidate& b) { return a.p > b.p; });
    if (cand.size() > 15) cand.resize(15); // the 15 most probable rows
    std::vector<CrystalSystemRow> rows;
    if (candidateLines) candidateLines->clear();
    for (const Candidate& c : cand) {
        const std::string text = Padded(c.line, 41).substr(0, 41) + "  @" + FormatF(c.p, 10, 2);
        if (candidateLines) candidateLines->push_back(text);
        const auto a1 = text.find('@'), a2 = text.find('@', a1 + 1);
        rows.push_back({TrimBoth(text.substr(0, a1)), TrimBoth(text.substr(a1 + 1, a2 - a1 - 1)), TrimBoth(text.substr(a2 + 1))});
    }
    if (!Dialog() || spaceGroupCode >= 10) return;
    const int r = Dialog()(cell, systemFromCell, rows);
    if (r >= 1 && static_cast<std::size_t>(r) <= cand.size()) {
        systemPosition = cand[static_cast<std::size_t>(r - 1)].code / 100;
        laueClass = cand[static_cast<std::size_t>(r - 1)].code % 100;
    }
}

} // namespace vek
