#include "core/model/CifReader.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/OperatorText.h"
#include "core/crystal/SpaceGroupFromOps.h"
#include "core/crystal/SymInfo.h"
#include "core/model/DisplacementParameters.h"
#include "core/model/StructureElements.h"
#include "core/util/Listing.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vek {

namespace {

struct ItemSpec {
    const char* name;
    int kind;
    const char* alt;
};

const ItemSpec kItems[CifItemCount] = {
    {"_pd_meas_2theta_scan", 1, ""},
    {"_pd_meas_intensity_total", 1, ""},
    {"_pd_meas_counts_total", 1, ""},
    {"_pd_proc_intensity_total", 1, ""},
    {"_pd_meas_2theta_range_min", 1, ""},
    {"_pd_meas_2theta_range_max", 1, ""},
    {"_pd_meas_2theta_range_inc", 1, ""},
    {"_pd_meas_2theta_corrected", 1, ""},
    {"_pd_proc_2theta_corrected", 1, ""},
    {"_pd_proc_intensity_net", 1, ""},
    {"_pd_proc_2theta_fixed", 1, ""},
    {"_pd_proc_d_spacing", 1, ""},
    {"_diffrn_radiation_wavelength", 1, ""},
    {"_atom_site_fract_x", 1, ""},
    {"_atom_site_fract_y", 1, ""},
    {"_atom_site_fract_z", 1, ""},
    {"_atom_site_label", 2, ""},
    {"_atom_site_type_symbol", 2, ""},
    {"_cell_length_a", 1, ""},
    {"_cell_length_b", 1, ""},
    {"_cell_length_c", 1, ""},
    {"_cell_angle_alpha", 1, ""},
    {"_cell_angle_beta", 1, ""},
    {"_cell_angle_gamma", 1, ""},
    {"_atom_site_cartn_x", 1, ""},
    {"_atom_site_cartn_y", 1, ""},
    {"_atom_site_cartn_z", 1, ""},
    {"_atom_site_U_iso_or_equiv", 1, ""},
    {"_atom_site_B_iso_or_equiv", 1, ""},
    {"_atom_site_occupancy", 1, ""},
    {"_symmetry_Int_Tables_number", 1, "_space_group_IT_number"},
    {"_symmetry_cell_setting", 2, "_space_group_crystal_system"},
    {"_symmetry_space_group_name_Hall", 2, "_space_group_name_Hall"},
    {"_symmetry_space_group_name_H-M", 2, "_space_group_name_H-M_alt"},
    {"_symmetry_equiv_pos_as_xyz", 2, "_space_group_symop_operation_xyz"},
    {"_atom_site_aniso_U_11", 1, ""},
    {"_atom_site_aniso_U_22", 1, ""},
    {"_atom_site_aniso_U_33", 1, ""},
    {"_atom_site_aniso_U_12", 1, ""},
    {"_atom_site_aniso_U_13", 1, ""},
    {"_atom_site_aniso_U_23", 1, ""},
    {"_atom_site_aniso_B_11", 1, ""},
    {"_atom_site_aniso_B_22", 1, ""},
    {"_atom_site_aniso_B_33", 1, ""},
    {"_atom_site_aniso_B_12", 1, ""},
    {"_atom_site_aniso_B_13", 1, ""},
    {"_atom_site_aniso_B_23", 1, ""},
    {"_atom_site_aniso_label", 2, ""},
    {"_atom_site_adp_type", 2, ""},
    {"_atom_site_thermal_displace_type", 2, ""},
    {"_atom_site_calc_flag", 2, ""},
};

bool IsBlank(std::string_view s) { return LastNonBlank(s) == 0; }

std::string LeftAdjusted(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return std::string(Trimmed(s.substr(i)));
}

bool ContainsLoop(std::string_view line) { return LowerCaseCopy(line).find("loop_") != std::string::npos; }

// First blank-separated word and the rest after it.
void FirstWord(std::string_view line, std::string& word, std::string& rest) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    word = std::string(line.substr(i, j - i));
    rest = LeftAdjusted(line.substr(j));
}

