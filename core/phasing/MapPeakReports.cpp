// Peak reports and ripple shells of the current map.
#include "core/phasing/MapPeakReports.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <sstream>
#include <limits>
#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapLevels.h"
#include "core/maps/PeakSearch.h"
#include "core/phasing/PattersonFourierPairs.h"
#include "core/phasing/PattersonRoute.h"
#include "core/phasing/ReferenceStructure.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

Vec3f Reduced(const Vec3f& v) { return Vec3f(FractionalPart(v(1)), FractionalPart(v(2)), FractionalPart(v(3))); }

// Every equivalent of x (centring vectors, both signs when centrosymmetric,
// every operator), reduced into the cell.
std::vector<Vec3f> ReducedEquivalents(const Vec3f& x) {
    std::vector<Vec3f> e = Equivalents(x);
    for (Vec3f& v : e) v = Reduced(v);
    if (e.empty()) e.push_back(Reduced(x));
    return e;
}

Vec3f PeakPosition(int32_t k) {
    return Vec3f(Atomi.AtPosition(1, U(k)), Atomi.AtPosition(2, U(k)), Atomi.AtPosition(3, U(k)));
}

struct ShellPeak {
    float distance = 0, height = 0;
};

// Peaks of the current map by their distance from the images of the origin.
std::vector<ShellPeak> PeaksByOriginDistance(float sign) {
    std::vector<ShellPeak> peaks;
    const std::vector<Vec3f> origin = ReducedEquivalents(Vec3f(0, 0, 0));
    const int32_t n = std::min<int32_t>(AtomCounts.AtomCount, 100);
    for (int32_t k = 1; k <= n; ++k) {
        float d = 1e10f;
        for (const Vec3f& o : origin) {
            Vec3f diff;
            d = std::min(d, ShortestDistance(o, PeakPosition(k), diff));
        }
        peaks.push_back({d, sign * Atomi.AtPosition(4, U(k))});
    }
    return peaks;
}

// The nearest peak farther than `beyond`; false when there is none.
bool NearestBeyond(const std::vector<ShellPeak>& peaks, float beyond, ShellPeak& found) {
    bool any = false;
    for (const ShellPeak& p : peaks)
        if (p.distance > beyond && (!any || p.distance < found.distance)) {
            found = p;
            any = true;
        }
    return any;
}

void ShellLine(const char* text, int32_t number, const char* sign, const ShellPeak& p) {
    if (ReflectionCounts.PhasesPresent == 0) return;
    WriteListing(std::string(text) + FormatI(number, 5) + sign + FormatF(p.distance, 15, 3) + FormatF(p.height, 15, 3));
}

} // namespace

void VectorCombinations(const std::array<float, 3>& a, const std::array<float, 3>& b, std::array<float, 8>& lengths,
                        std::array<float, 24>& components) {
    std::array<std::array<float, 2>, 3> choice{};
    for (std::size_t c = 0; c < 3; ++c) {
        float d = b[c] - a[c];
        d -= std::trunc(d);
        choice[c] = {d, d > 0.001f ? d - 1.0f : d + 1.0f};
    }
    const Mat3f& G = CrystalData.metricG;
    for (std::size_t v = 0; v < 8; ++v) {
        const float x = choice[0][v / 4], y = choice[1][(v / 2) % 2], z = choice[2][v % 2];
        const float q = G(1, 1) * x * x + G(2, 2) * y * y + G(3, 3) * z * z + 2.0f * G(1, 2) * x * y +
                        2.0f * G(1, 3) * x * z + 2.0f * G(2, 3) * y * z;
        lengths[v] = std::sqrt(std::max(q, 0.0f));
        components[v] = std::fabs(x);
        components[8 + v] = std::fabs(y);
        components[16 + v] = std::fabs(z);
    }
}

void PeakDistancesFromFirst(float x, float y, float z) {
    WriteListing(ListWrite({"PICCO", x, y, z}));
    const std::vector<Vec3f> e = ReducedEquivalents(Vec3f(x, y, z));
    for (std::size_t m = 0; m < e.size(); ++m)
        WriteListing(FormatI(static_cast<int32_t>(m + 1), 6) + FormatF(e[m](1), 10, 4) + FormatF(e[m](2), 10, 4) +
                     FormatF(e[m](3), 10, 4));
    const int32_t n = std::min<int32_t>(AtomCounts.AtomCount, static_cast<int32_t>(Atomi.Columns()));
    auto row = [](int32_t k) {
        return FormatI(k, 6) + ")" + FormatF(Atomi.AtPosition(1, U(k)), 10, 4) + FormatF(Atomi.AtPosition(2, U(k)), 10, 4) +
               FormatF(Atomi.AtPosition(3, U(k)), 10, 4) + FormatF(Atomi.AtPosition(4, U(k)), 15, 4) +
               FormatF(Atomi.AtPosition(5, U(k)), 10, 4);
    };
    if (n >= 1) WriteListing(row(1));
    for (int32_t k = 2; k <= n; ++k) {
        float best = std::numeric_limits<float>::max();
        int32_t which = 0;
        for (std::size_t m = 0; m < e.size(); ++m) {
            Vec3f diff;
            const float d = ShortestDistance(e[m], PeakPosition(k), diff);
            if (d < best) {
                best = d;
                which = static_cast<int32_t>(m + 1);
            }
        }
        WriteListing(row(k) + FormatF(best, 10, 4) + FormatI(which, 6));
    }
}

