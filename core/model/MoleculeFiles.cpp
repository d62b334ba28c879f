#include "core/model/MoleculeFiles.h"

#include "core/crystal/CellSetup.h"
#include "core/model/StructureElements.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"

#include <cmath>
#include <cstdio>
#include <iostream>

namespace vek {

namespace {

constexpr float kRadian = 0.017453294f;

bool IsBlank(std::string_view s) { return LastNonBlank(s) == 0; }

std::vector<std::string> Tokens(std::string_view line) { return BlankSeparatedWords(line); }

// The numbers of a text (at most 50), stopping at the first word that is
// not one; words = every word of the text.
struct NumberList {
    std::vector<float> reals = std::vector<float>(50);
    std::vector<int32_t> ints = std::vector<int32_t>(50);
    int count = 0;
    int words = 0;
    explicit NumberList(std::string_view text) {
        std::string t(text);
        for (char& c : t)
            if (c == '\t') c = ' ';
        GETNUM(t, reals, &ints, count);
        words = static_cast<int>(Tokens(t).size());
    }
    float w(int i) const { return reals[static_cast<std::size_t>(i - 1)]; }
    int j(int i) const { return ints[static_cast<std::size_t>(i - 1)]; }
};

std::string Clean(std::string line) {
    if (line.size() > 500) line.resize(500);
    BlankNonPrintable(line);
    return line;
}

// First word and the rest of the line.
void Split(std::string_view line, std::string& first, std::string& rest) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t k = i;
    while (k < line.size() && line[k] != ' ') ++k;
    first = std::string(line.substr(i, k - i));
    rest = std::string(line.substr(k));
}

void LineError(ERROR_TYPE& err, int line, const std::string& what) {
    err.SetError("Error on reading line " + std::to_string(line) + what);
}

AtomRecord NewAtom(std::string_view label) {
    AtomRecord a;
    std::string_view l = Trimmed(label);
    a.Label = Padded(l.substr(0, std::min<std::size_t>(16, l.size())), 16);
    a.ZCode = 10000.0f * static_cast<float>(ElementOfSymbol(l));
    a.Biso = kBNotGiven;
    return a;
}

void ToFractional(const CellParams& cell, AtomArray& atoms) {
    const Mat3f f = FracMatrixOfParams(cell);
    for (auto& a : atoms) {
        const Vec3f x = f * Vec3f(a.X, a.Y, a.Z);
        a.X = x(1);
        a.Y = x(2);
        a.Z = x(3);
    }
}

// An integer field of fixed columns (from 1-based column c, w wide);
// blanks read 0. false when the field holds something else.
bool IntField(const std::string& line, std::size_t c, std::size_t w, int& value) {
    value = 0;
    if (line.size() < c) return true;
    std::string f = line.substr(c - 1, w);
    std::string_view t = Trimmed(f);
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    if (t.empty()) return true;
    int32_t v = 0;
    int bad = 0, last = 0;
    ParseInteger(t, v, bad, last);
    if (bad != 0 || static_cast<std::size_t>(last) < t.size()) return false;
    value = v;
    return true;
}

} // namespace

// ---------------------------------------------------------------------
// Fractional-coordinate lists

void ImportFractionalList(TextFile& file, AtomArray& atoms, bool& bGiven, bool& occGiven, ERROR_TYPE& err) {
    err = ERROR_TYPE{};
    auto comment = [](const std::string& l) {
        std::size_t i = 0;
        while (i < l.size() && l[i] == ' ') ++i;
        return i >= l.size() || l[i] == '>' || l[i] == '!';
    };
    int count = 0;
    std::string line;
    file.Rewind();
    while (file.Next(line))
        if (!comment(Clean(line))) ++count;
    if (count == 0) {
        err.SetError("Cannot read this file");
        return;
    }
    atoms.clear();
    file.Rewind();
    bGiven = occGiven = true;
    int n = 0;
    while (file.Next(line)) {
        ++n;
        line = Clean(line);
        if (comment(line)) continue;
        DeleteParenthesised(line);
        std::string label, rest;
        Split(line, label, rest);
        const NumberList v(rest);
        if (v.count < 3) return LineError(err, n, "");
        AtomRecord a = NewAtom(label);
        a.X = v.w(1);
        a.Y = v.w(2);
        a.Z = v.w(3);
        if (v.count >= 4) a.Biso = v.w(4);
        else bGiven = false;
        if (v.count >= 5) a.Occupancy = v.w(5);
        else occGiven = false;
        atoms.push_back(a);
    }
}

