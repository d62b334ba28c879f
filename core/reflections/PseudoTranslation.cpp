#include "core/reflections/PseudoTranslation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/SgDetermination.h"
#include "core/reflections/Wilson.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/WorkerPool.h"

namespace vek {

PseudoTranslationInfoBlock PseudoTranslationInfo;

namespace {

using Cond = std::array<int32_t, 4>;
constexpr int kClasses = 74;

struct ClassRow {
    std::array<Cond, 3> c{Cond{1, 1, 1, 1}, Cond{1, 1, 1, 1}, Cond{1, 1, 1, 1}};
    int n = 0;
};

std::array<ClassRow, kClasses + 1> BuildClassTable() {
    std::array<ClassRow, kClasses + 1> t{};
    auto one = [&](int row, int a, int b, int c, int n) {
        t[static_cast<std::size_t>(row)].c[0] = {a, b, c, n};
        t[static_cast<std::size_t>(row)].n = 1;
    };
    one(1, 1, 1, 1, 1);
    const int two[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    for (int j = 0; j < 7; ++j) one(2 + j, two[j][0], two[j][1], two[j][2], 2);
    const int three[13][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1},
                              {1, 1, 2}, {1, 2, 1}, {2, 1, 1}, {1, 2, 0}, {1, 0, 2}, {0, 1, 2}};
    for (int j = 0; j < 13; ++j) one(9 + j, three[j][0], three[j][1], three[j][2], 3);
    const int four[28][3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1},
                             {2, 2, 1}, {2, 1, 2}, {1, 2, 2}, {2, 1, 1}, {1, 2, 1}, {1, 1, 2}, {1, 2, 0},
                             {1, 0, 2}, {0, 1, 2}, {2, 1, 0}, {2, 0, 1}, {0, 2, 1}, {3, 3, 1}, {3, 1, 3},
                             {1, 3, 3}, {1, 2, 3}, {1, 3, 2}, {3, 1, 2}, {1, 3, 0}, {1, 0, 3}, {0, 1, 3}};
    for (int j = 0; j < 28; ++j) one(22 + j, four[j][0], four[j][1], four[j][2], 4);
    const int six[9][3] = {{0, 3, 2}, {0, 2, 3}, {2, 3, 0}, {3, 2, 0}, {3, 0, 2}, {2, 0, 3}, {2, 2, 3}, {3, 2, 3}, {3, 3, 2}};
    for (int j = 0; j < 9; ++j) one(50 + j, six[j][0], six[j][1], six[j][2], 6);
    const int twelve[6][3] = {{0, 4, 3}, {4, 0, 3}, {4, 3, 0}, {0, 3, 4}, {3, 4, 0}, {3, 0, 4}};
    for (int j = 0; j < 6; ++j) one(59 + j, twelve[j][0], twelve[j][1], twelve[j][2], 12);
    const Cond h2{1, 0, 0, 2}, k2{0, 1, 0, 2}, l2{0, 0, 1, 2}, kl{0, 1, 1, 2}, hl{1, 0, 1, 2}, hk{1, 1, 0, 2};
    const std::vector<std::vector<Cond>> multi = {{h2, k2}, {h2, l2}, {k2, l2}, {h2, kl}, {k2, hl}, {l2, hk}, {hk, hl}, {h2, k2, l2}};
    for (std::size_t j = 0; j < multi.size(); ++j) {
        auto& r = t[65 + j];
        for (std::size_t q = 0; q < multi[j].size(); ++q) r.c[q] = multi[j][q];
        r.n = static_cast<int>(multi[j].size());
    }
    return t;
}

// Representative class of each class for crystal systems 1..6.
std::array<int, kClasses + 1> Representatives(int system) {
    std::array<int, kClasses + 1> r{};
    for (int j = 0; j <= kClasses; ++j) r[static_cast<std::size_t>(j)] = j;
    static const std::vector<std::pair<int, int>> maps[7] = {
        {},
        {},
        {{17, 15}, {18, 16}, {19, 12}, {21, 14}, {42, 28}, {43, 41}, {45, 34}, {46, 34}, {47, 25}, {49, 27}},
        {{16, 15}, {17, 15}, {18, 15}, {19, 12}, {20, 13}, {21, 14}, {41, 28}, {42, 28}, {43, 28}, {44, 33}, {45, 34},
         {46, 34}, {47, 25}, {48, 26}, {49, 27}},
        {{3, 2}, {8, 7}, {10, 9}, {14, 13}, {16, 15}, {17, 15}, {18, 15}, {19, 12}, {20, 13}, {21, 13}, {24, 23}, {27, 26},
         {31, 30}, {33, 32}, {37, 36}, {38, 35}, {40, 39}, {41, 28}, {42, 28}, {43, 28}, {44, 32}, {45, 34}, {46, 34},
         {47, 25}, {48, 26}, {49, 26}, {53, 52}, {54, 50}, {55, 51}, {60, 59}, {63, 61}, {64, 62}, {67, 66}, {69, 68}},
        {{3, 2}, {6, 2}, {7, 5}, {8, 5}, {10, 9}, {12, 9}, {14, 13}, {16, 13}, {20, 15}, {21, 15}, {24, 23}, {25, 23},
         {27, 26}, {31, 30}, {36, 34}, {37, 34}, {38, 35}, {39, 29}, {40, 29}, {41, 26}, {42, 33}, {43, 32}, {44, 32},
         {45, 30}, {46, 30}, {47, 35}, {48, 28}, {49, 28}, {50, 11}, {54, 11}, {55, 51}, {56, 51}, {58, 11}, {60, 59},
         {64, 62}, {66, 4}, {67, 4}, {69, 68}, {70, 4}, {71, 68}},
        {{3, 2}, {4, 2}, {7, 6}, {8, 6}, {10, 9}, {11, 9}, {12, 6}, {13, 6}, {14, 6}, {16, 15}, {17, 15}, {18, 15},
         {19, 6}, {20, 6}, {21, 6}, {23, 22}, {24, 22}, {26, 25}, {27, 25}, {30, 29}, {31, 29}, {33, 32}, {34, 32},
         {37, 35}, {38, 36}, {39, 35}, {40, 36}, {41, 28}, {42, 28}, {43, 28}, {44, 32}, {45, 32}, {46, 32}, {47, 25},
         {48, 25}, {49, 25}, {52, 51}, {53, 50}, {54, 51}, {55, 50}, {58, 57}, {61, 59}, {62, 60}, {63, 60}, {64, 59},
         {66, 65}, {67, 65}, {68, 5}, {69, 5}, {70, 5}}};
    if (system >= 1 && system <= 6)
        for (const auto& [a, b] : maps[system]) r[static_cast<std::size_t>(a)] = b;
    return r;
}

struct KeyBin {
    float key = 0;
    double sum = 0, w = 0;
};

void AddToKeyBin(std::vector<KeyBin>& bins, double e2, double w, float key) {
    for (auto& b : bins)
        if (std::fabs(b.key - key) < 0.001f) {
            b.sum += e2 * w;
            b.w += w;
            return;
        }
    if (bins.size() < 12) bins.push_back({key, e2 * w, w});
}

int Mod(int a, int n) { return a % n; }

double CountClassEquivalents(const std::vector<Vec3i>& eq, const ClassRow& row) {
    double count = 0;
    for (const Vec3i& e : eq) {
        bool ok = true;
        for (int q = 0; q < row.n && ok; ++q) {
            const Cond& c = row.c[static_cast<std::size_t>(q)];
            if (Mod(c[0] * e(1) + c[1] * e(2) + c[2] * e(3), c[3]) != 0) ok = false;
        }
        if (ok) count += 1;
    }
    return count;
}

// The equivalents h R of reflection i (and -h R in a centrosymmetric
// group) into eq, which holds (centro + 1) x operators entries.
void ClassEquivalents(int i, std::vector<Vec3i>& eq) {
    const auto ii = static_cast<std::size_t>(i);
    const Vec3i h{Riflessi.hkl(1, ii), Riflessi.hkl(2, ii), Riflessi.hkl(3, ii)};
    const int n = std::max(1, SymmetryData.opCount);
    for (int o = 1; o <= n; ++o) {
        const Vec3i e = SymmetryData.opCount > 0 ? ImageOfIndex(h, SymmetryData.rot(o)) : h;
        eq[static_cast<std::size_t>(o - 1)] = e;
        if (SymmetryData.centro == 1) eq[static_cast<std::size_t>(o - 1 + n)] = Vec3i{-e(1), -e(2), -e(3)};
    }
}

double KeyBinEstimate(const std::vector<KeyBin>& bins, double& sw, double limit) {
    double s = 0;
    sw = 0;
    for (const auto& b : bins) {
        if (b.w <= 0.00001 || 1.0 - b.key < limit) continue;
        sw += b.w;
        s += (b.sum / b.w - b.key) * b.w / (1.0 - b.key);
    }
    return s;
}

} // namespace

