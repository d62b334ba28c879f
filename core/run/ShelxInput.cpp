// A SHELX instruction file turned into a directives file "<stem>_vek.vek"
// and the section program data, phase, end.
#include "core/crystal/CellSetup.h"
#include "core/crystal/SymbolFromOperators.h"
#include "core/crystal/SymmetryData.h"
#include "core/run/ProgramBlocks.h"
#include "core/run/RunDriver.h"
#include "core/run/RunMessages.h"
#include "core/run/RunState.h"
#include "core/run/RunText.h"
#include "core/util/Errors.h"
#include "core/util/Listing.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace vek {

namespace {
struct Operator {
    std::array<int, 9> r{}; // row order
    std::array<double, 3> t{};
};

struct ShelxData {
    std::array<float, 6> cell{};
    std::array<float, 6> esd{};
    float wavelength = 0;
    int lattice = 1;       // 1..7: P, A, B, C, I, F, R
    bool centro = true;
    std::vector<Operator> ops;
    std::vector<std::string> species;
    std::vector<int> counts;
    int dataKind = 2;      // 1 amplitudes (HKLF 3), 2 intensities
};

bool FileExists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One SYMM card such as "-X, 1/2+Y, -Z".
bool ParseSymm(const std::string& text, Operator& op) {
    std::string s = run::Lower(text);
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == ',') {
            parts.push_back(cur);
            cur.clear();
        } else if (c != ' ') {
            cur += c;
        }
    }
    parts.push_back(cur);
    if (parts.size() != 3) return false;
    for (int row = 0; row < 3; ++row) {
        const std::string& p = parts[static_cast<std::size_t>(row)];
        std::size_t i = 0;
        int sign = 1;
        while (i < p.size()) {
            const char c = p[i];
            if (c == '+' || c == '-') {
                sign = c == '+' ? 1 : -1;
                ++i;
            } else if (c == 'x' || c == 'y' || c == 'z') {
                op.r[static_cast<std::size_t>(row * 3 + (c - 'x'))] += sign;
                sign = 1;
                ++i;
            } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
                std::size_t j = i;
                while (j < p.size() && (std::isdigit(static_cast<unsigned char>(p[j])) || p[j] == '.' || p[j] == '/')) ++j;
                const std::string num = p.substr(i, j - i);
                double v = 0;
                const auto slash = num.find('/');
                if (slash != std::string::npos) {
                    const double den = std::atof(num.substr(slash + 1).c_str());
                    if (den == 0) return false;
                    v = std::atof(num.substr(0, slash).c_str()) / den;
                } else {
                    v = std::atof(num.c_str());
                }
                op.t[static_cast<std::size_t>(row)] += sign * v;
                sign = 1;
                i = j;
                if (i < p.size() && p[i] == '*') ++i;
            } else {
                return false;
            }
        }
    }
    return true;
}

