// Special-position cards and the default directive lines.
#include "core/refine/DefaultDirectives.h"

#include "core/refine/ModelAtoms.h"
#include "core/refine/DirectiveWriter.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/refine/RefineState.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vek {

LsqDefaultsInputBlock LsqDefaultsInput;

namespace {

using Z = std::size_t;

const char* const kDirectiveKeywords[21] = {"diag", "full", "bloc", "plus", "fix ", "fact", "equi",
                                            "ride", "end ", "fixe", "dist", "angl", "tors", "plan",
                                            "sum ", "cont", "limi", "grou", "rota", "site", "diso"};

std::string TermName(int p) {
    static const char* const names[6] = {"11", "22", "33", "23", "13", "12"};
    return p >= 4 && p <= 9 ? names[p - 4] : std::to_string(p);
}

int Sign(int v) { return v < 0 ? -1 : 1; }

} // namespace

int32_t DirectiveKeywordCode(const std::string& line) {
    std::string w = LowerCaseCopy(Padded(std::string_view(line).substr(0, std::min<Z>(line.size(), 4)), 4));
    const Z lead = w.find_first_not_of(' ');
    if (lead == std::string::npos) return 0;
    w = Padded(w.substr(lead), 4);
    for (int k = 0; k < 21; ++k) {
        const std::string e(Trimmed(kDirectiveKeywords[k]));
        if (w.compare(0, e.size(), e) == 0) return k + 1;
    }
    return 0;
}

void WriteSpecialPositionCards(int32_t atom, int32_t mode, std::array<int, 10>& codes, bool anisotropic,
                               const std::array<int32_t, 3>& refined, std::vector<std::string>& cards,
                               int32_t& cardCount, int32_t& status) {
    status = 0;
    std::string label(Trimmed(Atomi.AtLabel.Get(static_cast<Z>(atom))));
    const Z lead = label.find_first_not_of(' ');
    label = lead == std::string::npos ? std::string() : label.substr(lead);
    Atomi.AtLabel.Set(static_cast<Z>(atom), label);
    auto card = [&](const char* key, const std::string& args) {
        cards.push_back(Padded(Padded(key, 5) + label + " " + args, 80));
        ++cardCount;
    };
    static const char* const coord[3] = {"x", "y", "z"};
    int factor[3] = {1, 1, 1}, reduced[3] = {1, 2, 3};
    bool fixed[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        reduced[i] = i + 1;
        if (mode == 1 && refined[static_cast<Z>(i)] == 0) continue;
        const int c = codes[static_cast<Z>(i)];
        if (c == 0) {
            fixed[i] = true;
            continue;
        }
        const int s = Sign(c);
        factor[i] = s;
        reduced[i] = std::abs(c);
        if (std::abs(c) > 10) {
            factor[i] = s * (std::abs(c) / 10);
            reduced[i] = std::abs(c) % 10;
        }
    }
    const int e = 1 + (fixed[0] ? 1 : 0) + (fixed[1] ? 3 : 0) + (fixed[2] ? 5 : 0);
    int g = 1;
    if (!fixed[0] && reduced[0] != 1) g += 2 * reduced[0];
    if (!fixed[1] && reduced[1] != 2) g += 2 * reduced[1] + 2;
    if (!fixed[2] && reduced[2] != 3) g += 2 * reduced[2] + 4;
    if (g == 11) g = 10;
    switch (e) {
    case 2: card("fix", "x"); break;
    case 4: card("fix", "y"); break;
    case 5: card("fix", "x y"); break;
    case 6: card("fix", "z"); break;
    case 7: card("fix", "x z"); break;
    case 9: card("fix", "y z"); break;
    case 10: card("fix", "x y z"); break;
    default: break;
    }
    int equis = 0;
    if (g == 5) card("equi", "x y"), ++equis;
    else if (g == 7) card("equi", "x z"), ++equis;
    else if (g == 9) card("equi", "y z"), ++equis;
    else if (g >= 10) {
        card("equi", "x y");
        card("equi", "x z");
        equis = 2;
    }
    if (equis > 0)
        for (int i = 0; i < 3; ++i)
            if (factor[i] != 1) card("fact", std::string(coord[i]) + " " + std::to_string(factor[i]));
    if (!anisotropic) return;

    auto code = [&](int p) -> int& { return codes[static_cast<Z>(p - 1)]; };
    if (std::abs(code(7)) == 7 && std::abs(code(8)) == 7 && std::abs(code(9)) == 7) {
        const int s = Sign(code(9));
        code(7) = 9 * Sign(code(7)) * s;
        code(8) = 9 * Sign(code(8)) * s;
        code(9) = 9;
    }
    bool free[10] = {};
    for (int p = 4; p <= 9; ++p) {
        free[p] = code(p) != 0;
        if (!free[p]) card("fix", TermName(p));
    }
    bool wrote = false, needFactor = false;
    for (int p = 4; p <= 9; ++p) {
        const int c = code(p);
        if (!free[p] || std::abs(c) == p) continue;
        if (std::abs(c) >= 10 || c < 0) needFactor = true;
        const int k = std::abs(c) >= 10 ? std::abs(c) % 10 : std::abs(c);
        if (k != p) {
            card("equi", TermName(k) + "  " + TermName(p));
            wrote = true;
        }
    }
    if (!wrote || !needFactor) return;
    for (int p = 4; p <= 9; ++p) {
        const int c = code(p);
        if (!free[p] || std::abs(c) == p) continue;
        int f = 1;
        if (c < 0) f = std::abs(c) <= 10 ? -1 : -(std::abs(c) / 10);
        else if (std::abs(c) > 10) f = std::abs(c) / 10;
        if (f != 1) card("fact", TermName(p) + " " + std::to_string(f));
    }
}

