// Internal agreement (R-int) of the candidate Laue groups of a crystal
// system and the Laue-class weights of X-ray and neutron data.
#include <algorithm>
#include <cmath>

#include "core/crystal/SymOps.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/SgDetInternal.h"
#include "core/reflections/SgDetermination.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

void LaueClassDetermination(int mode) {
    auto& s = SgDet;
    SetLaueCandidates(1, 0);
    const int n = s.NumLaueClasses;
    std::string head[5];
    for (int g = 1; g <= n; ++g) head[g - 1] = s.LaueSymbol(g).substr(4, 7);
    WriteListing(" ");
    auto& refl = SgDetInput.refl;
    const size_t nr = refl.size();
    std::vector<std::vector<float>> values(static_cast<size_t>(n));
    for (int g = 1; g <= n; ++g) {
        s.MeanEL(g) = 0;
        if (mode == 1) SgDetUseLaueCandidate(g);
        SgDetNormalise();
        auto& v = values[static_cast<size_t>(g - 1)];
        v.resize(nr);
        double sum = 0;
        for (size_t i = 0; i < nr; ++i) v[i] = refl[i].E * refl[i].E, sum += std::fabs(refl[i].E);
        s.MeanEL(g) = nr > 0 ? static_cast<float>(sum / static_cast<double>(nr)) : 0.0f;
    }
    // The candidate table again (interpreting a group does not touch it).
    LoadLaueStore();
    if (s.msys > 4) {
        WriteListing(" ");
        WriteListing(std::string(22, ' ') + "*** Laue Class Determination ***");
        for (int g = 1; g <= n; ++g) RunCandidatePass(g, values[static_cast<size_t>(g - 1)]);
        bool noData = false;
        for (int g = 1; g <= n; ++g) {
            if (s.RintL(g) >= 0) s.ProbL(g) = std::max(0.0f, 1 - 0.03f * s.RintL(g));
            else if (s.RintL(g) == -99) {
                for (int q = 1; q <= n; ++q) s.ProbL(q) = 1;
                noData = true;
                break;
            }
        }
        int jj = 0;
        float pmax = 0;
        for (int g = 2; g <= n; ++g)
            if (jj == 0 || s.ProbL(g) >= pmax) jj = g, pmax = s.ProbL(g);
        if (n == 1) pmax = 0;
        if (noData) {
            WriteListing(" not enought data, the probability of the Laue group will not be considered  ");
        } else {
            if (pmax > 0 && n > 1) {
                const float rappr = s.ProbL(1) > 0 ? s.ProbL(jj) / s.ProbL(1) : 1e30f;
                WriteListing(ListWrite({"jj,ProbL(1),ProbL(jj),rappr", jj, s.ProbL(1), s.ProbL(jj), rappr}));
                if (rappr > 0.9f) {
                    if (s.ProbL(jj) >= 0.85f) s.ProbL(1) = 0;
                    else s.ProbL(1) = s.ProbL(1) * s.ProbL(1);
                }
                WriteListing(ListWrite({" 2 jj,ProbL(1),ProbL(jj),rappr", jj, s.ProbL(1), s.ProbL(jj), rappr}));
                if (s.msys == 6 && jj == 5 && s.ProbL(4) > 0) {
                    const float r = s.ProbL(5) / s.ProbL(4);
                    if (r > 0.9f) {
                        if (s.ProbL(5) >= 0.85f) s.ProbL(4) = 0;
                        else s.ProbL(4) = s.ProbL(4) * s.ProbL(4);
                    }
                    WriteListing(ListWrite({" msys=6 jj=5 jj,ProbL(1:6),rappr", jj, s.ProbL(1), s.ProbL(2), s.ProbL(3),
                                            s.ProbL(4), s.ProbL(5), s.ProbL(6), r}));
                }
            } else {
                // No higher class is supported by the data: only the lowest
                // class stays (all of them when it failed as well).
                const bool lowestHolds = s.ProbL(1) > 0;
                for (int g = 1; g <= n; ++g) s.ProbL(g) = (g == 1 || !lowestHolds) ? 1.0f : 0.0f;
                WriteListing(" Values of R-int too high! ");
                WriteListing(" Not possible to determine the Laue Group,");
                WriteListing(" only the lower symmetry group will be considered");
            }
            WriteListing(""), WriteListing("");
            std::string line(18, ' ');
            for (int g = 1; g <= n; ++g) line += "  " + Padded(head[g - 1], 8);
            WriteListing(line);
            WriteListing("");
            auto row = [&](const char* label, auto fmt) {
                std::string l = Padded(std::string(14 - std::min<size_t>(14, std::string_view(label).size()), ' ') + label, 14);
                for (int g = 1; g <= n; ++g) l += fmt(g);
                WriteListing(l);
            };
            row(" N.Rif.indep.", [&](int g) { return FormatI(s.NRefL(g), 10); });
            row(" N.R.senza eq.", [&](int g) { return FormatI(s.NSingleL(g), 10); });
            row("  < E  >   ", [&](int g) { return FormatF(s.MeanEL(g), 10, 2); });
            auto pct = [](float v) { return v > 0 ? Padded(FormatF(v, 6, 2), 10) : Padded("  -", 10); };
            row("  R-int%   ", [&](int g) { return (g == 1 ? std::string(4, ' ') : std::string()) + pct(s.RintL(g)); });
            row("  ProbL  ", [&](int g) { return (g == 1 ? std::string(4, ' ') : std::string()) + pct(s.ProbL(g)); });
        }
    } else {
        if (s.CompletenessThreshold >= s.Completeness || s.msys < 5)
            for (int g = 1; g <= n; ++g) s.ProbL(g) = 1;
    }
    ReleaseLaueStore();
}

} // namespace vek

