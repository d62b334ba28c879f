#include "core/reflections/Merging.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Allocation.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/EquivalentMeasurements.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/ReflectionsPage.h"
#include "core/reflections/ReflectionUtilities.h"
#include "core/reflections/ReflectionReader.h"
#include "core/reflections/WorkFile.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {

namespace {

float SigmaForMean(float s) { return std::fabs(s) < 0.001f ? 0.1f : s; }

// First shell (0-based) whose lower limit lies strictly below d; -1 for none.
int ShellOf(float d) {
    for (int s = 0; s < 25; ++s)
        if (kSummaryShellLimits[static_cast<std::size_t>(s)] < d) return s;
    return -1;
}

} // namespace

void MergeEquivalents(float& rint, const std::vector<int32_t>& entryMap, int count) {
    auto& W = ReflectionWorkFile.entries;
    auto& M = MergeResults;
    const auto& S = DataSettings;
    M.Reset();
    const int n = std::min<int>(count, static_cast<int>(W.size()));
    // Members of each group, first entry first.
    std::vector<std::vector<int>> members(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) {
        const int g = entryMap[static_cast<std::size_t>(i - 1)];
        if (g > 0) {
            auto& m = members[static_cast<std::size_t>(g)];
            if (m.empty()) m.push_back(g);
            m.push_back(i);
        }
    }
    // Electron data: the individual measurements of every merged reflection
    // go to the alternatives file, the other members' first, its own last.
    if (S.RadiationKind == 2 && OpenAlternativesFile()) {
        for (int g = 1; g <= n; ++g) {
            const auto& m = members[static_cast<std::size_t>(g)];
            if (m.size() < 2) continue;
            std::vector<float> pairs;
            for (std::size_t j = 1; j < m.size(); ++j) {
                const WorkEntry& e = W[static_cast<std::size_t>(m[j] - 1)];
                pairs.push_back(std::fabs(e.f));
                pairs.push_back(S.SigmaState == 0 ? 1.0f : e.sigF);
            }
            const WorkEntry& own = W[static_cast<std::size_t>(g - 1)];
            pairs.push_back(own.f);
            pairs.push_back(own.sigF);
            int h = 0, k = 0, l = 0;
            UnpackHklKey(own.key, h, k, l);
            WriteAlternativesRecord(h, k, l, pairs);
        }
    }
    std::array<float, 25> devAll{}, sumAll{}, devBelow{}, sumBelow{}, devAbove{}, sumAbove{};
    std::array<int, 25> nAbove{};
    double totalDev = 0, totalSum = 0;
    for (int g = 1; g <= n; ++g) {
        const auto& m = members[static_cast<std::size_t>(g)];
        if (m.empty()) continue;
        double w = 0, sx = 0;
        for (int i : m) {
            const WorkEntry& e = W[static_cast<std::size_t>(i - 1)];
            const double sig = S.SigmaState == 0 ? 1.0 : static_cast<double>(e.sigF);
            const double wi = 1.0 / (sig * sig);
            w += wi;
            sx += std::fabs(e.f) * wi;
        }
        const float mean = static_cast<float>(sx / w);
        // The standard error of the weighted mean.
        const float sigma = static_cast<float>(std::sqrt(1.0 / w));
        float sum = 0, dev = 0;
        for (int i : m) {
            const float f = std::fabs(W[static_cast<std::size_t>(i - 1)].f);
            sum += f;
            dev += std::fabs(f - mean);
        }
        totalDev += dev;
        totalSum += sum;
        WorkEntry& first = W[static_cast<std::size_t>(g - 1)];
        float newF = mean;
        const float d = first.s2 > 0 ? 0.5f / std::sqrt(first.s2) : 1.0e6f;
        const int shell = ShellOf(d);
        ++M.Groups;
        if (shell >= 0) {
            const auto s = static_cast<std::size_t>(shell);
            ++M.ShellGroups[s];
            devAll[s] += dev;
            sumAll[s] += sum;
            if (sum > 0 && dev / sum > S.RintLimit) {
                if (S.OmitFlag == 1.0f) newF = 0.0f;
                devAbove[s] += dev;
                sumAbove[s] += sum;
                ++nAbove[s];
            } else {
                devBelow[s] += dev;
                sumBelow[s] += sum;
            }
        }
        first.f = newF;
        first.sigF = S.SigmaState == 0 ? 1.0f : sigma;
        // The intensity follows the merged amplitude.
        first.i = newF * newF;
        first.sigI = first.i < 1.0e-4f ? 1.0f : 2.0f * newF * first.sigF;
        // Every other member keeps its negative amplitude; without sigmas
        // each gets sigma 1.
        if (S.SigmaState == 0)
            for (std::size_t j = 1; j < m.size(); ++j) W[static_cast<std::size_t>(m[j] - 1)].sigF = 1.0f;
    }
    if (S.SigmaState == 0)
        for (int i = 1; i <= n; ++i) W[static_cast<std::size_t>(i - 1)].sigF = 1.0f;
    rint = totalSum > 0 ? static_cast<float>(100.0 * totalDev / totalSum) : 0.0f;
    M.Rint = rint;
    M.ShellsReported = 1;
    double tdA = 0, tsA = 0, tdB = 0, tsB = 0, tdC = 0, tsC = 0;
    int above = 0;
    auto r = [](float dv, float sm) { return sm > 1.0e-4f ? 100.0f * dv / sm : -99.0f; };
    for (std::size_t s = 0; s < 24; ++s) {
        if (ReflectionCounts.ResolutionLimit < kSummaryShellLimits[s]) ++M.ShellsReported;
        M.ShellRAll[s] = r(devAll[s], sumAll[s]);
        M.ShellRBelow[s] = r(devBelow[s], sumBelow[s]);
        M.ShellRAbove[s] = r(devAbove[s], sumAbove[s]);
        if (sumAll[s] > 1.0e-4f) {
            tdA += devAll[s];
            tsA += sumAll[s];
            M.StatsPresent = 1;
        }
        if (sumBelow[s] > 1.0e-4f) { tdB += devBelow[s]; tsB += sumBelow[s]; }
        if (sumAbove[s] > 1.0e-4f) { tdC += devAbove[s]; tsC += sumAbove[s]; }
        above += nAbove[s];
    }
    if (above == 0) DataSettings.OmitFlag = 0.0f;
    M.RintAll = tsA > 0 ? static_cast<float>(100.0 * tdA / tsA) : 0.0f;
    M.RintBelow = tsB > 0 ? static_cast<float>(100.0 * tdB / tsB) : 0.0f;
    M.RintAbove = tsC > 0 ? static_cast<float>(100.0 * tdC / tsC) : 0.0f;
}

