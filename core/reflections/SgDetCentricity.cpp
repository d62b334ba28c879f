// Centric or acentric from the normalised intensities of the general
// reflections: where the best extinction group admits groups of both kinds,
// the batch choice follows the cumulative distribution N(z) at small z,
// which strong heavy-atom reflections disturb least.
#include "core/reflections/SgDetCentricity.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <sstream>
#include <string>

#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/SgDetermination.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

CentricityResultsBlock CentricityResults;

int CentricityLatticeIndex(std::string_view extinctionSymbol) {
    const std::string_view s = Trimmed(extinctionSymbol);
    if (s.empty()) return -1;
    switch (std::toupper(static_cast<unsigned char>(s.front()))) {
    case 'P': return 0;
    case 'A': return 1;
    case 'B': return 2;
    case 'C': return 3;
    case 'I': return 4;
    case 'F': return 5;
    case 'R': return s.find("rev") != std::string_view::npos ? 7 : 6;
    default: return -1;
    }
}

bool LatticeAllows(int lattice, int h, int k, int l) {
    const auto even = [](int v) { return v % 2 == 0; };
    switch (lattice) {
    case 1: return even(k + l);
    case 2: return even(h + l);
    case 3: return even(h + k);
    case 4: return even(h + k + l);
    case 5: return even(h + k) && even(h + l);
    case 6: return (-h + k + l) % 3 == 0;
    case 7: return (h - k + l) % 3 == 0;
    default: return true;
    }
}

bool IsGeneralReflection(int h, int k, int l) {
    if (h == 0 || k == 0 || l == 0) return false;
    const int a = std::abs(h), b = std::abs(k), c = std::abs(l), i = std::abs(h + k);
    return a != b && a != c && b != c && i != a && i != b;
}

bool SymbolIsCentrosymmetric(std::string_view symbol) {
    std::string text(Trimmed(symbol));
    if (const auto colon = text.find(':'); colon != std::string::npos) text.resize(colon);
    std::istringstream in(text);
    std::string part;
    in >> part; // lattice letter
    int parts = 0;
    bool digit = false;
    while (in >> part) {
        ++parts;
        if (part == "-1" || part == "-3" || part.find('/') != std::string::npos) return true;
        for (const char c : part) digit = digit || std::isdigit(static_cast<unsigned char>(c));
    }
    return parts >= 3 && !digit;
}

CentricityStats CentricityOf(std::vector<float> z, const std::vector<float>& s2) {
    CentricityStats s;
    s.count = static_cast<int>(z.size());
    if (z.empty()) return s;
    const size_t n0 = z.size();
    std::vector<size_t> order(n0);
    std::iota(order.begin(), order.end(), size_t{0});
    if (s2.size() == n0)
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return s2[a] < s2[b]; });
    const size_t shells = s2.size() == n0 ? std::clamp<size_t>(n0 / 300, 1, 20) : 1;
    for (size_t sh = 0; sh < shells; ++sh) {
        const size_t from = n0 * sh / shells, to = n0 * (sh + 1) / shells;
        double mean = 0;
        for (size_t i = from; i < to; ++i) mean += z[order[i]];
        mean /= static_cast<double>(to - from);
        if (!(mean > 0)) return CentricityStats{};
        for (size_t i = from; i < to; ++i) z[order[i]] = static_cast<float>(z[order[i]] / mean);
    }
    double absDev = 0;
    std::array<double, 5> below{};
    for (const float v : z) {
        const double t = v;
        absDev += std::fabs(t - 1);
        for (int b = 0; b < 5; ++b)
            if (t <= 0.1 * (b + 1)) below[static_cast<size_t>(b)] += 1;
    }
    const double n = static_cast<double>(z.size());
    s.meanAbsE2m1 = static_cast<float>(absDev / n);
    double share = 0, sigma = 0;
    for (int b = 0; b < 5; ++b) {
        const double x = 0.1 * (b + 1);
        const double acentric = 1 - std::exp(-x);
        const double centric = std::erf(std::sqrt(x / 2));
        const double nz = below[static_cast<size_t>(b)] / n;
        s.nz[static_cast<size_t>(b)] = static_cast<float>(nz);
        share += (nz - acentric) / (centric - acentric);
        // The five points are strongly correlated: their uncertainties are
        // averaged, not combined as independent ones.
        const double mid = (acentric + centric) / 2;
        sigma += std::sqrt(mid * (1 - mid) / n) / (centric - acentric);
    }
    s.centricShare = static_cast<float>(share / 5);
    s.shareSigma = static_cast<float>(sigma / 5);
    return s;
}

void MeasureCentricity() {
    auto& R = CentricityResults;
    R.Reset();
    std::array<std::vector<float>, kCentricityLattices> z, s2;
    for (const SgDetReflection& r : SgDetInput.refl) {
        if (!IsGeneralReflection(r.h, r.k, r.l)) continue;
        const float s = ReflectionS2Of(r.h, r.k, r.l);
        for (size_t t = 0; t < kCentricityLattices; ++t)
            if (LatticeAllows(static_cast<int>(t), r.h, r.k, r.l)) {
                z[t].push_back(r.E * r.E);
                s2[t].push_back(s);
            }
    }
    for (size_t t = 0; t < kCentricityLattices; ++t) R.lattice[t] = CentricityOf(std::move(z[t]), s2[t]);
    R.measured = true;
}

int ChooseByCentricity(const SpaceGroupChoiceTable& table, int first, int last, std::string_view extinctionSymbol) {
    int firstCentric = 0, firstAcentric = 0;
    for (int i = first; i <= last; ++i) {
        const std::string text = table.Text(i);
        if (Trimmed(text).empty()) continue;
        int& slot = SymbolIsCentrosymmetric(text) ? firstCentric : firstAcentric;
        if (slot == 0) slot = i;
    }
    if (firstCentric == 0 || firstAcentric == 0) return first;
    const int lattice = CentricityLatticeIndex(extinctionSymbol);
    if (!CentricityResults.measured || lattice < 0) return first;
    const CentricityStats& s = CentricityResults.lattice[static_cast<size_t>(lattice)];
    if (s.count < kCentricityMinReflections) return first;
    const bool centric = s.centricShare > 0.5f;
    const bool decided = std::fabs(s.centricShare - 0.5f) > 2 * s.shareSigma;
    const bool firstIsCentric = firstCentric == first;
    WriteListing(FortranWrite("(A,I7,A,F7.3,A)", {" Intensity statistics of", s.count, " general reflections: <|E**2-1|>", s.meanAbsE2m1,
                                                  " (acentric 0.736, centric 0.968)"}));
    WriteListing(FortranWrite("(A,F6.2,A,F5.2,A)", {" N(z) for z = 0.1 to 0.5 lies", s.centricShare, " (+-", s.shareSigma,
                                                    ") of the way from the acentric to the centric curve:"}));
    WriteListing(!decided ? std::string("   not decisive, the first space group of the class is taken")
                          : centric ? std::string("   a centrosymmetric space group is taken")
                                    : std::string("   a noncentrosymmetric space group is taken"));
    WriteListing("");
    if (!decided || centric == firstIsCentric) return first;
    return centric ? firstCentric : firstAcentric;
}

} // namespace vek
