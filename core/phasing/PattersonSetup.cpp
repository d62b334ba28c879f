// The Patterson words of the phase section and the settings of one block
// of the Patterson route.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/PattersonRoute.h"

namespace vek {

namespace {

std::string Key4(const std::string& word) {
    std::string key;
    for (char ch : word.substr(0, 4)) key += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return key;
}

} // namespace

void DefaultPattersonBlocks(int32_t trialsAsked) {
    auto& P = SolvePlan;
    auto& S = PattersonSettings;
    const int32_t k = P.SizeClass;
    const int32_t substructure = ReflectionCounts.DerivativeKind != 0 ? 1 : 0;
    if (substructure != 0) {
        P.BlockCount = 1;
        P.Trials[0] = P.Explored[0] = k > 3 ? 60 : 30;
    } else {
        const int32_t n = trialsAsked > 0 ? trialsAsked : (k <= 2 ? 25 : (k == 3 ? 50 : 100));
        const int32_t m = n - 1;
        const int32_t c = m > 145 ? m / 29 + 1 : (k <= 2 ? 12 : (k == 3 ? 10 : 5));
        const int32_t blocks = m > 0 ? static_cast<int32_t>((int64_t{m} + c - 1) / c) : 0;
        P.BlockCount = std::min(blocks + 1, 30);
        P.Trials[0] = P.Explored[0] = 1;
        for (int32_t b = 2; b <= blocks && b <= 30; ++b) P.Trials[static_cast<std::size_t>(b - 1)] = P.Explored[static_cast<std::size_t>(b - 1)] = c;
        if (blocks >= 1 && blocks + 1 <= 30)
            P.Trials[static_cast<std::size_t>(blocks)] = P.Explored[static_cast<std::size_t>(blocks)] = n - (c * (blocks - 1) + 1);
    }
    P.TrialTotal = 0;
    for (int32_t b = 0; b < P.BlockCount; ++b) P.TrialTotal += P.Trials[static_cast<std::size_t>(b)];
    // The map switches by size and data.
    int32_t heaviest = 0;
    for (int32_t t = 1; t <= CrystalData.nSpecies; ++t) heaviest = std::max(heaviest, CrystalData.speciesZ(t));
    const bool heavy = heaviest >= 20;
    const int32_t jsys = SymmetryData.crystalSystem;
    const bool p1 = SymmetryData.generalPositionCount <= 1;
    int32_t mode = 0, sharpen = 0;
    if (k <= 3) {
        mode = 3;
        sharpen = 0;
    } else if (P.LowResolution == 0) {
        mode = 0;
        sharpen = heavy ? (p1 ? 1 : 0) : 1;
        if (heavy && jsys > 3) sharpen = 0;
    } else if (heavy) {
        mode = 1;
        sharpen = jsys > 3 ? 0 : 1;
    } else {
        mode = 0;
        sharpen = p1 ? (jsys > 3 ? 0 : 1) : 0;
    }
    if (ReflectionCounts.RadiationKind != 0) mode = sharpen = 0;
    S.CmapSwitch = mode;
    S.SnipSwitch = sharpen;
}

void ReadPattersonDirectives(const std::vector<std::string>& lines) {
    // Every phasing starts from the defaults; the running trial counter
    // starts again with the run.
    auto& S = PattersonSettings;
    S.Reset();
    PattersonData.RunningTrial = 0;
    const bool route = SolvePlan.AutomaticRoute == 2;
    // The plan and the map switches first; the words below then change them.
    int32_t asked = -99, start = 0;
    for (const auto& line : lines) {
        std::istringstream in(line);
        std::string word;
        if (!(in >> word) || Key4(word) != "patt") continue;
        std::string v;
        if (in >> v) asked = std::atoi(v.c_str());
        if (in >> v) start = std::atoi(v.c_str());
    }
    if (route) {
        DefaultPattersonBlocks(asked);
        if (start > 0) {
            // n trials from peak m: one listed start trial.
            S.RequestedCount = -1;
            S.StartNumber = start;
        }
    }
    for (const auto& line : lines) {
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        const std::string key = Key4(word);
        if (key == "snip") S.SnipSwitch = 1;
        else if (key == "nosn") S.SnipSwitch = 0;
        else if (key == "npat") S.InversionSwitch = 1;
        else if (key == "nowe") S.NoWeight = 1;
        else if (key == "time") S.TimeSwitch = 1;
        else if (key == "verb" || key == "deta") S.Verbose = 1;
        else if (key == "nocm") S.CmapSwitch = 0;
        else if (key == "cmap") {
            std::string v;
            // "cmap" alone asks for one cycle; a value gives the count.
            S.CmapSwitch = (in >> v) ? std::max(0, std::atoi(v.c_str())) : 1;
        }
    }
}

void PreparePattersonBlock(int32_t block, float effectiveResolution) {
    auto& S = PattersonSettings;
    const auto& P = SolvePlan;
    const auto& C = ReflectionCounts;
    S.SizeClass = std::clamp(P.SizeClass, 1, 7);
    S.LowRes = P.LowResolution;
    S.Verbose = std::max(S.Verbose, P.Verbose);
    S.TestMode = P.ReferenceComparison;
    S.Substructure = C.DerivativeKind != 0 ? 1 : 0;
    S.CurrentBlock = block;
    S.BlockCount = std::min(P.BlockCount, 30);
    for (int32_t b = 0; b < S.BlockCount; ++b) {
        S.BlockTrials[static_cast<std::size_t>(b)] = P.Trials[static_cast<std::size_t>(b)];
        S.BlockExplored[static_cast<std::size_t>(b)] = P.Explored[static_cast<std::size_t>(b)];
    }
    S.DataResolution = C.ResolutionLimit;
    S.EffectiveResolution = effectiveResolution;
    S.ExpectedAtoms = P.AtomsPerAsymmetricUnit;
    // iwei: 1 when the heaviest species has Z >= 20, 2 when the next one
    // also has Z > 15; 0 for size classes up to 3 or two species at most.
    {
        std::vector<int32_t> z;
        for (int32_t t = 1; t <= CrystalData.nSpecies; ++t) z.push_back(CrystalData.speciesZ(t));
        std::sort(z.begin(), z.end());
        S.Iwei = 0;
        if (S.SizeClass > 3 && z.size() > 2 && z.back() >= 20) S.Iwei = z[z.size() - 2] > 15 ? 2 : 1;
    }
    int32_t negative = 0;
    for (int32_t t = 1; t <= CrystalData.nSpecies; ++t)
        if (CrystalData.speciesC(t) < 0 && C.RadiationKind == 1) negative = 1;
    S.NegativeScatterer = negative;
}

} // namespace vek
