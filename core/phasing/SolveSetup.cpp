// The set-up quantities of the ab-initio solve.
#include "core/phasing/SolveSetup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/TangentAlphas.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Sorting.h"

namespace vek {

SolveSetupBlock SolveSetup;

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

constexpr float kFree = 127.0f;

// The further centring vectors (2 to 4) by lattice type p, a, b, c, i, f, r.
// The rhombohedral thirds are kept to four figures as the origin tables are.
constexpr std::array<std::array<std::array<float, 3>, 7>, 3> kCentring = {{
    {{{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, {0, 0.5f, 0.5f},
      {0.6666f, 0.3333f, 0.3333f}}},
    {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0.5f, 0, 0.5f}, {0.3333f, 0.6666f, 0.6666f}}},
    {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0.5f, 0.5f, 0}, {0, 0, 0}}},
}};

// Lattice vectors counting the identity: p 1; a, b, c, i 2; f 4; r 3.
int32_t CentringCount(int32_t type) {
    if (type >= 2 && type <= 5) return 2;
    if (type == 6) return 4;
    if (type == 7) return 3;
    return 1;
}

bool TraceOn() { return SolveSetup.Trace != 0 && ReflectionCounts.PhasesPresent == 1; }

void TraceTable(const char* title, int32_t n, const std::vector<std::array<float, 3>>& t) {
    WriteListing("");
    WriteListing("");
    WriteListing(std::string(title) + FormatI(n, 5));
    for (int32_t k = 0; k < n; ++k) WriteListing(ListWrite({t[U(k)][0], t[U(k)][1], t[U(k)][2]}));
}

bool SameComponent(float a, float b) {
    const float d = std::fabs(a - b);
    return d < 0.01f || d > 0.99f;
}

} // namespace

void ExpandOriginTable() {
    auto& O = SymmetryData.originTranslations;
    const int32_t s = std::clamp(O.count, 0, kMaxOriginTranslations);
    std::vector<std::array<float, 3>> table;
    for (int32_t k = 1; k <= s; ++k) table.push_back({O.x(U(k)), O.y(U(k)), O.z(U(k))});
    if (TraceOn()) TraceTable(" Tabo =", s, table);
    const int32_t type = latticeType;
    const int32_t c = CentringCount(type);
    bool full = false;
    for (int32_t j = 2; j <= c && !full; ++j) {
        const auto& v = kCentring[U(j - 2)][U(std::clamp(type, 1, 7) - 1)];
        for (int32_t k = 0; k < s && !full; ++k) {
            std::array<float, 3> t = table[U(k)];
            for (int a = 0; a < 3; ++a) {
                if (t[U(a)] >= kFree) continue;
                t[U(a)] += v[U(a)];
                if (t[U(a)] > 1.001f) t[U(a)] -= 1.0f;
            }
            bool duplicate = false;
            for (const auto& e : table)
                if (SameComponent(t[0], e[0]) && SameComponent(t[1], e[1]) && SameComponent(t[2], e[2])) {
                    duplicate = true;
                    break;
                }
            if (duplicate) continue;
            if (static_cast<int32_t>(table.size()) >= kMaxOriginTranslations) {
                // The table holds 32 origins: the rest are not searched.
                WriteListing(" Warning: more than" + FormatI(kMaxOriginTranslations, 3) +
                             " permitted origins after the centring translations; the first" +
                             FormatI(kMaxOriginTranslations, 3) + " are kept");
                full = true;
                break;
            }
            table.push_back(t);
        }
    }
    const auto m = static_cast<int32_t>(table.size());
    if (TraceOn()) TraceTable(" TaboRoc =", m, table);
    O.count = m;
    for (int32_t k = 1; k <= m; ++k) {
        O.x(U(k)) = table[U(k - 1)][0];
        O.y(U(k)) = table[U(k - 1)][1];
        O.z(U(k)) = table[U(k - 1)][2];
    }
}

void SetSolventContent(int32_t& status) {
    auto& E = EdmControl;
    const auto& X = CrystalData;
    if (SolvePlan.SizeClass <= 3) {
        E.ProteinFraction = 1.0f;
        E.SolventContent = 0.0f;
    } else {
        float w = 0;
        for (int32_t t = 1; t <= X.nSpecies; ++t)
            if (X.speciesZ(U(t)) > 1 && X.speciesZ(U(t)) <= 16) w += 14.0f * static_cast<float>(X.speciesInCell(U(t)));
        if (w <= 0) {
            // No atom counts towards the mass: the Matthews coefficient is
            // undefined and the whole cell is taken as the molecule.
            ShowMessage("ERROR",
                        "The cell content holds no atoms of atomic number 2 to 16: the Matthews coefficient "
                        "and the solvent content cannot be computed",
                        9);
            E.ProteinFraction = 1.0f;
            E.SolventContent = 0.0f;
            SolveSetup.SolventSwitch = 0;
            status = -1;
            return;
        }
        E.MatthewsVm = X.volume / w;
        E.ProteinFraction = SolveSetup.MatthewsConstant / E.MatthewsVm;
        E.SolventContent = 1.0f - E.ProteinFraction;
        if (E.SolventContent < 0.0f) {
            E.SolventContent = 0.0f;
            E.ProteinFraction = 1.0f;
        }
    }
    if (E.SolventContent <= 0.1f) SolveSetup.SolventSwitch = 0;
}

