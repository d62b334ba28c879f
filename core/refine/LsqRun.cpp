#include "core/refine/LsqRun.h"
#include "core/refine/LsqAgreement.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/RiflessiNew.h"
#include "core/refine/BondedNeighbours.h"
#include "core/reflections/CellContent.h"
#include "core/crystal/SymbolFromOperators.h"
#include "core/crystal/UnitCell.h"
#include "core/refine/RefinementInfo.h"
#include "core/refine/DefaultDirectives.h"
#include "core/refine/DirectiveWriter.h"
#include "core/refine/LsqDialog.h"
#include "core/refine/LsqDirectives.h"
#include "core/refine/ReflectionLimits.h"
#include "core/refine/RefineState.h"
#include "core/refine/RestraintTerms.h"
#include "core/refine/SetupListings.h"
#include "core/refine/SiteSharing.h"
#include "core/refine/UserFixes.h"
#include "core/refine/Restraints.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"
#include "core/util/Timers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <sstream>

namespace vek {

LsqRunBlock LsqRun;

namespace {

using Z = std::size_t;

const char* const kSchemeTexts[18] = {
    "W=Sc*Fo/P(1) if Fo >= P(1); W=Sc*P(1)/Fo otherwise",
    "W=Sc/(P(1)+P(2)*Fo+P(3)*Fo^2)",
    "W=Sc*(Sin(Theta)/Lambda)^P(1)",
    "W=Sc*(Lambda/Sin(Theta))^P(1)",
    "W=Sc/(Sigma(Fo))^2",
    "W=Sc",
    "W=Sc/(1.+((Fo-P(2))/P(1))^2",
    "W=Sc if Fo<=P(1); W=Sc*P(1)/Fo if Fo>P(1)",
    "W=Sc*Sigma(Fo)",
    "W=Sc/Sigma(Fo)",
    "W=Sc*(Sin(theta)/Lambda)^P(4)/(P(1)+P(2)*Fo+P(3)*Fo^2)",
    "W=Sc/(P(1)*Sigma(Fo))^2+P(2)*Fo+P(3)*Fo^2)",
    "W=Sc/(P(1)+P(2)*Fo+P(3)*Fo^2+P(4)*(Sin(Th)/L))",
    "W=Sc/(P(1)+P(2)*Fo+P(3)*Fo^2)",
    "W=Sc/(P(1)+P(2)*(Sin(Th)/L)+P(3)*(Sin(Th)/L)^2)",
    "W=Sc/(SUM(aj*Tj(F))j=1,n",
    "W=Sc*(Sin(Th)/L)^P(3)/(P(1)*Sigma(Fo))^2+P(2)*Fo^2)",
    "W=Sc/((P(1)+P(2)*Fo+P(3)*Fo^2+P(4)*(Sin(Th)/L)^P(5))*(Sigma(Fo))^2)"};
const int kSchemeParCount[18] = {1, 3, 1, 1, 0, 0, 2, 1, 0, 0, 4, 3, 4, 3, 3, 5, 3, 5};

const char* const kQuantity[3] = {"", " Fo   ", " Fo**2"};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The text without leading and trailing blanks.
std::string Stripped(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(Trimmed(s.substr(first)));
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    std::string t;
    while (in >> t) w.push_back(t);
    return w;
}

void ErrorBox(const std::string& title, const std::string& text) {
    MessageText = text;
    ShowMessage(title, text, 8);
}

// The Fo limits of the stored data (the working limits of the weighting
// defaults): Fo or Fo^2, and sin(theta)/lambda.
struct DataRange {
    float flo = 0, fhi = 1, slo = 0, shi = 1;
};

DataRange StoredRange(int refineOn) {
    DataRange r;
    const auto& N = RiflessiNew;
    const int n = std::min<int64_t>(ReflectionCounts.NStored, N.Capacity());
    bool first = true;
    for (int i = 1; i <= n; ++i) {
        const Z ii = static_cast<Z>(i);
        if (N.RnReflTag(ii) < 0) continue;
        float f = N.RnFObs(ii);
        if (refineOn == 2) f *= f;
        const float s = std::sqrt(std::max(0.0f, N.RnS2(ii)));
        if (first) {
            r.flo = r.fhi = f;
            r.slo = r.shi = s;
            first = false;
        }
        r.flo = std::min(r.flo, f);
        r.fhi = std::max(r.fhi, f);
        r.slo = std::min(r.slo, s);
        r.shi = std::max(r.shi, s);
    }
    if (r.fhi <= 0) r.fhi = 1;
    if (r.shi <= 0) r.shi = 1;
    return r;
}

} // namespace

std::string WeightingSchemeText(int scheme) { return scheme >= 1 && scheme <= 18 ? kSchemeTexts[scheme - 1] : std::string(); }

float ComputeWeight(float f, float g, float sigma, float s, int& nBad) {
    const auto& W = Weighting;
    const int n = W.nWeight;
    if (n < 1 || n > 18) {
        ++nBad;
        return 1.0f;
    }
    const int np = W.WeightParCount;
    auto P = [&](int i) { return i >= 1 && static_cast<Z>(i) <= W.WeightPar.size() ? W.WeightPar(static_cast<Z>(i)) : 0.0f; };
    const float sc = n == 16 ? P(np + 2) : P(np + 1);
    const float ss = std::max(s, 1e-6f);
    float c = 1;
    switch (n) {
    case 1: c = f <= P(1) ? P(1) / std::max(f, 1e-6f) : f / P(1); break;
    case 2: case 14: c = P(1) + P(2) * f + P(3) * f * f; break;
    case 3: c = 1.0f / std::pow(ss, P(1)); break;
    case 4: c = std::pow(ss, P(1)); break;
    case 5: c = sigma * sigma; break;
    case 6: c = 1; break;
    case 7: c = 1 + ((f - P(2)) / P(1)) * ((f - P(2)) / P(1)); break;
    case 8: c = f > P(1) ? f / P(1) : 1; break;
    case 9: c = sigma > 0 ? 1 / sigma : 0; break;
    case 10: c = sigma; break;
    case 11: c = (P(1) + P(2) * f + P(3) * f * f) / std::pow(ss, P(4)); break;
    case 12: {
        const float q = (f + 2 * g) / 3;
        c = P(1) * sigma * sigma + P(2) * q + P(3) * q * q;
        break;
    }
    case 13: c = P(1) + P(2) * f + P(3) * f * f + P(4) * s; break;
    case 15: c = P(1) + P(2) / ss + P(3) / (ss * ss); break;
    case 16: {
        const float x = 2 * f * P(np + 1) - 1;
        float t0 = 1, t1 = x, sum = 0;
        for (int j = 1; j <= np; ++j) {
            const float t = j == 1 ? t0 : (j == 2 ? t1 : 0);
            if (j >= 3) {
                const float t2 = 2 * x * t1 - t0;
                t0 = t1;
                t1 = t2;
                sum += P(j) * t2;
            } else {
                sum += P(j) * t;
            }
        }
        c = sum;
        break;
    }
    case 17: c = (P(1) * sigma * sigma + P(2) * f * f) / std::pow(ss, P(3)); break;
    case 18: c = (P(1) + P(2) * f + P(3) * f * f + P(4) * std::pow(ss, P(5))) * sigma * sigma; break;
    default: break;
    }
    c = sc != 0 ? c / sc : c;
    if (!(c > 0)) {
        ++nBad;
        c = c < -0.01f ? -c : 0.01f;
    }
    return std::sqrt(1.0f / c);
}

namespace {

// The default parameters of every scheme for the stored data (Fo or Fo**2
// as RefineOn says).
void FillSchemeDefaults() {
    auto& W = Weighting;
    if (W.SchemeParCount.size() < 18) W.Reset();
    const DataRange r = StoredRange(W.RefineOn == 2 ? 2 : 1);
    const float flo = r.flo, fhi = r.fhi;
    const float defaults[18][6] = {{4 * flo},
                                   {2 * flo, 1, 2 / fhi},
                                   {1},
                                   {1},
                                   {},
                                   {},
                                   {fhi, flo},
                                   {4 * flo},
                                   {},
                                   {},
                                   {2 * flo, 1, 2 / fhi, 1},
                                   {1, 2 * flo, 2 / fhi},
                                   {2 * flo, 1, 2 / fhi, 1},
                                   {2 * flo, 1, 2 / fhi},
                                   {r.slo, 1, 1 / r.shi},
                                   {1, 1, 1, 1, 1, 1 / fhi},
                                   {1, 2 / fhi, 1},
                                   {2 * flo, 1, 2 / fhi, 1, 1}};
    for (int s = 1; s <= 18; ++s) {
        const int n = kSchemeParCount[s - 1];
        W.SchemeParCount(static_cast<Z>(s)) = n;
        const int values = s == 16 ? n + 1 : n;
        for (int p = 1; p <= values; ++p) W.SchemeParams(static_cast<Z>(s), static_cast<Z>(p)) = defaults[s - 1][p - 1];
        W.SchemeParams(static_cast<Z>(s), static_cast<Z>(values + 1)) = 1.0f;
    }
}

} // namespace

void LoadWeightingScheme(int s) {
    auto& W = Weighting;
    if (s < 1 || s > 18) return;
    W.nWeight = s;
    W.WeightParCount = kSchemeParCount[s - 1];
    const int values = (s == 16 ? W.WeightParCount + 1 : W.WeightParCount) + 1;
    W.WeightPar.assign(WeightingBlock::ParameterSlots, 0.0f);
    for (int p = 1; p <= values; ++p) W.WeightPar(static_cast<Z>(p)) = W.SchemeParams(static_cast<Z>(s), static_cast<Z>(p));
}

void ResetWeightingDefaults() {
    FillSchemeDefaults();
    LoadWeightingScheme(Weighting.nWeight);
}

bool SelectWeightingScheme(int requested) {
    auto& W = Weighting;
    if (requested < 0 || requested > 18) {
        ErrorBox("ERROR", " Weighting scheme not allowed: " + std::to_string(requested) + " (schemes 1 to 18)");
        return false;
    }
    FillSchemeDefaults();
    auto load = [](int s) { LoadWeightingScheme(s); };
    if (W.WeightsInitialised == 1 && W.nWeight >= 1 && W.nWeight <= 18) {
        const int values = (W.nWeight == 16 ? W.WeightParCount + 1 : W.WeightParCount) + 1;
        for (int p = 1; p <= values; ++p)
            W.SchemeParams(static_cast<Z>(W.nWeight), static_cast<Z>(p)) = W.WeightPar(static_cast<Z>(p));
    } else {
        W.RefineOn = 1;
        load(6);
    }
    if (requested != 0 && requested != W.nWeight) load(requested);
    W.WeightsInitialised = 1;
    LsqRun.RefineOnRun = W.RefineOn == 2 ? 2 : 1;
    return true;
}

void PrintWeightingScheme() {
    const auto& W = Weighting;
    if (W.nWeight < 1 || W.nWeight > 18) {
        WriteListing("");
        WriteListing(" Warning!: No Weighting scheme provided!");
        return;
    }
    const int on = W.RefineOn == 2 ? 2 : 1;
    WriteListing("");
    WriteListing(" Weighting scheme no. " + FormatI(W.nWeight, 3) + " on" + kQuantity[on]);
    WriteListing(" " + WeightingSchemeText(W.nWeight));
    const int n = W.WeightParCount;
    WriteListing(" Parameter(s) provided" + FormatI(n, 3));
    const int scPos = n == 0 ? 1 : (W.nWeight == 16 ? n + 2 : n + 1);
    WriteListing(" Sc factor:" + FormatF(W.WeightPar(static_cast<Z>(scPos)), 10, 4));
    if (n > 0) {
        std::string head(6, ' ');
        for (int p = 1; p <= 6; ++p) head += "p(" + std::to_string(p) + ")" + std::string(8, ' ');
        WriteListing(head);
        std::string vals = " ";
        const int values = W.nWeight == 16 ? n + 1 : n;
        for (int p = 1; p <= values; ++p) vals += FormatF(W.WeightPar(static_cast<Z>(p)), 12, 5);
        WriteListing(vals);
    }
    WriteListing(" ");
}

// ---- the refinement map ------------------------------------------------------


namespace {

// Columns named by a directive word; empty when the word names none. The
// words kept from earlier lines (xyz, u11/b11, b[ij], uij, aniso, all, biso)
// come first; then the parameter-name table: a word equal to an entry takes
// it, else the first entry that is a prefix of the word ("b[iso]" takes
// b[is, "occ7" occ). The names of the rigid-group angles and the site
// species beyond the occupancy (tau, thet, phi, psi, alph, alp1-alp4)
// select no column of an atom.
std::vector<int> ColumnsOfWord(const std::string& w) {
    if (w == "xyz") return {SfX, SfY, SfZ};
    if (w == "b[iso]" || w == "biso") return {SfB};
    if (w == "u11" || w == "b11") return {SfB11};
    if (w == "u12" || w == "b12") return {SfB12};
    if (w == "u13" || w == "b13") return {SfB13};
    if (w == "u22" || w == "b22") return {SfB22};
    if (w == "u23" || w == "b23") return {SfB23};
    if (w == "u33" || w == "b33") return {SfB33};
    if (w == "b[ij]" || w == "uij" || w == "aniso") return {SfB11, SfB12, SfB13, SfB22, SfB23, SfB33};
    if (w == "all") return {SfX, SfY, SfZ, SfB, SfB11, SfB12, SfB13, SfB22, SfB23, SfB33};
    const int entry = ParameterNameIndex(w);
    if (entry >= 1 && entry <= 15) return {entry - 1};
    if (entry == 25) return {SfX, SfY, SfZ};
    if (entry == 26) return {SfB11, SfB12, SfB13, SfB22, SfB23, SfB33};
    if (entry == 27) return {SfB11, SfB22, SfB33};
    return {};
}

// A parameter name that selects no column of an atom in this model (the
// rigid-group angles and tau).
bool NoColumnParameter(const std::string& w) {
    const int entry = ParameterNameIndex(w);
    return entry >= 16 && entry <= 24;
}

// The atoms (from 0) a selection names, from word k up to the first word
// that is a parameter or overall word: labels, species symbols, "first",
// "last", "all" and ranges "a until b" ("a until" alone runs to the last
// atom; a range whose end is not found later runs to the last atom). next
// is the first word not taken; false with the word that names no atom.
bool SelectionOf(const std::vector<std::string>& w, std::size_t k, const LsqMapInput& in, std::vector<bool>& sel,
                 std::size_t& next, std::string& bad) {
    const std::size_t na = in.atoms.size();
    sel.assign(na, false);
    auto named = [&](const std::string& word, std::vector<std::size_t>& out) {
        out.clear();
        if (word.compare(0, 4, "firs") == 0) {
            if (na > 0) out.push_back(0);
            return true;
        }
        if (word == "last") {
            if (na > 0) out.push_back(na - 1);
            return true;
        }
        for (std::size_t a = 0; a < na; ++a)
            if (Lower(Stripped(in.labels[a])) == word || in.species[a] == word || word == "all") out.push_back(a);
        return !out.empty();
    };
    auto isUntil = [](const std::string& word) { return word.size() >= 4 && word.compare(0, 4, "unti") == 0; };
    std::vector<std::size_t> first, second;
    for (next = k; next < w.size();) {
        const std::string& word = w[next];
        // An atom word first; then a parameter or overall word ends the
        // selection.
        const bool atom = !isUntil(word) && named(word, first);
        if (!atom && (ParameterNameIndex(word) != 0 || !ColumnsOfWord(word).empty() || word == "ob(iso)")) break;
        if (!atom) {
            if (next > k && !isUntil(word)) break; // the caller judges the rest
            bad = word;
            return false;
        }
        ++next;
        if (next < w.size() && isUntil(w[next])) {
            ++next;
            std::size_t end = na;
            if (next < w.size() && named(w[next], second)) {
                for (std::size_t e : second)
                    if (e > first.front()) {
                        end = e + 1;
                        break;
                    }
                ++next;
            }
            for (std::size_t a = first.front(); a < end; ++a) sel[a] = true;
            continue;
        }
        for (std::size_t a : first) sel[a] = true;
    }
    return true;
}

// A "sum" line of the polar-axis form: a sigma and one axis, nothing else
// (a sum over named atoms and parameters is a restraint line).
bool PolarSumLine(const std::vector<std::string>& w) {
    int axes = 0;
    for (std::size_t k = 1; k < w.size(); ++k) {
        if (w[k] == "x" || w[k] == "y" || w[k] == "z") {
            ++axes;
            continue;
        }
        char* end = nullptr;
        std::strtod(w[k].c_str(), &end);
        if (end == w[k].c_str() || *end != '\0') return false;
    }
    return axes == 1;
}

// A line that belongs to the restraint list.
bool RestraintDirective(const std::string& line) {
    const auto w = Words(Lower(Stripped(line)));
    if (w.empty()) return false;
    const int32_t code = RestraintKeywordCode(w[0]);
    if (code == 5) return !PolarSumLine(w);
    return code >= 1 && code <= 9;
}

} // namespace

bool BuildLsqParamMap(const std::vector<std::string>& lines, const LsqMapInput& in, SfParamMap& map,
                      std::vector<LsqSumRestraint>& sums, std::vector<int>& rider, std::string& error) {
    const std::size_t na = in.atoms.size();
    sums.clear();
    rider.assign(na, -1);
    bool diagonal = false;
    // Ties: the slave column follows the master column of the same atom.
    struct Tie {
        std::size_t atom;
        int slave, master;
        std::size_t masterAtom;
    };
    std::vector<Tie> ties;
    std::vector<std::array<double, SfColumns>> colFactor(na);
    for (auto& f : colFactor) f.fill(1.0);
    // Refined columns: x y z and the displacement of the atom's kind.
    std::vector<std::array<bool, SfColumns>> refined(na);
    for (std::size_t a = 0; a < na; ++a) {
        auto& r = refined[a];
        r.fill(false);
        const int t = in.atoms[a].thermal;
        if (t != 1 && t != 2) continue;
        r[SfX] = r[SfY] = r[SfZ] = true;
        // The occupancies of the site, refined only where a matrix line
        // names them.
        for (int m = 0; m <= std::clamp(in.atoms[a].parts, 0, SfAtom::MaxParts); ++m) r[static_cast<Z>(SfOcc + m)] = true;
        if (t == 2) r[SfB] = true;
        else
            for (int c = SfB11; c <= SfB33; ++c) r[static_cast<Z>(c)] = true;
    }
    auto atomsOf = [&](const std::string& target) {
        std::vector<std::size_t> list;
        for (std::size_t a = 0; a < na; ++a)
            if (Lower(Stripped(in.labels[a])) == target || in.species[a] == target || target == "all") list.push_back(a);
        return list;
    };
    bool refineOverallB = false, refineExtinction = false, refinePolarity = false, refineTwin = false;
    // The block of each column of each atom from the matrix lines (-1
    // named by none).
    std::array<int, SfColumns> none{};
    none.fill(-1);
    std::vector<std::array<int, SfColumns>> blockOf(na, none);
    int blockCount = 0, currentBlock = 0;
    std::string lastMatrix;
    bool anyMatrix = false;
    // The scale or the overall B named on a line: a matrix line on or after
    // it is refused.
    bool scaleOrBNamed = false;
    // Overall parameters named on a matrix or fix line are refined.
    auto overallWord = [&](const std::string& word) {
        const std::string k = word.substr(0, 4);
        if (k == "scal") return true;
        if (k == "bove" || word == "ob(iso)") return refineOverallB = true;
        if (k == "exti") return refineExtinction = true;
        if (k == "pola") return refinePolarity = true;
        if (k == "twin") return refineTwin = true;
        return false;
    };
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const std::string line = Lower(Stripped(lines[li]));
        if (line.empty()) continue;
        const auto w = Words(line);
        const std::string key = w[0].substr(0, 4);
        const std::string where = " (line " + std::to_string(li + 1) + ": " + line + ")";
        if (key == "end") break;
        if (RestraintDirective(line)) continue; // read into the restraint list
        if (key == "rota") continue; // accepted and ignored
        auto namesScaleOrB = [&] {
            for (std::size_t k = 1; k < w.size(); ++k) {
                const std::string k4 = w[k].substr(0, 4);
                if (k4 == "scal" || k4 == "bove" || w[k] == "ob(iso)") return true;
            }
            return false;
        };
        if (namesScaleOrB()) scaleOrBNamed = true;
        if (key == "full" || key == "diag" || key == "bloc" || key == "plus") {
            if (scaleOrBNamed) {
                error = "  card " + FormatI(static_cast<long long>(li + 1), 2) + " error: " + Padded(w.back().substr(0, 4), 4) +
                        " unknown parameter";
                return false;
            }
            std::vector<bool> sel;
            std::size_t next = 1;
            std::string bad;
            if (!SelectionOf(w, 1, in, sel, next, bad)) { error = " Error in directive : no atom or species " + bad + where; return false; }
            if (next == 1) sel.assign(na, true); // no atoms named: all of them
            // Parameter names after the atoms select the columns the line
            // blocks; without any, x y z and the displacement terms.
            std::array<bool, SfColumns> cols{};
            bool named = false;
            for (std::size_t k = next; k < w.size(); ++k) {
                if (overallWord(w[k])) continue;
                const auto c = ColumnsOfWord(w[k]);
                if (c.empty() && !NoColumnParameter(w[k])) { error = " Error in directive : unknown parameter " + w[k] + where; return false; }
                named = true;
                for (int col : c) cols[static_cast<Z>(col)] = true;
            }
            if (!named)
                for (int c = SfX; c <= SfB33; ++c) cols[static_cast<Z>(c)] = true;
            // Blocks: full joins block 0 (with the overall parameters), diag
            // gives each atom a block, bloc opens a block for its atoms, plus
            // adds its atoms to the current block (after diag: one each).
            const bool eachOwn = key == "diag" || (key == "plus" && lastMatrix == "diag");
            if (key == "full") currentBlock = 0;
            if (key == "bloc") currentBlock = ++blockCount;
            for (std::size_t a = 0; a < na; ++a) {
                if (!sel[a]) continue;
                const int b = eachOwn ? ++blockCount : currentBlock;
                for (int c = 0; c < SfColumns; ++c)
                    if (cols[static_cast<Z>(c)]) blockOf[a][static_cast<Z>(c)] = b;
            }
            if (key != "plus") lastMatrix = key;
            diagonal = diagonal || eachOwn;
            anyMatrix = true;
            continue;
        }
        if (key == "fix" || key == "fixe") {
            if (w.size() < 2) { error = " Error in directive : fix without parameters" + where; return false; }
            std::size_t first = 1;
            std::vector<std::size_t> targets;
            {
                bool overall = true;
                for (std::size_t k = 1; k < w.size() && overall; ++k) overall = overallWord(w[k]);
                if (overall) continue;
            }
            if (!ColumnsOfWord(w[1]).empty() && atomsOf(w[1]).empty()) {
                // A fix of a coordinate alone pins the origin on the first atom.
                if (na > 0) targets.push_back(0);
            } else {
                std::vector<bool> sel;
                std::string bad;
                if (!SelectionOf(w, 1, in, sel, first, bad)) { error = " Error in directive : no atom or species " + bad + where; return false; }
                for (std::size_t a = 0; a < na; ++a)
                    if (sel[a]) targets.push_back(a);
            }
            if (first >= w.size()) {
                // Atoms alone: their coordinates and displacement terms.
                for (auto a : targets)
                    for (int c = SfX; c <= SfB33; ++c) refined[a][static_cast<Z>(c)] = false;
                continue;
            }
            for (std::size_t k = first; k < w.size(); ++k) {
                const auto cols = ColumnsOfWord(w[k]);
                if (cols.empty() && !NoColumnParameter(w[k])) { error = " Error in directive : unknown parameter " + w[k] + where; return false; }
                for (auto a : targets)
                    for (int c : cols) refined[a][static_cast<Z>(c)] = false;
            }
            continue;
        }
        if (key == "equi" || key == "fact") {
            const bool equi = key == "equi";
            if (w.size() < 4) { error = " Error in directive : " + w[0] + " needs an atom and two values" + where; return false; }
            const auto targets = atomsOf(w[1]);
            if (targets.empty()) { error = " Error in directive : no atom or species " + w[1] + where; return false; }
            // equi a p b q: q of b follows p of a; equi a b [parameters]:
            // the coordinates (or the named columns) of b follow those of a,
            // and the displacement terms when both atoms have the same kind.
            if (equi && targets.size() == 1) {
                const std::size_t a = targets[0];
                const auto p = ColumnsOfWord(w[2]);
                const auto other = atomsOf(w.size() > 3 && p.size() == 1 ? w[3] : w[2]);
                if (p.size() == 1 && other.size() == 1 && w.size() >= 5) {
                    const auto q = ColumnsOfWord(w[4]);
                    if (q.size() != 1) { error = " Error in directive : unknown parameter " + w[4] + where; return false; }
                    ties.push_back({other[0], q[0], p[0], a});
                    continue;
                }
                if (p.empty() && other.size() == 1) {
                    const std::size_t b = other[0];
                    std::vector<int> cols;
                    for (std::size_t k = 3; k < w.size(); ++k) {
                        const auto c = ColumnsOfWord(w[k]);
                        if (c.empty()) { error = " Error in directive : unknown parameter " + w[k] + where; return false; }
                        cols.insert(cols.end(), c.begin(), c.end());
                    }
                    if (w.size() == 3) {
                        cols = {SfX, SfY, SfZ};
                        const int ta = in.atoms[a].thermal, tb = in.atoms[b].thermal;
                        if (ta == 2 && tb == 2) cols.push_back(SfB);
                        if (ta == 1 && tb == 1)
                            for (int c = SfB11; c <= SfB33; ++c) cols.push_back(c);
                    }
                    for (int c : cols) ties.push_back({b, c, c, a});
                    continue;
                }
            }
            const auto first = ColumnsOfWord(w[2]);
            const auto second = equi ? ColumnsOfWord(w[3]) : std::vector<int>{};
            if (first.size() != 1 || (equi && second.size() != 1)) {
                error = " Error in directive : unknown parameter " + (first.size() != 1 ? w[2] : w[3]) + where;
                return false;
            }
            double factor = 1;
            if (!equi) {
                try { factor = std::stod(w[3]); } catch (...) { error = " Error in directive : no factor" + where; return false; }
            }
            for (auto a : targets) {
                if (equi) {
                    ties.push_back({a, second[0], first[0], a});
                    continue;
                }
                // The factor by which the column follows its master (or,
                // untied, by which its own shift is taken).
                colFactor[a][static_cast<Z>(first[0])] = factor;
            }
            continue;
        }
        if (key == "ride") {
            if (w.size() < 3) { error = " Error in directive : ride needs two species" + where; return false; }
            if (in.bonds.empty()) {
                error = " ERROR! no connectivity!";
                return false;
            }
            // Every bond of a parent and a rider, in list order.
            std::vector<bool> parents, riders;
            std::size_t next = 0;
            std::string bad;
            if (!SelectionOf({w[1]}, 0, in, parents, next, bad) || !SelectionOf({w[2]}, 0, in, riders, next, bad)) {
                error = " Error in directive : no atom " + bad + where;
                return false;
            }
            for (const auto& [i, j] : in.bonds) {
                if (i >= na || j >= na) continue;
                if (parents[i] && riders[j]) rider[j] = static_cast<int>(i);
                else if (!parents[i] && parents[j] && riders[i]) rider[i] = static_cast<int>(j);
            }
            continue;
        }
        if (key == "sum") {
            double sigma = 0;
            int axis = -1;
            for (std::size_t k = 1; k < w.size(); ++k) {
                if (w[k] == "x" || w[k] == "y" || w[k] == "z") axis = w[k][0] - 'x';
                else {
                    try { sigma = std::stod(w[k]); } catch (...) { sigma = 0; }
                }
            }
            if (axis < 0 || !(sigma > 0)) { error = " Error in directive : sum needs a sigma and an axis" + where; return false; }
            sums.push_back({axis, sigma});
            continue;
        }
        error = " Error in directive : " + w[0] + " is not available in this build" + where;
        return false;
    }
    // Without matrix lines every atom is refined in block 0; with them an
    // atom no matrix line names is not refined.
    for (std::size_t a = 0; a < na; ++a)
        for (int c = 0; c < SfColumns; ++c) {
            int& b = blockOf[a][static_cast<Z>(c)];
            if (!anyMatrix) {
                b = 0;
                if (c >= SfOcc) refined[a][static_cast<Z>(c)] = false;
            } else if (b < 0) {
                refined[a][static_cast<Z>(c)] = false;
            }
            // The user's fixes win over every line; without them the
            // occupancy stays fixed.
            const bool fixed = a < in.fixed.size() ? in.fixed[a][static_cast<Z>(c)] : c == SfOcc;
            if (fixed) refined[a][static_cast<Z>(c)] = false;
        }
    // Numbering: the scale first, then atom by atom; riding atoms take
    // their parent's coordinates.
    map = SfParamMap{};
    map.index.assign(na, {});
    map.factor.assign(na, {});
    int count = 0;
    // The overall parameters first, in block 0.
    auto overallPlace = [&](bool on, int& place) {
        if (!on) return;
        place = count++;
        map.block.push_back(0);
    };
    overallPlace(true, map.scale);
    overallPlace(refineOverallB, map.overallB);
    overallPlace(refineExtinction, map.extinction);
    overallPlace(refinePolarity, map.polarity);
    overallPlace(refineTwin, map.twinFraction);
    for (std::size_t a = 0; a < na; ++a) {
        map.index[a].fill(-1);
        for (Z c = 0; c < static_cast<Z>(SfColumns); ++c) map.factor[a][c] = static_cast<float>(colFactor[a][c]);
        for (int c = 0; c < SfColumns; ++c) {
            if (!refined[a][static_cast<Z>(c)]) continue;
            if (rider[a] >= 0 && c <= SfZ) continue;
            map.index[a][static_cast<Z>(c)] = count++;
            map.block.push_back(blockOf[a][static_cast<Z>(c)]);
        }
    }
    for (const auto& t : ties) {
        auto& idx = map.index[t.atom];
        const auto& master = map.index[t.masterAtom];
        const auto sl = static_cast<Z>(t.slave), ms = static_cast<Z>(t.master);
        if (idx[sl] < 0 || master[ms] < 0 || (sl == ms && t.atom == t.masterAtom)) continue;
        idx[sl] = master[ms];
    }
    // Parameters left without a column after the ties are renumbered.
    {
        std::vector<int> used(static_cast<Z>(count), 0);
        used[static_cast<Z>(map.scale)] = 1;
        if (map.overallB >= 0) used[static_cast<Z>(map.overallB)] = 1;
        if (map.extinction >= 0) used[static_cast<Z>(map.extinction)] = 1;
        if (map.polarity >= 0) used[static_cast<Z>(map.polarity)] = 1;
        if (map.twinFraction >= 0) used[static_cast<Z>(map.twinFraction)] = 1;
        for (const auto& idx : map.index)
            for (int p : idx)
                if (p >= 0) used[static_cast<Z>(p)] = 1;
        std::vector<int> renumber(static_cast<Z>(count), -1);
        std::vector<int> block;
        int m = 0;
        for (int p = 0; p < count; ++p)
            if (used[static_cast<Z>(p)]) {
                renumber[static_cast<Z>(p)] = m++;
                block.push_back(map.block[static_cast<Z>(p)]);
            }
        for (auto& idx : map.index)
            for (int& p : idx)
                if (p >= 0) p = renumber[static_cast<Z>(p)];
        map.scale = renumber[static_cast<Z>(map.scale)];
        if (map.overallB >= 0) map.overallB = renumber[static_cast<Z>(map.overallB)];
        if (map.extinction >= 0) map.extinction = renumber[static_cast<Z>(map.extinction)];
        if (map.polarity >= 0) map.polarity = renumber[static_cast<Z>(map.polarity)];
        if (map.twinFraction >= 0) map.twinFraction = renumber[static_cast<Z>(map.twinFraction)];
        map.block = block;
        count = m;
    }
    for (std::size_t a = 0; a < na; ++a) {
        if (rider[a] < 0) continue;
        for (int c = SfX; c <= SfZ; ++c)
            if (refined[a][static_cast<Z>(c)]) map.index[a][static_cast<Z>(c)] = map.index[static_cast<Z>(rider[a])][static_cast<Z>(c)];
    }
    map.count = count;
    return true;
}