void ImportFractionalCellList(TextFile& file, CellParams& cell, bool cellKnown, AtomArray& atoms, ERROR_TYPE& err) {
    err = ERROR_TYPE{};
    atoms.clear();
    file.Rewind();
    std::string line;
    for (int k = 1; k <= 2; ++k)
        if (!file.Next(line)) return LineError(err, k, "");
    int count = 0;
    while (file.Next(line))
        if (!IsBlank(Clean(line))) ++count;
    if (count == 0) {
        err.SetError("Cannot read this file");
        return;
    }
    file.Rewind();
    file.Next(line);
    file.Next(line);
    line = Clean(line);
    DeleteParenthesised(line);
    const NumberList c(line);
    if (c.count != 6 || c.words != 6) return LineError(err, 2, "");
    CellParams fileCell;
    for (std::size_t k = 0; k < 6; ++k) fileCell[k] = c.w(static_cast<int>(k) + 1);
    int n = 2;
    while (file.Next(line)) {
        ++n;
        line = Clean(line);
        if (IsBlank(line)) continue;
        DeleteParenthesised(line);
        std::string symbol, rest;
        Split(line, symbol, rest);
        const NumberList v(rest);
        if (symbol.size() > 2 || !IsAllLetters(symbol) || v.count != 3 || v.words != 3) return LineError(err, n, "");
        AtomRecord a = NewAtom(symbol);
        a.X = v.w(1);
        a.Y = v.w(2);
        a.Z = v.w(3);
        atoms.push_back(a);
    }
    if (!cellKnown) {
        cell = fileCell;
        return;
    }
    const Mat3f m = FracMatrixOfParams(cell) * OrthMatrix_CstarZ(fileCell);
    for (auto& a : atoms) {
        const Vec3f x = m * Vec3f(a.X, a.Y, a.Z);
        a.X = x(1);
        a.Y = x(2);
        a.Z = x(3);
    }
}

// ---------------------------------------------------------------------
// XYZ

void ReadXyzFile(TextFile& file, const CellParams& cell, AtomArray& atoms, ERROR_TYPE& err) {
    err = ERROR_TYPE{};
    atoms.clear();
    std::string line;
    if (!file.Next(line)) return LineError(err, 1, "");
    const NumberList first(Clean(line));
    if (first.count < 1 || first.w(1) != static_cast<float>(first.j(1))) return LineError(err, 1, "");
    const int n = first.j(1);
    if (n == 0) {
        err.SetError("Cannot read this file");
        return;
    }
    if (!file.Next(line)) return LineError(err, 2, "");
    for (int k = 1; k <= n && file.Next(line); ++k) {
        line = Clean(line);
        std::string symbol, rest;
        Split(line, symbol, rest);
        const NumberList v(rest);
        if (symbol.empty() || symbol.size() > 2 || !IsAllLetters(symbol) || v.count != 3 || v.words != 3)
            return LineError(err, 2 + k, "");
        AtomRecord a = NewAtom(symbol);
        a.X = v.w(1);
        a.Y = v.w(2);
        a.Z = v.w(3);
        atoms.push_back(a);
    }
    ToFractional(cell, atoms);
}

// ---------------------------------------------------------------------
// MDL Molfile

