#include "core/reflections/MtzWriting.h"

#include <ccp4/cmtzlib.h>
#include <ccp4/csymlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupRecord.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/StoredList.h"
#include "core/util/MathHelpers.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/reflections/PhaseSetMtz.h"
#include "core/util/Text.h"

namespace vek {

FreeRFlagsState FreeRFlags;

void AssignFreeRFlags(int n) {
    auto& R = Riflessi;
    auto& F = FreeRFlags;
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const int32_t key = HklKey(R.hkl(1, ii), R.hkl(2, ii), R.hkl(3, ii));
        auto it = F.byKey.find(key);
        if (it == F.byKey.end()) {
            float r = 0;
            int32_t next = 0;
            RanduStep(F.seed, next, r);
            F.seed = next;
            it = F.byKey.emplace(key, std::min(19, static_cast<int32_t>(20.0f * r))).first;
        }
        R.freeFlag(ii) = static_cast<float>(it->second);
    }
}

namespace {

struct MtzOwner {
    CMtz::MTZ* mtz = nullptr;
    ~MtzOwner() {
        if (mtz) CMtz::MtzFree(mtz);
    }
};

// The operators of the current group as the MTZ header holds them: rows
// of R with the translation in the fourth column.
int FillSymmetry(float (*rsym)[4][4]) {
    const auto& S = SymmetryData;
    const int n = std::max(1, S.generalPositionCount);
    for (int i = 0; i < n; ++i) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) rsym[i][r][c] = 0.0f;
        if (S.generalPositionCount == 0) {
            for (int r = 0; r < 4; ++r) rsym[i][r][r] = 1.0f;
            continue;
        }
        for (int r = 1; r <= 3; ++r) {
            for (int c = 1; c <= 3; ++c) rsym[i][r - 1][c - 1] = static_cast<float>(S.rot(i + 1)(r, c));
            rsym[i][r - 1][3] = S.trans(i + 1)(r);
        }
        rsym[i][3][3] = 1.0f;
    }
    return n;
}

// The groups with two origin choices; the interpreter puts a centre of
// symmetry at the origin (choice 2), which the name in the header says.
bool SecondOriginChoice() {
    static const char* const names[] = {"pnnn", "pban", "pmmn", "ccca", "fddd", "p4/n", "p42/n", "i41/a",
                                        "p4/nbm", "p4/nnc", "p4/nmm", "p4/ncc", "p42/nbc", "p42/nnm", "p42/nmc",
                                        "p42/ncm", "i41/amd", "i41/acd", "pn-3", "fd-3", "pn-3n", "pn-3m", "fd-3m",
                                        "fd-3c", "pn3", "fd3", "pn3n", "pn3m", "fd3m", "fd3c"};
    std::string s;
    for (char ch : SymmetryData.symbol)
        if (ch != ' ') s += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Full symbols of the tetragonal groups carry "1" place holders.
    if (SymmetryData.centro != 1) return false;
    for (const char* n : names)
        if (s == n) return true;
    return false;
}

} // namespace