SfAtom ModelAtom(std::size_t i) {
    const auto& A = Atomi;
    SfAtom a;
    for (Z j = 0; j < 3; ++j) a.x[j] = A.AtPosition(j + 1, i);
    a.occupancy = A.AtOccupancy.allocated() ? A.AtOccupancy(i) : 1.0;
    a.thermal = A.AtThermalKind(i);
    a.b = A.AtBiso(i);
    for (Z j = 0; j < 6; ++j) a.beta[j] = A.AtAniso(j + 1, i);
    a.species = A.AtCode(i) / 10000 - 1;
    LoadSiteParts(i, a);
    return a;
}

double EquivalentB(const SfAtom& a) {
    if (a.thermal != 1) return a.b;
    const auto& C = CrystalData;
    double b = 0;
    for (Z j = 0; j < 6; ++j) b += C.betaEqFactors(j + 1) * a.beta[j];
    return b;
}

// ---- the cycle driver -------------------------------------------------------

namespace {

struct RunData {
    SfCrystal crystal;
    std::vector<SfAtom> atoms;
    LsqMapInput mapInput;
    std::vector<SfReflection> refl;
    std::vector<Z> stored; // the stored-list entry of each reflection
};

SfCrystal CurrentCrystal() {
    SfCrystal c;
    const auto& G = SymmetryData;
    const int n = std::max(1, G.generalPositionCount);
    auto op = [&](int p) {
        SfOperator o;
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) o.r[static_cast<Z>(i - 1)][static_cast<Z>(j - 1)] = G.generalPositionCount >= 1 ? G.rot(p)(i, j) : (i == j ? 1 : 0);
            o.t[static_cast<Z>(i - 1)] = G.generalPositionCount >= 1 ? G.trans(p)(i) : 0.0;
        }
        return o;
    };
    std::vector<SfOperator> all;
    for (int p = 1; p <= n; ++p) all.push_back(op(p));
    // Centric with the centre at the origin: one of each pair, counted twice.
    bool centric = G.centro == 1 && G.opCount >= 1 && n % (2 * G.opCount) == 0;
    std::vector<SfOperator> kept;
    if (centric) {
        const int m = G.opCount;
        for (int blk = 0; blk < n / m && centric; blk += 2) {
            for (int q = 0; q < m && centric; ++q) {
                const auto& a = all[static_cast<Z>(blk * m + q)];
                const auto& b = all[static_cast<Z>((blk + 1) * m + q)];
                for (Z i = 0; i < 3; ++i) {
                    for (Z j = 0; j < 3; ++j) centric = centric && a.r[i][j] == -b.r[i][j];
                    const double s = a.t[i] + b.t[i];
                    centric = centric && std::fabs(s - std::round(s)) < 1e-4;
                }
                kept.push_back(a);
            }
        }
    }
    c.centric = centric;
    c.operators = centric ? kept : all;
    const auto& C = CrystalData;
    for (int t = 1; t <= C.nSpecies; ++t) {
        const Z tt = static_cast<Z>(t);
        SfSpecies s;
        s.a = C.speciesA(tt);
        s.b = C.speciesB(tt);
        s.c = C.speciesC(tt);
        s.z = C.speciesZ(tt);
        s.radiation = C.radiationKind;
        s.fp = C.speciesFp(tt);
        s.fpp = C.radiationKind == 0 ? C.speciesFpp(tt) : 0.0f;
        c.species.push_back(s);
    }
    return c;
}