void ReadMolFile(TextFile& file, const CellParams& cell, AtomArray& atoms, BondArray& bonds, ERROR_TYPE& err) {
    err = ERROR_TYPE{};
    atoms.clear();
    bonds.clear();
    auto fail = [&](int n) { err.SetError("Error on reading line " + std::to_string(n) + " of MDL MolFile"); };
    std::string line;
    for (int k = 1; k <= 3; ++k)
        if (!file.Next(line)) return fail(k);
    if (!file.Next(line)) return fail(4);
    line = Clean(line);
    int nAtoms = 0, nBonds = 0;
    if (!IntField(line, 1, 3, nAtoms) || !IntField(line, 4, 3, nBonds)) return fail(4);
    if (line.size() >= 34 && line.substr(33, 6).find("V3000") != std::string::npos) {
        err.SetError("File is not MDL Molfile");
        return;
    }
    int n = 4;
    for (int k = 1; k <= nAtoms; ++k) {
        ++n;
        if (!file.Next(line)) return fail(n);
        line = Clean(line);
        if (LastNonBlank(line) < 30) return fail(n);
        float x[3];
        for (int c = 0; c < 3; ++c) {
            int status = 0;
            ScanReal(line.substr(static_cast<std::size_t>(10 * c), 10), x[c], status);
            if (status != 0) return fail(n);
        }
        std::size_t p = 0;
        while (p < line.size() && !IsLetter(line[p])) ++p;
        if (p >= line.size()) return fail(n);
        std::string symbol, rest;
        Split(line.substr(p), symbol, rest);
        AtomRecord a = NewAtom(symbol);
        a.X = x[0];
        a.Y = x[1];
        a.Z = x[2];
        atoms.push_back(a);
    }
    for (int k = 1; k <= nBonds; ++k) {
        if (!file.Next(line)) break;
        ++n;
        line = Clean(line);
        int i = 0, j = 0, type = 0;
        if (!IntField(line, 1, 3, i) || !IntField(line, 4, 3, j) || !IntField(line, 7, 3, type)) return fail(n);
        bool ok = true;
        for (int atom : {i, j})
            if (ok && (atom < 1 || atom > nAtoms)) {
                std::cerr << "WARNING:Atom with serial #" << atom << " was not found\n";
                ok = false;
            }
        if (!ok) continue;
        const int order = type == 2 || type == 4 || type == 7 ? 2 : type == 3 ? 3 : 1;
        bonds.push_back(MakeBond(i, j, 0, order));
    }
    while (file.Next(line))
        if (line.find("END") != std::string::npos) break;
    ToFractional(cell, atoms);
}

// ---------------------------------------------------------------------
// Tripos mol2