std::string PseudoClassLabel(int cls) {
    static const auto table = BuildClassTable();
    const ClassRow& row = table[static_cast<std::size_t>(cls)];
    std::string label;
    for (int q = 0; q < row.n; ++q) {
        const Cond& c = row.c[static_cast<std::size_t>(q)];
        std::string part;
        const char letters[3] = {'h', 'k', 'l'};
        for (int j = 0; j < 3; ++j) {
            const int a = c[static_cast<std::size_t>(j)];
            if (a == 0) continue;
            std::string term;
            if (a >= 2) term = std::to_string(a);
            else if (a < 0) term = FormatI(a, 2);
            part += "+" + term + letters[j];
        }
        if (!part.empty()) part.erase(0, 1);
        part += " =" + FormatI(c[3], 2) + "n";
        label += (q > 0 ? " &  " : "") + part;
    }
    return std::string(label.size() < 36 ? 36 - label.size() : 0, ' ') + label;
}

namespace {

MrResolutionRangeFn& MrChooser() {
    static MrResolutionRangeFn fn;
    return fn;
}

// Reflections taking part in the pseudo-translation section (empty: all).
std::vector<char> gSelected;

bool Selected(int i) { return gSelected.empty() || gSelected[static_cast<std::size_t>(i)] != 0; }

// Molecular-replacement mode: the reflections inside the resolution range
// of this pass.
void SelectByResolution() {
    auto& P = PseudoTranslationInfo;
    const auto& R = Riflessi;
    const int nrefl = ReflectionCounts.nrefl;
    gSelected.clear();
    if (ImportState.MrMode != 1) return;
    if (P.lowResolution) {
        P.mrHighLimit *= 1.5f;
    } else {
        float lo = 1e30f, hi = 0;
        for (int i = 1; i <= nrefl; ++i) {
            const float s2 = R.sinTheta2(static_cast<std::size_t>(i));
            if (s2 <= 0) continue;
            lo = std::min(lo, s2);
            hi = std::max(hi, s2);
        }
        P.mrHighLimit = -9999.0f;
        P.mrLowLimit = lo < 1e30f ? 0.5f / std::sqrt(lo) : 99999.0f;
        if (MrChooser()) MrChooser()(P.mrHighLimit, P.mrLowLimit);
        if (P.mrHighLimit <= 0.01f) P.mrHighLimit = hi > 0 ? 0.5f / std::sqrt(hi) : 0.01f;
    }
    const float s2max = (0.5f / P.mrHighLimit) * (0.5f / P.mrHighLimit);
    const float s2min = (0.5f / P.mrLowLimit) * (0.5f / P.mrLowLimit);
    gSelected.assign(static_cast<std::size_t>(nrefl) + 1, 0);
    int n = 0;
    for (int i = 1; i <= nrefl; ++i) {
        const float s2 = R.sinTheta2(static_cast<std::size_t>(i));
        // A relative margin keeps the data's own extremes inside their range.
        if (s2 >= s2min * (1.0f - 1.0e-5f) && s2 <= s2max * (1.0f + 1.0e-5f)) {
            gSelected[static_cast<std::size_t>(i)] = 1;
            ++n;
        }
    }
    P.mrSelected = n;
    std::string range = "(" + FormatF(P.mrHighLimit, 6, 2) + " -" + FormatF(P.mrLowLimit, 6, 2) + ")";
    range.erase(std::remove(range.begin(), range.end(), ' '), range.end());
    WriteListing(std::string(7, ' ') + FormatI(n, 6) + " reflections selected using resolution range " + range);
}

} // namespace