void GatherAtoms(RunData& d) {
    const auto& A = Atomi;
    const int n = A.Exists() ? static_cast<int>(std::min<int64_t>(AtomCounts.AtomCount, A.Columns())) : 0;
    d.atoms.clear();
    d.mapInput = LsqMapInput{};
    for (int i = 1; i <= n; ++i) {
        const Z ii = static_cast<Z>(i);
        const SfAtom a = ModelAtom(ii);
        d.atoms.push_back(a);
        d.mapInput.labels.push_back(Stripped(A.AtLabel.Get(ii)));
        const int s = a.species + 1;
        d.mapInput.species.push_back(s >= 1 && s <= CrystalData.nSpecies ? Lower(Stripped(CrystalData.speciesSymbol(static_cast<Z>(s)))) : "");
    }
    d.mapInput.atoms = d.atoms;
    RestraintList.ParamCount = SiteColumnsInUse();
    const auto& list = A.AtBondList;
    if (list.allocated() && list.size() >= 1) {
        const int64_t nb = std::min<int64_t>(list(1), (static_cast<int64_t>(list.size()) - 1) / 3);
        for (int64_t b = 1; b <= nb; ++b) {
            const int32_t i = list(static_cast<Z>(3 * b - 1)), j = list(static_cast<Z>(3 * b));
            if (i >= 1 && j >= 1 && i <= n && j <= n) d.mapInput.bonds.emplace_back(static_cast<Z>(i - 1), static_cast<Z>(j - 1));
        }
    }
    for (Z i = 0; i < 3; ++i)
        for (Z j = 0; j < 3; ++j) d.mapInput.orth[i][j] = CrystalData.orthMatrix(static_cast<int>(i + 1), static_cast<int>(j + 1));
}