void ReadMol2File(TextFile& file, AtomArray& atoms, BondArray& bonds, int& spaceGroupNumber, int& setting,
                  CellParams& cell, ERROR_TYPE& err) {
    err = ERROR_TYPE{};
    atoms.clear();
    bonds.clear();
    spaceGroupNumber = 0;
    setting = 0;
    cell = {10, 10, 10, 90, 90, 90};
    auto fail = [&](int n) { err.SetError("Error on reading line " + std::to_string(n) + " of mol2 file"); };
    std::string line;
    auto seek = [&](const char* record) {
        while (file.Next(line))
            if (line.find(record) != std::string::npos) return true;
        return false;
    };
    if (!seek("@<TRIPOS>MOLECULE")) {
        err.SetError("It does not seem mol2 file");
        return;
    }
    if (!file.Next(line)) return fail(file.LineNumber() + 1);
    if (!file.Next(line)) return fail(file.LineNumber() + 1);
    const NumberList counts(Clean(line));
    if (counts.count < 2 || counts.j(1) == 0) return fail(file.LineNumber());
    const int n = counts.j(1), m = counts.j(2);
    if (!seek("@<TRIPOS>ATOM")) {
        err.SetError("It does not seem mol2 file");
        return;
    }
    for (int k = 1; k <= n; ++k) {
        if (!file.Next(line)) return fail(file.LineNumber() + 1);
        const auto t = Tokens(Clean(line));
        if (t.size() < 6) return fail(file.LineNumber());
        float x[3];
        for (int c = 0; c < 3; ++c) {
            int status = 0;
            ScanReal(t[static_cast<std::size_t>(2 + c)], x[c], status);
            if (status != 0) return fail(file.LineNumber());
        }
        std::string type = t[5];
        const std::size_t dot = type.find('.');
        if (dot != std::string::npos && dot >= 1) type = type.substr(0, dot);
        AtomRecord a = NewAtom(type);
        a.X = x[0];
        a.Y = x[1];
        a.Z = x[2];
        atoms.push_back(a);
    }
    if (!seek("@<TRIPOS>BOND")) {
        err.SetError("Cannot find <TRIPOS>BOND section");
        return;
    }
    for (int k = 1; k <= m; ++k) {
        if (!file.Next(line)) return fail(file.LineNumber() + 1);
        const NumberList v(Clean(line));
        if (v.count < 3) return fail(file.LineNumber());
        const int i = v.j(2), j = v.j(3);
        bool ok = true;
        for (int atom : {i, j})
            if (ok && (atom < 1 || atom > n)) {
                std::cerr << "WARNING (line " << file.LineNumber() << "): Atom with serial #" << atom
                          << " was not found\n";
                ok = false;
            }
        if (ok) bonds.push_back(MakeBond(i, j, 0, 1));
    }
    if (seek("@<TRIPOS>CRYSIN") && file.Next(line)) {
        const NumberList v(Clean(line));
        // The record's cell must be six numbers the atoms can be put in: a
        // damaged one is refused rather than replaced by the default cell.
        const auto refuse = [&](const std::string& why) {
            err.SetError("Error on reading line " + std::to_string(file.LineNumber()) + " of mol2 file: CRYSIN " + why);
        };
        if (v.words > 0 && v.count < 6) return refuse("holds no six cell numbers");
        if (v.count == 8 && v.words == 8) {
            for (std::size_t c = 0; c < 6; ++c) cell[c] = v.w(static_cast<int>(c) + 1);
            if (const std::string fault = CellFault(cell.data()); !fault.empty()) return refuse(fault);
            spaceGroupNumber = v.j(7);
            setting = v.j(8);
        }
    }
}

// ---------------------------------------------------------------------
// Z-matrices

float NormaliseTorsion(float angle) {
    float t = std::fmod(angle + 1080.0f, 360.0f);
    if (t < 0) t += 360.0f;
    return t > 180.0f ? t - 360.0f : t;
}

namespace {

// Places D with |CD| = d, angle D-C-B = theta and dihedral D-C-B-A = phi
// (radians; IUPAC sign, equal to the dihedral A-B-C-D) from C = r1, B =
// r2, A = r3 (natural extension reference frame: Parsons et al., J.
// Comput. Chem. 26 (2005) 1063).
std::array<float, 3> PlaceAtom(const std::array<float, 3>& A, const std::array<float, 3>& B,
                               const std::array<float, 3>& C, double d, double theta, double phi) {
    double bc[3], ab[3];
    for (int k = 0; k < 3; ++k) {
        bc[k] = C[static_cast<std::size_t>(k)] - B[static_cast<std::size_t>(k)];
        ab[k] = B[static_cast<std::size_t>(k)] - A[static_cast<std::size_t>(k)];
    }
    auto norm = [](double v[3]) {
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (l > 0)
            for (int k = 0; k < 3; ++k) v[k] /= l;
    };
    norm(bc);
    double nrm[3] = {ab[1] * bc[2] - ab[2] * bc[1], ab[2] * bc[0] - ab[0] * bc[2], ab[0] * bc[1] - ab[1] * bc[0]};
    norm(nrm);
    const double mm[3] = {nrm[1] * bc[2] - nrm[2] * bc[1], nrm[2] * bc[0] - nrm[0] * bc[2], nrm[0] * bc[1] - nrm[1] * bc[0]};
    const double x = -d * std::cos(theta), y = d * std::sin(theta) * std::cos(phi), z = d * std::sin(theta) * std::sin(phi);
    std::array<float, 3> D;
    for (int k = 0; k < 3; ++k)
        D[static_cast<std::size_t>(k)] =
            static_cast<float>(C[static_cast<std::size_t>(k)] + x * bc[k] + y * mm[k] + z * nrm[k]);
    return D;
}

} // namespace