// The least of a SHELX reader this conversion needs: CELL, ZERR, LATT,
// SYMM, SFAC, UNIT and HKLF. Each instruction read is listed.
bool ReadShelx(std::istream& in, ShelxData& d, std::string& error) {
    std::string line;
    bool haveCell = false;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    // Numbers of an instruction, each a blank-separated word; false after
    // a message when one cannot be read or is not finite.
    auto numbers = [&](const std::string& key, const std::string& rest, std::vector<double>& v) {
        bool ok = true;
        v = run::ParseNumbers(rest, &ok);
        for (double x : v) ok = ok && std::isfinite(x) && std::fabs(x) < 1.0e9;
        if (!ok) fail(key + " holds a number that cannot be read or is out of range: " + rest);
        return ok;
    };
    std::vector<double> v;
    while (std::getline(in, line)) {
        ++lineNo;
        for (char& c : line)
            if (c == '\r' || c == '\t') c = ' ';
        const std::string clean = run::CleanLine(line);
        if (clean.empty() || clean[0] == '!') continue;
        const std::string key = run::Upper(run::FirstWord(clean)).substr(0, 4);
        const std::string rest = run::AfterFirstWord(clean);
        if (key == "REM" || key == "TITL") continue;
        WriteListing("   " + clean.substr(0, 76));
        if (key == "CELL") {
            if (!numbers(key, rest, v)) return false;
            if (v.size() >= 7) {
                d.wavelength = static_cast<float>(v[0]);
                for (int i = 0; i < 6; ++i) d.cell[static_cast<std::size_t>(i)] = static_cast<float>(v[static_cast<std::size_t>(i + 1)]);
                if (const std::string fault = CellFault(d.cell.data()); !fault.empty()) return fail("Wrong or missing CELL card (" + fault + ")");
                if (!(d.wavelength > 0.0f && d.wavelength < 100.0f)) return fail("CELL: wavelength " + run::FirstWord(rest) + " out of range");
                haveCell = true;
            }
        } else if (key == "ZERR") {
            if (!numbers(key, rest, v)) return false;
            for (std::size_t i = 1; i < v.size() && i <= 6; ++i) {
                if (v[i] < 0.0 || v[i] >= 1000.0) return fail("ZERR: uncertainty " + run::Format("%g", v[i]) + " out of range");
                d.esd[i - 1] = static_cast<float>(v[i]);
            }
        } else if (key == "LATT") {
            if (!numbers(key, rest, v)) return false;
            if (!v.empty()) {
                if (std::fabs(v[0]) > 7.0 || v[0] != std::trunc(v[0])) return fail("LATT " + rest + " is not a lattice type");
                const int n = static_cast<int>(v[0]);
                d.centro = n > 0;
                static const int map[8] = {0, 1, 5, 7, 6, 2, 3, 4}; // SHELX P I R F A B C -> P A B C I F R
                const int a = std::abs(n);
                if (a < 1 || a > 7) return fail("LATT " + std::to_string(n) + " is not a lattice type");
                d.lattice = map[a];
            }
        } else if (key == "SYMM") {
            Operator op;
            if (!ParseSymm(rest, op)) return fail("SYMM " + rest + " cannot be read");
            d.ops.push_back(op);
        } else if (key == "SFAC") {
            bool ok = true;
            const auto words = run::Collapse(rest);
            std::size_t i = 0;
            while (i <= words.size() && !words.empty()) {
                const auto j = words.find(' ', i);
                const std::string w = words.substr(i, j == std::string::npos ? std::string::npos : j - i);
                run::ParseNumbers(w, &ok);
                if (ok && !w.empty()) break; // the long form: coefficients follow the name
                if (!w.empty()) d.species.push_back(w);
                if (j == std::string::npos) break;
                i = j + 1;
            }
        } else if (key == "UNIT") {
            if (!numbers(key, rest, v)) return false;
            for (double x : v) {
                if (x < 0.0 || x > 1.0e6) return fail("UNIT: count " + run::Format("%g", x) + " out of range");
                d.counts.push_back(static_cast<int>(std::lround(x)));
            }
        } else if (key == "HKLF") {
            if (!numbers(key, rest, v)) return false;
            d.dataKind = !v.empty() && v[0] == 3.0 ? 1 : 2;
            break;
        } else if (key == "END") {
            break;
        }
    }
    (void)haveCell;
    return true;
}