// The user's fixes of the atoms of the run (UserFixes, as PrepareUserFixes
// left them).
void GatherUserFixes(RunData& d) {
    const auto& U = UserFixes;
    d.mapInput.fixed.assign(d.atoms.size(), {});
    for (Z a = 0; a < d.atoms.size(); ++a)
        for (Z c = 0; c < static_cast<Z>(SfColumns); ++c) d.mapInput.fixed[a][c] = U.Fixed(c + 1, a + 1);
}

// The directive lines in force: the stored lines up to their "end", then
// the user-fix lines, then "end".
std::vector<std::string> DirectiveLinesInForce() {
    const auto& RL = RefinementLists;
    std::vector<std::string> lines;
    auto take = [&](const Array1<std::string>& set) {
        for (Z k = 1; k <= set.size(); ++k) {
            if (DirectiveKeywordCode(set(k)) == 9) break;
            lines.push_back(set(k));
        }
    };
    const Z stored = std::min<Z>(RL.DirectiveLines.size(), static_cast<Z>(std::max(RL.DirectiveCount, 0)));
    for (Z k = 1; k <= stored; ++k) {
        if (DirectiveKeywordCode(RL.DirectiveLines(k)) == 9) break;
        lines.push_back(RL.DirectiveLines(k));
    }
    take(RL.UserFixLines);
    lines.push_back(Padded("end", RefinementListsBlock::LineLength));
    return lines;
}

void GatherReflections(RunData& d) {
    const auto& N = RiflessiNew;
    const int n = std::min<int64_t>(ReflectionCounts.NStored, N.Capacity());
    d.refl.clear();
    d.stored.clear();
    for (int i = 1; i <= n; ++i) {
        const Z ii = static_cast<Z>(i);
        if (N.RnReflTag(ii) < 0 || N.RnFObs(ii) < 0) continue;
        SfReflection r;
        r.h = N.RnIndices(1, ii);
        r.k = N.RnIndices(2, ii);
        r.l = N.RnIndices(3, ii);
        r.s2 = N.RnS2(ii);
        r.fo = N.RnFObs(ii);
        r.sigma = N.RnSigmaF(ii);
        r.flag = N.RnReflTag(ii);
        d.refl.push_back(r);
        d.stored.push_back(ii);
    }
}

void PutAtoms(const RunData& d) {
    auto& A = Atomi;
    for (Z a = 0; a < d.atoms.size(); ++a) {
        const Z ii = a + 1;
        const SfAtom& x = d.atoms[a];
        for (Z j = 0; j < 3; ++j) A.AtPosition(j + 1, ii) = static_cast<float>(x.x[j]);
        if (x.thermal == 2) A.AtBiso(ii) = static_cast<float>(x.b);
        else
            for (Z j = 0; j < 6; ++j) A.AtAniso(j + 1, ii) = static_cast<float>(x.beta[j]);
        if (A.AtOccupancy.allocated()) A.AtOccupancy(ii) = static_cast<float>(x.occupancy);
        if (x.parts > 0) StoreSiteParts(ii, x);
    }
}



// The sums of the final statistics over one set.
struct SetSums {
    double fo = 0, d = 0, wfo2 = 0, wd2 = 0;
    int n = 0;
    void Add(double f, double dd, double w) {
        fo += f;
        d += dd;
        wfo2 += (w * f) * (w * f);
        wd2 += (w * dd) * (w * dd);
        ++n;
    }
};

std::string StatisticsText(double v, int w, int dec, bool ok) { return ok ? FormatF(v, w, dec) : std::string(static_cast<Z>(w - 4), ' ') + "n.a."; }

void WriteAgreementLines(const SetSums& s, int restraints, int params, const std::string& label) {
    const double r = s.fo > 0 ? 100 * s.d / s.fo : 0;
    const double wr = s.wfo2 > 0 ? 100 * std::sqrt(s.wd2 / s.wfo2) : 0;
    const int dof = s.n + restraints - params;
    WriteListing(" R(F)%  ( wR(F**2)% ).." + StatisticsText(r, 7, 3, s.fo > 0) + " (" + StatisticsText(wr, 7, 2, s.wfo2 > 0) + ") and ");
    WriteListing(" Goodnes of fit........" + StatisticsText(dof > 0 ? std::sqrt(s.wd2 / dof) : 0, 7, 3, dof > 0) + " for" +
                 FormatI(s.n, 6) + label);
}

} // namespace

void PrintRefinementConditions(const SfParamMap& map, const LsqMapInput& in) {
    static const char* const kHeads[SfColumns] = {"    X ", "    Y ", "    Z ", "B[iso]", "    11", "    12",
                                                  "    13", "    22", "    23", "    33", "   Occ",
                                                  "  Occ1", "  Occ2", "  Occ3", "  Occ4"};
    auto state = [](bool refined) { return std::string(refined ? "   Ref" : "   Fix"); };
    WriteListing(" " + std::string(120, '-'));
    WriteListing(" Print the Refinement Conditions ");
    WriteListing("");
    WriteListing("");
    WriteListing(" " + std::string(" Scale BOver Extin Polar  Twin"));
    WriteListing(state(map.scale >= 0) + state(map.overallB >= 0) + state(map.extinction >= 0) + state(map.polarity >= 0) + state(map.twinFraction >= 0));
    WriteListing("");
    // The owner of each parameter: the first atom column numbered with it.
    std::vector<std::pair<int, int>> owner(static_cast<Z>(std::max(map.count, 0)), {-1, -1});
    for (Z a = 0; a < map.index.size(); ++a)
        for (int c = 0; c < SfColumns; ++c) {
            const int p = map.index[a][static_cast<Z>(c)];
            if (p >= 0 && owner[static_cast<Z>(p)].first < 0) owner[static_cast<Z>(p)] = {static_cast<int>(a), c};
        }
    for (Z a = 0; a < in.atoms.size() && a < map.index.size(); ++a) {
        const int type = in.atoms[a].thermal;
        const std::string typeName = type == 1 ? "Anisotropic" : (type == 2 ? "Isotropic" : "");
        const std::string name = Padded(in.labels[a], 8).substr(0, 8);
        const std::string row = FormatI(static_cast<long long>(a + 1), 5) + ") " + name;
        bool linked = false;
        int refined = 0;
        for (int c = 0; c < SfColumns; ++c) {
            const int p = map.index[a][static_cast<Z>(c)];
            if (p < 0) continue;
            const auto& o = owner[static_cast<Z>(p)];
            if (o.first != static_cast<int>(a) || o.second != c) linked = true;
            if (c <= (type == 1 ? SfB33 : SfB)) ++refined;
        }
        const bool standard = !linked && (type == 1 ? refined == 9 : (type == 2 ? refined == 4 : true));
        if (standard) {
            WriteListing(row + " Standard conditions : x,y,z," + (type == 1 ? "b(ij) " : "B[iso]") + "  (" + typeName + ")");
            WriteListing("");
            continue;
        }
        WriteListing(row + " (" + typeName + ")");
        WriteListing("");
        std::string heads(11, ' '), atomEq = "Atom  Equiv", paramEq = "Param Equiv", weight = "Weight     ", refinedLine = "Parameters ";
        const int columns = SfOcc + 1 + std::clamp(in.atoms[a].parts, 0, SfAtom::MaxParts);
        for (int c = 0; c < columns; ++c) {
            const int p = map.index[a][static_cast<Z>(c)];
            heads += kHeads[c];
            std::string master(6, ' '), column(6, ' ');
            if (p >= 0) {
                const auto& o = owner[static_cast<Z>(p)];
                if (o.first != static_cast<int>(a) || o.second != c) {
                    const std::string m = Stripped(in.labels[static_cast<Z>(o.first)]).substr(0, 4);
                    master = std::string(6 - m.size(), ' ') + m;
                    column = kHeads[o.second];
                }
            }
            atomEq += master;
            paramEq += column;
            weight += FormatF(map.factor[a][static_cast<Z>(c)], 6, 2);
            refinedLine += state(p >= 0);
        }
        for (const auto& l : {heads, atomEq, paramEq, weight, refinedLine}) WriteListing(l);
        WriteListing("");
    }
    WriteListing(" " + std::string(120, '-'));
    WriteListing("");
}

