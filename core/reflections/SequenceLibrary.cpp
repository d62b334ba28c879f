// The residue library (groups file) and the residue composition table.
#include <algorithm>
#include <fstream>

#include "core/reflections/Sequence.h"
#include "core/util/Messages.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"
#include "platform/Paths.h"

namespace vek {

ResidueFilesBlock ResidueFiles;
ResidueLibraryBlock ResidueLibrary;

std::string ResidueFilesBlock::GroupsPath() const {
    const std::string p(Trimmed(GroupsFile));
    return p.empty() ? InstallationDataDir() + "/Vek.gru" : p;
}

std::string ResidueFilesBlock::HeteroPath() const {
    const std::string p(Trimmed(HeteroFile));
    return p.empty() ? InstallationDataDir() + "/hetero.txt" : p;
}

namespace {

// C, N, O and S atoms of each residue in a polypeptide chain (the amino
// acid less one water), rows "A".."Y". The ambiguous and non-standard
// letters B, J, O, U and X carry no atoms.
constexpr int32_t kComposition[25][4] = {
    {3, 1, 1, 0},  {0, 0, 0, 0}, {3, 1, 1, 1}, {4, 1, 3, 0}, {5, 1, 3, 0}, {9, 1, 1, 0}, {2, 1, 1, 0},
    {6, 3, 1, 0},  {6, 1, 1, 0}, {0, 0, 0, 0}, {6, 2, 1, 0}, {6, 1, 1, 0}, {5, 1, 1, 1}, {4, 2, 2, 0},
    {0, 0, 0, 0},  {5, 1, 1, 0}, {5, 2, 2, 0}, {6, 4, 1, 0}, {3, 1, 2, 0}, {4, 1, 2, 0}, {0, 0, 0, 0},
    {5, 1, 1, 0},  {11, 2, 1, 0}, {0, 0, 0, 0}, {9, 1, 2, 0}};

std::size_t AtomSlot(int g, int a, int perAtom, int maxAtoms) {
    return static_cast<std::size_t>(((a - 1) + (g - 1) * maxAtoms) * perAtom);
}

bool Real(std::string_view text, float& x) {
    bool ok = false;
    TextIsReal(Trimmed(text), x, ok);
    return ok;
}

std::string Columns(const std::string& line, std::size_t from, std::size_t n) {
    return from >= line.size() ? std::string() : line.substr(from, n);
}

} // namespace

std::string& ResidueLibraryBlock::AtomName(int i, int g, int a) {
    return AtomNames[AtomSlot(g, a, 2, MaxAtoms) + static_cast<std::size_t>(i - 1)];
}

float& ResidueLibraryBlock::AtomWord(int w, int g, int a) {
    return AtomData[AtomSlot(g, a, 7, MaxAtoms) + static_cast<std::size_t>(w - 1)];
}

std::array<int32_t, 4> ResidueComposition(char ch) {
    if (ch < 'A' || ch > 'Y') return {0, 0, 0, 0};
    const auto& r = kComposition[ch - 'A'];
    return {r[0], r[1], r[2], r[3]};
}

void LoadResidueLibrary() {
    auto& L = ResidueLibrary;
    if (L.Loaded) return;
    const std::string path = ResidueFiles.GroupsPath();
    struct Atom {
        std::string name, element;
        float words[7];
    };
    struct Group {
        std::string name, text;
        int code = 0;
        std::vector<Atom> atoms;
    };
    std::vector<Group> groups;
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; in && std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    std::string fault;
    std::size_t at = 2; // two title lines
    while (fault.empty() && at < lines.size()) {
        const std::string& h = lines[at];
        if (Trimmed(h).empty()) {
            ++at;
            continue;
        }
        float n = 0;
        if (!Real(Columns(h, 6, 3), n) || n < 1 || n != static_cast<float>(static_cast<int>(n))) {
            fault = "a group header (name, atom count, code, value) expected";
            break;
        }
        Group g;
        g.name = Padded(Columns(h, 0, 4), 4);
        g.code = h.size() > 10 ? static_cast<unsigned char>(h[10]) : ' ';
        const auto count = static_cast<std::size_t>(n);
        if (at + count + 1 >= lines.size()) {
            at = lines.size() - 1;
            fault = "the group " + std::string(Trimmed(g.name)) + " ends before its atoms and text";
            break;
        }
        for (std::size_t j = 1; j <= count && fault.empty(); ++j) {
            const std::string& a = lines[at + j];
            Atom atom;
            atom.name = Padded(Columns(a, 7, 3), 3);
            atom.element = Padded(Columns(a, 17, 1), 3);
            for (int w = 0; w < 3; ++w)
                if (!Real(Columns(a, 25 + 10 * static_cast<std::size_t>(w), 10), atom.words[w])) fault = "three reals expected";
            for (int w = 0; w < 3; ++w)
                if (!Real(Columns(a, 55 + 5 * static_cast<std::size_t>(w), 5), atom.words[3 + w])) fault = "three atom numbers expected";
            atom.words[6] = static_cast<float>(static_cast<unsigned char>(atom.element[0]));
            if (!fault.empty()) at += j;
            g.atoms.push_back(atom);
        }
        if (!fault.empty()) break;
        g.text = Padded(Columns(lines[at + count + 1], 0, 20), 20);
        groups.push_back(std::move(g));
        at += count + 2;
    }
    if (!fault.empty())
        ShowMessage("ERROR", "Error in the groups file " + path + ", line " + std::to_string(at + 1) + ":\n" + fault, 8);
    L.GroupCount = static_cast<int32_t>(groups.size());
    L.MaxAtoms = 0;
    for (const auto& g : groups) L.MaxAtoms = std::max(L.MaxAtoms, static_cast<int32_t>(g.atoms.size()));
    const auto gm = static_cast<std::size_t>(L.GroupCount) * static_cast<std::size_t>(L.MaxAtoms);
    L.GroupNames.assign(groups.size(), std::string(4, ' '));
    L.GroupTexts.assign(groups.size(), std::string(20, ' '));
    L.GroupData.assign(groups.size(), {0, 0, 0, 0, 0});
    L.AtomNames.assign(2 * gm, std::string(3, ' '));
    L.AtomData.assign(7 * gm, 0.0f);
    L.TemplateXyz.assign(3 * gm, 0.0f);
    L.TemplatePairs.assign(4 * gm, 0);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const int gi = static_cast<int>(g) + 1;
        L.GroupNames[g] = groups[g].name;
        L.GroupTexts[g] = groups[g].text;
        L.GroupData[g][0] = static_cast<int32_t>(groups[g].atoms.size());
        L.GroupData[g][1] = groups[g].code;
        for (std::size_t a = 0; a < groups[g].atoms.size(); ++a) {
            const int ai = static_cast<int>(a) + 1;
            const Atom& atom = groups[g].atoms[a];
            L.AtomName(1, gi, ai) = atom.name;
            L.AtomName(2, gi, ai) = atom.element;
            for (int w = 1; w <= 7; ++w) L.AtomWord(w, gi, ai) = atom.words[w - 1];
            // The last atom whose name begins "CA" is the group's CA atom.
            if (atom.name.rfind("CA", 0) == 0) L.GroupData[g][2] = ai;
        }
    }
    for (std::size_t r = 0; r < 25; ++r)
        for (std::size_t e = 0; e < 4; ++e) L.Composition[r][e] = kComposition[r][e];
    L.Loaded = 1;
}

} // namespace vek
