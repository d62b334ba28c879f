#include "core/reflections/FragmentStructureFactors.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/HeavyAtomData.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/FileHandle.h"
#include "core/util/Listing.h"
#include "core/util/Numbers.h"
#include "core/util/Text.h"

#include <array>
#include <cmath>
#include <vector>

namespace vek {

namespace {

struct FragmentAtom {
    float x = 0, y = 0, z = 0, b = 0, occupancy = 1;
};

// sin of whole degrees 0..449 as the program's sine table holds them.
float SineOfWholeDegrees(int degrees) { return std::sin(static_cast<float>(degrees) * 0.017453294f); }

std::string LeftJustified(std::string line) {
    BlankNonPrintable(line);
    const auto first = line.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : line.substr(first);
}

} // namespace

std::string FragmentFileName(std::string_view structureName) {
    std::string name(Trimmed(structureName.substr(0, std::min<std::size_t>(structureName.size(), 80))));
    const auto dot = name.find('.');
    const auto task = name.find("_task");
    if (task != std::string::npos && (dot == std::string::npos || task < dot)) name.resize(task);
    else if (dot != std::string::npos) name.resize(dot);
    return name + ".coor";
}

int FhFromFragment(std::string_view structureName) {
    auto& d = HeavyAtomData;
    const int species = d.IDeriv >= 1 && d.IDeriv <= kMaxDerivatives ? d.DerivSpecies(d.IDeriv) : 0;
    std::string code = species >= 1 && species <= CrystalData.nSpecies ? CrystalData.speciesSymbol(species) : "";
    code = LowerCaseCopy(Padded(code, 2).substr(0, 2));
    const std::string file = FragmentFileName(structureName);
    WriteListing(" FH from fragment: " + file);
    WriteListing(" " + code);

    int32_t status = 0;
    const int unit = FindFreeUnit();
    if (unit <= 0 || OpenUnit(unit, file, 2, 1, status) < 0) return 0;
    std::vector<FragmentAtom> atoms;
    std::string raw;
    for (int lineNumber = 1;; ++lineNumber) {
        raw.assign(80, ' ');
        if (ReadRecord(unit, raw) != 0) break;
        std::string line = Padded(LeftJustified(raw), 81);
        if (line[0] == ' ' || line[0] == '>' || line[0] == '!') continue;
        std::string word(80, ' ');
        int nLine = 0, nWord = 0;
        CleanAndSplitWord(line, nLine, word, nWord);
        if (LowerCaseCopy(word.substr(0, 2)) != code) continue;
        word = std::string(Trimmed(word));
        std::array<float, 40> reals{};
        std::array<int32_t, 40> ints{};
        int count = 0, parse = 0;
        if (nLine > 0) ParseNumbers(line, reals, ints, count, parse);
        if (parse < 0 || count < 3) {
            WriteListing(" FH from fragment: line " + std::to_string(lineNumber) + " of " + file +
                         " does not give x, y and z of atom " + word + "; the atom is left out");
            continue;
        }
        // x, y, z, B and occupancy; further numbers on the line are ignored.
        FragmentAtom a{reals[0], reals[1], reals[2], count >= 4 ? reals[3] : ReflectionCounts.WilsonB,
                       count >= 5 ? reals[4] : 1.0f};
        atoms.push_back(a);
    }
    CloseWorkUnit(unit);
    if (atoms.empty()) {
        WriteListing(" FH from fragment: no atom of the derivative's species in " + file +
                     "; Ecalc and PhiCalc are left unchanged");
        return 0;
    }

    for (FragmentAtom& a : atoms) {
        std::array<float, 11> in{}, out{};
        in[0] = a.x;
        in[1] = a.y;
        in[2] = a.z;
        in[10] = 1.0f;
        std::array<int, 10> codes{};
        SiteSymmetryList list;
        if (SpecialPositionConstraints(list, in, out, codes, std::string(4, ' '), 0, 0, 1) < 0 && out[10] > 0 &&
            out[10] < 1.0f)
            a.occupancy = out[10];
    }

    const auto& s = SymmetryData;
    const int nsym = std::max(1, s.opCount);
    const float ncent = s.latticeMultiplicity;
    const bool centro = s.centro != 0;
    const auto& ca = CrystalData.speciesA(species);
    const auto& cb = CrystalData.speciesB(species);
    const float c0 = CrystalData.speciesC(species);
    const int n = d.nrefl;
    if (static_cast<int>(d.Ecalc.size()) < n) d.Ecalc.resize(static_cast<std::size_t>(n), 0.0f);
    if (static_cast<int>(d.PhiCalc.size()) < n) d.PhiCalc.resize(static_cast<std::size_t>(n), 0);
    std::vector<std::array<float, 3>> hr(static_cast<std::size_t>(nsym));
    std::vector<float> shift(static_cast<std::size_t>(nsym));
    for (int j = 1; j <= n; ++j) {
        const int hkl[3] = {d.H(j), d.K(j), d.L(j)};
        const float rho = d.Rho(j);
        float eps = 1;
        int mult = 1;
        ReflectionEpsilon(hkl, eps, mult);
        for (int m = 1; m <= nsym; ++m) {
            const Mat3i& r = s.rot(m);
            auto& v = hr[static_cast<std::size_t>(m - 1)];
            for (int c = 1; c <= 3; ++c)
                v[static_cast<std::size_t>(c - 1)] =
                    static_cast<float>(hkl[0] * r(1, c) + hkl[1] * r(2, c) + hkl[2] * r(3, c));
            const Vec3f& t = s.trans(m);
            shift[static_cast<std::size_t>(m - 1)] = 1000.0f + hkl[0] * t(1) + hkl[1] * t(2) + hkl[2] * t(3);
        }
        float f = c0;
        for (int i = 0; i < 4; ++i) f += ca[static_cast<std::size_t>(i)] * std::exp(-cb[static_cast<std::size_t>(i)] * rho);
        double A = 0, B = 0, norm = 0;
        for (const FragmentAtom& a : atoms) {
            const float weight = ncent * f * std::exp(-a.b * rho) * a.occupancy;
            double C = 0, S = 0;
            for (int m = 0; m < nsym; ++m) {
                const auto& v = hr[static_cast<std::size_t>(m)];
                const float arg = v[0] * a.x + v[1] * a.y + v[2] * a.z + shift[static_cast<std::size_t>(m)];
                const float phi = arg - std::floor(arg);
                int index = static_cast<int>(360.0f * phi + 0.5f) + 1;
                if (index == 361) index = 1;
                S += SineOfWholeDegrees(index - 1);
                C += SineOfWholeDegrees(index - 1 + 90);
            }
            if (centro) A += 2 * C * weight;
            else {
                A += C * weight;
                B += S * weight;
            }
            norm += weight;
        }
        norm *= std::sqrt(nsym * eps);
        double modulus = 0, phase = 0;
        if (A * A + B * B > 1e-6) {
            modulus = std::sqrt(A * A + B * B);
            phase = 57.29578 * std::atan2(B, A) + 360.0;
        }
        d.Ecalc(j) = norm > 0 ? static_cast<float>(modulus / norm) : 0.0f;
        int whole = static_cast<int>(phase + 0.5) % 360;
        d.PhiCalc(j) = whole == 0 ? 360 : whole;
    }
    return static_cast<int>(atoms.size());
}

} // namespace vek
