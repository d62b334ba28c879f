#include "core/model/PdbImport.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/ElementTable.h"
#include "core/model/AtomArrays.h"
#include "core/model/BondArrays.h"
#include "core/model/StructureElements.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace vek {

namespace {

constexpr const char* kStandardResidues =
    "ALACYSASPGLUPHEGLYHISILELYSLEUMETASNPROGLNARGSERTHRVALTRPTYR DA DC DG DT DI  A  C  G  U  IMSECBR";
constexpr const char* kUnknownResidues = "UNKUNXUNL  N";

// Position (from 1) of a 3-character name in a table of 3-character
// entries, case ignored; 0 when absent.
int TablePosition(const char* table, const std::string& name) {
    const std::string key = UpperCaseCopy(Padded(name, 3).substr(0, 3));
    const std::string t(table);
    for (std::size_t k = 0; k + 3 <= t.size(); k += 3)
        if (t.compare(k, 3, key) == 0) return static_cast<int>(k / 3) + 1;
    return 0;
}

// Columns from..to (1-based, inclusive) of the line; short lines give
// blanks.
std::string Columns(const std::string& line, std::size_t from, std::size_t to) {
    std::string s;
    for (std::size_t c = from; c <= to; ++c) s += c <= line.size() ? line[c - 1] : ' ';
    return s;
}

std::string LeftAdjusted(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

std::string Stripped(const std::string& s) { return std::string(Trimmed(LeftAdjusted(s))); }

bool ReadReal(const std::string& text, float& v) {
    if (Stripped(text).empty()) return false;
    bool ok = false;
    TextIsReal(text, v, ok);
    return ok;
}

bool ReadInt(const std::string& text, int32_t& v) {
    if (Stripped(text).empty()) return false;
    int bad = 0, last = 0;
    ParseInteger(text, v, bad, last);
    // Anything after the number makes the field unreadable.
    return bad == 0 && Stripped(text).find_first_of(" .") == std::string::npos;
}

// Atomic number of an element symbol, then of its first character.
int ElementByPrefix(const std::string& text) {
    const std::string s = Stripped(text);
    if (s.empty()) return 0;
    if (const int z = ElementOfSymbol(s)) return z;
    return ElementOfSymbol(s.substr(0, 1));
}

} // namespace

int FindAtomBySerial(const std::vector<int32_t>& serials, int32_t serial) {
    const auto it = std::find(serials.begin(), serials.end(), serial);
    return it == serials.end() ? 0 : static_cast<int>(it - serials.begin()) + 1;
}

void ResizeSecondaryStructureArray(std::vector<SecondaryStructureRecord>& array, int n, bool keep) {
    if (!keep) array.clear();
    array.resize(static_cast<std::size_t>(std::max(n, 0)));
}

bool IsStandardPdbResidue(const std::string& name) { return TablePosition(kStandardResidues, name) > 0; }

bool PdbResiduesFound(const std::vector<PdbResidueInfo>& residues) {
    return std::any_of(residues.begin(), residues.end(),
                       [](const PdbResidueInfo& r) { return IsStandardPdbResidue(r.ResidueName); });
}

std::vector<char> PdbStructureCodes(const PdbResidueOutputs& out) {
    std::vector<char> codes(out.Residues.size(), ' ');
    const int count = std::min<int>(out.HelixSheetCount, static_cast<int>(out.HelixSheet.size()));
    for (std::size_t i = 0; i < out.Residues.size(); ++i) {
        const PdbResidueInfo& r = out.Residues[i];
        if (Stripped(r.ResidueName).empty()) {
            codes[i] = 'W';
            continue;
        }
        for (int k = 0; k < count; ++k) {
            const SecondaryStructureRecord& s = out.HelixSheet[static_cast<std::size_t>(k)];
            const char chain = s.Chain == ' ' ? 'A' : s.Chain;
            if (r.Chain == chain && r.ResidueNumber >= s.FirstResidue && r.ResidueNumber <= s.LastResidue)
                codes[i] = s.Kind;
        }
    }
    return codes;
}

void ImportPdbFile(const std::string& file, CellParams& cell, bool cellKnown, AtomArray& atoms, BondArray& bonds,
                   bool& bondsRead, std::string& symbol, ERROR_TYPE& err, PdbResidueOutputs* residues) {
    err.ClearError();
    err.code = 0;
    bondsRead = false;
    auto fail = [&](const std::string& text) {
        err.SetError("File:" + file + "\n" + text);
        err.ReportError();
        err.code = -1; // shown already
    };
    // Pass 1: the number of atom lines.
    std::vector<std::string> lines;
    {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > 500) line.resize(500);
            lines.push_back(line);
        }
    }
    int count = 0;
    for (const auto& line : lines)
        if (line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0) ++count;
    atoms.clear();
    bonds.clear();
    if (count == 0) {
        fail("Cannot read this PDB file");
        return;
    }
    ResizeAtomArray(atoms, count, false);
    std::vector<int32_t> serials(static_cast<std::size_t>(count), 0);
    ConnectivityTable connections(static_cast<std::size_t>(count));
    if (residues) {
        residues->Residues.assign(static_cast<std::size_t>(count), PdbResidueInfo{});
        residues->HelixSheetCount = 0;
        ResizeSecondaryStructureArray(residues->HelixSheet, 500, false);
    }
    std::vector<std::string> hetero;
    Mat3f scale;
    float shift[3] = {0, 0, 0};
    int lastScaleRow = 0, partners = 0, n = 0;
    bool crystRead = false;
    CellParams crystCell{1, 1, 1, 90, 90, 90};
    symbol = Padded("P 1", 16);

    // Pass 2.
    int lineNo = 0;
    for (const auto& line : lines) {
        ++lineNo;
        const std::string head = Columns(line, 1, 6);
        const std::string where = "Error on reading line " + std::to_string(lineNo) + " of PDB file";
        if (head == "CRYST1") {
            static const std::size_t from[6] = {7, 16, 25, 34, 41, 48}, to[6] = {15, 24, 33, 40, 47, 54};
            for (int k = 0; k < 6; ++k)
                if (!ReadReal(Columns(line, from[k], to[k]), crystCell[static_cast<std::size_t>(k)])) {
                    fail(where);
                    atoms.resize(static_cast<std::size_t>(n));
                    if (residues) residues->Residues.resize(static_cast<std::size_t>(n));
                    return;
                }
            // A damaged cell (not positive, not a number, or beyond what a
            // map can hold) would turn every coordinate into nonsense.
            if (const std::string fault = CellFault(crystCell.data()); !fault.empty()) {
                fail(where + ": CRYST1 " + fault);
                atoms.resize(static_cast<std::size_t>(n));
                if (residues) residues->Residues.resize(static_cast<std::size_t>(n));
                return;
            }
            symbol = Padded(LeftAdjusted(Columns(line, 56, 66)), 16);
            crystRead = true;
        } else if (head == "ATOM  " || head == "HETATM") {
            if (n >= count) continue;
            AtomRecord& a = atoms[static_cast<std::size_t>(n)];
            int32_t serial = 0;
            float x[3];
            if (!ReadInt(Columns(line, 7, 11), serial) || !ReadReal(Columns(line, 31, 38), x[0]) ||
                !ReadReal(Columns(line, 39, 46), x[1]) || !ReadReal(Columns(line, 47, 54), x[2])) {
                fail(where);
                // The atoms read so far are kept.
                atoms.resize(static_cast<std::size_t>(n));
                if (residues) residues->Residues.resize(static_cast<std::size_t>(n));
                return;
            }
            serials[static_cast<std::size_t>(n)] = serial;
            a.X = x[0];
            a.Y = x[1];
            a.Z = x[2];
            float occ = 0, b = 0;
            a.Occupancy = ReadReal(Columns(line, 55, 60), occ) && occ != 0 ? occ : 1.0f;
            a.Biso = ReadReal(Columns(line, 61, 66), b) ? b : 0.0f;
            const std::string atomName = Columns(line, 13, 16);
            a.Label = Padded(Stripped(atomName), 16);
            const char alt = Columns(line, 17, 17)[0];
            if (residues) {
                PdbResidueInfo& r = residues->Residues[static_cast<std::size_t>(n)];
                if (alt != ' ') r.AltLoc = static_cast<char>(std::toupper(static_cast<unsigned char>(alt)));
                r.RecordKind = line[0];
                std::string name = LeftAdjusted(Columns(line, 18, 20));
                if (Stripped(name).empty()) name = "UNK";
                r.ResidueName = Padded(name, 3);
                if (TablePosition(kStandardResidues, r.ResidueName) == 0 &&
                    TablePosition(kUnknownResidues, r.ResidueName) == 0) {
                    const std::string up = UpperCaseCopy(r.ResidueName);
                    if (std::find(hetero.begin(), hetero.end(), up) == hetero.end()) hetero.push_back(up);
                }
                r.Chain = static_cast<char>(std::toupper(static_cast<unsigned char>(Columns(line, 22, 22)[0])));
                if (r.Chain == ' ' && TablePosition(kStandardResidues, r.ResidueName) > 0) r.Chain = 'A';
                if (r.Chain == ' ' && UpperCaseCopy(Stripped(r.ResidueName)) == "HOH") r.Chain = 'W';
                int32_t number = 0;
                if (ReadInt(Columns(line, 23, 26), number)) r.ResidueNumber = number;
            }
            // The element: columns 77-78, else the first two letters of the
            // atom name after its leading non-letters were blanked.
            int z = ElementOfSymbol(Stripped(Columns(line, 77, 78)));
            if (z == 0) {
                std::string name = atomName;
                for (char& c : name) {
                    if (std::isalpha(static_cast<unsigned char>(c))) break;
                    c = ' ';
                }
                z = ElementByPrefix(LeftAdjusted(name.substr(0, 2)));
            }
            a.ZCode = 10000.0f * static_cast<float>(z);
            a.Element = z > 0 ? std::max(FindElementBySymbol(SymbolOfElement(z)), 0) : 0;
            ++n;
        } else if (head == "CONECT") {
            int32_t from = 0;
            if (!ReadInt(Columns(line, 7, 11), from)) continue;
            const int i = FindAtomBySerial(serials, from);
            if (i == 0) continue;
            for (std::size_t col = 12; col <= 57; col += 5) {
                int32_t to = 0;
                if (!ReadInt(Columns(line, col, col + 4), to) || to == 0) break;
                const int j = FindAtomBySerial(serials, to);
                if (j == 0) continue;
                NeighbourList& e = connections[static_cast<std::size_t>(i - 1)];
                e.Neighbours.push_back(j);
                e.Count = static_cast<int32_t>(e.Neighbours.size());
                ++partners;
            }
        } else if (head == "SCALE1" || head == "SCALE2" || head == "SCALE3") {
            const int row = head[5] - '0';
            float v[4];
            if (ReadReal(Columns(line, 11, 20), v[0]) && ReadReal(Columns(line, 21, 30), v[1]) &&
                ReadReal(Columns(line, 31, 40), v[2]) && ReadReal(Columns(line, 46, 55), v[3])) {
                for (int c = 1; c <= 3; ++c) scale(row, c) = v[c - 1];
                shift[row - 1] = v[3];
                lastScaleRow = row;
            }
        } else if ((head == "HELIX " || head == "SHEET ") && residues) {
            SecondaryStructureRecord s;
            int32_t last = 0;
            bool ok;
            if (head == "HELIX ") {
                s.Kind = 'H';
                s.Chain = Columns(line, 20, 20)[0];
                ReadInt(Columns(line, 22, 25), s.FirstResidue);
                ok = ReadInt(Columns(line, 34, 37), last);
            } else {
                s.Kind = 'S';
                s.Chain = Columns(line, 22, 22)[0];
                ReadInt(Columns(line, 23, 26), s.FirstResidue);
                ok = ReadInt(Columns(line, 34, 37), last);
            }
            if (!ok) continue; // dropped again
            s.LastResidue = last;
            auto& list = residues->HelixSheet;
            if (residues->HelixSheetCount >= static_cast<int32_t>(list.size()))
                ResizeSecondaryStructureArray(list, static_cast<int>(list.size()) + 500, true);
            list[static_cast<std::size_t>(residues->HelixSheetCount++)] = s;
        }
    }
    // Lines beginning "ATOM" but not "ATOM  " were counted, not read: their
    // records stay at the defaults at the end.

    // Fractional coordinates.
    if (lastScaleRow == 3) {
        for (auto& a : atoms) {
            const Vec3f f = scale * Vec3f(a.X, a.Y, a.Z);
            a.X = f(1) + shift[0];
            a.Y = f(2) + shift[1];
            a.Z = f(3) + shift[2];
        }
    } else if (cellKnown || crystRead) {
        ApplyMatrixToAtoms(atoms, FracMatrixOfParams(cellKnown ? cell : crystCell));
    }
    if (!cellKnown) cell = crystCell;

    if (partners > count / 2.0) {
        // Room for every partner: a file that lists each bond from one
        // side only loses none.
        int nb = 0;
        BuildNamedBondList(connections, atoms, bonds, nb, false, partners);
        bonds.resize(static_cast<std::size_t>(nb));
        bondsRead = nb > 0;
    }

    if (residues) {
        auto& info = residues->Residues;
        const bool blank = std::any_of(info.begin(), info.end(), [](const PdbResidueInfo& r) { return r.Chain == ' '; });
        if (blank) {
            char base = 'A' - 1;
            bool any = false;
            for (const auto& r : info)
                if (r.Chain != ' ' && (!any || r.Chain > base)) base = r.Chain, any = true;
            if (!any) base = 'A' - 1;
            for (auto& r : info)
                if (r.Chain == ' ' && TablePosition(kUnknownResidues, r.ResidueName) > 0)
                    r.Chain = static_cast<char>(base + static_cast<int>(hetero.size()) + 1);
            for (auto& r : info) {
                if (r.Chain != ' ') continue;
                const auto it = std::find(hetero.begin(), hetero.end(), UpperCaseCopy(r.ResidueName));
                if (it != hetero.end()) r.Chain = static_cast<char>(base + static_cast<int>(it - hetero.begin()) + 1);
            }
        }
        for (std::size_t i = 0; i < info.size() && i < atoms.size(); ++i) {
            const PdbResidueInfo& r = info[i];
            std::string label = Stripped(atoms[i].Label);
            if (r.AltLoc != ' ') label += std::string("/") + r.AltLoc;
            label += "_" + Stripped(r.ResidueName) + "_" + std::to_string(r.ResidueNumber) + "_" + std::string(1, r.Chain);
            atoms[i].Label = Padded(label.substr(0, std::min<std::size_t>(label.size(), 16)), 16);
        }
        ResizeSecondaryStructureArray(residues->HelixSheet, residues->HelixSheetCount, true);
    }
}

} // namespace vek