namespace {

// One data set of columns, the program's operators in the header, rows
// from the table (row-major, labels.size() values a row; a value below
// -998 in the amplitude column marks amplitude and sigma missing).
void WriteMtzTableImpl(const std::string& name, const std::string& title, const std::string& crystalName,
                   const std::string& datasetName, const std::vector<std::string>& labels, const std::vector<std::string>& types,
                   const std::vector<float>& table, int amplitudeColumn, int& status) {
    std::remove(name.c_str());
    MtzOwner owner;
    owner.mtz = CMtz::MtzMalloc(0, nullptr);
    CMtz::MTZ* mtz = owner.mtz;
    auto fail = [&]() {
        ShowMessage("ERROR", "No MTZ file produced: " + name + " could not be written.", 5);
        std::remove(name.c_str());
        status = -1;
    };
    if (!mtz) return fail();
    mtz->refs_in_memory = 1;
    mtz->fileout = nullptr;
    CMtz::ccp4_lwtitl(mtz, title.c_str(), 0);
    float cell[6];
    for (int j = 0; j < 6; ++j) cell[j] = CrystalData.cell(j + 1);
    static float rsym[192][4][4];
    const int nsym = FillSymmetry(rsym);
    const int nsymp = std::max(1, nsym / std::max(1, SymmetryData.latticePointCount));
    std::string sym(Trimmed(SymmetryData.symbol));
    UpperCase(sym);
    char ltype[2] = {sym.empty() ? 'P' : sym[0], 0};
    char spgname[20] = {};
    std::snprintf(spgname, sizeof spgname, "%s%s", sym.c_str(), SecondOriginChoice() ? ":2" : "");
    char pgname[11] = "PGunknown";
    if (!CMtz::ccp4_lwsymm(mtz, nsym, nsymp, rsym, ltype, std::max(0, SymmetryData.spaceGroupNumber), spgname, pgname))
        return fail();
    CMtz::MTZXTAL* xtal = CMtz::MtzAddXtal(mtz, "HKL_base", "HKL_base", cell);
    CMtz::MTZSET* base = xtal ? CMtz::MtzAddDataset(mtz, xtal, "HKL_base", 0.0f) : nullptr;
    CMtz::MTZXTAL* xtal2 = CMtz::MtzAddXtal(mtz, crystalName.empty() ? "VEK" : crystalName.c_str(), "Vek", cell);
    CMtz::MTZSET* set = xtal2 ? CMtz::MtzAddDataset(mtz, xtal2, datasetName.c_str(), CrystalData.wavelength) : nullptr;
    if (!base || !set) return fail();
    const std::size_t nc = labels.size();
    std::vector<CMtz::MTZCOL*> cols;
    for (std::size_t c = 0; c < nc; ++c) {
        CMtz::MTZCOL* col = CMtz::MtzAddColumn(mtz, c < 3 ? base : set, labels[c].c_str(), types[c].c_str());
        if (!col) return fail();
        cols.push_back(col);
    }
    // The missing-value marker: the text "NAN" stands for a not-a-number.
    const float missing = std::strncmp(mtz->mnf.amnf, "NAN", 3) == 0 ? std::numeric_limits<float>::quiet_NaN() : mtz->mnf.fmnf;
    const std::size_t rows = nc > 0 ? table.size() / nc : 0;
    std::vector<float> row(nc);
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t c = 0; c < nc; ++c) row[c] = table[i * nc + c];
        if (amplitudeColumn >= 0 && row[static_cast<std::size_t>(amplitudeColumn)] <= -998.0f) {
            row[static_cast<std::size_t>(amplitudeColumn)] = missing;
            row[static_cast<std::size_t>(amplitudeColumn) + 1] = missing;
        }
        if (!CMtz::ccp4_lwrefl(mtz, row.data(), cols.data(), static_cast<int>(nc), static_cast<int>(i) + 1)) return fail();
    }
    if (!CMtz::MtzPut(mtz, name.c_str())) return fail();
}

std::string CrystalNameOf(const std::string& stem) {
    std::string crystal = std::string(Trimmed(stem));
    const auto slash = crystal.find_last_of('/');
    if (slash != std::string::npos) crystal = crystal.substr(slash + 1);
    crystal = crystal.substr(0, 20);
    UpperCase(crystal);
    return crystal;
}

} // namespace

