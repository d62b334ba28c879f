#include "core/model/PdbWriter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ZubiModel.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

PdbWriterInputsBlock PdbWriterInputs;

namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string RightTrimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool Blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// Exactly n characters: cut or blank-padded.
std::string Field(std::string_view s, std::size_t n) {
    std::string out(s.substr(0, std::min(n, s.size())));
    out.resize(n, ' ');
    return out;
}

// The first 10 characters of the space-group symbol in upper case; R
// becomes H for a rhombohedral group on hexagonal axes.
std::string PdbSpaceGroupSymbol() {
    std::string s = Upper(Field(SymmetryData.symbol, 10));
    if (!s.empty() && s[0] == 'R' && SymmetryData.rhombohedralAxes == 0) s[0] = 'H';
    return s;
}

// Element text of a species: its first two letters in upper case, right-
// justified when the second is blank.
std::string ElementText(int species) {
    if (species < 1 || species > kMaxSpecies) return "  ";
    std::string e = Upper(Field(CrystalData.speciesSymbol(species), 2));
    if (e[1] == ' ') e = std::string(" ") + e[0];
    return e;
}

bool CopySelected(int model, int copy) {
    const auto& in = PdbWriterInputs;
    if (in.SelectionFlag != 1) return true;
    if (model < 1 || static_cast<std::size_t>(model) > in.CopySelection.size()) return true;
    const auto& row = in.CopySelection[static_cast<std::size_t>(model - 1)];
    if (copy < 1 || static_cast<std::size_t>(copy) > row.size()) return true;
    return row[static_cast<std::size_t>(copy - 1)] >= 0;
}

} // namespace

