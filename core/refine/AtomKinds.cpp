#include "core/refine/AtomKinds.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/peaks/SharedPeaks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vek {

int LightestCountedSpecies(int radiation) { return LightestSpecies(radiation < 2); }

void SetLsqScatteringIndices(int32_t n) {
    using Z = std::size_t;
    auto& A = Atomi;
    const int ns = std::clamp(CrystalData.nSpecies, 0, kMaxSpecies);
    const int atoms =
        std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(A.Columns())));
    const int count = std::clamp(n, 0, atoms);
    if (static_cast<int>(PeakLabelCode.size()) < atoms)
        PeakLabelCode.resize(static_cast<Z>(atoms), 0);
    const std::vector<int> rank = SpeciesRanks();
    for (int i = 1; i <= count; ++i) {
        const int32_t c = A.AtCode(static_cast<Z>(i));
        const int s = std::abs(c) / 10000;
        PeakLabelCode[static_cast<Z>(i - 1)] =
            c == 0 ? 0
                   : (s >= 1 && s <= ns && s < static_cast<int>(rank.size()) ? rank[static_cast<Z>(s)]
                                                                            : ns - s + 1);
    }
}

void SetUpAtomSpecies(int32_t& n) {
    using Z = std::size_t;
    auto& A = Atomi;
    const CrystalDataBlock& cd = CrystalData;
    const int ns = std::clamp(cd.nSpecies, 0, kMaxSpecies);
    const int atoms =
        std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(A.Columns())));
    const int count = std::clamp(n, 0, atoms);
    const int radiation = ReflectionCounts.RadiationKind;
    if (static_cast<int>(PeakLabelCode.size()) < atoms)
        PeakLabelCode.resize(static_cast<Z>(atoms), 0);
    auto label = [](int i) -> int32_t& { return PeakLabelCode[static_cast<Z>(i - 1)]; };

    // Species records heaviest first. The cell content keeps the order it
    // was given in (C H N O ... as written), so the records are ranked by
    // atomic number rather than by index; hydrogen is left out for X-ray
    // and neutron data wherever it stands in the content.
    const std::vector<int> order = SpeciesHeaviestFirst();
    SetLsqScatteringIndices(count);
    // Room and scattering power per species record, heaviest first.
    std::vector<int> room(static_cast<Z>(ns) + 1, 0);
    std::vector<float> power(static_cast<Z>(ns) + 1, 0.0f);
    int eligible = 0;
    for (int k = 1; k <= ns; ++k) {
        const int j = order[static_cast<Z>(k)];
        room[static_cast<Z>(k)] = cd.speciesInCell(j);
        if (radiation == 0)
            power[static_cast<Z>(k)] =
                cd.speciesZ(j) >= 2 ? static_cast<float>(cd.speciesZ(j)) : 0.0f;
        else
            power[static_cast<Z>(k)] = cd.speciesValue(j);
        if (!(cd.speciesZ(j) == 1 && radiation < 2))
            eligible = k;
    }
    const float m =
        static_cast<float>((1 + (SymmetryData.centro != 0 ? 1 : 0)) *
                           std::max(SymmetryData.opCount, 1)) *
        (SymmetryData.latticeMultiplicity > 0 ? SymmetryData.latticeMultiplicity : 1.0f);
    const float h1 = count >= 1 ? A.AtPosition(4, 1) : 0.0f;
    const float p1 = ns >= 1 ? power[1] : 0.0f;
    if (eligible >= 1) {
        for (int i = 1; i <= count; ++i) {
            if (label(i) <= 0)
                continue;
            int k = 1;
            while (k <= eligible && room[static_cast<Z>(k)] == 0)
                ++k;
            if (k > eligible)
                continue; // no room anywhere: the atom keeps its species
            const int c = static_cast<int>(std::lround(A.AtPosition(5, static_cast<Z>(i)) * m));
            bool ended = false;
            while (true) {
                room[static_cast<Z>(k)] -= c;
                if (room[static_cast<Z>(k)] >= 0)
                    break;
                room[static_cast<Z>(k)] += c;
                if (++k > eligible) {
                    ended = true;
                    break;
                }
            }
            if (ended)
                break;
            // Without scattering power of the heaviest species (P1 = 0) the
            // height rule cannot be formed: every peak qualifies.
            const float pk = power[static_cast<Z>(k)];
            const bool high =
                p1 <= 0.0f || A.AtPosition(4, static_cast<Z>(i)) > 0.4f * h1 * pk / p1;
            if (high || pk < 0.01f) {
                label(i) = k;
                continue;
            }
            room[static_cast<Z>(k)] += c;
            break;
        }
    }
    for (int i = 1; i <= count; ++i) {
        const int32_t lab = label(i);
        if (lab == 0)
            continue;
        const int32_t old = A.AtCode(static_cast<Z>(i));
        const int a = std::abs(lab);
        const int species = a <= ns ? order[static_cast<Z>(a)] : ns - a + 1;
        const int32_t code = species * 10000 + std::abs(old) % 10000;
        A.AtCode(static_cast<Z>(i)) = old > 0 ? code : -code;
    }
    if (LsqCycleState.SignedPeaks == 1)
        for (int i = 1; i <= atoms; ++i)
            if (A.AtPosition(4, static_cast<Z>(i)) < 0)
                A.AtCode(static_cast<Z>(i)) = 10000;
}

} // namespace vek