void DampRipplesAroundPeak(float x, float y, float z, float sign, int32_t keepCentre) {
    auto& map = Mappa.MapCurrent;
    const auto& g = MapGrids.MapGrid;
    if (!map.allocated() || g[0] <= 0 || g[1] <= 0 || g[2] <= 0) return;
    float radius = 10.0f;
    const int smallest = std::min({g[0], g[1], g[2]});
    if (0.5f * static_cast<float>(smallest) < 10.0f) {
        radius = static_cast<float>(static_cast<int>(0.5f * static_cast<float>(smallest)));
        if (PeakSearchSettings.TraceLevel >= 1) WriteListing(ListWrite({"limite raggiunto", radius}));
    }
    const float d = ReflectionCounts.ResolutionLimit;
    if (!(d > 0.0f)) return;
    constexpr float kTwoPi = 6.28318530717958647692f;
    for (const Vec3f& e : ReducedEquivalents(Vec3f(x, y, z))) {
        for (int k = 0; k < g[2]; ++k)
            for (int j = 0; j < g[1]; ++j)
                for (int i = 0; i < g[0]; ++i) {
                    float& v = map(i, j, k);
                    if (!(v > 0.0f)) continue;
                    const Vec3f p(static_cast<float>(i) / static_cast<float>(g[0]), static_cast<float>(j) / static_cast<float>(g[1]),
                                  static_cast<float>(k) / static_cast<float>(g[2]));
                    Vec3f diff;
                    const float r = ShortestDistance(e, p, diff);
                    if (r > radius || (r < 1.01f && keepCentre == 0)) continue;
                    const float q = kTwoPi * r / d;
                    const float G = q <= 0.01f ? 0.0f : 3.0f * (std::sin(q) - q * std::cos(q)) / (q * q * q);
                    if (G * sign > 0.0f) v *= 0.8f;
                }
    }
}

std::vector<std::array<float, 3>> MapPeakCartesian;

void ReportMapPeaks(int32_t flag, int32_t& status) {
    auto& map = Mappa.MapCurrent;
    if (flag > 0 && map.size() > 0) {
        auto& L = MapLevels;
        float lo = 1e25f, hi = -1e25f;
        double sum = 0, sum2 = 0;
        for (std::size_t q = 0; q < map.size(); ++q) {
            const float v = map.data()[q];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += v;
            sum2 += static_cast<double>(v) * v;
        }
        const double m = static_cast<double>(map.size());
        const double var = sum2 / m - (sum / m) * (sum / m);
        L.MapMinimum = lo;
        L.MapMaximum = hi;
        L.MapMean = static_cast<float>(sum / m);
        L.MapSigma = var > 0 ? static_cast<float>(std::sqrt(var)) : 0.0f;
    }
    auto& F = FourierSetup;
    const float table = F.PeakCountTable[0];
    const int32_t expected = F.ExpectedAtoms;
    F.PeakCountTable[0] = 30.0f;
    F.ExpectedAtoms = std::max(expected, 30);
    int32_t reflections = ReflectionCounts.nrefl;
    SearchMapPeaks(1, -1, reflections, status);
    F.PeakCountTable[0] = table;
    F.ExpectedAtoms = expected;
    if (status < 0 || flag == 0) return;
    const int32_t n = std::min<int32_t>(AtomCounts.AtomCount, static_cast<int32_t>(Atomi.Columns()));
    MapPeakCartesian.clear();
    for (int32_t k = 1; k <= n; ++k) {
        const Vec3f p = Reduced(PeakPosition(k));
        for (int a = 1; a <= 3; ++a) Atomi.AtPosition(U(a), U(k)) = p(a);
        const Vec3f c = CrystalData.orthMatrix * p;
        MapPeakCartesian.push_back({c(1), c(2), c(3)});
        if (Atomi.AtSiteFlag.size() >= U(k)) Atomi.AtSiteFlag(U(k)) = 1;
    }
    if (ReferenceSettings.ComparisonOff != 0 || n < 1) return;
    if (ReflectionCounts.PhasesPresent != 0) CompareWithReferenceStructure(0, ReflectionCounts.nrefl);
    PeakDistancesFromFirst(Atomi.AtPosition(1, 1), Atomi.AtPosition(2, 1), Atomi.AtPosition(3, 1));
}