namespace {

// The restraint lines among the directive lines (up to "end") replace the
// stored restraint lines when there are any, and the restraint list is
// read from the stored lines; labels receives the line of each record.
// false when a line cannot be read (the stored lines then hold the new
// ones).
bool RestraintListFromDirectives(const std::vector<std::string>& lines, std::vector<std::string>& labels) {
    auto& RL = RefinementLists;
    std::vector<std::string> found;
    for (const auto& l : lines) {
        if (Lower(Stripped(l)).substr(0, 3) == "end") break;
        if (RestraintDirective(l)) found.push_back(Padded(Lower(Stripped(l)), RefinementListsBlock::LineLength));
    }
    if (!found.empty()) {
        found.push_back(Padded("end", RefinementListsBlock::LineLength));
        RL.RestraintLines.assign(found.size());
        RL.RestraintCodes.assign(found.size(), 0);
        for (Z k = 1; k <= found.size(); ++k) {
            RL.RestraintLines(k) = found[k - 1];
            RL.RestraintCodes(k) = k == found.size() ? 10 : RestraintKeywordCode(found[k - 1]);
        }
        RL.RestraintLineCount = static_cast<int32_t>(found.size());
    }
    int32_t st = 0;
    RestraintListFromLines(st);
    // One record per restraint line ("cont" lines extend the record before).
    labels.clear();
    for (Z k = 1; k <= RL.RestraintLines.size() && k <= RL.RestraintCodes.size(); ++k) {
        const int32_t c = RL.RestraintCodes(k);
        if (c == 10) break;
        if (c >= 1 && c <= 9 && c != 6) labels.push_back(RL.RestraintLines(k));
    }
    return st == 0;
}

// The atoms whose shifts the model checks took back: B above 999 becomes
// 999.99; the listing names them with the reason and their parameters,
// and a timed warning counts them.
void ReportModifiedAtoms(std::vector<SfAtom>& atoms, const std::vector<int>& marks, const LsqMapInput& in, bool listed) {
    std::string labels;
    int count = 0;
    for (Z a = 0; a < atoms.size() && a < marks.size(); ++a) {
        if (marks[a] == 0) continue;
        auto& at = atoms[a];
        if (at.thermal == 2 && at.b > 999) at.b = 999.99;
        const std::string label = Padded(a < in.labels.size() ? in.labels[a] : std::string(), 8).substr(0, 8);
        if (listed) {
            if (count == 0) {
                WriteListing("");
                WriteListing(" Warning! the following atoms are modified:");
            }
            const int sp = at.species;
            const std::string sym = sp >= 0 && sp < CrystalData.nSpecies ? Padded(CrystalData.speciesSymbol(static_cast<Z>(sp + 1)), 4).substr(0, 4)
                                                                       : std::string(4, ' ');
            std::string line = " " + std::string(1, static_cast<char>('a' + marks[a] - 1)) + ") " + label + " " + sym +
                               FormatI(static_cast<long long>(a + 1), 6);
            for (double v : {at.x[0], at.x[1], at.x[2], EquivalentB(at), at.beta[0], at.beta[1], at.beta[2], at.beta[3],
                             at.beta[4], at.beta[5], at.occupancy})
                line += FormatF(v, 9, 5);
            WriteListing(line);
        }
        if (count < 5) labels += label;
        ++count;
    }
    if (count == 0) return;
    if (listed) {
        WriteListing(" Legend: a) shifts grether than 1.0A");
        WriteListing("         b) B(iso) less or equal zero");
        WriteListing("         c) wrong thermal ellipsoid");
        WriteListing("");
    }
    MessageText = (count > 5 ? "At least" + FormatI(5, 3) : FormatI(count, 3)) + " atoms have inconsistent Thermal Factor: " + labels;
    ShowTimedWarning(MessageText);
}

// Takes an overall parameter out of the map: the places after it move down.
void DropOverallPlace(SfParamMap& map, int& which) {
    const int p = which;
    if (p < 0) return;
    which = -1;
    auto down = [p](int& q) {
        if (q > p) --q;
    };
    down(map.scale);
    down(map.overallB);
    down(map.extinction);
    down(map.polarity);
    down(map.twinFraction);
    for (auto& idx : map.index)
        for (int& q : idx) {
            if (q == p) q = -1;
            else down(q);
        }
    map.block.erase(map.block.begin() + p);
    --map.count;
}

// One cycle of a run on restraints alone: the restraint rows unweighted by
// the goodness of fit (a limit row by 1/sigma^2), the origin rows of the
// polar axes with weight 1, and a diagonal solution: a parameter whose
// diagonal is 1e-5 or less keeps its value. The shifts are damped by Dampi.
void RestraintsAloneCycle(RunData& d, const SfParamMap& map, const std::vector<LsqSumRestraint>& sums,
                          const std::vector<int>& rider, bool listed, std::vector<double>& inverse,
                          std::vector<double>& solution) {
    const int np = map.count;
    std::vector<double> matrix(static_cast<Z>(np) * static_cast<Z>(np + 1) / 2, 0.0), rhs(static_cast<Z>(np), 0.0);
    for (const auto& s : sums) {
        std::vector<double> row(static_cast<Z>(np), 0.0);
        for (Z a = 0; a < d.atoms.size(); ++a) {
            const int p = map.index[a][static_cast<Z>(s.axis)];
            if (p >= 0 && rider[a] < 0) row[static_cast<Z>(p)] += 1.0;
        }
        for (int i = 1; i <= np; ++i)
            for (int j = i; j <= np; ++j) matrix[PackedIndex(i, j, np) - 1] += row[static_cast<Z>(i - 1)] * row[static_cast<Z>(j - 1)];
    }
    std::vector<std::string> notes;
    AddRestraintTerms(RestraintList, d.atoms, d.mapInput.orth, map, 1.0, true, matrix, rhs, &notes);
    if (listed)
        for (const auto& note : notes) WriteListing(note + " (cycle " + std::to_string(LsqRun.CycleNumber) + ")");
    inverse = matrix;
    solution.assign(static_cast<Z>(np), 0.0);
    for (int p = 1; p <= np; ++p) {
        const Z k = PackedIndex(p, p, np) - 1;
        if (matrix[k] > 1.0e-5) {
            solution[static_cast<Z>(p - 1)] = rhs[static_cast<Z>(p - 1)] / matrix[k];
            inverse[k] = 1.0 / matrix[k];
        }
    }
    std::vector<int> marks;
    ApplyShiftsWithChecks(d.atoms, map, solution, LsqRun.Dampi, d.mapInput.orth, marks);
    ReportModifiedAtoms(d.atoms, marks, d.mapInput, listed);
}

} // namespace

