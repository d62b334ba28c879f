#include "core/reflections/Sequence.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Connectivity.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/ZubiModel.h"
#include "core/reflections/Anomalous.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataSettings.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"

namespace vek {

SequenceStoreBlock SequenceStore;
HetGroupListBlock HetGroupList;

namespace {

// Atoms per residue of an average protein residue (H, C, N, O, S) and the
// mass of such a residue.
constexpr float kResidueAtoms[5] = {8.0f, 5.0f, 1.35f, 1.5f, 0.05f};
constexpr float kResidueMass = 108.7f;

std::string SymbolKey(std::string_view s) {
    std::string t(Trimmed(s));
    t.erase(0, std::min(t.find_first_not_of(' '), t.size()));
    return LowerCaseCopy(t.substr(0, std::min<std::size_t>(4, t.size())));
}

// Index (0-based) of symbol in the table; appended with 0 atoms when missing.
std::size_t FindOrAppend(SpeciesTable& table, std::string_view symbol) {
    const std::string key = SymbolKey(symbol);
    for (std::size_t k = 0; k < table.size(); ++k)
        if (SymbolKey(table[k].first) == key) return k;
    table.emplace_back(key, 0);
    return table.size() - 1;
}

int Molecules(const ContentContext& ctx) { return std::max(1, ctx.NMolecules); }

void SequenceError(const std::string& text) { ShowMessage("Sequence Error", text, 8); }

} // namespace

ContentContext CurrentContentContext() {
    ContentContext c;
    c.EquivalentPositions = static_cast<float>(std::max(1, SymmetryData.generalPositionCount));
    c.NMolecules = std::max(1, DataSettings.NMolecules);
    c.RunMode = ReflectionStoreSize.ProgramKind;
    c.DataKind = ReflectionCounts.DerivativeKind;
    const auto& A = AnomalousSettings;
    for (int t = 1; t <= A.NTypes; ++t)
        if (!A.TypeIsDerivative(t)) c.AnomalousTypes.push_back(A.TypeSymbol(t));
    return c;
}

void ContentFromResidues(const ContentContext& ctx, float& size, int mode, SpeciesTable& table, std::vector<int>& perMolecule) {
    const float eq = ctx.EquivalentPositions;
    float r = size * eq * static_cast<float>(Molecules(ctx));
    size = r;
    if (mode == 1) r /= kResidueMass;
    SequenceStore.ResidueCount = static_cast<int32_t>(std::lround(r));
    // The given content is taken per asymmetric unit.
    for (auto& p : table) p.second = static_cast<int>(static_cast<float>(p.second) * eq);
    auto add = [&](const char* symbol, int element, bool largest) {
        const int n = static_cast<int>(std::lround(r * kResidueAtoms[element]));
        auto& entry = table[FindOrAppend(table, symbol)];
        entry.second = largest ? std::max(entry.second, n) : entry.second + n;
    };
    if (ctx.RunMode == 1) add("h", 0, false);
    add("c", 1, false);
    add("n", 2, false);
    add("o", 3, false);
    bool selenium = false;
    for (const auto& t : ctx.AnomalousTypes)
        if (SymbolKey(t).rfind("se", 0) == 0) selenium = true;
    // Selenomethionine replaces the sulphur of anomalous data; otherwise the
    // declared anomalous sulphur count stands when it is the larger.
    if (!(ctx.DataKind == 1 && ctx.RunMode == 1 && selenium)) add("s", 4, ctx.DataKind == 1);
    perMolecule.assign(table.size(), 0);
}

void ReadSequenceFile(const ContentContext& ctx, int& flag, SpeciesTable& table, std::vector<int>& perMolecule, int& status) {
    LoadResidueLibrary();
    auto& Q = SequenceStore;
    const std::string file(Trimmed(Q.FileName));
    SpeciesTable work = table;
    const std::size_t entryCount = table.size();
    const std::size_t hydrogen = FindOrAppend(work, "h");
    std::ifstream in(file);
    if (!in) {
        SequenceError("Open error on sequence file:\n" + file);
        status = -1;
        return;
    }
    Q.ChainCount = 0;
    Q.ChainKind.clear();
    Q.ChainLength.clear();
    Q.Letters.clear();
    std::array<int, 26> nucleotides{};
    bool decideKind = false;
    std::size_t chainStart = 0;
    int lineNo = 0;
    std::string raw;
    std::string garbage; // the reason of a faulty letter
    while (garbage.empty() && std::getline(in, raw)) {
        ++lineNo;
        for (char& ch : raw)
            if (ch == '\r' || ch == '\t') ch = ' ';
        const auto first = raw.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        const std::string line = UpperCaseCopy(std::string_view(raw).substr(first));
        if (line[0] == '>') {
            if (Q.ChainCount > 0) Q.ChainLength.back() = static_cast<int32_t>(Q.Letters.size() - chainStart);
            if (Q.ChainCount == kMaxSequenceChains) {
                garbage = "more than " + std::to_string(kMaxSequenceChains) + " chains";
                break;
            }
            ++Q.ChainCount;
            Q.ChainKind.push_back(1);
            Q.ChainLength.push_back(0);
            chainStart = Q.Letters.size();
            decideKind = true;
            continue;
        }
        if (Q.ChainCount == 0) {
            SequenceError("Cannot read the sequence file.\n Maybe not in FASTA format\n(" + file + ", line " +
                          std::to_string(lineNo) + ": a sequence before the first header line)");
            status = -1;
            return;
        }
        if (decideKind) {
            bool nucleic = true;
            for (char ch : line)
                if (ch != ' ' && std::string_view("ACEGPRTUXYZ").find(ch) == std::string_view::npos) nucleic = false;
            Q.ChainKind.back() = nucleic ? 2 : 1;
            decideKind = false;
        }
        const bool nucleic = Q.ChainKind.back() == 2;
        for (char ch : line) {
            if (ch == ' ' || ch == '-') continue;
            if (nucleic && ch == 'X') continue;
            if (!nucleic && ch == '*') continue;
            if (!nucleic && ch == 'X') ch = 'A';
            if (ch < 'A' || ch > 'Z') {
                garbage = std::string("the character '") + ch + "'";
                break;
            }
            if (Q.Letters.size() >= static_cast<std::size_t>(kMaxSequenceLetters)) {
                garbage = "more than " + std::to_string(kMaxSequenceLetters) + " letters";
                break;
            }
            Q.Letters += ch;
            if (nucleic) {
                ++nucleotides[static_cast<std::size_t>(ch - 'A')];
            } else {
                const auto c = ResidueComposition(ch);
                const char* symbols[4] = {"c", "n", "o", "s"};
                for (std::size_t e = 0; e < 4; ++e) work[FindOrAppend(work, symbols[e])].second += c[e];
            }
        }
    }
    if (!garbage.empty()) {
        SequenceError("Garbage in sequence file:\n" + file + "\n(line " + std::to_string(lineNo) + ": " + garbage + ")");
        status = -1;
        return;
    }
    if (Q.ChainCount == 0) {
        Q.ChainCount = 1;
        Q.ChainKind.push_back(1);
        Q.ChainLength.push_back(0);
    } else {
        Q.ChainLength.back() = static_cast<int32_t>(Q.Letters.size() - chainStart);
    }
    // Each molecule of the asymmetric unit repeats the whole chain list.
    const int nmol = Molecules(ctx);
    if (nmol > 1) {
        if (static_cast<long long>(Q.ChainCount) * nmol > kMaxSequenceChains ||
            static_cast<long long>(Q.Letters.size()) * nmol > kMaxSequenceLetters) {
            SequenceError("Sequence too long for " + std::to_string(nmol) + " molecules:\n" + file + "\n(at most " +
                          std::to_string(kMaxSequenceChains) + " chains and " + std::to_string(kMaxSequenceLetters) +
                          " letters in all)");
            status = -1;
            return;
        }
        const auto kinds = Q.ChainKind;
        const auto lengths = Q.ChainLength;
        const std::string letters = Q.Letters;
        for (int m = 2; m <= nmol; ++m) {
            Q.ChainKind.insert(Q.ChainKind.end(), kinds.begin(), kinds.end());
            Q.ChainLength.insert(Q.ChainLength.end(), lengths.begin(), lengths.end());
            Q.Letters += letters;
        }
        Q.ChainCount *= nmol;
    }
    Q.TotalLetters = static_cast<int32_t>(Q.Letters.size());
    Q.NucleicLetters = 0;
    for (int c = 0; c < Q.ChainCount; ++c)
        if (Q.ChainKind[static_cast<std::size_t>(c)] == 2) Q.NucleicLetters += Q.ChainLength[static_cast<std::size_t>(c)];
    Q.ProteinLetters = Q.TotalLetters - Q.NucleicLetters;
    Q.ResidueCount = Q.TotalLetters;

    // The content: a trailing species that received nothing is dropped.
    if (work.size() > entryCount && work.back().second == 0) work.pop_back();
    if (hydrogen < work.size()) work[hydrogen].second = 8 * (Q.TotalLetters - Q.NucleicLetters) / nmol;
    const float eq = ctx.EquivalentPositions;
    for (std::size_t k = 0; k < work.size(); ++k) {
        const int e = k < entryCount ? table[k].second : 0;
        const int y = static_cast<int>(static_cast<float>(nmol) * eq * static_cast<float>(work[k].second - e));
        work[k].second = static_cast<int>(eq * static_cast<float>(e) + static_cast<float>(y));
    }
    table = work;
    perMolecule.assign(table.size(), 0);

    WriteListing("");
    WriteListing(" Sequence from file " + file);
    WriteListing("");
    if (Q.ChainCount == 1) WriteListing(" Unit cell content computed using the sequence:");
    else WriteListing(" Unit cell content computed using the sequence (" + FormatI(Q.ChainCount, 2) + " chains):");
    WriteListing("");
    std::size_t at = 0;
    for (int c = 0; c < Q.ChainCount; ++c) {
        const auto n = static_cast<std::size_t>(Q.ChainLength[static_cast<std::size_t>(c)]);
        if (Q.ChainCount > 1)
            WriteListing(" - Chain #" + FormatI(c + 1, 2) + (Q.ChainKind[static_cast<std::size_t>(c)] == 2 ? " (Nucleic acids)" : " (Residues)"));
        for (std::size_t i = 0; i < n; i += 50) {
            std::string out = "   ";
            for (std::size_t g = i; g < std::min(n, i + 50); g += 10)
                out += Q.Letters.substr(at + g, std::min<std::size_t>(10, n - g)) + " ";
            WriteListing(out);
        }
        at += n;
    }
    std::string summary;
    if (Q.ProteinLetters == 0) summary = " Stored " + FormatI(Q.NucleicLetters, 4) + " nucleic acids.";
    else if (Q.NucleicLetters == 0) summary = " Stored " + FormatI(Q.ProteinLetters, 4) + " residues.";
    else summary = " Stored " + FormatI(Q.ProteinLetters, 4) + " residues and " + FormatI(Q.NucleicLetters, 4) + " nucleic acids.";
    std::string collapsed;
    for (char ch : summary)
        if (!(ch == ' ' && !collapsed.empty() && collapsed.back() == ' ')) collapsed += ch;
    WriteListing("");
    WriteListing(collapsed);
    WriteListing("");

    if (Q.NucleicLetters > 0) {
        HetGroupList.Entries.clear();
        for (int l = 0; l < 26; ++l) {
            if (nucleotides[static_cast<std::size_t>(l)] == 0) continue;
            std::string entry(60, ' ');
            entry[2] = static_cast<char>('A' + l);
            const std::string n = std::to_string(nucleotides[static_cast<std::size_t>(l)]);
            entry.replace(4, n.size(), n);
            HetGroupList.Entries.push_back(entry);
        }
        int st = 0;
        AddHetGroups(ctx, static_cast<int>(HetGroupList.Entries.size()), 2, table, st);
        perMolecule.assign(table.size(), 0);
        if (st < 0) {
            status = -1;
            return;
        }
    }
    flag = 1;
    // The atom, connectivity and model arrays are sized again for the new content.
    AllocAtomi(2);
    AllocConnectivity(99);
    AllocZubiModel(2);
}

void ParseHetGroupList(int& count, int& status) {
    auto& H = HetGroupList;
    H.Entries.clear();
    count = 0;
    std::istringstream in{std::string(Trimmed(H.Text))};
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) {
        status = -1;
        return;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& code = words[i];
        // A code has one to three characters; a longer word would match
        // any line of hetero.txt that begins with three blanks.
        if (code.size() > 3) {
            H.Entries.clear();
            count = 0;
            status = -1;
            return;
        }
        std::string entry(60, ' ');
        entry.replace(3 - code.size(), code.size(), code);
        if (i + 1 < words.size() && std::isdigit(static_cast<unsigned char>(words[i + 1][0]))) {
            const std::string& n = words[++i];
            entry.replace(4, std::min<std::size_t>(56, n.size()), n.substr(0, 56));
        }
        H.Entries.push_back(entry);
        ++count;
    }
}