void SetMrResolutionRangeChooser(MrResolutionRangeFn fn) { MrChooser() = std::move(fn); }

void PseudoTranslationStatistics(float& slope, float& intercept, float& nXi, float& nOneMinusXi, int& bestClass) {
    auto& P = PseudoTranslationInfo;
    auto& R = Riflessi;
    const int nrefl = ReflectionCounts.nrefl;
    P.found = 0;
    P.affectedCount = 0;
    P.affectedClass.fill(0);
    P.affectedFraction.fill(0);
    PseudoClasses.Reset();
    bestClass = 0;
    slope = intercept = nXi = nOneMinusXi = 0;
    auto table = BuildClassTable();
    WriteListing("");
    WriteListing("");
    WriteListing(" " + std::string(78, '+'));
    WriteListing("");
    WriteListing(P.lowResolution ? std::string(14, ' ') + "***   PSEUDO-TRANSLATION SECTION AT LOW RESOLUTION    ***"
                                 : std::string(22, ' ') + "***   PSEUDO-TRANSLATION SECTION  ***");
    WriteListing("");
    auto finish = [&]() {
        WriteListing(" " + std::string(78, '+'));
        gSelected.clear();
    };
    SelectByResolution();
    // A class from the search.
    SearchPseudoTranslation(LatticeTypeFromSymbol(), DataSettings.ESelect);
    int nFound = 0;
    ClassRow searched;
    for (const auto& c : P.foundConditions)
        if (c[3] != 0) searched.c[static_cast<std::size_t>(nFound++)] = c;
    searched.n = nFound;
    int nClass = 72;
    if (nFound > 0) {
        bool known = false;
        for (int j = 2; j <= 72 && !known; ++j) known = table[static_cast<std::size_t>(j)].c == searched.c;
        if (!known) {
            table[73] = searched;
            nClass = 73;
        }
    }
    const auto rep = Representatives(SymmetryData.crystalSystem);
    const int nops = (SymmetryData.centro + 1) * std::max(1, SymmetryData.opCount);
    const double s3s2 = CellAnalysis.Sigma3Sigma2;
    const double N = s3s2 > 0 ? 1.0 / (s3s2 * s3s2) : 1.0;
    std::vector<std::vector<KeyBin>> bins(kClasses + 1);
    std::vector<double> cin(kClasses + 1, 0), cout(kClasses + 1, 0), sin(kClasses + 1, 0), sout(kClasses + 1, 0);
    std::vector<int> product(kClasses + 1, 1);
    for (int j = 1; j <= nClass; ++j)
        for (int q = 0; q < table[static_cast<std::size_t>(j)].n; ++q)
            product[static_cast<std::size_t>(j)] *= table[static_cast<std::size_t>(j)].c[static_cast<std::size_t>(q)][3];
    double sumAll = 0, wAll = 0;
    std::vector<Vec3i> eq(static_cast<std::size_t>(nops));
    auto equivalents = [&](int i) { ClassEquivalents(i, eq); };
    // The equivalents of each reflection in each representative class,
    // counted for the reflections in parallel (whole counts); the sums
    // below take them in reflection order.
    std::vector<int> classes;
    for (int j = 2; j <= nClass; ++j)
        if (rep[static_cast<std::size_t>(j)] == j) classes.push_back(j);
    const std::size_t perRow = classes.size();
    std::vector<int16_t> counts(static_cast<std::size_t>(std::max(nrefl, 0)) * perRow, 0);
    constexpr int kChunk = 256;
    ParallelFor((std::max(nrefl, 0) + kChunk - 1) / kChunk, [&](int64_t chunk) {
        std::vector<Vec3i> mine(static_cast<std::size_t>(nops));
        const int first = static_cast<int>(chunk) * kChunk + 1, last = std::min(nrefl, first + kChunk - 1);
        for (int i = first; i <= last; ++i) {
            if (!Selected(i)) continue;
            ClassEquivalents(i, mine);
            for (std::size_t q = 0; q < perRow; ++q)
                counts[static_cast<std::size_t>(i - 1) * perRow + q] = static_cast<int16_t>(
                    CountClassEquivalents(mine, table[static_cast<std::size_t>(classes[q])]));
        }
    });
    for (int i = 1; i <= nrefl; ++i) {
        if (!Selected(i)) continue;
        const auto ii = static_cast<std::size_t>(i);
        const double e2 = R.eObs(ii), m = R.multiplicity(ii);
        sumAll += e2 * m;
        wAll += m;
        for (std::size_t q = 0; q < perRow; ++q) {
            const int j = classes[q];
            const auto jj = static_cast<std::size_t>(j);
            const double x = counts[(ii - 1) * perRow + q];
            AddToKeyBin(bins[jj], e2, m, static_cast<float>(product[jj] * x / nops));
            if (x > 0.00001) {
                cin[jj] += m;
                sin[jj] += e2 * m;
            } else {
                cout[jj] += m;
                sout[jj] += e2 * m;
            }
        }
    }
    const double meanAll = wAll > 0 ? sumAll / wAll : 1.0;
    std::vector<double> rel(kClasses + 1, 0), meanOut(kClasses + 1, 0), nXiOf(kClasses + 1, 0), fom(kClasses + 1, 0);
    std::vector<int> flag(kClasses + 1, 0);
    for (int j = 2; j <= nClass; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        if (rep[jj] != j) continue;
        const double c = cin[jj] < 0.00001 ? 1.0 : cin[jj];
        rel[jj] = sin[jj] / (c * meanAll);
        if (cout[jj] >= 0.00001) meanOut[jj] = sout[jj] / cout[jj];
        else flag[jj] = 1;
        double sw = 0;
        const double s = KeyBinEstimate(bins[jj], sw, 0.00001);
        if (std::fabs(sw) >= 0.00001) {
            const double n1 = s * N / sw;
            nXiOf[jj] = N - n1;
            if (nXiOf[jj] < 0) flag[jj] = 2;
        } else {
            flag[jj] = 2;
        }
        if (flag[jj] == 0 && meanOut[jj] > 0.001 && meanOut[jj] < 1.0) fom[jj] = rel[jj] / meanOut[jj];
    }
    for (int j = 2; j <= nClass; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        if (rep[jj] == j) continue;
        cin[jj] = cin[static_cast<std::size_t>(rep[jj])];
        rel[jj] = rel[static_cast<std::size_t>(rep[jj])];
        fom[jj] = 0;
    }
    std::vector<int> order;
    for (int j = 2; j <= nClass; ++j)
        if (fom[static_cast<std::size_t>(j)] > 0) order.push_back(j);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return fom[static_cast<std::size_t>(a)] > fom[static_cast<std::size_t>(b)]; });
    auto none = [&]() {
        WriteListing("");
        WriteListing("           ***  No pseudo-translational symmetry has been found   ***");
        WriteListing("");
        finish();
    };
    if (order.empty()) return none();
    bestClass = order[0];
    const int threshold = P.lowResolution ? 15 : 12;
    int listed = 0;
    for (std::size_t r = 0; r < order.size() && r < static_cast<std::size_t>(std::min(nClass - 1, 10)); ++r) {
        const int c = order[r];
        const auto cc = static_cast<std::size_t>(c);
        const double xi = std::min(1.0, nXiOf[cc] / N);
        const int p = static_cast<int>(100.0 * xi);
        if (p <= threshold) continue;
        const auto a = static_cast<std::size_t>(P.affectedCount++);
        P.affectedClass[a] = c;
        P.affectedFraction[a] = static_cast<float>(xi);
        P.affectedMeanE2[a] = static_cast<float>(rel[cc]);
        // The same row for the absence analysis of the space-group determination.
        auto& pc = PseudoClasses;
        const auto q = static_cast<std::size_t>(pc.count++);
        pc.type[q] = c;
        pc.fom[q] = static_cast<float>(fom[cc]);
        pc.meanE2[q] = static_cast<float>(rel[cc]);
        pc.fraction[q] = static_cast<float>(xi);
        if (listed++ == 0) {
            WriteListing("   Class(es) of reflections probably affected by pseudotranslational effects:");
            WriteListing("");
            WriteListing(std::string(28, ' ') + "condition   number of   <E**2>  figure   (m.f.s.p.)");
            WriteListing(std::string(39, ' ') + "reflections         of merit");
            WriteListing("");
            P.bestFraction = static_cast<float>(xi);
            bestClass = c;
        }
        WriteListing(" " + PseudoClassLabel(c) + "   " + FormatI(static_cast<long long>(cin[cc]), 6) + "     " + FormatF(rel[cc], 6, 3) +
                     "   " + FormatF(fom[cc], 6, 2) + "   " + FormatI(p, 5) + " %");
    }
    if (listed == 0) return none();
    P.found = 1;
    const auto bc = static_cast<std::size_t>(bestClass);
    nXi = static_cast<float>(nXiOf[bc]);
    nOneMinusXi = static_cast<float>(N - nXiOf[bc]);
    double sw = 0;
    const double s = KeyBinEstimate(bins[bc], sw, 0.00001);
    const double overallOneMinusXi = std::fabs(sw) >= 0.00001 ? s * N / sw : N;
    P.bestClass = table[bc].c;
    // Displacive deviations by shells.
    const int nshell = std::max(1, WilsonResults.NWilsonRanges);
    const float s2max = ReflLimits.MaxS2 > 0 ? ReflLimits.MaxS2 : 1.0f;
    std::vector<std::vector<KeyBin>> sb(static_cast<std::size_t>(nshell) + 2);
    std::vector<double> scount(static_cast<std::size_t>(nshell) + 2, 0), ss2(static_cast<std::size_t>(nshell) + 2, 0),
        sval(static_cast<std::size_t>(nshell) + 2, 0);
    for (int i = 1; i <= nrefl; ++i) {
        if (!Selected(i)) continue;
        const auto ii = static_cast<std::size_t>(i);
        const float s2 = R.sinTheta2(ii);
        const auto sh = static_cast<std::size_t>(std::min(static_cast<int>(nshell * s2 / s2max + 1.0f), nshell));
        const double m = R.multiplicity(ii);
        scount[sh] += m;
        ss2[sh] += s2 * m;
        equivalents(i);
        const double x = CountClassEquivalents(eq, table[bc]);
        AddToKeyBin(sb[sh], R.eObs(ii), m, static_cast<float>(x * product[bc] / nops));
    }
    for (int sh = 1; sh <= nshell; ++sh) {
        const auto s_ = static_cast<std::size_t>(sh);
        double w = 0, v = 0;
        for (const auto& b : sb[s_]) {
            if (b.w < 0.00001 || std::fabs(1.0 - b.key) < 0.00001) continue;
            v += (b.sum / b.w - b.key) * b.w / (1.0 - b.key);
            w += b.w;
        }
        sval[s_] = v;
        if (sh <= 2) scount[s_] = ss2[s_] = sval[s_] = 0;
    }
    double Sw = 0, Sx = 0, Sxx = 0, Sy = 0, Sxy = 0;
    for (int sh = 2; sh <= nshell; ++sh) {
        const auto a = static_cast<std::size_t>(sh), b = static_cast<std::size_t>(sh + 1);
        const double n = scount[a] + scount[b];
        const double x = (ss2[a] + ss2[b]) / std::max(1.0, n);
        const double y = (sval[a] + sval[b]) / std::max(1.0, n);
        Sw += n; Sx += n * x; Sxx += n * x * x; Sy += n * y; Sxy += n * x * y;
    }
    const double D = Sw * Sxx - Sx * Sx;
    double b0 = 0, b1 = 0;
    if (std::fabs(D) > 1e-30) {
        b0 = (Sxx * Sy - Sx * Sxy) / D;
        b1 = (Sw * Sxy - Sx * Sy) / D;
    }
    if (b0 < 0) b0 = 0;
    if (b1 < 0) {
        b1 = 0;
        b0 = overallOneMinusXi / N;
    }
    slope = static_cast<float>(b1);
    intercept = static_cast<float>(b0);
    P.slope = slope;
    P.intercept = intercept;
    const double xiMax = std::max(0.0, 1.0 - (b1 * s2max + b0));
    const double test = P.bestFraction > 0 ? ((1.0 - b0) - xiMax) / P.bestFraction : 0.0;
    if (test > 0.25) {
        WriteListing("");
        WriteListing(std::string(15, ' ') + "Remarkable deviations (of displacive type) from");
        WriteListing(std::string(15, ' ') + "ideal pseudotranslational symmetry are present:");
        WriteListing(std::string(15, ' ') + "      at s**2 = 0.0    m.f.s.p. =" + FormatI(static_cast<int>(100 * (1 - b0)), 4) + " %     ");
        WriteListing(std::string(15, ' ') + "      at s**2 = max    m.f.s.p. =" + FormatI(static_cast<int>(100 * xiMax), 4) + " %     ");
        WriteListing(std::string(15, ' ') + "                      <m.f.s.p.>=" + FormatI(static_cast<int>(100 * P.bestFraction), 4) + " %     ");
        WriteListing(std::string(15, ' ') + "                          test  =" + FormatF(test, 8, 3));
    }
    WriteListing("");
    WriteListing("   *** pseudotranslational symmetry will be neglected in subsequent steps ***");
    WriteListing("");
    finish();
}

} // namespace vek