// A leading double or single quote matched by the same character at the end.
std::string StripQuotes(std::string_view s) {
    std::string t = LeftAdjusted(s);
    if (t.size() >= 2 && (t.front() == '\'' || t.front() == '"') && t.back() == t.front()) t = t.substr(1, t.size() - 2);
    return LeftAdjusted(t);
}

std::string Text100(std::string_view s) {
    const std::string t = LeftAdjusted(s);
    return Padded(std::string_view(t).substr(0, std::min<std::size_t>(t.size(), 100)), 100);
}

bool SameNoCaseTrailing(std::string_view a, std::string_view b) {
    a = Trimmed(a);
    b = Trimmed(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameCharNoCase(a[i], b[i])) return false;
    return true;
}

// The line reader of a block: skips blank and comment lines, takes the
// block name from the first data_ line and stops at the second.
class BlockLines {
public:
    BlockLines(TextFile& file, bool& more, int& lineCount, std::string* blockName)
        : file_(file), more_(more), count_(lineCount), name_(blockName) {}

    bool Read(std::string& line) {
        for (;;) {
            std::string raw;
            if (!file_.Next(raw)) {
                more_ = false;
                return false;
            }
            ++count_;
            if (raw.size() > 200) raw.resize(200);
            BlankNonPrintable(raw);
            if (IsBlank(raw)) continue;
            line = LeftAdjusted(raw);
            if (line[0] == '#') continue;
            if (LowerCaseCopy(line.substr(0, std::min<std::size_t>(5, line.size()))) == "data_") {
                if (++dataLines_ == 1) {
                    if (name_) *name_ = line;
                    continue;
                }
                more_ = true;
                file_.Back();
                --count_;
                return false;
            }
            return true;
        }
    }
    TextFile& File() { return file_; }
    int& Count() { return count_; }

private:
    TextFile& file_;
    bool& more_;
    int& count_;
    std::string* name_;
    int dataLines_ = 0;
};

void StoreLoopValue(CifItem& item, const std::string& word) {
    ++item.count;
    const auto k = static_cast<std::size_t>(item.count);
    if (item.kind == 2) {
        if (item.texts.size() < k) item.texts.resize(item.texts.size() + 1000);
        item.texts[k - 1] = Text100(StripQuotes(word));
        return;
    }
    if (item.values.size() < k) item.values.resize(item.values.size() + 1000);
    std::string w = word;
    DeleteParenthesised(w);
    w = LeftAdjusted(w);
    float v = 0;
    if ((!w.empty() && w[0] == '?') || w == ".") v = kCifMissing;
    else {
        int status = 0;
        ScanReal(w, v, status);
        if (status != 0) v = 0;
    }
    item.values[k - 1] = v;
}

} // namespace

CifItemTable NewCifItemTable() {
    CifItemTable t(CifItemCount);
    for (int i = 0; i < CifItemCount; ++i) {
        t[static_cast<std::size_t>(i)].name = Padded(kItems[i].name, 50);
        t[static_cast<std::size_t>(i)].altName = Padded(kItems[i].alt, 50);
        t[static_cast<std::size_t>(i)].kind = kItems[i].kind;
    }
    return t;
}

int FindCifItem(const CifItemTable& table, std::string_view tag) {
    if (IsBlank(tag)) return 0;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (SameNoCaseTrailing(table[i].name, tag)) return static_cast<int>(i + 1);
    for (std::size_t i = 0; i < table.size(); ++i)
        if (!IsBlank(table[i].altName) && SameNoCaseTrailing(table[i].altName, tag)) return static_cast<int>(i + 1);
    return 0;
}