void AddHetGroups(const ContentContext& ctx, int count, int mode, SpeciesTable& table, int& status) {
    SpeciesTable saved = table;
    if (mode == 1) WriteListing(" Added " + FormatI(count, 2) + " Het Group(s) to the unit cell content");
    else WriteListing(" Added the content of the nucleic acids to the unit cell");
    WriteListing("");
    const std::string path = ResidueFiles.HeteroPath();
    std::ifstream in(path);
    if (!in) {
        ShowMessage("ERROR", "Open error, files is " + path, 8);
        status = -1;
        return;
    }
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        for (char& ch : l)
            if (ch == '\r' || ch == '\t') ch = ' ';
        lines.push_back(l);
    }
    const int nmol = Molecules(ctx);
    const float eq = ctx.EquivalentPositions;
    auto finish = [&](int st) {
        table = saved;
        if (st < 0) status = -1;
    };
    for (int e = 0; e < count && e < static_cast<int>(HetGroupList.Entries.size()); ++e) {
        const std::string entry = Padded(HetGroupList.Entries[static_cast<std::size_t>(e)], 60);
        const std::string code = entry.substr(0, 3);
        std::size_t found = lines.size();
        for (std::size_t j = 0; j < lines.size(); ++j)
            if (Padded(lines[j], 3).substr(0, 3) == code) {
                found = j;
                break;
            }
        if (found == lines.size()) {
            ShowMessage("ERROR", "Nucleic acid " + code + " unknown.\nCheck sequence file\n(no line of " + path + " begins with it)", 8);
            return finish(-1);
        }
        const std::string countText(Trimmed(entry.substr(4)));
        int m = 1;
        if (!countText.empty()) {
            float x = 0;
            bool ok = false;
            TextIsReal(countText, x, ok);
            if (!ok || x < 0) {
                ShowMessage("ERROR", "Het group " + code + ": the number " + countText + " is not a count.", 8);
                return finish(-1);
            }
            m = static_cast<int>(std::lround(x));
        }
        std::string formula(Trimmed(lines[found].size() > 3 ? std::string_view(lines[found]).substr(3) : std::string_view()));
        formula.erase(0, std::min(formula.find_first_not_of(' '), formula.size()));
        WriteListing("   " + code + FormatI(static_cast<long long>(m) * nmol, 10) + " * (" + formula + ")");
        SpeciesTable pairs;
        int n = 0;
        ReadCellContent(LowerCaseCopy(formula), pairs, n);
        if (n <= 0) {
            ShowMessage("ERROR", "The formula of " + code + " cannot be read:\n" + path + ", line " + std::to_string(found + 1), 8);
            return finish(-1);
        }
        for (const auto& [symbol, atoms] : pairs) {
            const int add = static_cast<int>(static_cast<float>(nmol) * eq * static_cast<float>(m) * static_cast<float>(atoms));
            saved[FindOrAppend(saved, symbol)].second += add;
        }
    }
    finish(0);
}

} // namespace vek
