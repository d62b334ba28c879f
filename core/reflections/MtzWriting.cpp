#include "core/reflections/MtzWriting.h"

#include <ccp4/cmtzlib.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/MathHelpers.h"
#include "core/util/Messages.h"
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

void WriteStartMtz(const std::string& stem, int /*expand*/, int& status, std::string* writtenName) {
    status = 0;
    auto& R = Riflessi;
    const int n = ReflectionStoreSize.nreflDim;
    // Flags from the reflection file are kept; the others are drawn once.
    AssignFreeRFlags(n);
    const std::string name = std::string(Trimmed(stem)) + "_start.mtz";
    if (writtenName) *writtenName = name;
    std::string crystal = std::string(Trimmed(stem)).substr(0, 20);
    const auto slash = crystal.find_last_of('/');
    if (slash != std::string::npos) crystal = crystal.substr(slash + 1);
    UpperCase(crystal);
    std::remove(name.c_str());
    MtzOwner owner;
    owner.mtz = CMtz::MtzMalloc(0, nullptr);
    CMtz::MTZ* mtz = owner.mtz;
    auto fail = [&]() {
        ShowMessage("ERROR", "No MTZ file produced: " + name + " could not be written.", 5);
        status = -1;
    };
    if (!mtz) return fail();
    mtz->refs_in_memory = 1;
    mtz->fileout = nullptr;
    CMtz::ccp4_lwtitl(mtz, "Vek work file of the measured data", 0);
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
    CMtz::MTZXTAL* xtal2 = CMtz::MtzAddXtal(mtz, crystal.empty() ? "VEK" : crystal.c_str(), "Vek", cell);
    CMtz::MTZSET* set = xtal2 ? CMtz::MtzAddDataset(mtz, xtal2, "", CrystalData.wavelength) : nullptr;
    if (!base || !set) return fail();
    CMtz::MTZCOL* cols[6] = {CMtz::MtzAddColumn(mtz, base, "H", "H"), CMtz::MtzAddColumn(mtz, base, "K", "H"),
                             CMtz::MtzAddColumn(mtz, base, "L", "H"), CMtz::MtzAddColumn(mtz, set, "F", "F"),
                             CMtz::MtzAddColumn(mtz, set, "SIGF", "Q"), CMtz::MtzAddColumn(mtz, set, "FreeR_flag", "I")};
    for (auto* c : cols)
        if (!c) return fail();
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const float row[6] = {static_cast<float>(R.hkl(1, ii)), static_cast<float>(R.hkl(2, ii)), static_cast<float>(R.hkl(3, ii)),
                              R.fObs(ii), R.sigmaF(ii), R.freeFlag(ii)};
        if (!CMtz::ccp4_lwrefl(mtz, row, cols, 6, i)) return fail();
    }
    if (!CMtz::MtzPut(mtz, name.c_str())) return fail();
}

} // namespace vek
