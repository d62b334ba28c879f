// The Patterson words of the phase section and the settings of one block
// of the Patterson route.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/PattersonRoute.h"

namespace vek {

void ReadPattersonDirectives(const std::vector<std::string>& lines) {
    auto& S = PattersonSettings;
    S.SnipSwitch = 0;
    S.CmapSwitch = 0;
    S.InversionSwitch = 0;
    S.NoWeight = 0;
    S.TimeSwitch = 0;
    for (const auto& line : lines) {
        std::istringstream in(line);
        std::string word;
        if (!(in >> word)) continue;
        std::string key;
        for (char ch : word.substr(0, 4)) key += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (key == "snip") S.SnipSwitch = 1;
        else if (key == "nosn") S.SnipSwitch = 0;
        else if (key == "npat") S.InversionSwitch = 1;
        else if (key == "nowe") S.NoWeight = 1;
        else if (key == "time") S.TimeSwitch = 1;
        else if (key == "verb" || key == "deta") S.Verbose = 1;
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