void ZmtToCartesian(int n, std::vector<std::array<float, 3>>& values, std::vector<std::array<int, 3>>& refs) {
    if (n < 1) return;
    values[0] = {0, 0, 0};
    refs[0] = {0, 0, 0};
    if (n >= 2) {
        values[1] = {values[1][0], 0, 0};
        refs[1] = {1, 0, 0};
    }
    if (n >= 3) {
        const float d = values[2][0], theta = values[2][1] * kRadian;
        if (refs[2][0] == 1) {
            refs[2] = {1, 2, 0};
            values[2] = {d * std::cos(theta), d * std::sin(theta), 0};
        } else {
            refs[2] = {2, 1, 0};
            values[2] = {values[1][0] + d * std::cos(3.14159265f - theta), d * std::sin(3.14159265f - theta), 0};
        }
    }
    for (int k = 4; k <= n; ++k) {
        auto& r = refs[static_cast<std::size_t>(k - 1)];
        if (r[0] == 0 || r[1] == 0 || r[2] == 0) continue;
        auto& v = values[static_cast<std::size_t>(k - 1)];
        v = PlaceAtom(values[static_cast<std::size_t>(r[2] - 1)], values[static_cast<std::size_t>(r[1] - 1)],
                      values[static_cast<std::size_t>(r[0] - 1)], v[0], v[1] * kRadian, v[2] * kRadian);
    }
}

namespace {

// References of atom k must name distinct earlier atoms (0 leaves an
// atom where its values put it).
bool ReferencesValid(int k, const std::array<int, 3>& r, int needed) {
    for (int i = 0; i < needed; ++i) {
        const int a = r[static_cast<std::size_t>(i)];
        if (a < 0 || a >= k) return false;
        for (int j = 0; j < i; ++j)
            if (a != 0 && a == r[static_cast<std::size_t>(j)]) return false;
    }
    return true;
}

void FinishZmt(const CellParams& cell, int n, std::vector<std::array<float, 3>>& values,
               std::vector<std::array<int, 3>>& refs, AtomArray& atoms) {
    ZmtToCartesian(n, values, refs);
    for (int k = 0; k < n; ++k) {
        atoms[static_cast<std::size_t>(k)].X = values[static_cast<std::size_t>(k)][0];
        atoms[static_cast<std::size_t>(k)].Y = values[static_cast<std::size_t>(k)][1];
        atoms[static_cast<std::size_t>(k)].Z = values[static_cast<std::size_t>(k)][2];
    }
    ToFractional(cell, atoms);
}

} // namespace