void CheckUnobservedReflections(float s2x, float dx) {
    auto& R = ReadingStatistics;
    auto& C = ReflectionCounts;
    const auto& S = DataSettings;
    auto& W = ReflectionWorkFile.entries;
    const float keepLimit = ReflLimits.S2Limit;
    if (dx > 0) ReflLimits.S2Limit = 0.25f / (dx * dx);
    R.ShellMissing.fill(0);
    R.ShellGenerated.fill(0);
    R.ShellGeneratedInLimit.fill(0);
    R.NMissing = 0;
    std::unordered_set<int32_t> seen;
    seen.reserve(W.size() * 2 + 16);
    for (const WorkEntry& e : W)
        if (e.f >= 0) seen.insert(e.key);
    const bool extrapolate = S.ExtrapolationLimit >= 0;
    int generated = 0;
    const int hm = C.HklMax[0], km = C.HklMax[1], lm = C.HklMax[2];
    // Every set of equivalents holds a member with h >= 0 (a Friedel mate
    // at worst), so half of the box is enough; equivalents share s^2.
    for (int h = 0; h <= hm; ++h)
        for (int k = -km; k <= km; ++k)
            for (int l = -lm; l <= lm; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                if (ReflectionS2Of(h, k, l) > s2x) continue;
                if (!IndexFitsKey(h, k, l) || SystematicAbsenceTest(h, k, l)) continue;
                int a = h, b = k, c = l, shift = 0, code = 0, sign = 1, same = 0, outside = 0;
                float s2 = 0;
                ReflectionSymmetryInfo(0, a, b, c, shift, code, sign, same, s2, outside);
                if (s2 > s2x) continue;
                if (std::abs(a) > hm || std::abs(b) > km || std::abs(c) > lm) continue;
                const int32_t key = HklKey(a, b, c);
                if (!seen.insert(key).second) continue;
                if (!extrapolate) ++R.NMissing;
                const float d = 0.5f / std::sqrt(s2);
                const int shell = ShellOf(d);
                if (shell >= 0) ++R.ShellMissing[static_cast<std::size_t>(shell)];
                if (!extrapolate || d < dx) continue;
                if (shell >= 0) {
                    ++R.ShellGenerated[static_cast<std::size_t>(shell)];
                    // Within the data's own range: the expected count of
                    // the measured data's shells takes these.
                    if (d >= S.ResolutionLimit && s2 <= R.S2Max) ++R.ShellGeneratedInLimit[static_cast<std::size_t>(shell)];
                }
                WorkEntry g;
                g.key = key;
                g.code = code;
                g.s2 = s2;
                g.f = 0.0f;
                g.sigF = -1.0f;
                // Not measured in any derivative either.
                for (int dv = 0; dv < ReflectionWorkFile.derivatives && dv < 4; ++dv) g.der[static_cast<std::size_t>(3 * dv)] = -1.0f;
                W.push_back(g);
                ++R.NMissing;
                ++generated;
            }
    if (extrapolate) {
        C.nrefl += generated;
        C.numbgen = generated;
    } else {
        C.numbgen = 0;
    }
    R.NWorkRecords = ReflectionWorkFile.Records();
    ReflLimits.MaxS2 = s2x;
    ReflLimits.S2Limit = keepLimit;
}