std::vector<std::string> SplitQuotedWords(std::string_view line) {
    std::vector<std::string> words;
    auto separator = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
    std::size_t i = 0;
    while (i < line.size() && words.size() < 100) {
        while (i < line.size() && separator(line[i])) ++i;
        if (i >= line.size()) break;
        std::string w;
        if (line[i] == '\'') {
            const std::size_t close = line.find('\'', i + 1);
            if (close == std::string_view::npos) {
                w = std::string(Trimmed(line.substr(i + 1)));
                i = line.size();
            } else {
                w = std::string(line.substr(i + 1, close - i - 1));
                i = close + 1;
            }
            if (w.empty()) w = " ";
        } else {
            const std::size_t start = i;
            while (i < line.size() && !separator(line[i])) ++i;
            w = std::string(line.substr(start, i - start));
        }
        if (w.size() > 80) w.resize(80);
        words.push_back(w);
    }
    return words;
}

void ReadCifTextField(TextFile& file, std::string_view line, int& status, std::string& text, int* lineCount) {
    status = 0;
    if (line.empty() || line[0] != ';') {
        text = " ";
        return;
    }
    text = "?";
    for (;;) {
        std::string raw;
        if (!file.Next(raw)) {
            status = -1;
            return;
        }
        if (lineCount) ++*lineCount;
        if (!raw.empty() && raw[0] == ';') return;
        BlankNonPrintable(raw);
        if (!IsBlank(raw)) text = LeftAdjusted(raw);
    }
}

void ReadCifBlock(CifItemTable& table, TextFile& file, bool& more, int& lineCount, std::string* blockName,
                  ERROR_TYPE& err) {
    err.ClearError();
    more = false;
    if (blockName) *blockName = " ";
    for (auto& item : table) {
        item.found = false;
        item.count = 0;
    }
    BlockLines lines(file, more, lineCount, blockName);
    std::optional<std::string> pending;
    for (;;) {
        std::string line;
        if (pending) {
            line = *pending;
            pending.reset();
            ++lineCount;
        } else if (!lines.Read(line)) {
            return;
        }
        if (ContainsLoop(line)) {
            // Loop header: the tags, one per column.
            std::vector<int> columns;
            std::string word, rest, cur;
            FirstWord(line, word, rest);
            if (!IsBlank(rest)) cur = rest;
            else if (!lines.Read(cur)) return;
            while (!cur.empty() && cur[0] == '_') {
                FirstWord(cur, word, rest);
                const int pos = FindCifItem(table, word);
                columns.push_back(pos);
                if (pos > 0) {
                    CifItem& item = table[static_cast<std::size_t>(pos - 1)];
                    item.found = true;
                    item.count = 0;
                    item.line = 0;
                    item.values.assign(item.kind == 1 ? 1000 : 0, 0.0f);
                    item.texts.assign(item.kind == 2 ? 1000 : 0, std::string());
                }
                if (!IsBlank(rest)) cur = rest;
                else if (!lines.Read(cur)) return;
            }
            if (columns.empty()) continue;
            const auto nColumns = columns.size();
            const bool anyKnown = std::any_of(columns.begin(), columns.end(), [](int p) { return p > 0; });
            std::size_t ptr = 0;
            for (;;) {
                if (ContainsLoop(cur)) {
                    pending = cur;
                    --lineCount;
                    break;
                }
                if (anyKnown) {
                    for (const std::string& w : SplitQuotedWords(cur)) {
                        if (ptr == nColumns && w[0] == '#') break;
                        ptr = ptr % nColumns + 1;
                        const int pos = columns[ptr - 1];
                        if (pos > 0) {
                            CifItem& item = table[static_cast<std::size_t>(pos - 1)];
                            StoreLoopValue(item, w);
                            if (item.count == 1) item.line = file.LineNumber();
                        }
                    }
                }
                if (!lines.Read(cur)) return;
                if (cur[0] == ';') {
                    int status = 0;
                    std::string text;
                    ReadCifTextField(file, cur, status, text, &lineCount);
                    if (status != 0) return;
                    if (!IsBlank(text)) cur = text;
                }
                if (cur[0] == '_' || ContainsLoop(cur)) {
                    pending = cur;
                    --lineCount;
                    break;
                }
            }
            continue;
        }
        // A single item: tag and value on one line.
        std::string tag, value;
        FirstWord(line, tag, value);
        const int pos = FindCifItem(table, tag);
        if (pos == 0) {
            if (!tag.empty() && tag[0] == ';') {
                int status = 0;
                std::string text;
                ReadCifTextField(file, line, status, text, &lineCount);
                if (status != 0) return;
            }
            continue;
        }
        CifItem& item = table[static_cast<std::size_t>(pos - 1)];
        if (item.found) continue;
        value = StripQuotes(value);
        if (IsBlank(value) || value[0] == '?') continue;
        if (item.kind == 1) {
            if (value == ".") continue;
            float v = 0;
            int status = 0;
            ScanReal(value, v, status);
            if (status != 0) continue;
            item.values.assign(1, v);
        } else {
            item.texts.assign(1, Text100(value));
        }
        item.found = true;
        item.line = file.LineNumber();
    }
}