void WritePdbFile(int32_t& unit, int32_t& /*unused1*/, int32_t& /*unused2*/, int32_t& titleCount, int32_t& selection) {
    const auto& in = PdbWriterInputs;
    const int u = unit;

    // Header and title lines.
    {
        std::string job = in.JobName;
        const auto first = job.find_first_not_of(' ');
        job = first == std::string::npos ? std::string() : job.substr(first);
        WriteRecord(u, RightTrimmed(("HEADER    " + job).substr(0, std::min<std::size_t>(61, 10 + job.size()))));
    }
    for (int i = 1; i <= titleCount; ++i) {
        std::string line =
            static_cast<std::size_t>(i) <= in.TitleLines.size() ? RightTrimmed(in.TitleLines[static_cast<std::size_t>(i - 1)]) : "";
        WriteRecord(u, line.empty() ? " " : line);
    }

    // Crystal record.
    const auto& cd = CrystalData;
    {
        std::string line = "CRYST1";
        for (int i = 1; i <= 3; ++i) line += FormatF(cd.cell(i), 9, 3);
        for (int i = 4; i <= 6; ++i) line += FormatF(cd.cell(i), 7, 2);
        line += " " + PdbSpaceGroupSymbol() + " " + FormatI(SymmetryData.generalPositionCount, 4);
        WriteRecord(u, line);
    }
    for (int n = 1; n <= 3; ++n) {
        std::string line = "ORIGX" + std::to_string(n) + "    ";
        for (int j = 1; j <= 3; ++j) line += FormatF(n == j ? 1.0 : 0.0, 10, 6);
        WriteRecord(u, line + FormatF(0.0, 15, 5));
    }

    // Orthogonalisation (a along x, b in the xy plane, c* along z) and
    // fractionalisation matrices.
    const double deg = 3.14159265358979323846 / 180.0;
    const double a = cd.cell(1), b = cd.cell(2), c = cd.cell(3);
    // A right angle gives a cosine of exactly 0.
    auto cosine = [](double x) { return std::fabs(std::cos(x)) < 1.0e-12 ? 0.0 : std::cos(x); };
    const double cosBe = cosine(cd.cell(5) * deg), cosGa = cosine(cd.cell(6) * deg);
    const double sinBe = std::sin(cd.cell(5) * deg), sinGa = std::sin(cd.cell(6) * deg);
    const double as = cd.recipCell(1), bs = cd.recipCell(2), cs = cd.recipCell(3);
    const double cosAls = std::fabs(cd.cell(4) - 90.0f) < 1.0e-6f && std::fabs(cd.cell(5) - 90.0f) < 1.0e-6f &&
                                  std::fabs(cd.cell(6) - 90.0f) < 1.0e-6f ? 0.0 : cosine(cd.recipCell(4));
    const double cosBes = cosine(cd.recipCell(5));
    const double m[3][3] = {{a, b * cosGa, c * cosBe}, {0, b * sinGa, -c * sinBe * cosAls}, {0, 0, cs > 0 ? 1.0 / cs : 0.0}};
    const double s[3][3] = {{a > 0 ? 1.0 / a : 0.0, a * sinGa != 0 ? -cosGa / (a * sinGa) : 0.0, as * cosBes},
                            {0, b * sinGa != 0 ? 1.0 / (b * sinGa) : 0.0, bs * cosAls},
                            {0, 0, cs}};
    for (int n = 1; n <= 3; ++n) {
        std::string line = "SCALE" + std::to_string(n) + "    ";
        for (int j = 0; j < 3; ++j) line += FormatF(s[n - 1][j] + 0.0, 10, 6); // no "-0.000000"
        WriteRecord(u, line + FormatF(0.0, 15, 5));
    }

    // Atoms, model by model and copy by copy.
    auto& z = ZubiModel;
    int serial = 0;
    int chainOffset = 0, chainChanges = 0;
    char previous = '*';
    const std::size_t models = z.RecordsAllocated ? z.ModelRecords.size() : 0;
    // ANISOU: stored order 11 12 13 22 23 33 written as 11 22 33 12 13 23,
    // each with its factor to U (the factors run 11 22 33 23 13 12).
    constexpr int kWrittenOrder[6] = {1, 4, 6, 2, 3, 5};
    constexpr int kFactorOf[7] = {0, 1, 6, 5, 2, 4, 3};
    for (std::size_t mi = 1; mi <= models; ++mi) {
        const ModelRecord& r = z.ModelRecords[mi - 1];
        if (!r.Allocated()) continue;
        const int model = static_cast<int>(mi);
        const int copies = std::min<int>(ModelCopyCount.Get(model), static_cast<int>(r.MrAtomLayer5.extent(3)));
        if (ModelCopyCount.Get(model) <= 0) continue;
        const int declared = z.ModelAtomCount.allocated() && mi <= z.ModelAtomCount.size() ? z.ModelAtomCount(mi) : 0;
        const int atoms = std::min<int>(declared, static_cast<int>(r.MrAtomLayer5.extent(2)));
        for (int j = 1; j <= copies; ++j) {
            if (!CopySelected(model, j)) continue;
            const auto jj = static_cast<std::size_t>(j);
            for (int k = 1; k <= atoms; ++k) {
                const auto kk = static_cast<std::size_t>(k);
                const int hetero = r.MrAtomLayerF(kk, jj);
                if (selection == 1 && hetero < 0) continue;
                const int species = std::abs(r.MrAtomLayerA(kk, jj)) / 10000;
                if (species == 0) continue;
                const std::string element = ElementText(species);
                ++serial;
                double frac[3], cart[3];
                for (int q = 0; q < 3; ++q) frac[q] = r.MrAtomLayer5(static_cast<std::size_t>(q + 1), kk, jj);
                for (int q = 0; q < 3; ++q) cart[q] = m[q][0] * frac[0] + m[q][1] * frac[1] + m[q][2] * frac[2];
                const float occupancy = r.MrAtomLayer5(5, kk, jj);
                const float bIso = r.MrAtomLayerB(kk, jj);

                std::string chain = " ";
                const char stored = r.MrAtomChar1b.Get(kk, jj)[0];
                if (stored != ' ') {
                    if (stored != previous) {
                        previous = stored;
                        ++chainChanges;
                    }
                    chain[0] = static_cast<char>(static_cast<unsigned char>(stored) + chainOffset);
                } else {
                    chain = "A";
                }
                const std::string alt = Field(r.MrAtomChar1a.Get(kk, jj), 1);
                std::string atomName = Upper(Field(r.MrAtomText4a.Get(kk, jj), 4));
                std::string residue = Upper(Field(r.MrAtomText4b.Get(kk, jj), 4));
                if (Blank(atomName)) atomName = Field(element, 4);
                std::string record = "ATOM  ";
                if (Blank(residue)) {
                    residue = "HET ";
                    record = "HETATM";
                }
                if (hetero >= 0) record = hetero == 1 ? "HETATM" : "ATOM  ";
                int residueNumber = r.MrAtomLayerC(kk, jj);
                if (residueNumber == 0 && in.KeepZeroResidueNumbers == 0) residueNumber = k;
                const std::string insertion = Upper(Field(r.MrAtomChar1d.Get(kk, jj), 1));
                const std::string written = (hetero == 1 || atomName[3] != ' ') ? atomName : " " + atomName.substr(0, 3);

                std::string line = record + FormatI(serial, 5) + " " + written + alt + residue + chain +
                                   FormatI(residueNumber, 4) + insertion + "   ";
                for (double v : cart) line += FormatF(v, 8, 3);
                line += FormatF(occupancy, 6, 2) + FormatF(bIso, 6, 2) + std::string(10, ' ') + element;
                WriteRecord(u, line);

                if (r.MrAtomLayer6a(1, kk, jj) > 0.0f) {
                    std::string an = "ANISOU" + FormatI(serial, 5) + " " + written + alt + residue + chain +
                                     FormatI(residueNumber, 4) + "  ";
                    for (int q : kWrittenOrder) {
                        const double v = static_cast<double>(r.MrAtomLayer6a(static_cast<std::size_t>(q), kk, jj)) * 10000.0 *
                                         static_cast<double>(cd.betaToUFactors(kFactorOf[q]));
                        an += FormatI(static_cast<long long>(std::trunc(v)), 7);
                    }
                    WriteRecord(u, an + std::string(6, ' ') + element);
                }
            }
            chainOffset += chainChanges;
            previous = '*';
        }
    }
    WriteRecord(u, "END");
}

bool WritePdbModelFile(const std::string& file) {
    int32_t unit = 0;
    for (int u = MaxUnit; u >= 90 && unit == 0; --u)
        if (UnitStream(u) == nullptr) unit = u;
    if (unit == 0) return false;
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (!f) return false;
    auto& in = PdbWriterInputs;
    const std::string job = in.JobName;
    in.JobName = file.substr(0, std::min<std::size_t>(file.size(), 80));
    in.JobName.resize(80, ' ');
    AttachUnit(unit, f);
    int32_t u1 = -1, u2 = 0, titles = 0, selection = 1;
    WritePdbFile(unit, u1, u2, titles, selection);
    AttachUnit(unit, nullptr);
    in.JobName = job;
    const bool ok = std::ferror(f) == 0;
    return std::fclose(f) == 0 && ok;
}

} // namespace vek