void WriteStartMtz(const std::string& stem, int expand, int& status, std::string* writtenName) {
    status = 0;
    auto& R = Riflessi;
    const int n = ReflectionStoreSize.nreflDim;
    // Flags from the reflection file are kept; the others are drawn once.
    AssignFreeRFlags(n);
    const std::string name = std::string(Trimmed(stem)) + "_start.mtz";
    if (writtenName) *writtenName = name;
    std::vector<float> table;
    table.reserve(static_cast<std::size_t>(n) * 6);
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        if (expand == 0) {
            table.insert(table.end(), {static_cast<float>(R.hkl(1, ii)), static_cast<float>(R.hkl(2, ii)), static_cast<float>(R.hkl(3, ii)),
                                       R.fObs(ii), R.sigmaF(ii), R.freeFlag(ii)});
            continue;
        }
        // One row per distinct equivalent, as the operators give it.
        for (const Equivalent& e : ReflectionEquivalents(R.hkl(1, ii), R.hkl(2, ii), R.hkl(3, ii), 0, false, false))
            table.insert(table.end(), {static_cast<float>(e.h), static_cast<float>(e.k), static_cast<float>(e.l), R.fObs(ii),
                                       R.sigmaF(ii), R.freeFlag(ii)});
    }
    WriteMtzTableImpl(name, "Vek work file of the measured data", CrystalNameOf(stem), "", {"H", "K", "L", "F", "SIGF", "FreeR_flag"},
                  {"H", "H", "H", "F", "Q", "I"}, table, -1, status);
}

void WriteFcalcPhasesMtz(const std::string& fileName, const std::string& stem, const std::string& jobName, int print, int& status) {
    status = 0;
    auto& R = Riflessi;
    const int n = ReflectionCounts.nrefl;
    AssignFreeRFlags(n);
    std::vector<float> table;
    table.reserve(static_cast<std::size_t>(n) * 13);
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        float fom = R.phaseWeight(ii), a = 0, b = 0, c = 0, d = 0;
        const float phase = static_cast<float>(R.phaseCurrent(ii));
        HLCoefficientsFromFom(R.phaseCode(ii) == 1 ? 1 : 0, fom, phase, a, b, c, d);
        table.insert(table.end(), {static_cast<float>(R.hkl(1, ii)), static_cast<float>(R.hkl(2, ii)), static_cast<float>(R.hkl(3, ii)),
                                   R.fObs(ii), R.sigmaF(ii), R.freeFlag(ii), R.fCalc(ii), phase, R.phaseWeight(ii), a, b, c, d});
    }
    const std::string dataset = (std::string(Trimmed(jobName)) + ": Ab Initio").substr(0, 20);
    WriteMtzTableImpl(fileName, jobName, CrystalNameOf(stem), dataset,
                  {"H", "K", "L", "F", "SIGF", "FreeR_flag", "FC", "PHIC", "FOM", "HLA", "HLB", "HLC", "HLD"},
                  {"H", "H", "H", "F", "Q", "I", "F", "P", "W", "A", "A", "A", "A"}, table, 3, status);
    if (status == 0 && print > 0) {
        WriteListing("");
        WriteListing(" " + std::string(78, '+'));
        WriteListing(" Fcalc, phases and and weights stored (MTZ format) in file:");
        WriteListing("   " + fileName);
        WriteListing("");
    }
}