void ReadZmtFile(TextFile& file, const CellParams& cell, AtomArray& atoms, ERROR_TYPE& err) {
    err = ERROR_TYPE{};
    atoms.clear();
    auto fail = [&](int n) { err.SetError("Error on reading line " + std::to_string(n) + " of zmt file"); };
    std::string line;
    if (!file.Next(line)) return fail(1);
    if (!file.Next(line)) return fail(2);
    const NumberList count(Clean(line));
    if (count.count < 1) return fail(2);
    const int n = count.j(1);
    if (n < 1) {
        err.SetError("Error in zmt file: not atoms are defined");
        return;
    }
    // Sized by the lines read, not by the count the file claims.
    std::vector<std::array<float, 3>> values;
    std::vector<std::array<int, 3>> refs;
    for (int k = 1; k <= n; ++k) {
        if (!file.Next(line)) return fail(k + 2);
        values.push_back({0, 0, 0});
        refs.push_back({0, 0, 0});
        std::string symbol, rest;
        Split(Clean(line), symbol, rest);
        if (symbol.empty() || symbol.size() >= 3) return fail(k + 2);
        const NumberList v(rest);
        const int needed = k == 1 ? 1 : k == 2 ? 2 : k == 3 ? 4 : 6;
        if (v.count < needed) return fail(k + 2);
        auto& r = refs[static_cast<std::size_t>(k - 1)];
        auto& w = values[static_cast<std::size_t>(k - 1)];
        r[0] = v.j(1);
        if (k >= 2) w[0] = v.w(2);
        if (k >= 3) {
            r[1] = v.j(3);
            w[1] = v.w(4);
        }
        if (k >= 4) {
            r[2] = v.j(5);
            w[2] = NormaliseTorsion(v.w(6));
        }
        if (k >= 3 && !ReferencesValid(k, r, k == 3 ? 2 : 3)) return fail(k + 2);
        atoms.push_back(NewAtom(symbol));
    }
    FinishZmt(cell, n, values, refs, atoms);
}

namespace {

// MOPAC input: header lines before the first atom line, atoms to the
// first empty line; K numbers per atom line.
void ReadMopac(TextFile& file, const CellParams& cell, AtomArray& atoms, ERROR_TYPE& err, int K, const char* format) {
    err = ERROR_TYPE{};
    atoms.clear();
    auto fail = [&](int n) { err.SetError("Error on reading line " + std::to_string(n) + " of " + format + " file"); };
    auto atomLine = [&](const std::string& l) {
        std::string symbol, rest;
        Split(Clean(l), symbol, rest);
        const NumberList v(rest);
        return !symbol.empty() && symbol.size() <= 2 && v.count == K && v.words == K;
    };
    file.Rewind();
    std::string line;
    int h = 3;
    for (int k = 0; k < 3; ++k) {
        if (!file.Next(line)) {
            h = k;
            break;
        }
        if (atomLine(line)) {
            h = k;
            break;
        }
    }
    file.Rewind();
    for (int k = 0; k < h; ++k) file.Next(line);
    int n = 0;
    while (file.Next(line) && !IsBlank(Clean(line))) ++n;
    file.Rewind();
    for (int k = 1; k <= h; ++k)
        if (!file.Next(line)) return fail(k);
    std::vector<std::array<float, 3>> values(static_cast<std::size_t>(n), {0, 0, 0});
    std::vector<std::array<int, 3>> refs(static_cast<std::size_t>(n), {0, 0, 0});
    for (int k = 1; k <= n; ++k) {
        if (!file.Next(line)) return fail(h + k);
        std::string symbol, rest;
        Split(Clean(line), symbol, rest);
        if (symbol.empty() || symbol.size() >= 3) return fail(h + k);
        const NumberList v(rest);
        if (v.count < K) return fail(h + k);
        AtomRecord a = NewAtom(symbol);
        if (K == 6) {
            a.X = v.w(1);
            a.Y = v.w(3);
            a.Z = v.w(5);
        } else {
            auto& w = values[static_cast<std::size_t>(k - 1)];
            auto& r = refs[static_cast<std::size_t>(k - 1)];
            w = {v.w(1), v.w(3), k >= 4 ? NormaliseTorsion(v.w(5)) : v.w(5)};
            // Atom references: whole numbers of earlier atoms, checked before the conversion.
            for (int j = 7; j <= 9; ++j)
                if (!(std::fabs(v.w(j)) <= static_cast<float>(n))) return fail(h + k);
            r = {static_cast<int>(v.w(7)), static_cast<int>(v.w(8)), static_cast<int>(v.w(9))};
            if (k >= 3 && !ReferencesValid(k, r, k == 3 ? 2 : 3)) return fail(h + k);
        }
        atoms.push_back(a);
    }
    if (K == 6) ToFractional(cell, atoms);
    else FinishZmt(cell, n, values, refs, atoms);
}

} // namespace

