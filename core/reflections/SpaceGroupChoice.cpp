#include "core/reflections/SpaceGroupChoice.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "core/crystal/SymmetryData.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/SgDetCentricity.h"
#include "core/reflections/SgDetTables.h"
#include "core/reflections/SgDetermination.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"
#include "platform/Paths.h"

namespace vek {

SpaceGroupChoiceBlock SpaceGroupChoice;

namespace {

std::string& PathOverride() {
    static std::string p;
    return p;
}

SpaceGroupDialogFn& Dialog() {
    static SpaceGroupDialogFn f;
    return f;
}

StoredProgramAccess& ProgramAccess() {
    static StoredProgramAccess a;
    return a;
}

// Text up to the NUL or the end, without trailing blanks.
std::string TextOf(std::string_view line) {
    const auto nul = line.find('\0');
    if (nul != std::string_view::npos) line = line.substr(0, nul);
    return std::string(Trimmed(line));
}

std::string LeftJustified(std::string_view s) {
    const auto p = s.find_first_not_of(' ');
    return p == std::string_view::npos ? std::string() : std::string(s.substr(p));
}

// Field of a summary line: the text in columns [from, to) of a line, cut
// where the next field begins.
void PutField(std::string& line, std::size_t from, std::size_t to, std::string_view text) {
    const std::size_t n = std::min(text.size(), to - from);
    line.replace(from, n, text.substr(0, n));
}

// A text with its runs of blanks made single, for comparing class names.
std::string SingleBlanks(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '\0') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

} // namespace

LaueClassLines SpaceGroupsOfLaueClass(const SpaceGroupChoiceTable& table, int first, int last, std::string_view laue) {
    const std::string wanted = SingleBlanks(laue);
    for (int i = first; i >= 1 && i <= last; ++i) {
        const std::string text = table.Text(i);
        if (text.rfind("Laue", 0) != 0) continue;
        if (SingleBlanks(text.size() > 10 ? std::string_view(text).substr(10) : std::string_view()) != wanted) continue;
        int end = i;
        while (end < last && table.Text(end + 1).rfind("Laue", 0) != 0) ++end;
        return {i, end};
    }
    // No heading of that class: the whole block, after a heading that opens it.
    const int before = first >= 1 && table.Text(first).rfind("Laue", 0) == 0 ? first : first - 1;
    return {before, last};
}

std::string ChoiceTableLine(std::string_view text) {
    std::string t = TextOf(text);
    std::string line(kChoiceLineLength, ' ');
    if (t.size() >= static_cast<std::size_t>(kChoiceLineLength)) {
        line = t.substr(0, kChoiceLineLength);
        return line;
    }
    line.replace(0, t.size(), t);
    line[t.size()] = '\0';
    return line;
}

void SpaceGroupChoiceTable::Reset() {
    lines.assign(kChoiceTableLines + 1, std::string(kChoiceLineLength, ' '));
    first.fill(0);
    last.fill(0);
    candFirst.fill(0);
    candLast.fill(0);
    fileLines = 0;
    candidates = 0;
    perLaue[0] = perLaue[1] = 0;
}

std::string SpaceGroupChoiceTable::Text(int i) const { return TextOf(Line(i)); }

void SetExtinctionGroupFilePath(std::string path) { PathOverride() = std::move(path); }

std::string ExtinctionGroupFilePath() {
    if (!PathOverride().empty()) return PathOverride();
    return InstallationDataDir() + "/Vek.egr";
}

void SetSpaceGroupDialog(SpaceGroupDialogFn fn) { Dialog() = std::move(fn); }

void SetStoredProgramAccess(StoredProgramAccess access) { ProgramAccess() = std::move(access); }

bool ReadExtinctionGroupFile(const std::string& path, SpaceGroupChoiceTable& table, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "The extinction-group file " + path + " cannot be opened.";
        return false;
    }
    int lineNo = 0;
    int L = 0;
    std::string line;
    auto where = [&] { return path + ", line " + std::to_string(lineNo); };
    for (;;) {
        if (!std::getline(in, line)) {
            error = "The extinction-group file " + path + " ends before the block of group " +
                    std::to_string(kLastExtinctionGroup) + " (" + std::to_string(lineNo) + " lines read).";
            return false;
        }
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream head(line);
        long g = 0, n = -1;
        if (!(head >> g >> n) || n < 0) {
            error = "Block header expected (group number and line count) in " + where() + ": " + std::string(Trimmed(line));
            return false;
        }
        if (g < 1 || g >= kChoiceTableLines) {
            error = "Extinction-group number " + std::to_string(g) + " outside 1 to " + std::to_string(kChoiceTableLines - 1) +
                    " in " + where() + ".";
            return false;
        }
        if (L + n > kChoiceTableLines - 1) {
            error = "More lines than the choice table holds (" + std::to_string(kChoiceTableLines) + ") in " + where() + ".";
            return false;
        }
        const auto gi = static_cast<std::size_t>(g);
        table.first[gi] = L + 1;
        table.last[gi] = L + static_cast<int>(n);
        for (long j = 0; j < n; ++j) {
            if (!std::getline(in, line)) {
                error = "The extinction-group file " + path + " ends inside the block of group " + std::to_string(g) + ".";
                return false;
            }
            ++lineNo;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::string t = LeftJustified(line.substr(0, std::min<std::size_t>(line.size(), 256)));
            if (!t.empty()) t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
            table.Line(++L) = ChoiceTableLine(t);
        }
        if (g == kLastExtinctionGroup) break;
    }
    table.fileLines = L;
    return true;
}