// ---------------------------------------------------------------------
// Phases

namespace {

// Row i (1-based) of a numeric item, kCifMissing when the item has none.
float Value(const CifItem& item, int i) {
    const int n = item.count > 0 ? item.count : (item.found ? 1 : 0);
    if (!item.found || i < 1 || i > n || static_cast<std::size_t>(i) > item.values.size()) return kCifMissing;
    return item.values[static_cast<std::size_t>(i - 1)];
}

// Why the cell items of a block cannot be taken, naming the line of the
// item at fault; empty when they can. Each given value is tried in a cube
// of 10 A with the others left as they are, then the six together for the
// volume their angles enclose.
std::string GivenCellFault(const CifItemTable& table) {
    static const int kCellItems[6] = {CifCellA, CifCellB, CifCellC, CifCellAlpha, CifCellBeta, CifCellGamma};
    auto where = [](int line) { return "Error on reading line " + std::to_string(line) + " of CIF file: "; };
    float cell[6] = {10, 10, 10, 90, 90, 90};
    int given = 0, lastLine = 0;
    for (int k = 0; k < 6; ++k) {
        const CifItem& item = table[static_cast<std::size_t>(kCellItems[k] - 1)];
        const float v = Value(item, 1);
        if (!item.found || v == kCifMissing) continue;
        float probe[6] = {10, 10, 10, 90, 90, 90};
        probe[k] = v;
        if (const std::string fault = CellFault(probe); !fault.empty()) return where(item.line) + fault;
        cell[k] = v;
        ++given;
        lastLine = std::max(lastLine, item.line);
    }
    if (given == 6)
        if (const std::string fault = CellFault(cell); !fault.empty()) return where(lastLine) + fault;
    return {};
}

// Row i of a text item, empty when the item has none.
std::string TextOf(const CifItem& item, int i) {
    const int n = item.count > 0 ? item.count : (item.found ? 1 : 0);
    if (!item.found || i < 1 || i > n || static_cast<std::size_t>(i) > item.texts.size()) return {};
    return std::string(Trimmed(item.texts[static_cast<std::size_t>(i - 1)]));
}

int Rows(const CifItem& item) { return item.found ? (item.count > 0 ? item.count : 1) : 0; }

// Moves the atoms by whole cell translations so that their centroid lies
// in the cell.
void CentroidIntoCell(AtomArray& atoms) {
    if (atoms.empty()) return;
    double c[3] = {0, 0, 0};
    for (const auto& a : atoms) {
        c[0] += a.X;
        c[1] += a.Y;
        c[2] += a.Z;
    }
    float shift[3];
    for (int k = 0; k < 3; ++k) shift[k] = -static_cast<float>(std::floor(c[k] / static_cast<double>(atoms.size())));
    for (auto& a : atoms) {
        a.X += shift[0];
        a.Y += shift[1];
        a.Z += shift[2];
    }
}

void ApplyMatrix(const Mat3f& m, AtomArray& atoms) {
    for (auto& a : atoms) {
        const Vec3f x = m * Vec3f(a.X, a.Y, a.Z);
        a.X = x(1);
        a.Y = x(2);
        a.Z = x(3);
    }
}

bool HasRhombohedralOrHexagonalShape(const std::array<float, 6>& c) {
    return IsRhombohedralCell(c, 0.01f) || IsHexagonalCell(c, 0.01f);
}

} // namespace