void SflsCycleDriver(int& status, int mode, int restraintsOnly) {
    auto& L = LsqRun;
    status = 0;
    XTimeIN(1, "Total Time");
    if (mode == -1) L.LsqRunKind = 2;
    int cycles = L.CyclesRequested > 0 ? L.CyclesRequested : 20;
    bool untilConvergence = L.CyclesRequested == 0;
    if (mode == 1) {
        L.LsqListLevel = -1;
        cycles = 20;
        untilConvergence = false;
    } else if (mode == 3) {
        L.LsqListLevel = -1;
    } else if (mode <= 0) {
        L.LsqListLevel = 0;
        cycles = 20;
        untilConvergence = true;
    } else {
        L.LsqListLevel = 0;
    }
    const bool listed = L.LsqListLevel >= 0;
    const bool agreementOnly = L.LsqRunKind == 1;
    // A run on restraints alone regularises the geometry: no reflection
    // row, shifts damped to a tenth, three cycles in place of twenty and no
    // convergence stop.
    const bool restraintsAlone = restraintsOnly == 1;
    if (restraintsAlone) {
        if (cycles == 20) cycles = 3;
        untilConvergence = false;
        L.Dampi = 0.1f;
    }
    // Restores what a refused run changed and stops the timer.
    auto refuse = [&](const std::string& title, const std::string& text) {
        if (listed) WriteListing(" " + Stripped(text));
        ErrorBox(title, text);
        status = -1;
        if (listed) XTimeOUT(1);
    };
    RunData d;
    d.crystal = CurrentCrystal();
    GatherAtoms(d);
    GatherReflections(d);
    L.RefineOnRun = Weighting.RefineOn == 2 ? 2 : 1;
    const int nRefl = static_cast<int>(d.refl.size());
    // The reflections of the cycles: every gathered one, or, when the
    // preparation was given a reflection count, the first NRefLsq observed
    // ones in store order. An agreement-only run computes every reflection.
    const bool capped = LsqDialog.ReflectionCapInForce == 1 && L.LsqRunKind != 1;
    LsqDialog.ReflectionCapInForce = 0;
    std::vector<SfReflection> cycleRefl;
    std::vector<Z> cyclePlace; // position of each cycle reflection in d.refl
    for (Z r = 0; r < d.refl.size(); ++r) {
        if (capped && (d.refl[r].flag != 0 || static_cast<int>(cycleRefl.size()) >= LsqDialog.NRefLsq)) continue;
        cycleRefl.push_back(d.refl[r]);
        cyclePlace.push_back(r);
    }
    const int nCycle = static_cast<int>(cycleRefl.size());
    if (nRefl < 1 && restraintsOnly != 1) {
        refuse("ERROR", " Wrong refl number in LSQ modulus:   " + FormatI(nRefl, 4));
        return;
    }
    if (Weighting.nWeight < 1 || Weighting.nWeight > 18) {
        refuse("ERROR", " Weighting scheme not allowed: " + std::to_string(Weighting.nWeight));
        return;
    }
    // The data limits: all and user ranges once, the working range every run.
    InitialiseDataLimits();
    ReflectionIndexLimits(2, DataLimits.Working);
    // The directive lines in force (the defaults when none are stored).
    auto& RL = RefinementLists;
    if (RL.DirectiveCount <= 0 || RL.DirectiveLines.empty()) {
        int32_t st = 0;
        BuildDefaultLsqDirectives(L.MatrixType == 1 ? 1 : 2, st);
        GatherAtoms(d);
    }
    int32_t fixStatus = 0;
    PrepareUserFixes(fixStatus);
    if (fixStatus == -1) {
        refuse("ERROR", " Error in the user's fixed parameters (see the listing)");
        return;
    }
    GatherUserFixes(d);
    std::vector<std::string> lines = DirectiveLinesInForce();
    SfParamMap map;
    std::vector<LsqSumRestraint> sums;
    std::vector<int> rider;
    std::string error;
    if (!ExpandSiteDirectives(lines, d.mapInput, error) || !BuildLsqParamMap(lines, d.mapInput, map, sums, rider, error)) {
        refuse("ERROR", error);
        return;
    }
    // The polarity needs an acentric structure, and is not refined with
    // the twin fraction: it is taken out of the run with a warning.
    auto dropPolarity = [&](const std::string& text) {
        if (listed) WriteListing(text);
        ErrorBox("WARNING!", text);
        DropOverallPlace(map, map.polarity);
    };
    if (map.polarity >= 0 && d.crystal.centric) dropPolarity(" Refinement of polarity factor not allowed for c.s. structure");
    if (map.polarity >= 0 && map.twinFraction >= 0) dropPolarity(" Refinement of polarity factor and Twinning is not allowed");
    const bool polaritySwitch = map.polarity >= 0, twinSwitch = map.twinFraction >= 0;
    if (L.LsqListLevel > 2) {
        // The derivative values kept per parameter: the parts of the
        // structure factor, twice with a second component.
        bool dispersion = false;
        for (const auto& sp : d.crystal.species) dispersion = dispersion || sp.fpp != 0;
        ListBlockStructure(map, d.mapInput, (d.crystal.centric ? 1 : 2) * (dispersion ? 2 : 1) * (polaritySwitch || twinSwitch ? 2 : 1));
    }
    if (twinSwitch) {
        bool identity = true;
        for (Z i = 0; i < 3; ++i)
            for (Z j = 0; j < 3; ++j) identity = identity && L.TwinMatrix[i][j] == (i == j ? 1 : 0);
        if (identity) {
            refuse("ERROR", " Error in directive : the twin fraction cannot be refined without a twin law");
            return;
        }
    }
    // Restraint lines among the directives replace the stored restraint
    // lines; the list is read from the stored lines.
    std::vector<std::string> restraintLabels;
    {
        const auto keptLines = RL.RestraintLines;
        const auto keptCodes = RL.RestraintCodes;
        const int32_t keptCount = RL.RestraintLineCount;
        if (!RestraintListFromDirectives(lines, restraintLabels)) {
            // A refused run keeps the restraints it found.
            RL.RestraintLines = keptLines;
            RL.RestraintCodes = keptCodes;
            RL.RestraintLineCount = keptCount;
            int32_t st = 0;
            RestraintListFromLines(st);
            refuse("ERROR", " Error in directive : a restraint line cannot be read (see the listing)");
            return;
        }
    }
    const int restraints = static_cast<int>(sums.size()) + RestraintRowCount(RestraintList);
    if (restraintsAlone && RestraintList.RecordCount < 1 && sums.empty()) {
        refuse("ERROR", " Error : no restraints are present");
        return;
    }
    const int np = agreementOnly ? 0 : map.count;
    L.RefinedParamCount = np;
    L.RestraintRecords = restraints;
    if (!agreementOnly && !restraintsAlone && nCycle + restraints <= np) {
        refuse("ERROR!", "Number of rflcts" + FormatI(nCycle, 4) + " plus " + FormatI(restraints, 3) + " restraint(s)" +
                             " less than the number of parameters" + FormatI(np, 4));
        return;
    }
    const std::string quantity = kQuantity[L.RefineOnRun];
    std::vector<float> weights(static_cast<Z>(nCycle), 1.0f);
    bool weightsDone = false;
    SfPassSettings set;
    set.refineOn = L.RefineOnRun;
    set.weightFunction = ComputeWeight;
    set.threads = L.Threads;
    {
        const double lambda = CrystalData.wavelength > 0 ? CrystalData.wavelength : 0.71073;
        const double v = CrystalData.volume > 0 ? CrystalData.volume : 1.0;
        set.wavelength = lambda;
        set.electronRadiation = CrystalData.radiationKind == 2;
        set.extinctionQ0 = set.electronRadiation ? lambda * lambda / (v * v) : 0.0794 * lambda * lambda * lambda / (v * v);
        set.monochromatorC = 1; // no monochromator angle is kept with the data
    }
    // The second component: the inverted structure mixed by the polarity,
    // or the twin law's component by the twin fraction.
    set.secondComponent = polaritySwitch || twinSwitch;
    if (twinSwitch) set.twinMatrix = L.TwinMatrix;
    auto overall = [&] {
        set.overallB = L.OverallB;
        set.extinction = L.Extinction;
        set.mixing = polaritySwitch ? L.Polarity : twinSwitch ? L.TwinFraction : 0.0;
    };
    overall();
    SfPassResult pass;
    // The scale from the data when none is set: k = sum w Fo Fc / sum w Fc^2.
    auto agreement = [&](bool determineScale) {
        set.normalEquations = false;
        set.computeWeights = false;
        set.scale = 1;
        std::vector<float> unit(static_cast<Z>(nCycle), 1.0f);
        StructureFactorPass(d.crystal, d.atoms, cycleRefl, map, set, unit, pass);
        if (determineScale) {
            double num = 0, den = 0;
            for (Z r = 0; r < cycleRefl.size(); ++r) {
                num += static_cast<double>(cycleRefl[r].fo) * pass.fc[r];
                den += static_cast<double>(pass.fc[r]) * pass.fc[r];
            }
            L.ScaleFactor = den > 0 ? static_cast<float>(num / den) : 1.0f;
        }
        set.scale = std::fabs(L.ScaleFactor);
        set.computeWeights = !weightsDone;
        StructureFactorPass(d.crystal, d.atoms, cycleRefl, map, set, weights, pass);
        weightsDone = true;
    };
    if (listed) {
        if (restraintsAlone) WriteListing(" Restraint(s) least squares refinement     (Vers. 3102)");
        else PrintWeightingScheme();
        if (!agreementOnly) {
            WriteListing(" Run Time Conditions for the refinement" + FormatI(static_cast<long long>(lines.size()), 5));
            // The matrix mode of the lines (-1 diag, 1 full, the later one
            // winning) and their restraint lines.
            int32_t matrixMode = 0, restraintLines = 0, groupFlag = 0;
            CountDirectiveLines(lines, matrixMode, restraintLines, groupFlag);
            if (matrixMode < 0) WriteListing(" No. of block(s) equal no. of atom(s) plus one");
            else WriteListing(" No. of block(s)" + std::string(14, ' ') + FormatI(matrixMode, 5));
            WriteListing(" No. di restraint(s)" + std::string(10, ' ') + FormatI(restraintLines, 5));
            for (Z i = 0; i < lines.size(); ++i) WriteListing(FormatI(static_cast<long long>(i + 1), 4) + ") " + Stripped(lines[i]));
            WriteListing(" ");
            PrintRefinementConditions(map, d.mapInput);
            if (twinSwitch) {
                WriteListing("Refinement Twinning crystal");
                for (Z i = 0; i < 3; ++i) {
                    std::string row(5, ' ');
                    for (Z j = 0; j < 3; ++j) row += FormatF(L.TwinMatrix[i][j], 5, 0);
                    WriteListing(row);
                }
                WriteListing("");
            }
            WriteListing(" Cycle(s) requested  " + FormatI(cycles, 3) + (untilConvergence ? " or up to convergence" : ""));
            if (L.Dampi != 1.0f) WriteListing(" Damping " + FormatF(L.Dampi, 8, 3));
            RestraintSummary(0, RestraintList, d.atoms, d.mapInput.orth, restraintLabels, d.mapInput.labels);
            RestraintSummary(1, RestraintList, d.atoms, d.mapInput.orth, restraintLabels, d.mapInput.labels);
        }
        WriteListing(" Number of atom(s)  " + FormatI(static_cast<long long>(d.atoms.size()), 5));
    }
    if ((L.ScaleFactor < 0 || agreementOnly) && nRefl > 0) {
        if (listed && !restraintsAlone) {
            WriteListing("");
            WriteListing(" Structure factor calculation on " + quantity);
        }
        agreement(L.ScaleFactor < 0 && mode != 3 ? true : L.ScaleFactor < 0);
    }
    L.ScaleFactor = std::fabs(L.ScaleFactor);
    float keptR = L.RFactor, keptWR = L.WRFactor;
    std::vector<double> inverse;
    std::vector<double> solution;
    bool diverged = false;
    std::vector<SfAtom> beforeShifts;
    float scaleBeforeShifts = 0, overallBBeforeShifts = 0, extinctionBeforeShifts = 0, polarityBeforeShifts = 0,
          twinBeforeShifts = 0;
    double previousM = 99999;
    L.MinimisationFunction = 99999;
    if (!agreementOnly) {
        for (L.CycleNumber = 1; L.CycleNumber <= cycles; ++L.CycleNumber) {
            if (restraintsAlone) {
                RestraintsAloneCycle(d, map, sums, rider, listed, inverse, solution);
                continue;
            }
            XTimeIN(6, "S.F.L.S. calculation time");
            if (listed) {
                WriteListing("");
                WriteListing(" Structure factor least squares calculation on " + quantity + "cycle" + FormatI(L.CycleNumber, 5) + " starts");
                WriteListing(" Scale (Fc)......" + FormatF(L.ScaleFactor, 10, 5));
            }
            set.normalEquations = true;
            set.scale = L.ScaleFactor;
            set.computeWeights = !weightsDone;
            StructureFactorPass(d.crystal, d.atoms, cycleRefl, map, set, weights, pass);
            weightsDone = true;
            // Origin restraints on the sum of the shifts along a polar axis.
            for (const auto& s : sums) {
                std::vector<double> row(static_cast<Z>(np), 0.0);
                for (Z a = 0; a < d.atoms.size(); ++a) {
                    const int p = map.index[a][static_cast<Z>(s.axis)];
                    if (p >= 0 && rider[a] < 0) row[static_cast<Z>(p)] = 1.0 / s.sigma;
                }
                for (int i = 1; i <= np; ++i)
                    for (int j = i; j <= np; ++j) pass.matrix[PackedIndex(i, j, np) - 1] += row[static_cast<Z>(i - 1)] * row[static_cast<Z>(j - 1)];
            }
            const double m = pass.m;
            const int dof = nCycle + restraints - np;
            // The restraint rows, weighted against the reflections by the
            // goodness of fit of this pass; the divergence test watches the
            // reflections' function with the restraints' squares.
            double restraintSquares = 0;
            {
                std::vector<std::string> notes;
                AddRestraintTerms(RestraintList, d.atoms, d.mapInput.orth, map, dof > 0 ? std::sqrt(m / dof) : 1.0, false,
                                  pass.matrix, pass.rhs, &notes, &restraintSquares);
                if (listed)
                    for (const auto& note : notes) WriteListing(note + " (cycle " + std::to_string(L.CycleNumber) + ")");
            }
            L.RFactor = pass.sumFo > 0 ? static_cast<float>(100 * pass.sumAbs / pass.sumFo) : 0.0f;
            L.WRFactor = pass.sumWYo2 > 0 ? static_cast<float>(100 * std::sqrt(m / pass.sumWYo2)) : 0.0f;
            L.GoodnessOfFit = dof > 0 ? static_cast<float>(std::sqrt(m / dof)) : 0.0f;
            if (listed) {
                WriteListing(" Number of refined parameters " + FormatI(np, 6));
                if (polaritySwitch)
                    WriteListing(" Absolute-structure parameter (Flack parameter)=" + FormatF(L.Polarity, 7, 3) + "  e.s.u.=" +
                                 FormatF(L.PolarityEsd, 7, 3));
                if (twinSwitch)
                    WriteListing(" Twinning fractional contribution=" + FormatF(L.TwinFraction, 7, 3) + "  e.s.u.=" +
                                 FormatF(L.TwinFractionEsd, 7, 3));
                WriteListing(" No. reflections " + FormatI(nCycle, 7));
                WriteListing(" No(refl)/param.." + (np > 0 ? FormatF(static_cast<double>(nCycle + restraints) / np, 7, 2) : std::string("   n.a.")));
                WriteListing("  R(F)% ........." + FormatF(L.RFactor, 7, 3));
                WriteListing(" wR(F**2)% ......" + FormatF(L.WRFactor, 7, 3));
                WriteListing(" Goodnes of fit.." + StatisticsText(L.GoodnessOfFit, 7, 3, dof > 0));
                WriteListing(" Minimization function = " + FormatF(m, 20, 4));
            }
            const double total = m + restraintSquares;
            if (!std::isfinite(total) || (L.CycleNumber > 1 && total > 1.5 * previousM)) {
                // The model of the previous cycle is kept: the shifts that
                // made it worse are taken back.
                MessageText = "Minimization function diverges";
                ShowTimedWarning(MessageText);
                if (listed) WriteListing(" Minimization function diverges: the refinement stops with the model of the previous cycle.");
                if (!beforeShifts.empty()) {
                    d.atoms = beforeShifts;
                    L.ScaleFactor = scaleBeforeShifts;
                    L.OverallB = overallBBeforeShifts;
                    L.Extinction = extinctionBeforeShifts;
                    L.Polarity = polarityBeforeShifts;
                    L.TwinFraction = twinBeforeShifts;
                    overall();
                }
                diverged = true;
                break;
            }
            CurrentModelState.ModelRFactor = L.RFactor / 100.0f;
            L.MinimisationFunction = static_cast<float>(m);
            // Solution and shifts.
            int st = 0, singular = 0;
            solution = pass.rhs;
            inverse = pass.matrix;
            CholeskyInvert(inverse, solution, np, st, singular);
            if (st != 0) {
                ErrorBox("ERROR", " Singular normal matrix: parameter " + std::to_string(singular) + " cannot be refined");
                if (listed) WriteListing(" Singular normal matrix at parameter" + FormatI(singular, 6));
                inverse.clear();
                break;
            }
            // The variance factor (0 without degrees of freedom) and the
            // shift/e.s.d. statistics (a ratio counts 0 where the e.s.d. is
            // 1e-7 or less).
            const double s2 = dof > 0 ? m / dof : 0.0;
            double minRatio = 9999, maxRatio = -9999, sumRatio = 0, sumRatio2 = 0;
            for (int p = 0; p < np; ++p) {
                const double esd = std::sqrt(std::max(0.0, inverse[PackedIndex(p + 1, p + 1, np) - 1] * s2));
                const double r = esd > 1e-7 ? std::fabs(solution[static_cast<Z>(p)]) / esd : 0.0;
                minRatio = std::min(minRatio, r);
                maxRatio = std::max(maxRatio, r);
                sumRatio += r;
                sumRatio2 += r * r;
            }
            const double damp = L.Dampi;
            beforeShifts = d.atoms;
            scaleBeforeShifts = L.ScaleFactor;
            overallBBeforeShifts = L.OverallB;
            extinctionBeforeShifts = L.Extinction;
            polarityBeforeShifts = L.Polarity;
            twinBeforeShifts = L.TwinFraction;
            std::vector<int> marks, zeroed;
            ApplyShiftsWithChecks(d.atoms, map, solution, damp, d.mapInput.orth, marks, &zeroed);
            ReportModifiedAtoms(d.atoms, marks, d.mapInput, listed);
            // A species of a shared site whose amount went to 0.
            for (Z a = 0; a < zeroed.size(); ++a) {
                if (zeroed[a] < 0) continue;
                const SfAtom& at = d.atoms[a];
                const int sp = (zeroed[a] == 0 ? at.species : at.partSpecies[static_cast<Z>(zeroed[a] - 1)]) + 1;
                const std::string symbol = sp >= 1 && sp <= CrystalData.nSpecies ? CrystalData.speciesSymbol(static_cast<Z>(sp)) : std::string();
                auto firstWord = [](const std::string& t) {
                    const std::string u = Stripped(t);
                    return u.substr(0, u.find(' '));
                };
                MessageText = "Warning! Site " + firstWord(d.mapInput.labels[a]) + " , check species " + firstWord(symbol);
                ShowTimedWarning(MessageText);
            }
            if (map.scale >= 0) L.ScaleFactor = static_cast<float>(L.ScaleFactor + damp * solution[static_cast<Z>(map.scale)]);
            if (map.overallB >= 0) L.OverallB = static_cast<float>(L.OverallB + damp * solution[static_cast<Z>(map.overallB)]);
            if (map.extinction >= 0)
                L.Extinction = static_cast<float>(std::max(0.0, L.Extinction + damp * solution[static_cast<Z>(map.extinction)]));
            if (map.polarity >= 0) {
                L.Polarity = static_cast<float>(L.Polarity + damp * solution[static_cast<Z>(map.polarity)]);
                L.PolarityEsd = static_cast<float>(std::sqrt(std::max(0.0, inverse[PackedIndex(map.polarity + 1, map.polarity + 1, np) - 1] * s2)));
            }
            if (map.twinFraction >= 0) {
                L.TwinFraction = static_cast<float>(
                    std::clamp(L.TwinFraction + damp * solution[static_cast<Z>(map.twinFraction)], 0.0, 1.0));
                L.TwinFractionEsd = static_cast<float>(
                    std::sqrt(std::max(0.0, inverse[PackedIndex(map.twinFraction + 1, map.twinFraction + 1, np) - 1] * s2)));
            }
            overall();
            const bool converged =
                untilConvergence && L.CycleNumber > 1 && previousM > 0 && std::fabs(previousM - total) / previousM < 0.01;
            const bool lastCycle = converged || L.CycleNumber == cycles;
            L.MaxShiftEsd = static_cast<float>(maxRatio);
            L.MeanShiftEsd = static_cast<float>(np > 0 ? sumRatio / np : 0.0);
            if (listed) {
                WriteListing("");
                WriteListing(" Minimum (shift/e.s.d.) =" + FormatF(minRatio, 7, 2));
                WriteListing(" Maximum (shift/e.s.d.) =" + FormatF(maxRatio, 7, 2));
                WriteListing(" Mean    (shift/e.s.d.) =" + FormatF(np > 0 ? sumRatio / np : 0.0, 7, 2));
                WriteListing(" Sum of the squares of the (shift/e.s.d.) =" + FormatF(sumRatio2, 10, 2));
            }
            // B statistics in the first and the last cycle; in the last the
            // atoms with B at 5 times the mean or more are named.
            if (L.CycleNumber == 1 || lastCycle) {
                double bmin = 9999, bmax = -9999, bsum = 0;
                int nb = 0;
                for (const auto& at : d.atoms) {
                    if (at.thermal != 1 && at.thermal != 2) continue;
                    const double b = EquivalentB(at);
                    bmin = std::min(bmin, b);
                    bmax = std::max(bmax, b);
                    bsum += b;
                    ++nb;
                }
                const double mean = nb > 0 ? bsum / nb : 0.0;
                if (listed && nb > 0) {
                    WriteListing(" Min  value of B(equiv) =" + FormatF(bmin, 10, 3));
                    WriteListing(" Max  value of B(equiv) =" + FormatF(bmax, 10, 3));
                    WriteListing(" Mean value of B(equiv) =" + FormatF(mean, 10, 3));
                }
                if (lastCycle && nb > 0) {
                    const double threshold = 5 * mean;
                    int high = 0;
                    std::string names;
                    for (Z a = 0; a < d.atoms.size(); ++a) {
                        const auto& at = d.atoms[a];
                        if ((at.thermal != 1 && at.thermal != 2) || EquivalentB(at) < threshold) continue;
                        if (high < 5) names += Padded(d.mapInput.labels[a], 8).substr(0, 8);
                        ++high;
                    }
                    if (high > 0) {
                        MessageText = FormatI(std::min(high, 5), 3) + " atoms have B(eq) > " + FormatF(threshold, 6, 1) + " : " + names;
                        ShowTimedWarning(MessageText);
                    }
                }
            }
            if (listed) {
                XTimeOUT(6);
                WriteListing(" Structure factor least squares calculation" + FormatI(L.CycleNumber, 5) + " ends");
            }
            keptR = L.RFactor;
            keptWR = L.WRFactor;
            if (converged) {
                ++L.CycleNumber;
                break;
            }
            previousM = total;
        }
    }
    PutAtoms(d);
    if (diverged) {
        status = -1;
        if (listed) XTimeOUT(1);
        return;
    }
    // Final agreement with the refined model.
    if (!agreementOnly && nRefl > 0) {
        if (listed && !restraintsAlone) {
            WriteListing("");
            WriteListing(" Structure factor calculation on " + quantity);
        }
        set.normalEquations = false;
        set.scale = L.ScaleFactor;
        if (capped) {
            // The reflections left out of the cycles take their weights
            // now; those of the cycles keep theirs.
            std::vector<float> all(static_cast<Z>(nRefl), 1.0f);
            set.computeWeights = true;
            StructureFactorPass(d.crystal, d.atoms, d.refl, map, set, all, pass);
            for (Z r = 0; r < cyclePlace.size(); ++r) all[cyclePlace[r]] = weights[r];
            weights = std::move(all);
        } else {
            set.computeWeights = false;
            StructureFactorPass(d.crystal, d.atoms, d.refl, map, set, weights, pass);
        }
        L.RFactor = keptR;
        L.WRFactor = keptWR;
    }
    // The run leaves every gathered reflection in use for the next one.
    LsqDialog.NRefLsq = nRefl;
    // Fc, phases and weights back into the stored list.
    auto& N = RiflessiNew;
    for (Z r = 0; r < d.refl.size(); ++r) {
        const Z ii = d.stored[r];
        N.RnFCalc(ii) = static_cast<float>(pass.fc[r]);
        N.RnPhase(ii) = pass.phase[r] == 0 ? 360 : pass.phase[r];
    }
    RecomputeDataLimits();
    // The set as the final pass left it, for the agreement analysis.
    LsqAgreementSet.Rows.clear();
    for (Z r = 0; r < d.refl.size(); ++r) {
        const auto& x = d.refl[r];
        LsqAgreementSet.Rows.push_back({x.h, x.k, x.l, x.fo, static_cast<float>(L.ScaleFactor * pass.fc[r]), x.sigma,
                                        x.s2, weights[r]});
    }
    // Final statistics and bad reflections.
    SetSums all, obs, four;
    L.BadReflections.clear();
    L.BadCount = 0;
    const double k = L.ScaleFactor;
    for (Z r = 0; r < d.refl.size(); ++r) {
        const auto& x = d.refl[r];
        const double kfc = k * pass.fc[r];
        const double dd = std::fabs(x.fo - kfc);
        const double w = weights[r];
        all.Add(x.fo, dd, w);
        if (x.flag == 0) obs.Add(x.fo, dd, w);
        if (x.fo >= 4 * x.sigma) four.Add(x.fo, dd, w);
        if (dd > 3 * x.sigma) {
            ++L.BadCount;
            std::array<float, 7> row{static_cast<float>(x.h), static_cast<float>(x.k), static_cast<float>(x.l), x.fo,
                                     static_cast<float>(kfc), static_cast<float>(dd), x.sigma};
            L.BadReflections.push_back(row);
        }
    }
    // The 20 largest differences, chosen after the pass.
    std::stable_sort(L.BadReflections.begin(), L.BadReflections.end(),
                     [](const std::array<float, 7>& a, const std::array<float, 7>& b) { return a[5] > b[5]; });
    if (L.BadReflections.size() > 20) L.BadReflections.resize(20);
    if (obs.fo > 0) {
        L.RFactor = static_cast<float>(100 * obs.d / obs.fo);
        L.WRFactor = obs.wfo2 > 0 ? static_cast<float>(100 * std::sqrt(obs.wd2 / obs.wfo2)) : 0.0f;
    }
    if (listed) {
        if (nRefl > 0) {
            WriteListing("");
            const int t = static_cast<int>(std::lround(ReflectionCounts.ObservationThreshold));
            WriteAgreementLines(all, restraints, np, " all Fo");
            WriteAgreementLines(obs, restraints, np, " Fo>" + Padded(std::to_string(t), 5) + "*sig(fo)");
            WriteAgreementLines(four, restraints, np, " Fo>4*sig(fo)");
        }
        if (!agreementOnly) RestraintSummary(2, RestraintList, d.atoms, d.mapInput.orth, restraintLabels, d.mapInput.labels);
    }
    if (nRefl > 0) CurrentModelState.ModelRFactor = L.RFactor / 100.0f;
    if (listed && !restraintsAlone && !L.BadReflections.empty()) {
        WriteListing("");
        WriteListing(" Bad reflections having (Fo-Fc) > 3*sigma(Fo)");
        WriteListing("  H   K   L      Fo        Fc       (Fo-Fc)    S(Fo)");
        for (const auto& b : L.BadReflections)
            WriteListing(FormatF(b[0], 4, 0) + FormatF(b[1], 4, 0) + FormatF(b[2], 4, 0) + FormatF(b[3], 10, 2) +
                         FormatF(b[4], 10, 2) + FormatF(b[3] - b[4], 10, 2) + FormatF(b[6], 10, 2));
        if (L.BadCount > 20) WriteListing(" and so on (" + FormatI(L.BadCount, 6) + ")....");
    }
    // Hydrogen atoms take 1.3 times the B of the atom they are bonded to.
    if (ApplyHydrogenDisplacement(d.atoms, d.crystal.species, CrystalData.radiationKind, EquivalentB) > 0)
        for (Z a = 0; a < d.atoms.size(); ++a) Atomi.AtBiso(a + 1) = static_cast<float>(d.atoms[a].b);
    // The e.s.d.s of the last solution, kept for the listings.
    if (!agreementOnly && !restraintsAlone) {
        const double dof = nCycle + restraints - np;
        const double s2 = dof > 0 ? L.MinimisationFunction / dof : 0;
        auto esd = [&](int p) {
            return static_cast<float>(p >= 0 && !inverse.empty() ? std::sqrt(std::max(0.0, inverse[PackedIndex(p + 1, p + 1, np) - 1] * s2)) : 0.0);
        };
        L.ScaleEsd = esd(map.scale);
        L.OverallEsds = {L.ScaleEsd, esd(map.overallB), esd(map.extinction), esd(map.polarity), esd(map.twinFraction)};
        L.AtomEsds.assign(d.atoms.size(), {});
        for (Z a = 0; a < d.atoms.size(); ++a) {
            // A hydrogen riding on its parent has no e.s.d. of its own position.
            const int sp = d.atoms[a].species;
            const bool ridingHydrogen = rider[a] >= 0 && sp >= 0 && static_cast<Z>(sp) < d.crystal.species.size() &&
                                        d.crystal.species[static_cast<Z>(sp)].z == 1;
            for (Z c = 0; c < SfColumns; ++c) L.AtomEsds[a][c] = ridingHydrogen && c <= SfZ ? 0.0f : esd(map.index[a][c]);
        }
        if (listed) ListAtomicParameters();
    }
    if (listed) XTimeOUT(1);
}