void ReadReferenceAtoms(int32_t& status) {
    status = -1;
    std::string name = ReferenceSettings.ReferenceStructureFile;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    std::ifstream in(name);
    if (name.empty() || !in) return;
    auto& A = ReferenceAtoms;
    A.Labels.clear();
    A.Position.clear();
    A.Orthogonal.clear();
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, 80);
        if (!line.empty() && line[0] == static_cast<char>(26)) break;
        if (line.empty() || line[0] == '!' || line[0] == '>') continue;
        std::istringstream words(line);
        std::string label;
        Vec3f x;
        if (!(words >> label >> x(1) >> x(2) >> x(3))) continue;
        A.Labels.push_back(label.substr(0, 16));
        A.Position.push_back(x);
        A.Orthogonal.push_back(CrystalData.orthMatrix * x);
    }
    A.Loaded = A.Labels.empty() ? 0 : 1;
}

void TracePeaksAroundRippleCorrection() {
    auto rows = [](const char* head) {
        PattersonData.WantedPeaks = 20.0f;
        int32_t st = 0;
        SearchMapPeaks_Patterson(0, st);
        const int32_t n = std::min<int32_t>({AtomCounts.AtomCount, 20, static_cast<int32_t>(Atomi.Columns())});
        for (int32_t k = 1; k <= n; ++k)
            WriteListing(ListWrite({head, k, Atomi.AtPosition(1, U(k)), Atomi.AtPosition(2, U(k)), Atomi.AtPosition(3, U(k)),
                                    Atomi.AtPosition(4, U(k))}));
        return n;
    };
    if (rows("prima") < 2) return;
    const auto& cd = CrystalData;
    const float l = cd.nSpecies >= 2 && cd.speciesZ(U(cd.nSpecies)) > 0
                        ? static_cast<float>(cd.speciesZ(U(cd.nSpecies - 1))) / static_cast<float>(cd.speciesZ(U(cd.nSpecies)))
                        : 1.0f;
    const float h1 = Atomi.AtPosition(5, 1);
    const float o = h1 != 0.0f ? Atomi.AtPosition(5, 2) / h1 : 0.0f;
    const float ratio = l != 0.0f ? o / l : 0.0f;
    WriteListing(ListWrite({"rapporto", l, o, ratio}));
    ScalePeakNeighbourhood(PeakPosition(1), h1, ratio);
    rows("dopo");
}

std::vector<PeakCheckAtom> PeakCheckAtoms;

bool ReadPeakCheckAtoms(const std::string& file) {
    std::ifstream in(file);
    if (!in) return false;
    PeakCheckAtoms.clear();
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == static_cast<char>(26)) break;
        if (line.empty() || line[0] == '!' || line[0] == '>') continue;
        std::istringstream words(line.substr(0, 80));
        PeakCheckAtom a;
        if (!(words >> a.Label >> a.X[0] >> a.X[1] >> a.X[2])) continue;
        a.Label = a.Label.substr(0, 16);
        for (float& x : a.X) x = FractionalPart(x);
        PeakCheckAtoms.push_back(a);
    }
    return true;
}