// The Hermann-Mauguin symbol of the expanded operator set (identity, SYMM
// cards, their inverses for a centrosymmetric LATT, the lattice centring),
// looked up in the installation's operator-code table by the crystal
// library; found false when the table has none. The symmetry data are
// left as they were.
std::string IdentifySpaceGroup(const ShelxData& d, bool& found, bool& badTranslation) {
    found = false;
    badTranslation = false;
    std::vector<Operator> base;
    Operator id;
    id.r = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    base.push_back(id);
    for (const auto& o : d.ops) base.push_back(o);
    std::vector<Operator> all = base;
    if (d.centro)
        for (const auto& o : base) {
            Operator n;
            for (int i = 0; i < 9; ++i) n.r[static_cast<std::size_t>(i)] = -o.r[static_cast<std::size_t>(i)];
            for (int i = 0; i < 3; ++i) n.t[static_cast<std::size_t>(i)] = -o.t[static_cast<std::size_t>(i)];
            all.push_back(n);
        }
    std::vector<std::array<double, 3>> centring;
    switch (d.lattice) {
    case 2: centring = {{0, 0.5, 0.5}}; break;
    case 3: centring = {{0.5, 0, 0.5}}; break;
    case 4: centring = {{0.5, 0.5, 0}}; break;
    case 5: centring = {{0.5, 0.5, 0.5}}; break;
    case 6: centring = {{0, 0.5, 0.5}, {0.5, 0, 0.5}, {0.5, 0.5, 0}}; break;
    case 7: centring = {{2.0 / 3, 1.0 / 3, 1.0 / 3}, {1.0 / 3, 2.0 / 3, 2.0 / 3}}; break;
    default: break;
    }
    const std::size_t primitive = all.size();
    for (const auto& c : centring)
        for (std::size_t i = 0; i < primitive; ++i) {
            Operator o = all[i];
            for (int k = 0; k < 3; ++k) o.t[static_cast<std::size_t>(k)] += c[static_cast<std::size_t>(k)];
            all.push_back(o);
        }
    if (all.size() > static_cast<std::size_t>(kMaxGeneralPositions)) {
        badTranslation = true;
        return std::string(16, ' ');
    }
    const SymmetryDataBlock saved = SymmetryData;
    const int32_t savedLattice = latticeType;
    auto& S = SymmetryData;
    for (std::size_t k = 0; k < all.size(); ++k) {
        const auto& o = all[k];
        Mat3i r;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) r(i, j) = o.r[static_cast<std::size_t>(3 * (i - 1) + (j - 1))];
        Vec3f t;
        for (int i = 1; i <= 3; ++i) {
            const double v = o.t[static_cast<std::size_t>(i - 1)];
            t(i) = static_cast<float>(v - std::floor(v + 1e-6));
        }
        S.rot(static_cast<int>(k) + 1) = r;
        S.trans(static_cast<int>(k) + 1) = t;
    }
    S.generalPositionCount = static_cast<int32_t>(all.size());
    S.opCount = static_cast<int32_t>(base.size());
    latticeType = d.lattice >= 1 && d.lattice <= 7 ? d.lattice : 1;
    SetConversionFilePath(InstallationFiles.Trimmed(InstCnv));
    std::string symbol(16, ' ');
    try {
        int got = 0;
        LookUpSpaceGroupSymbol(got);
        found = got == 1;
        if (found) symbol = Padded(S.symbol, 16);
    } catch (const ProcedureError&) {
        badTranslation = true;
    }
    SymmetryData = saved;
    latticeType = savedLattice;
    return symbol;
}

std::string CollapsedLine(const std::string& s) {
    std::string t = s;
    CollapseBlanks(t);
    return std::string(Trimmed(t));
}
} // namespace