bool CurrentRefinementMap(SfParamMap& map, LsqMapInput& in, std::string& error) {
    RunData d;
    GatherAtoms(d);
    int32_t fixStatus = 0;
    PrepareUserFixes(fixStatus);
    GatherUserFixes(d);
    in = d.mapInput;
    if (fixStatus == -1) {
        error = " Error in the user's fixed parameters (see the listing)";
        return false;
    }
    std::vector<std::string> lines = DirectiveLinesInForce();
    std::vector<LsqSumRestraint> sums;
    std::vector<int> rider;
    return ExpandSiteDirectives(lines, in, error) && BuildLsqParamMap(lines, in, map, sums, rider, error);
}

void MnqdGetAllInfo(int32_t interactive, int32_t& errorFlag, int32_t print, int32_t keepLists) {
    errorFlag = 0;
    LsqRun.LsqInfoPresent = 1;
    RestraintList.ParamCount = SiteColumnsInUse(); // no rigid groups
    if (LsqRun.LsqRunKind == 1 && interactive == 0) return;
    auto& RL = RefinementLists;
    if (RL.ConditionsStored == 0 || RL.DirectiveCount <= 0 || RL.DirectiveLines.empty()) {
        int32_t st = 0;
        BuildDefaultLsqDirectives(2, st);
        if (st != 0) {
            WriteListing(" Error(a) list 62 from sub MnqdGetAllInfo!");
            return;
        }
        // The defaults carry no fix of the user's.
        RL.UserFixLines.clear();
        RL.UserFixCodes.clear();
    }
    if (print == 1) {
        PrintCellParameters();
        PrintSymmetryOperators(UnitNumbers.Output);
        int cellStatus = 0;
        AnalyseCellContent(cellStatus);
        PrintWeightingScheme();
        ListAtomicParameters();
        ListRefinementDirectives();
        ListDataLimits();
    }
    // What the build may change, for keepLists 0.
    const RefinementListsBlock keptLists = RL;
    const RestraintListBlock keptRestraints = RestraintList;
    RunData d;
    GatherAtoms(d);
    int32_t fixStatus = 0;
    PrepareUserFixes(fixStatus);
    GatherUserFixes(d);
    std::vector<std::string> lines = DirectiveLinesInForce();
    SfParamMap map;
    std::vector<LsqSumRestraint> sums;
    std::vector<int> rider;
    std::string error;
    bool ok = fixStatus != -1;
    if (!ok) error = " Error in the user's fixed parameters (see the listing)";
    else ok = ExpandSiteDirectives(lines, d.mapInput, error) && BuildLsqParamMap(lines, d.mapInput, map, sums, rider, error);
    std::vector<std::string> labels;
    if (ok && !RestraintListFromDirectives(lines, labels)) {
        ok = false;
        error = " Error in directive : a restraint line cannot be read (see the listing)";
    }
    const RestraintListBlock built = RestraintList;
    if (keepLists == 0) {
        RL = keptLists;
        RestraintList = keptRestraints;
    }
    LsqRun.SetupError.clear();
    if (!ok) {
        // The reason is kept for the caller and listed by a listing call.
        LsqRun.SetupError = Stripped(error);
        if (print > 0) WriteListing(" " + LsqRun.SetupError);
        errorFlag = 1;
        return;
    }
    {
        std::vector<int> blocks = map.block;
        std::sort(blocks.begin(), blocks.end());
        LsqRun.BlockCount = static_cast<int32_t>(std::unique(blocks.begin(), blocks.end()) - blocks.begin());
        LsqRun.ScaleBlock = map.scale >= 0 ? map.block[static_cast<Z>(map.scale)] + 1 : 0;
    }
    if (print > 0) {
        if (built.RecordCount > 0)
            RestraintSummary(0, built, d.atoms, d.mapInput.orth, labels, d.mapInput.labels);
        DumpRefinementMap(map, d.mapInput);
    }
}