void ExplainPattersonPeak(float u, float v, float w, int32_t readFile, int32_t& count, float& weightSum) {
    WriteListing(ListWrite({"PICCO PATTERSON", u, v, w}));
    count = 0;
    weightSum = 0.0f;
    if (readFile == 1 && !ReadPeakCheckAtoms("runt_Bbr1A.fra")) {
        std::fflush(nullptr);
        return;
    }
    // The weight of an atom by its element; another element keeps the
    // weight of the atom before it.
    std::vector<float> weight;
    float last = 0.0f;
    for (const PeakCheckAtom& a : PeakCheckAtoms) {
        std::string e;
        for (char c : a.Label) {
            if (!std::isalpha(static_cast<unsigned char>(c))) break;
            e += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (e == "c") last = 6.0f;
        else if (e == "n") last = 7.0f;
        else if (e == "o") last = 8.0f;
        else if (e == "br") last = 35.0f;
        weight.push_back(last);
    }
    const std::array<float, 3> target{u, v, w};
    for (std::size_t i = 0; i < PeakCheckAtoms.size(); ++i) {
        const auto& ai = PeakCheckAtoms[i];
        const std::vector<Vec3f> ei = ReducedEquivalents(Vec3f(ai.X[0], ai.X[1], ai.X[2]));
        for (std::size_t j = i; j < PeakCheckAtoms.size(); ++j) {
            const auto& aj = PeakCheckAtoms[j];
            const std::vector<Vec3f> ej = ReducedEquivalents(Vec3f(aj.X[0], aj.X[1], aj.X[2]));
            for (const Vec3f& p : ei)
                for (const Vec3f& q : ej) {
                    std::array<float, 8> lengths{};
                    std::array<float, 24> parts{};
                    VectorCombinations({p(1), p(2), p(3)}, {q(1), q(2), q(3)}, lengths, parts);
                    for (std::size_t k = 0; k < 8; ++k) {
                        bool match = true;
                        for (std::size_t c = 0; c < 3 && match; ++c) match = std::fabs(parts[8 * c + k] - target[c]) <= 0.0075f;
                        if (!match) continue;
                        WriteListing(FormatI(static_cast<int32_t>(i + 1), 5) + " " + ai.Label + FormatF(p(1), 8, 3) +
                                     FormatF(p(2), 8, 3) + FormatF(p(3), 8, 3) + FormatI(static_cast<int32_t>(j + 1), 5) +
                                     " " + aj.Label + FormatF(q(1), 8, 3) + FormatF(q(2), 8, 3) + FormatF(q(3), 8, 3) +
                                     FormatF(parts[k], 8, 3) + FormatF(parts[8 + k], 8, 3) + FormatF(parts[16 + k], 8, 3) +
                                     FormatF(lengths[k], 8, 3) + FormatI(static_cast<int32_t>(k + 1), 3));
                        ++count;
                        const float product = weight[i] * weight[j];
                        weightSum += product;
                        if (product == 1225.0f) WriteListing(ListWrite({"Picco Br * Br", readFile}));
                    }
                }
        }
    }
    std::fflush(nullptr);
}

void RippleShellLimit(float& limit, int32_t searchArg, int32_t& status) {
    auto& F = FourierSetup;
    auto& map = Mappa.MapCurrent;
    // The highest 100 peaks, then the lowest 100 of the negated map.
    const float table = F.PeakCountTable[0];
    F.PeakCountTable[0] = 100.0f;
    int32_t reflections = searchArg;
    SearchMapPeaks(-1, 0, reflections, status);
    if (status != 0) {
        F.PeakCountTable[0] = table;
        return;
    }
    const std::vector<ShellPeak> positive = PeaksByOriginDistance(1.0f);
    for (std::size_t p = 0; p < map.size(); ++p) map.data()[p] = -map.data()[p];
    reflections = searchArg;
    int32_t negativeStatus = 0;
    SearchMapPeaks(-1, 0, reflections, negativeStatus);
    for (std::size_t p = 0; p < map.size(); ++p) map.data()[p] = -map.data()[p];
    F.PeakCountTable[0] = table;
    const std::vector<ShellPeak> negative = negativeStatus == 0 ? PeaksByOriginDistance(-1.0f) : std::vector<ShellPeak>{};
    // The origin peak, the first shells, then the shells in turn.
    std::vector<ShellPeak> pos(11), neg(11);
    int32_t shells = 0;
    ShellPeak origin, nearestNegative;
    if (NearestBeyond(positive, -1.0f, origin)) ShellLine("distanza  Picco # ", 1, " positivo", origin);
    const bool anyNegative = NearestBeyond(negative, -1.0f, nearestNegative);
    if (anyNegative) ShellLine("distanza  Picco # ", 1, " negativo", nearestNegative);
    if (anyNegative && NearestBeyond(positive, 0.5f, pos[1])) {
        const float gap = std::max(nearestNegative.distance, pos[1].distance);
        if (NearestBeyond(negative, gap, neg[1])) {
            shells = 1;
            ShellLine("distanza ripple # ", 1, " positivo", pos[1]);
            ShellLine("distanza ripple # ", 1, " negativo", neg[1]);
            for (int32_t w = 2; w <= 10; ++w) {
                if (pos[U(w - 1)].distance >= limit || neg[U(w - 1)].distance >= limit) break;
                if (!NearestBeyond(positive, neg[U(w - 1)].distance, pos[U(w)])) break;
                shells = w;
                ShellLine("distanza ripple # ", w, " positivo", pos[U(w)]);
                if (!NearestBeyond(negative, pos[U(w)].distance, neg[U(w)])) break;
                ShellLine("distanza ripple # ", w, " negativo", neg[U(w)]);
            }
        }
    }
    if (shells > 2) limit = 0.5f * (neg[2].distance + pos[3].distance);
    WriteListing(ListWrite({"ALIM =", limit}));
}

} // namespace vek