void ReadMopacZmt(TextFile& file, const CellParams& cell, AtomArray& atoms, ERROR_TYPE& err) {
    ReadMopac(file, cell, atoms, err, 9, "zmt");
}

void ReadMopacCartesian(TextFile& file, const CellParams& cell, AtomArray& atoms, ERROR_TYPE& err) {
    ReadMopac(file, cell, atoms, err, 6, "MOPAC");
}

// ---------------------------------------------------------------------
// Writers

std::array<float, 9> FracMatrixRowwise(const CellParams& c) {
    const float ca = std::cos(c[3] * kRadian), cb = std::cos(c[4] * kRadian), cg = std::cos(c[5] * kRadian);
    const float sg = std::sin(c[5] * kRadian);
    const float v = std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
    return {1 / c[0], -cg / (c[0] * sg), (ca * cg - cb) / (c[0] * v * sg),
            0,        1 / (c[1] * sg),   (cb * cg - ca) / (c[1] * v * sg),
            0,        0,                 sg / (c[2] * v)};
}

namespace {

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = true;
    for (const auto& l : lines) ok = ok && std::fprintf(f, "%s\n", l.c_str()) >= 0;
    return std::fclose(f) == 0 && ok;
}

std::string AtomLine(const AtomRecord& a, float x, float y, float z) {
    const std::string_view s = SymbolOfElement(static_cast<int>(std::lround(a.ZCode / 10000)));
    char buf[80];
    std::snprintf(buf, sizeof buf, "%-2.2s %10.5f %10.5f %10.5f", std::string(s).c_str(), x, y, z);
    return buf;
}

} // namespace

bool WriteXyzFile(const std::string& path, const AtomArray& atoms, const CellParams& cell, const std::string& title) {
    std::vector<std::string> lines{std::to_string(atoms.size()), std::string(Trimmed(title))};
    const Mat3f o = OrthMatrix_CstarZ(cell);
    for (const auto& a : atoms) {
        const Vec3f x = o * Vec3f(a.X, a.Y, a.Z);
        lines.push_back(AtomLine(a, x(1), x(2), x(3)));
    }
    return WriteLines(path, lines);
}

bool WriteMopacFile(const std::string& path, const AtomArray& atoms, const CellParams& cell, const std::string& title) {
    std::vector<std::string> lines{"PM6", std::string(Trimmed(title)), "All coordinates are cartesian"};
    const Mat3f o = OrthMatrix_CstarZ(cell);
    for (const auto& a : atoms) {
        const Vec3f x = o * Vec3f(a.X, a.Y, a.Z);
        const std::string s(SymbolOfElement(static_cast<int>(std::lround(a.ZCode / 10000))));
        char buf[100];
        std::snprintf(buf, sizeof buf, "%-8s%10.4f%5d%10.4f%5d%10.4f%5d", s.c_str(), x(1), 1, x(2), 1, x(3), 1);
        lines.push_back(buf);
    }
    return WriteLines(path, lines);
}

bool WriteFraFile(const std::string& path, const AtomArray& atoms, const CellParams& cell, const std::string& title) {
    char buf[100];
    std::snprintf(buf, sizeof buf, " %10.5f %10.5f %10.5f %10.5f %10.5f %10.5f", cell[0], cell[1], cell[2], cell[3],
                  cell[4], cell[5]);
    std::vector<std::string> lines{std::string(Trimmed(title)), buf};
    for (const auto& a : atoms) lines.push_back(AtomLine(a, a.X, a.Y, a.Z));
    return WriteLines(path, lines);
}

} // namespace vek