void ChooseSpaceGroup(int& state, int& status) {
    if (state == 9) state = 0;
    auto& C = SpaceGroupChoice;
    auto& T = C.Table;
    auto& S = DataSettings;
    T.Reset();
    auto fail = [&](const std::string& text) {
        ShowMessage("ERROR", text, 8);
        status = -1;
    };
    std::string error;
    if (!ReadExtinctionGroupFile(ExtinctionGroupFilePath(), T, error)) return fail(error);
    const int L = T.fileLines;

    // Candidate lines: for each ranked list, the groups down to the first
    // figure of merit of 0.00099 or less, at most 20.
    if (!ReflectionConditionTables.filled) FillReflectionConditionTables();
    int m = 0;
    const int lists = SgDet.iappl != 0 ? 2 : 1;
    for (int k = 0; k < lists; ++k) {
        const auto ranked = RankedExtinctionGroups(k);
        const int t = std::min<int>(static_cast<int>(ranked.size()), 20);
        for (int i = 0; i < t; ++i) {
            const RankedGroup& e = ranked[static_cast<std::size_t>(i)];
            if (e.fom <= 0.00099f) break;
            if (L + m + 2 > kChoiceTableLines) return fail("More candidate lines than the choice table holds.");
            if (e.group < 1 || e.group >= kChoiceTableLines)
                return fail("Extinction group " + std::to_string(e.group) + " of the determination has no block in " +
                            ExtinctionGroupFilePath() + ".");
            ++T.perLaue[k];
            ++m;
            const std::string laue = e.laue >= 1 && e.laue <= kLaueClassNames
                                         ? Padded(ReflectionConditionTables.LaueClassName(e.laue), 12)
                                         : std::string(12, ' ');
            std::string sym = Padded(e.symbol, 19).substr(0, 19);
            T.Line(L + m) = ChoiceTableLine(laue + ";" + sym + ";" + FormatF(e.fom, 9, 3));
            T.candFirst[static_cast<std::size_t>(m)] = T.first[static_cast<std::size_t>(e.group)];
            T.candLast[static_cast<std::size_t>(m)] = T.last[static_cast<std::size_t>(e.group)];
        }
    }
    T.candidates = m;
    if (m == 0) return fail("No extinction group fits the reflections well enough to choose a space group: give it with spac.");

    if (S.SpaceGroupScan == 1) {
        const auto& access = ProgramAccess();
        StoredDirectives program;
        if (!access.get || !access.put || !access.get(program))
            return fail("The scan of the probable space groups needs the run's stored directives: give the space group with spac.");
        if (UnitConnected(36)) CloseUnit(36);
        // The sections up to the end section, each repeated per candidate.
        std::size_t sections = 0;
        while (sections < program.codes.size() && sections < 100 && program.codes[sections] != 7) ++sections;
        // The candidates of the best group: its block after the line
        // before it.
        // The space groups of the decided Laue class only: an extinction
        // group may list those of several classes.
        const std::string best = T.Text(L + 1);
        const LaueClassLines range =
            SpaceGroupsOfLaueClass(T, T.candFirst[1], T.candLast[1], best.substr(0, best.find(';')));
        const int n = ScanProbableSpaceGroups(T.perLaue[0] > 0, T.perLaue[1] > 0, L + 1, range.heading, range.last,
                                              T.lines, program);
        if (n == 0) return fail("The best extinction group lists no space group in " + ExtinctionGroupFilePath() + ".");
        // As many candidates as the program's copies hold (the tables may
        // have cut them).
        C.ScanCount = n >= 2 && sections > 0 ? static_cast<int>((program.codes.size() - 1) / sections) : 1;
        access.put(program);
        status = 0;
        S.SpaceGroupCode = -1;
        S.CheckFlag = 0;
        return;
    }

    const bool dialog = RunFlags.GuiUp == 1 && static_cast<bool>(Dialog());
    if (!dialog) {
        const std::string cand = T.Text(L + 1);
        const auto s1 = cand.find(';');
        const auto s2 = cand.find(';', s1 + 1);
        const std::string laue = LeftJustified(Trimmed(cand.substr(0, s1)));
        const std::string ext = LeftJustified(Trimmed(cand.substr(s1 + 1, s2 - s1 - 1)));
        const std::string fom = LeftJustified(Trimmed(cand.substr(s2 + 1)));
        // The first space group of the decided Laue class: an extinction
        // group may list those of several classes.
        const LaueClassLines range = SpaceGroupsOfLaueClass(T, T.candFirst[1], T.candLast[1], laue);
        if (range.heading + 1 < 1 || range.heading + 1 > range.last || range.heading + 1 > L)
            return fail("Extinction group " + ext + " lists no space group in " + ExtinctionGroupFilePath() + ".");
        // Where the class holds centrosymmetric and noncentrosymmetric
        // groups, the intensity statistics pick the kind.
        const int line = ChooseByCentricity(T, range.heading + 1, std::min(range.last, L), ext);
        WriteListing(std::string(18, ' ') + "Automatic Space Group Determination");
        WriteListing("");
        WriteListing(" Laue Class         Extinction Group    Figure of Merit     Space Group");
        const std::string chosen = T.Text(line);
        std::string summary(780, ' ');
        PutField(summary, 0, 19, laue);
        PutField(summary, 19, 44, ext);
        PutField(summary, 44, 59, fom);
        PutField(summary, 59, 780, chosen);
        C.SpareSymbol = Padded(chosen, 16).substr(0, 16);
        WriteListing(" " + std::string(Trimmed(summary)));
        WriteListing("");
        WriteListing(std::string(78, '+'));
        WriteListing("");
    } else {
        if (UnitConnected(36)) CloseUnit(36);
        const int r = Dialog()(T, C.ReportFile);
        if (r < 0) {
            status = -1;
            return;
        }
        const int n = L + T.perLaue[0] + T.perLaue[1] + 1;
        C.SpareSymbol = Padded(LeftJustified(T.Text(n)), 16).substr(0, 16);
        spaceGroupReady = 0;
        const std::string symbol(Trimmed(C.SpareSymbol));
        if (r == 0) {
            WriteListing(" Forced Space Group: " + symbol);
            WriteListing("");
        } else {
            const std::string cand = T.Text(L + std::min(r, m));
            const auto s1 = cand.find(';');
            const auto s2 = cand.find(';', s1 + 1);
            WriteListing(" Selected Extinction Group: ");
            WriteListing(std::string(23, ' ') + LeftJustified(Trimmed(cand.substr(s1 + 1, s2 - s1 - 1))));
            WriteListing(" Laue Class and Space Group(s):");
            std::string work(128, ' ');
            const int c = std::min(r, m);
            for (int i = T.candFirst[static_cast<std::size_t>(c)]; i >= 1 && i <= T.candLast[static_cast<std::size_t>(c)]; ++i) {
                const std::string text = T.Text(i);
                if (text.rfind("Laue", 0) == 0) {
                    PutField(work, 0, 17, LeftJustified(text.size() > 10 ? text.substr(10) : std::string()));
                } else {
                    std::fill(work.begin() + 17, work.end(), ' ');
                    PutField(work, 17, 128, text);
                    WriteListing(std::string(6, ' ') + std::string(Trimmed(work)));
                    std::fill(work.begin(), work.begin() + 18, ' ');
                }
            }
            WriteListing(" Selected Space Group: " + symbol);
            WriteListing("");
        }
    }
    status = 0;
    S.SpaceGroupCode = -1;
    S.CheckFlag = 0;
}

} // namespace vek