namespace vek {

namespace {

constexpr int kMaxIndexValue = 1024;
constexpr double kViolationFactor = 0.5;

struct SearchResult {
    std::array<int, 4> c{0, 0, 0, 0}; // a, b, c, n
    int violation = 0;
    bool deleted = false;
};

using IndexTable = std::array<std::array<double, kMaxIndexValue + 1>, 3>;

int FindIndexPeriods(IndexTable& t, std::array<int, 3>& periods, const std::vector<SearchResult>& results) {
    int nPeriodic = 1;
    for (int j = 0; j < 3; ++j) {
        auto& T = t[static_cast<std::size_t>(j)];
        double s = 0;
        for (int v = 1; v <= kMaxIndexValue; ++v) s += T[static_cast<std::size_t>(v)];
        std::vector<double> V(kMaxIndexValue + 1, 0.0);
        for (int k = 2; k <= kMaxIndexValue; ++k) {
            if (T[static_cast<std::size_t>(k)] < 0.01) continue;
            double viol = 0;
            for (int v = 1; v <= kMaxIndexValue; ++v)
                if (T[static_cast<std::size_t>(v)] >= 0.01 && v % k != 0) viol += T[static_cast<std::size_t>(v)];
            V[static_cast<std::size_t>(k)] = viol;
        }
        int period = 1;
        double smallest = 1e300;
        for (int k = 2; k <= kMaxIndexValue; ++k) {
            for (const auto& r : results)
                if (!r.deleted && r.c[static_cast<std::size_t>(j)] == 1 && r.c[3] == k) T[static_cast<std::size_t>(k)] = 0;
            if (T[static_cast<std::size_t>(k)] < 0.01) continue;
            if (s > 0 && V[static_cast<std::size_t>(k)] / s >= 0.6 * kViolationFactor) {
                T[static_cast<std::size_t>(k)] = 0;
            } else if (V[static_cast<std::size_t>(k)] <= smallest) {
                smallest = V[static_cast<std::size_t>(k)];
                period = k;
            }
        }
        if (period > 1)
            for (int l = 2; l <= kMaxIndexValue; ++l)
                if (T[static_cast<std::size_t>(l)] >= 0.01 && l % period == 0) period = l;
        periods[static_cast<std::size_t>(j)] = period;
        if (period > 1) ++nPeriodic;
    }
    return nPeriodic;
}

int Gcd(int a, int b) {
    while (b != 0) {
        const int t = a % b;
        a = b;
        b = t;
    }
    return std::abs(a);
}

int Lcm3(int x, int y, int z) {
    const int a = x / Gcd(x, y) * y;
    return a / Gcd(a, z) * z;
}

bool CommonFactorTest(const std::array<int, 3>& triple, int coefficient) {
    int d = 1;
    for (int k = 9; k >= 1; --k)
        if (triple[0] % k == 0 && triple[1] % k == 0 && triple[2] % k == 0) {
            d = k;
            break;
        }
    return d == 1 || coefficient == 0 || d % coefficient != 0;
}

} // namespace

void SearchPseudoTranslation(int latticeCode, float strongThreshold) {
    auto& P = PseudoTranslationInfo;
    auto& R = Riflessi;
    WriteListing("");
    WriteListing("");
    WriteListing("           *** Program searched for pseudo-translational symmetry ***");
    WriteListing("");
    for (auto& c : P.foundConditions) c = {0, 0, 0, 0};
    std::vector<std::array<int, 4>> centring;
    switch (latticeCode) {
    case 2: centring = {{0, 1, 1, 2}}; break;
    case 3: centring = {{1, 0, 1, 2}}; break;
    case 4: centring = {{1, 1, 0, 2}}; break;
    case 5: centring = {{1, 1, 1, 2}}; break;
    case 6: centring = {{0, 1, 1, 2}, {1, 0, 1, 2}, {1, 1, 0, 2}}; break;
    case 7: centring = {{-1, 1, 1, 3}}; break;
    default: break;
    }
    IndexTable table{};
    std::vector<std::pair<Vec3i, double>> strong;
    const double t2 = static_cast<double>(strongThreshold) * strongThreshold;
    for (int i = 1; i <= ReflectionCounts.nrefl && strong.size() < 1000; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const double e2 = R.eObs(ii);
        if (e2 < t2 || !Selected(i)) continue;
        const Vec3i h{R.hkl(1, ii), R.hkl(2, ii), R.hkl(3, ii)};
        for (int j = 1; j <= 3; ++j) {
            const int v = std::abs(h(j));
            if (v > 0 && v <= kMaxIndexValue) table[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(v)] += e2;
        }
        strong.emplace_back(h, e2);
    }
    std::vector<SearchResult> results;
    std::array<int, 3> periods{1, 1, 1};
    FindIndexPeriods(table, periods, results);
    for (int j = 0; j < 3; ++j)
        if (periods[static_cast<std::size_t>(j)] > 1) {
            SearchResult r;
            r.c[static_cast<std::size_t>(j)] = 1;
            r.c[3] = periods[static_cast<std::size_t>(j)];
            results.push_back(r);
            periods[static_cast<std::size_t>(j)] = 1;
        }
    const std::size_t nIndexConditions = results.size();
    auto test = [&](std::array<int, 4> cand) {
        for (const auto& c : centring)
            if (c == cand) return false;
        double total = 0, violating = 0;
        for (const auto& [h, e2] : strong) {
            total += e2;
            if ((cand[0] * h(1) + cand[1] * h(2) + cand[2] * h(3)) % cand[3] != 0) violating += e2;
        }
        if (total <= 0 || violating / total > 0.6 * kViolationFactor) return false;
        SearchResult r;
        r.c = cand;
        r.violation = static_cast<int>(1.0e6 * violating / total);
        results.push_back(r);
        return true;
    };
    for (auto& row : table) row.fill(0.0);
    for (std::size_t i = 0; i < strong.size(); ++i)
        for (std::size_t j = i + 1; j < strong.size(); ++j) {
            const Vec3i& a = strong[i].first;
            const Vec3i& b = strong[j].first;
            int differing = 0, axis = 0;
            for (int q = 1; q <= 3; ++q)
                if (a(q) != b(q)) {
                    ++differing;
                    axis = q;
                }
            if (differing != 1) continue;
            const int v = std::abs(a(axis) - b(axis));
            if (v <= kMaxIndexValue) table[static_cast<std::size_t>(axis - 1)][static_cast<std::size_t>(v)] += strong[i].second + strong[j].second;
        }
    const int nPeriodic = FindIndexPeriods(table, periods, results);
    int pairAccepted = 0;
    std::size_t tripleIndex = 0;
    if (nPeriodic - 1 >= 2) {
        const int axes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (const auto& ax : axes) {
            if (pairAccepted >= 2) break;
            const int p = periods[static_cast<std::size_t>(ax[0])], q = periods[static_cast<std::size_t>(ax[1])];
            if (p <= 1 || q <= 1) continue;
            const int L = Lcm3(p, q, 1);
            for (int sign : {1, -1}) {
                std::array<int, 4> cand{0, 0, 0, L};
                cand[static_cast<std::size_t>(ax[0])] = L / p;
                cand[static_cast<std::size_t>(ax[1])] = sign * L / q;
                if (test(cand)) {
                    ++pairAccepted;
                    break;
                }
                if (L == 2) break;
            }
        }
        if (periods[0] > 1 && periods[1] > 1 && periods[2] > 1) {
            const int L = Lcm3(periods[0], periods[1], periods[2]);
            bool done = false;
            for (int sa : {1, -1})
                for (int sb : {1, -1}) {
                    if (done) continue;
                    if (test({sa * L / periods[0], sb * L / periods[1], L / periods[2], L})) {
                        done = true;
                        tripleIndex = results.size();
                    }
                }
        }
    }
    // Reduction.
    if (tripleIndex > 0 && pairAccepted > 0) {
        SearchResult& tri = results[tripleIndex - 1];
        bool better = true;
        for (std::size_t r = nIndexConditions; r + 1 < tripleIndex; ++r)
            if (tri.violation >= results[r].violation) better = false;
        if (better)
            for (std::size_t r = nIndexConditions; r + 1 < tripleIndex; ++r) results[r].deleted = true;
        else
            tri.deleted = true;
    }
    for (std::size_t q = nIndexConditions; q-- > 0;) {
        SearchResult& ic = results[q];
        int axis = 0;
        while (axis < 3 && ic.c[static_cast<std::size_t>(axis)] == 0) ++axis;
        for (std::size_t m = nIndexConditions; m < results.size() && !ic.deleted; ++m) {
            const SearchResult& mixed = results[m];
            if (mixed.deleted || axis > 2 || mixed.c[static_cast<std::size_t>(axis)] == 0) continue;
            std::array<int, 3> triple{};
            int t = 0;
            for (int u = 0; u < 3; ++u)
                if (u != axis) triple[static_cast<std::size_t>(t++)] = std::abs(mixed.c[static_cast<std::size_t>(u)]);
            triple[2] = mixed.c[3];
            if (!CommonFactorTest(triple, std::abs(mixed.c[static_cast<std::size_t>(axis)]))) ic.deleted = true;
        }
    }
    int slot = 0;
    for (const auto& r : results) {
        if (r.deleted || r.c[3] == 0 || slot >= 3) continue;
        P.foundConditions[static_cast<std::size_t>(slot++)] = r.c;
    }
}

} // namespace vek