void LeastSquaresSection(const std::vector<std::string>& sectionLines, int& status,
                         const std::function<void(std::string_view)>& banner) {
    if (banner) banner("Least-Squares");
    // The section's lines become the stored directive lines.
    std::vector<std::string> lines;
    for (const auto& l : sectionLines)
        if (!Stripped(l).empty()) lines.push_back(Padded(Lower(Stripped(l)), RefinementListsBlock::LineLength));
    if (!lines.empty()) {
        if (Lower(Stripped(lines.back())).substr(0, 3) != "end") lines.push_back(Padded("end", 80));
        StoreDirectiveLines(lines);
        // The project keeps the section's lines.
        auto& store = LsqSectionStore;
        store.Lines.assign(lines.size());
        for (Z k = 1; k <= lines.size(); ++k) store.Lines(k) = lines[k - 1];
        store.LsqSwitch = 1;
    }
    int32_t errorFlag = 0;
    PrepareLsqRun(0, 0, 0, errorFlag);
    if (Weighting.nWeight < 1 || Weighting.nWeight > 18) {
        status = -1;
        return;
    }
    auto& L = LsqRun;
    L.CyclesRequested = 3;
    L.LsqRunKind = 2;
    L.MatrixType = 2;
    L.Dampi = 1.0f;
    SflsCycleDriver(status, 2, 0);
    WriteListing("");
    WriteListing(" " + std::string(78, '+'));
    WriteListing("");
    WriteListing("");
}

void RunLsqCycles(int& status, int kind, int cycles, float damping, int listLevel, int scheme) {
    auto& L = LsqRun;
    L.LsqRunKind = kind;
    L.CyclesRequested = cycles;
    L.LsqListLevel = listLevel;
    if (scheme < 0 || scheme > 18) {
        SelectWeightingScheme(scheme); // refused with its message
        status = -1;
        return;
    }
    int32_t errorFlag = 0;
    PrepareLsqRun(0, 0, scheme, errorFlag);
    L.Dampi = damping;
    SflsCycleDriver(status, 3, 0);
}

} // namespace vek