void CountNegativeScatterers() {
    auto& S = SolveSetup;
    S.NegativeScatterers = 0;
    S.NegativeFraction = 0;
    if (ReflectionCounts.RadiationKind != 1) return;
    const auto& X = CrystalData;
    int32_t n = 0, m = 0;
    for (int32_t t = 1; t <= X.nSpecies; ++t) {
        n += X.speciesInCell(U(t));
        if (X.speciesValue(U(t)) < 0.0f) m += X.speciesInCell(U(t));
    }
    if (m > 0 && n > 0) {
        S.NegativeScatterers = 1;
        S.NegativeFraction = static_cast<float>(m) / static_cast<float>(n);
    }
}

int32_t DriverDsrVariant(const HeavyAtomsBlock& h, float dLim, float dEff) {
    const auto& P = SolvePlan;
    const auto& X = CrystalData;
    const float rho = dLim > 0.0f ? (dEff - dLim) / dLim : 0.0f;
    const int32_t lastZ = X.nSpecies > 0 ? X.speciesZ(U(HeaviestSpecies())) : 0;
    int32_t v = rho > 0.1f || (P.LowResolution == 1 && lastZ < 20) ? 2 : 0;
    if (P.LowResolution == 0) {
        if (h.HeavySpecies == 0 && EdmControl.ProteinFraction > 0.55f && P.SizeClass < 6) v = -1;
    } else if (P.SizeClass == 7) {
        v = -1;
    }
    if (dEff > SolveSetup.EffectiveResolutionLimit) v = -1;
    return rho > 0.1f ? 0 : v;
}

void DumpInvariantCodes() {
    const RelationListView lists = PhasingRelationView();
    if (!lists.iph || ReflectionCounts.nrefl <= 0) return;
    for (int32_t list = 1; list <= 2; ++list) {
        const int32_t width = list == 1 ? 4 : 5;
        for (int32_t h = 1; h <= std::min(2, ReflectionCounts.nrefl); ++h) {
            for (int32_t r = lists.Start(list, h) + 1; r <= lists.Start(list, h + 1); ++r) {
                auto item = [&](int32_t k) { return list == 1 ? lists.Triplet(r, k) : lists.Quartet(r, k); };
                std::string line = "    code =" + FormatI(h, 5) + "   ";
                for (int32_t k = 1; k <= width - 2; ++k) line += FormatI(item(k), 5);
                line += FormatE(0.01f * static_cast<float>(item(width - 1)), 15, 8) + FormatI(item(width), 5);
                WriteListing(line);
            }
        }
    }
}

void SortMir(int32_t& status) {
    auto& R = Riflessi;
    auto& C = ReflectionCounts;
    const int32_t n = C.nrefl;
    constexpr int W = 10;
    // One row per reflection: h, k, l, F, sigma F, |E|, restriction code,
    // the stored integer code, the second amplitude and s².
    std::vector<float> table(U(n) * W);
    for (int32_t i = 1; i <= n; ++i) {
        float* row = &table[U(i - 1) * W];
        const auto ui = U(i);
        row[0] = static_cast<float>(R.hkl(1, ui));
        row[1] = static_cast<float>(R.hkl(2, ui));
        row[2] = static_cast<float>(R.hkl(3, ui));
        row[3] = R.fObs(ui);
        row[4] = R.sigmaF(ui);
        row[5] = R.eObs(ui);
        row[6] = static_cast<float>(R.phaseCode(ui));
        row[7] = R.reflTag.allocated() ? static_cast<float>(R.reflTag(ui)) : 0.0f;
        row[8] = R.aux29.allocated() ? R.aux29(ui) : 0.0f;
        row[9] = R.sinTheta2(ui);
    }
    if (n > 0) SortRowsByColumn(std::span<float>(table), 1, n, W, -6);
    const bool test = ReflectionCounts.PhasesPresent == 1;
    auto nint = [](float v) { return static_cast<int32_t>(std::lround(v)); };
    int32_t kept = 0;
    float s2max = 0;
    for (int32_t r = 0; r < n; ++r) {
        const float* row = &table[U(r) * W];
        if (row[5] <= 0.0f) continue;
        ++kept;
        const auto ui = U(kept);
        R.hkl(1, ui) = nint(row[0]);
        R.hkl(2, ui) = nint(row[1]);
        R.hkl(3, ui) = nint(row[2]);
        R.fObs(ui) = row[3];
        R.sigmaF(ui) = row[4];
        R.eObs(ui) = row[5];
        R.phaseCode(ui) = nint(row[6]);
        if (R.reflTag.allocated()) R.reflTag(ui) = nint(row[7]);
        if (R.aux29.allocated()) R.aux29(ui) = row[8];
        R.sinTheta2(ui) = row[9];
        s2max = std::max(s2max, row[9]);
        if (test && kept <= 10)
            WriteListing(FormatI(kept, 3) + ")" + FormatI(nint(row[0]), 4) + FormatI(nint(row[1]), 4) +
                         FormatI(nint(row[2]), 4) + FormatF(row[5], 8, 3));
    }
    C.nrefl = kept;
    C.NPhasing = static_cast<int32_t>(0.7f * static_cast<float>(kept));
    ReflLimits.MaxS2 = s2max;
    if (kept == 0) {
        // Without a positive |E| there is no resolution limit to set.
        ShowMessage("ERROR", "No reflection of the derivative has a positive |E|: its data cannot be phased", 9);
        status = -1;
        return;
    }
    C.ResolutionLimit = 0.5f / std::sqrt(s2max);
    if (test)
        WriteListing(ListWrite({"SortMir", kept, C.NPhasing, C.ResolutionLimit, C.WilsonB, C.WilsonK}));
}

} // namespace vek