void ReadAndMergeReflections(std::string& format, int& count, int& status, int& independent) {
    auto& R = ReadingStatistics;
    auto& S = DataSettings;
    independent = 0;
    R.NBeyondLimit = 0;
    ReadReflectionFile(format, count, status, 0);
    if (status < 0) return;
    if (S.RadiationKind == 2 && S.PlotSwitch == 1) DrawReflectionPlanes(R.IndexSeen[0], R.IndexSeen[1], R.IndexSeen[2]);
    auto& W = ReflectionWorkFile.entries;
    const int n = static_cast<int>(W.size());
    // Presence of each representative: a hash map, so a large cell costs
    // memory in proportion to the reflections, not to the index box.
    // The presence and entry maps of the merging.
    if (detail::InjectedAllocationFault()) throw std::bad_alloc();
    std::unordered_map<int32_t, int32_t> present;
    present.reserve(static_cast<std::size_t>(n) * 2);
    std::vector<int32_t> entryMap(static_cast<std::size_t>(n), 0);
    R.NEquivalents = 0;
    double sigmaSum = 0;
    for (int i = 1; i <= n; ++i) {
        WorkEntry& e = W[static_cast<std::size_t>(i - 1)];
        sigmaSum += SigmaForMean(S.AmplitudeKind == 2 ? e.sigI : e.sigF);
        auto [it, inserted] = present.emplace(e.key, i);
        if (!inserted) {
            ++R.NEquivalents;
            entryMap[static_cast<std::size_t>(i - 1)] = it->second;
            e.f = std::fabs(e.f) <= 1.0e-5f ? -0.0001f : -std::fabs(e.f);
        } else {
            ++independent;
        }
    }
    R.NIndependent = independent;
    // Sigma checks.
    if (n > 0) {
        const double meanSigma = sigmaSum / n;
        double devSum = 0, valueSum = 0;
        for (const WorkEntry& e : W) {
            devSum += std::fabs(meanSigma - SigmaForMean(S.AmplitudeKind == 2 ? e.sigI : e.sigF));
            valueSum += std::fabs(S.AmplitudeKind == 2 ? e.i : e.f);
        }
        const double meanValue = valueSum / n, meanDev = devSum / n;
        if (meanSigma >= meanValue) {
            const std::string text = "Abnormal values for sigma(F).\nCheck reflections.";
            ShowTimedWarning(text);
            WriteListing("");
            WriteListing(" *** Warning: Problems with sigma(F)");
            WriteListing(" *** Abnormal values for sigma(F). Check reflections.");
            WriteListing("");
        } else if (meanDev < 0.01) {
            if (S.SigmaState != 0)
                ShowTimedWarning("Invalid values for sigma(F).\nCheck reflections.\nValues will be recomputed as SQRT(F)");
            else if (S.RadiationKind == 2)
                ShowTimedWarning("sigma(F) values will be recomputed as SQRT(F)");
            else
                ShowTimedWarning("No sigma in input.\nValues will be recomputed as SQRT(F)");
            S.SigmaState = -1;
            ReflectionCounts.SigmaState = -1;
        }
    }
    // Projection axis.
    R.ProjectionAxis = 0;
    for (int j = 0; j < 3; ++j)
        if (R.IndexSeen[static_cast<std::size_t>(j)] == 0) R.ProjectionAxis = j + 1;
    // Tetragonal, trigonal and hexagonal data keep only a projection along
    // c; cubic data none (symmetryClass 4..7 and 8).
    const int sys = SymmetryData.symmetryClass;
    if (sys >= 4 && sys <= 7 && R.ProjectionAxis != 3) R.ProjectionAxis = 0;
    if (sys == 8) R.ProjectionAxis = 0;
    auto& C = ReflectionCounts;
    C.nrefl = count + C.NAdded;
    // Extension limits.
    const float dmin = R.S2Max > 0 ? 0.5f / std::sqrt(R.S2Max) : 0.0f;
    if (S.DataState == 0 && S.RadiationKind != 2 && S.ExtrapolationLimit == -1) {
        const float nAsu = AtomsInAsymmetricUnit(true);
        if (C.SizeClass >= 1 && C.SizeClass <= 3) {
            if (S.BiasSwitch == 1) S.ExtrapolationLimit = 0;
            else if (S.BiasSwitch == 0 && nAsu > 10 && dmin >= 1.25f) {
                S.ExtrapolationLimit = 0;
                S.BiasSwitch = 1;
            }
        } else if (C.SizeClass >= 4 && dmin >= 1.25f) {
            S.ExtrapolationLimit = 0;
        }
    }
    float s2x = R.S2Max, dx = -99.0f;
    if (S.ExtrapolationLimit > 0) {
        dx = static_cast<float>(S.ExtrapolationLimit) / 10000.0f;
        s2x = 0.25f / (std::min(dmin, dx) * std::min(dmin, dx));
    } else if (S.ExtrapolationLimit == 0) {
        if (C.SizeClass >= 1 && C.SizeClass <= 3) dx = std::min(dmin - 0.1f, 1.0f);
        else dx = dmin < 1.25f ? dmin : std::max(1.0f, std::pow(dmin * dmin * dmin / 3.8f, 0.33f));
        s2x = 0.25f / (dx * dx);
    }
    R.ExtensionS2 = s2x;
    R.ExtensionD = dx;
    // Index limits out to the extension.
    const std::array<int32_t, 3> keptMax{C.HklMax[0], C.HklMax[1], C.HklMax[2]};
    ExtendHklLimits(s2x);
    CheckUnobservedReflections(s2x, dx);
    if (C.numbgen == 0)
        for (int j = 0; j < 3; ++j) C.HklMax[j] = keptMax[static_cast<std::size_t>(j)];
    if (R.NEquivalents > 0) {
        float rint = 0;
        MergeEquivalents(rint, entryMap, count + ReflectionCounts.NAdded);
    }
}

} // namespace vek