void BuildDefaultLsqDirectives(int32_t matrixMode, int32_t& status) {
    status = 0;
    CrystalDataBlock& cd = CrystalData;
    const int n = ModelAtomCount();
    const int nSpecies = std::clamp(cd.nSpecies, 0, static_cast<int>(kMaxSpecies));
    auto speciesOf = [](int i) { return std::abs(Atomi.AtCode(static_cast<Z>(i))) / 10000; };
    auto carried = [&](int s) {
        for (int i = 1; i <= n; ++i)
            if (speciesOf(i) == s) return true;
        return false;
    };
    // Parent species of riding hydrogens: boron, carbon, nitrogen, oxygen.
    int parent[4] = {0, 0, 0, 0};
    bool hydrogen = false;
    if (ReflectionCounts.RadiationKind != 1) {
        static const char* const names[4] = {"b   ", "c   ", "n   ", "o   "};
        for (int s = 1; s <= nSpecies; ++s) {
            std::string& sym = cd.speciesSymbol(static_cast<Z>(s));
            LowerCase(sym);
            for (int k = 0; k < 4; ++k)
                if (Padded(sym, 4) == names[k]) parent[k] = s;
        }
        for (int& s : parent)
            if (s != 0 && !carried(s)) s = 0;
        for (int i = 1; i <= n && !hydrogen; ++i) {
            const int s = speciesOf(i);
            hydrogen = s >= 1 && s <= nSpecies && cd.speciesZ(static_cast<Z>(s)) == 1;
        }
    }

    std::vector<std::string> lines;
    auto add = [&](const std::string& text) { lines.push_back(Padded(text, 80)); };
    add(matrixMode == 1 ? "diag" : "full");

    AtomiSet& A = Atomi;
    for (int i = 1; i <= n; ++i) {
        const Z iz = static_cast<Z>(i);
        const bool aniso = A.AtThermalKind.allocated() && A.AtThermalKind(iz) == 1;
        std::array<float, 11> in{}, out{};
        in[0] = A.AtPosition(1, iz);
        in[1] = A.AtPosition(2, iz);
        in[2] = A.AtPosition(3, iz);
        in[10] = 1.0f;
        std::array<int, 10> codes{};
        SiteSymmetryList list;
        const int s = speciesOf(i);
        const std::string symbol =
            s >= 1 && s <= nSpecies ? cd.speciesSymbol(static_cast<Z>(s)) : (nSpecies >= 1 ? cd.speciesSymbol(1) : std::string(4, ' '));
        SpecialPositionConstraints(list, in, out, codes, symbol, i, 0, 2);
        const int order = std::max(codes[9], 1);
        int32_t cards = 0, st = 0;
        WriteSpecialPositionCards(i, 0, codes, aniso, {1, 1, 1}, lines, cards, st);
        for (int a = 1; a <= 3; ++a) A.AtPosition(static_cast<Z>(a), iz) = out[static_cast<Z>(a - 1)];
        if (aniso && A.AtAniso.allocated()) {
            // The shared arrays keep 11 12 13 22 23 33 with doubled cross
            // terms; the codes run U11 U22 U33 U23 U13 U12 and relate the
            // stored terms as they stand (their factors are whole numbers
            // only there: on a threefold axis b12 = b11 while U12 = U11/2).
            static const int kStored[6] = {1, 4, 6, 5, 3, 2};
            static const float kScale[6] = {1, 1, 1, 1, 1, 1};
            float u[10] = {};
            for (int t = 0; t < 6; ++t) u[t + 4] = A.AtAniso(static_cast<Z>(kStored[t]), iz) / kScale[t];
            float v[10] = {};
            for (int p = 4; p <= 9; ++p) {
                const int c = codes[static_cast<Z>(p - 1)];
                const int k = std::abs(c) > 10 ? std::abs(c) % 10 : std::abs(c);
                const int f = std::abs(c) > 10 ? std::abs(c) / 10 : 1;
                v[p] = c == 0 || k < 4 || k > 9 ? 0.0f : static_cast<float>(Sign(c) * f) * u[k];
            }
            for (int t = 0; t < 6; ++t) A.AtAniso(static_cast<Z>(kStored[t]), iz) = v[t + 4] * kScale[t];
        }
        if (A.AtOccupancy.allocated() && A.AtOccupancy(iz) >= 0.98f) A.AtOccupancy(iz) = 1.0f / static_cast<float>(order);
    }

    const int polar = SymmetryData.polarCode;
    if (polar > 0) {
        const int digits[3] = {polar / 100, (polar % 100) / 10, polar % 10};
        static const char* const axis[3] = {"x", "y", "z"};
        for (int a = 0; a < 3; ++a)
            if (digits[a] != 0) add(std::string("sum ") + " 0.00001  " + axis[a]);
    }
    const int origin = LsqDefaultsInput.OriginAxisCode;
    if (origin >= 1 && origin <= 3) add(std::string("fix ") + "xyz"[origin - 1]);
    if (hydrogen) {
        static const char* const ride[4] = {"ride  b h", "ride  c h", "ride  n h", "ride  o h"};
        for (int k = 0; k < 4; ++k)
            if (parent[k] != 0) add(ride[k]);
        add("fix h b[iso]");
    }
    add("end");

    StoreDirectiveLines(lines);
    RefinementListsBlock& rl = RefinementLists;
    rl.DirectiveCountSaved = rl.DirectiveCount;
}

} // namespace vek