void ConvertShelxInput(std::string_view input, std::string_view stem, int& status) {
    auto& P = SectionProgram;
    const std::string file(Trimmed(input));
    WriteListing(" " + run::Row('*', 78));
    WriteListing("");
    WriteListing(" Creating Vek input from Shelx file: " + file);
    WriteListing("");
    WriteListing(" Shelx commands:");
    for (int i = 1; i <= SectionProgramBlock::DirectiveCapacity; ++i)
        P.DirectiveRecords(static_cast<std::size_t>(i)).assign(SectionProgramBlock::RecordLength, ' ');
    auto box = [&] { ShowRunMessage("ERROR", "Error processing Shelx file " + file, 8); };
    std::ifstream in(file);
    if (!in) {
        box();
        status = -1;
        return;
    }
    ShelxData d;
    std::string readError;
    if (!ReadShelx(in, d, readError)) {
        WriteListing("     " + std::string("  ***** Error ***** ") + file + ", " + readError);
        ShowRunMessage("ERROR", "Error processing Shelx file " + file + ", " + readError, 8);
        status = -1;
        return;
    }
    bool found = false, badTranslation = false;
    const std::string symbol = IdentifySpaceGroup(d, found, badTranslation);
    std::string refl = WorkFileNames.Trimmed(2);
    ReaderSettings.ReflectionFileName = Padded(refl, 80);

    std::string text;
    for (float c : d.cell)
        if (c < 0.001f) {
            status = -1;
            text = " Wrong or missing CELL card";
        }
    if (symbol[0] == ' ' || badTranslation) {
        status = -1;
        text = " Wrong or missing SYMM card";
    }
    if (d.species.empty() || Trimmed(d.species[0]).empty()) {
        status = -1;
        text = " Wrong or missing SFAC or UNIT card";
    }
    if (d.counts.empty() || d.counts[0] == 0) {
        status = -1;
        text = " Wrong or missing SFAC or UNIT card";
    }
    if (!FileExists(refl)) {
        const auto dot = refl.rfind('.');
        const std::string upper = (dot == std::string::npos ? refl : refl.substr(0, dot + 1)) + "HKL";
        if (FileExists(upper)) {
            refl = upper;
            ReaderSettings.ReflectionFileName = Padded(refl, 80);
        } else {
            const std::string head = dot == std::string::npos ? refl : refl.substr(0, dot);
            ShowRunMessage("ERROR", "Open error on " + head + ".hkl or " + head + ".HKL", 8);
            status = -1;
        }
    }
    if (status < 0) {
        WriteListing("     " + std::string("  ***** Error ***** ") + text);
        box();
        return;
    }

    const std::string name = std::string(Trimmed(stem)) + "_vek.vek";
    WriteListing("");
    WriteListing(" Created Vek input file: " + name);
    WriteListing("");
    std::vector<std::string> recs;
    std::string cellLine = "   Cell ";
    // Blank-separated numbers: a wide value must not join the one before.
    for (float c : d.cell) cellLine += " " + run::RealField(c, 10, 4);
    recs.push_back(CollapsedLine(cellLine));
    float esdSum = 0;
    for (float e : d.esd) esdSum += e;
    if (esdSum > 0.001f) {
        std::string e = "   Errors ";
        for (float v : d.esd) e += " " + run::RealField(v, 9, 4);
        recs.push_back(CollapsedLine(e));
    }
    const std::size_t n = recs.size();
    recs.push_back(found ? "   SpaceGroup " + symbol : std::string());
    std::string content = "   Content ";
    for (std::size_t i = 0; i < d.species.size() && i < 18; ++i) {
        std::string sp = run::Lower(Padded(d.species[i], 4));
        sp[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sp[0])));
        const int count = i < d.counts.size() ? d.counts[i] : 0;
        content += sp + "  " + run::IntField(count, 5) + "  ";
    }
    recs.push_back(CollapsedLine(content));
    recs.push_back("   Reflections " + refl);
    recs.push_back(d.dataKind == 1 ? "   Fobs" : "   Fosq");
    recs.push_back("   Wavelength " + run::RealField(d.wavelength, 8, 5));

    std::string out;
    out += "!  \n!  Vek file produced by " + std::string(ProgramInfo.Name()) + " on " + run::DateTimeText() + "\n";
    out += "!  Using the Shelx file \n!  " + file + "\n!\n";
    out += "%Job " + std::string(Trimmed(JobTitle.JobName)) + "\n";
    out += "%Structure " + std::string(Trimmed(stem)) + "\n%Data\n";
    for (const auto& r : recs)
        if (!r.empty()) out += r + "\n";
    out += "%Phase\n%End\n";
    if (!WriteFileAtomically(name, out)) {
        WriteListing("     " + std::string("  ***** Error ***** ") + " cannot write " + name);
        box();
        status = -1;
        return;
    }
    const int m = static_cast<int>(n) + 5;
    for (int i = 0; i < m && i < static_cast<int>(recs.size()); ++i)
        P.DirectiveRecords(static_cast<std::size_t>(i + 1)) = Padded(run::CleanLine(recs[static_cast<std::size_t>(i)]), SectionProgramBlock::RecordLength);
    P.SectionCount = 3;
    P.SectionCodes(1) = SecData;
    P.SectionCodes(2) = SecPhase;
    P.SectionCodes(3) = SecEnd;
    P.SectionCodes(4) = 0;
    P.SectionDirectiveCounts(1) = m;
    P.SectionDirectiveCounts(2) = 0;
    P.SectionDirectiveCounts(3) = 0;
    P.SectionPointer = 0;
    P.DirectivePointer = 0;
    status = 0;
    WriteRunHeader(1, 1, status);
}

} // namespace vek