namespace vek {

namespace {
LaueChooserFn gChooser;
}

void SetLaueChooser(LaueChooserFn fn) { gChooser = std::move(fn); }

void LaueClassDeterminationEle(int /*mode*/) {
    auto& s = SgDet;
    SetLaueCandidates(1, 0);
    const int L = s.msys;
    WriteListing(" ");
    const auto& refl = SgDetInput.refl;
    std::vector<float> amplitudes;
    for (const auto& r : refl) amplitudes.push_back(r.F);
    LoadLaueStore();
    WriteListing(FortranWrite("(A,I6)", {" No. of reflections  = ", static_cast<int>(refl.size())}));
    WriteListing(FortranWrite("(A,F6.2)", {" Resolution limit    = ", s.ResolutionLimit}));
    WriteListing(FortranWrite("(A,I6)", {" No. of accepted     = ", static_cast<int>(refl.size())}));
    WriteListing(" ");
    WriteListing(std::string(22, ' ') + "*** Laue Class Determination ***");
    static const int kOrder[8][9] = {{0},          {0, 1},          {0, 2},          {0, 3},
                                     {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5}, {0, 3, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 9}};
    static const int kNumsys[8] = {1, 2, 2, 2, 5, 6, 3, 9};
    const int row = std::clamp(L, 0, 7);
    const int numsys = kNumsys[row];
    int msysord[9] = {};
    for (int k = 0; k < numsys; ++k) msysord[k] = kOrder[row][k];
    s.numsysEle = numsys;
    if (s.KnownPhases > 0) {
        std::string line = "  numsys,msysord(1:numsys) " + FormatI(numsys, 5);
        for (int k = 0; k < numsys; ++k) line += FormatI(msysord[k], 3);
        WriteListing(line);
    }
    float RintSys[10][6] = {};
    int NRefSys[10][6] = {};
    std::string names[10][6];
    for (int i = 1; i <= 9; ++i) s.ProbSys(i).fill(0);
    for (int k = 1; k <= numsys; ++k) {
        s.msys = msysord[k - 1];
        s.ProbSys(k)(6) = static_cast<float>(s.msys);
        SetLaueSystemCandidates();
        for (int g = 1; g <= s.NumLaueClasses; ++g) {
            RunCandidatePass(g, amplitudes);
            RintSys[k][g] = s.RintL(g);
            NRefSys[k][g] = s.NRefL(g);
            names[k][g] = s.LaueSymbol(g);
        }
        for (int g = 1; g <= s.NumLaueClasses; ++g) {
            if (RintSys[k][g] >= 0) {
                const float rapp = std::pow(static_cast<float>(s.LaueOpCount(g)), 1.0f / 6.0f);
                s.ProbSys(k)(g) = std::max(0.0f, (0.85f - RintSys[k][g] / 100) * rapp);
            } else {
                RintSys[k][g] = 99.99f;
                s.ProbSys(k)(g) = 0;
            }
        }
    }
    // best pair (a later one wins a tie) and the largest R-int
    int bestK = 1, bestG = 1;
    float best = -1, maxR = 0;
    int counts[10] = {};
    for (int k = 1; k <= numsys; ++k) {
        s.msys = msysord[k - 1];
        SetLaueSystemCandidates();
        counts[k] = s.NumLaueClasses;
        for (int g = 1; g <= counts[k]; ++g) {
            if (s.ProbSys(k)(g) >= best) best = s.ProbSys(k)(g), bestK = k, bestG = g;
            if (!(msysord[k - 1] == 0 && RintSys[k][g] > 99)) maxR = std::max(maxR, RintSys[k][g]);
        }
    }
    if (!(best > 0)) {
        WriteListing(" Values of R-int too high! ");
        WriteListing(" Not possible to determine the Laue Group,");
        WriteListing(" only the lower symmetry group will be considered");
        best = 1, bestK = 1, bestG = 1;
    }
    for (int k = 1; k <= numsys; ++k) {
        for (int g = 1; g <= 5; ++g) s.ProbSys(k)(g) /= best;
        const int code = static_cast<int>(s.ProbSys(k)(6));
        s.ProbSys(k)(6) = static_cast<float>(code <= 5 ? code : (code <= 7 ? -1 : code - 2));
    }
    WriteListing(" ");
    WriteListing("  Group  " + std::string(11, ' ') + "N.Refl.     Rint.     Prob.");
    for (int k = 1; k <= numsys; ++k)
        for (int g = 1; g <= counts[k]; ++g) {
            std::string name = Padded(std::string_view(names[k][g]).substr(2), 20);
            const int code = msysord[k - 1];
            if (code >= 5 && code <= 7) {
                const char axis = code == 5 ? 'c' : code == 6 ? 'a' : 'b';
                name = Padded(std::string(" ") + (g == 1 ? "4/m     (along " : "4/m m m (along ") + axis + ")  ", 20);
            }
            names[k][g] = name;
            const std::string rint = RintSys[k][g] < 99 ? FormatF(RintSys[k][g], 6, 2) : std::string("   -- ");
            WriteListing(name + FormatI(NRefSys[k][g], 6) + "    " + rint + FormatF(s.ProbSys(k)(g), 10, 2));
        }
    WriteListing(""), WriteListing("");
    int chosenK = -1, chosenG = -1;
    if (gChooser && s.ChosenCrystalSystem == 0) gChooser(numsys, msysord, chosenK, chosenG);
    bool take = true;
    if (chosenK >= 1 && chosenK <= numsys) {
        bestK = chosenK, bestG = std::clamp(chosenG, 1, 5);
    } else if (maxR > 16) {
        take = false; // every row stands
    }
    s.msys = msysord[bestK - 1];
    if (take) {
        const float p = s.ProbSys(bestK)(bestG);
        if (bestK != 1)
            for (int c = 1; c <= 7; ++c) s.ProbSys(1)(c) = s.ProbSys(bestK)(c);
        for (int g = 1; g <= 5; ++g) s.ProbSys(1)(g) = 0;
        s.ProbSys(1)(bestG) = p;
        s.msys = static_cast<int>(s.ProbSys(1)(6));
        s.numsysEle = 1;
    }
    ReleaseLaueStore();
}

} // namespace vek