void ReadCifPhases(TextFile& file, CrystalPhaseArray& phases, int& nPhases, bool cellKnown,
                   const std::array<float, 6>& currentCell, ErrorArray& errors, char mode, bool useCalcFlags) {
    phases.clear();
    errors.clear();
    ResizePhaseArray(phases, 10, false);
    ResizeErrorArray(errors, 10, false);
    nPhases = 0;
    CifItemTable table = NewCifItemTable();
    auto item = [&](int pos) -> CifItem& { return table[static_cast<std::size_t>(pos - 1)]; };
    int lineCount = 0;
    bool more = true;
    while (more) {
        ERROR_TYPE blockErr;
        std::string blockName;
        ReadCifBlock(table, file, more, lineCount, &blockName, blockErr);
        ++nPhases;
        if (nPhases > PhaseArraySize(phases)) {
            ResizePhaseArray(phases, nPhases + 9, true);
            ResizeErrorArray(errors, nPhases + 9, true);
        }
        std::array<float, 6> cell = {-10, -10, -10, -90, -90, -90};
        std::string hall, hm, system = " ";
        int number = 0;
        std::vector<SymOp> ops;
        SpaceGroupRecord group;
        group.SetUnknown();
        group.number = 0;

        // Coordinates.
        int fx = 0;
        bool cartesian = false;
        if (item(CifFractX).found && item(CifFractY).found && item(CifFractZ).found) fx = CifFractX;
        else if (item(CifCartnX).found && item(CifCartnY).found && item(CifCartnZ).found) {
            fx = CifCartnX;
            cartesian = true;
        }
        AtomArray atoms;
        std::vector<int> rowOf;
        std::vector<bool> hasElement;
        if (fx) {
            const int rows = std::min({Rows(item(fx)), Rows(item(fx + 1)), Rows(item(fx + 2))});
            for (int i = 1; i <= rows; ++i) {
                const float x = Value(item(fx), i), y = Value(item(fx + 1), i), z = Value(item(fx + 2), i);
                if (x == kCifMissing || y == kCifMissing || z == kCifMissing) continue;
                AtomRecord a;
                a.X = x;
                a.Y = y;
                a.Z = z;
                a.Biso = kCifMissing;
                const std::string label = TextOf(item(CifLabel), i);
                if (!label.empty()) a.Label = Padded(std::string_view(label).substr(0, std::min<std::size_t>(16, label.size())), 16);
                bool element = false;
                const std::string type = TextOf(item(CifTypeSymbol), i);
                if (!type.empty()) {
                    const int zAtom = ElementOfTypeSymbol(type);
                    if (zAtom > 0) {
                        a.ZCode = 10000.0f * static_cast<float>(zAtom);
                        element = true;
                    }
                }
                // Isotropic value: the U item when the block has it, else the
                // B item. The item, not the displacement-type column, says
                // which it is: a U is converted whatever the column says.
                if (item(CifUiso).found) {
                    const float u = Value(item(CifUiso), i);
                    if (u != kCifMissing) a.Biso = u * 8.0f * 9.869605f;
                } else {
                    const float b = Value(item(CifBiso), i);
                    if (b != kCifMissing) a.Biso = b;
                }
                const float occ = Value(item(CifOccupancy), i);
                if (occ != kCifMissing) a.Occupancy = occ;
                atoms.push_back(a);
                rowOf.push_back(i);
                hasElement.push_back(element);
            }
        }

        // Anisotropic parameters, matched to the atoms by label.
        int group0 = 0;
        auto complete = [&](int first) {
            for (int k = 0; k < 6; ++k)
                if (!item(first + k).found) return false;
            return item(CifAnisoLabel).found;
        };
        if (complete(CifAnisoU11)) group0 = CifAnisoU11;
        else if (complete(CifAnisoB11)) group0 = CifAnisoB11;
        if (group0) {
            for (int j = 1; j <= Rows(item(group0)); ++j) {
                const std::string label = TextOf(item(CifAnisoLabel), j);
                if (label.empty()) continue;
                for (auto& a : atoms) {
                    if (!SameNoCaseTrailing(a.Label, label)) continue;
                    Tensor6 t{};
                    bool all = true;
                    for (int k = 0; k < 6; ++k) {
                        t[static_cast<std::size_t>(k)] = Value(item(group0 + k), j);
                        if (t[static_cast<std::size_t>(k)] == kCifMissing) all = false;
                    }
                    if (!all) t.fill(0.0f);
                    // B(ij) = 8 pi² U(ij): the program keeps U.
                    if (group0 == CifAnisoB11)
                        for (auto& v : t) v *= kInverseEightPiSquared;
                    a.Uaniso = t;
                    break;
                }
            }
        }

        // Symmetry and cell items.
        const int cellItems[6] = {CifCellA, CifCellB, CifCellC, CifCellAlpha, CifCellBeta, CifCellGamma};
        for (int k = 0; k < 6; ++k) {
            const float v = Value(item(cellItems[k]), 1);
            if (item(cellItems[k]).found && v != kCifMissing) cell[static_cast<std::size_t>(k)] = v;
        }
        if (item(CifSgNumber).found && Value(item(CifSgNumber), 1) != kCifMissing)
            number = static_cast<int>(Value(item(CifSgNumber), 1));
        if (item(CifCellSetting).found) system = TextOf(item(CifCellSetting), 1);
        if (item(CifHall).found) hall = TextOf(item(CifHall), 1).substr(0, 40);
        if (item(CifHm).found) hm = TextOf(item(CifHm), 1).substr(0, 40);
        if (item(CifSymop).found) {
            for (int i = 1; i <= Rows(item(CifSymop)); ++i) {
                SymOp op;
                int bad = 0;
                ParseOperator(TextOf(item(CifSymop), i), op, bad);
                if (bad != 0) {
                    ops.clear();
                    break;
                }
                ops.push_back(op);
            }
        }

        // Space group.
        bool haveGroup = false;
        if (hall.empty() && hm.empty() && ops.empty()) {
            blockErr.SetWarning("Missing space group!", 1001);
        } else if (ops.empty()) {
            bool found = false;
            if (!hall.empty()) SymInfoLookupBySymbol(group, hall, found);
            bool hmFailed = false;
            if (!found && !hm.empty()) {
                SymInfoLookupBySymbol(group, hm, found);
                hmFailed = !found;
            }
            if (found) haveGroup = true;
            else {
                group.SetUnknown();
                group.number = 0;
                blockErr.SetWarning("Unknown space group name: " + (hmFailed ? hm : hall), 1002);
            }
        } else {
            bool found = false;
            SymInfoLookupByOperators(group, ops, found);
            if (found) {
                const ERROR_TYPE check = CheckSymbolsAgainstOperators(group, hall, hm);
                if (check.error || check.warning) blockErr = check;
            } else {
                SetFromOperatorsFull(group, ops, hm, hall, number, system);
                const int n = SpaceGroupNumberOfSymbols(hm, hall);
                if (n < 0) blockErr.SetWarning("Symbol " + hall + " and symmetry operators are inconsistent", 0);
                else if (n > 0) blockErr.SetWarning("Symbol " + hm + " and symmetry operators are inconsistent", 0);
                else blockErr.SetWarning("Unrecognized space group: symmetry operators from CIF file are used", 0);
            }
            haveGroup = true;
        }
        CrystalPhase& phase = phases[static_cast<std::size_t>(nPhases - 1)];
        phase.SetPhase(nullptr, nullptr, std::nullopt, &group);

        // Cell. A value the file gives must be one the atoms can be put in.
        if (const std::string fault = GivenCellFault(table); !fault.empty()) {
            blockErr.SetError(fault, 1003);
            errors[static_cast<std::size_t>(nPhases - 1)] = blockErr;
            phase.SetPhase(nullptr, nullptr, blockName);
            continue;
        }
        const int given = static_cast<int>(std::count_if(cell.begin(), cell.end(), [](float v) { return v > 0; }));
        if (given >= 1 && given <= 5 && haveGroup) {
            CompleteCellFromSymmetry(group, cell);
            if (std::any_of(cell.begin(), cell.end(), [](float v) { return v < 0; }))
                blockErr.SetWarning("Reading cell from CIF failed", 1003);
            for (auto& v : cell) v = std::fabs(v);
        } else {
            for (auto& v : cell) v = std::fabs(v);
            if (given == 0) blockErr.SetWarning("Missing cell parameters", 1003);
        }
        if (given > 0 && haveGroup && !HasRhombohedralOrHexagonalShape(cell)) {
            const std::string symbol(Trimmed(group.hm));
            if (symbol.find(":R") != std::string::npos) {
                cell[1] = cell[2] = -10;
                cell[4] = cell[5] = -90;
                CompleteCellFromSymmetry(group, cell);
                for (auto& v : cell) v = std::fabs(v);
            } else if (symbol.find(":H") != std::string::npos) {
                cell[1] = -10;
                cell[3] = cell[4] = cell[5] = -90;
                CompleteCellFromSymmetry(group, cell);
                for (auto& v : cell) v = std::fabs(v);
            }
        }
        const CellRecord cellRecord = NewCellRecord(cell);
        phase.SetPhase(nullptr, nullptr, std::nullopt, nullptr, &cellRecord);

        if (atoms.empty()) {
            if (given < 6 && !haveGroup) blockErr.SetError("Problems reading a CIF file: no structure found!", 1004);
            else blockErr.SetWarning("Problems reading a CIF file: no structure found!", 1004);
        } else {
            // Coordinates into the program's cell.
            if (cartesian) {
                ApplyMatrix(FracMatrixOfParams(cellKnown ? currentCell : cell), atoms);
                CentroidIntoCell(atoms);
            } else if (cellKnown && cell != currentCell) {
                ApplyMatrix(FracMatrixOfParams(currentCell) * OrthMatrix_CstarZ(cell), atoms);
            }
            // Dummy atoms and elements from the labels.
            for (std::size_t i = 0; i < atoms.size(); ++i) {
                AtomRecord& a = atoms[i];
                if (useCalcFlags && SameNoCaseTrailing(TextOf(item(CifCalcFlag), rowOf[i]), "dum")) {
                    WriteListing(" Atomo dummy i, NZ(i)= " + std::to_string(i + 1) + " " +
                                 std::to_string(static_cast<int>(a.ZCode / 10000)));
                    a.ZCode = 0;
                    a.SpeciesCode = 0;
                } else if (!hasElement[i]) {
                    a.ZCode = 10000.0f * static_cast<float>(ElementOfLabelPrefix(a.Label));
                }
            }
            // Displacement parameters.
            const Mat3f g = CellMetricTensor(cell);
            for (auto& a : atoms) {
                if (a.Uaniso[0] > 0 && a.Biso == kCifMissing) a.Biso = BetaToBeq(UijToBetaOfCell(a.Uaniso, cell), g);
                if (a.Biso == kCifMissing) a.Biso = DefaultBFactor(static_cast<int>(std::lround(a.ZCode / 10000)));
            }
            phase.SetPhase(&atoms);
        }
        errors[static_cast<std::size_t>(nPhases - 1)] = blockErr;
        phase.SetPhase(nullptr, nullptr, blockName);
        if ((mode == 's' || mode == 'S') && blockErr.warning && blockErr.code >= 1001 && blockErr.code <= 1004)
            errors[static_cast<std::size_t>(nPhases - 1)].PromoteWarningToError();
    }
    ResizePhaseArray(phases, nPhases, true);
}

} // namespace vek