void MapRowsToAsymmetricUnit(std::vector<float>& table, std::size_t nc, const std::vector<std::size_t>& phaseColumns) {
    if (nc < 3 || table.empty()) return;
    static float rsym[192][4][4];
    const int nsym = FillSymmetry(rsym);
    std::vector<CSym::ccp4_symop> ops(static_cast<std::size_t>(nsym));
    for (int i = 0; i < nsym; ++i)
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) ops[static_cast<std::size_t>(i)].rot[r][c] = rsym[i][r][c];
            ops[static_cast<std::size_t>(i)].trn[r] = rsym[i][r][3];
        }
    // The library finds its symmetry table through SYMINFO.
    if (const char* env = std::getenv("SYMINFO"); !env || !*env) setenv("SYMINFO", SymInfoFile().c_str(), 0);
    CSym::CCP4SPG* sp = CSym::ccp4_spgrp_reverse_lookup(nsym, ops.data());
    if (!sp) {
        WriteListing(" The space group of the operators is not known to the MTZ library: indices written as stored.");
        return;
    }
    const std::size_t rows = table.size() / nc;
    for (std::size_t i = 0; i < rows; ++i) {
        float* row = &table[i * nc];
        const int h = static_cast<int>(std::lround(row[0])), k = static_cast<int>(std::lround(row[1])),
                  l = static_cast<int>(std::lround(row[2]));
        int h2 = h, k2 = k, l2 = l;
        if (CSym::ccp4spg_put_in_asu(sp, h, k, l, &h2, &k2, &l2) == 0) continue;
        if (h2 == h && k2 == k && l2 == l) continue;
        // The operator of the group that carries h to the mapped indices.
        int sign = 0;
        float shift = 0.0f;
        for (int op = 0; op < nsym && sign != 1; ++op) {
            int t[3];
            for (int c = 0; c < 3; ++c)
                t[c] = static_cast<int>(std::lround(h * rsym[op][0][c] + k * rsym[op][1][c] + l * rsym[op][2][c]));
            const int s = t[0] == h2 && t[1] == k2 && t[2] == l2 ? 1 : t[0] == -h2 && t[1] == -k2 && t[2] == -l2 ? -1 : 0;
            if (s == 0 || (sign == -1 && s == -1)) continue;
            sign = s;
            shift = 360.0f * (static_cast<float>(h) * rsym[op][0][3] + static_cast<float>(k) * rsym[op][1][3] +
                              static_cast<float>(l) * rsym[op][2][3]);
        }
        if (sign == 0) continue; // not an equivalent by these operators: keep the row as it is
        row[0] = static_cast<float>(h2);
        row[1] = static_cast<float>(k2);
        row[2] = static_cast<float>(l2);
        for (std::size_t c : phaseColumns) {
            if (c >= nc || row[c] == 0.0f) continue;
            float phi = std::fmod(static_cast<float>(sign) * (row[c] - shift), 360.0f);
            if (phi < 0.0f) phi += 360.0f;
            phi = std::round(phi * 1000.0f) / 1000.0f;
            if (phi == 0.0f || phi >= 360.0f) phi = 360.0f;
            row[c] = phi;
        }
    }
    CSym::ccp4spg_free(&sp);
}

void FillHLCoefficients(std::vector<float>& table, std::size_t nc, const std::vector<PhaseSetColumns>& sets) {
    if (nc == 0) return;
    const std::size_t rows = table.size() / nc;
    for (std::size_t i = 1; i <= rows; ++i) {
        float* row = &table[(i - 1) * nc];
        const int acentric = Riflessi.phaseCode(i) == 1 ? 1 : 0;
        for (const PhaseSetColumns& s : sets) {
            float fom = row[s.weight], a = 0, b = 0, c = 0, d = 0;
            HLCoefficientsFromFom(acentric, fom, row[s.phase], a, b, c, d);
            row[s.weight] = fom;
            row[s.hl] = a;
            row[s.hl + 1] = b;
            row[s.hl + 2] = c;
            row[s.hl + 3] = d;
        }
    }
}

void WriteMtzTable(const std::string& name, const std::string& title, const std::string& crystalName,
                   const std::string& datasetName, const std::vector<std::string>& labels, const std::vector<std::string>& types,
                   const std::vector<float>& table, int amplitudeColumn, int& status) {
    status = 0;
    WriteMtzTableImpl(name, title, crystalName, datasetName, labels, types, table, amplitudeColumn, status);
}

void GetLibrarySymmetry(std::string& name, int& number, int& nsymp, int& nsym, std::vector<std::array<float, 16>>& ops, char& lattice) {
    static float rsym[192][4][4];
    nsym = FillSymmetry(rsym);
    nsymp = std::max(1, nsym / std::max(1, SymmetryData.latticePointCount));
    std::string sym(Trimmed(SymmetryData.symbol));
    UpperCase(sym);
    lattice = sym.empty() ? 'P' : sym[0];
    name = sym + (SecondOriginChoice() ? ":2" : "");
    number = std::max(0, SymmetryData.spaceGroupNumber);
    ops.assign(static_cast<std::size_t>(nsym), {});
    for (int i = 0; i < nsym; ++i)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) ops[static_cast<std::size_t>(i)][static_cast<std::size_t>(r * 4 + c)] = rsym[i][r][c];
}

} // namespace vek
